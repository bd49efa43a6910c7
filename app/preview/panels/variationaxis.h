// The axis slider panel: one row per used axis of a variable font, each with a caption, a slider
// and a number field. It shows a location in design-space coordinates and reports every change the
// user makes as the complete coordinate list; it never touches the font model.
#pragma once

#include "fontengine/base/fontdatatypes.h"
#include "fontengine/variations/fontmasters.h"

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace fontengine {
class TVariationAxes;
class TVariationAxis;
} // namespace fontengine

namespace app {

// Re-entrancy guard of the box: showing a location, or reporting a user change.
enum class TUpdateStatus { usIdle, usUpdatingUI, usUpdatingValues };

// The slider of one axis works in whole steps of 1 / Factor design unit.
struct TVariationSliderScale {
    int Factor = 1;
    int Low = 0, High = 0;
    int LineSize = 0, PageSize = 0;

    // 1, 10, 100 or 1000: enough steps for at least 256 positions, never more than 1000 a unit.
    static TVariationSliderScale ForRange(double aMin, double aMax);
    // The nearest position, halves to even.
    int PositionOf(double aValue) const;
    double ValueOf(int aPosition) const { return double(aPosition) / Factor; }
};

// "Weight [100 - 900] (400)": the default name, the range and the default in design space.
std::string VariationAxisCaption(const fontengine::TVariationAxis& aAxis);

class TVariationBox;

class TVariationPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int cRowHeight = 52;

    explicit TVariationPanel(QWidget* aParent = nullptr);
    void Initialize(TVariationBox* aVariationBox);
    void SetAxis(const fontengine::TVariationAxis& aVariationAxis, double aValue);

    std::function<void()> OnValueChanged;
    QLabel* Label() const { return fLabel; }
    QSlider* Trackbar() const { return fTrackbar; }
    QDoubleSpinBox* Edit() const { return fEdit; }
    int Factor() const { return fFactor; }
    void LayoutRow();

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void TrackbarChanged(int aPosition);
    void EditChanged(double aValue);
    int Scaled(int aSize) const;

    TVariationBox* fVariationBox = nullptr;
    QLabel* fLabel = nullptr;
    QSlider* fTrackbar = nullptr;
    QDoubleSpinBox* fEdit = nullptr;
    int fPosition = 0;
    int fFactor = 1;
};

// The rows of the box, one per axis by its location index; the box's layout owns them.
using TVariationPanels = std::vector<TVariationPanel*>;

class TVariationBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TVariationBox(QWidget* aParent = nullptr);

    // The tuple is shown at its design-space coordinates, extrapolation allowed.
    void SetData(const fontengine::TVarTuple& aTuple, const fontengine::TVariationAxes* aVariationAxes);
    // Ignored while the box is busy, for instance when called from its own report.
    void SetData(const fontengine::TVarCoordinates& aCoordinates,
                 const fontengine::TVariationAxes* aVariationAxes);
    // The rows stay for the next SetData.
    void HideData();
    void ReinitDPIAwareness();

    // After every user change, with one value per used axis; the list lives for the call only.
    fontengine::TCoordinatesChangedEvent OnCoordinatesChanged;

    TUpdateStatus UpdateStatus() const { return fUpdateStatus; }
    int RowCount() const { return int(fVariationPanels.size()); }
    TVariationPanel* Row(int aIndex) const { return fVariationPanels.at(size_t(aIndex)); }
    QWidget* MainPanel() const { return fMainPanel; }
    // Scales a size given at 96 dots per inch to the box's resolution.
    int Scaled(int aSize) const;

protected:
    void wheelEvent(QWheelEvent* aEvent) override;

private:
    friend class TVariationPanel;
    TVariationPanel& AddRow();
    void RowChanged();
    void SetStackHeight(int aHeight);

    QWidget* fMainPanel = nullptr;
    QVBoxLayout* fStack = nullptr;
    TVariationPanels fVariationPanels;
    TUpdateStatus fUpdateStatus = TUpdateStatus::usIdle;
};

} // namespace app
