// Everything located in the design space shares TBaseLayer; the font-wide metrics a variable font
// can vary (one per MVAR value tag), the extended per-master metrics, the objects that bind them to
// a master or a tuple, and the records that point into an item variation store.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "foundation/stream.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fontengine {

class TFontMaster;

// Rounds a sum of scaled deltas to the nearest integer, halves to even. A crafted font's deltas can
// sum far beyond any field: such a sum gives the nearest value an integer holds, never a wrap.
inline int32_t RoundDeltaSum(double aValue) {
    if (std::isnan(aValue)) return 0;
    const double rounded = std::nearbyint(aValue);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return int32_t(rounded);
}

// The sum of the scaled deltas of a value the layout tables vary (GPOS values, advances and
// metrics of an item variation store), rounded once as OpenType rounds its 16.16 sums: halves up
// (-31.5 gives -31, 20.5 gives 21), so that a value lands where other engines put it. Limits as
// RoundDeltaSum.
inline int32_t RoundItemDeltaSum(double aValue) {
    if (std::isnan(aValue)) return 0;
    const double rounded = std::floor(aValue + 0.5);
    if (rounded >= 2147483647.0) return INT32_MAX;
    if (rounded <= -2147483648.0) return INT32_MIN;
    return int32_t(rounded);
}

// A metric moved by a delta, held at the ends of the integer range.
inline int32_t AddDeltaClamped(int32_t aValue, int32_t aDelta) {
    const int64_t sum = int64_t(aValue) + aDelta;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

enum class TLayerType { ltPrimaryMaster, ltIntermediateMaster, ltNamed, ltInterpolated };

class TBaseLayer : public foundation::TObjectEx {
public:
    virtual const TVarTuple& GetTuple() const = 0;
    virtual TLayerType GetLayerType() const = 0;
    virtual std::string GetName() const { return {}; }
    virtual void EnabledChanged(bool) {}

    const TVarTuple& Tuple() const { return GetTuple(); }
    TLayerType LayerType() const { return GetLayerType(); }
    std::string Name() const { return GetName(); }
    bool IsMaster() const {
        return GetLayerType() == TLayerType::ltPrimaryMaster ||
               GetLayerType() == TLayerType::ltIntermediateMaster;
    }
    bool IsDefault() const;
    bool IsVisible() const;
    // Raises "Error TBaseLayer.GetAsMaster but no master!" for any other layer.
    TFontMaster& AsMaster() const;
    int32_t ItemIndex() const { return fItemIndex; }
    void SetItemIndex(int32_t aValue) { fItemIndex = aValue; }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool aValue) {
        fEnabled = aValue;
        EnabledChanged(aValue);
    }
    bool Locked() const { return fLocked; }
    void SetLocked(bool aValue) { fLocked = aValue; }
    // Only layers that are not masters keep a tuple of their own to change.
    virtual void AddVariationAxis(int) {}
    virtual void DeleteVariationAxis(int) {}
    int Compare(const TBaseLayer& aBaseLayer) const;

protected:
    bool fEnabled = true;
    bool fLocked = false;
    int32_t fItemIndex = 0;
};

// The 38 metrics a variable font varies, one field per MVAR value tag in the tag table's order.
// An unbound object (neither primary nor interpolated) stands at the default location.
class TVariationMetrics : public TBaseLayer {
public:
    int32_t f_hasc = 0, f_hdsc = 0, f_hlgp = 0, f_hcla = 0, f_hcld = 0, f_vasc = 0, f_vdsc = 0, f_vlgp = 0,
            f_hcrs = 0, f_hcrn = 0, f_hcof = 0, f_vcrs = 0, f_vcrn = 0, f_vcof = 0, f_xhgt = 0, f_cpht = 0,
            f_sbxs = 0, f_sbys = 0, f_sbxo = 0, f_sbyo = 0, f_spxs = 0, f_spys = 0, f_spxo = 0, f_spyo = 0,
            f_strs = 0, f_stro = 0, f_unds = 0, f_undo = 0, f_gsp0 = 0, f_gsp1 = 0, f_gsp2 = 0, f_gsp3 = 0,
            f_gsp4 = 0, f_gsp5 = 0, f_gsp6 = 0, f_gsp7 = 0, f_gsp8 = 0, f_gsp9 = 0;

    static constexpr int cTagCount = 38;
    // The MVAR value tags in field order.
    static const std::array<const char*, cTagCount>& Tags();

