#include "foundation/progressthread.h"

#include <chrono>
#include <cstdlib>

namespace foundation {

namespace {
// Linux has no per-thread "keep the computer awake" request; the calls stay as markers.
void KeepAwake(bool) {}
} // namespace

uint32_t TProgressThreadEx::Tick() const {
    if (fTickSource) return fTickSource();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void TProgressThreadEx::RaiseAborted() {
    throw EProgressThreadAborted("");
}

void TProgressThreadEx::UpdateProgress(const std::string& aProgressTitle, int32_t aProgressPercentage) {
    bool report = std::abs(int64_t(aProgressPercentage) - fProgressPercentage) > 4;
    if (!report) {
        uint32_t now = Tick();
        if (uint32_t(now - fUpdateTime) > 100) {
            fUpdateTime = now;
            KeepAwake(true);
            report = true;
        }
    }
    if (!report) return;
    fProgressTitle = aProgressTitle;
    fProgressPercentage = aProgressPercentage;
    Synchronize(
        [this] {
            if (fOnProgress && !Terminated()) fOnProgress(this, fProgressTitle, fProgressPercentage);
        },
        "DoProgress");
    fUpdateTime = Tick();
}

void TProgressThreadEx::Execute() {
    try {
        DoExecute();
    } catch (const EProgressThreadAborted&) {
        Finish(TProgressThreadState::tfAbortedByUser, "");
        return;
    } catch (const std::exception& e) {
        ReportThreadException(e);
        Finish(TProgressThreadState::tfError, e.what());
        return;
    }
    Finish(TProgressThreadState::tfCompleted, "");
}

void TProgressThreadEx::Finish(TProgressThreadState aState, const std::string& aText) {
    fFinishedState = aState;
    fFinishedText = aText;
    Synchronize(
        [this] {
            if (fOnFinished) fOnFinished(this, fFinishedState, fFinishedText);
        },
        "DoFinished");
}

void TProgressThreadEx::BeforeDestruction() {
    Terminate();
    if (Current() != this) WaitFor(INFINITE);
    KeepAwake(false);
    TThreadEx::BeforeDestruction();
}

} // namespace foundation
