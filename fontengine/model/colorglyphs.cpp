// Colour layers of glyphs and the font's palettes.
#include "fontengine/model/colorglyphs.h"

#include "fontengine/base/streamhelpers.h"
#include "fontengine/model/fontcontainer.h"

#include <algorithm>

namespace fontengine {

namespace {

[[noreturn]] void RaiseIndex(int aIndex) {
    throw EArgumentOutOfRangeException("Argument out of range: index " + std::to_string(aIndex));
}

} // namespace

// ---- TColorGlyphs -------------------------------------------------------------------------------

TColorGlyphs::TColorGlyphs() {
    fSelection.OnChange = [this] {
        // Set before the handler runs, so the handler already sees the selection as changed.
        fSelectionChanged = true;
        if (OnSelectionChange) OnSelectionChange();
    };
}

TColorGlyphs::~TColorGlyphs() {
    // The callback holds this object's address; it is cut before the members go, so no late change
    // can reach an object being destroyed.
    fSelection.OnChange = nullptr;
}

TDoubleRect TColorGlyphs::GetBoundingBox(const TBaseLayer* aLayer) const {
    TDoubleRect box;
    bool any = false;
    for (const auto& layer : fColorGlyphs) {
        if (!layer->Glyph()) continue;
        const TDoubleRect ink = layer->Glyph()->BoundingBoxInk(aLayer);
        // The first glyph's ink replaces the initial rectangle instead of being joined with it,
        // which would otherwise widen the result. Ink spanning 100 to 300 and 250 to 500 gives 100
        // to 500; with no glyph at all the initial rectangle is returned.
        box = any ? UnionDoubleRect(box, ink) : ink;
        any = true;
    }
    return box;
}

TColorGlyph& TColorGlyphs::Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
    fColorGlyphs.push_back(std::make_unique<TColorGlyph>(aGlyph, aPaletteEntryIndex));
    TColorGlyph& result = *fColorGlyphs.back();
    Changed();
    return result;
}

void TColorGlyphs::Insert(int aIndex, TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex) {
    // An index equal to Count() is allowed and appends.
    if (aIndex < 0 || aIndex > Count()) RaiseIndex(aIndex);
    fColorGlyphs.insert(fColorGlyphs.begin() + aIndex,
                        std::make_unique<TColorGlyph>(aGlyph, aPaletteEntryIndex));
    Changed();
}

// The layers are new objects but keep pointing at the source's glyphs. The list is emptied
// directly rather than through Clear, so the whole copy reports a single change.
void TColorGlyphs::Assign(const TColorGlyphs& aSource) {
    fColorGlyphs.clear();
    for (auto& layer : aSource.fColorGlyphs)
        fColorGlyphs.push_back(std::make_unique<TColorGlyph>(layer->Glyph(), layer->PaletteEntryIndex()));
    Changed();
}

void TColorGlyphs::SetPaletteEntryIndex(int aMemberIndex, int32_t aPaletteEntryIndex) {
    Items(aMemberIndex).SetPaletteEntryIndex(aPaletteEntryIndex);
    Changed();
}

// aTo is the place in the finished list, after the layer has been taken out: in A, B, C, D moving
// 1 to 3 gives A, C, D, B, and moving 3 to 1 gives A, D, B, C.
void TColorGlyphs::ChangeGlyphOrder(int aFrom, int aTo) {
    // Both indexes are checked before anything moves, so a bad one raises with the list intact.
    Items(aFrom), Items(aTo);
    auto layer = std::move(fColorGlyphs[size_t(aFrom)]);
    fColorGlyphs.erase(fColorGlyphs.begin() + aFrom);
    fColorGlyphs.insert(fColorGlyphs.begin() + aTo, std::move(layer));
    Changed();
}

bool TColorGlyphs::Contains(const TGlyphContainer* aGlyph) const {
    return std::any_of(fColorGlyphs.begin(), fColorGlyphs.end(),
                       [aGlyph](auto& layer) { return layer->Glyph() == aGlyph; });
}

// Looks at the state of the glyphs used as layers, not at changes to this list; layers without a
// glyph are passed over.
bool TColorGlyphs::HasMemberChanges() const {
    return std::any_of(fColorGlyphs.begin(), fColorGlyphs.end(), [](auto& layer) {
        return layer->Glyph() && layer->Glyph()->States().Contains(gsOutlineChanged);
    });
}

TColorGlyph& TColorGlyphs::Items(int aIndex) const {
    if (!ValidIndex(aIndex)) RaiseIndex(aIndex);
    return *fColorGlyphs[size_t(aIndex)];
}

void TColorGlyphs::Delete(int aIndex) {
    Items(aIndex);
    fColorGlyphs.erase(fColorGlyphs.begin() + aIndex);
    Changed();
}

void TColorGlyphs::Clear() {
    // Clearing an empty list is not reported as a change.
    if (fColorGlyphs.empty()) return;
    fColorGlyphs.clear();
    Changed();
}

bool TColorGlyphs::UsesColor(int32_t aPaletteEntryIndex) const {
    return std::any_of(fColorGlyphs.begin(), fColorGlyphs.end(), [aPaletteEntryIndex](auto& layer) {
        return layer->PaletteEntryIndex() == aPaletteEntryIndex;
    });
}

// Must run before the pending glyphs are freed, since their states are read here. Going backwards
// keeps the remaining indexes valid; each removal reports its own change, and layers without a
// glyph stay.
void TColorGlyphs::RemoveDeletedGlyphs() {
    for (int i = Count() - 1; i >= 0; --i) {
        TGlyphContainer* glyph = fColorGlyphs[size_t(i)]->Glyph();
        if (glyph && glyph->States().Contains(gsDeletePending)) Delete(i);
    }
}