    const TVarTuple& GetTuple() const override;
    TLayerType GetLayerType() const override { return TLayerType::ltInterpolated; }

    void Clear();
    void Assign(const TVariationMetrics& aFontMetrics);
    // Adds aDelta to the field of aTag (cut to four characters); other tags change nothing.
    void ProcessDelta(const TTag& aTag, int32_t aDelta);
    // The field of aTag; 0 for a tag outside the table.
    int32_t Value(const TTag& aTag) const;
    // The gasp range limit gsp0 .. gsp9; 0 outside 0..9.
    int32_t Gasp(int aIndex) const;
    void SetGasp(int aIndex, int32_t aValue);
    // The field of an MVAR value tag, or nullptr for an unknown tag.
    int32_t* FieldOfTag(const TTag& aTag);
    // Count, then (tag, value) pairs; loading adds every pair through ProcessDelta.
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);

    int32_t TypoAscender() const { return f_hasc; }
    int32_t TypoDescender() const { return f_hdsc; }
    int32_t TypoLineGap() const { return f_hlgp; }
    int32_t WinAscent() const { return f_hcla; }
    int32_t WinDescent() const { return f_hcld; }
    int32_t xHeight() const { return f_xhgt; }
    int32_t CapHeight() const { return f_cpht; }

private:
    int32_t* GaspField(int aIndex);
};

class TMetricsExtended : public TBaseLayer {
public:
    int32_t fAscender = 0, fDescender = 0, fLineGap = 0;
    double fItalicAngle = 0;

    const TVarTuple& GetTuple() const override;
    TLayerType GetLayerType() const override { return TLayerType::ltInterpolated; }
    void Assign(const TMetricsExtended& aMetricsEx);
    void SaveToProjectStream(foundation::TStream& aStream) const;
    void LoadFromProjectStream(foundation::TStream& aStream);
};

class TVariationMetricsPrimary : public TVariationMetrics {
public:
    explicit TVariationMetricsPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
    const TVarTuple& GetTuple() const override;
    TLayerType GetLayerType() const override { return TLayerType::ltPrimaryMaster; }

private:
    TFontMaster* fMaster;
};

class TVariationMetricsInterpolated : public TVariationMetrics {
public:
    explicit TVariationMetricsInterpolated(const TVarTuple& aTuple) : fTuple(aTuple) {}
    const TVarTuple& GetTuple() const override { return fTuple; }
    TLayerType GetLayerType() const override { return TLayerType::ltInterpolated; }

private:
    TVarTuple fTuple;
};

class TVariationMetricsExPrimary : public TMetricsExtended {
public:
    explicit TVariationMetricsExPrimary(TFontMaster* aMaster) : fMaster(aMaster) {}
    const TVarTuple& GetTuple() const override;
    TLayerType GetLayerType() const override { return TLayerType::ltPrimaryMaster; }

private:
    TFontMaster* fMaster;
};

class TVariationMetricsExInterpolated : public TMetricsExtended {
public:
    explicit TVariationMetricsExInterpolated(const TVarTuple& aTuple) : fTuple(aTuple) {}
    const TVarTuple& GetTuple() const override { return fTuple; }
    TLayerType GetLayerType() const override { return TLayerType::ltInterpolated; }

private:
    TVarTuple fTuple;
};

// The position of one delta set in an item variation store; 0xFFFF, 0xFFFF means no variation.
class TVarValueRecord : public foundation::TObjectEx {
public:
    uint16_t deltaSetOuterIndex = 0;
    uint16_t deltaSetInnerIndex = 0;

    void Assign(const TVarValueRecord& aSource) {
        deltaSetOuterIndex = aSource.deltaSetOuterIndex;
        deltaSetInnerIndex = aSource.deltaSetInnerIndex;
    }
    bool EqualIndexes(const TVarValueRecord& aOther) const {
        return deltaSetOuterIndex == aOther.deltaSetOuterIndex &&
               deltaSetInnerIndex == aOther.deltaSetInnerIndex;
    }
};

// An MVAR value record: the metric tag and where its deltas are.
class TMVValueRecord : public TVarValueRecord {
public:
    TTag valueTag;
};

class TMVValueRecords : public std::vector<std::unique_ptr<TMVValueRecord>> {
public:
    // By tag as a big-endian number, the order MVAR requires.
    void SortByTag();
};

} // namespace fontengine
