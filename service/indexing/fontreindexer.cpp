#include "service/indexing/fontreindexer.h"

#include "foundation/initializer.h"
#include "platform/system.h"
#include "service/db/dbmgr.h"
#include "service/host/settings.h"
#include "service/indexing/resourcegrabber.h"
#include "service/vault/resourcevault.h"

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
    if (localeChanged || forced) MarkCatalogue();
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

void TFontReIndexer::MarkCatalogue() {
    TMREWSWriteTurn turn(*fDBSync, 10, 128);
    bool begun = false;
    try {
        fDBConn->TransactionBegin();
        begun = true;
        if (!fDBConn->Query(std::string_view(
                "INSERT OR REPLACE INTO system (name, value) VALUES (\"reindex_marks\", 1)")))
            RaiseFmt("Failed to invalidate database: %s", {fDBConn->GetLastError()});
        for (const char* sql :
             {"UPDATE fonts SET available=\"R\" WHERE available=\"Y\"",
              "UPDATE fonts SET available=\"S\" WHERE available=\"N\"", "DELETE FROM features_fonts"})
            if (!fDBConn->Query(std::string_view(sql)))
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

// Whether fonts may still be marked for indexing again: "1" from the marking until a start finds
// none left, "0" after; without a row (a catalogue from before the row) it is not known.
bool TFontReIndexer::MarksMayRemain() {
    TMREWSReadTurn turn(*fDBSync, 13, 127);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view("SELECT value FROM system WHERE name=\"reindex_marks\""), res.get()))
        return true;
    TDBRow* row;
    return !res->FetchRow(row) || row->GetFieldByIndex(0)->GetAsInt64() != 0;
}

void TFontReIndexer::SetMarksMayRemain(bool aValue) {
    TMREWSWriteTurn turn(*fDBSync, 1, 10);
    if (!fDBConn->Query("INSERT OR REPLACE INTO system (name, value) VALUES (\"reindex_marks\", %d)",
                        {aValue ? 1 : 0}))
        LogError("Failed to store the indexing marks' state: %s", {fDBConn->GetLastError()});
}

void TFontReIndexer::Resume(const std::atomic<bool>& aStop) {
    if (!MarksMayRemain()) return;
    // A chunk of pairs per read turn, in order, so that writers are held up only briefly.
    constexpr int kChunk = 512;
    int64_t lastCollection = -1, lastVault = -1;
    size_t queued = 0;
    while (!aStop.load()) {
        size_t count = 0;
        {
            TMREWSReadTurn turn(*fDBSync, 13, 127);
            std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
            if (!fDBConn->Query("SELECT DISTINCT collection_id, vault_id FROM fonts WHERE available IN "
                                "(\"R\", \"S\") AND (collection_id > %d OR (collection_id = %d AND "
                                "vault_id > %d)) ORDER BY collection_id, vault_id LIMIT %d",
                                {lastCollection, lastCollection, lastVault, kChunk}, res.get()))
                RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
            TDBRow* row;
            while (res->FetchRow(row)) {
                ++count;
                lastCollection = row->GetFieldByIndex(0)->GetAsInt64();
                lastVault = row->GetFieldByIndex(1)->GetAsInt64();
                auto data = std::make_unique<TFontIndexData>(
                    [this](TFontIndexData& aIndexData) { return ReadFromVault(aIndexData); });
                data->fVaultId = int32_t(lastVault);
                data->fCollectionId = int32_t(lastCollection);
                if (fQueue) fQueue(std::move(data));
            }
        }
        queued += count;
        if (count < size_t(kChunk)) break;
    }
    if (!aStop.load() && queued == 0) SetMarksMayRemain(false);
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
