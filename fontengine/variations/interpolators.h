// Interpolators turn the values that each font master holds into variation headers (a region per
// master derived from where the other masters stand) and evaluate them at any location. The base
// here carries the scheme; each kind of value (outlines, metrics, GPOS values, anchors) supplies
// its masters, its default and the header of one master.
#pragma once

#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/vardatatypes.h"
#include "fontengine/variations/varheaders.h"

namespace fontengine {

class TVariationAxes;

class TGlyphLayerInterpolatorBase : public foundation::TObjectEx {
public:
    explicit TGlyphLayerInterpolatorBase(const TVariationAxes& aVariationAxes) : fVariationAxes(&aVariationAxes) {}
    int GetLogTag() const override;

    // Call once: masters and headers are appended, so a second call adds them again.
    void Prepare();
    const TFontMasterReferenceList& Masters() const { return fMasters; }
    const TVariationAxes& VariationAxes() const { return *fVariationAxes; }

    // The tuples of the masters that bound aMaster's region: the nearest master nearer the
    // default and the nearest one beyond aMaster; either may be missing (nullptr). A close tuple
    // without a far one makes aMaster its own far end.
    void FindNeighbourTuples(const TFontMaster& aMaster, bool aStrict, const TVarTuple*& aClose,
                             const TVarTuple*& aFar) const;

protected:
    virtual TFontMaster* GetDefaultMaster() const = 0;
    virtual void DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                                      const TVarTuple& aEndTuple) = 0;
    virtual void DoFillMasters() = 0;
    virtual void DoOptimize() {}
    void GenerateFromMasters();

    const TVariationAxes* fVariationAxes;
    TFontMasterReferenceList fMasters;
};

// One delta per MVAR value tag, in the tag table's order.
class TFontMetricsHeader : public TVarIntegerHeader {
public:
    using TVarIntegerHeader::TVarIntegerHeader;
};

class TFontMetricsHeaders : public TObjectVarIntegerHeaderList<TFontMetricsHeader> {
public:
    using TObjectVarIntegerHeaderList::TObjectVarIntegerHeaderList;
    // aMetrics becomes the default metrics plus the summed deltas at its tuple.
    void InterpolateFromDeltas(TVariationMetrics& aMetrics, bool aAllowExtrapolation) const;
};

class TFontMetricsInterpolator : public TGlyphLayerInterpolatorBase, public IFontMetricsInterpolator {
public:
    TFontMetricsInterpolator(const TVariationAxes& aVariationAxes, TFontMasters& aMasters);
    void Generate(TVariationMetrics& aInstance) override;
    bool HasVariableMetrics() const override { return !fFontMetricsHeaders.Useless(); }
    const TFontMetricsHeaders& Headers() const { return fFontMetricsHeaders; }

protected:
    TFontMaster* GetDefaultMaster() const override { return fFontMasters->DefaultMaster(); }
    void DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                              const TVarTuple& aEndTuple) override;
    void DoFillMasters() override;
    void DoOptimize() override { fFontMetricsHeaders.DoCombineEx(); }

private:
    TFontMasters* fFontMasters;
    TFontMetricsHeaders fFontMetricsHeaders;
};

// Four deltas: ascender, descender, line gap, italic angle.
class TFontMetricsExHeader : public TVarSingleHeader {
public:
    using TVarSingleHeader::TVarSingleHeader;
    void BuildDeltas(const TMetricsExtended& aMasterDefault, const TMetricsExtended& aMasterPeak);
};

class TFontMetricsExHeaders : public TObjectVarSingleHeaderList<TFontMetricsExHeader> {
public:
    using TObjectVarSingleHeaderList::TObjectVarSingleHeaderList;
    // The three integer metrics take their sums with ties to even, the italic angle unrounded.
    void InterpolateFromDeltas(TMetricsExtended& aMetrics, bool aAllowExtrapolation) const;
};

class TFontMetricsExInterpolator : public TGlyphLayerInterpolatorBase, public IFontMetricsExInterpolator {
public:
    TFontMetricsExInterpolator(const TVariationAxes& aVariationAxes, TFontMasters& aMasters);
    void Generate(TMetricsExtended& aInstance) override;
    const TFontMetricsExHeaders& Headers() const { return fFontMetricsExHeaders; }

protected:
    TFontMaster* GetDefaultMaster() const override { return fFontMasters->DefaultMaster(); }
    void DoGenerateFromMaster(TFontMaster& aMaster, const TVarTuple& aStartTuple,
                              const TVarTuple& aEndTuple) override;
    void DoFillMasters() override;
    void DoOptimize() override;

private:
    TFontMasters* fFontMasters;
    TFontMetricsExHeaders fFontMetricsExHeaders;
};

// The font-metrics and extended-metrics interpolators, as the font masters create them.
TMetricsInterpolatorFactories MetricsInterpolatorFactories();

} // namespace fontengine
