// Font-wide metrics measured from glyphs: sub- and superscript, strikeout and underline values,
// cap-height and x-height averages and suggestions, and the caret offset of italic masters.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

constexpr double cDegreesToRadians = 0.017453292519943295;

// Picks the layer to measure for one glyph: its layer of aLayer when aLayer is a font master the
// glyph has, otherwise its default master layer. A glyph without that master is thus measured by
// its default shape instead of dropping out. The result can be null, so callers test it before
// use.
const TGlyphLayerMaster* LayerAt(const TGlyphContainer& aGlyph, const TBaseLayer& aLayer) {
    if (const auto* master = dynamic_cast<const TFontMaster*>(&aLayer))
        if (const TGlyphLayerMaster* layer = aGlyph.Layers().FindByMaster(master)) return layer;
    return aGlyph.Layers().DefaultMaster();
}

// Counts for one glyph. A simple outline fills Points and Contours, a composite fills the
// Composite and Component fields, and the other group stays 0, so the maxima of the two kinds
// don't mix.
struct TOutlineStatistics {
    int32_t Points = 0, Contours = 0, CompositePoints = 0, CompositeContours = 0, ComponentElements = 0,
            ComponentDepth = 0, Instructions = 0;
};

// Points and contours of a composite count those of its members, nested composites included, as
// far as the outline layers decompose them.
void AddMemberStatistics(TFontContainer& aFont, const TOutlineComposite& aComposite, int aDepth,
                         TOutlineStatistics& aStatistics) {
    // The depth is recorded before the limit is tested, so nesting that gets cut off still reports
    // cMaxComponentDepth + 1. The limit is also what ends the recursion when a composite reaches
    // itself through its members.
    aStatistics.ComponentDepth = std::max(aStatistics.ComponentDepth, aDepth);
    if (aDepth > TOutlineComposite::cMaxComponentDepth) return;
    for (int i = 0; i < aComposite.Members().Count(); ++i) {
        const int32_t index = aComposite.Members().Get(i).GlyphIndexOrg;
        if (!aFont.ValidGlyphId(index)) continue;
        // Members are measured in their default master layer, whichever layer the outer composite
        // came from. A member with an invalid index or without such a layer adds nothing.
        const TGlyphLayerMaster* layer = aFont.Glyph(index).Layers().DefaultMaster();
        if (!layer) continue;
        if (const TOutlineSimple* simple = layer->GetOutlineSimple()) {
            aStatistics.CompositePoints += simple->NumberOfPoints();
            aStatistics.CompositeContours += simple->ContourCount();
        } else if (const TOutlineComposite* nested = layer->GetOutlineComposite()) {
            AddMemberStatistics(aFont, *nested, aDepth + 1, aStatistics);
        }
    }
}

TOutlineStatistics StatisticsOf(TFontContainer& aFont, const TGlyphLayerMaster* aLayer) {
    TOutlineStatistics statistics;
    if (!aLayer) return statistics;
    if (const TOutlineSimple* simple = aLayer->GetOutlineSimple()) {
        statistics.Points = simple->NumberOfPoints();
        statistics.Contours = simple->ContourCount();
        statistics.Instructions = int32_t(MemorySize(simple->InstructionStream()));
    } else if (const TOutlineComposite* composite = aLayer->GetOutlineComposite()) {
        statistics.ComponentElements = composite->Members().Count();
        statistics.Instructions = int32_t(MemorySize(composite->InstructionStream()));
        // Depth starts at 1 for the composite itself: one built from simple glyphs reports 1, one
        // that contains such a composite reports 2, and a simple glyph keeps 0.
        AddMemberStatistics(aFont, *composite, 1, statistics);
    }
    return statistics;
}

// The comparison is strict, so among glyphs with equal values the lowest index is kept, as callers
// go through the glyphs in ascending order.
void TakeMaximum(int32_t aValue, int32_t aIndex, int32_t& aMaximum, int32_t& aMaximumIndex) {
    if (aValue > aMaximum) aMaximum = aValue, aMaximumIndex = aIndex;
}

// The first box is copied, not enclosed, because a result that has taken nothing yet would
// otherwise count as a box of its own and pull the union towards its initial corners. aFirst has
// to start as true and be kept with aBox between calls.
void Widen(TDoubleRect& aBox, bool& aFirst, const TDoubleRect& aAdd) {
    if (aFirst) {
        aBox = aAdd;
        aFirst = false;
        return;
    }
    aBox.Enclose(aAdd);
}

} // namespace

