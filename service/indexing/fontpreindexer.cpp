/*
 * Looks found font files up in the catalogue, so that new or changed ones go on to the resource
 * grabber and known ones merely get a fresh time stamp. AddFontIndexData passes some data straight
 * on and makes pool jobs of the rest; Execute gives each job a result, which JobFinished turns
 * into entries of fCommitList or fFiles. The look-ups of a run share one read turn, and the stamps
 * are written in one transaction after it ends. Load must precede Start, and Stop must precede
 * Unload, because the pool keeps plain pointers to the status and the grabber.
 */
#include "service/indexing/fontpreindexer.h"

#include "foundation/crc32.h"
#include "foundation/initializer.h"
#include "service/db/dbmgr.h"
#include "service/indexing/resourcegrabber.h"

#include <chrono>

namespace service {

namespace {

void FontPreIndexerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TFontPreIndexer>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TFontPreIndexer>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontPreIndexerUnit, 50);
    return true;
}();

constexpr uint32_t kPoolSize = 4;
// Unknown files are passed on in batches: a batch goes when it holds 2000 files or when more than
// 3000 milliseconds have passed since the last one.
constexpr size_t kHandOverCount = 2000;
constexpr uint32_t kHandOverTime = 3000;

// The 32-bit count wraps after about 49.7 days. Unsigned subtraction still gives the right
// interval across the wrap: from 4294967000 to 704 is 1000 ms.
uint32_t TickCount() {
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Both halves use the same three named parameters, so SQLite numbers them 1 to 3 and three binds
// serve the whole statement. Execute reads the columns by position, so their order must stay. Rows
// with available "N" are not found, which is why a file that reappears counts as not indexed.
const char* const kLookupSQL =
    "SELECT \"res\" AS source, id, collection_id, file_size, file_modified, file_created, available, touched "
    "FROM resources WHERE file_path_id = :file_path_id AND signature3 = :signature3 AND "
    "file_full_name = :file_full_name AND available = \"Y\" "
    "UNION ALL "
    "SELECT \"err\" AS source, id, -1, file_size, file_modified, file_created, available, touched "
    "FROM resources_error WHERE file_path_id = :file_path_id AND signature3 = :signature3 AND "
    "file_full_name = :file_full_name AND available = \"Y\"";

} // namespace

// Each worker has its own connection, prepared query and result set, so look-ups on different
// workers share no statement. The query is prepared once here and only bound anew for each
// resource.
TFontPreIndexerJobData::TFontPreIndexerJobData(uint32_t aIndex) {
    fDBConn = TMainDBMgr::NewConnection("TFontPreIndexer:%d", {aIndex});
    fQuery = fDBConn->NewQuery();
    fResult = fDBConn->NewResultSet();
    if (!fQuery->Prepare(std::string_view(kLookupSQL)))
        RaiseFmt("Create: Query prepare failed: %s", {fDBConn->GetLastError()});
}

TFontPreIndexerJobData::~TFontPreIndexerJobData() {
    fResult.reset();
    try {
        fDBConn->Disconnect();
    } catch (const std::exception&) {
    }
}

void TFontPreIndexerJob::BeforeExecute(uint32_t aWorkerId) {
    fJobData = &fPool->JobData(aWorkerId);
}

