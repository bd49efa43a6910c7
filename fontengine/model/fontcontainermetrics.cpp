// Font-wide metrics measured from glyphs: sub- and superscript, strikeout and underline values,
// cap-height and x-height averages and suggestions, and the caret offset of italic masters.
#include "fontengine/model/fontcontainer.h"

#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"

#include <cmath>

namespace fontengine {

namespace {

constexpr double cDegreesToRadians = 0.017453292519943295;

const TGlyphLayerMaster* LayerAt(const TGlyphContainer& aGlyph, const TBaseLayer& aLayer) {
    if (const auto* master = dynamic_cast<const TFontMaster*>(&aLayer))
        if (const TGlyphLayerMaster* layer = aGlyph.Layers().FindByMaster(master)) return layer;
    return aGlyph.Layers().DefaultMaster();
}

} // namespace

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
                if (digit > 0 && sup > 0 && sub > 0) break;
            }
            TDoubleRect d, p, b;
            if (digit > 0 && sup > 0 && sub > 0 && LayerOutlineBox(Glyph(digit), master, d) &&
                LayerOutlineBox(Glyph(sup), master, p) && LayerOutlineBox(Glyph(sub), master, b)) {
                double diff = b.Top - d.Top;
                if (diff < em * -0.05) subOffset = RoundHalfUp(diff);
                diff = p.Top - d.Top;
                if (diff > em * 0.15) supOffset = RoundHalfUp(diff);
                const double dw = d.Right - d.Left, pw = p.Right - p.Left;
                const double dh = d.Bottom - d.Top, ph = p.Bottom - p.Top;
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
        metrics.f_stro = RoundHalfUp(metrics.f_xhgt / 2.0);
        metrics.f_unds = RoundHalfUp(em * 0.025);
        metrics.f_undo = -RoundHalfUp(em * 0.05);
        TGlyphContainer* glyph = nullptr;
        TDoubleRect box;
        if (GlyphByCodepoint(0x5F, glyph) && glyph && LayerOutlineBox(*glyph, master, box) && box.Bottom < 0) {
            metrics.f_unds = RoundHalfUp(box.Bottom - box.Top);
            metrics.f_undo = RoundHalfUp(box.Bottom);
        }
        if (GlyphByCodepoint(0x2014, glyph) && glyph && LayerOutlineBox(*glyph, master, box)) {
            metrics.f_strs = RoundHalfUp(box.Bottom - box.Top);
            metrics.f_stro = RoundHalfUp(box.Bottom);
        }
    }
}

int32_t TFontContainer::CalcCapHeightAverage(const TBaseLayer& aLayer) {
    int32_t result = RoundHalfUp(fGlobalMetrics.fUnitsPerEm * 0.7);
    int64_t sum = 0;
    int count = 0;
    for (int32_t c = 0x41; c <= 0x5A; ++c) {
        TGlyphContainer* glyph = nullptr;
        TDoubleRect box;
        if (GlyphByCodepoint(c, glyph) && glyph && LayerOutlineBox(*glyph, aLayer, box)) {
            sum += RoundHalfUp(box.Bottom);
            ++count;
        }
    }
    if (count > 0) result = RoundHalfUp(double(sum) / count);
    return result;
}

int32_t TFontContainer::CalcxHeightAverage(const TBaseLayer& aLayer) {
    int32_t result = RoundHalfUp(fGlobalMetrics.fUnitsPerEm * 0.7);
    int64_t sum = 0;
    int count = 0;
    for (char c = 'a'; c <= 'z'; ++c) {
        if (std::string_view("bdfhijklt").find(c) != std::string_view::npos) continue;
        TGlyphContainer* glyph = nullptr;
        TDoubleRect box;
        if (GlyphByCodepoint(c, glyph) && glyph && LayerOutlineBox(*glyph, aLayer, box)) {
            sum += RoundHalfUp(box.Bottom);
            ++count;
        }
    }
    if (count > 0) result = RoundHalfUp(double(sum) / count);
    return result;
}

int32_t TFontContainer::SuggestedAdditionalMetricsCapHeight(const TBaseLayer& aLayer) {
    int32_t result = RoundHalfUp(fGlobalMetrics.fUnitsPerEm * 0.7);
    TGlyphContainer* glyph = nullptr;
    TDoubleRect box;
    if (GlyphByCodepoint(0x48, glyph) && glyph && LayerOutlineBox(*glyph, aLayer, box))
        if (int32_t v = RoundHalfUp(box.Bottom); v != 0) result = v;
    return result;
}

int32_t TFontContainer::SuggestedAdditionalMetricsxHeight(const TBaseLayer& aLayer) {
    int32_t result = RoundHalfUp(fGlobalMetrics.fUnitsPerEm * 0.5);
    TGlyphContainer* glyph = nullptr;
    TDoubleRect box;
    if (GlyphByCodepoint(0x78, glyph) && glyph && LayerOutlineBox(*glyph, aLayer, box))
        if (int32_t v = RoundHalfUp(box.Bottom); v != 0) result = v;
    return result;
}

void TFontContainer::CalcCaretOffset(TFontMaster& aMaster, TGlyphContainer& aGlyph) {
    const double angle = aMaster.MetricsEx().fItalicAngle;
    if (SameValueLoose(angle, 0)) return;
    TDoubleRect box;
    const TGlyphLayerMaster* layer = LayerAt(aGlyph, aMaster);
    if (!layer || !LayerOutlineBox(aGlyph, aMaster, box)) return;
    // Side bearings measured along the slant: the box's corners shifted by their height.
    const double slope = std::tan(angle * cDegreesToRadians);
    const double left = std::min(box.Left + box.Top * slope, box.Left + box.Bottom * slope);
    const double right = std::max(box.Right + box.Top * slope, box.Right + box.Bottom * slope);
    const double lsb = left;
    const double rsb = layer->Metrics().AW() - right;
    aMaster.Metrics().f_hcof = RoundHalfUp((lsb - rsb) / 2);
}

} // namespace fontengine
