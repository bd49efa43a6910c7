// The least the indexing road needs of the service's cycle manager: one lock around every status
// change, and a notice when a status object becomes busy or idle. The status objects of the locator,
// pre-indexer, grabber and indexer derive from TIndexingStatusObject.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/synchronisation.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace service {

class TIndexingStatusObject;

class TCycleStatusHost {
public:
    virtual ~TCycleStatusHost() = default;
    virtual foundation::TCriticalSection& StatusLock() { return fLock; }
    virtual void RegisterStatus(TIndexingStatusObject* aStatus);
    virtual void UnregisterStatus(TIndexingStatusObject* aStatus);
    // Called under the lock after a status object's Active changed.
    virtual void ActiveChanged() {}
    // Tells every registered object that a cycle starts.
    void StartCycle();
    bool AnyActive();

protected:
    foundation::TCriticalSection fLock{"TCycleStatusHost.fLock"};
    std::vector<TIndexingStatusObject*> fObjects;
};

// The host the modules use while no cycle manager module runs.
TCycleStatusHost& StandaloneCycleStatusHost();

class TIndexingStatusObject : public foundation::TObjectEx {
public:
    explicit TIndexingStatusObject(TCycleStatusHost& aHost);
    ~TIndexingStatusObject() override;
    const char* ClassName() const override { return "TIndexingStatusObject"; }

    bool Active();
    virtual void SetActive(bool aValue);
    // Appends the object's section of the status report.
    virtual void WriteStatus(std::string&) {}
    virtual void CycleStarting() {}

protected:
    // Writes the Active flag without taking the lock (the caller holds it).
    void StoreActive(bool aValue);
    TCycleStatusHost& fHost;
    bool fActive = false;
};

using TStatusGuard = foundation::TLockGuard<foundation::TCriticalSection>;

inline const char* BoolText(bool aValue) { return aValue ? "True" : "False"; }

} // namespace service
