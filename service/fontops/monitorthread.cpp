/*
 * Finds the change notifier at load, drops it at unload, and reports the end of a pass to one
 * handler under a lock.
 */
#include "service/fontops/monitorthread.h"

#include "service/library/changenotifier.h"

namespace service {

TFontStatusMonitorThread::TFontStatusMonitorThread(TCorvaneInstance& aService, const std::string& aName)
    : foundation::TThreadEx(aName, true), fService(aService) {}

void TFontStatusMonitorThread::Load() {
    fChangeNotifier = &fService.GetModule<TChangeNotifier>();
}

void TFontStatusMonitorThread::Unload() {
    fChangeNotifier = nullptr;
}

void TFontStatusMonitorThread::SetOnChange(TOnChange aHandler) {
    std::lock_guard<std::mutex> guard(fHandlerLock);
    fOnChange = std::move(aHandler);
}

// The handler runs with fHandlerLock held, so SetOnChange waits for a running call to return, and
// a handler must not call SetOnChange itself.
void TFontStatusMonitorThread::DoChange() {
    LogString("I have changed, calling notify event");
    std::lock_guard<std::mutex> guard(fHandlerLock);
    if (fOnChange) fOnChange(this);
}

} // namespace service
