/*
 * Works out side bearings and advances that are given as expressions and writes the results to a
 * glyph layer. UpdateLinkedMetrics picks the text for each of the six values, Evaluate turns it
 * into a whole number, with Resolve answering the functions in it, and the setters of
 * TLayerMetricsAccess apply it. Another glyph that is referred to updates its own links before it
 * is measured, and a depth counter per thread bounds such chains. Measures for a plain "base()"
 * are kept during one update and dropped before each change to the layer.
 */
#include "fontengine/model/linkedmetrics.h"

#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/layermetrics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace fontengine {

namespace {

// An empty function name takes the entry at its destination's index, so the order here must follow
// the values edLSB to edAH.
constexpr const char* cValueNames[] = {"lsb", "rsb", "aw", "tsb", "bsb", "ah"};

// The nesting of reference updates on this thread.
thread_local int tReferenceDepth = 0;

// Counts down again on each way out of the scope, exceptions included; a count left too high would
// stop later reference updates on this thread.
struct TDepthGuard {
    TDepthGuard() { ++tReferenceDepth; }
    ~TDepthGuard() { --tReferenceDepth; }
};

const std::string& GlyphExpression(const TGlyphContainer& aGlyph, TExpressionDestination aDestination) {
    switch (aDestination) {
    case edLSB:
        return aGlyph.ExpressionLSB();
    case edRSB:
        return aGlyph.ExpressionRSB();
    case edAW:
        return aGlyph.ExpressionAW();
    case edTSB:
        return aGlyph.ExpressionTSB();
    case edBSB:
        return aGlyph.ExpressionBSB();
    default:
        return aGlyph.ExpressionAH();
    }
}

// The value of a named metric or box measure of a layer; false for an unknown name.
bool NamedValue(const TLayerMetricsAccess& aLayer, std::string_view aName, double& aValue) {
    // The rectangle's Bottom is the upper edge, with the larger y, and Top the lower one. Ink from
    // -10 to 700 gives bt 700, bb -10 and bh 710.
    const TDoubleRect box = aLayer.BoundingBoxInk();
    if (aName == "lsb")
        aValue = aLayer.ValueLSBSlanted();
    else if (aName == "rsb")
        aValue = aLayer.ValueRSBSlanted();
    else if (aName == "aw")
        aValue = aLayer.ValueAW();
    else if (aName == "tsb")
        aValue = aLayer.ValueTSB();
    else if (aName == "bsb")
        aValue = aLayer.ValueBSB();
    else if (aName == "ah")
        aValue = aLayer.ValueAH();
    else if (aName == "bl")
        aValue = box.Left;
    else if (aName == "br")
        aValue = box.Right;
    else if (aName == "bw")
        aValue = box.Right - box.Left;
    else if (aName == "bt")
        aValue = box.Bottom;
    else if (aName == "bb")
        aValue = box.Top;
    else if (aName == "bh")
        aValue = box.Bottom - box.Top;
    else
        return false;
    return true;
}

bool HasOnePointContour(const TOutlineContours& aContours) {
    for (int c = 0; c < aContours.Count(); ++c)
        if (aContours.Get(c).Count() == 1) return true;
    return false;
}

} // namespace

TDoubleRect TLinkedMetrics::DecomposedMemberBox(const TBaseGlyphLayer& aLayer, const TGlyphContainer& aGlyph,
                                                int aIndex) {
    TOutlineContours contours;
    aLayer.GetOutlineComposite()->ConvertMemberToSimple(contours, aIndex, aLayer.OutlineSource(&aGlyph));
    // The font's italic angle is in degrees.
    const double angle = aGlyph.FontContainer().ItalicAngle();
    return angle == 0 ? contours.CalculateContourVisualBoundings()
                      : contours.CalculateContourRevSlantedBoundings(angle * std::numbers::pi / 180);
}

