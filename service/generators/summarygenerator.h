// The summary generator: fills the font summaries a client asked for, one job per font on a pool
// of four workers with their own connections and statements; the pool's own thread counts the
// finished jobs and calls the request back once, with the summaries in font-id order.
#pragma once

#include "foundation/cardinallist.h"
#include "foundation/job.h"
#include "foundation/threadpool.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/fontfiles/fontformats.h"
#include "service/fontfiles/fontimage.h"
#include "service/host/modules.h"
#include "service/payloads/fontsummary.h"
#include "service/protocol/managedresource.h"

#include <functional>
#include <memory>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(ESummaryGeneratorException, ECorvaneModuleException);

class TResourceManager;
class TSummaryGeneratorRequest;
using TSummaryGeneratorRequestReady = std::function<void(TSummaryGeneratorRequest* aRequest)>;

class TSummaryGeneratorRequest : public TManagedResource {
public:
    explicit TSummaryGeneratorRequest(TSummaryGeneratorRequestReady aCallback = {})
        : fCallback(std::move(aCallback)) {}
    FOUNDATION_CLASS(TSummaryGeneratorRequest);

    foundation::TCardinalList& FontIds() { return fFontIds; }
    // One slot per font id; a slot stays empty when its job failed outside its guarded part.
    std::vector<std::unique_ptr<TFontSummary>>& Summaries() { return fSummaries; }
    void SummaryDone(uint32_t aIndex, std::unique_ptr<TFontSummary> aSummary);
    void SummaryFailed(uint32_t aIndex, std::unique_ptr<TFontSummary> aSummary);
    // On the pool's thread: counts one finished job and calls back after the last.
    void JobDone();

protected:
    ~TSummaryGeneratorRequest() override = default;

private:
    TSummaryGeneratorRequestReady fCallback;
    std::vector<std::unique_ptr<TFontSummary>> fSummaries;
    foundation::TCardinalList fFontIds;
    uint32_t fDoneCount = 0;
};

class TSummaryGeneratorJobData : public foundation::TObjectEx {
public:
    TSummaryGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync);
    ~TSummaryGeneratorJobData() override;
    FOUNDATION_CLASS(TSummaryGeneratorJobData, ESummaryGeneratorException);

    TSQLite3Connection& DBConn() { return *fDBConn; }
    TMREWSClient& Sync() { return *fSync; }
    TResourceManager* ResourceManager() const { return fResourceManager; }
    void SetResourceManager(TResourceManager* aManager) { fResourceManager = aManager; }

    TDBQuery* fSelFoundry = nullptr;
    TDBQuery* fSelFontStatus = nullptr;
    TDBQuery* fSelGroups = nullptr;
    TDBQuery* fSelResources = nullptr;
    TDBQuery* fSelTags = nullptr;

private:
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TMREWSClient> fSync;
    TResourceManager* fResourceManager = nullptr;
};

class TSummaryGeneratorPool;

class TSummaryGeneratorJob : public foundation::TPoolJob {
public:
    TSummaryGeneratorJob(TSummaryGeneratorPool& aPool, TSummaryGeneratorRequest* aRequest, uint32_t aIndex,
                         uint32_t aFontId, TSummaryBlocks aBlocks);
    ~TSummaryGeneratorJob() override;
    FOUNDATION_CLASS(TSummaryGeneratorJob, ESummaryGeneratorException, "Modules.SummaryGenerator.Job");

    void BeforeExecute(uint32_t aWorkerId) override;
    void Execute(uint32_t aWorkerId) override;
    TSummaryGeneratorRequest* Request() const { return fRequest; }

private:
    // Frees what only the steps needed, before the summary goes to the request; the file's bytes
    // move into the blobs when the summary asked for them.
    void ReleaseWorkingData();
    void StatusStep();
    void InformationStep();
    void FoundryStep();
    void ResourcesStep();
    void GroupsStep();
    void TagsStep();
    // Reads the font's files from the vault: whole when the summary sends them, else only what
    // the font's reader needs of them (see TFontImage).
    void FetchResourceBytes();
    // At most once per job; later calls give the first result.
    bool LoadFont();

    std::unique_ptr<TFontSummary> fSummary;
    // The font's files as read, their bytes shared with the font that reads them in place; the
    // summary's blobs get a copy only when asked for, so a job holds the file once.
    std::unique_ptr<TFontImage> fImages[2];
    uint32_t fIndex;
    TSummaryGeneratorPool& fPool;
    TSummaryGeneratorJobData* fJobData = nullptr;
    std::unique_ptr<TFontFormat> fFont;
    TSummaryGeneratorRequest* fRequest;
    bool fTryLoadFont = false;
    bool fLoaded = false;
    bool fBytesFetched = false;
};

class TSummaryGeneratorPool : public foundation::TThreadPool {
public:
    explicit TSummaryGeneratorPool(TMREWSynchronizer& aMainSync);
    FOUNDATION_CLASS(TSummaryGeneratorPool);
    void SetAutoStart(bool aAutoStart) { fAutoStart = aAutoStart; }
    void SetResourceManager(TResourceManager* aManager);
    TSummaryGeneratorJobData& JobData(uint32_t aWorkerId) { return *fJobData.at(aWorkerId); }

protected:
    void JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) override;

private:
    std::vector<std::unique_ptr<TSummaryGeneratorJobData>> fJobData;
};

class TSummaryGenerator : public TCorvaneModule {
public:
    explicit TSummaryGenerator(TCorvaneInstance& aService);
    ~TSummaryGenerator() override;
    FOUNDATION_CLASS(TSummaryGenerator, ESummaryGeneratorException, "Modules.SummaryGenerator");
    static const char* StaticClassName() { return "TSummaryGenerator"; }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    // One empty slot and one job per font id, queued in id order; returns at once.
    void GetSummaries(TSummaryGeneratorRequest* aRequest, TSummaryBlocks aBlocks);

private:
    foundation::TThreadExPtr<TSummaryGeneratorPool> fPool;
    TResourceManager* fResourceManager = nullptr;
};

} // namespace service
