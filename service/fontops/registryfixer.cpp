#include "service/fontops/registryfixer.h"

#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/unix.h"
#include "service/db/dbmgr.h"
#include "service/fontops/loadedmonitor.h"
#include "service/host/corvanemain.h"
#include "service/library/changenotifier.h"

#include <algorithm>
#include <vector>

namespace service {

namespace {

void RegistryFixerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TRegistryFixerModule>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TRegistryFixerModule>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(RegistryFixerUnit, 50);
    return true;
}();

const char* IssueText(int aType) {
    switch (aType) {
    case 0:
        return "Corrupt Font";
    case 1:
        return "File not found";
    case 2:
        return "Installed, but not loaded";
    case 3:
        return "Duplicate installed";
    case 4:
    case 5:
        return "Located on network";
    default:
        return "Unknown error";
    }
}

constexpr int kMaxNewNotLoaded = 3;


std::string Text(const TDBField* aField) {
    return aField->GetIsNull() ? std::string() : aField->GetAsWideString();
}

} // namespace

std::string CleanRegKey(const std::string& aText) {
    if (aText.size() <= 1 || aText[0] != '[') return aText;
    size_t close = aText.find("] ", 1);
    return close == std::string::npos ? aText : aText.substr(close + 2);
}

// ---- TRegistryFixerWorker ----

TRegistryFixerWorker::TRegistryFixerWorker(TMREWSynchronizer& aSync)
    : foundation::TThreadEx("TRegistryFixerWorker", true),
      fDBConn(TMainDBMgr::NewConnection("TRegistryFixer")), fDBSync(aSync.NewClient("TRegistryFixer")) {
    fSelFontErrors = Prepare("fScanFontErrors",
                             "SELECT T1.collection_id, T1.resource_id, T1.name, T1.path, T2.error_code FROM"
                             " registry_fixer_data T1, resources_error T2 WHERE T1.valid = 'E' AND"
                             " T1.resource_id = T2.id AND T2.error_code != 3");
    fInsNewIssue = Prepare(
        "fInsNewIssue", "INSERT INTO registry_fixer_issues(status, issuetype, errormsg, collection_id, resid,"
                        " fontname, regkey, regpath, checked) VALUES(:status, :issuetype, :errormsg,"
                        " :collection_id, :resid, :fontname, :regkey, :regpath, :checked)");
    fDelNonExisting =
        Prepare("fDelNonExisting", "DELETE FROM registry_fixer_issues WHERE checked != :checked");
    fSelNotLoaded = Prepare(
        "fSelNotLoaded",
        "SELECT T1.collection_id, T1.resource_id, (SELECT group_concat(D.fullfontname, ' & ') FROM fonts F2"
        " JOIN fonts_data D ON D.font_id = F2.id WHERE F2.collection_id = T1.collection_id) AS regname,"
        " T6.path || T5.file_name || T5.file_extension AS reg_path,"
        " L2.path || L1.file_name || L1.file_extension AS reg_path2 FROM fonts T1"
        " JOIN fonts_data T2 ON T1.id = T2.font_id JOIN resources T5 ON T5.id = T1.resource_id"
        " JOIN resource_paths T6 ON T6.id = T5.file_path_id"
        " LEFT JOIN resources L1 ON T2.fonttype_id = 5 AND L1.parent_id = T1.resource_id"
        " LEFT JOIN resource_paths L2 ON L2.id = L1.file_path_id"
        " WHERE T1.installed = 'Y' AND T1.loaded = 'N' ORDER BY T1.id");
    fSelDuplicates =
        Prepare("fSelDuplicates", "SELECT collection_id FROM registry_fixer_data WHERE valid = 'Y'"
                                  " GROUP BY collection_id HAVING count(*) > 1");
    fSelDuplicate = Prepare(
        "fSelDuplicate",
        "SELECT DISTINCT T1.collection_id, T1.resource_id, (SELECT group_concat(D.fullfontname, ' & ') FROM"
        " fonts F2 JOIN fonts_data D ON D.font_id = F2.id WHERE F2.collection_id = T1.collection_id) AS "
        "fontname,"
        " T1.name, T1.path, F.resource_id AS font_resource,"
        " CASE WHEN T1.resource_id = F.resource_id THEN 1 ELSE 0 END AS active_res"
        " FROM registry_fixer_data T1 JOIN fonts F ON F.collection_id = T1.collection_id"
        " WHERE T1.collection_id = :collection_id AND T1.valid = 'Y' ORDER BY active_res DESC LIMIT -1 "
        "OFFSET 1");
    fSelNetworkFonts = Prepare("fSelNetworkFonts", "SELECT collection_id, resource_id, valid, name, path FROM"
                                                   " registry_fixer_data WHERE unclocation = 'Y'");
    fUpdKnownIssue =
        Prepare("fUpdKnownIssue",
                "UPDATE registry_fixer_issues SET checked = :checked WHERE collection_id = :collection_id"
                " AND resid = :resid AND regkey = :regkey");
    ReadIssueStats();
}

