// The smart text: an editable run of text elements (characters, explicit glyphs, newlines,
// placeholders and emptied slots) with a cursor and a selection, which the shaping engine turns
// into glyphs, telling each element which glyph it became.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fontengine {

enum TCharType : uint8_t { ctChar, ctGlyph, ctEmpty, ctNewline, ctPlaceholder };

enum TCursorAction : uint8_t {
    caCut,
    caCopy,
    caPaste,
    caSelectAll,
    caSelectNone,
    caLeftChar,
    caRightChar,
    caUp,
    caDown,
    caLeft,
    caRight,
    caBOL,
    caEOL,
    caHome,
    caEnd,
    caBack,
    caDelete
};

// Where cut, copy and paste put and take their text. The engine sits below any windowing, so a
// program with a system clipboard hands it in through SetDefault; the default keeps the text
// within the process.
class TSmartTextClipboard {
public:
    virtual ~TSmartTextClipboard() = default;
    // Nothing when the clipboard holds no text.
    virtual std::optional<std::string> GetText() = 0;
    virtual void SetText(const std::string& aText) = 0;

    // The clipboard every smart text uses unless given another; never null.
    static TSmartTextClipboard& Default();
    // Null puts the in-process clipboard back.
    static void SetDefault(TSmartTextClipboard* aClipboard);
};

// One glyph that shaping made from a text element, as ForceCharacter takes it: the glyph's
// positioning object (the elements' Destination), its preferred code point and its name.
struct TForcedGlyph {
    const foundation::TObjectEx* Positioning = nullptr;
    int32_t CodePoint = -1;
    std::string GlyphName;
};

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
    void SetSelStart(int aValue) { SetCurrent(aValue); }
    // Moves only the cursor end of the selection.
    void SetSelEnd(int aValue);
    int SelCount() const { return fSelEnd > fSelStart ? fSelEnd - fSelStart : fSelStart - fSelEnd; }
    // Sets the cursor end to SelStart + aValue, at most Count.
    void SetSelCount(int aValue);
    bool HasSelection() const { return fSelStart != fSelEnd; }
    // The element at the cursor; null at the end.
    TSmartChar* CurrentChar() const;
    // Moves the cursor to the element (to 0 when it is not in the text).
    void SetCurrentChar(const TSmartChar* aChar);
    // Updates the element at the cursor, or, at the end, adds a glyph (negative code point) or a
    // character without moving the cursor.
    void SetCurrentCharEx(int32_t aCodePoint, const std::string& aGlyphName);
    void ClearCurrentChar();

    // Insert at the cursor; null when the text already holds cMaxCount elements.
    TSmartChar* AddChar(int32_t aCodePoint, bool aMakeCurrent);
    TSmartChar* AddGlyph(const std::string& aGlyphName, bool aMakeCurrent);
    // A glyph when the code point is 0 or less, else a character.
    TSmartChar* AddCharacter(int32_t aCodePoint, const std::string& aGlyphName, bool aMakeCurrent);
    TSmartChar* AddNewline() { return InsertItem(ctNewline, -1, "", true); }
    TSmartChar* AddPlaceholder() { return InsertItem(ctPlaceholder, -1, "", true); }
    TSmartChar* InsertItem(TCharType aCharType, int32_t aCodePoint, const std::string& aGlyphName,
                           bool aMakeCurrent);
    // Reads the text syntax (UTF-8): "/name" a glyph, "//" a slash, "/?" a placeholder, a line
    // feed a newline; a space or backslash ends a name. Stops silently when the text is full.
    void AddText(std::string_view aText);
    void DeleteSelection();

    // One cursor action; true when the text or the selection changed.
    bool ChangeCurrent(TCursorAction aAction, bool aExtendSelection);
    // Replaces the element that aPositioning came from by the glyphs shaping made of it:
    // aGlyphs are the positionings of aPositioning's segment that came from aSource, in order.
    void ForceCharacter(TSmartChar* aSource, const foundation::TObjectEx* aPositioning,
                        const std::vector<TForcedGlyph>& aGlyphs);

    // The whole text in the text syntax; newlines as CR LF.
    std::string Text() const { return TextOf(0, Count()); }
    // The elements from the smaller to the larger of the two positions, in the text syntax.
    std::string TextOf(int aFrom, int aTo) const;

    TSmartTextClipboard& Clipboard() const {
        return fClipboard ? *fClipboard : TSmartTextClipboard::Default();
    }
    // Null uses the default clipboard.
    void SetClipboard(TSmartTextClipboard* aClipboard) { fClipboard = aClipboard; }

private:
    void UpdateSelectionFlags();
    void Select(int aSelStart, int aSelEnd);
    void DeleteItem(int aIndex);

    TSmartTextClipboard* fClipboard = nullptr;

    std::vector<std::unique_ptr<TSmartChar>> fItems;
    int fSelStart = 0;
    int fSelEnd = 0;
};

} // namespace fontengine
