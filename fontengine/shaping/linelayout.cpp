// Line layout and glyph hit tests: font-unit advances, value records and attachments become
// device pixels (y downwards) along a pen line; lines break at spaces and align left or right.
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/variations/varbasedatatypes.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

using namespace foundation;

namespace {

// The ink box of the glyph's layer in font units (y up: Top the lowest, Bottom the highest y).
bool LayerInkBox(const TBaseGlyphLayer* aLayer, TDoubleRect& aBox) {
    // On false aBox is left untouched, so each caller brings its own fallback.
    if (!aLayer || !aLayer->Outline() || !aLayer->Outline()->GetHasOutlines()) return false;
    aBox = aLayer->Outline()->BoundingBoxInk();
    return true;
}

} // namespace

// ---- Glyph ----------------------------------------------------------------------------------------

TDoubleRect TGlyphPositioning::PixelBoundingBox() {
    // Computed on demand from Left, Base and Scale; code that changes one of these has to clear
    // BoundingBoxRetrieved. Font y grows upwards, so the highest y becomes the pixel top: Base
    // 100, Scale 0.05 and y from -200 to 700 give 65 to 110. Without outlines the box shrinks to
    // the pen point.
    if (!BoundingBoxRetrieved) {
        TDoubleRect box;
        if (!LayerInkBox(Layer(), box)) box = {};
        OutlineBoundingBox = {Left + box.Left * Scale, Base - box.Bottom * Scale, Left + box.Right * Scale,
                              Base - box.Top * Scale};
        BoundingBoxRetrieved = true;
    }
    return OutlineBoundingBox;
}

bool TGlyphPositioning::InBoundingBox(const TCoordinatePoint& aPoint) {
    // One pixel of tolerance on each side keeps thin or empty boxes within reach of a pointer.
    const TDoubleRect box = PixelBoundingBox();
    return aPoint.X >= box.Left - 1 && aPoint.X <= box.Right + 1 && aPoint.Y >= box.Top - 1 &&
           aPoint.Y <= box.Bottom + 1;
}

bool TGlyphPositioning::InCell(const TCoordinatePoint& aPoint) const {
    // The cell is widened by a pixel at the sides but shortened by one at top and bottom.
    return aPoint.X >= Left - 1 && aPoint.X <= Right + 1 && aPoint.Y >= Top + 1 && aPoint.Y <= Bottom - 1;
}

bool TGlyphPositioning::GlyphAtPos(const TCoordinatePoint& aPoint, bool aPrecise) {
    // The cheap box test comes first and settles the matter for an imprecise query. The zero test
    // on Scale below guards the divisions.
    if (!InBoundingBox(aPoint)) return false;
    if (!aPrecise) return true;
    const TBaseGlyphLayer* layer = Layer();
    if (!layer || Scale == 0) return false;
    // Device pixels (y down) from the pen position and baseline into font units (y up).
    const TCoordinatePoint units{(aPoint.X - Left) / Scale, (Base - aPoint.Y) / Scale};
    switch (fGlyph ? fGlyph->ModeNormalized(GlyphDrawMode) : TGlyphDrawMode::gdmMonochrome) {
    case TGlyphDrawMode::gdmColorCOLR:
    case TGlyphDrawMode::gdmColorDev:
        return layer->ColorGlyphAtFontPos(units, nullptr);
    case TGlyphDrawMode::gdmColorSVG:
    case TGlyphDrawMode::gdmColorSBIX:
        // For these two modes the box hit already decides; no outline is consulted.
        return true;
    default:
        return layer->OutlineAtFontPos(units);
    }
}

bool TGlyphPositioning::GlyphInRect(const TDoubleRect& aRect) {
    const TDoubleRect box = PixelBoundingBox();
    const double left = RoundHalfUp(box.Left), right = RoundHalfUp(box.Right);
    const double upper = RoundHalfUp(box.Top), lower = RoundHalfUp(box.Bottom);
    return aRect.Left < right && left < aRect.Right && aRect.Top < upper && lower < aRect.Bottom;
}

TRect TGlyphPositioning::SelectedRect() const {
    return {RoundHalfUp(Left), RoundHalfUp(Top), RoundHalfUp(Right), RoundHalfUp(Bottom)};
}

