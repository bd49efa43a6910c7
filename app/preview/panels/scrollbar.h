// Range, page and steps of a scroll bar set in one call. A range given as in a scrolled document
// (min, max and the visible page of it) becomes the bar's range of positions: min to
// max - page + 1.
#pragma once

class QScrollBar;

namespace app {

// What SetScrollParams made of its arguments, in the document's terms.
struct TScrollParams {
    int Min = 0, Max = 0, Page = 0, SmallChange = 1, LargeChange = 1, Position = 0;
    bool Enabled = false;
};

// max below min becomes min, a page above max becomes max, a large change below the small one
// becomes the small one. A range of 0..1 shows a disabled bar with range, page and position 0.
// The toolkit's bar moves a page on a click beside the thumb, so the large change is only
// returned, for the owner's own keys.
TScrollParams SetScrollParams(QScrollBar& aScrollBar, int aMin, int aMax, int aPage, int aSmallChange,
                              int aLargeChange);

// min when the position is below min, max - page + 1 (but not below min) when above that, else
// the position.
int ClampScrollPosition(int aMin, int aMax, int aPage, int aPosition);
// The same over the bar's own range.
int ClampScrollPosition(const QScrollBar& aScrollBar, int aPosition);

} // namespace app
