// Checks the structure of every vault archive at most once a week, some minutes after the vault
// has opened, in slices under read turns so that writers wait at most one slice. Damage makes the
// service fatal; nothing is repaired.
#pragma once

#include "service/vault/datapool.h"
#include "service/vault/readwritelock.h"

#include "foundation/threadex.h"

#include <functional>
#include <mutex>
#include <string>

namespace service {

class TCustomSettings;

FOUNDATION_EXCEPTION(EVaultIntegrityThreadException, Exception);

// Sets the service's fatal error with its text.
using TFatalErrorHandler = std::function<void(const std::string& aMessage)>;

class TVaultIntegrityThread : public foundation::TThreadEx {
public:
    static constexpr uint32_t kDefaultWait = 300000; // ms after start
    static constexpr int64_t kCheckPeriod = 604800;  // s between checks
    static constexpr uint32_t kSliceEntries = 50;

    // Created suspended; create with TThreadEx::Create<TVaultIntegrityThread>(...).
    TVaultIntegrityThread(TVaultWorkerDataPool* aPool, TReadWriteLock* aRWLock);
    ~TVaultIntegrityThread() override = default;
    FOUNDATION_CLASS(TVaultIntegrityThread, EVaultIntegrityThreadException);

    void SetServiceObjects(TCustomSettings* aSettings) { fSettings = aSettings; }
    void SetFatalErrorHandler(TFatalErrorHandler aHandler) { fFatalError = std::move(aHandler); }
    // Held while a slice is walked, against entries being written behind the index meanwhile.
    void SetArchiveLock(std::mutex* aLock) { fArchiveLock = aLock; }
    // The wait before deciding, in milliseconds (tests shorten it).
    void SetWaitTime(uint32_t aMilliseconds) { fWaitTime = aMilliseconds; }
    // Archives walked by the last check (for diagnostics and tests).
    int WalkedArchives() const { return fWalked.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    void StoreNow();
    // True when every archive was walked; false when stopped or refused a turn.
    bool WalkArchives(TVaultWorkerData& aWorker);

    std::atomic<bool> fAbort{false};
    TVaultWorkerDataPool* fPool;
    TReadWriteLock* fRWLock;
    TCustomSettings* fSettings = nullptr;
    foundation::TEventObject fWaitEvent;
    TFatalErrorHandler fFatalError;
    uint32_t fWaitTime = kDefaultWait;
    std::atomic<int> fWalked{0};
    std::mutex* fArchiveLock = nullptr;
};

} // namespace service