void TGlyphPositioning::Scroll(double aX, double aY) {
    Left += aX;
    Right += aX;
    Base += aY;
    Top += aY;
    Bottom += aY;
    // The cached box was computed from the old Left and Base.
    BoundingBoxRetrieved = false;
}

// ---- Segment --------------------------------------------------------------------------------------

TLeftRight TScriptSegment::GetAlignment() const {
    // The first strongly directed glyph decides. Digits and neutral characters are passed over,
    // and the segment's own direction serves when nothing else does.
    for (auto& glyph : fGlyphs) {
        const TBidiClass bidi = glyph->BidiClass();
        if (bidi == bcLeftToRight) return TLeftRight::taLeftJustify;
        if (bidi == bcRightToLeft || bidi == bcArabicLetter) return TLeftRight::taRightJustify;
    }
    return LTR() ? TLeftRight::taLeftJustify : TLeftRight::taRightJustify;
}

void TScriptSegment::CalcPositions(const TRect& aRect, double aScale, const TPoint& aOrigin,
                                   const TDoubleRect& aCurrentPos, bool aFirst, bool aSingleLine,
                                   bool aAutoWrap, TLeftRight aAlign, const TVariationMetrics& aActiveMetrics,
                                   TGlyphDrawMode aGlyphDrawMode, bool& aIsNewLine) {
    const bool alignRight = aAlign == TLeftRight::taRightJustify;
    if (fGlyphs.empty()) {
        // An empty segment hands the pen on unchanged, so the next one continues where the
        // previous one stopped.
        NextPos = aCurrentPos;
        return;
    }
    TFontContainer* font = FontContainer();
    const int ascentPx = RoundHalfUp(aActiveMetrics.WinAscent() * aScale);
    const int descentPx = RoundHalfUp(aActiveMetrics.WinDescent() * aScale);
    const int lineHeightPx = font ? RoundHalfUp(font->GetSafeLineHeight(aActiveMetrics) * aScale) : 0;
    const bool allInstances = fRoot && fRoot->AllInstances;
    const bool ltr = LTR();

    // Placement along the pen.
    double penX = aCurrentPos.Left, penY = aCurrentPos.Top;
    // Starts from the segment's direction and follows each strong character. Numbers leave it
    // alone, which is how they are recognised as standing inside right-to-left text.
    bool rtl = !ltr;
    // A number inside right-to-left text reads left to right: the pen first steps over the
    // number's whole width, so that the letters after it do not land on it.
    auto isNumber = [](TBidiClass aBidi) {
        return aBidi == bcEuropeanNumber || aBidi == bcArabicNumber;
    };
    int numberEnd = -1;
    double numberStart = 0;
    for (int i = 0; i < Count(); ++i) {
        TGlyphPositioning* glyph = Get(i);
        // A mark sits on its base; a cursively joined glyph takes the height of the glyph before.
        const TGlyphPositioning* anchor = glyph->PlacementGlyphMarkPos;
        const TGlyphPositioning* cursive = glyph->ConnectGlyphCursPrev;
        const TBidiClass bidi = glyph->BidiClass();
        if (bidi == bcLeftToRight) rtl = false;
        if (bidi == bcRightToLeft || bidi == bcArabicLetter) rtl = true;
        const double advance = glyph->PenAdvance() * aScale;
        if (allInstances) {
            // With AllInstances only the first glyph is placed. The ink, not the pen position,
            // starts one margin to the right: 1000 units per em at scale 0.04 give a margin of 5
            // px, and ink starting at 50 units puts Left at penX + 3.
            if (i > 0) continue;
            const double margin = double(font ? font->GlobalMetrics().fUnitsPerEm / 8 : 0) * aScale;
            TDoubleRect box;
            const bool ink = LayerInkBox(glyph->Layer(), box);
            glyph->Left = penX + margin - (ink ? box.Left * aScale : 0);
            glyph->Base = penY;
            glyph->Right = glyph->Left + 2 * margin + (ink ? box.GetWidth() * aScale : 0);
            continue;
        }
        // Entered once per number, at its first digit. With the pen at 200 and three digits of 10
        // px it moves to 170, the digits land at 170, 180 and 190, and after the last one the pen
        // returns to 170 for the letter to the left.
        if (rtl && isNumber(bidi) && i > numberEnd) {
            double width = 0;
            for (numberEnd = i; numberEnd < Count() && isNumber(Get(numberEnd)->BidiClass()); ++numberEnd)
                width += Get(numberEnd)->PenAdvance() * aScale;
            // The loop stops one past the number, and numberEnd has to name its last digit.
            --numberEnd;
            penX -= width;
            numberStart = penX;
        }
        // A placement moves only its own glyph; the pen moves by advances.
        if (isNumber(bidi) || !rtl) {
            // The anchor's Left and Base already contain its own placement, so a mark follows a
            // base that was itself moved. The mark's advance still moves the pen.
            glyph->Left = anchor ? anchor->Left : penX;
            glyph->Base = anchor ? anchor->Base : cursive ? cursive->Base : penY;
            penX += advance;
        } else {
            // Going right to left, the advance is taken off before the glyph is placed, as Left is
            // its left edge.
            penX -= advance;
            glyph->Left = anchor ? anchor->Left : penX;
            glyph->Base = anchor ? anchor->Base : cursive ? cursive->Base : penY;
        }
        glyph->Left += (glyph->XPlacementMrk + glyph->XPlacementVal) * aScale;
        // Subtracted, because YPlacement counts upwards and pixels count downwards.
        glyph->Base -= glyph->YPlacement * aScale;
        glyph->Right = glyph->Left + advance;
        if (i == numberEnd && rtl) penX = numberStart;
    }
    for (auto& glyph : fGlyphs)
        glyph->LineHeight = lineHeightPx;

    // Line breaking and alignment.
    auto shift = [&](int aFrom, int aTo, double aDX, double aDY) {
        // Moves the pen-dependent fields only; Top, Bottom and the cached box are renewed once at
        // the end of CalcPositions.
        for (int k = std::max(aFrom, 0); k <= aTo && k < Count(); ++k) {
            TGlyphPositioning* glyph = Get(k);
            glyph->Left += aDX;
            glyph->Right += aDX;
            glyph->Base += aDY;
        }
    };
    double limitLeft = aCurrentPos.Left, limitRight = aCurrentPos.Right;
    // lineStart is the first glyph of the current line, wordEnd the last glyph before the latest
    // space, and breakIndex the first glyph after one, or -1 while this segment has offered no
    // place to break.
    int lineStart = 0, wordEnd = 0, breakIndex = -1;
    int i = 0;
    while (i < Count()) {
        TGlyphPositioning* glyph = Get(i);
        // Marks and spaces never start a line or cause a break, so trailing spaces may run over
        // the edge.
        const bool breakable = allInstances || (!glyph->ActsAsMark() && !glyph->IsSpaceChar());
        if (!breakable) {
            if (glyph->IsSpaceChar() && !glyph->ActsAsMark() && i > 0 && !Get(i - 1)->IsSpaceChar()) wordEnd = i - 1;
            ++i;
            continue;
        }
        bool broke = false;
        // aIsNewLine blocks a second break at the same glyph. After a break i stays put, and the
        // next pass accepts that glyph whatever its width, so each line takes at least one and the
        // loop ends.
        if (!aSingleLine && !aIsNewLine && aAutoWrap) {
            const double width = ltr ? glyph->Right - Get(lineStart)->Left : Get(lineStart)->Right - glyph->Left;
            // The width is measured from the line's first glyph, and an exact fit breaks too: 100
            // px of text in 100 px of room moves on.
            if (limitRight - limitLeft <= width) {
                aIsNewLine = true;
                penY += lineHeightPx;
                // No break place so far, and the line does not span the full rectangle, as when an
                // earlier segment has used part of it: everything since lineStart moves down
                // together instead of being cut.
                if (breakIndex < 0 && (limitLeft != aRect.Left || limitRight != aRect.Right)) {
                    i = lineStart;
                } else {
                    // A break place later than the last word end means the overflow happened
                    // inside a word, which then moves as a whole. Otherwise the line is cut at the
                    // current glyph, which also splits a word wider than the line.
                    if (wordEnd < breakIndex) i = breakIndex;
                    double dx;
                    if (ltr)
                        dx = alignRight ? limitRight - Get(wordEnd)->Right : limitLeft - Get(lineStart)->Left;
                    else
                        dx = alignRight ? limitRight - Get(lineStart)->Right : limitLeft - Get(wordEnd)->Left;
                    shift(lineStart, i - 1, dx, 0);
                }
                // Later lines have the full width of the rectangle, whatever room the first one
                // had.
                limitLeft = aRect.Left;
                limitRight = aRect.Right;
                lineStart = wordEnd = i;
                // The remainder moves down and against the left edge as a provisional place;
                // widths are measured between glyphs, and the final alignment happens when its
                // line is finished.
                const double dx = aRect.Left - (ltr ? Get(i)->Left : Get(i)->Right);
                shift(i, Count() - 1, dx, lineHeightPx);
                broke = true;
            }
        }
        if (!broke) aIsNewLine = false;
        // Set after the overflow test, so the test still sees the previous break place when a
        // word's first glyph overflows.
        if (i > 0 && Get(i - 1)->IsSpaceChar()) breakIndex = i;
        if (!broke) ++i;
    }

    TGlyphPositioning* last = Get(Count() - 1);
    if (!ltr) {
        double minLeft = Get(lineStart)->Left, maxRight = Get(lineStart)->Right;
        // The outermost edges are searched for, because numbers and placed glyphs need not lie in
        // glyph order.
        for (int k = lineStart; k < Count(); ++k) {
            minLeft = std::min(minLeft, Get(k)->Left);
            maxRight = std::max(maxRight, Get(k)->Right);
        }
        if (!alignRight) {
            shift(lineStart, Count() - 1, limitLeft - minLeft, 0);
            NextPos.Left = Get(lineStart)->Right;
            NextPos.Right = aRect.Right;
        } else {
            // The text ends at its left side here, so the next segment's room reaches from the
            // rectangle's left edge to the last glyph.
            shift(lineStart, Count() - 1, limitRight - maxRight, 0);
            NextPos.Left = aRect.Left;
            NextPos.Right = last->Left;
        }
    } else if (!alignRight) {
        // The opening line of the run stays where the pen put it, which keeps an x placement on
        // its first glyph. Other lines are moved so that their first glyph touches the limit.
        if (!(lineStart == 0 && aFirst)) shift(lineStart, Count() - 1, limitLeft - Get(lineStart)->Left, 0);
        NextPos.Left = last->Right;
        NextPos.Right = aRect.Right;
    } else {
        shift(lineStart, Count() - 1, limitRight - Get(wordEnd)->Right, 0);
        NextPos.Left = aRect.Left;
        NextPos.Right = Get(lineStart)->Left;
    }

    if (EndsWithNewLine() && !aIsNewLine && !aSingleLine) {
        aIsNewLine = true;
        penY += lineHeightPx;
        if (!alignRight)
            NextPos.Left = aOrigin.X;
        else
            NextPos.Right = aRect.Right;
    }
    // Done last, as the line breaks above still moved Base. Scale has to be set before the pixel
    // box or a precise hit test can be used.
    for (auto& glyph : fGlyphs) {
        glyph->Top = glyph->Base - ascentPx;
        glyph->Bottom = glyph->Base - descentPx;
        glyph->Scale = aScale;
        glyph->GlyphDrawMode = aGlyphDrawMode;
        glyph->BoundingBoxRetrieved = false;
    }
    NextPos.Top = penY;
    NextPos.Bottom = aRect.Bottom;
}

