// The four selection lists of a glyph layer: members, contours, points and anchors chosen by
// index, never by reference, so they survive copying and streaming. The geometry's checks add
// their findings to them.
#pragma once

#include "foundation/stream.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

namespace fontengine {

enum class TContourSelectionMode : uint8_t { csmResize, csmRotateAndSkew };
enum class TPointSelectionMode : uint8_t { psmMove, psmResize, psmRotateAndSkew };

struct TGlyphSelectionItem {
    int GlyphIndex = 0;
    bool operator==(const TGlyphSelectionItem&) const = default;
    auto operator<=>(const TGlyphSelectionItem&) const = default;
};

struct TContourSelectionItem {
    int ContourIndex = 0;
    bool operator==(const TContourSelectionItem&) const = default;
    auto operator<=>(const TContourSelectionItem&) const = default;
};

struct TPointSelectionItem {
    int ContourIndex = 0;
    int PointIndex = 0;
    bool operator==(const TPointSelectionItem&) const = default;
    auto operator<=>(const TPointSelectionItem&) const = default;
};

struct TAnchorSelectionItem {
    int AnchorClassIndex = 0; // -1 for the cursive class
    bool Mark = false;
    int ComponentIndex = 0;
    bool operator==(const TAnchorSelectionItem&) const = default;
    auto operator<=>(const TAnchorSelectionItem&) const = default;
};

inline size_t SelectionItemHash(const TGlyphSelectionItem& a) {
    return size_t(uint32_t(a.GlyphIndex));
}
inline size_t SelectionItemHash(const TContourSelectionItem& a) {
    return size_t(uint32_t(a.ContourIndex));
}
inline size_t SelectionItemHash(const TPointSelectionItem& a) {
    return size_t(uint32_t(a.ContourIndex)) * 0x9E3779B1u ^ size_t(uint32_t(a.PointIndex));
}
inline size_t SelectionItemHash(const TAnchorSelectionItem& a) {
    return (size_t(uint32_t(a.AnchorClassIndex)) * 0x9E3779B1u ^ size_t(uint32_t(a.ComponentIndex))) * 2 +
           size_t(a.Mark);
}

// The operations the four lists share; a change handler hears of every item added or removed.
// Checks list tens of thousands of points, so past a few dozen items the list keeps a count of
// each item beside it and answers whether it holds one without walking; order stays the list's.
template <class TItem> class TSelectionList {
public:
    virtual ~TSelectionList() = default;

    int Count() const { return int(fItems.size()); }
    const TItem& operator[](int aIndex) const { return fItems.at(size_t(aIndex)); }
    const std::vector<TItem>& Items() const { return fItems; }
    bool Exists(const TItem& aItem) const {
        if (fIndexed) return fIndex.find(aItem) != fIndex.end();
        return std::find(fItems.begin(), fItems.end(), aItem) != fItems.end();
    }
    int IndexOf(const TItem& aItem) const {
        if (fIndexed && fIndex.find(aItem) == fIndex.end()) return -1;
        const auto at = std::find(fItems.begin(), fItems.end(), aItem);
        return at == fItems.end() ? -1 : int(at - fItems.begin());
    }
    void Add(const TItem& aItem) {
        if (!Exists(aItem)) Append(aItem);
    }
    void Remove(const TItem& aItem) {
        const int i = IndexOf(aItem);
        if (i < 0) return;
        fItems.erase(fItems.begin() + i);
        Unindex(aItem);
        Notify();
    }
    void Toggle(const TItem& aItem) {
        if (Exists(aItem))
            Remove(aItem);
        else
            Append(aItem);
    }
    void Clear() {
        const size_t n = fItems.size();
        fItems.clear();
        fIndex.clear();
        fIndexed = false;
        for (size_t i = 0; i < n; ++i)
            Notify();
    }
    // The index of the first own item the other list also holds, else -1.
    int FindFirst(const TSelectionList& aOther) const {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (aOther.Exists(fItems[i])) return int(i);
        return -1;
    }
    void SortByIndex() { std::sort(fItems.begin(), fItems.end()); }

    std::function<void()> OnChange;

protected:
    void Append(const TItem& aItem) {
        fItems.push_back(aItem);
        Index(aItem);
        Notify();
    }
    void InsertFront(const TItem& aItem) {
        fItems.insert(fItems.begin(), aItem);
        Index(aItem);
        Notify();
    }
    void Notify() {
        if (OnChange) OnChange();
    }
    // After items were changed in place: the counts are made again from the items.
    void Reindex() {
        fIndex.clear();
        fIndexed = false;
        if (fItems.size() > kWalkLimit) {
            for (const TItem& item : fItems)
                ++fIndex[item];
            fIndexed = true;
        }
    }
    std::vector<TItem> fItems;

private:
    struct THash {
        size_t operator()(const TItem& aItem) const { return SelectionItemHash(aItem); }
    };
    // Below this many items a walk is quicker than a hash.
    static constexpr size_t kWalkLimit = 32;

    void Index(const TItem& aItem) {
        if (fIndexed)
            ++fIndex[aItem];
        else if (fItems.size() > kWalkLimit)
            Reindex();
    }
    void Unindex(const TItem& aItem) {
        if (!fIndexed) return;
        const auto at = fIndex.find(aItem);
        if (at != fIndex.end() && --at->second == 0) fIndex.erase(at);
    }

    // How often each item occurs: a list read from a stream may hold one twice.
    std::unordered_map<TItem, int, THash> fIndex;
    bool fIndexed = false;
};

class TGlyphSelection : public TSelectionList<TGlyphSelectionItem> {
public:
    void AddSelection(int aGlyphIndex) { Add({aGlyphIndex}); }
    void RemoveSelection(int aGlyphIndex) { Remove({aGlyphIndex}); }
    void ToggleSelection(int aGlyphIndex) { Toggle({aGlyphIndex}); }
    bool GlyphSelectionExists(int aGlyphIndex) const { return Exists({aGlyphIndex}); }
    void Assign(const TGlyphSelection& aSource);
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);
};

