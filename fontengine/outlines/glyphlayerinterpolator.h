// The interpolators of glyph outlines: the masters are those of the glyph's layers, each master's
// outline minus what the headers before it predict becomes a tuple variation header, and an
// instance is the default outline moved by every header at its location.
#pragma once

#include "fontengine/outlines/varglyphdatatypes.h"
#include "fontengine/variations/interpolators.h"

namespace fontengine {

class TBaseGlyphLayer;
class TGlyphLayers;

class TGlyphLayerInterpolatorEx : public TGlyphLayerInterpolatorBase {
public:
    TGlyphLayerInterpolatorEx(const TVariationAxes& aVariationAxes, TGlyphLayers* aLayers)
        : TGlyphLayerInterpolatorBase(aVariationAxes), fLayers(aLayers) {}

protected:
    TFontMaster* GetDefaultMaster() const override;
    void DoFillMasters() override;

    TGlyphLayers* fLayers; // not owned
};

class TGlyphLayerInterpolatorGen : public TGlyphLayerInterpolatorEx {
public:
    using TGlyphLayerInterpolatorEx::TGlyphLayerInterpolatorEx;
    // Fills aInstance with the glyph at aTuple; false where an incompatible master is active. The
    // instance is marked lsInterpolating meanwhile, so that its new outline drops nothing.
    bool Generate(TBaseGlyphLayer& aInstance, const TVarTuple& aTuple);

protected:
    virtual bool DoInterpolate(TBaseGlyphLayer& aInstance, const TVarTuple& aTuple) = 0;
};

class TGlyphLayerInterpolator : public TGlyphLayerInterpolatorGen {
public:
    TGlyphLayerInterpolator(const TVariationAxes& aVariationAxes, TGlyphLayers* aLayers)
        : TGlyphLayerInterpolatorGen(aVariationAxes, aLayers), fTupleVariationHeaders(aLayers) {}
    const TTupleVariationHeaders& TupleVariationHeaders() const { return fTupleVariationHeaders; }

protected:
    bool DoInterpolate(TBaseGlyphLayer& aInstance, const TVarTuple& aTuple) override;
    void DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                              const TVarTuple& aEndTuple) override;
    void DoOptimize() override { fTupleVariationHeaders.DoCombineEx(); }

private:
    void AddIncompatibleHeader(TFontMaster& aMaster, const TVarTuple& aStartTuple, const TVarTuple& aEndTuple);
    void AddOutlineHeader(TFontMaster& aMaster, const TVarTuple& aStartTuple, const TVarTuple& aEndTuple,
                          const TBaseGlyphLayer& aMasterLayer, const TBaseGlyphLayer& aPredicted);

    TTupleVariationHeaders fTupleVariationHeaders;
};

// Whether aLayer's outline has the kind, contours, points and components of aDefault's, so that
// it can be expressed as deltas.
bool OutlinesCompatible(const TBaseGlyphLayer& aDefault, const TBaseGlyphLayer& aLayer);

} // namespace fontengine