TDoubleRect TLinkedMetrics::MemberBox(const TBaseGlyphLayer& aLayer, const TGlyphContainer& aGlyph,
                                      int aIndex) {
    const TOutlineComposite* composite = aLayer.GetOutlineComposite();
    const TCompositeMember& member = composite->Members().Get(aIndex);
    // A simple member moved or scaled along the axes takes its own measured ink box, mapped: scaling
    // and moving are monotonic, so the corners map to the box of the mapped curves. The ink box
    // counts a one-point contour as a dot, which this box leaves out, so such glyphs are decomposed,
    // as are slanted fonts (their upright box skips other contours) and everything else.
    TFontContainer& font = aGlyph.FontContainer();
    if (font.ItalicAngle() == 0 && !member.Is2By2() && font.ValidGlyphId(member.GlyphIndexOrg)) {
        // The member glyph's layer at this layer's location: its own where it has one (as the
        // outline source finds it), else the source's interpolated stand-in.
        const TBaseLayer* base = aLayer.BaseLayer();
        TGlyphLayers& layers = font.Glyph(member.GlyphIndexOrg).Layers();
        // No location takes the default master and an enabled one is looked up. A disabled one
        // counts as having no layer of its own, so the outline source is asked instead.
        const TBaseGlyphLayer* own = !base             ? layers.DefaultMaster()
                                     : base->Enabled() ? layers.FindByLayer(base)
                                                       : nullptr;
        // Declared outside the branch so that it lives as long as the outline pointer that may
        // come from it.
        TGlyphOutlineSource source;
        const TOutlineBase* outline = nullptr;
        if (own || !base) {
            outline = own ? own->Outline() : nullptr;
        } else {
            source = aLayer.OutlineSource(&aGlyph);
            outline = source(member.GlyphIndexOrg);
        }
        if (outline && outline->GlyphType() == TGlyphType::gtSimple) {
            const auto* simple = static_cast<const TOutlineSimple*>(outline);
            const TDoubleRect ink = simple->BoundingBoxInk();
            // An ink box still marked outdated, or an outline without a parent, is not relied on;
            // the member is then decomposed at the end.
            if (simple->Parent() && !simple->BoundingBoxesOutdated() &&
                !HasOnePointContour(simple->Contours())) {
                if (simple->NumberOfPoints() == 0) return {};
                return member.MapAxisAlignedBox(ink);
            }
        }
    }
    return DecomposedMemberBox(aLayer, aGlyph, aIndex);
}

std::string TLinkedMetrics::SourceText(TExpressionDestination aDestination) const {
    return std::string(SourceView(aDestination));
}

// The view points into text held by the glyph or the layer, so it must be used before that text
// changes or goes away; SourceText makes a copy.
std::string_view TLinkedMetrics::SourceView(TExpressionDestination aDestination) const {
    const TMetricExpressions& expressions = fLayer->Metrics().Expressions();
    switch (expressions.Targets[aDestination]) {
    case etGlyph:
        return GlyphExpression(*fGlyph, aDestination);
    case etLayer: {
        const std::string& text = expressions.LayerExpressions[aDestination];
        // The first character of a layer text is not part of the expression. The empty case is
        // tested first because substr(1) would throw on it.
        return text.empty() ? std::string_view() : std::string_view(text).substr(1);
    }
    default:
        return {};
    }
}

bool TLinkedMetrics::Evaluate(TExpressionDestination aDestination, std::string_view aText, int& aValue) {
    // The import links composites' bearings with "base()" on every layer: resolved as the parser
    // would, without it.
    if (aText == "base()") {
        double value = 0;
        const bool valid = ResolveBase(aDestination, value);
        // Converting NaN, an infinity or a value too large to int is undefined, so these count as
        // failures.
        if (!valid || !std::isfinite(value) || std::fabs(value) >= 2147483647.0) return false;
        // Halves go to the even neighbour in the default rounding mode: 52.5 gives 52 and 53.5
        // gives 54.
        aValue = int(std::nearbyint(value));
        return true;
    }
    TBasicExpression expression(
        [this](TBasicExpression&, TExpressionDestination aDest, const std::string& aFunction,
               const std::vector<std::string>& aParams, bool& aValid,
               double& aResult) { Resolve(aDest, aFunction, aParams, aValid, aResult); },
        aDestination);
    if (!expression.Process(std::string(aText))) return false;
    aValue = expression.Value();
    return true;
}

