// Progress on the program's taskbar button. Linux desktops offer no common taskbar interface, so
// the component keeps its values and applies nothing; callers need not know.
#pragma once

#include <cstdint>

namespace app {

enum TProgressState { pbsNoProgress, pbsIndeterminate, pbsNormal, pbsError, pbsPaused };

class TTaskbarProgress {
public:
    void Progress(int32_t aPosition, int32_t aMaximum);
    void SetError();

    int32_t MaxPos() const { return fMaxPos; }
    int32_t Position() const { return fPosition; }
    TProgressState State() const { return fState; }
    void SetMaxPos(int32_t aValue);
    void SetPosition(int32_t aValue);
    void SetState(TProgressState aValue);

    // The taskbar flag of a state: 0 none, 1 indeterminate, 2 normal, 4 error, 8 paused.
    static uint32_t StateFlag(TProgressState aState);
    // Whether a state shows a value beside its flag.
    static bool StateHasValue(TProgressState aState) {
        return aState != pbsNoProgress && aState != pbsIndeterminate;
    }

private:
    void Apply() {} // no taskbar to write to

    int32_t fMaxPos = 100;
    int32_t fPosition = 0;
    TProgressState fState = pbsNoProgress;
};

} // namespace app
