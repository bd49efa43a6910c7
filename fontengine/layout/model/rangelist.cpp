/*
 * Cuts glyph id lists into runs of consecutive ids and gives each run a value through the virtual
 * InitRangeData, which Assign calls as a run closes. Depending on the list type, that value is a
 * class id or a running coverage index. Sorting puts the runs in order of first glyph, and the
 * coverage list then renumbers them, because its indices follow the order of the runs.
 * Glyph-to-class pairs sit in a separate flat list that is searched from the front.
 */
#include "fontengine/layout/model/rangelist.h"

#include <algorithm>

namespace fontengine {

int TGlyphIdList::IndexOf(GlyphID aGlyphId) const {
    auto it = std::find(begin(), end(), aGlyphId);
    return it == end() ? -1 : int(it - begin());
}

void TGlyphIdList::SortByGlyphIndex() {
    std::sort(begin(), end());
}

namespace rangelist {

void TAbstractGlyphRangeList::Assign(const TGlyphIdList& aGlyphList) {
    if (aGlyphList.empty()) return;
    TGlyphRangeEntry open{aGlyphList[0], aGlyphList[0], 0};
    for (size_t i = 1; i < aGlyphList.size(); ++i) {
        const int32_t id = aGlyphList[i];
        // Repeated and descending ids also end a run: 5 5 gives 5..5 twice.
        if (id != open.EndGlyph + 1) {
            InitRangeData(open);
            fItems.push_back(open);
            open = TGlyphRangeEntry{id, id, 0};
        } else {
            open.EndGlyph = id;
        }
    }
    // The last run is still open when the loop ends.
    InitRangeData(open);
    fItems.push_back(open);
}

void TAbstractGlyphRangeList::SortByRange() {
    std::sort(fItems.begin(), fItems.end(), [](const TGlyphRangeEntry& a, const TGlyphRangeEntry& b) {
        return a.StartGlyph < b.StartGlyph;
    });
}

void TCoverageRangeList::InitRangeData(TGlyphRangeEntry& aEntry) {
    // The index counts glyphs, so after 3..5 gets 0 the next range gets 3.
    aEntry.Data = fCoverageIndex;
    fCoverageIndex += aEntry.EndGlyph - aEntry.StartGlyph + 1;
}

void TCoverageRangeList::SortByRange() {
    TAbstractGlyphRangeList::SortByRange();
    UpdateCoverageIndices();
}

void TCoverageRangeList::UpdateCoverageIndices() {
    int32_t index = 0;
    for (auto& entry : fItems) {
        entry.Data = index;
        index += entry.EndGlyph - entry.StartGlyph + 1;
    }
}

void TGlyphClassList::AddGlyphList(const TGlyphIdList& aGlyphList, int32_t aClassId) {
    for (GlyphID id : aGlyphList)
        fItems.push_back({id, aClassId});
}

int32_t TGlyphClassList::GlyphClass(int32_t aGlyphId) const {
    for (const auto& entry : fItems)
        if (entry.GlyphId == aGlyphId) return entry.ClassId;
    return 0;
}

void TGlyphClassList::SortByGlyphId() {
    std::sort(fItems.begin(), fItems.end(),
              [](const TGlyphClassEntry& a, const TGlyphClassEntry& b) { return a.GlyphId < b.GlyphId; });
}

} // namespace rangelist
} // namespace fontengine