void TLinkedMetrics::UpdateLinkedMetrics() {
    TMetricExpressions& expressions = fLayer->Metrics().Expressions();
    // All six start as valid, so a value without an expression stays valid; only the loop below
    // clears a flag.
    expressions.Valid.fill(true);
    // Most layers link nothing: neither the glyph nor the layer holds a text.
    if (!fGlyph->MayHaveExpressions() && !expressions.LayerExpressions.MayHaveTexts()) return;
    // Views of the glyph's and layer's texts: the evaluation sets values and validity, never texts.
    std::array<std::string_view, 6> texts;
    std::array<bool, 6> has{};
    std::array<int, 6> results{};
    // SourceView of each, with the layer's texts looked up once.
    const std::string* layerTexts = std::as_const(expressions.LayerExpressions).begin();
    for (int i = edLSB; i <= edAH; ++i) {
        switch (expressions.Targets[size_t(i)]) {
        case etGlyph:
            texts[size_t(i)] = GlyphExpression(*fGlyph, TExpressionDestination(i));
            break;
        case etLayer:
            if (!layerTexts[i].empty()) texts[size_t(i)] = std::string_view(layerTexts[i]).substr(1);
            break;
        default:
            break;
        }
        has[size_t(i)] = !texts[size_t(i)].empty();
    }
    // Most layers link nothing.
    if (std::find(has.begin(), has.end(), true) == has.end()) return;
    TLayerMetricsAccess metrics(*fLayer, *fGlyph);
    // Measures kept for "base()" hold only until something on this layer is set.
    struct TUpdating {
        TLinkedMetrics& Links;
        explicit TUpdating(TLinkedMetrics& aLinks) : Links(aLinks) { Links.fUpdating = true; }
        // Runs on each way out, so no kept measures, which hold a layer pointer, survive the
        // update.
        ~TUpdating() {
            Links.fUpdating = false;
            Links.fBase.reset();
        }
    } updating(*this);
    const auto set = [this](auto&& aSetter) {
        // Kept measures go first, since the change makes them stale. The exchange empties
        // fBeforeChange, so EnsureMasterLayers runs once, ahead of the first change, and not at
        // all when the values already fit.
        fBase.reset();
        if (TGlyphLayers* layers = std::exchange(fBeforeChange, nullptr)) layers->EnsureMasterLayers();
        aSetter();
    };
    // Bearings come before the advance of their direction. Each setter works on the result of the
    // one before, so the order cannot be changed freely.
    for (int i = edLSB; i <= edAH; ++i) {
        const auto destination = TExpressionDestination(i);
        if (!has[size_t(i)]) continue;
        // An advance between two linked bearings is already fixed by them.
        if ((destination == edAW && has[edLSB] && has[edRSB]) ||
            (destination == edAH && has[edTSB] && has[edBSB])) {
            // With lsb 50, ink width 400 and rsb 70 the advance is 520 already. Marking it invalid
            // makes ClearInvalidExpressions turn it into a plain value.
            expressions.Valid[size_t(i)] = false;
            continue;
        }
        int value = 0;
        // One failing text does not stop the others. Its entry in results is not used, as the
        // advance steps test Valid as well as has.
        if (!Evaluate(destination, texts[size_t(i)], value)) {
            expressions.Valid[size_t(i)] = false;
            continue;
        }
        results[size_t(i)] = value;
        // A bearing already at its whole-unit value stays where it is: moving the outline by the
        // fraction a curve extreme leaves would shift every imported composite a little.
        switch (destination) {
        case edLSB:
            if (metrics.IntValueLSBSlanted() != value) set([&] { metrics.SetLSBValueInk14(value); });
            break;
        case edRSB:
            if (metrics.IntValueRSBSlanted() != value) set([&] { metrics.SetRSBValueInk14(value); });
            break;
        case edAW:
            set([&] {
                // Setting the advance changes the right bearing. If that bearing alone is linked,
                // the outline moves to restore it: advance 600, right edge 560 and rsb 30 shift it
                // by 600 - 560 - 30 = 10.
                metrics.InitAW(value);
                if (has[edRSB] && expressions.Valid[edRSB] && !has[edLSB])
                    metrics.ApplyHorizontalOffset(metrics.ValueAW() - metrics.BoundingBoxRevSlanted().Right -
                                                  results[edRSB]);
            });
            break;
        case edTSB:
            if (metrics.IntValueTSB() != value) set([&] { metrics.SetTSBValueInk14(value); });
            break;
        case edBSB:
            if (metrics.IntValueBSB() != value) set([&] { metrics.SetBSBValueInk14(value); });
            break;
        case edAH:
            set([&] {
                // The same for the height, but the origin moves instead of the outline: height
                // 1000, lowest ink -100 and bsb 20 give 1000 - 100 - 20 = 880.
                metrics.InitAH(value);
                if (has[edBSB] && expressions.Valid[edBSB] && !has[edTSB])
                    metrics.SetVerticalOffset(metrics.ValueAH() + metrics.BoundingBoxRevSlanted().Top -
                                              results[edBSB]);
            });
            break;
        }
    }
}

// Evaluates first, because the flags tell the outcome of the last update only. A failing link
// becomes etValue: SourceView then gives no text for it, so later updates leave that value alone.
void TLinkedMetrics::ClearInvalidExpressions() {
    UpdateLinkedMetrics();
    TOutlineMetrics& metrics = fLayer->Metrics();
    for (int i = edLSB; i <= edAH; ++i)
        if (!metrics.ExpressionValid(i)) metrics.SetTarget(i, etValue);
}

