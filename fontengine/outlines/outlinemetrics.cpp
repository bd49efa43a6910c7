/*
 * Derives side bearings from the outline's boxes, and turns requested bearings into outline moves
 * and advance changes. Measured decides for each bearing whether the outline answers or a stored
 * fallback does. The horizontal setters work out a difference from the current bearing, then pass
 * it to ApplyHorizontalOffset, InitAW or both. Setters report through Changed, while assignment,
 * Clear, InitVerticalMetrics and VFInc write the fields silently.
 */
#include "fontengine/outlines/outlinemetrics.h"

#include "fontengine/outlines/glyphlayers.h"

#include "foundation/strings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fontengine {

namespace {

// Differences up to this size count as no change, so rounding residue neither moves the outline
// nor notifies.
constexpr double cSame = 1e-4;

} // namespace

// Needs a parent: Changed tests the pointer before calling, because it is dereferenced here.
void TOutlineMetrics::TellParent() const {
    if (&std::as_const(*fParent).Metrics() == this) fParent->MetricsChanged();
}

TOutlineMetrics& TOutlineMetrics::operator=(const TOutlineMetrics& aSource) {
    if (this == &aSource) return *this;
    // Copied member by member, since assigning the whole struct would overwrite Valid as well.
    fExpressions.Targets = aSource.fExpressions.Targets;
    fExpressions.LayerExpressions = aSource.fExpressions.LayerExpressions;
    fAW = aSource.fAW;
    fAH = aSource.fAH;
    fHorizontalOffset = aSource.fHorizontalOffset;
    fVerticalOffset = aSource.fVerticalOffset;
    fLSB = aSource.fLSB;
    fRSB = aSource.fRSB;
    return *this;
}

void TOutlineMetrics::Clear() {
    fHorizontalOffset = fAW = fVerticalOffset = fAH = 0;
    // The stored bearings go with the advance; left at 50 and 50, they would make the next InitAW
    // work out an ink width of -100.
    fLSB = fRSB = 0;
}

void TOutlineMetrics::ClearExpressions() {
    fExpressions.LayerExpressions.Clear();
}

void TOutlineMetrics::SetTarget(int aIndex, TExpressionTarget aTarget) {
    TExpressionTarget& stored = fExpressions.Targets.at(size_t(aIndex));
    if (aTarget == stored) return;
    stored = aTarget == etReset ? etValue : aTarget;
    Changed();
}

void TOutlineMetrics::SetExpression(int aIndex, std::string_view aText) {
    // Read through the const accessor: the other one would allocate the six texts even when
    // nothing changes. It also checks the index for the unchecked write below.
    const std::string& stored = std::as_const(fExpressions.LayerExpressions).at(size_t(aIndex));
    std::string text = foundation::Trim(aText);
    if (text == stored) return;
    fExpressions.LayerExpressions[size_t(aIndex)] = std::move(text);
    Changed();
}

