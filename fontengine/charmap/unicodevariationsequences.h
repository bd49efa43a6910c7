// Unicode variation sequences (cmap format 14): flat triples of base, selector and glyph, and the
// per-selector default and non-default lists they are regrouped into when written.
#pragma once

#include "foundation/stream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {

// A negative GlyphIndex marks a default sequence (the reader stores the negated base there):
// the glyph is whatever the base character maps to.
struct TVariationSequence {
    uint32_t Base = 0;
    uint32_t Selector = 0;
    int32_t GlyphIndex = 0;
    bool operator==(const TVariationSequence&) const = default;
};

class TUnicodeVariationSequences {
public:
    void AddSequence(uint32_t aBase, uint32_t aSelector, int32_t aGlyphIndex);
    // By selector, then by base, ascending.
    void SortForExport();
    size_t Count() const { return fItems.size(); }
    const TVariationSequence& Get(size_t aIndex) const { return fItems.at(aIndex); }
    void Clear() { fItems.clear(); }
    const std::vector<TVariationSequence>& Items() const { return fItems; }

    // The body after the format word; aStart is the subtable's first byte. Returns false when a
    // hostile count was cut short.
    bool LoadFromStream(foundation::TStream& aStream, int64_t aStart);
    void SaveToStream(foundation::TStream& aStream, int64_t aStart) const;

private:
    std::vector<TVariationSequence> fItems;
};

struct TDefaultUVSItem {
    uint32_t Base = 0;
};

class TDefaultUVS {
public:
    void AddSequence(uint32_t aBase) { fItems.push_back({aBase}); }
    // The range that starts at aIndex: following bases that continue it, up to 255 more.
    void GetRecord(size_t& aIndex, uint32_t& aStartUnicodeValue, uint32_t& aAdditionalCount) const;
    size_t Count() const { return fItems.size(); }

private:
    std::vector<TDefaultUVSItem> fItems;
};

struct TNonDefaultUVSItem {
    uint32_t Base = 0;
    int32_t GlyphIndex = 0;
};

class TNonDefaultUVS {
public:
    void AddSequence(uint32_t aBase, int32_t aGlyphIndex) { fItems.push_back({aBase, aGlyphIndex}); }
    size_t Count() const { return fItems.size(); }
    const TNonDefaultUVSItem& Get(size_t aIndex) const { return fItems.at(aIndex); }

private:
    std::vector<TNonDefaultUVSItem> fItems;
};

class TExportSel {
public:
    explicit TExportSel(uint32_t aSelector) : Selector(aSelector) {}
    void AddSequence(uint32_t aBase, int32_t aGlyphIndex);
    uint32_t Selector;
    TDefaultUVS DefaultUVS;
    TNonDefaultUVS NonDefaultUVS;
};

// One entry per selector, in the order first met.
class TExportUVS {
public:
    TExportSel* GetExportSel(uint32_t aSelector) const;
    void AddSequence(uint32_t aBase, uint32_t aSelector, int32_t aGlyphIndex);
    size_t Count() const { return fItems.size(); }
    const TExportSel& Get(size_t aIndex) const { return *fItems.at(aIndex); }

private:
    std::vector<std::unique_ptr<TExportSel>> fItems;
};

} // namespace fontengine
