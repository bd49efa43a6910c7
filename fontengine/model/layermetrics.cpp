/*
 * Measures the side bearings of one glyph layer from its outline and sets them by moving the
 * outline or changing the stored metrics. Boxes are taken anew at each call, so a setter must read
 * the old values it needs before it changes anything. Horizontal changes end in SyncHorizontal,
 * which stores the left bearing and ink width as the outline now has them. In these boxes Bottom
 * is the upper edge and Top the lower one.
 */
#include "fontengine/model/layermetrics.h"

#include "fontengine/model/fontcontainer.h"

namespace fontengine {

namespace {

void Decompose(const TBaseGlyphLayer& aLayer, const TGlyphContainer& aGlyph, TOutlineContours& contours) {
    if (const TOutlineSimple* simple = aLayer.GetOutlineSimple())
        simple->ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false);
    else if (const TOutlineComposite* composite = aLayer.GetOutlineComposite())
        composite->ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false, aLayer.OutlineSource(&aGlyph));
}

} // namespace

TDoubleRect TLayerMetricsAccess::BoundingBoxInk() const {
    TOutlineContours contours;
    Decompose(*fLayer, *fGlyph, contours);
    return contours.CalculateContourVisualBoundings();
}

TDoubleRect TLayerMetricsAccess::BoundingBoxRevSlanted() const {
    const double angle = fGlyph->FontContainer().ItalicAngle();
    if (angle == 0) return BoundingBoxInk();
    TOutlineContours contours;
    Decompose(*fLayer, *fGlyph, contours);
    return contours.CalculateContourRevSlantedBoundings(angle);
}

double TLayerMetricsAccess::ValueLSBSlanted() const {
    return BoundingBoxRevSlanted().Left - fLayer->Metrics().HorizontalOffset();
}

double TLayerMetricsAccess::ValueRSBSlanted() const {
    return fLayer->Metrics().AW() - (BoundingBoxRevSlanted().Right - fLayer->Metrics().HorizontalOffset());
}

double TLayerMetricsAccess::ValueTSB() const {
    return fLayer->Metrics().VerticalOffset() - BoundingBoxInk().Bottom;
}

// Measured from the lower end of the advance: with origin 880, height 1000 and the lowest ink at
// -100, it is -100 - (880 - 1000) = 20.
double TLayerMetricsAccess::ValueBSB() const {
    const TOutlineMetrics& metrics = fLayer->Metrics();
    return BoundingBoxInk().Top - (metrics.VerticalOffset() - metrics.AH());
}

void TLayerMetricsAccess::SyncHorizontal(double aAW) {
    const TDoubleRect box = BoundingBoxRevSlanted();
    const double origin = fLayer->Metrics().HorizontalOffset();
    fLayer->Metrics().InitMetrics(box.Left - origin, aAW, box.Right - box.Left);
}

void TLayerMetricsAccess::MoveOutline(double aDiffX, double aDiffY) {
    if (TOutlineSimple* simple = fLayer->GetOutlineSimple())
        simple->Contours().Move(aDiffX, aDiffY);
    else if (TOutlineComposite* composite = fLayer->GetOutlineComposite())
        for (int i = 0; i < composite->Members().Count(); ++i)
            composite->Members().Get(i).Move(aDiffX, aDiffY);
    SyncHorizontal(ValueAW());
}

// The advance grows by the shift, so the right bearing stays: going from 50 to 70 with advance 600
// moves the outline by 20 and gives 620. The new advance is worked out first and stored last,
// because MoveOutline syncs with the old one.
void TLayerMetricsAccess::SetLSBValueInk14(double aValue) {
    const double diff = aValue - ValueLSBSlanted();
    const double aw = ValueAW() + diff;
    MoveOutline(diff, 0);
    SyncHorizontal(aw);
}

// The outline stays put; the advance alone takes up the difference.
void TLayerMetricsAccess::SetRSBValueInk14(double aValue) {
    SyncHorizontal(ValueAW() + aValue - ValueRSBSlanted());
}

void TLayerMetricsAccess::InitAW(double aValue) {
    SyncHorizontal(aValue < 0 ? 0 : aValue);
}

void TLayerMetricsAccess::ApplyHorizontalOffset(double aOffset) {
    MoveOutline(aOffset, 0);
}

void TLayerMetricsAccess::SetTSBValueInk14(double aValue) {
    const double bsb = ValueBSB();
    const double top = BoundingBoxInk().Bottom;
    const TDoubleRect box = BoundingBoxInk();
    // The new origin and an advance that keeps the bottom side bearing.
    const double origin = top + aValue;
    // With top 700, lowest ink -100, bottom bearing 20 and a new value of 200, the origin is 900
    // and the height 900 + 100 + 20 = 1020.
    fLayer->Metrics().InitVerticalMetrics(aValue, origin - box.Top + bsb, top);
}

void TLayerMetricsAccess::SetBSBValueInk14(double aValue) {
    const TOutlineMetrics& metrics = fLayer->Metrics();
    const double top = BoundingBoxInk().Bottom;
    fLayer->Metrics().InitVerticalMetrics(metrics.VerticalOffset() - top,
                                          metrics.VerticalOffset() - BoundingBoxInk().Top + aValue, top);
}

void TLayerMetricsAccess::InitAH(double aValue) {
    const TOutlineMetrics& metrics = fLayer->Metrics();
    const double top = BoundingBoxInk().Bottom;
    fLayer->Metrics().InitVerticalMetrics(metrics.VerticalOffset() - top, aValue, top);
}

// The height stays, so the top and bottom bearings change by opposite amounts.
void TLayerMetricsAccess::SetVerticalOffset(double aValue) {
    const double top = BoundingBoxInk().Bottom;
    fLayer->Metrics().InitVerticalMetrics(aValue - top, fLayer->Metrics().AH(), top);
}

} // namespace fontengine
