#include "service/indexing/fontreindexer.h"

#include "foundation/initializer.h"
#include "platform/system.h"
#include "service/db/dbmgr.h"
#include "service/db/filesystem.h"
#include "service/payloads/murmur.h"
#include "service/host/settings.h"
#include "service/indexing/resourcegrabber.h"
#include "service/vault/resourcevault.h"

#include <cstdio>
#include <fstream>

namespace service {

namespace {

void FontReIndexerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TFontReIndexer>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TFontReIndexer>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(FontReIndexerUnit, 50);
    return true;
}();

} // namespace

TFontReIndexer::TFontReIndexer(TCorvaneInstance& aService)
    : TFontReIndexer(aService, aService.MainDBSync()) {}

TFontReIndexer::TFontReIndexer(TCorvaneInstance& aService, TMREWSynchronizer* aSync)
    : TCorvaneModule(aService) {
    fDBConn = TMainDBMgr::NewConnection("TFontReIndexer");
    fDBSync = aSync->NewClient("TFontReIndexer");
}

TFontReIndexer::~TFontReIndexer() {
    fResume.reset();
    fDBSync.reset();
    try {
        fDBConn->Disconnect();
    } catch (const std::exception&) {
    }
}

void TFontReIndexer::Load() {
    TResourceGrabber* grabber = &fService.GetModule<TResourceGrabber>();
    Load(&fService.GetModule<TResourceVault>(), &fService.GetModule<TServiceSettings>().Settings(),
         [grabber](std::unique_ptr<TFontIndexData> aData) { grabber->AddFontReIndexData(std::move(aData)); });
}

void TFontReIndexer::Load(TResourceVault* aVault, TCustomSettings* aSettings,
                          std::function<void(std::unique_ptr<TFontIndexData>)> aQueue) {
    fResourceVault = aVault;
    fSettings = aSettings;
    fQueue = std::move(aQueue);
    const bool localeChanged = LocaleChanged();
    const bool forced = ForcedReIndex();
    if (localeChanged) LogString("System LCID change detected, marking database for re-indexing");
    if (forced) LogString("ForcedReIndex detected, marking database for re-indexing");
    // Only a new locale changes what an unchanged file reads as (its names in the new language).
    if (localeChanged || forced) MarkCatalogue(!localeChanged);
}

bool TFontReIndexer::LocaleChanged() {
    if (!fSettings) return false;
    const std::string current = std::to_string(platform::SystemDefaultLanguageId());
    std::string stored;
    const bool present = fSettings->ReadStringEx("system", "lcid", stored);
    if (present && stored == current) return false;
    if (present) LogString("[ StartServiceObjects ] Change of LCID found, marking database for reindexing");
    fSettings->BeginUpdate();
    try {
        fSettings->WriteString("system", "lcid", current);
    } catch (...) {
        fSettings->EndUpdate();
        throw;
    }
    fSettings->EndUpdate();
    return present;
}

bool TFontReIndexer::ForcedReIndex() {
    TMREWSWriteTurn turn(*fDBSync, 1, 10);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view("SELECT value FROM system WHERE name=\"reindex\""), res.get()))
        return false;
    TDBRow* row;
    if (!res->FetchRow(row) || row->GetFieldByIndex(0)->GetAsInt64() != 1) return false;
    fDBConn->Query(std::string_view("UPDATE system SET value=0 WHERE name=\"reindex\""));
    return true;
}

