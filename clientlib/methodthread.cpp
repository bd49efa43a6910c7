#include "clientlib/methodthread.h"

#include <stdexcept>

namespace clientlib {

TAbstractMethodThread::TAbstractMethodThread(const std::string& aDebugName,
                                             TMethodThreadReadyCallback aCallback)
    : foundation::TThreadEx(aDebugName, false), fCallback(std::move(aCallback)),
      fRunWait(aDebugName + ".fRunWait", false, true) {}

void TAbstractMethodThread::Execute() {
    fRunWait.WaitFor(foundation::INFINITE);
    RunOnce();
}

void TAbstractMethodThread::BeforeDestruction() {
    RunOnce();
    foundation::TThreadEx::BeforeDestruction();
}

void TAbstractMethodThread::RunOnce() {
    if (fStarted.exchange(true)) return;
    try {
        DoMethod();
    } catch (const std::exception& e) {
        LogError("TAbstractMethodThread.DoMethod raised exception: %s", {e.what()});
    }
    if (fCallback) {
        try {
            fCallback(this);
        } catch (const std::exception& e) {
            LogError("TAbstractMethodThread callback raised exception: %s", {e.what()});
        }
    }
    fDone.store(true);
}

TMethodThread::TMethodThread(const std::string& aDebugName, std::function<void()> aMethod,
                             TMethodThreadReadyCallback aCallback)
    : TAbstractMethodThread(aDebugName, std::move(aCallback)), fMethod(std::move(aMethod)) {
    if (!fMethod) throw std::invalid_argument("Method is not assigned");
}

void TMethodThread::DoMethod() {
    LogString("TMethodThread.DoMethod");
    if (fMethod) fMethod();
}

} // namespace clientlib
