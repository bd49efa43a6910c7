// The smart text: an editable run of text elements (characters, explicit glyphs, newlines,
// placeholders and emptied slots) with a cursor and a selection, which the shaping engine turns
// into glyphs, telling each element which glyph it became.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

enum TCharType : uint8_t { ctChar, ctGlyph, ctEmpty, ctNewline, ctPlaceholder };

class TSmartChar : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TSmartChar);
    TSmartChar(TCharType aCharType, int32_t aCodePoint, std::string aGlyphName)
        : fCharType(aCharType), fCodePoint(aCodePoint), fGlyphName(std::move(aGlyphName)) {}
    TSmartChar(const TSmartChar&) = delete;
    TSmartChar& operator=(const TSmartChar&) = delete;

    // For the glyphs that stand for the element: it expires with the element, so a glyph run that
    // outlives its text never reads a freed element.
    std::weak_ptr<TSmartChar* const> Handle() const { return fHandle; }

    TCharType CharType() const { return fCharType; }
    int32_t CodePoint() const { return fCodePoint; }
    const std::string& GlyphName() const { return fGlyphName; }
    bool InSelection() const { return fInSelection; }
    // The client object the element stands for (the shaping engine's glyph); not owned.
    foundation::TObjectEx* Destination() const { return fDestination; }
    void SetDestination(foundation::TObjectEx* aValue) { fDestination = aValue; }

    // The code point for ctChar, 13 for ctNewline, 63 ("?") for the others.
    uint32_t AsUCS4() const;
    bool IsCharacter() const { return fCharType == ctChar || fCharType == ctGlyph; }
    void Clear() { fCharType = ctEmpty; }
    // ctGlyph for a negative code point, else ctChar.
    void Update(int32_t aCodePoint, const std::string& aGlyphName);

private:
    friend class TSmartText;
    TCharType fCharType;
    int32_t fCodePoint;
    std::string fGlyphName;
    bool fInSelection = false;
    foundation::TObjectEx* fDestination = nullptr;
    std::shared_ptr<TSmartChar* const> fHandle = std::make_shared<TSmartChar* const>(this);
};

class TSmartText : public foundation::TObjectEx {
public:
    static constexpr int cMaxCount = 1024;
    FOUNDATION_CLASS(TSmartText);

    int Count() const { return int(fItems.size()); }
    TSmartChar* Get(int aIndex) const { return fItems.at(size_t(aIndex)).get(); }
    int IndexOf(const TSmartChar* aChar) const;
    int SelStart() const { return fSelStart; }
    int SelEnd() const { return fSelEnd; }
    // The cursor; setting it collapses the selection there (clamped to 0..Count).
    int Current() const { return fSelEnd; }
    void SetCurrent(int aValue);
    // Moves only the cursor end of the selection.
    void SetSelEnd(int aValue);
    bool HasSelection() const { return fSelStart != fSelEnd; }
    // The element at the cursor; null at the end.
    TSmartChar* CurrentChar() const;

    // Insert at the cursor; null when the text already holds cMaxCount elements.
    TSmartChar* AddChar(int32_t aCodePoint, bool aMakeCurrent);
    TSmartChar* AddGlyph(const std::string& aGlyphName, bool aMakeCurrent);
    TSmartChar* AddNewline() { return InsertItem(ctNewline, -1, "", true); }
    TSmartChar* AddPlaceholder() { return InsertItem(ctPlaceholder, -1, "", true); }
    TSmartChar* InsertItem(TCharType aCharType, int32_t aCodePoint, const std::string& aGlyphName,
                           bool aMakeCurrent);
    void DeleteSelection();

private:
    void UpdateSelectionFlags();

    std::vector<std::unique_ptr<TSmartChar>> fItems;
    int fSelStart = 0;
    int fSelEnd = 0;
};

} // namespace fontengine
