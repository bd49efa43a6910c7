// What the CFF reader and writer ask of the glyphs they read into and write from: the reader
// draws each charstring through a pen, the writer takes each glyph's cubic contours from an
// outline source. The glyph and font models implement them, so the CFF code needs neither.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fontengine {

class TContour;
class TOutlineContours;

// Receives one glyph as the charstring interpreter reads it.
class TCFFGlyphPen {
public:
    virtual ~TCFFGlyphPen() = default;
    // A contour closes: the glyph's outline becomes a simple one unless it is one already.
    virtual void BeginContours() = 0;
    // One closed contour of cubic points in font units, added to the simple outline.
    virtual void AddContour(std::unique_ptr<TContour> aContour) = 0;
    // An accented character (seac): the outline becomes the base glyph with the accent glyph
    // placed at the offset.
    virtual void AddAccented(int32_t aBaseGlyph, int32_t aAccentGlyph, double aAccentX, double aAccentY) = 0;
    // The glyph is read: one that drew nothing gets an empty outline, and so does one whose
    // charstring failed (aFailed), whatever it drew.
    virtual void EndGlyph(bool aFailed) = 0;
};

// Appends the contours of aSource of two or more points to aTarget, each converted to cubic
// curves: what a charstring can hold.
void CopyAsCubicContours(const TOutlineContours& aSource, TOutlineContours& aTarget);

// Hands one glyph's cubic contours (null for a glyph without an outline) and its advance width
// to the writer.
using TCFFGlyphDraw = std::function<void(const TOutlineContours* aContours, int32_t aAdvanceWidth)>;

// Gives the CFF writer the glyphs it encodes.
class TCFFOutlineSource {
public:
    virtual ~TCFFOutlineSource() = default;
    virtual int32_t GlyphCount() const = 0;
    virtual std::string GlyphName(int32_t aIndex) const = 0;
    // Calls aDraw once with glyph aIndex's outline: composites decomposed, curves cubic.
    virtual void DrawGlyph(int32_t aIndex, const TCFFGlyphDraw& aDraw) const = 0;
};

} // namespace fontengine
