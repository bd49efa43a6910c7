/*
 * Turns the differences between a glyph's master layers into delta headers and plays them back to
 * build an instance. The masters come from the layer list. For one master at a time, the headers
 * collected so far are run at that master's location, and what remains between this prediction and
 * the real layer becomes the next header. A layer whose structure differs from the default's gets
 * a header that is marked incompatible and given no deltas. The order in which masters are handed
 * in matters, since later predictions build on earlier headers.
 */
#include "fontengine/outlines/glyphlayerinterpolator.h"

#include "fontengine/outlines/glyphlayers.h"

#include <cmath>

namespace fontengine {

namespace {

int32_t RoundDifference(double aMaster, double aPredicted) {
    return RoundDeltaSum(aMaster - aPredicted);
}

} // namespace

// The default's kind decides which test applies. Counts are compared, not coordinates: contours of
// 4 and 8 points match another 4 and 8, but not 8 and 4.
bool OutlinesCompatible(const TBaseGlyphLayer& aDefault, const TBaseGlyphLayer& aLayer) {
    if (const TOutlineSimple* a = aDefault.GetOutlineSimple()) {
        const TOutlineSimple* b = aLayer.GetOutlineSimple();
        if (!b || a->ContourCount() != b->ContourCount()) return false;
        for (int i = 0; i < a->ContourCount(); ++i)
            if (a->Contour(i).Count() != b->Contour(i).Count()) return false;
        return true;
    }
    if (const TOutlineComposite* a = aDefault.GetOutlineComposite()) {
        const TOutlineComposite* b = aLayer.GetOutlineComposite();
        return b && a->Members().Count() == b->Members().Count();
    }
    return aLayer.OutlineIsEmpty();
}

TFontMaster* TGlyphLayerInterpolatorEx::GetDefaultMaster() const {
    TGlyphLayerMaster* layer = fLayers ? fLayers->DefaultMaster() : nullptr;
    return layer ? layer->Master() : nullptr;
}

void TGlyphLayerInterpolatorEx::DoFillMasters() {
    for (int i = 0; fLayers && i < fLayers->Count(); ++i) {
        TGlyphLayerMaster& layer = fLayers->Get(i);
        if (!layer.Ignore() && layer.Master() && layer.Master()->Enabled()) fMasters.AddUnique(layer.Master());
    }
}

bool TGlyphLayerInterpolatorGen::Generate(TBaseGlyphLayer& aInstance, const TVarTuple& aTuple) {
    struct TMark {
        TBaseGlyphLayer& Layer;
        explicit TMark(TBaseGlyphLayer& aLayer) : Layer(aLayer) {
            Layer.DoStateChange(LayerStateBit(lsInterpolating), 0);
        }
        // The destructor takes the mark off even when DoInterpolate throws, so a failed instance
        // does not stay marked.
        ~TMark() { Layer.DoStateChange(0, LayerStateBit(lsInterpolating)); }
    } mark(aInstance);
    return DoInterpolate(aInstance, aTuple);
}

bool TGlyphLayerInterpolator::DoInterpolate(TBaseGlyphLayer& aInstance, const TVarTuple& aTuple) {
    return fTupleVariationHeaders.InterpolateFromDeltas(aInstance, aTuple, true);
}

void TGlyphLayerInterpolator::DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                                   const TVarTuple& aEndTuple) {
    TGlyphLayerMaster* layer = fLayers->FindByMaster(&aMaster);
    if (!layer || layer->Ignore()) return;
    TGlyphLayerMaster predicted(&aMaster);
    const TGlyphLayerMaster* defaultLayer = fLayers->DefaultMaster();
    // The structure test comes first because AddOutlineHeader pairs points and members by index,
    // so a layer of another shape must not reach it. A failed prediction leads to the same header
    // without deltas.
    if ((defaultLayer && !OutlinesCompatible(*defaultLayer, *layer)) ||
        !fTupleVariationHeaders.InterpolateFromDeltas(predicted, aMaster.GetTuple(), false))
        AddIncompatibleHeader(aMaster, aStartTuple, aEndTuple);
    else
        AddOutlineHeader(aMaster, aStartTuple, aEndTuple, *layer, predicted);
}

void TGlyphLayerInterpolator::AddIncompatibleHeader(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                                    const TVarTuple& aEndTuple) {
    fTupleVariationHeaders
        .Add(std::make_unique<TTupleVariationHeader>(fLayers, aStartTuple, aMaster.GetTuple(), aEndTuple,
                                                     fVariationAxes))
        .fIncompatible = true;
}

void TGlyphLayerInterpolator::AddOutlineHeader(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                               const TVarTuple& aEndTuple, const TBaseGlyphLayer& aMasterLayer,
                                               const TBaseGlyphLayer& aPredicted) {
    auto header = std::make_unique<TTupleVariationHeader>(fLayers, aStartTuple, aMaster.GetTuple(), aEndTuple,
                                                          fVariationAxes);
    if (const TOutlineSimple* predicted = aPredicted.GetOutlineSimple()) {
        const TOutlineSimple& master = *aMasterLayer.GetOutlineSimple();
        for (int c = 0; c < predicted->ContourCount(); ++c)
            for (int p = 0; p < predicted->Contour(c).Count(); ++p) {
                const TCoordinatePoint a = master.Contour(c).Get(p).Coordinate;
                const TCoordinatePoint b = predicted->Contour(c).Get(p).Coordinate;
                header->AddDelta(RoundDifference(a.X, b.X), RoundDifference(a.Y, b.Y));
            }
    } else if (const TOutlineComposite* predicted = aPredicted.GetOutlineComposite()) {
        const TOutlineComposite& master = *aMasterLayer.GetOutlineComposite();
        for (int i = 0; i < predicted->Members().Count(); ++i) {
            const TCompositeMember& a = master.Members().Get(i);
            const TCompositeMember& b = predicted->Members().Get(i);
            header->AddDelta(RoundDifference(a.offsetX, b.offsetX), RoundDifference(a.offsetY, b.offsetY));
            // The scale terms stay unrounded in a list of their own, one entry per member beside
            // its rounded offset: a master xScale of 1.5 against a predicted 1 stores 0.5.
            header->fTransform.push_back(
                {a.xScale - b.xScale, a.yScale - b.yScale, a.scale01 - b.scale01, a.scale10 - b.scale10});
        }
    }
    const TOutlineMetrics& m = aMasterLayer.Metrics();
    const TOutlineMetrics& p = aPredicted.Metrics();
    // Four entries follow the points or members: horizontal offset, advance width, vertical
    // offset, advance height. Two contours of 4 points thus give 8 + 4 = 12 deltas. The heights
    // are rounded before they are subtracted: 1000.6 and 1000.4 give 1001 - 1000 = 1.
    header->AddDelta(RoundDifference(m.HorizontalOffset(), p.HorizontalOffset()), 0);
    header->AddDelta(m.GetIntValueAW() - p.GetIntValueAW(), 0);
    header->AddDelta(0, RoundDifference(m.VerticalOffset(), p.VerticalOffset()));
    header->AddDelta(0, RoundHalfUp(m.AH()) - RoundHalfUp(p.AH()));
    if (!header->Useless()) fTupleVariationHeaders.Add(std::move(header));
}

} // namespace fontengine