void TScriptSegment::Scroll(double aX, double aY) {
    for (auto& glyph : fGlyphs)
        glyph->Scroll(aX, aY);
}

void TScriptSegment::Adjust(double aDX) {
    for (auto& glyph : fGlyphs) {
        glyph->Left += aDX;
        glyph->BoundingBoxRetrieved = false;
    }
}

void TScriptSegment::ResetPositions() {
    for (auto& glyph : fGlyphs)
        glyph->ResetPosition();
}

TGlyphPositioning* TScriptSegment::GlyphAtPos(const TCoordinatePoint& aPoint, bool aPrecise) {
    auto hasOutline = [](const TGlyphPositioning& aGlyph) {
        const TBaseGlyphLayer* layer = aGlyph.Layer();
        return layer && layer->Outline() && layer->Outline()->GetHasOutlines();
    };
    // Marks are asked before the glyphs they sit on, since their boxes may overlap. Glyphs without
    // outlines, such as spaces, come last and answer by their cell. The returned pointer still
    // belongs to the segment.
    for (auto& glyph : fGlyphs)
        if (hasOutline(*glyph) && glyph->ActsAsMark() && glyph->GlyphAtPos(aPoint, aPrecise)) return glyph.get();
    for (auto& glyph : fGlyphs)
        if (hasOutline(*glyph) && !glyph->ActsAsMark() && glyph->GlyphAtPos(aPoint, aPrecise)) return glyph.get();
    for (auto& glyph : fGlyphs)
        if (!hasOutline(*glyph) && glyph->InCell(aPoint)) return glyph.get();
    return nullptr;
}

