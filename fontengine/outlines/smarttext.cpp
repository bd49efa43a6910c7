/*
 * Edits a run of text elements held in fItems, with fSelStart as the anchor and fSelEnd as the
 * cursor of the selection. Typed characters, glyphs and parsed text all arrive through InsertItem,
 * which drops the selection, enforces the limit and places the element at the cursor. AddText
 * parses the text syntax and TextOf writes it, and cut, copy and paste carry that syntax through
 * the clipboard. Code that removes elements must set the cursor afterwards, which clamps it and
 * refreshes the elements' selection flags.
 */
#include "fontengine/outlines/smarttext.h"

#include "foundation/strings.h"

#include <algorithm>

namespace fontengine {

namespace {

// Holds nothing until the first SetText, so a paste before any cut or copy finds no text and
// changes nothing.
class TProcessClipboard final : public TSmartTextClipboard {
public:
    std::optional<std::string> GetText() override { return fText; }
    void SetText(const std::string& aText) override { fText = aText; }

private:
    std::optional<std::string> fText;
};

TProcessClipboard gProcessClipboard;
TSmartTextClipboard* gDefaultClipboard = &gProcessClipboard;

// The text as code points, surrogate pairs joined (malformed bytes come out as U+FFFD).
std::vector<uint32_t> CodePointsOf(std::string_view aText) {
    const std::u16string units = foundation::Utf8ToUtf16(aText);
    std::vector<uint32_t> out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Each half carries ten bits of the value above 0x10000: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else
            out.push_back(c);
    }
    return out;
}

void AppendUtf8(std::string& aOut, int32_t aCodePoint) {
    uint32_t c = uint32_t(aCodePoint);
    if (aCodePoint < 0 || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x80)
        aOut += char(c);
    else if (c < 0x800) {
        aOut += char(0xC0 | (c >> 6));
        aOut += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        aOut += char(0xE0 | (c >> 12));
        aOut += char(0x80 | ((c >> 6) & 0x3F));
        aOut += char(0x80 | (c & 0x3F));
    } else {
        aOut += char(0xF0 | (c >> 18));
        aOut += char(0x80 | ((c >> 12) & 0x3F));
        aOut += char(0x80 | ((c >> 6) & 0x3F));
        aOut += char(0x80 | (c & 0x3F));
    }
}

} // namespace

TSmartTextClipboard& TSmartTextClipboard::Default() {
    return *gDefaultClipboard;
}

// The pointer is kept but not owned, so the clipboard must outlive its time as the default. Texts
// without their own clipboard look the default up on each use, so a change reaches existing texts
// too.
void TSmartTextClipboard::SetDefault(TSmartTextClipboard* aClipboard) {
    gDefaultClipboard = aClipboard ? aClipboard : &gProcessClipboard;
}

uint32_t TSmartChar::AsUCS4() const {
    switch (fCharType) {
    case ctChar:
        return uint32_t(fCodePoint);
    case ctNewline:
        return 13;
    default:
        return 63;
    }
}

// The element is changed in place, so its handle, destination and selection flag stay as they
// were.
void TSmartChar::Update(int32_t aCodePoint, const std::string& aGlyphName) {
    fCharType = aCodePoint < 0 ? ctGlyph : ctChar;
    fCodePoint = aCodePoint;
    fGlyphName = aGlyphName;
}

int TSmartText::IndexOf(const TSmartChar* aChar) const {
    for (int i = 0; i < Count(); ++i)
        if (fItems[size_t(i)].get() == aChar) return i;
    return -1;
}

void TSmartText::SetCurrent(int aValue) {
    fSelStart = fSelEnd = std::clamp(aValue, 0, Count());
    UpdateSelectionFlags();
}

void TSmartText::SetSelEnd(int aValue) {
    fSelEnd = std::clamp(aValue, 0, Count());
    UpdateSelectionFlags();
}

