// The metrics of one glyph layer. The origin, the advances and the expressions are stored; the
// side bearings are measured on the layer's outline, so that they follow every edit of it.
#pragma once

#include "fontengine/base/fontdatatypes.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>

namespace foundation {
class TStream;
}

namespace fontengine {

class TBaseGlyphLayer;

// Where a metric's expression comes from: the glyph's (shared by all layers), the layer's own, or
// none (the value stands). etReset is only a request: it is stored as etValue.
enum TExpressionTarget : uint8_t { etGlyph, etLayer, etValue, etReset };

// The six texts of a layer's own expressions. Nearly every layer has none: the texts are stored
// once one is written through the non-const accessors; until then all six read as empty.
class TLayerExpressionTexts {
public:
    using TTexts = std::array<std::string, 6>;
    TLayerExpressionTexts() = default;
    TLayerExpressionTexts(const TLayerExpressionTexts& aOther) { *this = aOther; }
    TLayerExpressionTexts& operator=(const TLayerExpressionTexts& aOther) {
        if (this != &aOther) fTexts = aOther.fTexts ? std::make_unique<TTexts>(*aOther.fTexts) : nullptr;
        return *this;
    }
    TLayerExpressionTexts& operator=(const TTexts& aTexts) {
        const bool none =
            std::all_of(aTexts.begin(), aTexts.end(), [](const std::string& t) { return t.empty(); });
        fTexts = none ? nullptr : std::make_unique<TTexts>(aTexts);
        return *this;
    }
    const std::string& operator[](size_t aIndex) const { return Texts()[aIndex]; }
    std::string& operator[](size_t aIndex) { return Force()[aIndex]; }
    const std::string& at(size_t aIndex) const { return Texts().at(aIndex); }
    std::string& at(size_t aIndex) { return Force().at(aIndex); }
    const std::string* begin() const { return Texts().data(); }
    const std::string* end() const { return Texts().data() + Texts().size(); }
    // All six empty again.
    void Clear() { fTexts.reset(); }
    // False when all six are surely empty (nothing was ever stored).
    bool MayHaveTexts() const { return fTexts != nullptr; }
    bool operator==(const TLayerExpressionTexts& aOther) const { return Texts() == aOther.Texts(); }

private:
    // Read for every layer a pass of linked metrics walks: inline, without a guarded local.
    const TTexts& Texts() const { return fTexts ? *fTexts : kNone; }
    static inline const TTexts kNone{};
    TTexts& Force() {
        if (!fTexts) fTexts = std::make_unique<TTexts>();
        return *fTexts;
    }
    std::unique_ptr<TTexts> fTexts;
};

// The six metrics in the order LSB, RSB, AW, TSB, BSB, AH.
struct TMetricExpressions {
    std::array<TExpressionTarget, 6> Targets{etGlyph, etGlyph, etGlyph, etGlyph, etGlyph, etGlyph};
    // A layer's expression keeps a leading marker character before the text evaluated.
    TLayerExpressionTexts LayerExpressions;
    // Set by the last update of the linked metrics.
    std::array<bool, 6> Valid{true, true, true, true, true, true};
};

class TOutlineMetrics {
public:
    explicit TOutlineMetrics(TBaseGlyphLayer* aParent = nullptr) : fParent(aParent) {}
    // The layer measured, given at construction; may be null.
    TBaseGlyphLayer* Parent() const { return fParent; }
    // Copies the values and expressions; the copy stays with its own layer.
    TOutlineMetrics(const TOutlineMetrics& aSource) = delete;
    // As Assign.
    TOutlineMetrics& operator=(const TOutlineMetrics& aSource);
    // The values, the targets and the expressions; the valid flags and the kept bearing of the
    // older project form stay this object's own. No notification.
    void Assign(const TOutlineMetrics& aSource) { *this = aSource; }
    // Origin, advances and vertical origin back to 0; no notification.
    void Clear();
    // The six layer expressions become empty; no notification.
    void ClearExpressions();

    // Every change a setter makes ends here: the parent layer hears of it while these are its
    // metrics (TBaseGlyphLayer::MetricsChanged); scratch metrics measuring on a layer tell nobody.
    void Changed() {
        if (fParent) TellParent();
    }