// The layer set's pass lives here: the expressions are evaluated against the glyph's font.
void TGlyphLayers::ClearInvalidExpressions() {
    if (!fGlyph) return;
    for (auto& layer : List())
        TLinkedMetrics(*fGlyph, *layer).ClearInvalidExpressions();
}

void TLinkedMetrics::Resolve(TExpressionDestination aDestination, std::string aFunction,
                             const std::vector<std::string>& aParams, bool& aValid, double& aValue) {
    if (aFunction == "umm") aFunction = "comp";
    TLayerMetricsAccess own(*fLayer, *fGlyph);
    if (aFunction == "self" && aParams.empty()) {
        aValid = fGlyph->States().Contains(gsAutoAttachProcessed);
        if (!aValid) return;
        switch (aDestination) {
        case edLSB:
            aValue = own.IntValueLSBSlanted();
            break;
        case edRSB:
            aValue = own.IntValueRSBSlanted();
            break;
        case edAW:
            aValue = own.ValueAW();
            break;
        case edTSB:
            aValue = own.IntValueTSB();
            break;
        case edBSB:
            aValue = own.IntValueBSB();
            break;
        case edAH:
            aValue = own.IntValueAH();
            break;
        }
        return;
    }
    aValid = false;
    if (aFunction.empty()) aFunction = cValueNames[aDestination];
    if (aParams.size() > 2) return;
    TFontContainer& font = fGlyph->FontContainer();
    const TBaseLayer* location = fLayer->BaseLayer();
    // A second parameter names the master to measure at in place of this layer's location; an
    // unknown name fails.
    if (aParams.size() == 2) {
        TFontMaster* master = nullptr;
        if (!font.FontMasters().FindByName(aParams[1], master) || !master) return;
        location = master;
    }
    if (aFunction == "snap") {
        if (aDestination != edTSB && aDestination != edBSB) return;
        const TBaseLayer* metricsLayer = location ? location : font.FontMasters().DefaultMaster();
        if (!metricsLayer || aParams.empty()) return;
        // The metrics reference is taken from this instance, so the instance is kept in scope
        // until the level has been read.
        const std::unique_ptr<TMetricsInstance> instance = font.FontMasters().MetricsNeeded(*metricsLayer);
        const TVariationMetrics& metrics = instance->Metrics();
        const std::string& key = aParams[0];
        double level;
        if (key == "typoascender")
            level = metrics.f_hasc;
        else if (key == "typodescender")
            level = metrics.f_hdsc;
        else if (key == "xheight")
            level = metrics.f_xhgt;
        else if (key == "capheight")
            level = metrics.f_cpht;
        else if (key == "baseline" || key == "origin")
            level = 0;
        else
            return;
        const TDoubleRect box = own.BoundingBoxInk();
        // The distance from the level to the ink, positive inside: capheight 700 over ink up to
        // 690 gives tsb 10, and ink down to -12 with the baseline gives bsb -12.
        aValue = aDestination == edTSB ? level - box.Bottom : box.Top - level;
        aValid = true;
        return;
    }
    // The reference glyph, and the member of this composite it stands for (base and comp).
    TGlyphContainer* reference = nullptr;
    int member = -1;
    const TOutlineComposite* composite = fLayer->GetOutlineComposite();
    if (aFunction == "base") {
        if (!composite || composite->Members().Count() == 0) return;
        const int32_t index = composite->Members().Get(0).GlyphIndexOrg;
        if (!font.ValidGlyphId(index)) return;
        reference = &font.Glyph(index);
        member = 0;
    } else if (!aParams.empty()) {
        if (!font.GlyphByName(aParams[0], reference) || !reference) return;
    } else {
        reference = fGlyph;
    }
    if (aFunction == "comp") {
        if (!composite || aParams.empty()) return;
        const bool last = aDestination == edRSB || aDestination == edBSB;
        const TCompositeGlyph& members = composite->Members();
        // Right and bottom bearings take the last member made from that glyph, the other values
        // the first: for members A, B, A and a reference to A that is 2 or 0.
        for (int i = 0; i < members.Count(); ++i)
            if (members.Get(i).GlyphIndexOrg == reference->GlyphIndex() && (member < 0 || last)) member = i;
        if (member < 0) return;
    }
    // A plain "base()" of each bearing measures the same things: once, while nothing has moved.
    aValid = Measure(aDestination, *reference, member, location, aFunction,
                     fUpdating && aFunction == "base" && aParams.empty(), aValue);
}

