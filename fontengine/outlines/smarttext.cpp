#include "fontengine/outlines/smarttext.h"

#include <algorithm>

namespace fontengine {

uint32_t TSmartChar::AsUCS4() const {
    switch (fCharType) {
    case ctChar: return uint32_t(fCodePoint);
    case ctNewline: return 13;
    default: return 63;
    }
}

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

TSmartChar* TSmartText::CurrentChar() const {
    return fSelEnd >= 0 && fSelEnd < Count() ? Get(fSelEnd) : nullptr;
}

TSmartChar* TSmartText::AddChar(int32_t aCodePoint, bool aMakeCurrent) {
    return InsertItem(ctChar, aCodePoint, "", aMakeCurrent);
}

TSmartChar* TSmartText::AddGlyph(const std::string& aGlyphName, bool aMakeCurrent) {
    return InsertItem(ctGlyph, -1, aGlyphName, aMakeCurrent);
}

TSmartChar* TSmartText::InsertItem(TCharType aCharType, int32_t aCodePoint, const std::string& aGlyphName,
                                   bool aMakeCurrent) {
    if (HasSelection()) DeleteSelection();
    if (Count() >= cMaxCount) return nullptr;
    const int at = std::clamp(fSelEnd, 0, Count());
    auto item = std::make_unique<TSmartChar>(aCharType, aCodePoint, aGlyphName);
    TSmartChar* result = item.get();
    fItems.insert(fItems.begin() + at, std::move(item));
    if (aMakeCurrent) SetCurrent(at + 1);
    return result;
}

void TSmartText::DeleteSelection() {
    const int from = std::min(fSelStart, fSelEnd), to = std::max(fSelStart, fSelEnd);
    fItems.erase(fItems.begin() + from, fItems.begin() + to);
    SetCurrent(from);
}

void TSmartText::UpdateSelectionFlags() {
    const int from = std::min(fSelStart, fSelEnd), to = std::max(fSelStart, fSelEnd);
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->fInSelection = i >= from && i < to;
}

} // namespace fontengine
