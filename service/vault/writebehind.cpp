#include "service/vault/writebehind.h"

namespace service {

namespace {

uint64_t BytesOf(const TVaultWriteItem& aItem) {
    uint64_t bytes = 0;
    for (const TVaultPlacedFile& file : aItem.Files)
        bytes += file.Size;
    return bytes;
}

} // namespace

TVaultWriteBehind::TVaultWriteBehind(std::mutex& aArchiveLock)
    : TThreadEx("TVaultWriteBehind", false), fArchiveLock(aArchiveLock) {}

void TVaultWriteBehind::TerminatedSet() {
    std::lock_guard<std::mutex> guard(fLock);
    fChanged.notify_all();
}

void TVaultWriteBehind::Queue(TVaultWriteItem aItem) {
    const uint64_t bytes = BytesOf(aItem);
    std::unique_lock<std::mutex> guard(fLock);
    // One item alone may pass the limit; more wait for the writer to catch up.
    fChanged.wait(guard, [&] { return fEnded || fQueuedBytes == 0 || fQueuedBytes + bytes <= kQueueLimit; });
    if (fEnded) Raise("The vault's writer has ended");
    fQueuedBytes += bytes;
    fItems.push_back(std::move(aItem));
    fChanged.notify_all();
}

void TVaultWriteBehind::DrainQuietly() {
    std::unique_lock<std::mutex> guard(fLock);
    fChanged.wait(guard, [&] { return fEnded || (fItems.empty() && !fWriting); });
    fFailure.clear();
}

void TVaultWriteBehind::Drain() {
    std::string failure;
    {
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [&] { return fEnded || (fItems.empty() && !fWriting); });
        failure.swap(fFailure);
    }
    if (!failure.empty()) Raise(failure);
}

void TVaultWriteBehind::Execute() {
    for (;;) {
        TVaultWriteItem item;
        bool skip;
        {
            std::unique_lock<std::mutex> guard(fLock);
            fChanged.wait(guard, [&] { return Terminated() || !fItems.empty(); });
            if (fItems.empty()) break; // terminated with nothing left
            item = std::move(fItems.front());
            fItems.pop_front();
            fWriting = true;
            skip = !fFailure.empty();
        }
        std::string failure;
        if (!skip) {
            try {
                std::lock_guard<std::mutex> archive(fArchiveLock);
                for (const TVaultPlacedFile& file : item.Files) {
                    item.Archive->WritePlaced(file);
                    item.Archive->StartWriteBack(file);
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
        }
        const uint64_t bytes = BytesOf(item);
        item = TVaultWriteItem(); // the bytes may go now
        std::lock_guard<std::mutex> guard(fLock);
        if (!failure.empty() && fFailure.empty()) fFailure = failure;
        fQueuedBytes -= bytes;
        fWriting = false;
        fChanged.notify_all();
    }
    std::lock_guard<std::mutex> guard(fLock);
    fEnded = true;
    if (!fItems.empty() && fFailure.empty()) fFailure = "The vault's writer has ended";
    fItems.clear();
    fQueuedBytes = 0;
    fChanged.notify_all();
}

} // namespace service