// A file counts as already indexed only if every one of its resources has a matching row; the
// first resource without one ends the loop with its own result. Standard exceptions end here as
// jrNotIndexed, including the one raised for an empty resource list.
void TFontPreIndexerJob::Execute(uint32_t) {
    if (dynamic_cast<TPreIndexerNotification*>(fIndexData.get())) {
        fResult = TFontPreIndexerJobResult::jrFolderFinished;
        return;
    }
    try {
        if (fIndexData->fResInfo.empty()) Raise("No resources? WTF?");
        fResult = TFontPreIndexerJobResult::jrAlreadyIndexed;
        // One flag per resource, at the same index as in fResInfo, telling JobFinished which of
        // the two tables the id in fResId belongs to.
        fErrorRows.assign(fIndexData->fResInfo.size(), false);
        TDBQuery& query = fJobData->Query();
        TDBResultSet& result = fJobData->Result();
        for (size_t i = 0; i < fIndexData->fResInfo.size(); ++i) {
            TResourceInformation& res = *fIndexData->fResInfo[i];
            query.ClearBinds();
            query.BindInteger(1, res.fPathId);
            // The signed hash narrows the search; two names with the same hash are still told
            // apart by the full name bound next.
            query.BindInteger(2, foundation::TCRC32Hash::SignedHashString(res.fFileUpName));
            query.BindText(3, std::string_view(res.fFileUpName));
            if (!query.Execute(&result))
                Raise("Failed to select resource in database! " + fJobData->DBConn().GetLastError());
            if (result.RowCount() == 0) {
                fResult = TFontPreIndexerJobResult::jrNotIndexed;
                return;
            }
            // Several rows for one file key are compared one by one: the file is known only when one of
            // them matches, so that a later change of the file is still indexed.
            bool unchanged = false;
            TDBRow* row;
            while (!unchanged && result.FetchRow(row)) {
                const uint32_t size = row->GetFieldByIndex(3)->GetAsCardinal();
                const int64_t modified = row->GetFieldByIndex(4)->GetAsInt64();
                const int64_t created = row->GetFieldByIndex(5)->GetAsInt64();
                // Negative stored times are ruled out before the cast, since -1 would otherwise
                // turn into 18446744073709551615 and be compared as a real time.
                if (size == res.fSize && modified >= 0 && uint64_t(modified) == res.fModified &&
                    created >= 0 && uint64_t(created) == res.fCreated) {
                    unchanged = true;
                    res.fResId = row->GetFieldByIndex(1)->GetAsInteger();
                    fErrorRows[i] = row->GetFieldByIndex(0)->GetAsWideString() == "err";
                }
            }
            if (!unchanged) {
                fResult = TFontPreIndexerJobResult::jrChangedIndexed;
                return;
            }
        }
    } catch (const std::exception& e) {
        // A failed look-up sends the file on: indexing it again is safe, losing it is not.
        LogError(e.what());
        fFailed = true;
        fResult = TFontPreIndexerJobResult::jrNotIndexed;
    }
}

TFontPreIndexerPool::TFontPreIndexerPool(TMREWSynchronizer* aSync) : TThreadPool(kPoolSize, 0) {
    for (uint32_t i = 0; i < kPoolSize; ++i)
        fJobData.push_back(std::make_unique<TFontPreIndexerJobData>(i));
    fMainDBSync = aSync->NewClient("TFontPreIndexer");
    fDBConn = TMainDBMgr::NewConnection("TFontPreIndexer");
}

// The job data may go only after the base class has done its part, because jobs hold plain
// pointers into it. Stamps still in fCommitList are dropped unwritten.
void TFontPreIndexerPool::BeforeDestruction() {
    TThreadPool::BeforeDestruction();
    fFiles.clear();
    fJobData.clear();
    try {
        fDBConn->Disconnect();
    } catch (const std::exception&) {
    }
    fMainDBSync.reset();
    fCommitList.clear();
}

void TFontPreIndexerPool::SetServiceObjects(TFontPreIndexerStatus* aStatus, TResourceGrabber* aResGrabber) {
    fStatus = aStatus;
    fResGrabber = aResGrabber;
}

void TFontPreIndexerPool::DoPoolActivated() {
    if (fStatus) fStatus->SetActive(true);
}

// Takes the read turn under which the workers of this run query the catalogue. fReadAccess records
// that it is held, so that PoolFinished or PoolStopped gives it back exactly once.
void TFontPreIndexerPool::PoolStarted() {
    fRunning = true;
    fMainDBSync->BeginRead(10, 50);
    fReadAccess = true;
    if (fStatus) fStatus->SetActive(true);
    fCommitTime = TickCount();
}

// The swap leaves fFiles empty and ready for the next batch before the grabber gets the list. With
// nothing to pass on, fCommitTime stays as it was, so after a long stretch of known files the
// first unknown one may go over at once.
void TFontPreIndexerPool::HandFilesOver() {
    if (fFiles.empty()) return;
    TFontIndexDataList files;
    files.swap(fFiles);
    if (fResGrabber) fResGrabber->AddFontIndexData(std::move(files));
    fCommitTime = TickCount();
}

