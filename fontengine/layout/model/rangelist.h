// Glyph ids gathered into runs of consecutive ids, for the Coverage and ClassDef writers, and the
// glyph-to-class entries of the ClassDef writer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {

using GlyphID = uint16_t;

// A growable list of glyph ids.
class TGlyphIdList : public std::vector<GlyphID> {
public:
    using std::vector<GlyphID>::vector;
    int Count() const { return int(size()); }
    int IndexOf(GlyphID aGlyphId) const;
    void SortByGlyphIndex();
};

namespace rangelist {

struct TGlyphRangeEntry {
    int32_t StartGlyph = 0;
    int32_t EndGlyph = 0;
    int32_t Data = 0;
};

class TAbstractGlyphRangeList {
public:
    virtual ~TAbstractGlyphRangeList() = default;
    // Appends the runs of aGlyphList; any id other than the previous + 1 starts a new run.
    void Assign(const TGlyphIdList& aGlyphList);
    virtual void SortByRange();
    int Count() const { return int(fItems.size()); }
    const TGlyphRangeEntry& operator[](int aIndex) const { return fItems.at(size_t(aIndex)); }

protected:
    virtual void InitRangeData(TGlyphRangeEntry& aEntry) { aEntry.Data = 0; }
    std::vector<TGlyphRangeEntry> fItems;
};

class TClassRangeList : public TAbstractGlyphRangeList {
public:
    int32_t ClassId() const { return fClassId; }
    void SetClassId(int32_t aClassId) { fClassId = aClassId; }

protected:
    void InitRangeData(TGlyphRangeEntry& aEntry) override { aEntry.Data = fClassId; }

private:
    int32_t fClassId = 0;
};

// Data is the coverage index of the range's first glyph.
class TCoverageRangeList : public TAbstractGlyphRangeList {
public:
    void SortByRange() override;
    void UpdateCoverageIndices();

protected:
    void InitRangeData(TGlyphRangeEntry& aEntry) override;

private:
    int32_t fCoverageIndex = 0;
};

struct TGlyphClassEntry {
    int32_t GlyphId = 0;
    int32_t ClassId = 0;
};

class TGlyphClassList {
public:
    void AddGlyphList(const TGlyphIdList& aGlyphList, int32_t aClassId);
    // The class of the first entry of the glyph; 0 when none.
    int32_t GlyphClass(int32_t aGlyphId) const;
    void SortByGlyphId();
    int Count() const { return int(fItems.size()); }
    const TGlyphClassEntry& operator[](int aIndex) const { return fItems.at(size_t(aIndex)); }

private:
    std::vector<TGlyphClassEntry> fItems;
};

} // namespace rangelist
} // namespace fontengine
