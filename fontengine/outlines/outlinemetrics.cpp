#include "fontengine/outlines/outlinemetrics.h"

#include "fontengine/outlines/glyphlayers.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

constexpr double cSame = 1e-4;

} // namespace

TOutlineMetrics& TOutlineMetrics::operator=(const TOutlineMetrics& aSource) {
    if (this == &aSource) return *this;
    fExpressions = aSource.fExpressions;
    fAW = aSource.fAW;
    fAH = aSource.fAH;
    fHorizontalOffset = aSource.fHorizontalOffset;
    fVerticalOffset = aSource.fVerticalOffset;
    fLSB = aSource.fLSB;
    fRSB = aSource.fRSB;
    return *this;
}

bool TOutlineMetrics::Measured() const {
    const TOutlineBase* outline = fParent ? fParent->Outline() : nullptr;
    if (!outline || !outline->GetHasOutlines()) return false;
    // While its glyph loads, an outline's boxes wait: the given bearings stand until then.
    outline->BoundingBoxInk();
    return !outline->BoundingBoxesOutdated();
}

TDoubleRect TOutlineMetrics::InkBox() const {
    return Measured() ? fParent->Outline()->BoundingBoxInk() : TDoubleRect{};
}

TDoubleRect TOutlineMetrics::RevSlantedBox() const {
    return Measured() ? fParent->Outline()->BoundingBoxRevSlanted() : TDoubleRect{};
}

TDoubleRect TOutlineMetrics::PointBox() const {
    return Measured() ? fParent->Outline()->BoundingBox() : TDoubleRect{};
}

double TOutlineMetrics::ValueLSB() const {
    return Measured() ? InkBox().Left - fHorizontalOffset : fLSB;
}

double TOutlineMetrics::ValueRSB() const {
    return Measured() ? fHorizontalOffset + fAW - InkBox().Right : fRSB;
}

double TOutlineMetrics::ValueLSBSlanted() const {
    return Measured() ? RevSlantedBox().Left - fHorizontalOffset : fLSB;
}

double TOutlineMetrics::ValueRSBSlanted() const {
    return Measured() ? fHorizontalOffset + fAW - RevSlantedBox().Right : fRSB;
}

double TOutlineMetrics::ValueTSB() const {
    return fVerticalOffset - InkBox().Bottom;
}

double TOutlineMetrics::ValueBSB() const {
    return fAH - fVerticalOffset + InkBox().Top;
}

int32_t TOutlineMetrics::IntValueHmtxLSB() const {
    return Measured() ? RoundHalfUp(PointBox().Left - fHorizontalOffset) : RoundHalfUp(fLSB);
}

int32_t TOutlineMetrics::IntValueHmtxRSB() const {
    return Measured() ? RoundHalfUp(fHorizontalOffset + fAW - PointBox().Right) : RoundHalfUp(fRSB);
}

int32_t TOutlineMetrics::IntValueHmtxTSB() const {
    return RoundHalfUp(fVerticalOffset - PointBox().Bottom);
}

int32_t TOutlineMetrics::IntValueHmtxBSB() const {
    return RoundHalfUp(fAH - fVerticalOffset + PointBox().Top);
}

void TOutlineMetrics::KeepUnmeasured(double aLSB, double aInkWidth) {
    fLSB = aLSB;
    fRSB = fAW - aLSB - aInkWidth;
}

void TOutlineMetrics::InitAW(double aAW) {
    const double ink = fAW - fLSB - fRSB;
    fAW = aAW < 0 ? 0 : aAW;
    KeepUnmeasured(fLSB, ink);
}

void TOutlineMetrics::InitAH(double aAH) {
    fAH = aAH < 0 ? 0 : aAH;
}

void TOutlineMetrics::ApplyHorizontalOffset(double aOffset) {
    const double diff = aOffset - fHorizontalOffset;
    if (std::fabs(diff) <= cSame) return;
    if (TOutlineBase* outline = fParent ? fParent->Outline() : nullptr) outline->MoveOutline(diff, 0);
}

void TOutlineMetrics::InitMetrics(double aLSB, double aAW, double aInkWidth) {
    if (Measured()) {
        ApplyHorizontalOffset(fHorizontalOffset + aLSB - ValueLSB());
        InitAW(aAW);
        return;
    }
    fAW = aAW < 0 ? 0 : aAW;
    KeepUnmeasured(aLSB, aInkWidth);
}

void TOutlineMetrics::InitHmtxMetrics(double aLSB, double aAW) {
    if (Measured()) {
        ApplyHorizontalOffset(fHorizontalOffset + aLSB - (PointBox().Left - fHorizontalOffset));
        InitAW(aAW);
        return;
    }
    InitMetrics(aLSB, aAW);
}

void TOutlineMetrics::SetLSBValueInk14(double aLSB) {
    const double diff = aLSB - ValueLSBSlanted();
    if (Measured()) {
        ApplyHorizontalOffset(fHorizontalOffset + diff);
        InitAW(fAW + diff);
        return;
    }
    const double ink = fAW - fLSB - fRSB;
    fAW = std::max(0.0, fAW + diff);
    KeepUnmeasured(aLSB, ink);
}

void TOutlineMetrics::SetRSBValueInk14(double aRSB) {
    InitAW(fAW + aRSB - ValueRSBSlanted());
}

void TOutlineMetrics::SetTSBValueInk14(double aTSB) {
    const double diff = aTSB - ValueTSB();
    SetVerticalOffset(fVerticalOffset + diff);
    InitAH(fAH + diff);
}

void TOutlineMetrics::SetBSBValueInk14(double aBSB) {
    InitAH(fAH + aBSB - ValueBSB());
}

void TOutlineMetrics::InitSB(int aLSB, int aRSB) {
    SetLSBValueInk14(aLSB);
    InitAW(aLSB + InkBox().GetWidth() + aRSB);
}

void TOutlineMetrics::SetVerticalOffset(double aValue) {
    if (std::fabs(aValue - fVerticalOffset) > cSame) fVerticalOffset = aValue;
}

void TOutlineMetrics::InitVerticalMetrics(double aTSB, double aAH, double aInkTop) {
    fVerticalOffset = (Measured() ? InkBox().Bottom : aInkTop) + aTSB;
    fAH = aAH;
}

void TOutlineMetrics::VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset,
                            double aDeltaVerAdvHgt) {
    fHorizontalOffset += aDeltaHorOffset;
    fAW += aDeltaHorAdvWth;
    fRSB += aDeltaHorAdvWth;
    fVerticalOffset += aDeltaVerOffset;
    fAH += aDeltaVerAdvHgt;
}

} // namespace fontengine