TRegistryFixerWorker::~TRegistryFixerWorker() {
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

TDBQuery* TRegistryFixerWorker::Prepare(const char* aField, const char* aSQL) {
    TDBQuery* query = fDBConn->NewPreparedQuery(aSQL);
    if (!query)
        RaiseFmt("Failed to prepare query %s: %s", {std::string(aField), fDBConn->GetLastError()});
    return query;
}

void TRegistryFixerWorker::UpdateNowAndWaitFor() {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fWaiterLock);
    fWaiterEvent.Reset();
    if (Terminated() || Finished()) return;
    fWaitEvent.Signal();
    // Released after the next wake-up, whether it scanned, skipped or failed, and when the worker ends.
    while (!fWaiterEvent.WaitFor(500))
        if (Finished()) return;
}

void TRegistryFixerWorker::Execute() {
    fWaitEvent.WaitFor(gFirstInterval.load());
    while (!Terminated()) {
        if (LoadedFontsCrossMatched()) ScanForIssues();
        fWaiterEvent.Signal();
        fWaitEvent.WaitFor(gNextInterval.load());
    }
    fWaiterEvent.Signal();
}

bool TRegistryFixerWorker::ScanForIssues() {
    // Two scans within one second still get stamps of their own, so the second drops what the first
    // found and it did not.
    fCheckedStamp = std::max(foundation::UnixTimeNow(), fCheckedStamp + 1);
    try {
        {
            TMREWSWriteTurn turn(*fDBSync, 100, 40);
            TDBTransaction transaction(*fDBConn);
            ScanForFontErrors();
            ScanForInstalledNotLoaded();
            ScanForDuplicates();
            ScanForNetworkFonts();
            DeleteNonExisting();
            transaction.Commit();
        }
        ReadIssueStats();
    } catch (const std::exception& e) {
        // The previous issues stay; the next wake-up scans again.
        LogError("Registry scan failed: %s", {std::string(e.what())});
        return false;
    }
    if (fChangeNotifier)
        fChangeNotifier->BroadcastRegistryIssuesChange(fLastIssueId.load(), fIssueCount.load());
    return true;
}

bool TRegistryFixerWorker::IsKnownIssue(int32_t aCollectionId, int32_t aResourceId,
                                        const std::string& aRegKey) {
    fUpdKnownIssue->BindInt64(fCheckedStamp);
    fUpdKnownIssue->BindInteger(aCollectionId);
    fUpdKnownIssue->BindInteger(aResourceId);
    fUpdKnownIssue->BindText(std::string_view(aRegKey));
    if (!fUpdKnownIssue->Execute(nullptr)) RaiseFmt("Query Failed: %s", {fDBConn->GetLastError()});
    return fDBConn->AffectedRows() > 0;
}

void TRegistryFixerWorker::AddNewIssue(int aIssueType, int32_t aCollectionId, int32_t aResourceId,
                                       const std::string& aFontName, const std::string& aRegKey,
                                       const std::string& aPath) {
    fInsNewIssue->BindInteger(0);
    fInsNewIssue->BindInteger(aIssueType);
    fInsNewIssue->BindText(std::string_view(IssueText(aIssueType)));
    fInsNewIssue->BindInteger(aCollectionId);
    fInsNewIssue->BindInteger(aResourceId);
    if (aFontName.empty())
        fInsNewIssue->BindNull();
    else
        fInsNewIssue->BindText(std::string_view(aFontName));
    fInsNewIssue->BindText(std::string_view(aRegKey));
    fInsNewIssue->BindText(std::string_view(aPath));
    fInsNewIssue->BindInt64(fCheckedStamp);
    if (!fInsNewIssue->Execute(nullptr)) {
        foundation::TExceptionHandler::StoreInfo(
            "AddNewIssue",
            foundation::Format("ColId: %d, ResId: %d, aRegKey: %s, Msg: %s",
                               {aCollectionId, aResourceId, aRegKey, std::string(IssueText(aIssueType))}));
        RaiseFmt("Failed to execute query fInsNewIssue: %s", {fDBConn->GetLastError()});
    }
}