// Gathers the values in one pass over the glyphs, then adds the character range, the break
// character and the font box. Glyph indexes are stored beside the extremes, so the result
// describes the glyph order at the time of the call and goes stale when glyphs are moved or
// edited.
TCalculatedProperties TFontContainer::CalcCalculatedProperties(const TBaseLayer& aLayer) {
    TCalculatedProperties p;
    InitCalculatedProperties(p);
    int64_t sum = 0;
    int64_t widthCount = 0;
    for (int i = 0; i < Count(); ++i) {
        TGlyphContainer& glyph = Glyph(i);
        const TGlyphLayerMaster* layer = LayerAt(glyph, aLayer);
        const TOutlineStatistics s = StatisticsOf(*this, layer);
        TakeMaximum(s.Points, i, p.MaxPoints, p.MaxPointsIndex);
        TakeMaximum(s.Contours, i, p.MaxContours, p.MaxContoursIndex);
        TakeMaximum(s.CompositePoints, i, p.MaxCompositePoints, p.MaxCompositePointsIndex);
        TakeMaximum(s.CompositeContours, i, p.MaxCompositeContours, p.MaxCompositeContoursIndex);
        TakeMaximum(s.ComponentElements, i, p.MaxComponentElements, p.MaxComponentElementsIndex);
        TakeMaximum(s.ComponentDepth, i, p.MaxComponentDepth, p.MaxComponentDepthIndex);
        TakeMaximum(s.Instructions, i, p.MaxSizeOfInstructions, p.MaxSizeOfInstructionsIndex);
        // Composites have s.Points of 0, so the total covers the points of simple outlines and
        // does not count a shared component again for each composite that uses it.
        p.TotalPoints += s.Points;
        if (!layer) continue;
        const TOutlineMetrics& metrics = layer->Metrics();
        const int32_t aw = metrics.GetIntValueAW();
        // Glyphs of zero or negative width stay out of both sum and count, so combining marks
        // don't pull the average down. Widths 500, 600 and 0 give 1100 / 2 = 550; the later
        // integer division drops any fraction.
        if (aw > 0) sum += aw, ++widthCount;
        TakeMaximum(aw, i, p.AdvanceWidthMax, p.AdvanceWidthMaxIndex);
        TDoubleRect box;
        const bool hasOutlines = LayerOutlineBox(glyph, aLayer, box);
        if (hasOutlines) {
            const int32_t lsb = metrics.GetIntValueLSB(), rsb = metrics.GetIntValueRSB();
            // An index of -1 means that no glyph has been taken yet. Without this test a font
            // whose bearings are all positive would keep the initial value as its minimum.
            if (p.MinLeftSideBearingIndex == -1 || lsb < p.MinLeftSideBearing)
                p.MinLeftSideBearing = lsb, p.MinLeftSideBearingIndex = i;
            if (p.MinRightSideBearingIndex == -1 || rsb < p.MinRightSideBearing)
                p.MinRightSideBearing = rsb, p.MinRightSideBearingIndex = i;
            // The extent runs from the origin to the right edge of the outline: a left bearing of
            // 40 and a box 500 wide give 540. It uses the stored bearing, not box.Left, so the two
            // may differ when the outline is shifted against its metrics.
            const int32_t extent = lsb + RoundHalfUp(box.Right - box.Left);
            if (p.MaxXExtentIndex == -1 || extent > p.MaxXExtent)
                p.MaxXExtent = extent, p.MaxXExtentIndex = i;
        } else {
            box = TDoubleRect();
        }
        const int32_t ah = RoundHalfUp(metrics.AH());
        TakeMaximum(ah, i, p.AdvanceHeightMax, p.AdvanceHeightMaxIndex);
        // Font coordinates grow upwards, so box.Bottom is the upper edge of the outline and
        // box.Top the lower one. With a vertical offset of 880, a height of 1000 and a box from
        // -100 to 800, the top bearing is 880 - 800 = 80 and the bottom bearing is -100 - (880 -
        // 1000) = 20.
        const int32_t tsb = RoundHalfUp(metrics.VerticalOffset() - box.Bottom);
        const int32_t bsb = RoundHalfUp(box.Top - (metrics.VerticalOffset() - metrics.AH()));
        if (p.MinTopSideBearingIndex == -1 || tsb < p.MinTopSideBearing)
            p.MinTopSideBearing = tsb, p.MinTopSideBearingIndex = i;
        if (p.MinBottomSideBearingIndex == -1 || bsb < p.MinBottomSideBearing)
            p.MinBottomSideBearing = bsb, p.MinBottomSideBearingIndex = i;
        const int32_t yExtent = tsb + RoundHalfUp(box.Bottom - box.Top);
        if (p.MaxYExtentIndex == -1 || yExtent > p.MaxYExtent) p.MaxYExtent = yExtent, p.MaxYExtentIndex = i;
    }
    GetMinMaxIndexValues(p.FirstCharacter, p.LastCharacter, p.FirstCharacterIndex, p.LastCharacterIndex);
    const int32_t breakChar = fIsSymbol ? 0xF020 : 0x20;
    // A negative index means the character has no glyph; the break character is then given as 0.
    // Symbol fonts are asked for 0xF020, the space moved to the private use range.
    p.BreakChar = GlyphIndexByCodepoint(breakChar) >= 0 ? breakChar : 0;
    if (widthCount > 0) p.AvgCharWidth = int32_t(sum / widthCount);
    p.BoundingBoxInfo = CalculateFontBoundingBox(aLayer);
    return p;
}