void TSmartText::SetSelCount(int aValue) {
    SetSelEnd(std::min(Count(), fSelStart + std::max(aValue, 0)));
}

TSmartChar* TSmartText::CurrentChar() const {
    return fSelEnd >= 0 && fSelEnd < Count() ? Get(fSelEnd) : nullptr;
}

void TSmartText::SetCurrentChar(const TSmartChar* aChar) {
    SetCurrent(std::max(IndexOf(aChar), 0));
}

void TSmartText::SetCurrentCharEx(int32_t aCodePoint, const std::string& aGlyphName) {
    if (TSmartChar* current = CurrentChar())
        current->Update(aCodePoint, aGlyphName);
    else if (aCodePoint < 0)
        AddGlyph(aGlyphName, false);
    else
        AddChar(aCodePoint, false);
}

// The emptied slot stays in the list, still counts towards cMaxCount and is skipped by TextOf.
void TSmartText::ClearCurrentChar() {
    if (TSmartChar* current = CurrentChar()) current->Clear();
}

// Code point 0 becomes a glyph here, while SetCurrentCharEx treats 0 as a character.
TSmartChar* TSmartText::AddCharacter(int32_t aCodePoint, const std::string& aGlyphName, bool aMakeCurrent) {
    return aCodePoint <= 0 ? AddGlyph(aGlyphName, aMakeCurrent) : AddChar(aCodePoint, aMakeCurrent);
}

TSmartChar* TSmartText::AddChar(int32_t aCodePoint, bool aMakeCurrent) {
    return InsertItem(ctChar, aCodePoint, "", aMakeCurrent);
}

TSmartChar* TSmartText::AddGlyph(const std::string& aGlyphName, bool aMakeCurrent) {
    return InsertItem(ctGlyph, -1, aGlyphName, aMakeCurrent);
}

TSmartChar* TSmartText::InsertItem(TCharType aCharType, int32_t aCodePoint, const std::string& aGlyphName,
                                   bool aMakeCurrent) {
    // An insertion replaces the selection; this comes before the limit check so that the removal
    // can make room in a full text.
    if (HasSelection()) DeleteSelection();
    if (Count() >= cMaxCount) return nullptr;
    const int at = std::clamp(fSelEnd, 0, Count());
    auto item = std::make_unique<TSmartChar>(aCharType, aCodePoint, aGlyphName);
    TSmartChar* result = item.get();
    fItems.insert(fItems.begin() + at, std::move(item));
    // Without this step the cursor keeps its position, which is now in front of the new element.
    if (aMakeCurrent) SetCurrent(at + 1);
    return result;
}

// Reads code points in one of two states, inside a reference opened by a slash or outside it. "a/B
// c" gives the character a, the glyph B and the character c, because the space that ends the name
// is consumed. Outside a reference, control codes other than the line feed are dropped, so CR LF
// gives one newline.
void TSmartText::AddText(std::string_view aText) {
    const std::vector<uint32_t> codes = CodePointsOf(aText);
    bool inReference = false;
    std::string name;
    // Every element goes in at the cursor and moves it; a full text takes no more.
    bool full = false;
    auto add = [&](TCharType aType, int32_t aCodePoint, const std::string& aName) {
        if (!InsertItem(aType, aCodePoint, aName, true)) full = true;
    };
    auto endReference = [&] {
        if (name.empty())
            add(ctChar, '/', "");
        else
            add(ctGlyph, -1, name);
        name.clear();
        inReference = false;
    };
    for (size_t i = 0; i < codes.size() && !full; ++i) {
        const uint32_t c = codes[i];
        if (inReference) {
            if (name.empty() && c == '/') {
                add(ctChar, '/', "");
                inReference = false;
            } else if (name.empty() && c == '?') {
                add(ctPlaceholder, -1, "");
                inReference = false;
            } else if (c == '/') {
                // This slash ends one name and opens the next, as in "/A/B"; endReference has left
                // the reference state, so it is entered again.
                endReference();
                inReference = true;
            } else if (c >= 33 && c <= 126 && c != 92) {
                name += char(c);
            } else if (c == ' ' || c == 92) {
                endReference();
            } else {
                endReference();
                // Reading the same code point again cannot loop, because endReference has cleared
                // inReference. The index is at least 1 here, as a slash came before.
                --i; // read again as ordinary text
            }
            continue;
        }
        if (c == 10)
            add(ctNewline, -1, "");
        else if (c == '/')
            inReference = true;
        else if (c >= 32)
            add(ctChar, int32_t(c), "");
    }
    // A name typed up to the end of the text is as meant as one ended by a space.
    if (inReference && !full) endReference();
}

