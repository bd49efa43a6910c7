/*
 * Answers metric queries for one layer by combining the outline's boxes with the stored origin and
 * advances, and turns a wanted bearing back into changes of those values. Box queries use the
 * outline's own boxes when they are current and otherwise measure a temporary decomposition. The
 * horizontal bearings are left to the layer's metrics object, while the vertical ones are worked
 * out here from the ink box. The vertical setters therefore read the current bearing before they
 * change the origin or advance it depends on.
 */
#include "fontengine/outlines/layermetrics.h"

namespace fontengine {

namespace {

// Copies the outline in place, with zero offsets and unit scales. A layer with neither a simple
// nor a composite outline leaves contours as it was passed in.
void Decompose(const TBaseGlyphLayer& aLayer, const IGlyphLayerHost& aGlyph, TOutlineContours& contours) {
    if (const TOutlineSimple* simple = aLayer.GetOutlineSimple())
        simple->ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false);
    else if (const TOutlineComposite* composite = aLayer.GetOutlineComposite())
        composite->ConvertToSimple(contours, 0, 0, 1, 1, 0, 0, false, aLayer.OutlineSource(&aGlyph));
}

} // namespace

// The outline's own boxes, kept up to date by the outline; decomposed here only while they
// cannot be measured (the glyph still loading, an outline outside a layer).
TDoubleRect TLayerMetricsAccess::BoundingBoxInk() const {
    if (const TOutlineBase* outline = fLayer->Outline()) {
        const TDoubleRect box = outline->BoundingBoxInk();
        // The flag is tested after the box is read, since reading gives the outline its chance to
        // update; if it is still outdated, the value is dropped.
        if (!outline->BoundingBoxesOutdated()) return box;
    }
    TOutlineContours contours;
    Decompose(*fLayer, *fGlyph, contours);
    return contours.CalculateContourVisualBoundings();
}

TDoubleRect TLayerMetricsAccess::BoundingBoxRevSlanted() const {
    if (const TOutlineBase* outline = fLayer->Outline()) {
        const TDoubleRect box = outline->BoundingBoxRevSlanted();
        if (!outline->BoundingBoxesOutdated()) return box;
    }
    // The font's italic angle is in degrees.
    const double angle = fGlyph->FontItalicAngle();
    // Without a slant the upright box is the ink box, so the second measurement is spared.
    if (angle == 0) return BoundingBoxInk();
    TOutlineContours contours;
    Decompose(*fLayer, *fGlyph, contours);
    return contours.CalculateContourRevSlantedBoundings(angle * 0.017453292519943295);
}

double TLayerMetricsAccess::ValueLSBSlanted() const {
    return fLayer->Metrics().ValueLSBSlanted();
}

double TLayerMetricsAccess::ValueRSBSlanted() const {
    return fLayer->Metrics().ValueRSBSlanted();
}

// Bottom is the largest y: an origin at 880 and ink reaching 700 give 180.
double TLayerMetricsAccess::ValueTSB() const {
    return fLayer->Metrics().VerticalOffset() - BoundingBoxInk().Bottom;
}

double TLayerMetricsAccess::ValueBSB() const {
    const TOutlineMetrics& metrics = fLayer->Metrics();
    // The advance runs downward from the origin. With origin 880, advance 1000 and lowest ink at
    // -50, its end is at -120 and the bearing is 70.
    return BoundingBoxInk().Top - (metrics.VerticalOffset() - metrics.AH());
}

void TLayerMetricsAccess::MoveOutline(double aDiffX, double aDiffY) {
    if (TOutlineBase* outline = fLayer->Outline()) outline->MoveOutline(aDiffX, aDiffY);
}

void TLayerMetricsAccess::SetLSBValueInk14(double aValue) {
    fLayer->Metrics().SetLSBValueInk14(aValue);
}

void TLayerMetricsAccess::SetRSBValueInk14(double aValue) {
    fLayer->Metrics().SetRSBValueInk14(aValue);
}

void TLayerMetricsAccess::InitAW(double aValue) {
    fLayer->Metrics().InitAW(aValue);
}

void TLayerMetricsAccess::ApplyHorizontalOffset(double aOffset) {
    MoveOutline(aOffset, 0);
}

void TLayerMetricsAccess::SetTSBValueInk14(double aValue) {
    // The new origin, and an advance that keeps the bottom side bearing.
    TOutlineMetrics& metrics = fLayer->Metrics();
    // Taken before the origin moves. For origin 880, advance 1000 and bearing 180, a wanted 200
    // gives 20, so origin 900 and advance 1020; the end stays at -120.
    const double diff = aValue - ValueTSB();
    metrics.SetVerticalOffset(metrics.VerticalOffset() + diff);
    metrics.InitVerticalMetricsOffset(metrics.VerticalOffset(), metrics.AH() + diff);
}

void TLayerMetricsAccess::SetBSBValueInk14(double aValue) {
    TOutlineMetrics& metrics = fLayer->Metrics();
    metrics.InitVerticalMetricsOffset(metrics.VerticalOffset(), metrics.AH() + aValue - ValueBSB());
}

void TLayerMetricsAccess::InitAH(double aValue) {
    TOutlineMetrics& metrics = fLayer->Metrics();
    metrics.InitVerticalMetricsOffset(metrics.VerticalOffset(), aValue);
}

// The advance is kept, so raising the origin by 10 adds 10 to the top bearing and takes 10 from
// the bottom one.
void TLayerMetricsAccess::SetVerticalOffset(double aValue) {
    TOutlineMetrics& metrics = fLayer->Metrics();
    metrics.InitVerticalMetricsOffset(aValue, metrics.AH());
}

} // namespace fontengine
