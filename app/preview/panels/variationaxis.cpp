/*
 * Shows one row per used axis, with a slider and a number field that follow each other, and
 * reports user changes as a full coordinate list. SetData fills the rows, adding them as needed; a
 * change in a row goes through OnValueChanged to RowChanged, which collects the number fields and
 * calls OnCoordinatesChanged. The box's single fUpdateStatus ties this together: it is busy while
 * rows are filled or a change is reported, and signals or SetData calls that arrive meanwhile are
 * dropped. Initialize has to run before a row is used, which AddRow sees to.
 */
#include "app/preview/panels/variationaxis.h"

#include "fontengine/base/numberformats.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/strings.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app {

using fontengine::FormatFloatValue;

namespace {
constexpr int cEditWidth = 85;
constexpr int cMargin = 16;

// Sets the status for a scope and restores the idle state on every way out.
class TStatusGuard {
public:
    TStatusGuard(TUpdateStatus& aStatus, TUpdateStatus aValue) : fStatus(aStatus) { fStatus = aValue; }
    // It goes back to idle, not to the earlier value, so guards must not nest: each user checks
    // for usIdle before making one.
    ~TStatusGuard() { fStatus = TUpdateStatus::usIdle; }
    TStatusGuard(const TStatusGuard&) = delete;
    TStatusGuard& operator=(const TStatusGuard&) = delete;

private:
    TUpdateStatus& fStatus;
};
} // namespace

// ---- Slider arithmetic -------------------------------------------------------------------------

TVariationSliderScale TVariationSliderScale::ForRange(double aMin, double aMax) {
    TVariationSliderScale scale;
    // Weight 100 to 900 spans 800 and stays at factor 1, with steps of 8 and 80. Width 75 to 125
    // spans 50, so the factor becomes 10 and the slider runs from 750 to 1250. An empty range
    // never reaches 256 and stops at 1000.
    while (scale.Factor * (aMax - aMin) < 256 && scale.Factor < 1000)
        scale.Factor *= 10;
    // Rounding outwards keeps both ends of the axis within reach when they fall between two
    // positions.
    scale.Low = int(std::floor(scale.Factor * aMin));
    scale.High = std::max(scale.Low, int(std::ceil(scale.Factor * aMax)));
    scale.LineSize = (scale.High - scale.Low) / 100;
    scale.PageSize = (scale.High - scale.Low) / 10;
    return scale;
}

int TVariationSliderScale::PositionOf(double aValue) const {
    return int(std::nearbyint(Factor * aValue));
}

std::string VariationAxisCaption(const fontengine::TVariationAxis& aAxis) {
    return foundation::Format("%s [%s - %s] (%s)",
                              {aAxis.Names.DefaultName(), FormatFloatValue(aAxis.DesignSpaceMin(), true),
                               FormatFloatValue(aAxis.DesignSpaceMax(), true),
                               FormatFloatValue(aAxis.DesignSpaceDef(), true)});
}

// ---- Row ---------------------------------------------------------------------------------------

TVariationPanel::TVariationPanel(QWidget* aParent) : QWidget(aParent) {}

int TVariationPanel::Scaled(int aSize) const {
    return fVariationBox ? fVariationBox->Scaled(aSize) : aSize;
}

void TVariationPanel::Initialize(TVariationBox* aVariationBox) {
    fVariationBox = aVariationBox;
    setFixedHeight(Scaled(cRowHeight));
    fLabel = new QLabel(this);
    fTrackbar = new QSlider(Qt::Horizontal, this);
    fTrackbar->setTickPosition(QSlider::NoTicks);
    fEdit = new QDoubleSpinBox(this);
    fEdit->setDecimals(4);
    // The number is reported as typed, inside the axis range or not.
    fEdit->setRange(-1e9, 1e9);
    fEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(fTrackbar, &QSlider::valueChanged, this, &TVariationPanel::TrackbarChanged);
    connect(fEdit, &QDoubleSpinBox::valueChanged, this, &TVariationPanel::EditChanged);
    LayoutRow();
}

