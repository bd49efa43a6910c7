// Colour data of the in-memory font: the colour layers of a glyph (each another glyph painted in
// one palette colour) and the font's palettes.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/geometry/selectionlists.h"
#include "foundation/stream.h"

#include <functional>
#include <memory>
#include <vector>

namespace fontengine {

class TBaseLayer;
class TGlyphContainer;

// The palette entry that stands for the current text colour.
constexpr int32_t cForegroundPaletteEntry = 0xFFFF;

class TColorGlyph {
public:
    TColorGlyph(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex)
        : fGlyph(aGlyph), fPaletteEntryIndex(aPaletteEntryIndex) {}
    TGlyphContainer* Glyph() const { return fGlyph; }
    int32_t PaletteEntryIndex() const { return fPaletteEntryIndex; }
    void SetPaletteEntryIndex(int32_t aValue) { fPaletteEntryIndex = aValue; }

private:
    TGlyphContainer* fGlyph;
    int32_t fPaletteEntryIndex;
};

class TColorGlyphs {
public:
    TColorGlyphs();
    ~TColorGlyphs();
    TColorGlyphs(const TColorGlyphs&) = delete;
    TColorGlyphs& operator=(const TColorGlyphs&) = delete;
    TColorGlyph& Add(TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex);
    void Insert(int aIndex, TGlyphContainer* aGlyph, int32_t aPaletteEntryIndex);
    void Assign(const TColorGlyphs& aSource);
    void SetPaletteEntryIndex(int aMemberIndex, int32_t aPaletteEntryIndex);
    void ChangeGlyphOrder(int aFrom, int aTo);
    bool ValidIndex(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    bool Contains(const TGlyphContainer* aGlyph) const;
    bool HasMemberChanges() const;
    int Count() const { return int(fColorGlyphs.size()); }
    TColorGlyph& Items(int aIndex) const;
    void Delete(int aIndex);
    void Clear();
    bool UsesColor(int32_t aPaletteEntryIndex) const;
    // Removes the layers that paint glyphs in state gsDeletePending, last to first.
    void RemoveDeletedGlyphs();
    bool SelectionChanged() const { return fSelectionChanged; }
    void ResetStates() { fSelectionChanged = false; }
    // The layers selected in the editor, by index; every layer of the glyph shares it.
    TGlyphSelection& ColorGlyphSelection() { return fSelection; }
    const TGlyphSelection& ColorGlyphSelection() const { return fSelection; }
    // The union of the layers' ink boxes at aLayer's location (null: the default masters);
    // (0, 0, 0, 0) without layers.
    TDoubleRect GetBoundingBox(const TBaseLayer* aLayer) const;

    std::function<void()> OnChange;
    // After every change of the selection.
    std::function<void()> OnSelectionChange;

private:
    void Changed() {
        if (OnChange) OnChange();
    }
    std::vector<std::unique_ptr<TColorGlyph>> fColorGlyphs;
    TGlyphSelection fSelection;
    bool fSelectionChanged = false;
};

class TFontColor {
public:
    explicit TFontColor(TAlphaColor aColor = 0) : fColor(aColor) {}
    TAlphaColor Color() const { return fColor; }
    void SetColor(TAlphaColor aColor) { fColor = aColor; }

private:
    TAlphaColor fColor;
};

// The window system's text and window colours stand for a palette's foreground and background.
constexpr TAlphaColor cWindowTextColor = 0xFF000000;
constexpr TAlphaColor cWindowColor = 0xFFFFFFFF;

class TFontPalette {
public:
    TFontColor& Add(TAlphaColor aColor);
    void Insert(int aIndex, TAlphaColor aColor);
    void Delete(int aIndex);
    int Count() const { return int(fColors.size()); }
    TFontColor& Items(int aIndex) const;
    bool ValidIndex(int32_t aIndex) const { return (aIndex >= 0 && aIndex < Count()) || aIndex == 0xFFFF; }
    // 0xFFFF gives the foreground colour, opaque; another entry outside the palette opaque black.
    TAlphaColor GetColor(int32_t aIndex) const;
    int FindClosestColor(TAlphaColor aColor) const;
    void Assign(const TFontPalette& aSource);
    // Appends the colours read; foreground and background are overwritten.
    void LoadFromStream(foundation::TStream& aStream);
    void SaveToStream(foundation::TStream& aStream) const;
    TAlphaColor ForegroundColor = cWindowTextColor;
    TAlphaColor BackgroundColor = cWindowColor;

private:
    std::vector<std::unique_ptr<TFontColor>> fColors;
};

class TPalettesList {
public:
    TFontPalette& Add();
    TFontPalette& Insert(int aIndex);
    void Delete(int aIndex);
    int Count() const { return int(fPalettes.size()); }
    TFontPalette& Items(int aIndex) const;
    void Clear() { fPalettes.clear(); }
    void Assign(const TPalettesList& aSource);
    bool ValidIndex(int aIndex) const { return aIndex >= 0 && aIndex < Count(); }
    // An entry of the first palette, or 0xFFFF.
    bool ValidEntryIndex(int32_t aIndex) const;
    // Project form: big-endian palette count, then per palette its colour count and colours.
    void SaveToStream(foundation::TStream& aStream) const;
    void LoadFromStream(foundation::TStream& aStream);

private:
    std::vector<std::unique_ptr<TFontPalette>> fPalettes;
};

} // namespace fontengine
