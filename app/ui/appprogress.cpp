/*
 * Holds the state of one running operation (action, percentage, locations) and passes each
 * accepted change to the registered listeners in the order they were added. Calls run
 * BeginProgress, then SetProgress and SetProgressState as often as needed, then EndProgress; a
 * second begin before the end throws. BeginProgress and SetProgress store the new values before
 * they notify, so a listener can read them back from the sender.
 */
#include "app/ui/appprogress.h"

#include "foundation/mainthread.h"

#include <algorithm>

namespace app {

TApplicationProgress::~TApplicationProgress() {
    Assert(fListeners.empty(), "Not all application progress listeners have unregistered themselves!");
}

void TApplicationProgress::AddListener(IApplicationProcessListener* aListener) {
    // A listener added twice is still told once per change.
    if (std::find(fListeners.begin(), fListeners.end(), aListener) == fListeners.end())
        fListeners.push_back(aListener);
}

void TApplicationProgress::RemoveListener(IApplicationProcessListener* aListener) {
    std::erase(fListeners, aListener);
}

void TApplicationProgress::CheckThread() const {
    if (!foundation::TMainThread::IsCurrent())
        throw EApplicationProgressException(
            "ApplicationProgress not updated from VCL context! Make sure you synchronize!!");
}

void TApplicationProgress::CheckRunning() const {
    if (!fInProgress) throw EApplicationProgressException("Not in Begin/EndProgress!");
}

void TApplicationProgress::BeginProgress(TApplicationProgresssLocations aLocations) {
    LogString("BeginProgress");
    CheckThread();
    // A refused nested begin leaves the running progress as it was.
    if (fInProgress) throw EApplicationProgressException("Cannot nest Begin/EndProgress calls!");
    fLocations = aLocations;
    fProgress = 0;
    fLastAction.clear();
    fInProgress = true;
    // A listener may remove itself while it is told: walk a copy.
    for (IApplicationProcessListener* listener : std::vector(fListeners))
        listener->BeginProgress(this);
}

void TApplicationProgress::SetProgress(const std::string& aAction, uint32_t aPercentage) {
    // A repeat is dropped ahead of the log and the checks. BeginProgress resets to an empty action
    // and 0, so reporting exactly that straight after it tells no listener.
    if (aAction == fLastAction && aPercentage == fProgress) return;
    LogStringFmt("SetProgress (A: %s, P: %d)", {aAction, int64_t(aPercentage)});
    CheckThread();
    CheckRunning();
    fLastAction = aAction;
    fProgress = aPercentage;
    for (IApplicationProcessListener* listener : std::vector(fListeners))
        listener->Progress(this, aAction, aPercentage);
}

void TApplicationProgress::SetProgressState(TApplicationProgressState aState) {
    LogStringFmt("SetProgressState (S: %d)", {int64_t(aState)});
    CheckThread();
    CheckRunning();
    for (IApplicationProcessListener* listener : std::vector(fListeners))
        listener->ProgressState(this, aState);
}

void TApplicationProgress::EndProgress() {
    LogString("EndProgress");
    CheckThread();
    CheckRunning();
    // Listeners are told first, so InProgress() is still true inside their EndProgress and a
    // BeginProgress from there is refused as nested.
    for (IApplicationProcessListener* listener : std::vector(fListeners))
        listener->EndProgress(this);
    fInProgress = false;
}

} // namespace app