void TVariationPanel::resizeEvent(QResizeEvent* aEvent) {
    QWidget::resizeEvent(aEvent);
    LayoutRow();
}

void TVariationPanel::LayoutRow() {
    // A resize can arrive before Initialize has made the children.
    if (!fLabel) return;
    setFixedHeight(Scaled(cRowHeight));
    const int editWidth = Scaled(cEditWidth), margin = Scaled(cMargin);
    // At 96 dots per inch and a width of 400, the slider covers 8 to 291 and the field 299 to 384,
    // which leaves a margin of 16 on the right.
    fLabel->setGeometry(margin, Scaled(4), std::max(0, width() - 2 * margin), Scaled(20));
    fTrackbar->setGeometry(Scaled(8), Scaled(24), std::max(0, width() - editWidth - 2 * margin), Scaled(24));
    fEdit->setGeometry(width() - editWidth - margin, Scaled(24), editWidth, Scaled(24));
}

// Runs while the box is in usUpdatingUI, so the signals raised by the slider and the field below
// are ignored and nothing is reported.
void TVariationPanel::SetAxis(const fontengine::TVariationAxis& aVariationAxis, double aValue) {
    setVisible(true);
    fLabel->setText(QString::fromStdString(VariationAxisCaption(aVariationAxis)));
    const TVariationSliderScale scale =
        TVariationSliderScale::ForRange(aVariationAxis.DesignSpaceMin(), aVariationAxis.DesignSpaceMax());
    fFactor = scale.Factor;
    // When the new range lies wholly above the old one the maximum goes first; raising the minimum
    // past it would squeeze the range to a single position in between.
    if (fTrackbar->maximum() < scale.Low) {
        fTrackbar->setMaximum(scale.High);
        fTrackbar->setMinimum(scale.Low);
    } else {
        fTrackbar->setMinimum(scale.Low);
        fTrackbar->setMaximum(scale.High);
    }
    fTrackbar->setValue(scale.PositionOf(aValue));
    fTrackbar->setSingleStep(scale.LineSize);
    fTrackbar->setPageStep(scale.PageSize);
    fEdit->setValue(aValue);
    fPosition = fTrackbar->value();
}

void TVariationPanel::TrackbarChanged(int aPosition) {
    if (!fVariationBox || fVariationBox->fUpdateStatus != TUpdateStatus::usIdle || aPosition == fPosition)
        return;
    fPosition = aPosition;
    // Setting the field fires EditChanged at once; the busy status makes it return, so one move
    // gives one report. The status also holds during the report, so a SetData called from the
    // handler has no effect. At factor 10, position 755 becomes 75.5.
    TStatusGuard guard(fVariationBox->fUpdateStatus, TUpdateStatus::usUpdatingValues);
    fEdit->setValue(double(aPosition) / fFactor);
    if (OnValueChanged) OnValueChanged();
}

void TVariationPanel::EditChanged(double aValue) {
    if (!fVariationBox || fVariationBox->fUpdateStatus != TUpdateStatus::usIdle) return;
    TStatusGuard guard(fVariationBox->fUpdateStatus, TUpdateStatus::usUpdatingValues);
    // The slider stops at its end for a number outside the axis range while the field keeps it:
    // with 100 to 900, typing 950 leaves the slider at 900 and reports 950.
    fTrackbar->setValue(int(std::nearbyint(fFactor * aValue)));
    if (OnValueChanged) OnValueChanged();
}

// ---- Box ---------------------------------------------------------------------------------------

TVariationBox::TVariationBox(QWidget* aParent) : QScrollArea(aParent) {
    fMainPanel = new QWidget;
    fStack = new QVBoxLayout(fMainPanel);
    fStack->setContentsMargins(0, 0, 0, 0);
    fStack->setSpacing(0);
    fStack->setAlignment(Qt::AlignTop);
    fMainPanel->setFixedHeight(0);
    setWidget(fMainPanel);
    // The panel takes its width from the view, while its height stays what SetStackHeight fixed,
    // so the scroll bar appears once the rows need more room.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setTracking(true);
}