void TScriptSegment::AddGlyphsInRect(const TDoubleRect& aRect, TGlyphPositioningList& aList) {
    for (auto& glyph : fGlyphs)
        if (glyph->GlyphInRect(aRect)) aList.push_back(glyph.get());
}

// ---- Run ------------------------------------------------------------------------------------------

void TGlyphRun::CalcPositions(const TRect& aRect, double aScale, const TPoint& aOrigin, bool aSingleLine,
                              bool aAutoWrap, const TVariationMetrics& aActiveMetrics, bool aFixBaseLine,
                              TGlyphDrawMode aGlyphDrawMode) {
    for (auto& segment : fSegments)
        for (auto& glyph : *segment)
            glyph->BoundingBoxRetrieved = false;
    if (fSegments.empty()) return;
    const int ascentPx = RoundHalfUp(aActiveMetrics.WinAscent() * aScale);
    fOrigin = aOrigin;
    // Moves the origin from the top of the first line down to its baseline.
    if (aFixBaseLine) fOrigin.Y += ascentPx;
    TDoubleRect pen{double(fOrigin.X), double(fOrigin.Y), double(aRect.Right), double(aRect.Bottom)};
    // The first segment sets the alignment for the whole run, so mixed directions share one edge.
    const TLeftRight align = fSegments.front()->GetAlignment();
    bool isNewLine = true;
    for (size_t i = 0; i < fSegments.size(); ++i) {
        fSegments[i]->CalcPositions(aRect, aScale, fOrigin, pen, i == 0, aSingleLine, aAutoWrap, align,
                                    aActiveMetrics, aGlyphDrawMode, isNewLine);
        // Each segment starts with the room its predecessor left. Together with isNewLine, passed
        // by reference, this lets a line continue across segments, so they have to be laid out in
        // order.
        pen = fSegments[i]->NextPos;
    }
    const int penY = RoundHalfUp(pen.Top);
    fBottom = penY - ascentPx;
    const int lineHeightPx =
        fFontContainer ? RoundHalfUp(fFontContainer->GetSafeLineHeight(aActiveMetrics) * aScale) : 0;
    // Derived from the pen's height: a line height of 20 and a final baseline of 56 give 56 / 20 +
    // 1 = 3. A height below one pixel counts as one line and avoids a division by zero.
    fLineCount = lineHeightPx < 1 ? 1 : penY / lineHeightPx + 1;
}

void TGlyphRun::Scroll(double aX, double aY) {
    for (auto& segment : fSegments)
        segment->Scroll(aX, aY);
}

void TGlyphRun::Adjust(double aDX) {
    for (auto& segment : fSegments)
        segment->Adjust(aDX);
}

void TGlyphRun::ResetPositions() {
    for (auto& segment : fSegments)
        segment->ResetPositions();
}

TGlyphPositioning* TGlyphRun::GlyphAtPos(const TCoordinatePoint& aPoint, bool aPrecise) {
    // Segments are asked in order and the first hit wins, so a mark is preferred only within its
    // own segment.
    for (auto& segment : fSegments)
        if (auto* glyph = segment->GlyphAtPos(aPoint, aPrecise)) return glyph;
    return nullptr;
}

void TGlyphRun::AddGlyphsInRect(const TDoubleRect& aRect, TGlyphPositioningList& aList) {
    for (auto& segment : fSegments)
        segment->AddGlyphsInRect(aRect, aList);
}

} // namespace fontengine
