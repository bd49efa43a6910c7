#include "app/preview/panels/scrollbar.h"

#include <QScrollBar>

namespace app {

int ClampScrollPosition(int aMin, int aMax, int aPage, int aPosition) {
    if (aPosition < aMin) return aMin;
    // A page as large as the range leaves the first position only, never one below it.
    if (aPosition > aMax - aPage + 1) return aMax - aPage + 1 < aMin ? aMin : aMax - aPage + 1;
    return aPosition;
}

int ClampScrollPosition(const QScrollBar& aScrollBar, int aPosition) {
    // The bar's maximum is already the last position: max - page + 1.
    const int page = aScrollBar.pageStep();
    return ClampScrollPosition(aScrollBar.minimum(), aScrollBar.maximum() + page - 1, page, aPosition);
}

TScrollParams SetScrollParams(QScrollBar& aScrollBar, int aMin, int aMax, int aPage, int aSmallChange,
                              int aLargeChange) {
    TScrollParams params;
    params.Min = aMin;
    params.Max = aMax < aMin ? aMin : aMax;
    params.Page = aPage > params.Max ? params.Max : aPage;
    params.SmallChange = aSmallChange;
    params.LargeChange = aLargeChange < aSmallChange ? aSmallChange : aLargeChange;
    const bool wasBlocked = aScrollBar.blockSignals(true);
    const int before = aScrollBar.value();
    if (params.Min == 0 && params.Max == 1) {
        params = {0, 0, 0, params.SmallChange, params.LargeChange, 0, false};
        aScrollBar.setRange(0, 0);
        aScrollBar.setPageStep(0);
        aScrollBar.setValue(0);
    } else {
        params.Position = ClampScrollPosition(params.Min, params.Max, params.Page, before);
        const int last = ClampScrollPosition(params.Min, params.Max, params.Page, params.Max);
        params.Enabled = last > params.Min;
        aScrollBar.setRange(params.Min, last);
        aScrollBar.setPageStep(params.Page);
        aScrollBar.setValue(params.Position);
    }
    aScrollBar.setSingleStep(params.SmallChange);
    aScrollBar.setEnabled(params.Enabled);
    aScrollBar.blockSignals(wasBlocked);
    // Only a position the range moved is reported, as a user's scroll would be.
    if (aScrollBar.value() != before) emit aScrollBar.valueChanged(aScrollBar.value());
    aScrollBar.update();
    return params;
}

} // namespace app
