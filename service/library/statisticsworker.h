// The statistics worker: counts the available fonts and the active ones (loaded plus active fonts
// the catalogue does not know) and hands them to the statistics status. A change of the library
// counts the catalogue again; a change of what is active looks only at the fonts that changed
// since the last count (new ones, those whose active state the catalogue stamped since, and
// those named by a change notification).
#pragma once

#include "foundation/threadex.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EStatisticsModuleException, ECorvaneModuleException);

class TFontStatisticsStatus;

class TStatisticsWorkerThread : public foundation::TThreadEx {
public:
    // Created suspended: TThreadEx::Create<TStatisticsWorkerThread>(service).
    explicit TStatisticsWorkerThread(TCorvaneInstance& aService);
    ~TStatisticsWorkerThread() override;
    FOUNDATION_CLASS(TStatisticsWorkerThread, EStatisticsModuleException, "Modules.StatisticsModule.Worker");
    void AfterConstruction() override;

    // Wakes the worker for another count of what changed; wake-ups during a count collapse into
    // one more.
    void Refresh() { fWakeEvent.Signal(); }
    // Wakes the worker for a count of the whole catalogue.
    void RecountAll() {
        {
            std::lock_guard<std::mutex> guard(fPendingLock);
            fFullDue = true;
        }
        fWakeEvent.Signal();
    }
    // Fonts whose active state changed: looked at with the next count (the announcement of the
    // active change that follows the commit wakes the worker).
    void FontsChanged(const std::vector<int32_t>& aFontIds);
    // The catalogue work (statement steps) of the last count.
    uint64_t LastWork() const { return fLastWork.load(); }
    void SetStatus(TFontStatisticsStatus* aStatus) { fStatus = aStatus; }
    // Counts finished (successful or not), for those who wait for one.
    uint32_t UpdateCount() const { return fUpdates.load(); }

protected:
    void Execute() override;
    void TerminatedSet() override {
        fWakeEvent.Signal();
        fService.WakeStartWaiters();
    }

private:
    void Update();
    int32_t Count(TDBQuery* aQuery);
    int64_t Scalar(const std::string& aSQL);
    void CountAll();
    void CountChanges(const std::vector<int32_t>& aFontIds);
    // A font's present row (or its absence) in the kept counts.
    void Take(int32_t aFontId, bool aExists, bool aAvailable, bool aLoaded, bool aNew);

    TCorvaneInstance& fService;
    foundation::TEventObject fWakeEvent{"TStatisticsWorkerThread.fTermEvent", false, true};
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fDBSync;
    TDBQuery* fSelFontCount = nullptr;
    TDBQuery* fSelUnknownCount = nullptr;
    TFontStatisticsStatus* fStatus = nullptr;
    std::atomic<uint32_t> fUpdates{0};
    std::atomic<uint64_t> fLastWork{0};

    std::mutex fPendingLock;
    bool fFullDue = true;             // under fPendingLock
    std::vector<int32_t> fPendingIds; // under fPendingLock
    // The kept counts, on the worker's thread only.
    int32_t fFontCount = 0;
    std::unordered_set<int32_t> fLoaded; // loaded catalogue fonts
    int64_t fMaxFontId = 0;              // fonts above it are new to the counts
    int64_t fCountedAt = 0;              // the catalogue's clock (seconds) when the last count began
};

} // namespace service
