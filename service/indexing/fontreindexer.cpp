#include "service/indexing/fontreindexer.h"

#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "foundation/updateguard.h"
#include "platform/system.h"
#include "service/db/dbmgr.h"
#include "service/db/filesystem.h"
#include "service/host/settings.h"
#include "service/indexing/resourcegrabber.h"
#include "service/payloads/murmur.h"
#include "service/vault/resourcevault.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>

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
    int64_t folderId = 0;
    const bool forced = ForcedReIndex(folderId);
    if (localeChanged) LogString("System LCID change detected, marking database for re-indexing");
    if (forced) LogString("ForcedReIndex detected, marking database for re-indexing");
    // Only a new locale changes what an unchanged file reads as (its names in the new language), and
    // it changes it for every font: the folder a forced request names is then of no account.
    if (localeChanged || forced) MarkCatalogue(!localeChanged, localeChanged ? 0 : folderId);
}

bool TFontReIndexer::LocaleChanged() {
    if (!fSettings) return false;
    const std::string current = std::to_string(platform::SystemDefaultLanguageId());
    std::string stored;
    const bool present = fSettings->ReadStringEx("system", "lcid", stored);
    if (present && stored == current) return false;
    if (present) LogString("[ StartServiceObjects ] Change of LCID found, marking database for reindexing");
    {
        foundation::TUpdateGuard update(*fSettings);
        fSettings->WriteString("system", "lcid", current);
    }
    return present;
}

// The catalogue's request: "reindex" 1 asks for every font; otherwise "reindex_folder" may name
// the row of a folder in resource_paths, whose tree alone is asked for (aFolderId), so that
// re-indexing one folder costs what that folder holds, whatever else is catalogued. Each request
// is answered once.
bool TFontReIndexer::ForcedReIndex(int64_t& aFolderId) {
    aFolderId = 0;
    TMREWSWriteTurn turn(*fDBSync, 1, 10);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    TDBRow* row;
    if (fDBConn->Query(std::string_view("SELECT value FROM system WHERE name=\"reindex\""), res.get()) &&
        res->FetchRow(row) && row->GetFieldByIndex(0)->GetAsInt64() == 1) {
        res.reset();
        fDBConn->Query(std::string_view("UPDATE system SET value=0 WHERE name=\"reindex\""));
        // A request for everything covers one for a folder.
        fDBConn->Query(std::string_view("UPDATE system SET value=0 WHERE name=\"reindex_folder\""));
        return true;
    }
    res = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view("SELECT value FROM system WHERE name=\"reindex_folder\""),
                        res.get()) ||
        !res->FetchRow(row))
        return false;
    const int64_t folderId = row->GetFieldByIndex(0)->GetAsInt64();
    res.reset();
    if (folderId <= 0) return false;
    fDBConn->Query(std::string_view("UPDATE system SET value=0 WHERE name=\"reindex_folder\""));
    aFolderId = folderId;
    return true;
}