std::string TSmartText::TextOf(int aFrom, int aTo) const {
    const int from = std::clamp(std::min(aFrom, aTo), 0, Count());
    const int to = std::clamp(std::max(aFrom, aTo), 0, Count());
    std::string out;
    // A character that the reader would take into the glyph name before it (or would take as the
    // name's end: a space or backslash) gets a space to end the name, so the text reads back as
    // the same elements.
    bool afterName = false;
    for (int i = from; i < to; ++i) {
        const TSmartChar& element = *fItems[size_t(i)];
        switch (element.fCharType) {
        // The glyph A followed by the character b is written "/A b"; without the space it would
        // read back as one glyph named Ab.
        case ctChar:
            if (afterName && element.fCodePoint >= 32 && element.fCodePoint <= 126 &&
                element.fCodePoint != '/')
                out += ' ';
            if (element.fCodePoint == '/')
                out += "//";
            else
                AppendUtf8(out, element.fCodePoint);
            break;
        case ctGlyph:
            out += "/" + element.fGlyphName;
            break;
        case ctNewline:
            out += "\r\n";
            break;
        case ctPlaceholder:
            out += "/?";
            break;
        case ctEmpty:
            continue; // writes nothing, so a name before it is still open
        }
        afterName = element.fCharType == ctGlyph && !element.fGlyphName.empty();
    }
    return out;
}

void TSmartText::DeleteSelection() {
    const int from = std::min(fSelStart, fSelEnd), to = std::max(fSelStart, fSelEnd);
    fItems.erase(fItems.begin() + from, fItems.begin() + to);
    SetCurrent(from);
}

// Leaves the cursor and the flags alone, so callers set the cursor afterwards; aIndex must be a
// valid position.
void TSmartText::DeleteItem(int aIndex) {
    fItems.erase(fItems.begin() + aIndex);
}

void TSmartText::Select(int aSelStart, int aSelEnd) {
    fSelStart = std::clamp(aSelStart, 0, Count());
    fSelEnd = std::clamp(aSelEnd, 0, Count());
    UpdateSelectionFlags();
}

