// Tells which face drew a text: the ink of a drawing is compared with FreeType's rendering of the
// same text in the face asked for and in the faces it could be mistaken for (the collection's other
// members, the variable font's other instances, a fallback face). Header-only, for the tests of the
// programs that draw.
#pragma once

#include <QImage>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace app::testing {

// Coverage from 0 to 1 inside the ink's bounding box.
struct TInk {
    int W = 0, H = 0;
    std::vector<float> V;
    bool Empty() const { return W == 0 || H == 0; }
    float At(int aX, int aY) const { return aX < W && aY < H ? V[size_t(aY) * size_t(W) + size_t(aX)] : 0.f; }
};

// What differs from the background, as coverage relative to the strongest ink, cropped to its
// bounding box.
inline TInk InkOf(const QImage& aImage, QRgb aBackground) {
    const QImage image = aImage.convertToFormat(QImage::Format_ARGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    auto coverage = [&](int aX, int aY) {
        const QRgb p = image.pixel(aX, aY);
        const int d =
            std::max({std::abs(qRed(p) - qRed(aBackground)), std::abs(qGreen(p) - qGreen(aBackground)),
                      std::abs(qBlue(p) - qBlue(aBackground)), std::abs(qAlpha(p) - qAlpha(aBackground))});
        return d < 24 ? 0.f : float(d) / 255.f;
    };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (coverage(x, y) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    TInk ink;
    if (right < 0) return ink;
    ink.W = right - left + 1;
    ink.H = bottom - top + 1;
    float strongest = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            ink.V.push_back(coverage(x, y));
            strongest = std::max(strongest, ink.V.back());
        }
    // As coverage, whatever the text's colour: a grey pen is not a lighter face.
    for (float& v : ink.V)
        v /= strongest;
    return ink;
}

struct TFaceRef {
    std::string Name; // for messages
    std::string Path;
    uint32_t Face = 0;
    int32_t Instance = -1; // a named instance, -1 for the default
};

// FreeType's rendering of the text in that face at that pixel size, glyphs set by their advances.
inline TInk FreeTypeInk(const TFaceRef& aFace, int aPixels, const std::u32string& aText,
                        FT_Int32 aHinting = FT_LOAD_NO_HINTING) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    TInk ink;
    if (FT_Init_FreeType(&library) != 0) return ink;
    const FT_Long index = FT_Long(aFace.Face) | (aFace.Instance >= 0 ? FT_Long(aFace.Instance + 1) << 16 : 0);
    if (FT_New_Face(library, aFace.Path.c_str(), index, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(aPixels)) == 0) {
        const int size = aPixels * 2, width = aPixels * int(aText.size() + 2);
        QImage canvas(width, size * 2, QImage::Format_Grayscale8);
        canvas.fill(0);
        double x = aPixels / 2.0;
        const int baseline = size;
        for (char32_t c : aText) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER | aHinting) != 0) continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& b = slot->bitmap;
            const int ox = int(std::lround(x)) + slot->bitmap_left, oy = baseline - slot->bitmap_top;
            for (unsigned r = 0; r < b.rows; ++r)
                for (unsigned col = 0; col < b.width; ++col) {
                    const int px = ox + int(col), py = oy + int(r);
                    if (px < 0 || py < 0 || px >= canvas.width() || py >= canvas.height()) continue;
                    const int v =
                        std::min(255, canvas.scanLine(py)[px] + b.buffer[r * unsigned(b.pitch) + col]);
                    canvas.scanLine(py)[px] = uchar(v);
                }
            x += slot->linearHoriAdvance / 65536.0;
        }
        ink = InkOf(canvas, qRgb(0, 0, 0));
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ink;
}

// 0 for the same ink, 1 for ink that does not overlap; the boxes are aligned at their top left.
inline double InkDistance(const TInk& aA, const TInk& aB) {
    if (aA.Empty() || aB.Empty()) return 1;
    double diff = 0, sum = 0;
    const int w = std::max(aA.W, aB.W), h = std::max(aA.H, aB.H);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float a = aA.At(x, y), b = aB.At(x, y);
            diff += std::fabs(a - b);
            sum += a + b;
        }
    return sum > 0 ? diff / sum : 1;
}

// The closest the face comes to the drawing over pixel sizes near the one expected, drawn unhinted
// or in one of the hinting modes the desktop's font configuration may ask for.
inline double FaceDistance(const TInk& aDrawn, const TFaceRef& aFace, const std::u32string& aText,
                           int aPixels) {
    double best = 1;
    for (int px = std::max(4, aPixels - 3); px <= aPixels + 3; ++px)
        for (FT_Int32 hinting : {FT_Int32(FT_LOAD_NO_HINTING), FT_Int32(FT_LOAD_TARGET_LIGHT),
                                 FT_Int32(FT_LOAD_TARGET_NORMAL), FT_Int32(FT_LOAD_FORCE_AUTOHINT)})
            best = std::min(best, InkDistance(aDrawn, FreeTypeInk(aFace, px, aText, hinting)));
    return best;
}

// "" when the drawing is the wanted face's: close to it, and closer to it than to every other
// face; otherwise what it was closer to.
inline std::string CheckDrawnFace(const TInk& aDrawn, const TFaceRef& aWanted,
                                  const std::vector<TFaceRef>& aOthers, const std::u32string& aText,
                                  int aPixels, double aLimit = 0.3) {
    if (aDrawn.Empty()) return "nothing was drawn";
    const double own = FaceDistance(aDrawn, aWanted, aText, aPixels);
    std::string why;
    if (own > aLimit) why = "far from " + aWanted.Name + " (" + std::to_string(own) + ")";
    for (const TFaceRef& other : aOthers) {
        const double d = FaceDistance(aDrawn, other, aText, aPixels);
        if (d < own - 1e-9)
            why += (why.empty() ? "" : "; ") + std::string("closer to ") + other.Name + " (" +
                   std::to_string(d) + ") than to " + aWanted.Name + " (" + std::to_string(own) + ")";
    }
    return why;
}

// The face a catalogue name of Debian's Noto CJK collection or Inter variable font stands for,
// told from the name alone: the collection's members by
// region and width, the variable font's instances by their style words.
inline TFaceRef ExpectedDebianFace(const std::string& aName, const std::string& aCollection,
                                   const std::string& aVariable) {
    static const char* regions[] = {"jp", "kr", "sc", "tc", "hk"};
    std::string lower;
    for (char c : aName)
        if (c != ' ') lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (uint32_t r = 0; r < 5; ++r)
        if (lower.find(std::string("cjk") + regions[r]) != std::string::npos)
            return {aName, aCollection, r + (lower.find("mono") != std::string::npos ? 5u : 0u), -1};
    static const char* styles[] = {"Thin",      "Extra Light", "Light",      "Regular", "Medium",
                                   "Semi Bold", "Bold",        "Extra Bold", "Black"};
    int32_t best = -1;
    size_t length = 0;
    for (int32_t s = 0; s < 9; ++s) {
        const std::string style = styles[s];
        if (aName.size() >= style.size() &&
            aName.compare(aName.size() - style.size(), style.size(), style) == 0 && style.size() > length) {
            best = s;
            length = style.size();
        }
    }
    if (aName == "Inter") best = 3;
    return {aName, aVariable, 0, best};
}

} // namespace app::testing
