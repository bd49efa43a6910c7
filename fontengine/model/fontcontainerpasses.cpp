// The glyph's selection and whole-glyph passes, and the font container's loops that run them over
// every glyph.
#include "fontengine/model/fontcontainer.h"

#include <cmath>

namespace fontengine {

namespace {

constexpr double cTransformEpsilon = 1e-6;

// Looks only at the two scales and the two cross terms. Offsets are not compared, so a component
// that merely moves between masters still counts as having the same transform.
bool SameTransform(const TCompositeMember& a, const TCompositeMember& b) {
    return std::fabs(a.xScale - b.xScale) < cTransformEpsilon &&
           std::fabs(a.yScale - b.yScale) < cTransformEpsilon &&
           std::fabs(a.scale01 - b.scale01) < cTransformEpsilon &&
           std::fabs(a.scale10 - b.scale10) < cTransformEpsilon;
}

// The layers that take part in one compatible conversion: simple outlines with the default
// master's structure and the same curve kind per contour.
bool ConvertsWithDefault(const TGlyphLayerMaster& aLayer, const TOutlineSimple& aMain) {
    const TOutlineSimple* simple = aLayer.GetOutlineSimple();
    // Both tests have to pass before the loop below, because it indexes this layer's contours with
    // the default master's contour count.
    if (!simple || !aLayer.SharesDefaultSelection()) return false;
    for (int c = 0; c < aMain.ContourCount(); ++c)
        if (!simple->Contour(c).CompatibleFlavour(aMain.Contour(c))) return false;
    return true;
}

// Every cubic contour on its own, then the points the conversion made redundant go.
bool ConvertAlone(TOutlineSimple& aSimple, double aTolerance) {
    bool any = false;
    for (int c = 0; c < aSimple.ContourCount(); ++c) {
        TContour& contour = aSimple.Contour(c);
        // Contours of another curve kind are left alone. An outline without cubic contours
        // therefore returns false and is not marked as changed.
        if (contour.BezierCurve() != bcCubicCFF) continue;
        contour.SetBezierCurve(bcQuadraticTTF, aTolerance);
        contour.OptimizeContour(0.5);
        any = true;
    }
    if (any) aSimple.Changed();
    return any;
}

} // namespace

// ---- TGlyphContainer --------------------------------------------------------------------------------

TGlyphLayerSelection* TGlyphContainer::MainSelection() const {
    // A glyph may have no default master; the result is then null and callers must test for it.
    TGlyphLayerMaster* layer = fLayers.DefaultMaster();
    return layer ? &layer->Selection() : nullptr;
}

TLayerStates TGlyphContainer::CalcCombinedStates() const {
    return fLayers.LayerStates();
}

// Turns cubic contours quadratic in the simple layers. Layers that match the default master are
// converted in step, so that corresponding segments end up with equal piece counts; the rest go
// through ConvertAlone. Without a default master, or when its outline is not simple, nothing is
// converted, even if other layers are simple.
void TGlyphContainer::ForceQuadraticBezierCurves() {
    const double tolerance = 1.0;
    TGlyphLayerMaster* main = fLayers.DefaultMaster();
    const TOutlineSimple* mainSimple = main ? main->GetOutlineSimple() : nullptr;
    if (!mainSimple) return;
    std::vector<TGlyphLayerMaster*> together, alone;
    for (int i = 0; i < fLayers.Count(); ++i) {
        TGlyphLayerMaster& layer = fLayers.Get(i);
        if (!layer.GetOutlineSimple()) continue;
        (ConvertsWithDefault(layer, *mainSimple) ? together : alone).push_back(&layer);
    }
    bool any = false;
    // Each contour index takes, per segment, the most pieces any master needs.
    for (int c = 0; c < mainSimple->ContourCount(); ++c) {
        // The default master's contour decides for the whole group, since ConvertsWithDefault has
        // already matched the curve kinds of the other layers against it.
        if (mainSimple->Contour(c).BezierCurve() != bcCubicCFF) continue;
        // The list starts empty for each contour index and every master contributes to it before
        // any is converted. If a segment needs 2 pieces in one master and 3 in another, both are
        // applied with 3. Merging the two loops would convert the first masters before the largest
        // count is known.
        TIntegerList maxSegments;
        for (TGlyphLayerMaster* layer : together)
            layer->GetOutlineSimple()->Contour(c).CompatConvertToQuadraticInit(maxSegments, tolerance);
        for (TGlyphLayerMaster* layer : together)
            layer->GetOutlineSimple()->Contour(c).CompatConvertToQuadraticApply(maxSegments, tolerance);
        any = true;
    }
    // Runs after all contour indexes are done, so each outline is reported once and not once per
    // contour.
    if (any)
        for (TGlyphLayerMaster* layer : together)
            layer->GetOutlineSimple()->Changed();
    // The call stands left of the || so that it runs for each remaining layer even when any is
    // already true; swapping the operands would skip conversions.
    for (TGlyphLayerMaster* layer : alone)
        any = ConvertAlone(*layer->GetOutlineSimple(), tolerance) || any;
    if (any) fLayers.InvalidateInstance();
}

// Decomposes the glyph when a component is scaled, rotated or skewed differently in some layer
// than in the default master. Glyphs whose default master is not a composite are left as they are.
void TGlyphContainer::ConvertVariableComposites() {
    const TGlyphLayerMaster* main = fLayers.DefaultMaster();
    const TOutlineComposite* mainComposite = main ? main->GetOutlineComposite() : nullptr;
    if (!mainComposite) return;
    bool differs = false;
    for (int i = 0; i < fLayers.Count() && !differs; ++i) {
        const TOutlineComposite* composite = fLayers.Get(i).GetOutlineComposite();
        // Layers that are not composites have no members to compare, and the default master would
        // only be compared with itself.
        if (!composite || composite == mainComposite) continue;
        // Members are paired by position, so the shorter list sets the limit and neither is read
        // past its end.
        const int n = std::min(composite->Members().Count(), mainComposite->Members().Count());
        for (int m = 0; m < n && !differs; ++m)
            differs = !SameTransform(composite->Members().Get(m), mainComposite->Members().Get(m));
    }
    if (!differs) return;
    // One differing member is enough to decompose the glyph as a whole. The instance is
    // invalidated afterwards because it was derived from the composite outlines.
    Decompose();
    fLayers.InvalidateInstance();
}

void TGlyphContainer::FixLSB() {
    if (TGlyphLayerMaster* layer = fLayers.DefaultMaster()) layer->FixLSB();
}

// Edits the default master only; other layers keep their contours. Nothing happens if that layer
// is missing or its outline is not simple.
void TGlyphContainer::PerformSingleStroke() {
    if (TGlyphLayerMaster* layer = fLayers.DefaultMaster())
        if (TOutlineSimple* simple = layer->GetOutlineSimple()) {
            simple->Contours().PerformSingleStroke();
            simple->Changed();
        }
}

// Unlike PerformSingleStroke, this visits the simple outlines of all layers, not just the default
// master's.
void TGlyphContainer::PerformDoubleStroke() {
    for (int i = 0; i < fLayers.Count(); ++i)
        if (TOutlineSimple* simple = fLayers.Get(i).GetOutlineSimple()) {
            simple->Contours().PerformDoubleStroke();
            simple->Changed();
        }
}

// Works on the default master alone, with the same silent return for a missing layer or an outline
// that is not simple.
void TGlyphContainer::UndoReversedStrokes() {
    if (TGlyphLayerMaster* layer = fLayers.DefaultMaster())
        if (TOutlineSimple* simple = layer->GetOutlineSimple()) {
            simple->Contours().UndoReversedStrokes();
            simple->Changed();
        }
}

void TGlyphContainer::RemoveOverlap() {
    fLayers.RemoveOverlap();
}

// A single scaled member in any layer is enough, so a glyph that is unscaled in the default master
// can still return true.
bool TGlyphContainer::ContainsScaledComponent() const {
    for (int i = 0; i < fLayers.Count(); ++i)
        if (const TOutlineComposite* composite = fLayers.Get(i).GetOutlineComposite())
            for (int m = 0; m < composite->Members().Count(); ++m)
                if (composite->Members().Get(m).IsScaled()) return true;
    return false;
}

namespace {

// Contours of different members cross: a contour that crosses another only once both members
// are placed together.
bool MembersCross(const TOutlineComposite& aComposite) {
    const TGlyphOutlineSource source = aComposite.MemberSource();
    const int n = aComposite.Members().Count();
    // Each member is first converted by itself, and every contour that is already reported as
    // crossing inside its own member is flagged. These flags are the baseline that the pair test
    // below discounts.
    std::vector<std::unique_ptr<TOutlineContours>> placed;
    std::vector<std::vector<bool>> ownCrossings;
    for (int i = 0; i < n; ++i) {
        auto contours = std::make_unique<TOutlineContours>();
        aComposite.ConvertMemberToSimple(*contours, i, source);
        TContourSelection crossing;
        contours->CheckIntersectingContours(nullptr, &crossing, nullptr);
        std::vector<bool> own(size_t(contours->Count()), false);
        for (const TContourSelectionItem& item : crossing.Items())
            if (item.ContourIndex >= 0 && item.ContourIndex < int(own.size()))
                own[size_t(item.ContourIndex)] = true;
        ownCrossings.push_back(std::move(own));
        placed.push_back(std::move(contours));
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // A member that yields no contours cannot cross anything, so its pairs are skipped
            // before the costlier geometry test.
            if (placed[size_t(i)]->Count() == 0 || placed[size_t(j)]->Count() == 0) continue;
            TOutlineContours both;
            both.AddContours(*placed[size_t(i)]);
            both.AddContours(*placed[size_t(j)]);
            TContourSelection crossing;
            if (!both.CheckIntersectingContours(nullptr, &crossing, nullptr)) continue;
            // AddContours put the contours of i first, so indexes below this count belong to i and
            // the rest to j. With 2 contours in i and 3 in j, reported index 3 is contour 1 of j.
            const int first = placed[size_t(i)]->Count();
            for (const TContourSelectionItem& item : crossing.Items()) {
                const int c = item.ContourIndex;
                const bool own = c < first ? ownCrossings[size_t(i)][size_t(c)]
                                           : ownCrossings[size_t(j)][size_t(c - first)];
                // A crossing counts only if the contour was not flagged within its own member. One
                // such contour settles the answer and ends the search.
                if (!own) return true;
            }
        }
    return false;
}

} // namespace

bool TGlyphContainer::ContainsOverlappingComponents() const {
    for (int i = 0; i < fLayers.Count(); ++i)
        if (const TOutlineComposite* composite = fLayers.Get(i).GetOutlineComposite())
            if (MembersCross(*composite)) return true;
    return false;
}

// ---- TFontContainer ---------------------------------------------------------------------------------

void TFontContainer::ClearAnchorSelections() {
    for (TGlyphContainer* glyph : *this)
        glyph->ClearAnchorSelection();
}

void TFontContainer::CalcCombinedStates() {
    for (TGlyphContainer* glyph : *this)
        glyph->CalcCombinedStates();
}

void TFontContainer::DeleteOpenContours() {
    for (TGlyphContainer* glyph : *this)
        glyph->DeleteOpenContours();
}

void TFontContainer::ForceQuadraticBezierCurves() {
    for (TGlyphContainer* glyph : *this)
        glyph->ForceQuadraticBezierCurves();
}

void TFontContainer::ConvertVariableComposites() {
    for (TGlyphContainer* glyph : *this)
        glyph->ConvertVariableComposites();
}

void TFontContainer::FixLSB() {
    for (TGlyphContainer* glyph : *this)
        glyph->FixLSB();
}

void TFontContainer::UndoReversedStrokes() {
    for (TGlyphContainer* glyph : *this)
        glyph->UndoReversedStrokes();
}

void TFontContainer::PerformSingleStroke() {
    for (TGlyphContainer* glyph : *this)
        glyph->PerformSingleStroke();
}

void TFontContainer::PerformDoubleStroke() {
    for (TGlyphContainer* glyph : *this)
        glyph->PerformDoubleStroke();
}

void TFontContainer::ProcessContourAction(TContourAction aContourAction) {
    // Only overlap removal is carried out here; any other action value leaves the glyphs
    // untouched.
    if (aContourAction != conRemoveOverlap) return;
    for (TGlyphContainer* glyph : *this)
        glyph->RemoveOverlap();
}

void TFontContainer::ProcessComponentAction(TComponentAction aComponentAction) {
    if (aComponentAction == comNoChange) return;
    // The combined action comDecomposeOverScal sets both this flag and the next, so a glyph that
    // meets either condition is decomposed.
    const bool scaled = aComponentAction == comDecomposeScaled || aComponentAction == comDecomposeOverScal;
    const bool overlapping =
        aComponentAction == comDecomposeOverlapping || aComponentAction == comDecomposeOverScal;
    for (TGlyphContainer* glyph : *this) {
        // The order of the tests saves work: the overlap test, which converts members and compares
        // them pairwise, runs only when the cheaper conditions have not already decided.
        const bool decompose = aComponentAction == comDecomposeAll ||
                               (scaled && glyph->ContainsScaledComponent()) ||
                               (overlapping && glyph->ContainsOverlappingComponents());
        if (decompose) {
            glyph->Decompose();
            // As in ConvertVariableComposites, the instance has to be invalidated after the
            // outlines were replaced.
            glyph->Layers().InvalidateInstance();
        }
    }
}

} // namespace fontengine
