#include "configutil/mutex.h"

namespace configutil {

bool MutexExists(const std::string& aName, platform::TMutexScope aScope) {
    return platform::NamedMutexExists(aName, aScope);
}

TMutexInstance::TMutexInstance() {
    bool existed = false;
    // Others may only test the lock files, never take them first.
    if (fMutex.Open(kUtilityInstanceMutex, 0644, existed) == 0) fHeld = fMutex.TryLock();
}

TMutexInstance::~TMutexInstance() {
    if (fHeld) fMutex.Unlock();
}

std::unique_ptr<TMutexInstance>& TAppMutex::Instance() {
    static std::unique_ptr<TMutexInstance> instance;
    return instance;
}

bool TAppMutex::CallerAquired() {
    if (!Instance()) Instance() = std::make_unique<TMutexInstance>();
    return Instance()->Held();
}

void TAppMutex::Release() {
    Instance().reset();
}

} // namespace configutil
