// The horizontal metrics of one glyph layer: advance width and side bearings in font units.
#pragma once

#include "fontengine/model/base/fontdatatypes.h"

#include <array>
#include <string>

namespace foundation {
class TStream;
}

namespace fontengine {

// Where a metric's expression comes from: the glyph's (shared by all layers), the layer's own, or
// none (the value stands).
enum TExpressionTarget : uint8_t { etGlyph, etLayer, etValue };

// The six metrics in the order LSB, RSB, AW, TSB, BSB, AH.
struct TMetricExpressions {
    std::array<TExpressionTarget, 6> Targets{etGlyph, etGlyph, etGlyph, etGlyph, etGlyph, etGlyph};
    // A layer's expression keeps a leading marker character before the text evaluated.
    std::array<std::string, 6> LayerExpressions;
    // Set by the last update of the linked metrics.
    std::array<bool, 6> Valid{true, true, true, true, true, true};
};

class TOutlineMetrics {
public:
    TMetricExpressions& Expressions() { return fExpressions; }
    const TMetricExpressions& Expressions() const { return fExpressions; }

    double AW() const { return fAW; }
    double LSB() const { return fLSB; }
    double RSB() const { return fRSB; }
    int32_t GetIntValueAW() const { return RoundHalfUp(fAW); }
    int32_t GetIntValueLSB() const { return RoundHalfUp(fLSB); }
    int32_t GetIntValueRSB() const { return RoundHalfUp(fRSB); }
    // A negative advance becomes 0; the right side bearing follows the advance.
    void InitAW(double aAW) {
        double ink = fAW - fLSB - fRSB;
        fAW = aAW < 0 ? 0 : aAW;
        fRSB = fAW - fLSB - ink;
    }
    // Sets the side bearings of an ink box starting at aLSB and aInkWidth wide, then the advance.
    void InitMetrics(double aLSB, double aAW, double aInkWidth = 0) {
        fLSB = aLSB;
        fAW = aAW < 0 ? 0 : aAW;
        fRSB = fAW - aLSB - aInkWidth;
    }

    // The vertical origin lies aTSB above the ink's top (aInkTop); aAH is the advance height.
    void InitVerticalMetrics(double aTSB, double aAH, double aInkTop) {
        fVerticalOffset = aInkTop + aTSB;
        fAH = aAH;
    }
    double HorizontalOffset() const { return fHorizontalOffset; }
    double VerticalOffset() const { return fVerticalOffset; }
    double AH() const { return fAH; }
    // Variation deltas of the phantom points: origin, advance width, vertical origin and advance
    // height move by these amounts, without clamping.
    void VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset, double aDeltaVerAdvHgt) {
        fHorizontalOffset += aDeltaHorOffset;
        fAW += aDeltaHorAdvWth;
        fRSB += aDeltaHorAdvWth;
        fVerticalOffset += aDeltaVerOffset;
        fAH += aDeltaVerAdvHgt;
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
    TMetricExpressions fExpressions;
    double fAW = 0, fLSB = 0, fRSB = 0;
    double fHorizontalOffset = 0, fVerticalOffset = 0, fAH = 0;
};

} // namespace fontengine