// Has to give the same answer as Resolve does for "base" without parameters, so a change to one
// must be made in the other.
bool TLinkedMetrics::ResolveBase(TExpressionDestination aDestination, double& aValue) {
    // As Resolve answers "base" without arguments, without reading the name.
    const TOutlineComposite* composite = fLayer->GetOutlineComposite();
    if (!composite || composite->Members().Count() == 0) return false;
    TFontContainer& font = fGlyph->FontContainer();
    const int32_t index = composite->Members().Get(0).GlyphIndexOrg;
    if (!font.ValidGlyphId(index)) return false;
    return Measure(aDestination, font.Glyph(index), 0, fLayer->BaseLayer(), "base", fUpdating, aValue);
}

bool TLinkedMetrics::Measure(TExpressionDestination aDestination, TGlyphContainer& aReference, int aMember,
                             const TBaseLayer* aLocation, std::string_view aFunction, bool aKeep,
                             double& aValue) {
    TGlyphContainer* reference = &aReference;
    // Brings the reference's own links up to date before it is measured. A reference to this glyph
    // itself skips that, and the depth limit ends longer circles, such as two glyphs that refer to
    // each other; at the limit the reference is measured as it stands.
    if (reference != fGlyph && tReferenceDepth < cMaxReferenceDepth) {
        TDepthGuard depth;
        reference->UpdateLinkedMetrics();
    }
    // Kept measures are for the first member at this layer's own location; that is why aKeep is
    // set only for "base" without parameters.
    if (aKeep && fBase) {
        Measured(aDestination, TLayerMetricsAccess(*fBase->ReferenceLayer, *reference), fBase->Member,
                 fBase->OwnSlanted, fBase->OwnInk, aValue);
        return true;
    }
    // The reference's own layer at the location; an interpolated instance only where it has none.
    TGlyphLayers& referenceLayers = reference->Layers();
    TGlyphLayerNew* referenceLayer = !aLocation             ? referenceLayers.DefaultMaster()
                                     : aLocation->Enabled() ? referenceLayers.FindByLayer(aLocation)
                                                            : nullptr;
    std::unique_ptr<TLayerInstance> instance;
    if (!referenceLayer) {
        // referenceLayer will point to a layer got from this instance, so the instance is held for
        // as long as the layer is used.
        instance = referenceLayers.InstanceNeededEx(aLocation);
        if (!instance || !instance->Layer()) return false;
        referenceLayer = instance->Layer();
    }
    const TLayerMetricsAccess other(*referenceLayer, *reference);
    // Without a member the function name chooses the value, whatever the destination: "aw" can
    // thus feed a left bearing. With a member the destination alone chooses.
    if (aMember < 0) return NamedValue(other, aFunction, aValue);
    const TLayerMetricsAccess own(*fLayer, *fGlyph);
    const TDoubleRect k = MemberBox(*fLayer, *fGlyph, aMember);
    const TDoubleRect ownSlanted = own.BoundingBoxRevSlanted();
    const TDoubleRect ownInk = own.BoundingBoxInk();
    Measured(aDestination, other, k, ownSlanted, ownInk, aValue);
    // Comes after the measuring. Moving the unique_ptr hands over the instance without relocating
    // it, so the kept layer pointer stays good.
    if (aKeep) fBase = TBaseMeasures{referenceLayer, std::move(instance), k, ownSlanted, ownInk};
    return true;
}

void TLinkedMetrics::Measured(TExpressionDestination aDestination, const TLayerMetricsAccess& other,
                              const TDoubleRect& k, const TDoubleRect& ownSlanted, const TDoubleRect& ownInk,
                              double& aValue) {
    // Written out as the links are defined: the member stands where its glyph would.
    switch (aDestination) {
    // Allows for what other members stick out: if the reference has lsb 50, the member starts at
    // 60 and the whole layer at 40, the result is 50 + 40 - 60 = 30.
    case edLSB:
        aValue = other.ValueLSBSlanted() + ownSlanted.Left - k.Left;
        break;
    case edRSB:
        aValue = other.ValueRSBSlanted() - ownSlanted.Right + k.Right;
        break;
    case edAW:
        aValue = other.ValueAW();
        break;
    case edTSB:
        // The same at the upper edge: a reference tsb of 180, a member top of 700 and an accent
        // reaching 900 give 180 - 900 + 700 = -20.
        aValue = other.ValueTSB() - ownInk.Bottom + k.Bottom;
        break;
    case edBSB:
        aValue = other.ValueBSB() + ownInk.Top - k.Top;
        break;
    case edAH:
        aValue = other.ValueAH();
        break;
    }
}

} // namespace fontengine
