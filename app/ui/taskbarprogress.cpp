/*
 * Stores position, maximum and state, and calls Apply after every change. Progress and SetError
 * set all three fields before one Apply, so no half-changed mix is applied.
 */
#include "app/ui/taskbarprogress.h"

namespace app {

void TTaskbarProgress::Progress(int32_t aPosition, int32_t aMaximum) {
    fState = pbsNormal;
    fPosition = aPosition;
    fMaxPos = aMaximum;
    Apply();
}

void TTaskbarProgress::SetError() {
    // Fills the bar, 100 of 100, whatever the progress was.
    fState = pbsError;
    fPosition = 100;
    fMaxPos = 100;
    Apply();
}

void TTaskbarProgress::SetMaxPos(int32_t aValue) {
    fMaxPos = aValue;
    Apply();
}

void TTaskbarProgress::SetPosition(int32_t aValue) {
    fPosition = aValue;
    Apply();
}

void TTaskbarProgress::SetState(TProgressState aValue) {
    fState = aValue;
    Apply();
}

// Each flag is a separate bit.
uint32_t TTaskbarProgress::StateFlag(TProgressState aState) {
    switch (aState) {
    case pbsIndeterminate:
        return 1;
    case pbsNormal:
        return 2;
    case pbsError:
        return 4;
    case pbsPaused:
        return 8;
    case pbsNoProgress:
        break;
    }
    return 0;
}

} // namespace app