bool TOutlineMetrics::Measured() const {
    const TOutlineBase* outline = fParent ? fParent->Outline() : nullptr;
    if (!outline || !outline->GetHasOutlines()) return false;
    // While its glyph loads, an outline's boxes wait: the given bearings stand until then.
    outline->BoundingBoxInk();
    // The box read above is discarded; it gives the outline the chance to update its boxes, so if
    // they are still outdated they cannot be used yet.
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

// Once measured, the boxes are read from the outline without asking again.
double TOutlineMetrics::ValueLSB() const {
    return Measured() ? fParent->Outline()->BoundingBoxInk().Left - fHorizontalOffset : fLSB;
}

double TOutlineMetrics::ValueRSB() const {
    // With origin 10, advance 500 and ink ending at 460 this gives 50; ink reaching past the
    // advance gives a negative bearing.
    return Measured() ? fHorizontalOffset + fAW - fParent->Outline()->BoundingBoxInk().Right : fRSB;
}

double TOutlineMetrics::ValueLSBSlanted() const {
    return Measured() ? fParent->Outline()->BoundingBoxRevSlanted().Left - fHorizontalOffset : fLSB;
}

double TOutlineMetrics::ValueRSBSlanted() const {
    return Measured() ? fHorizontalOffset + fAW - fParent->Outline()->BoundingBoxRevSlanted().Right : fRSB;
}

double TOutlineMetrics::ValueTSB() const {
    // Bottom is the largest y, so origin 800 and ink up to 700 give 100. There is no stored
    // fallback: without ink the result is the vertical origin itself.
    return fVerticalOffset - InkBox().Bottom;
}

double TOutlineMetrics::ValueBSB() const {
    return fAH - fVerticalOffset + InkBox().Top;
}

int32_t TOutlineMetrics::IntValueHmtxLSB() const {
    // Only the difference is rounded: 10.6 - 0.4 gives 10, where rounding both parts first would
    // give 11.
    return Measured() ? RoundHalfUp(fParent->Outline()->BoundingBox().Left - fHorizontalOffset)
                      : RoundHalfUp(fLSB);
}

int32_t TOutlineMetrics::IntValueHmtxRSB() const {
    return Measured() ? RoundHalfUp(fHorizontalOffset + fAW - fParent->Outline()->BoundingBox().Right)
                      : RoundHalfUp(fRSB);
}

int32_t TOutlineMetrics::IntValueHmtxTSB() const {
    return RoundHalfUp(fVerticalOffset - PointBox().Bottom);
}

int32_t TOutlineMetrics::IntValueHmtxBSB() const {
    return RoundHalfUp(fAH - fVerticalOffset + PointBox().Top);
}

void TOutlineMetrics::KeepUnmeasured(double aLSB, double aInkWidth) {
    fLSB = aLSB;
    // Uses fAW, so a new advance must be stored before this is called.
    fRSB = fAW - aLSB - aInkWidth;
}

void TOutlineMetrics::InitAW(double aAW) {
    const double value = aAW < 0 ? 0 : aAW;
    if (std::fabs(value - fAW) <= cSame) return;
    // Taken before the advance changes, so the right bearing absorbs the difference: 500 with
    // bearings 50 and 50 holds 400 of ink, and an advance of 600 makes the right one 150.
    const double ink = fAW - fLSB - fRSB;
    fAW = value;
    KeepUnmeasured(fLSB, ink);
    Changed();
}

void TOutlineMetrics::InitAH(double aAH) {
    const double value = aAH < 0 ? 0 : aAH;
    if (std::fabs(value - fAH) <= cSame) return;
    fAH = value;
    Changed();
}

void TOutlineMetrics::ApplyHorizontalOffset(double aOffset) {
    const double diff = aOffset - fHorizontalOffset;
    if (std::fabs(diff) <= cSame) return;
    // fHorizontalOffset is not written here; aOffset serves only to work out the distance.
    if (TOutlineBase* outline = fParent ? fParent->Outline() : nullptr) outline->MoveOutline(diff, 0);
    Changed();
}

void TOutlineMetrics::InitMetrics(double aLSB, double aAW, double aInkWidth) {
    if (Measured()) {
        // The origin cancels out in the call, leaving aLSB - ValueLSB(): a bearing of 30 that
        // should be 50 moves the outline by 20. aInkWidth plays no part on this path.
        ApplyHorizontalOffset(fHorizontalOffset + aLSB - ValueLSB());
        InitAW(aAW);
        return;
    }
    fAW = aAW < 0 ? 0 : aAW;
    KeepUnmeasured(aLSB, aInkWidth);
    Changed();
}

void TOutlineMetrics::InitMetricsOnBox(double aLSB, double aAW, bool aPropagate, bool aPointBox) {
    if (!Measured()) {
        // With no box to align there is no move to propagate, and the ink width defaults to 0.
        InitMetrics(aLSB, aAW);
        return;
    }
    const double left = (aPointBox ? PointBox() : InkBox()).Left - fHorizontalOffset;
    const double diff = aLSB - left;
    if (std::fabs(diff) > cSame) {
        ApplyHorizontalOffset(fHorizontalOffset + diff);
        if (aPropagate) PropagateMove(diff);
    }
    InitAW(aAW);
}

void TOutlineMetrics::InitMetricsInk13(double aLSB, double aAW) {
    fLegacyInk13LSB = aLSB;
    fHasLegacyInk13LSB = true;
    InitAW(aAW);
}

void TOutlineMetrics::FixLSB() {
    if (!fHasLegacyInk13LSB) return;
    // Lowered before the bearing is applied, because InitMetrics may notify and a nested call must
    // not apply it again.
    fHasLegacyInk13LSB = false;
    InitMetrics(fLegacyInk13LSB, fAW, true);
}

void TOutlineMetrics::SetLSBValueInk14(double aLSB) {
    // Worked out once, before the move changes the measured bearing. Going from 50 to 70 shifts
    // the ink by 20 and widens an advance of 500 to 520, so the right bearing stands.
    const double diff = aLSB - ValueLSBSlanted();
    if (Measured()) {
        ApplyHorizontalOffset(fHorizontalOffset + diff);
        InitAW(fAW + diff);
        return;
    }
    const double ink = fAW - fLSB - fRSB;
    fAW = std::max(0.0, fAW + diff);
    KeepUnmeasured(aLSB, ink);
    Changed();
}

void TOutlineMetrics::SetRSBValueInk14(double aRSB) {
    // The right bearing grows one for one with the advance, so adding the shortfall reaches it,
    // unless the sum is negative and InitAW makes it 0.
    InitAW(fAW + aRSB - ValueRSBSlanted());
}

void TOutlineMetrics::SetTSBValueInk14(double aTSB) {
    const double diff = aTSB - ValueTSB();
    // Origin and height grow by the same amount, so their difference, and with it the bottom
    // bearing, stays: 800 and 1000 become 820 and 1020.
    SetVerticalOffset(fVerticalOffset + diff);
    InitAH(fAH + diff);
}

void TOutlineMetrics::SetBSBValueInk14(double aBSB) {
    InitAH(fAH + aBSB - ValueBSB());
}

void TOutlineMetrics::InitSB(int aLSB, int aRSB) {
    SetLSBValueInk14(aLSB);
    // Replaces the advance the line above has set: 50 + 400 + 50 gives 500. Without ink the width
    // is 0 and the two bearings alone make the advance.
    InitAW(aLSB + InkBox().GetWidth() + aRSB);
}

void TOutlineMetrics::SetVerticalOffset(double aValue) {
    if (std::fabs(aValue - fVerticalOffset) <= cSame) return;
    fVerticalOffset = aValue;
    Changed();
}

void TOutlineMetrics::InitVerticalMetrics(double aTSB, double aAH, double aInkTop) {
    // Ink up to 700 and a bearing of 100 put the origin at 800.
    fVerticalOffset = (Measured() ? InkBox().Bottom : aInkTop) + aTSB;
    fAH = aAH;
}

void TOutlineMetrics::VFInc(double aDeltaHorOffset, double aDeltaHorAdvWth, double aDeltaVerOffset,
                            double aDeltaVerAdvHgt) {
    fHorizontalOffset += aDeltaHorOffset;
    fAW += aDeltaHorAdvWth;
    // Follows the advance so that the implied ink width holds: 500 - 50 - 50 and 520 - 50 - 70 are
    // both 400.
    fRSB += aDeltaHorAdvWth;
    fVerticalOffset += aDeltaVerOffset;
    fAH += aDeltaVerAdvHgt;
}

} // namespace fontengine