// ---- Palettes -----------------------------------------------------------------------------------

TFontColor& TFontPalette::Add(TAlphaColor aColor) {
    // Each colour is allocated on its own, so the returned reference survives later additions and
    // ends only when that colour is removed.
    fColors.push_back(std::make_unique<TFontColor>(aColor));
    return *fColors.back();
}

void TFontPalette::Insert(int aIndex, TAlphaColor aColor) {
    if (aIndex < 0 || aIndex > Count()) RaiseIndex(aIndex);
    fColors.insert(fColors.begin() + aIndex, std::make_unique<TFontColor>(aColor));
}

void TFontPalette::Delete(int aIndex) {
    Items(aIndex);
    fColors.erase(fColors.begin() + aIndex);
}

TFontColor& TFontPalette::Items(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
    return *fColors[size_t(aIndex)];
}

TAlphaColor TFontPalette::GetColor(int32_t aIndex) const {
    // Index 0xFFFF stands for the text foreground and is tested before the range check, which
    // would turn it into black. Its alpha is forced to opaque: 0x00112233 becomes 0xFF112233.
    if (aIndex == 0xFFFF) return ForegroundColor | 0xFF000000u;
    // An index outside the palette gives opaque black instead of raising, unlike Items.
    if (aIndex < 0 || aIndex >= Count()) return 0xFF000000u;
    return fColors[size_t(aIndex)]->Color();
}

// Compares the sum of squared differences of the three colour channels and ignores alpha. An empty
// palette also yields 0, so the caller has to check Count() before using the result as an index.
int TFontPalette::FindClosestColor(TAlphaColor aColor) const {
    auto channel = [](TAlphaColor aValue, int aShift) { return int((aValue >> aShift) & 0xFF); };
    // The largest possible distance is 3 * 255 * 255 = 195075, just below the starting value
    // 196608, so the first colour is always accepted.
    int best = 0, bestDistance = 0x30000;
    for (int i = 0; i < Count(); ++i) {
        TAlphaColor color = fColors[size_t(i)]->Color();
        int distance = 0;
        for (int shift : {16, 8, 0}) {
            int delta = channel(color, shift) - channel(aColor, shift);
            distance += delta * delta;
        }
        // The strict comparison lets the lowest index win among equally close colours.
        if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
}

void TFontPalette::Assign(const TFontPalette& aSource) {
    fColors.clear();
    ForegroundColor = aSource.ForegroundColor;
    BackgroundColor = aSource.BackgroundColor;
    for (auto& color : aSource.fColors)
        Add(color->Color());
}

// Colours are added behind those already present, so the palette should be empty when this is
// called, as it is from TPalettesList.
void TFontPalette::LoadFromStream(foundation::TStream& aStream) {
    uint32_t count = ReadUInt16BE(aStream);
    ForegroundColor = ReadUInt32BE(aStream);
    BackgroundColor = ReadUInt32BE(aStream);
    // The count is checked against the remaining bytes before the first colour is added; a count
    // of 3 needs 12 more bytes. Foreground and background have been replaced by then.
    if (!HasBytes(aStream, count, 4)) RaiseFontException("Palette stream is too short");
    for (uint32_t i = 0; i < count; ++i)
        Add(ReadUInt32BE(aStream));
}

// Writes the fields in the order LoadFromStream reads them, 10 bytes and then 4 for each colour:
// three colours take 22 bytes. The count has 16 bits, so a palette must not exceed 65535 colours.
void TFontPalette::SaveToStream(foundation::TStream& aStream) const {
    WriteUInt16BE(aStream, uint32_t(Count()));
    WriteUInt32BE(aStream, ForegroundColor);
    WriteUInt32BE(aStream, BackgroundColor);
    for (auto& color : fColors)
        WriteUInt32BE(aStream, color->Color());
}

TFontPalette& TPalettesList::Add() {
    fPalettes.push_back(std::make_unique<TFontPalette>());
    return *fPalettes.back();
}

TFontPalette& TPalettesList::Insert(int aIndex) {
    if (aIndex < 0 || aIndex > Count()) RaiseIndex(aIndex);
    // The first dereference resolves the iterator insert returns, the second the owning pointer it
    // refers to.
    return **fPalettes.insert(fPalettes.begin() + aIndex, std::make_unique<TFontPalette>());
}

void TPalettesList::Delete(int aIndex) {
    Items(aIndex);
    fPalettes.erase(fPalettes.begin() + aIndex);
}

TFontPalette& TPalettesList::Items(int aIndex) const {
    if (!ValidIndex(aIndex)) RaiseIndex(aIndex);
    return *fPalettes[size_t(aIndex)];
}

void TPalettesList::Assign(const TPalettesList& aSource) {
    fPalettes.clear();
    for (auto& palette : aSource.fPalettes)
        Add().Assign(*palette);
}

// The first palette answers for all of them, which presumes that every palette has the same number
// of entries; without palettes no index is valid.
bool TPalettesList::ValidEntryIndex(int32_t aIndex) const {
    return Count() > 0 && fPalettes.front()->ValidIndex(aIndex);
}

void TPalettesList::SaveToStream(foundation::TStream& aStream) const {
    WriteUInt16BE(aStream, uint32_t(Count()));
    for (auto& palette : fPalettes)
        palette->SaveToStream(aStream);
}

// The former palettes are dropped before reading starts. If a palette turns out too short the
// exception passes through, leaving the palettes read so far and the one just begun in the list.
void TPalettesList::LoadFromStream(foundation::TStream& aStream) {
    Clear();
    uint32_t count = ReadUInt16BE(aStream);
    for (uint32_t i = 0; i < count; ++i)
        Add().LoadFromStream(aStream);
}

} // namespace fontengine