void TFontReIndexer::MarkCatalogue(bool aSkipUnchanged, int64_t aFolderId) {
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
        if (aFolderId > 0) {
            // The collections with a file anywhere in the folder's tree (its nested-set range).
            for (const char* sql :
                 {"UPDATE fonts SET available=\"R\" WHERE available=\"Y\" AND collection_id IN (%s)",
                  "UPDATE fonts SET available=\"S\" WHERE available=\"N\" AND collection_id IN (%s)"}) {
                const std::string inFolder = foundation::SafeFormat(
                    "SELECT R.collection_id FROM resources R WHERE R.file_path_id IN (SELECT P.id FROM "
                    "resource_paths P, resource_paths F WHERE F.id = %d AND P.tree_l BETWEEN F.tree_l AND "
                    "F.tree_r)",
                    {aFolderId});
                if (!fDBConn->Query(std::string_view(foundation::SafeFormat(sql, {inFolder}))))
                    RaiseFmt("Failed to invalidate database: %s", {fDBConn->GetLastError()});
            }
        } else {
            for (const char* sql : {"UPDATE fonts SET available=\"R\" WHERE available=\"Y\"",
                                    "UPDATE fonts SET available=\"S\" WHERE available=\"N\""})
                if (!fDBConn->Query(std::string_view(sql)))
                    RaiseFmt("Failed to invalidate database: %s", {fDBConn->GetLastError()});
        }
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

namespace {

struct TRecordedFile {
    int32_t Collection;
    std::string Path;
    int64_t Size, Created, Modified;
    uint32_t Checksum;
};

// A buffer of its own pages, given back to the system when freed: the largest font file copied
// into a heap buffer would stay in each hashing thread's heap after the re-index.
class TPageBuffer {
public:
    ~TPageBuffer() {
        if (fData) ::munmap(fData, fSize);
    }
    char* Reserve(size_t aSize) {
        if (aSize <= fSize) return fData;
        if (fData) ::munmap(fData, fSize);
        void* data = ::mmap(nullptr, aSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        fData = data == MAP_FAILED ? nullptr : static_cast<char*>(data);
        fSize = fData ? aSize : 0;
        return fData;
    }

private:
    char* fData = nullptr;
    size_t fSize = 0;
};

// The file holds exactly the recorded number of bytes and they hash to the recorded checksum, the
// one the catalogue finds collections by. One byte past the size is asked for, so that a file
// that grew after its times were read is not taken as the same. Read into one reused buffer
// (after a first indexing the bytes are in the page cache; mapping each file costs more).
bool SameContent(const TRecordedFile& aFile, TPageBuffer& aBuffer) {
    const size_t wanted = size_t(aFile.Size) + 1;
    char* const buffer = aBuffer.Reserve(wanted);
    if (!buffer) return false;
    const int fd = ::open(aFile.Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t got = 0;
    bool ok = true;
    while (got < wanted) {
        const ssize_t n = ::read(fd, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    return ok && got == size_t(aFile.Size) &&
           TMurmurHash2::Hash(buffer, got, TMurmurHash2::FontSeed) == aFile.Checksum;
}

} // namespace

// The collections of aCollections whose every file still is what the catalogue recorded: the same
// size and times, and the same content checksum. Their files are looked up in one query, and the
// checksums, which read every byte, are taken by a few threads side by side (the files are in the
// page cache after a first indexing, so the hash, not the disk, is what takes the time). Under the
// caller's read turn; empty when aStop is raised meanwhile.
std::unordered_set<int32_t> TFontReIndexer::Unchanged(const std::vector<int32_t>& aCollections,
                                                      const std::atomic<bool>& aStop) {
    std::unordered_set<int32_t> unchanged;
    if (aCollections.empty()) return unchanged;
    std::string sql = "SELECT R.collection_id, P.path || R.file_name || R.file_extension, R.file_size, "
                      "R.file_created, R.file_modified, R.signature2 FROM resources R, resource_paths P "
                      "WHERE P.id = R.file_path_id AND R.collection_id IN (";
    for (size_t i = 0; i < aCollections.size(); ++i)
        sql += (i ? "," : "") + std::to_string(aCollections[i]);
    sql += ")";
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query(std::string_view(sql), res.get()))
        RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
    std::vector<TRecordedFile> files;
    TDBRow* row;
    while (res->FetchRow(row))
        files.push_back({row->GetFieldByIndex(0)->GetAsInteger(), row->GetFieldByIndex(1)->GetAsWideString(),
                         row->GetFieldByIndex(2)->GetAsInt64(), row->GetFieldByIndex(3)->GetAsInt64(),
                         row->GetFieldByIndex(4)->GetAsInt64(),
                         uint32_t(row->GetFieldByIndex(5)->GetAsInt64())});
    res.reset();
    // A collection without files is read again; one with a file whose size or times changed is
    // read again without its bytes being looked at.
    std::unordered_set<int32_t> changed;
    for (const TRecordedFile& file : files) {
        TFileInfo info;
        if (!GetFileInfo(file.Path, info) || info.Size != file.Size || file.Created < 0 ||
            file.Modified < 0 || info.Created != uint64_t(file.Created) ||
            info.Modified != uint64_t(file.Modified))
            changed.insert(file.Collection);
    }
    std::vector<const TRecordedFile*> toHash;
    for (const TRecordedFile& file : files)
        if (!changed.count(file.Collection)) toHash.push_back(&file);
    std::vector<char> same(toHash.size(), 0);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        TPageBuffer buffer;
        for (size_t i = next++; i < toHash.size() && !aStop.load(); i = next++)
            same[i] = SameContent(*toHash[i], buffer) ? 1 : 0;
    };
    constexpr size_t kHashThreads = 4;
    const size_t threads = std::min({kHashThreads, size_t(std::max(1u, std::thread::hardware_concurrency())),
                                     std::max<size_t>(1, toHash.size() / 4)});
    std::vector<std::thread> helpers;
    // A thread the system refuses leaves its share to the others.
    try {
        for (size_t i = 1; i < threads; ++i)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (aStop.load()) return unchanged;
    for (size_t i = 0; i < toHash.size(); ++i)
        if (!same[i]) changed.insert(toHash[i]->Collection);
    for (const TRecordedFile& file : files)
        if (!changed.count(file.Collection)) unchanged.insert(file.Collection);
    return unchanged;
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
            std::unordered_set<int32_t> unchangedSet;
            if (state == 2) {
                std::vector<int32_t> collections;
                for (const auto& pair : pairs)
                    if (collections.empty() || collections.back() != pair.first)
                        collections.push_back(pair.first);
                unchangedSet = Unchanged(collections, aStop);
                // Stopped meanwhile: the marks stay for the next start to take up.
                if (aStop.load()) return;
                unchanged.assign(unchangedSet.begin(), unchangedSet.end());
            }
            for (const auto& [collectionId, vaultId] : pairs) {
                lastCollection = collectionId;
                lastVault = vaultId;
                if (unchangedSet.count(collectionId)) continue;
                auto data = std::make_unique<TFontIndexData>(
                    [this](TFontIndexData& aIndexData) { return ReadFromVault(aIndexData); });
                data->fVaultId = vaultId;
                data->fCollectionId = collectionId;
                if (fQueue) fQueue(std::move(data));
            }
        }
        if (!unchanged.empty()) {
            // Taken back as they were: the features, kept by the marking, stay.
            std::string sql =
                "UPDATE fonts SET available = CASE available WHEN \"R\" THEN \"Y\" ELSE \"N\" END "
                "WHERE available IN (\"R\", \"S\") AND collection_id IN (";
            for (size_t i = 0; i < unchanged.size(); ++i)
                sql += (i ? "," : "") + std::to_string(unchanged[i]);
            sql += ")";
            TMREWSWriteTurn turn(*fDBSync, 10, 128);
            if (!fDBConn->Query(std::string_view(sql)))
                RaiseFmt("Failed to resume indexing: %s", {fDBConn->GetLastError()});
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
