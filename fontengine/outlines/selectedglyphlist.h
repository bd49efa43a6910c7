// A sorted set of glyph indexes: the editor's glyph selection and the filter of written kerning.
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include "foundation/stream.h"

namespace fontengine {

class TSelectedGlyphList {
public:
    int Count() const { return fList.Count(); }
    // The glyph index at that position of the sorted list; raises outside it.
    int32_t Items(int aIndex) const;
    bool GetSelected(int32_t aGlyphIndex) const;
    // Inserts at the sorted position unless present, or removes.
    void SetSelected(int32_t aGlyphIndex, bool aValue);
    void SelectSingleGlyph(int32_t aGlyphIndex);
    void Exclude(const TSelectedGlyphList& aSource);
    // Removes the last aCount entries (all when there are fewer).
    void DeleteLast(int aCount);
    void Clear() { fList.clear(); }
    void Assign(const TSelectedGlyphList& aSource);
    // A native 32-bit count and one native 32-bit index per entry; loading replaces the entries.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream) const { fList.SaveToStream(aStream); }

private:
    // A stream or copy may hold any order: searches sort first.
    void EnsureSorted() const;
    mutable TIntegerList fList;
    mutable bool fSorted = false;
};

} // namespace fontengine