void TFontReIndexer::MarkCatalogue(bool aSkipUnchanged) {
    TMREWSWriteTurn turn(*fDBSync, 10, 128);
    bool begun = false;
    try {
        fDBConn->TransactionBegin();
        begun = true;
        // Marks of a new locale that are still waiting are not made lighter by a forced re-index.
        if (!fDBConn->Query(
                "INSERT OR REPLACE INTO system (name, value) VALUES (\"reindex_marks\", CASE WHEN "
                "%d = 2 AND IFNULL((SELECT value FROM system WHERE name = \"reindex_marks\"), 0) "
                "<> 1 THEN 2 ELSE 1 END)",
                {aSkipUnchanged ? 2 : 1}))
            RaiseFmt("Failed to invalidate database: %s", {fDBConn->GetLastError()});
        for (const char* sql : {"UPDATE fonts SET available=\"R\" WHERE available=\"Y\"",
                                "UPDATE fonts SET available=\"S\" WHERE available=\"N\""})
            if (!fDBConn->Query(std::string_view(sql)))
                RaiseFmt("Failed to invalidate database: %s", {fDBConn->GetLastError()});
        // A collection left as it was keeps its features; one read again has them replaced.
        if (!aSkipUnchanged && !fDBConn->Query(std::string_view("DELETE FROM features_fonts")))
            RaiseFmt("Failed to invalidate database: %s", {fDBConn->GetLastError()});
        fDBConn->TransactionCommit();
        begun = false;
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

void TFontReIndexer::Start() {
    fResume = std::make_unique<TAfterStartTask>(fService, "Resuming indexing",
                                                [this](const std::atomic<bool>& aStop) { Resume(aStop); });
}

void TFontReIndexer::Stop() {
    fResume.reset();
}

// How the marks stand: 0 none remain, 1 every marked collection is read again, 2 one whose files
// are as the catalogue recorded them is not. Without a row (a catalogue from before the row) it is
// not known, and read as 1.
int TFontReIndexer::MarksState() {
    TMREWSReadTurn turn(*fDBSync, 13, 127);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view("SELECT value FROM system WHERE name=\"reindex_marks\""), res.get()))
        return 1;
    TDBRow* row;
    if (!res->FetchRow(row)) return 1;
    const int64_t value = row->GetFieldByIndex(0)->GetAsInt64();
    return value == 0 || value == 2 ? int(value) : 1;
}

void TFontReIndexer::ClearMarksState() {
    TMREWSWriteTurn turn(*fDBSync, 1, 10);
    if (!fDBConn->Query(
            std::string_view("INSERT OR REPLACE INTO system (name, value) VALUES (\"reindex_marks\", 0)")))
        LogError("Failed to store the indexing marks' state: %s", {fDBConn->GetLastError()});
}

// Every file of the collection still is what the catalogue recorded: the same size and times,
// and the same content signature. Under the caller's read turn.
bool TFontReIndexer::Unchanged(int32_t aCollectionId) {
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query(
            "SELECT R.id, P.path || R.file_name || R.file_extension, R.file_size, R.file_created, "
            "R.file_modified FROM resources R, resource_paths P WHERE R.collection_id = %d "
            "AND P.id = R.file_path_id",
            {aCollectionId}, res.get()))
        RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
    struct TRecorded {
        int32_t Id;
        std::string Path;
        int64_t Size, Created, Modified;
    };
    std::vector<TRecorded> files;
    TDBRow* row;
    while (res->FetchRow(row))
        files.push_back({row->GetFieldByIndex(0)->GetAsInteger(), row->GetFieldByIndex(1)->GetAsWideString(),
                         row->GetFieldByIndex(2)->GetAsInt64(), row->GetFieldByIndex(3)->GetAsInt64(),
                         row->GetFieldByIndex(4)->GetAsInt64()});
    res.reset();
    if (files.empty()) return false;
    std::unique_ptr<TDBQuery> same(
        fDBConn->NewPreparedQuery("SELECT 1 FROM resources WHERE id = ? AND signature2 = ?"));
    std::unique_ptr<TDBResultSet> found = fDBConn->NewResultSet();
    for (const TRecorded& file : files) {
        TFileInfo info;
        if (!GetFileInfo(file.Path, info) || info.Size != file.Size || file.Created < 0 ||
            file.Modified < 0 || info.Created != uint64_t(file.Created) ||
            info.Modified != uint64_t(file.Modified))
            return false;
        std::ifstream in(file.Path, std::ios::binary);
        std::string bytes(size_t(file.Size), '\0');
        if (!in.read(bytes.data(), std::streamsize(bytes.size())) || in.peek() != EOF) return false;
        // The content checksum the catalogue finds collections by: quick enough to take for every
        // file, and beside the same size and times a change it misses is not a likely one.
        const uint32_t checksum = TMurmurHash2::Hash(bytes.data(), bytes.size(), TMurmurHash2::FontSeed);
        same->BindInteger(1, file.Id);
        same->BindInteger(2, int32_t(checksum));
        if (!same->Execute(found.get())) RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
        TDBRow* hit = nullptr;
        const bool matches = found->FetchRow(hit);
        found->Clear();
        if (!matches) return false;
    }
    return true;
}

