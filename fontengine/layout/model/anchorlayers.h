// Variable anchors: one anchor list per font master for one glyph and one anchor class, and the
// interpolator that gives the anchors at any location from the masters that have their own.
#pragma once

#include "fontengine/layout/model/anchors.h"
#include "fontengine/layout/model/masterlayers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/interpolators.h"

#include <memory>
#include <vector>

namespace fontengine {

// Coordinates in fractional units; growing the list fills new entries with (0, 0).
using TCoordinatePointList = std::vector<TCoordinatePoint>;

class TOpenTypeFeatureSet;
class TFontContainer;

class TVarAnchorLayerMaster : public foundation::TObjectEx {
public:
    TOTGPOSAnchorList& Anchors() { return fAnchors; }
    const TOTGPOSAnchorList& Anchors() const { return fAnchors; }
    // The location the layer stands for.
    virtual const TBaseLayer& BaseLayer() const = 0;

private:
    TOTGPOSAnchorList fAnchors;
};

class TVarAnchorLayerPrimary : public TMasterBoundLayer<TVarAnchorLayerMaster> {
public:
    using TMasterBoundLayer::TMasterBoundLayer;
};

class TVarAnchorLayerIntermediate : public TLocatedLayer<TVarAnchorLayerMaster> {
public:
    using TLocatedLayer::TLocatedLayer;
};

// Anchors made by interpolation.
class TVarAnchorLayerInterpolated : public TVarAnchorLayerIntermediate {
public:
    using TVarAnchorLayerIntermediate::TVarAnchorLayerIntermediate;
};

// The anchors that stand for one location: a master's own layer or an owned interpolated one.
class TVarAnchorLayerInstance : public foundation::TObjectEx {
public:
    TVarAnchorLayerInstance(TVarAnchorLayerMaster* aLayer, bool aOwnsLayer);
    // An owned, empty interpolated layer at aLayer's location.
    explicit TVarAnchorLayerInstance(const TBaseLayer& aLayer);
    ~TVarAnchorLayerInstance() override;
    TVarAnchorLayerInstance(const TVarAnchorLayerInstance&) = delete;
    TVarAnchorLayerInstance& operator=(const TVarAnchorLayerInstance&) = delete;
    TVarAnchorLayerMaster* Layer() const { return fLayer; }
    bool OwnsLayer() const { return fOwnsLayer; }

private:
    bool fOwnsLayer;
    TVarAnchorLayerMaster* fLayer;
};

// The anchors of one anchor set, one layer per font master (lookup, forcing, reinterpolation and
// deletion of layers come from TMasterLayerList).
class TVarAnchorLayers : public TMasterLayerList<TVarAnchorLayerPrimary> {
public:
    // aFeatureSet is the layout model; its font gives masters and axes.
    explicit TVarAnchorLayers(TOpenTypeFeatureSet* aFeatureSet) : TMasterLayerList(aFeatureSet) {}

    bool IsNull() const { return fItems.empty(); }
    void SetEmpty() { fItems.clear(); }
    int MaxComponents() const;
    bool ContainsAnchor(int aComponentIndex) const;
    void CollectMasters(TFontMasterReferenceList& aFontMasters) const;

    void ForceDefault(TFontMaster* aMaster);
    // The caller owns the result.
    std::unique_ptr<TVarAnchorLayerInstance> InstanceNeededEx(const TBaseLayer& aLayer);

    // By master name; raises "Should never happen!" when this font lacks a source master's name.
    void Assign(const TVarAnchorLayers& aSource);
    void AssignToComponent(const TVarAnchorLayers& aSource, int aComponentIndex);
    bool SameEx(const TVarAnchorLayers& aOther) const;
    bool MatchesComponent(const TVarAnchorLayers& aOther, int aComponentIndex) const;

    void ClearInternalFlags();
    void ClearReferences();
    void LockAnchors(bool aLock);
    void RemoveInheritedAnchors();
    void ReferenceAnchor(int aComponentIndex);
    // Compacts every layer and drops the layers left without anchors.
    void Compact();

    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromStreamInk14(foundation::TStream& aStream);

protected:
    void FillFromInstance(TVarAnchorLayerPrimary& aLayer) override;

private:
    TVarAnchorLayerPrimary& ForceByName(const TFontMaster* aSourceMaster);
};

// One delta per anchor index of the default layer.
class TAnchorVariationHeaderEx : public TVarBaseHeader {
public:
    using TVarBaseHeader::TVarBaseHeader;
    std::vector<TPoint> fDeltas;

    bool Useless() const override;
    // Peak minus default where both anchors are valid, (0, 0) elsewhere.
    void BuildDeltas(const TVarAnchorLayerMaster& aMasterDefault, const TVarAnchorLayerMaster& aMasterPeak);
    void Apply(TCoordinatePointList& aCombinedDeltas, const TVarTuple& aTuple,
               bool aAllowExtrapolation) const;
    TPoint GetSingleDelta(int aComponentIndex) const;
};

class TAnchorVariationHeadersEx : public TObjectVarHeaderList<TAnchorVariationHeaderEx> {
public:
    // The default layer's anchors moved by the summed deltas at aLayer's location, each
    // coordinate rounded once with halves up.
    void InterpolateFromDeltas(TVarAnchorLayerMaster& aLayer, bool aAllowExtrapolation) const;
    double MaxDeltaDistance(int aIndex, int aOtherIndex, double aFactor) const;
    double Deviation(int aIndex, int aOtherIndex, double aFactor) const override {
        return MaxDeltaDistance(aIndex, aOtherIndex, aFactor);
    }
    const TVarAnchorLayerMaster* DefaultLayer() const { return fDefaultLayer; }
    void SetDefaultLayer(const TVarAnchorLayerMaster* aLayer) { fDefaultLayer = aLayer; }

private:
    const TVarAnchorLayerMaster* fDefaultLayer = nullptr;
};

class TAnchorLayerInterpolator : public TGlyphLayerInterpolatorBase {
public:
    TAnchorLayerInterpolator(const TVariationAxes& aVariationAxes, TVarAnchorLayers& aLayers);
    void Generate(TVarAnchorLayerMaster& aInstance) const;
    const TAnchorVariationHeadersEx& AnchorVariationHeaders() const { return fAnchorVariationHeaders; }

protected:
    TFontMaster* GetDefaultMaster() const override;
    void DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                              const TVarTuple& aEndTuple) override;
    void DoFillMasters() override;
    void DoOptimize() override { fAnchorVariationHeaders.DoCombineEx(); }

private:
    TVarAnchorLayers* fLayers;
    TAnchorVariationHeadersEx fAnchorVariationHeaders;
};

} // namespace fontengine