bool TSmartText::ChangeCurrent(TCursorAction aAction, bool aExtendSelection) {
    const int count = Count();
    int cursor = fSelEnd;
    int anchor = fSelStart;
    bool moved = true; // the actions below that move the cursor
    switch (aAction) {
    case caCut:
        if (!HasSelection()) return false;
        Clipboard().SetText(TextOf(fSelStart, fSelEnd));
        DeleteSelection();
        return true;
    case caCopy:
        if (!HasSelection()) return false;
        Clipboard().SetText(TextOf(fSelStart, fSelEnd));
        return true;
    case caPaste: {
        const std::optional<std::string> text = Clipboard().GetText();
        if (!text || text->empty()) return false;
        // AddText drops the selection only with its first inserted element, and a text of nothing
        // but ignored control codes inserts none; deleting here removes the selection in that case
        // too.
        if (HasSelection()) DeleteSelection();
        AddText(*text);
        return true;
    }
    case caSelectAll:
        anchor = 0;
        cursor = count;
        // Both ends are already set; left true, the flag would collapse the selection to the
        // cursor below.
        moved = false;
        break;
    case caSelectNone:
        anchor = cursor = 0;
        moved = false;
        break;
    // From an element, steps over newlines, placeholders and emptied slots to the nearest
    // character or glyph; with none on that side the cursor stays.
    case caLeftChar:
        if (!CurrentChar())
            cursor = 0;
        else
            for (int i = cursor - 1; i >= 0; --i)
                if (fItems[size_t(i)]->IsCharacter()) {
                    cursor = i;
                    break;
                }
        break;
    case caRightChar:
        if (!CurrentChar())
            cursor = 0;
        else
            for (int i = cursor + 1; i < count; ++i)
                if (fItems[size_t(i)]->IsCharacter()) {
                    cursor = i;
                    break;
                }
        break;
    case caUp:
    case caHome:
        cursor = 0;
        break;
    case caDown:
    case caEnd:
        cursor = count;
        break;
    case caLeft:
        if (cursor > 0) --cursor;
        break;
    case caRight:
        if (cursor < count) ++cursor;
        break;
    // Stops just after the previous newline: in a, newline, b, c with the cursor at 3, the scan
    // halts at 1 and the cursor becomes 2.
    case caBOL: {
        int i = std::min(cursor, count) - 1;
        while (i >= 0 && fItems[size_t(i)]->fCharType != ctNewline)
            --i;
        cursor = i + 1;
        break;
    }
    case caEOL: {
        int i = std::max(cursor, 0);
        while (i < count && fItems[size_t(i)]->fCharType != ctNewline)
            ++i;
        cursor = i;
        break;
    }
    case caBack:
        if (HasSelection()) {
            DeleteSelection();
            return true;
        }
        if (cursor <= 0) return false;
        DeleteItem(cursor - 1);
        SetCurrent(cursor - 1);
        return true;
    case caDelete:
        if (HasSelection()) {
            DeleteSelection();
            return true;
        }
        if (!CurrentChar()) return false;
        DeleteItem(cursor);
        SetCurrent(cursor);
        return true;
    }
    // Unless the selection is being extended, the anchor follows the cursor: with 2 to 5 selected
    // in a longer text, caRight leaves both at 6.
    if (moved && !aExtendSelection) anchor = cursor;
    if (anchor == fSelStart && cursor == fSelEnd) return false;
    Select(anchor, cursor);
    return true;
}

void TSmartText::ForceCharacter(TSmartChar* aSource, const foundation::TObjectEx* aPositioning,
                                const std::vector<TForcedGlyph>& aGlyphs) {
    // A glyph whose element has gone from the text has nothing left to replace.
    if (!aSource || IndexOf(aSource) < 0) return;
    // With the cursor in front of aSource, each glyph goes in ahead of it and moves the cursor on,
    // so they keep the order of aGlyphs.
    SetCurrentChar(aSource);
    TSmartChar* forced = nullptr;
    for (const TForcedGlyph& glyph : aGlyphs) {
        TSmartChar* made = AddCharacter(glyph.CodePoint, glyph.GlyphName, true);
        if (glyph.Positioning == aPositioning && !forced) forced = made;
    }
    // Runs from the end so that a deletion does not shift the positions still to be visited.
    // Elements whose destination is aPositioning go along with aSource; the new ones have no
    // destination yet, so they stay.
    for (int i = Count() - 1; i >= 0; --i) {
        const TSmartChar* element = fItems[size_t(i)].get();
        if (element == aSource || (aPositioning && element->fDestination == aPositioning)) DeleteItem(i);
    }
    // Also brings the cursor back into range after the deletions; when no glyph matched
    // aPositioning it goes to 0.
    SetCurrentChar(forced);
}

void TSmartText::UpdateSelectionFlags() {
    // The range is half open and either end may be the smaller: 3 and 1 mark elements 1 and 2.
    const int from = std::min(fSelStart, fSelEnd), to = std::max(fSelStart, fSelEnd);
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->fInSelection = i >= from && i < to;
}

} // namespace fontengine