// Runs the full calculation, with its composite walks and boxes, for one field. When more of the
// values are needed, call CalcCalculatedProperties once and keep its result.
int32_t TFontContainer::CalculateAvgCharWidth() {
    TFontMaster* master = fFontMasters.DefaultMaster();
    if (!master) return 0;
    return CalcCalculatedProperties(*master).AvgCharWidth;
}

TBoundingBoxInfo TFontContainer::CalculateFontBoundingBox(const TBaseLayer& aLayer) {
    TBoundingBoxInfo info;
    InitBoundingBoxInfo(info);
    bool first = true;
    for (int i = 0; i < Count(); ++i) {
        TDoubleRect box;
        if (!LayerOutlineBox(Glyph(i), aLayer, box)) continue;
        if (first) {
            info.BoundingBox = box;
            // The first glyph with an outline sets all four edges and indexes. Later glyphs must
            // exceed an edge to take it over, so a tie keeps the earlier glyph, and one glyph may
            // hold several edges.
            info.xMinIndex = info.xMaxIndex = info.yMinIndex = info.yMaxIndex = i;
            first = false;
            continue;
        }
        if (box.Left < info.BoundingBox.Left) info.BoundingBox.Left = box.Left, info.xMinIndex = i;
        if (box.Right > info.BoundingBox.Right) info.BoundingBox.Right = box.Right, info.xMaxIndex = i;
        if (box.Top < info.BoundingBox.Top) info.BoundingBox.Top = box.Top, info.yMinIndex = i;
        if (box.Bottom > info.BoundingBox.Bottom) info.BoundingBox.Bottom = box.Bottom, info.yMaxIndex = i;
    }
    return info;
}

TDoubleRect TFontContainer::CalculateMetricsBoundingBox(const TBaseLayer& aLayer) {
    if (fIsSymbol) return CalculateMetricsBoundingBoxAll(aLayer);
    TDoubleRect result;
    bool first = true;
    for (int i = 0; i < fCharacters.Count(); ++i) {
        TCharacterContainer& entry = fCharacters.Items(i);
        const int64_t c = entry.Codepoint();
        if (!((c >= 20 && c <= 127) || (c >= 160 && c <= 255))) continue;
        TDoubleRect box;
        if (LayerOutlineBox(*entry.Glyph(), aLayer, box)) Widen(result, first, box);
    }
    return result;
}

TDoubleRect TFontContainer::CalculateMetricsBoundingBoxAll(const TBaseLayer& aLayer) {
    TDoubleRect result;
    bool first = true;
    for (TGlyphContainer* glyph : *this) {
        TDoubleRect box;
        if (glyph->Name() != ".notdef" && LayerOutlineBox(*glyph, aLayer, box)) Widen(result, first, box);
    }
    return result;
}

// Writes aBox and returns true if the layer has outlines; on false aBox is left untouched, so a
// caller that reuses a box must not read it then. The layer comes from LayerAt, so the box may be
// that of the default master.
bool TFontContainer::LayerOutlineBox(TGlyphContainer& aGlyph, const TBaseLayer& aLayer, TDoubleRect& aBox) {
    const TGlyphLayerMaster* layer = LayerAt(aGlyph, aLayer);
    if (!layer) return false;
    if (const TOutlineSimple* simple = layer->GetOutlineSimple()) {
        if (!simple->GetHasOutlines()) return false;
        aBox = simple->BoundingBox();
        return true;
    }
    // A composite keeps the box its glyf record stated.
    if (const TOutlineComposite* composite = layer->GetOutlineComposite()) {
        if (!composite->GetHasOutlines()) return false;
        aBox = composite->BoundingBoxPoint();
        return true;
    }
    return false;
}

