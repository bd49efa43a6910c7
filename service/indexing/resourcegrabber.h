// The resource grabber: reads the contents of new and changed font files through the provider that
// found them, on four workers, and hands them to the indexer, which makes it wait when too much waits.
#pragma once

#include "foundation/job.h"
#include "foundation/threadpool.h"
#include "service/fontfiles/indexdata.h"
#include "service/host/modules.h"
#include "service/indexing/preindexerstatus.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace service {

FOUNDATION_EXCEPTION(EResourceGrabberException, ECorvaneModuleException);

class TFontIndexer;
class TResourceGrabberPool;

class TResourceGrabberJob : public foundation::TPoolJob {
public:
    // With aGate, the contents are read only when the gate has room for them.
    explicit TResourceGrabberJob(std::unique_ptr<TFontIndexData> aIndexData,
                                 TResourceGrabberPool* aGate = nullptr)
        : fIndexData(std::move(aIndexData)), fGate(aGate) {}
    ~TResourceGrabberJob() override;
    FOUNDATION_CLASS(TResourceGrabberJob);
    void Execute(uint32_t aWorkerId) override;

    std::unique_ptr<TFontIndexData>& IndexData() { return fIndexData; }
    bool GrabResult() const { return fGrabResult; }
    // The contents are the indexer's now (or gone): their room at the gate is given back.
    void EndRead();

private:
    std::unique_ptr<TFontIndexData> fIndexData;
    bool fGrabResult = false;
    TResourceGrabberPool* fGate;
    int64_t fReserved = 0;
};

// Marks an item read from the vault for re-indexing.
class TVaultGrabberJob : public TResourceGrabberJob {
public:
    using TResourceGrabberJob::TResourceGrabberJob;
    FOUNDATION_CLASS(TVaultGrabberJob);
};

// Above this many waiting items a re-index holds back until the indexer has room.
constexpr uint32_t kReIndexBacklog = 400;

class TResourceGrabberPool : public foundation::TThreadPool {
public:
    TResourceGrabberPool();
    FOUNDATION_CLASS(TResourceGrabberPool);
    int GetLogTag() const override { return RegLogTag("Modules.ResourceGrabber.Pool"); }
    void BeforeDestruction() override;

    void SetServiceModules(TResourceGrabberStatus* aStatus, TFontIndexer* aIndexer);
    void SetAutoStart(bool aValue) { fAutoStart = aValue; }
    bool JobCanStart(foundation::TPoolJob& aJob) override;
    bool Busy() const { return fRunning.load() || JobCount() > 0; }
    bool Aborting() const { return fAborting.load(); }
    // The workers read files only while the contents read, queued at the indexer and waiting for
    // the vault stay within the indexer's limit, or when nothing else is being read (a large file
    // alone): a few files in flight, whatever their sizes. False when the pool is stopping.
    bool BeginRead(int64_t aBytes);
    void EndRead(int64_t aBytes);
    // Contents being read, not yet the indexer's.
    int64_t ReadingBytes();
    // Contents being read, queued at the indexer and waiting for the vault, as the gate weighs them:
    // taken under the gate's lock, so that no file starts being read in between. A file being
    // handed to the indexer counts twice for that moment.
    int64_t InFlightBytes();

protected:
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;
    void DoPoolActivated() override;
    void PoolStarted() override;
    void PoolFinished() override;
    void TerminatedSet() override;

private:
    // Under fReadLock.
    int64_t InFlightLocked();
    TFontIndexer* fIndexer = nullptr;
    TResourceGrabberStatus* fStatus = nullptr;
    foundation::TEventObject fAbortEvent{"TResourceGrabberPool.fAbortEvent", false, true};
    std::atomic<bool> fAborting{false};
    std::atomic<bool> fRunning{false};
    std::mutex fReadLock;
    std::condition_variable fReadRoom;
    int64_t fReading = 0; // under fReadLock
};

class TResourceGrabber : public TCorvaneModule {
public:
    explicit TResourceGrabber(TCorvaneInstance& aService);
    ~TResourceGrabber() override;
    FOUNDATION_CLASS(TResourceGrabber, EResourceGrabberException, "Modules.ResourceGrabber");
    static const char* StaticClassName() { return "TResourceGrabber"; }

    void Load() override;
    void Load(TCycleManager& aCycleManager, TFontIndexer* aIndexer);
    void Start() override;
    void Stop() override;
    void Unload() override;

    void AddFontIndexData(std::unique_ptr<TFontIndexData> aIndexData);
    void AddFontIndexData(TFontIndexDataList aIndexData);
    void AddFontReIndexData(std::unique_ptr<TFontIndexData> aIndexData);

    TResourceGrabberPool& Pool() { return *fPool; }
    TResourceGrabberStatus* Status() const { return fStatus.get(); }
    bool Busy() const { return fPool->Busy(); }

private:
    TFontIndexer* fIndexer = nullptr;
    foundation::TThreadExPtr<TResourceGrabberPool> fPool;
    std::unique_ptr<TResourceGrabberStatus> fStatus;
};

} // namespace service