void TRegistryFixerWorker::ScanForFontErrors() {
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fSelFontErrors->Execute(res.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    while (res->FetchRow(row)) {
        const int32_t collection = row->GetFieldByIndex(0)->GetAsInteger();
        const int32_t resource = row->GetFieldByIndex(1)->GetAsInteger();
        const std::string key = CleanRegKey(Text(row->GetFieldByIndex(2)));
        if (IsKnownIssue(collection, resource, key)) continue;
        AddNewIssue(row->GetFieldByIndex(4)->GetAsInteger() == 1 ? 1 : 0, collection, resource, "", key,
                    Text(row->GetFieldByIndex(3)));
    }
}

void TRegistryFixerWorker::ScanForInstalledNotLoaded() {
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fSelNotLoaded->Execute(res.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    int added = 0;
    TDBRow* row;
    while (added < kMaxNewNotLoaded && res->FetchRow(row)) {
        const int32_t collection = row->GetFieldByIndex(0)->GetAsInteger();
        const int32_t resource = row->GetFieldByIndex(1)->GetAsInteger();
        const std::string key = CleanRegKey(Text(row->GetFieldByIndex(2)));
        if (IsKnownIssue(collection, resource, key)) continue;
        std::string path = Text(row->GetFieldByIndex(3));
        if (!row->GetFieldByIndex(4)->GetIsNull()) path += "|" + Text(row->GetFieldByIndex(4));
        AddNewIssue(2, collection, resource, "", key, path);
        ++added;
    }
}

void TRegistryFixerWorker::ScanForDuplicates() {
    std::unique_ptr<TDBResultSet> collections = fDBConn->NewResultSet();
    if (!fSelDuplicates->Execute(collections.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    std::unique_ptr<TDBResultSet> copies = fDBConn->NewResultSet();
    TDBRow* row;
    while (collections->FetchRow(row)) {
        fSelDuplicate->BindInteger(row->GetFieldByIndex(0)->GetAsInteger());
        if (!fSelDuplicate->Execute(copies.get()))
            RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
        TDBRow* copy;
        while (copies->FetchRow(copy)) {
            const int32_t collection = copy->GetFieldByIndex(0)->GetAsInteger();
            const int32_t resource = copy->GetFieldByIndex(1)->GetAsInteger();
            const std::string key = CleanRegKey(Text(copy->GetFieldByIndex(3)));
            if (IsKnownIssue(collection, resource, key)) continue;
            AddNewIssue(3, collection, resource, Text(copy->GetFieldByIndex(2)), key,
                        Text(copy->GetFieldByIndex(4)));
        }
    }
}

void TRegistryFixerWorker::ScanForNetworkFonts() {
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fSelNetworkFonts->Execute(res.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    while (res->FetchRow(row)) {
        const int32_t collection = row->GetFieldByIndex(0)->GetAsInteger();
        const int32_t resource = row->GetFieldByIndex(1)->GetAsInteger();
        const std::string key = CleanRegKey(Text(row->GetFieldByIndex(3)));
        if (IsKnownIssue(collection, resource, key)) continue;
        AddNewIssue(4, collection, resource, "", key, Text(row->GetFieldByIndex(4)));
    }
}

void TRegistryFixerWorker::DeleteNonExisting() {
    fDelNonExisting->BindInt64(fCheckedStamp);
    if (!fDelNonExisting->Execute(nullptr))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
}

void TRegistryFixerWorker::ReadIssueStats() {
    TMREWSReadTurn turn(*fDBSync, 1, 10);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query(
            std::string_view("SELECT 1, seq FROM sqlite_sequence WHERE name = 'registry_fixer_issues'"
                             " UNION ALL SELECT 2, count(*) FROM registry_fixer_issues ORDER BY 1"),
            res.get()))
        RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    while (res->FetchRow(row)) {
        const uint32_t value = uint32_t(row->GetFieldByIndex(1)->GetAsInt64());
        if (row->GetFieldByIndex(0)->GetAsInteger() == 1)
            fLastIssueId.store(value);
        else
            fIssueCount.store(value);
    }
}

// ---- TRegistryFixerModule ----

TRegistryFixerModule::TRegistryFixerModule(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fDBSync(aService.MainDBSync()->NewClient("RegistryFixer")),
      fDBConn(TMainDBMgr::NewConnection("RegistryFixer")) {
    fWorker = foundation::TThreadEx::Create<TRegistryFixerWorker>(*aService.MainDBSync());
    fSelRegIssues = fDBConn->NewQuery();
    if (!fSelRegIssues->Prepare(
            std::string_view("SELECT id, status, issuetype, errormsg, collection_id, fontname,"
                             " regkey, regpath, inserted FROM registry_fixer_issues"
                             " WHERE status = 0")))
        Raise("Failed to prepare query fSelIssues: " + fDBConn->GetLastError());
}

TRegistryFixerModule::~TRegistryFixerModule() {
    fWorker.reset();
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

void TRegistryFixerModule::Load() {
    TCorvaneModule::Load();
    fWorker->SetServiceModules(&fService.GetModule<TChangeNotifier>());
}

void TRegistryFixerModule::Start() {
    TCorvaneModule::Start();
    fWorker->Start();
}

void TRegistryFixerModule::Stop() {
    fWorker->Terminate();
    fWorker->WaitFor();
    TCorvaneModule::Stop();
}

void TRegistryFixerModule::Unload() {
    fWorker->SetServiceModules(nullptr);
    TCorvaneModule::Unload();
}

std::unique_ptr<TDBResultSet> TRegistryFixerModule::GetIssueList() {
    foundation::TLockGuard<foundation::TCriticalSection> guard(fLock);
    TMREWSReadTurn turn(*fDBSync, 40, 20);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fSelRegIssues->Execute(res.get())) Raise("Query execute failed: " + fDBConn->GetLastError());
    return res;
}

} // namespace service
