// Colour glyph tables come from font files: any bytes must give images or none, never a read outside
// them or an allocation a header made up. Each face's first glyphs are decoded at a strike's size,
// between strikes and beyond them.
#include "app/fontlist/colourglyphs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    const QByteArray bytes(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    const std::unique_ptr<app::TColourGlyphs> glyphs = app::TColourGlyphs::Read(bytes);
    if (!glyphs) return 0;
    double ascent = 0, descent = 0;
    glyphs->LineMetrics(21, ascent, descent);
    for (double size : {20.0, 33.0, 300.0})
        for (uint32_t glyph = 0; glyph < 6; ++glyph) {
            QPointF topLeft;
            const QImage image = glyphs->Bitmap(glyph, size, &topLeft);
            if (!image.isNull() && (image.width() > 4096 || image.height() > 4096)) __builtin_trap();
        }
    return 0;
}