class TPointSelection;

class TContourSelection : public TSelectionList<TContourSelectionItem> {
public:
    void AddSelection(int aContourIndex) { Add({aContourIndex}); }
    void AddFirstSelection(int aContourIndex) {
        if (!Exists({aContourIndex})) InsertFront({aContourIndex});
    }
    void RemoveSelection(int aContourIndex) { Remove({aContourIndex}); }
    void ToggleSelection(int aContourIndex) { Toggle({aContourIndex}); }
    bool ContourSelectionExists(int aContourIndex) const { return Exists({aContourIndex}); }
    // The contour of every selected point, each once, in the points' order.
    void FromPoints(const TPointSelection& aPoints);
    void Assign(const TContourSelection& aSource);
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);

    TContourSelectionMode fContourSelectionMode = TContourSelectionMode::csmResize;
};

class TPointSelection : public TSelectionList<TPointSelectionItem> {
public:
    void AddSelection(int aContourIndex, int aPointIndex) { Add({aContourIndex, aPointIndex}); }
    void RemoveSelection(int aContourIndex, int aPointIndex) { Remove({aContourIndex, aPointIndex}); }
    void ToggleSelection(int aContourIndex, int aPointIndex) { Toggle({aContourIndex, aPointIndex}); }
    bool PointSelectionExists(int aContourIndex, int aPointIndex) const {
        return Exists({aContourIndex, aPointIndex});
    }
    // Selected points of the contour at or after aPointIndex move up by one.
    void PointInserted(int aContourIndex, int aPointIndex);
    void Assign(const TPointSelection& aSource);
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);

    TPointSelectionMode fPointSelectionMode = TPointSelectionMode::psmMove;
};

class TAnchorSelection : public TSelectionList<TAnchorSelectionItem> {
public:
    void AddSelection(int aClassIndex, bool aMark, int aComponentIndex) {
        Add({aClassIndex, aMark, aComponentIndex});
    }
    void RemoveSelection(int aClassIndex, bool aMark, int aComponentIndex) {
        Remove({aClassIndex, aMark, aComponentIndex});
    }
    void ToggleSelection(int aClassIndex, bool aMark, int aComponentIndex) {
        Toggle({aClassIndex, aMark, aComponentIndex});
    }
    bool AnchorSelectionExists(int aClassIndex, bool aMark, int aComponentIndex) const {
        return Exists({aClassIndex, aMark, aComponentIndex});
    }
    // Equal items in any order; sorts both lists.
    bool EqualAnchorSelection(TAnchorSelection& aOther);
    void Assign(const TAnchorSelection& aSource);
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);
};

} // namespace fontengine