    TMetricExpressions& Expressions() { return fExpressions; }
    const TMetricExpressions& Expressions() const { return fExpressions; }
    // One metric's target and expression, by its place in the order LSB, RSB, AW, TSB, BSB, AH.
    // Setting the stored target does nothing; etReset is stored as etValue and always notifies.
    TExpressionTarget Target(int aIndex) const { return fExpressions.Targets.at(size_t(aIndex)); }
    void SetTarget(int aIndex, TExpressionTarget aTarget);
    const std::string& Expression(int aIndex) const {
        return fExpressions.LayerExpressions.at(size_t(aIndex));
    }
    // The text is trimmed; notifies when it differs from the stored one.
    void SetExpression(int aIndex, std::string_view aText);
    bool ExpressionValid(int aIndex) const { return fExpressions.Valid.at(size_t(aIndex)); }

    // Boxes of the layer's outline (Top is the smallest y). Without an outline that draws
    // something, the ink box is the empty box at the origin.
    TDoubleRect InkBox() const;
    TDoubleRect RevSlantedBox() const;
    TDoubleRect PointBox() const;

    double AW() const { return fAW; }
    double AH() const { return fAH; }
    double HorizontalOffset() const { return fHorizontalOffset; }
    double VerticalOffset() const { return fVerticalOffset; }
    double ValueAW() const { return fAW; }
    double ValueAH() const { return fAH; }
    // Side bearings measured on the ink box. A layer whose outline draws nothing keeps the ones
    // it was given: an empty glyph's bearings as the font states them.
    double ValueLSB() const;
    double ValueRSB() const;
    double ValueLSBSlanted() const;
    double ValueRSBSlanted() const;
    double ValueTSB() const;
    double ValueBSB() const;
    double LSB() const { return ValueLSB(); }
    double RSB() const { return ValueRSB(); }
    int32_t GetIntValueAW() const { return RoundHalfUp(fAW); }
    int32_t GetIntValueLSB() const { return RoundHalfUp(ValueLSB()); }
    int32_t GetIntValueRSB() const { return RoundHalfUp(ValueRSB()); }
    int32_t IntValueLSBSlanted() const { return RoundHalfUp(ValueLSBSlanted()); }
    int32_t IntValueRSBSlanted() const { return RoundHalfUp(ValueRSBSlanted()); }
    int32_t IntValueTSB() const { return RoundHalfUp(ValueTSB()); }
    int32_t IntValueBSB() const { return RoundHalfUp(ValueBSB()); }
    int32_t IntValueAH() const { return RoundHalfUp(fAH); }
    // The same measured on the point box, as a glyf record and hmtx state them.
    int32_t IntValueHmtxLSB() const;
    int32_t IntValueHmtxRSB() const;
    int32_t IntValueHmtxTSB() const;
    int32_t IntValueHmtxBSB() const;
    int32_t PosLSB() const { return RoundHalfUp(fHorizontalOffset); }
    int32_t PosRSB() const { return RoundHalfUp(fHorizontalOffset + fAW); }
    int32_t PosTSB() const { return RoundHalfUp(fVerticalOffset); }
    int32_t PosBSB() const { return RoundHalfUp(fVerticalOffset - fAH); }