// The time limit is checked only when an unknown file arrives; whatever is left in fFiles goes
// over in PoolFinished.
void TFontPreIndexerPool::JobFinished(std::unique_ptr<foundation::TPoolJob> aJob) {
    auto* job = static_cast<TFontPreIndexerJob*>(aJob.get());
    TFontIndexData* data = job->IndexData();
    switch (job->Result()) {
    case TFontPreIndexerJobResult::jrAlreadyIndexed:
        if (fStatus) fStatus->UpdateKnown();
        for (size_t i = 0; i < data->fResInfo.size(); ++i) {
            const uint32_t id = uint32_t(data->fResInfo[i]->fResId);
            if (i < job->fErrorRows.size() && job->fErrorRows[i])
                fCommitList.push_back(std::make_unique<TErrorFileCommitItem>(id, data->fTouchTime));
            else
                fCommitList.push_back(std::make_unique<TFileCommitItem>(id, data->fTouchTime));
        }
        break;
    case TFontPreIndexerJobResult::jrFolderFinished:
        if (fStatus) fStatus->UpdateFoldersKnown();
        fCommitList.push_back(std::make_unique<TFolderCommitItem>(
            uint32_t(data->fResourceId), data->fTouchTime,
            static_cast<const TPreIndexerNotification&>(*data).fRecursive));
        break;
    case TFontPreIndexerJobResult::jrNotIndexed:
    case TFontPreIndexerJobResult::jrChangedIndexed:
        if (fStatus) fStatus->UpdateUnknown();
        // The mark has to be set while the job still owns the datum: two lines on, it may already
        // belong to the grabber.
        data->fMarkedDirty = job->Result() == TFontPreIndexerJobResult::jrChangedIndexed;
        fFiles.push_back(job->TakeIndexData());
        if (fFiles.size() >= kHandOverCount || TickCount() - fCommitTime > kHandOverTime) HandFilesOver();
        break;
    }
    TThreadPool::JobFinished(std::move(aJob));
}

// Writes all gathered stamps or none. The list is cleared only after the commit, so after a
// failure the same stamps are tried again when the pool next finishes; writing one twice does no
// harm, as it sets fixed values.
void TFontPreIndexerPool::WriteCommitList() {
    if (fCommitList.empty()) return;
    TMREWSWriteTurn turn(*fMainDBSync, 1, 30);
    bool begun = false;
    try {
        fDBConn->TransactionBegin();
        begun = true;
        std::unique_ptr<TDBQuery> fileQuery(fDBConn->NewQuery());
        std::unique_ptr<TDBQuery> errorQuery(fDBConn->NewQuery());
        if (!fileQuery->Prepare(
                std::string_view("UPDATE resources SET available=\"Y\", touched=? WHERE id=?")) ||
            !errorQuery->Prepare(
                std::string_view("UPDATE resources_error SET available=\"Y\", touched=? WHERE id=?")))
            RaiseFmt("Query Error: %s", {fDBConn->GetLastError()});
        std::vector<const TFolderCommitItem*> folders;
        for (const auto& item : fCommitList) {
            bool ok;
            if (dynamic_cast<TFileCommitItem*>(item.get())) {
                // An error item is a kind of file item, so it passes the outer test and has to be
                // told apart here.
                TDBQuery& q = dynamic_cast<TErrorFileCommitItem*>(item.get()) ? *errorQuery : *fileQuery;
                q.ClearBinds();
                q.BindInt64(1, item->Touched());
                q.BindInt64(2, item->ResId());
                ok = q.Execute(nullptr);
            } else {
                ok = fDBConn->Query("UPDATE resource_paths SET touched=%d, available=\"Y\", flags_1 = "
                                    "flags_1 | 5 WHERE id=%d",
                                    {item->Touched(), item->ResId()});
                // Clean-up waits until all stamps are written: jobs run on several workers, so a
                // folder's notice can stand in the list before its own files. The plain pointers
                // stay valid because fCommitList is not changed until the commit.
                folders.push_back(static_cast<const TFolderCommitItem*>(item.get()));
            }
            if (!ok) RaiseFmt("Query Error: %s", {fDBConn->GetLastError()});
        }
        for (const TFolderCommitItem* folder : folders) ForgetVanishedErrorFiles(*folder);
        fileQuery.reset();
        errorQuery.reset();
        fDBConn->TransactionCommit();
        begun = false;
        fCommitList.clear();
    } catch (const std::exception& e) {
        LogError(e.what());
        if (begun) {
            try {
                fDBConn->TransactionRollback();
            } catch (const std::exception&) {
            }
        }
    }
}

// A damaged file that the walk of a finished folder did not meet is gone from disk: its row leaves
// the list of invalid files. Every file the walk met was touched with the walk's time before this
// (same transaction or an earlier run); rows that the indexer wrote or revived after the walk began
// carry a newer time. The row stays, so the file comes back into the list if it reappears.
// A recursive walk stamps every sub-folder it meets with its own time before the folder finishes, so
// the damaged files of a sub-folder with an older stamp went with that sub-folder.
void TFontPreIndexerPool::ForgetVanishedErrorFiles(const TFolderCommitItem& aFolder) {
    if (aFolder.Touched() == 0) return;
    if (!fDBConn->Query("UPDATE resources_error SET available=\"N\" WHERE file_path_id=%d AND "
                        "available=\"Y\" AND touched < %d AND modified < %d",
                        {aFolder.ResId(), aFolder.Touched(), aFolder.Touched()}))
        RaiseFmt("Query Error: %s", {fDBConn->GetLastError()});
    // Sub-folders are found by their nested tree bounds: under a folder with 2 and 9, one with 3
    // and 6 lies inside, one with 10 and 11 does not. The strict bounds leave out the folder
    // itself, which the first statement has handled.
    if (aFolder.Recursive() &&
        !fDBConn->Query("UPDATE resources_error SET available=\"N\" WHERE available=\"Y\" AND file_path_id IN "
                        "(SELECT D.id FROM resource_paths F, resource_paths D WHERE F.id=%d AND "
                        "D.tree_l > F.tree_l AND D.tree_r < F.tree_r AND D.touched < %d)",
                        {aFolder.ResId(), aFolder.Touched()}))
        RaiseFmt("Query Error: %s", {fDBConn->GetLastError()});
}

