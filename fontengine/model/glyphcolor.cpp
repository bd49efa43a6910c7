// Colour data of a glyph: its SVG document built from the colour layers.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/model/fontcontainer.h"
#include "foundation/strings.h"

namespace fontengine {

namespace {

// Composite members nest at most this deep; deeper references (and cycles) are left out.
constexpr int cMaxComponentDepth = 8;

// Gathers the contours of a glyph, with the offsets summed along the chain of references: a member
// at (10, 0) inside one placed at (100, 50) is moved by (110, 50).
void CollectContours(const TFontContainer& aFont, const TGlyphContainer& aGlyph, double aDx, double aDy,
                     int aDepth, TOutlineContours& aContours) {
    TOutlineBase* outline = aGlyph.MainOutline();
    // The starting glyph has depth 0, so members are followed down to depth 8 and a call at depth
    // 9 adds nothing.
    if (!outline || aDepth > cMaxComponentDepth) return;
    if (outline->GlyphType() == TGlyphType::gtSimple) {
        const TOutlineContours& source = static_cast<TOutlineSimple*>(outline)->Contours();
        for (int i = 0; i < source.Count(); ++i) {
            // Cloned, because the move here and the curve conversion in ToPath would otherwise
            // change the font's own outlines.
            auto copy = source.Get(i).Clone();
            copy->Move(aDx, aDy);
            aContours.Add(std::move(copy));
        }
    } else if (outline->GlyphType() == TGlyphType::gtComposite) {
        const TCompositeGlyph& members = static_cast<TOutlineComposite*>(outline)->Members();
        for (int i = 0; i < members.Count(); ++i) {
            const TCompositeMember& member = members.Get(i);
            if (aFont.ValidGlyphId(member.GlyphIndexOrg))
                CollectContours(aFont, aFont.Glyph(member.GlyphIndexOrg), aDx + member.offsetX,
                                aDy + member.offsetY, aDepth + 1, aContours);
        }
    }
}

} // namespace

std::string TGlyphContainer::ToPath(bool aSingleLine, const std::string& aAttributes) const {
    TOutlineBase* outline = MainOutline();
    if (!outline || outline->GlyphType() == TGlyphType::gtEmpty) return {};
    TOutlineContours contours;
    CollectContours(*fFontContainer, *this, 0, 0, 0, contours);
    // Only the collected copies are converted, so a glyph with quadratic curves keeps them in the
    // font.
    contours.SetAllBezierCurves(bcCubicCFF, 0.5);
    contours.OrderBySVG();
    return contours.ToPath(aSingleLine, aAttributes);
}

// Rebuilds the document from the colour layers. The old document goes first, so a glyph without
// layers ends up with none. Layers are written in list order, and in SVG a later path paints over
// an earlier one.
void TGlyphContainer::ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine, int32_t aStrokeWidth,
                                       int32_t aColorPaletteIndex) {
    ColorSVGDocument.Clear();
    DoStateChange({gsPropertyChanged}, {});
    if (ColorLayers().Count() == 0) return;
    std::string attribute = aSingleLine ? "stroke" : "fill";
    // Font outlines have y pointing up and SVG has it pointing down, hence the flip around the
    // whole drawing.
    std::string text =
        "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(1,-1)\">\r\n";
    for (int i = 0; i < ColorLayers().Count(); ++i) {
        const TColorGlyph& layer = ColorLayers().Items(i);
        int32_t entry = layer.PaletteEntryIndex();
        std::string colour;
        // The foreground entry has no colour in the palette; currentColor takes the text colour of
        // the place where the document is shown.
        if (entry == cForegroundPaletteEntry) {
            colour = attribute + "=\"currentColor\"";
        } else {
            // The colour is packed with alpha in the top byte, then red, green and blue:
            // 0x40FF0000 gives #FF0000 with an opacity of 64 / 255, written as 0.25098039.
            TAlphaColor c = fFontContainer->Palettes().Items(aColorPaletteIndex).Items(entry).Color();
            int red = int(c >> 16 & 0xFF), green = int(c >> 8 & 0xFF), blue = int(c & 0xFF),
                alpha = int(c >> 24);
            // With the palette included, entry 3 becomes var(--color3, #FF0000), so a style sheet
            // can replace the colour and the hex value is the fallback.
            colour = aIncludeCPAL ? foundation::Format("%s=\"var(--color%d, #%.2X%.2X%.2X)\"",
                                                       {attribute, entry, red, green, blue})
                                  : foundation::Format("%s=\"#%.2X%.2X%.2X\"", {attribute, red, green, blue});
            if (alpha != 255)
                colour +=
                    " " + attribute + "-opacity=\"" + foundation::Format("%.8f", {alpha / 255.0}) + "\"";
        }
        // SVG fills a path with black by default, so a stroked layer has to switch the fill off.
        if (aSingleLine)
            colour =
                "fill=\"none\" " + colour +
                foundation::Format(" stroke-width=\"%d\" stroke-linecap=\"round\" stroke-linejoin=\"round\"",
                                   {aStrokeWidth});
        text += (layer.Glyph() ? layer.Glyph()->ToPath(aSingleLine, colour) : std::string()) + "\r\n";
    }
    text += "</g></svg>\r\n";
    ColorSVGDocument.Write(text.data(), int64_t(text.size()));
}

void TGlyphContainer::ColorSVGDocumentFromStream(foundation::TStream& aStream, int64_t aSize) {
    ColorSVGDocument.Clear();
    if (aSize > 0) {
        // Checked before the buffer is allocated, so a size larger than the stream cannot ask for
        // that much memory.
        if (!HasBytes(aStream, aSize)) RaiseFontException("The SVG document is cut short");
        std::string bytes(size_t(aSize), '\0');
        aStream.ReadBuffer(bytes.data(), aSize);
        ColorSVGDocument.Write(bytes.data(), aSize);
    }
    DoStateChange({gsPropertyChanged}, {});
}

// Glyphs that already have an SVG document keep it. The stroke width follows the em: 2048 units
// give 64, 1000 give 31.
void TFontContainer::ConvertCOLRtoSVG(bool aIncludeCPAL, bool aSingleLine) {
    int32_t palette = ColorPaletteIndex();
    for (TGlyphContainer* glyph : *this)
        if (glyph->ColorSVGDocument.Size() == 0)
            glyph->ConvertCOLRtoSVG(aIncludeCPAL, aSingleLine, fGlobalMetrics.fUnitsPerEm / 32, palette);
}

} // namespace fontengine