    // A negative advance becomes 0. Moves nothing; notifies when the advance changes by more
    // than 1e-4.
    void InitAW(double aAW);
    void InitAH(double aAH);
    // Moves the outline (and the layer's anchors) by aOffset - HorizontalOffset.
    void ApplyHorizontalOffset(double aOffset);
    // Moves the outline so that its ink starts at aLSB, then sets the advance. A layer that draws
    // nothing keeps aLSB, and a right side bearing of aAW - aLSB - aInkWidth.
    void InitMetrics(double aLSB, double aAW, double aInkWidth = 0);
    // The same; with aPropagate, the default masters of the font's composites that place this
    // layer's glyph move that member back, so they keep their look. Only a real bool chooses this
    // form: a number in third place is the ink width above.
    template <std::same_as<bool> TBool> void InitMetrics(double aLSB, double aAW, TBool aPropagate) {
        InitMetricsOnBox(aLSB, aAW, aPropagate, false);
    }
    // As InitMetrics on the point box, as hmtx states the side bearing.
    void InitHmtxMetrics(double aLSB, double aAW, bool aPropagate = false) {
        InitMetricsOnBox(aLSB, aAW, aPropagate, true);
    }
    // Keeps aLSB, the left side bearing the older project form states, for FixLSB to apply once
    // the outline is complete; only the advance is set now.
    void InitMetricsInk13(double aLSB, double aAW);
    bool HasLegacyInk13LSB() const { return fHasLegacyInk13LSB; }
    double LegacyInk13LSB() const { return fLegacyInk13LSB; }
    // Applies the kept bearing (InitMetrics with propagation, the advance kept); nothing without
    // one.
    void FixLSB();
    // The upright left side bearing becomes aLSB by moving the outline; the advance grows by as
    // much, so the right side bearing stays.
    void SetLSBValueInk14(double aLSB);
    // Changes the advance to give that upright right side bearing.
    void SetRSBValueInk14(double aRSB);
    // Moves the vertical origin to that top side bearing; the bottom side bearing stays.
    void SetTSBValueInk14(double aTSB);
    // Changes the vertical advance to give that bottom side bearing.
    void SetBSBValueInk14(double aBSB);
    // Both horizontal side bearings: the left by moving the outline, the right through the advance.
    void InitSB(int aLSB, int aRSB);
    void SetVerticalOffset(double aValue);
    // The vertical origin lies aTSB above the ink's top (aInkTop, the largest y; without an ink
    // box the value given stands); aAH is the advance height.
    void InitVerticalMetrics(double aTSB, double aAH, double aInkTop);
    // The vertical origin at aOffset, and the advance height as given (not clamped).
    void InitVerticalMetricsOffset(double aOffset, double aAH) {
        fVerticalOffset = aOffset;
        fAH = aAH;
    }
    // Variation deltas of the phantom points: origin, advance width, vertical origin and advance
    // height move by these amounts, without clamping.
    void VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset,
               double aDeltaVerAdvHgt);
    // The integer left side bearing and advance of both are equal.
    bool EqualHorizontal(const TOutlineMetrics& aOther) const {
        return GetIntValueLSB() == aOther.GetIntValueLSB() && GetIntValueAW() == aOther.GetIntValueAW();
    }
    bool EqualHorizontalSlanted(const TOutlineMetrics& aOther) const {
        return IntValueLSBSlanted() == aOther.IntValueLSBSlanted() &&
               GetIntValueAW() == aOther.GetIntValueAW();
    }

    // ---- Stream forms (outlinestreams.cpp).
    // Origin, advance, vertical origin and advance height (Singles before version 19, Doubles
    // from it), then the expression block (read from aVersion 6), then from version 19 the
    // stored side bearings as Doubles.
    // Reading answers whether the side bearings were there; a cut stream raises FontException
    // and changes nothing.
    void SaveToStreamInk14(foundation::TStream& aStream) const;
    bool LoadFromStreamInk14(foundation::TStream& aStream, int aVersion);
    // The six layer expressions (UTF-16, native counts) and the six targets.
    void SaveExpressionBlock(foundation::TStream& aStream) const;
    void LoadExpressionBlock(foundation::TStream& aStream);
    // The stored values as they stand, for the readers and the undo records.
    void SetStoredValues(double aHorizontalOffset, double aAW, double aLSB, double aRSB,
                         double aVerticalOffset, double aAH) {
        fHorizontalOffset = aHorizontalOffset;
        fAW = aAW;
        fLSB = aLSB;
        fRSB = aRSB;
        fVerticalOffset = aVerticalOffset;
        fAH = aAH;
    }

private:
    void TellParent() const;
    // The layer's outline draws something and its boxes can be read.
    bool Measured() const;
    void InitMetricsOnBox(double aLSB, double aAW, bool aPropagate, bool aPointBox);
    // Composites placing this layer's glyph move it by -aDiffX (the default master only: the
    // composites' members are placed in theirs).
    void PropagateMove(double aDiffX) const;
    // Keeps the given bearings of a layer that draws nothing in step with its advance.
    void KeepUnmeasured(double aLSB, double aInkWidth);

    TBaseGlyphLayer* fParent;
    TMetricExpressions fExpressions;
    double fAW = 0, fHorizontalOffset = 0, fVerticalOffset = 0, fAH = 0;
    // The bearings of a layer that draws nothing.
    double fLSB = 0, fRSB = 0;
    double fLegacyInk13LSB = 0;
    bool fHasLegacyInk13LSB = false;
};

} // namespace fontengine
