#include "service/indexing/cyclestatus.h"

#include <algorithm>

namespace service {

void TCycleStatusHost::RegisterStatus(TIndexingStatusObject* aStatus) {
    TStatusGuard guard(StatusLock());
    fObjects.push_back(aStatus);
}

void TCycleStatusHost::UnregisterStatus(TIndexingStatusObject* aStatus) {
    TStatusGuard guard(StatusLock());
    fObjects.erase(std::remove(fObjects.begin(), fObjects.end(), aStatus), fObjects.end());
}

void TCycleStatusHost::StartCycle() {
    TStatusGuard guard(StatusLock());
    for (TIndexingStatusObject* o : fObjects)
        o->CycleStarting();
}

bool TCycleStatusHost::AnyActive() {
    TStatusGuard guard(StatusLock());
    for (TIndexingStatusObject* o : fObjects)
        if (o->Active()) return true;
    return false;
}

TCycleStatusHost& StandaloneCycleStatusHost() {
    static TCycleStatusHost host;
    return host;
}

TIndexingStatusObject::TIndexingStatusObject(TCycleStatusHost& aHost) : fHost(aHost) { fHost.RegisterStatus(this); }

TIndexingStatusObject::~TIndexingStatusObject() { fHost.UnregisterStatus(this); }

bool TIndexingStatusObject::Active() {
    TStatusGuard guard(fHost.StatusLock());
    return fActive;
}

void TIndexingStatusObject::SetActive(bool aValue) {
    TStatusGuard guard(fHost.StatusLock());
    StoreActive(aValue);
}

void TIndexingStatusObject::StoreActive(bool aValue) {
    if (fActive == aValue) return;
    fActive = aValue;
    fHost.ActiveChanged();
}

} // namespace service