// The read turn is given back before WriteCommitList asks for the write turn on the same client.
// The status goes inactive only if no further jobs are waiting.
void TFontPreIndexerPool::PoolFinished() {
    HandFilesOver();
    if (fReadAccess) {
        fReadAccess = false;
        fMainDBSync->EndRead();
    }
    WriteCommitList();
    if (fStatus && JobCount() == 0) fStatus->SetActive(false);
    fRunning = false;
}

// Gives back the read turn and no more: files and stamps gathered so far stay in their lists.
void TFontPreIndexerPool::PoolStopped() {
    if (fReadAccess) {
        fReadAccess = false;
        fMainDBSync->EndRead();
    }
    fRunning = false;
}

// ---------------------------------------------------------------------------------------------------------------

TFontPreIndexer::TFontPreIndexer(TCorvaneInstance& aService)
    : TFontPreIndexer(aService, aService.MainDBSync()) {}

TFontPreIndexer::TFontPreIndexer(TCorvaneInstance& aService, TMREWSynchronizer* aSync)
    : TCorvaneModule(aService) {
    fPool = foundation::TThreadEx::Create<TFontPreIndexerPool>(aSync);
}

TFontPreIndexer::~TFontPreIndexer() {
    fPool.reset();
}

void TFontPreIndexer::Load() {
    Load(fService.GetModule<TCycleManager>(), &fService.GetModule<TResourceGrabber>());
}

void TFontPreIndexer::Load(TCycleManager& aCycleManager, TResourceGrabber* aResGrabber) {
    fResGrabber = aResGrabber;
    fStatus = std::make_unique<TFontPreIndexerStatus>(aCycleManager);
    fPool->SetServiceObjects(fStatus.get(), fResGrabber);
}

void TFontPreIndexer::Start() {
    fPool->SetAutoStart(true);
    fPool->StartPool();
}

void TFontPreIndexer::Stop() {
    fPool->Terminate();
    fPool->WaitFor();
}

// The pool's pointers are cleared before the status object they refer to is destroyed.
void TFontPreIndexer::Unload() {
    fPool->SetServiceObjects(nullptr, nullptr);
    fStatus.reset();
    fResGrabber = nullptr;
}

bool TFontPreIndexer::Busy() const {
    return fPool->Busy();
}

// A datum marked as not accessible skips the look-up and goes straight to the grabber.
void TFontPreIndexer::AddFontIndexData(std::unique_ptr<TFontIndexData> aIndexData) {
    if (aIndexData->fNotAccessible) {
        if (fResGrabber) fResGrabber->AddFontIndexData(std::move(aIndexData));
        return;
    }
    fPool->AddJob(std::make_unique<TFontPreIndexerJob>(fPool.get(), std::move(aIndexData)));
}

// Of ten data of which three have a first resource on a new path, three go straight to the
// grabber, seven become jobs, and the status is told 10 and 3. Folder notices always become jobs,
// since JobFinished has to queue their stamp.
void TFontPreIndexer::AddFontIndexData(TFontIndexDataList aIndexData) {
    if (aIndexData.empty()) return;
    const int32_t count = int32_t(aIndexData.size());
    TFontIndexDataList direct;
    foundation::TPoolJobList jobs;
    for (auto& data : aIndexData) {
        if (!dynamic_cast<TPreIndexerNotification*>(data.get()) && !data->fResInfo.empty() &&
            data->fResInfo[0]->fNewPath)
            direct.push_back(std::move(data));
        else
            jobs.push_back(std::make_unique<TFontPreIndexerJob>(fPool.get(), std::move(data)));
    }
    // The size of the direct list has to be read before the list is moved away in the next
    // statement.
    if (fStatus) fStatus->UpdateQueued(count, int32_t(direct.size()));
    if (!direct.empty() && fResGrabber) fResGrabber->AddFontIndexData(std::move(direct));
    fPool->AddJobs(std::move(jobs));
}

} // namespace service
