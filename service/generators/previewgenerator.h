// The preview generator: for each requested collection the font file's bytes or a loadable path,
// one job per collection on a pool of four workers; the pool's own thread counts the finished
// jobs and calls the request back once.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/job.h"
#include "foundation/threadpool.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"
#include "service/payloads/fontpreview.h"
#include "service/protocol/managedresource.h"

#include <functional>
#include <mutex>

namespace service {

FOUNDATION_EXCEPTION(EPreviewGeneratorException, ECorvaneModuleException);

class TResourceManager;
class TPreviewGeneratorRequest;
using TPreviewGeneratorRequestReady = std::function<void(TPreviewGeneratorRequest* aRequest)>;

class TPreviewGeneratorRequest : public TManagedResource {
public:
    explicit TPreviewGeneratorRequest(TPreviewGeneratorRequestReady aCallback = {})
        : fCallback(std::move(aCallback)) {}
    FOUNDATION_CLASS(TPreviewGeneratorRequest);

    foundation::TCardinalList& CollectionIds() { return fCollectionIds; }
    // Serialised; the previews are listed in the order their jobs finished.
    void AddPreview(std::unique_ptr<TFontPreview> aPreview);
    TFontPreviewList& Previews() { return fPreviews; }
    // On the pool's thread: counts one finished job and calls back after the last.
    void JobDone();

protected:
    ~TPreviewGeneratorRequest() override = default;

private:
    TPreviewGeneratorRequestReady fCallback;
    uint32_t fDoneCount = 0;
    std::mutex fPreviewsLock;
    TFontPreviewList fPreviews;
    foundation::TCardinalList fCollectionIds;
};

class TPreviewGeneratorJobData {
public:
    TPreviewGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync);
    ~TPreviewGeneratorJobData();
    TSQLite3Connection& DBConn() { return *fDBConn; }
    TMREWSClient& Sync() { return *fSync; }
    TResourceManager* ResourceManager() const { return fResourceManager; }
    void SetResourceManager(TResourceManager* aManager) { fResourceManager = aManager; }

private:
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fSync;
    TResourceManager* fResourceManager = nullptr;
};

class TPreviewGeneratorPool;

class TPreviewGeneratorJob : public foundation::TPoolJob {
public:
    // A negative entry asks for a path to the collection with the absolute value as id. The
    // previews are listed in the order their jobs finish, so the index is not kept.
    TPreviewGeneratorJob(TPreviewGeneratorPool& aPool, TPreviewGeneratorRequest* aRequest, uint32_t aIndex,
                         uint32_t aCollectionId);
    ~TPreviewGeneratorJob() override;
    FOUNDATION_CLASS(TPreviewGeneratorJob);
    int GetLogTag() const override { return RegLogTag("Module.PreviewGenerator.Job"); }

    void BeforeExecute(uint32_t aWorkerId) override;
    void Execute(uint32_t aWorkerId) override;
    TPreviewGeneratorRequest* Request() const { return fRequest; }

private:
    TPreviewGeneratorPool& fPool;
    TPreviewGeneratorJobData* fJobData = nullptr;
    std::unique_ptr<TFontPreview> fPreview;
    TPreviewGeneratorRequest* fRequest;
};

class TPreviewGeneratorPool : public foundation::TThreadPool {
public:
    explicit TPreviewGeneratorPool(TMREWSynchronizer& aMainSync);
    FOUNDATION_CLASS(TPreviewGeneratorPool);
    void SetAutoStart(bool aAutoStart) { fAutoStart = aAutoStart; }
    void SetResourceManager(TResourceManager* aManager);
    TPreviewGeneratorJobData& JobData(uint32_t aWorkerId) { return *fJobData.at(aWorkerId); }

protected:
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;

private:
    std::vector<std::unique_ptr<TPreviewGeneratorJobData>> fJobData;
};

class TPreviewGenerator : public TCorvaneModule {
public:
    explicit TPreviewGenerator(TCorvaneInstance& aService);
    ~TPreviewGenerator() override;
    FOUNDATION_CLASS(TPreviewGenerator, EPreviewGeneratorException, "Modules.Previewgenerator");
    static const char* StaticClassName() { return "TPreviewGenerator"; }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    // One job per collection id; returns at once.
    void GetPreviews(TPreviewGeneratorRequest* aRequest);

private:
    foundation::TThreadExPtr<TPreviewGeneratorPool> fPool;
    TResourceManager* fResourceManager = nullptr;
};

} // namespace service
