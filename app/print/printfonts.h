// Fonts on the print canvas: the layouts' Arial texts, a catalogue font drawn by the name the font
// cache loaded it under, and a glyph drawn in the middle of a grid cell.
#pragma once

#include "fontengine/charmap/fontcharactermappings.h"

#include <QFont>
#include <QRawFont>
#include <QRect>

#include <string>

class QPainter;

namespace app {

class TFontGrabInfo;
class TBasicFontInfo;

inline constexpr const char* GridSampleText = "1!_{]bdpqXHQPDByYjWgq\\|~',./";

QFont ArialFont(int aHeight, int aWeight = 400);

struct TPrintFontHandle {
    QFont Font;
    QRawFont Raw; // the same face, for glyphs drawn by index
};

// The face a grabbed font prints with: a variable font by its full name, any other by the name the
// font cache loaded it under.
std::string PrintFontFace(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont);
// The grabbed font aHeight units high, in its weight and slant.
TPrintFontHandle PrintFontOf(const TFontGrabInfo& aInfo, const TBasicFontInfo& aFont, int aHeight);

// Draws the cell's character (or its glyph by index) centred in aCell, clipped to it, its top at
// Round(0.45 x (cell height - sample height)) plus aExtraTop below the cell top.
void DrawGlyphCell(QPainter& aCanvas, const QRect& aCell, const fontengine::TGlyphIndexAndCharMapping& aMapping,
                   const TPrintFontHandle& aFont, int aExtraTop = 0);

} // namespace app