void TFontContainer::AutoCalcAdditionalMetrics() {
    const double em = fGlobalMetrics.fUnitsPerEm;
    for (int m = 0; m < fFontMasters.Count(); ++m) {
        TFontMaster& master = fFontMasters.Get(m);
        // The loop stops at the first layer that is not a primary master instead of skipping it,
        // so it relies on primary masters standing first in the list.
        if (master.GetLayerType() != TLayerType::ltPrimaryMaster) break;
        const double angle = master.MetricsEx().fItalicAngle * cDegreesToRadians;
        double xScale, yScale;
        int32_t subOffset, supOffset;
        if (fIsSymbol) {
            xScale = yScale = 0.6006;
            subOffset = supOffset = RoundHalfUp(em * 0.3857);
        } else {
            xScale = 0.7, yScale = 0.65;
            subOffset = RoundHalfUp(em * 0.15);
            supOffset = RoundHalfUp(em * 0.45);
            static const int32_t cSets[3][3] = {
                {0x30, 0x2070, 0x2080}, {0x31, 0xB9, 0x2081}, {0x32, 0xB2, 0x2082}};
            int32_t digit = -1, sup = -1, sub = -1;
            for (const auto& set : cSets) {
                digit = GlyphIndexByCodepoint(set[0]);
                sup = GlyphIndexByCodepoint(set[1]);
                sub = GlyphIndexByCodepoint(set[2]);
                // The first digit whose superscript and subscript are both mapped is used. Index 0
                // does not count as found, since it is the place of the missing-glyph shape.
                if (digit > 0 && sup > 0 && sub > 0) break;
            }
            TDoubleRect d, p, b;
            // The indexes are tested again because a search without a complete set leaves those of
            // the last set behind. If one of the three glyphs has no outline, no other digit is
            // tried and the default values stay.
            if (digit > 0 && sup > 0 && sub > 0 && LayerOutlineBox(Glyph(digit), master, d) &&
                LayerOutlineBox(Glyph(sup), master, p) && LayerOutlineBox(Glyph(sub), master, b)) {
                double diff = b.Top - d.Top;
                if (diff < em * -0.05) subOffset = RoundHalfUp(diff);
                diff = p.Top - d.Top;
                if (diff > em * 0.15) supOffset = RoundHalfUp(diff);
                const double dw = d.Right - d.Left, pw = p.Right - p.Left;
                const double dh = d.Bottom - d.Top, ph = p.Bottom - p.Top;
                // The superscript's size against the digit's sets the scale for subscripts too. A
                // digit 500 wide with a superscript 300 wide gives 0.6, or 600 units in an em of
                // 1000. The 0.1 em floor keeps the division away from zero and from mere slivers.
                if (dw > em * 0.1 && pw > em * 0.1) xScale = pw / dw;
                if (dh > em * 0.1 && ph > em * 0.1) yScale = ph / dh;
            }
        }
        TVariationMetrics& metrics = master.Metrics();
        metrics.f_sbxs = RoundHalfUp(em * xScale);
        metrics.f_sbys = RoundHalfUp(em * yScale);
        metrics.f_sbxo = -RoundHalfUp(subOffset * angle * xScale);
        metrics.f_sbyo = subOffset;
        metrics.f_spxs = RoundHalfUp(em * xScale);
        metrics.f_spys = RoundHalfUp(em * yScale);
        metrics.f_spxo = -RoundHalfUp(supOffset * angle * xScale);
        metrics.f_spyo = supOffset;
        metrics.f_strs = RoundHalfUp(em * 0.05);
        // Reads the x-height already stored in the master, so a new x-height has to be stored
        // before this method runs. An em dash with an outline replaces the value below.
        metrics.f_stro = RoundHalfUp(metrics.f_xhgt / 2.0);
        metrics.f_unds = RoundHalfUp(em * 0.025);
        metrics.f_undo = -RoundHalfUp(em * 0.05);
        TGlyphContainer* glyph = nullptr;
        TDoubleRect box;
        // An underscore replaces the defaults when its upper edge lies below the baseline. A box
        // from -125 to -75 gives a thickness of 50 and a position of -75, the upper edge of the
        // line.
        if (GlyphByCodepoint(0x5F, glyph) && glyph && LayerOutlineBox(*glyph, master, box) &&
            box.Bottom < 0) {
            metrics.f_unds = RoundHalfUp(box.Bottom - box.Top);
            metrics.f_undo = RoundHalfUp(box.Bottom);
        }
        if (GlyphByCodepoint(0x2014, glyph) && glyph && LayerOutlineBox(*glyph, master, box)) {
            metrics.f_strs = RoundHalfUp(box.Bottom - box.Top);
            metrics.f_stro = RoundHalfUp(box.Bottom);
        }
    }
}