int TVariationBox::Scaled(int aSize) const {
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // A row of 52 becomes 78 at 144 dots per inch.
    return int(std::lround(double(aSize) * dpi / 96));
}

void TVariationBox::wheelEvent(QWheelEvent* aEvent) {
    if (!rect().contains(aEvent->position().toPoint())) {
        aEvent->ignore();
        return;
    }
    // One notch of 120 scrolls 120 pixels, and turning the wheel away from the user moves up. The
    // event is accepted even at the end of the range, so a surrounding view does not start to
    // scroll.
    verticalScrollBar()->setValue(verticalScrollBar()->value() - aEvent->angleDelta().y());
    aEvent->accept();
}

TVariationPanel& TVariationBox::AddRow() {
    auto* row = new TVariationPanel(fMainPanel);
    row->Initialize(this);
    // Rows are only ever appended, so a row's place in the list is the location index of its axis.
    row->OnValueChanged = [this] { RowChanged(); };
    fStack->addWidget(row);
    fVariationPanels.push_back(row);
    return *row;
}

void TVariationBox::SetStackHeight(int aHeight) {
    fMainPanel->setFixedHeight(aHeight);
    fStack->invalidate();
    fMainPanel->updateGeometry();
}

void TVariationBox::SetData(const fontengine::TVarTuple& aTuple,
                            const fontengine::TVariationAxes* aVariationAxes) {
    fontengine::TVarCoordinates coordinates;
    // Without axes the list stays empty and the other overload hides every row.
    if (aVariationAxes) aVariationAxes->SetCoordinates(coordinates, aTuple, true);
    SetData(coordinates, aVariationAxes);
}

void TVariationBox::SetData(const fontengine::TVarCoordinates& aCoordinates,
                            const fontengine::TVariationAxes* aVariationAxes) {
    if (fUpdateStatus != TUpdateStatus::usIdle) return;
    TStatusGuard guard(fUpdateStatus, TUpdateStatus::usUpdatingUI);
    int used = 0;
    if (aVariationAxes) {
        for (int i = 0; i < aVariationAxes->Count(); ++i) {
            const fontengine::TVariationAxis& axis = aVariationAxes->Get(i);
            if (!axis.axisUsed) continue;
            ++used;
            while (axis.LocationIndex() >= RowCount())
                AddRow();
            const int index = axis.LocationIndex();
            // A negative index adds no row and is caught here, as is one beyond the given
            // coordinates. The guard returns the box to idle when this throws.
            if (index < 0 || size_t(index) >= aCoordinates.size())
                throw fontengine::EArgumentOutOfRangeException(
                    foundation::Format("List index out of bounds (%d)", {index}));
            Row(index)->SetAxis(axis, aCoordinates[size_t(index)]);
        }
    }
    // Rows left from a font with more axes are hidden, not deleted. This relies on the used axes
    // having the location indexes 0 to used - 1.
    for (int i = used; i < RowCount(); ++i)
        Row(i)->setVisible(false);
    SetStackHeight(Scaled(TVariationPanel::cRowHeight) * used);
}

void TVariationBox::HideData() {
    SetStackHeight(0);
}

void TVariationBox::ReinitDPIAwareness() {
    for (TVariationPanel* row : fVariationPanels)
        row->LayoutRow();
    // isHidden tells whether the row itself was hidden; isVisible would also be false for every
    // row while a parent is not shown.
    SetStackHeight(Scaled(TVariationPanel::cRowHeight) *
                   int(std::count_if(fVariationPanels.begin(), fVariationPanels.end(),
                                     [](const TVariationPanel* r) { return !r->isHidden(); })));
}

void TVariationBox::RowChanged() {
    fontengine::TVarCoordinates coordinates;
    // Values come from the fields, not the sliders, so they keep their decimals. Hidden rows hold
    // numbers of an earlier font and are skipped.
    for (const TVariationPanel* row : fVariationPanels)
        if (!row->isHidden()) coordinates.push_back(float(row->Edit()->value()));
    if (OnCoordinatesChanged) OnCoordinatesChanged(this, coordinates);
}

} // namespace app
