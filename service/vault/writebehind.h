// Writes placed archive entries on its own thread, in the order they were placed, so that the thread
// adding them goes on while the bytes are copied. Whoever queues keeps the bytes alive through the
// item's owner; Drain waits until everything queued is written and reports the first failure.
#pragma once

#include "service/vault/zip.h"

#include "foundation/threadex.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EVaultWriteBehindException, Exception);

struct TVaultWriteItem {
    TVaultDataFile* Archive = nullptr;
    std::vector<TVaultPlacedFile> Files;
    std::shared_ptr<const void> Owner; // keeps Files' bytes alive
};

class TVaultWriteBehind : public foundation::TThreadEx {
public:
    // Bytes queued beyond which Queue waits for the writer: enough to ride out a slow write, and
    // little beside what the indexer holds while it catalogues a machine.
    static constexpr uint64_t kQueueLimit = 0x1000000;

    // Created running; create with TThreadEx::Create<TVaultWriteBehind>(lock).
    // aArchiveLock is held while an item is written (readers of archive bytes past the index take it).
    explicit TVaultWriteBehind(std::mutex& aArchiveLock);
    FOUNDATION_CLASS(TVaultWriteBehind, EVaultWriteBehindException);

    // Raises when the thread has ended.
    void Queue(TVaultWriteItem aItem);
    // Waits until nothing is queued or being written; raises the first failure since the last drain
    // (items after a failure are not written).
    void Drain();
    // The same, dropping the failure.
    void DrainQuietly();

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    std::mutex& fArchiveLock;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<TVaultWriteItem> fItems;
    uint64_t fQueuedBytes = 0;
    bool fWriting = false;
    bool fEnded = false;
    std::string fFailure;
};

} // namespace service