// The rounded mean outline top of the letters from aFirst to aLast, less those in aSkip; 0.7 em
// when none of them has an outline.
int32_t TFontContainer::MeanOutlineTop(const TBaseLayer& aLayer, char32_t aFirst, char32_t aLast,
                                       std::u32string_view aSkip) {
    int64_t sum = 0;
    int count = 0;
    for (char32_t c = aFirst; c <= aLast; ++c) {
        if (aSkip.find(c) != std::u32string_view::npos) continue;
        TGlyphContainer* glyph = nullptr;
        TDoubleRect box;
        if (GlyphByCodepoint(c, glyph) && glyph && LayerOutlineBox(*glyph, aLayer, box)) {
            // Each top is rounded before it is added, and the mean is rounded once more. Letters
            // without a glyph or outline are left out of the count as well as the sum.
            sum += RoundHalfUp(box.Bottom);
            ++count;
        }
    }
    return count > 0 ? RoundHalfUp(double(sum) / count) : RoundHalfUp(fGlobalMetrics.fUnitsPerEm * 0.7);
}

int32_t TFontContainer::CalcCapHeightAverage(const TBaseLayer& aLayer) {
    return MeanOutlineTop(aLayer, U'A', U'Z', U"");
}

int32_t TFontContainer::CalcxHeightAverage(const TBaseLayer& aLayer) {
    // Letters with ascenders, and i and j with their dots, stand above the x-height.
    return MeanOutlineTop(aLayer, U'a', U'z', U"bdfhijklt");
}

// A measured top that rounds to 0 is treated like a missing glyph. In an em of 1000, a font
// without a usable H thus gets 700 as cap height, and one without a usable x gets 500 as x-height.
int32_t TFontContainer::OutlineTopOr(const TBaseLayer& aLayer, char32_t aCodepoint, double aEmFraction) {
    TGlyphContainer* glyph = nullptr;
    TDoubleRect box;
    if (GlyphByCodepoint(aCodepoint, glyph) && glyph && LayerOutlineBox(*glyph, aLayer, box))
        if (int32_t v = RoundHalfUp(box.Bottom); v != 0) return v;
    return RoundHalfUp(fGlobalMetrics.fUnitsPerEm * aEmFraction);
}

int32_t TFontContainer::SuggestedAdditionalMetricsCapHeight(const TBaseLayer& aLayer) {
    return OutlineTopOr(aLayer, U'H', 0.7);
}

int32_t TFontContainer::SuggestedAdditionalMetricsxHeight(const TBaseLayer& aLayer) {
    return OutlineTopOr(aLayer, U'x', 0.5);
}

// Stores half the difference between the slanted side bearings. An upright master, or a glyph
// without a layer or outline, leaves f_hcof as it was rather than resetting it to 0.
void TFontContainer::CalcCaretOffset(TFontMaster& aMaster, TGlyphContainer& aGlyph) {
    const double angle = aMaster.MetricsEx().fItalicAngle;
    if (SameValueLoose(angle, 0)) return;
    TDoubleRect box;
    const TGlyphLayerMaster* layer = LayerAt(aGlyph, aMaster);
    if (!layer || !LayerOutlineBox(aGlyph, aMaster, box)) return;
    // Side bearings measured along the slant: the box's corners shifted by their height.
    const double slope = std::tan(angle * cDegreesToRadians);
    // Which corner lies outermost depends on the sign of the slope, hence the minimum and maximum
    // over both heights. With slope -0.2, a box from 50 to 550 and from 0 to 700, and a width of
    // 600, left is 50 - 140 = -90 and right is 550; the bearings -90 and 50 give an offset of -70.
    const double left = std::min(box.Left + box.Top * slope, box.Left + box.Bottom * slope);
    const double right = std::max(box.Right + box.Top * slope, box.Right + box.Bottom * slope);
    const double lsb = left;
    const double rsb = layer->Metrics().AW() - right;
    aMaster.Metrics().f_hcof = RoundHalfUp((lsb - rsb) / 2);
}

} // namespace fontengine