void TFontReIndexer::Resume(const std::atomic<bool>& aStop) {
    const int state = MarksState();
    if (state == 0) return;
    // A chunk of pairs per read turn, in order, so that writers are held up only briefly.
    constexpr int kChunk = 512;
    int64_t lastCollection = -1, lastVault = -1;
    size_t found = 0;
    while (!aStop.load()) {
        size_t count = 0;
        std::vector<int32_t> unchanged;
        {
            TMREWSReadTurn turn(*fDBSync, 13, 127);
            std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
            if (!fDBConn->Query("SELECT DISTINCT collection_id, vault_id FROM fonts WHERE available IN "
                                "(\"R\", \"S\") AND (collection_id > %d OR (collection_id = %d AND "
                                "vault_id > %d)) ORDER BY collection_id, vault_id LIMIT %d",
                                {lastCollection, lastCollection, lastVault, kChunk}, res.get()))
                RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
            std::vector<std::pair<int32_t, int32_t>> pairs;
            TDBRow* row;
            while (res->FetchRow(row))
                pairs.emplace_back(row->GetFieldByIndex(0)->GetAsInteger(),
                                   row->GetFieldByIndex(1)->GetAsInteger());
            res.reset();
            count = pairs.size();
            for (const auto& [collectionId, vaultId] : pairs) {
                lastCollection = collectionId;
                lastVault = vaultId;
                if (state == 2 && (!unchanged.empty() && unchanged.back() == collectionId)) continue;
                if (state == 2 && Unchanged(collectionId)) {
                    unchanged.push_back(collectionId);
                    continue;
                }
                auto data = std::make_unique<TFontIndexData>(
                    [this](TFontIndexData& aIndexData) { return ReadFromVault(aIndexData); });
                data->fVaultId = vaultId;
                data->fCollectionId = collectionId;
                if (fQueue) fQueue(std::move(data));
            }
        }
        if (!unchanged.empty()) {
            // Taken back as they were: the features, kept by the marking, stay.
            TMREWSWriteTurn turn(*fDBSync, 10, 128);
            TDBTransaction transaction(*fDBConn);
            for (int32_t collectionId : unchanged)
                if (!fDBConn->Query("UPDATE fonts SET available = CASE available WHEN \"R\" THEN \"Y\" ELSE "
                                    "\"N\" END WHERE collection_id = %d AND available IN (\"R\", \"S\")",
                                    {collectionId}))
                    RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
            transaction.Commit();
            fSkipped += unchanged.size();
        }
        found += count;
        if (count < size_t(kChunk)) break;
    }
    if (!aStop.load() && found == 0) ClearMarksState();
}

void TFontReIndexer::Unload() {
    fResourceVault = nullptr;
    fSettings = nullptr;
    fQueue = nullptr;
}

bool TFontReIndexer::ReadFromVault(TFontIndexData& aIndexData) {
    void *block1 = nullptr, *block2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    const bool ok =
        fResourceVault && fResourceVault->GetResourceInMem(aIndexData.fVaultId, block1, block2, size1, size2);
    auto first = std::make_unique<TResourceInformation>();
    if (ok && block1) {
        first->SetData(block1, size1);
        first->fSize = size1;
    }
    aIndexData.fResInfo.push_back(std::move(first));
    if (ok && block2 && size2 > 0) {
        auto second = std::make_unique<TResourceInformation>();
        second->SetData(block2, size2);
        second->fSize = size2;
        aIndexData.fResInfo.push_back(std::move(second));
    }
    if (block1) FreeResourceBlock(block1);
    if (block2) FreeResourceBlock(block2);
    return ok;
}

} // namespace service
