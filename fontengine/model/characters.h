// The character map of the in-memory font: one entry per mapped code point, tying it to a glyph
// and classifying it for display and validation, kept in code-point order for bisection.
#pragma once

#include "fontengine/model/base/blockallocated.h"
#include "fontengine/model/base/fontdatatypes.h"

#include <memory>
#include <vector>

namespace fontengine {

class TFontContainer;
class TGlyphContainer;

class TCharacterContainer : public TBlockAllocated {
public:
    // Registers the code point in the glyph's code-point list.
    TCharacterContainer(int32_t aCodepoint, TGlyphContainer* aGlyph);
    ~TCharacterContainer();
    TCharacterContainer(const TCharacterContainer&) = delete;
    TCharacterContainer& operator=(const TCharacterContainer&) = delete;

    int64_t Codepoint() const { return fCodepoint; }
    TGlyphContainer* Glyph() const { return fGlyph; }
    bool MarkedForDeletion() const { return fMarkedForDeletion; }
    // -1 detaches the entry from its glyph.
    void ChangeCodepoint(int64_t aCodepoint);
    void MarkForDeletion() { fMarkedForDeletion = true; }

    bool IsInvalid();
    bool IsUndefined();
    bool IsNonVisualChar();
    bool MissingOutlines() { return !IsNonVisualChar(); }
    bool IsIncomplete();
    bool IsOvercomplete();

private:
    void UpdateClassification();

    int64_t fCodepoint = -1;
    TGlyphContainer* fGlyph;
    bool fUpdateRequired = true;
    bool fIsNonVisualChar = false;
    bool fIsInvalid = false;
    bool fIsUndefined = false;
    bool fMarkedForDeletion = false;
};

// Not owning: entries collected by range queries.
class TCharacterRange : public std::vector<TCharacterContainer*> {
public:
    int Count() const { return int(size()); }
};

class TCharacterList {
public:
    explicit TCharacterList(TFontContainer* aFontContainer) : fFontContainer(aFontContainer) {}
    ~TCharacterList();
    TCharacterList(const TCharacterList&) = delete;
    TCharacterList& operator=(const TCharacterList&) = delete;

    int Count() const { return int(fCharacterList.size()); }
    TCharacterContainer& Items(int aIndex) const;
    bool SortedByCodepoint() const { return fSortedByCodepoint; }
    // Bulk re-encoding switches sorted mode off and sorts once afterwards.
    void SetSortedByCodepoint(bool aValue) { fSortedByCodepoint = aValue; }

    void Clear();
    int Add(std::unique_ptr<TCharacterContainer> aValue);
    // Raises EArgumentOutOfRangeException for a glyph index outside the font.
    int Add(int32_t aCodepoint, int32_t aGlyphIndex);
    bool Find(int64_t aCodepoint, int& aIndex);
    void Assign(const TCharacterList& aSource);
    TCharacterContainer& First() const;
    TCharacterContainer& Last() const;
    std::unique_ptr<TCharacterContainer> Extract(TCharacterContainer* aEntry);
    void Delete(int aIndex);
    void DeleteMarkedForDeletion();
    void DeleteMarkedGlyphs();
    bool RemoveDuplicates();
    void SortByCodepoint();

private:
    TFontContainer* fFontContainer;
    std::vector<std::unique_ptr<TCharacterContainer>> fCharacterList;
    bool fSortedByCodepoint = false;
};

// Unicode classification of a code point, whatever the font.
bool IsInvalidCodepoint(int64_t aCodepoint);
bool IsNonVisualCodepoint(int64_t aCodepoint);

} // namespace fontengine
