// Marks catalogued files that were found gone or changed as unavailable, in batches: callers queue
// resource ids and wake the thread, which writes the queue under one write turn of "DBMain".
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"

#include "foundation/liststhreadlist.h"
#include "foundation/threadex.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EResourceManagerWorkerException, Exception);

using TResMgrUpdateCache = foundation::lists::TThreadList<int32_t>;

class TResourceManagerWorker : public foundation::TThreadEx {
public:
    // Created suspended; create with TThreadEx::Create<TResourceManagerWorker>(sync).
    explicit TResourceManagerWorker(TMREWSynchronizer* aSynchronizer);
    ~TResourceManagerWorker() override;
    FOUNDATION_CLASS(TResourceManagerWorker, EResourceManagerWorkerException);
    void AfterConstruction() override;

    void Signal() { fWakeEvent.Signal(); }
    TResMgrUpdateCache& UpdateCache() { return fUpdateCache; }
    // Appends the id unless it is already queued; true when it was appended.
    bool Queue(int32_t aResourceId);
    bool Queued(int32_t aResourceId);
    // How long a wake waits for more marks before writing (ms; tests shorten it).
    void SetBatchDelay(uint32_t aMilliseconds) { fBatchDelay = aMilliseconds; }
    // Batches written or tried so far (tests wait on it).
    uint32_t BatchCount() const { return fBatchCount.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override { fWakeEvent.Signal(); }

private:
    void WriteBatch();

    foundation::TEventObject fWakeEvent;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fDBSync;
    TDBQuery* fUpdResource = nullptr; // owned by the connection
    TResMgrUpdateCache fUpdateCache;
    uint32_t fBatchDelay = 500;
    std::atomic<uint32_t> fBatchCount{0};
};

} // namespace service
