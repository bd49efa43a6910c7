/*
 * Answers requests for a font's bytes or file by turning a collection or font id into a vault id
 * through the catalogue, then asking the vault. Temporary paths take a longer way: the temp cache
 * first, then the original file on disk, then a vault copy written to the cache folder. Load must
 * run before the calls that reach the vault, since they go through a pointer that Load sets and
 * Unload clears. Start launches the worker that takes ids of changed files, and a one-time task
 * that marks unnamed vault copies as deleted.
 */
#include "service/vault/resourcemanager.h"

#include "service/db/columns.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/filesystem.h"
#include "service/vault/resourcevault.h"

#include "foundation/initializer.h"
#include "platform/system.h"

namespace service {

namespace {

void ResourceManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TResourceManager>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TResourceManager>();
}

// Set during static initialisation, so the module is registered with the initializer without any
// explicit call; the constant itself carries no information.
const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(ResourceManagerUnit, 50);
    return true;
}();

// DISTINCT is needed because the joins yield one row per font, and the fonts of a collection would
// repeat the same file. The left joins match for fonttype_id 5 alone, so in other rows the second
// file's columns are NULL. A unary plus before a column keeps SQLite from using an index for that
// term.
const char* const kDiskLookupSQL =
    "  SELECT     DISTINCT     T1.id AS resource_id,     T1.collection_id,     T1.available,     T2.path || "
    "T1.file_name || T1.file_extension AS file_path,     T1.file_size,     T1.file_created,     "
    "T1.file_modified,     L1.id AS resource_id2,     L2.path || L1.file_name || L1.file_extension AS "
    "file_path2,     L1.file_size AS file_size2,     L1.file_created AS file_created2,     L1.file_modified "
    "AS file_modified2   FROM     resources AS T1,     "
    "resource_paths AS T2,     fonts AS T3,     fonts_data AS T4   LEFT JOIN     resources AS L1 ON (       "
    "+T4.fonttype_id = 5       AND L1.parent_id = T1.id     )   LEFT JOIN     resource_paths AS L2 ON (      "
    " +T4.fonttype_id = 5       AND L2.id = L1.file_path_id     )   WHERE     T1.collection_id = "
    ":collection_id     AND +T1.parent_id = -1     AND +T1.available = \"Y\"     AND +T1.cached != \"Y\"     "
    "AND T1.file_path_id = T2.id     AND T3.collection_id = T1.collection_id     AND T4.font_id = T3.id ";
const char* const kVaultIdByCollectionSQL =
    "  SELECT     vault_id   FROM     fonts   WHERE     collection_id = :collection_id ";
const char* const kVaultIdByFontSQL = "  SELECT     vault_id   FROM     fonts   WHERE     id = :font_id ";
const char* const kFirstVaultIdSQL = "SELECT vault_id FROM fonts WHERE collection_id=%d LIMIT 1";

// kDiskLookupSQL's columns by name: the file, and the second file of a pair.
struct TDiskLookupColumns {
    struct TFile {
        int Size, Created, Modified;
    };
    int Id, CollectionId, Path, Id2, Path2;
    TFile File, File2;
    // Holds column positions, not values, so the rows are read by index while the query's column
    // order stays free to change.
    explicit TDiskLookupColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "resource_id")), CollectionId(ColumnOf(aSet, "collection_id")),
          Path(ColumnOf(aSet, "file_path")), Id2(ColumnOf(aSet, "resource_id2")),
          Path2(ColumnOf(aSet, "file_path2")), File{ColumnOf(aSet, "file_size"),
                                                    ColumnOf(aSet, "file_created"),
                                                    ColumnOf(aSet, "file_modified")},
          File2{ColumnOf(aSet, "file_size2"), ColumnOf(aSet, "file_created2"),
                ColumnOf(aSet, "file_modified2")} {}
};

// The file at aPath still is what the catalogue recorded.
bool SameFile(const std::string& aPath, TDBRow* aRow, const TDiskLookupColumns::TFile& aColumns) {
    // A file whose details cannot be read counts as changed.
    TFileInfo info;
    if (!GetFileInfo(aPath, info)) return false;
    const int32_t size = aRow->GetFieldByIndex(aColumns.Size)->GetAsInteger();
    const int64_t created = aRow->GetFieldByIndex(aColumns.Created)->GetAsInt64();
    const int64_t modified = aRow->GetFieldByIndex(aColumns.Modified)->GetAsInt64();
    // Negative values are refused before the casts below: as uint64_t, -1 would become
    // 18446744073709551615.
    if (size < 0 || created < 0 || modified < 0) return false;
    return int64_t(size) == info.Size && uint64_t(created) == info.Created &&
           uint64_t(modified) == info.Modified;
}

} // namespace

TResourceManager::TResourceManager(TCorvaneInstance& aService)
    : TResourceManager(aService, aService.MainDBSync(), config::CacheFolder()) {}

// Raises when there is no synchroniser or when the cache folder cannot be made, so a constructed
// manager has both. The worker is created here but runs from Start on.
TResourceManager::TResourceManager(TCorvaneInstance& aService, TMREWSynchronizer* aMainSync,
                                   const std::string& aCacheFolder)
    : TCorvaneModule(aService), fCacheFolder(aCacheFolder), fMainSync(aMainSync) {
    if (!aMainSync) Raise("The \"DBMain\" synchroniser does not exist");
    // "/tmp/c" becomes "/tmp/c/"; an empty name stays empty rather than turning into the root
    // folder.
    if (!fCacheFolder.empty() && fCacheFolder.back() != '/') fCacheFolder += '/';
    fTempCache = std::make_unique<TResManCache>();
    if (!platform::ForceFolder(fCacheFolder))
        RaiseFmt("Failed to create cache folder \"%s\"", {fCacheFolder});
    fWorkerThread = foundation::TThreadEx::Create<TResourceManagerWorker>(aMainSync);
}

// The orphan task goes first because its function works through this object and its members.
TResourceManager::~TResourceManager() {
    fOrphans.reset();
    fWorkerThread.reset();
    fTempCache.reset();
}

int TResourceManager::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Modules.ResourceManager");
}

void TResourceManager::Load() {
    Load(&fService.GetModule<TResourceVault>());
}

void TResourceManager::Start() {
    fWorkerThread->Start();
    // Only copies made before this start can be orphans of a stop: the writers of this run may hold
    // theirs without the catalogue's turn (moves, installs), and their own orphans are found next time.
    const int64_t upTo = Vault().LastEntryId();
    // upTo is captured by value, so entries that get a higher id after this point stay outside the
    // task's range.
    fOrphans = std::make_unique<TAfterStartTask>(
        fService, "Removing orphaned copies",
        [this, upTo](const std::atomic<bool>& aStop) { RemoveOrphanedCopies(aStop, upTo); });
}

// Works on a connection and a synchroniser client of its own, apart from those of the request
// calls. The vault supplies entries in id order and isNamed decides, against the catalogue, which
// of them are kept.
void TResourceManager::RemoveOrphanedCopies(const std::atomic<bool>& aStop, int64_t aUpTo) {
    std::unique_ptr<TMREWSClient> sync = fMainSync->NewClient("resource_manager_orphans");
    std::unique_ptr<TSQLite3Connection> conn = TMainDBMgr::NewConnection("resource_manager_orphans");
    size_t removed = 0;
    try {
        // Prepared once and bound anew for each entry, as is the result set, which is cleared
        // after each lookup.
        std::unique_ptr<TDBQuery> named(
            conn->NewPreparedQuery("SELECT 1 FROM fonts WHERE vault_id = ? LIMIT 1"));
        std::unique_ptr<TDBResultSet> res = conn->NewResultSet();
        const auto isNamed = [&](int64_t aVaultId) {
            named->BindInt64(1, aVaultId);
            if (!named->Execute(res.get())) RaiseFmt("Failed to execute query: %s", {conn->GetLastError()});
            TDBRow* row = nullptr;
            const bool found = res->FetchRow(row);
            res->Clear();
            return found;
        };
        // Looked up per vault entry through the font's vault index: the work follows the vault's
        // size, not the catalogue's.
        for (int64_t after = 0; !aStop.load();) {
            int64_t last = after;
            {
                // Every catalogue writer that adds to the vault holds this turn from before its copies
                // are made until its rows are committed: under it, an unnamed copy is an orphan.
                TMREWSWriteTurn turn(*sync, 255, 40);
                removed += Vault().DeleteUnnamed(after, aUpTo, 256, isNamed, last);
            }
            if (last == after) break;
            after = last;
        }
        // Both belong to the connection and must be gone before it disconnects. On an exception,
        // leaving the try block has already destroyed them when the handler runs.
        named.reset();
        res.reset();
    } catch (...) {
        conn->Disconnect();
        throw;
    }
    conn->Disconnect();
    if (removed > 0) LogWarning("Removed %d stored copies that no catalogued font named", {int(removed)});
}

// The orphan task is dropped before the worker is stopped, and both happen while the vault pointer
// is still set; Unload clears it.
void TResourceManager::Stop() {
    fOrphans.reset();
    fWorkerThread->Terminate();
    fWorkerThread->WaitFor();
}

// Raises instead of returning null, so the callers can use the reference without a check of their
// own.
TResourceVault& TResourceManager::Vault() const {
    if (!fResVault) Raise("The resource vault is not loaded");
    return *fResVault;
}

// The id is queued before the signal, so that a woken worker finds it.
void TResourceManager::QueueUnavailable(int32_t aResourceId) {
    fWorkerThread->Queue(aResourceId);
    fWorkerThread->Signal();
}

// Takes the first row whose file, or both files of a pair, still match the catalogue. On false,
// ResourceId is -1 and the caller turns to the vault. Files found changed are queued on the way.
bool TResourceManager::LookupOnDisk(TResourceManagerRequest& aRequest) {
    aRequest.ResourceId = -1;
    TDBConnection& conn = *aRequest.Conn;
    std::unique_ptr<TDBQuery> query(conn.NewQuery());
    if (!query->Prepare(std::string_view(kDiskLookupSQL)))
        RaiseFmt("Failed to prepare query: %s", {conn.GetLastError()});
    std::unique_ptr<TDBResultSet> res = conn.NewResultSet();
    query->BindInteger(1, aRequest.CollectionId);
    if (!query->Execute(res.get())) RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    if (res->RowCount() == 0) return false;

    // Held until the return, the file checks included; another thread asking for a temporary path
    // waits at its own guard meanwhile.
    foundation::TLockGuard guard(*fTempCache);
    TDBRow* row = nullptr;
    while (res->FetchRow(row)) {
        const TDiskLookupColumns& c = ColumnsOf<TDiskLookupColumns>(*res);
        const int32_t resourceId = row->GetFieldByIndex(c.Id)->GetAsInteger();
        // A file already reported is passed over without touching the disk again.
        if (fWorkerThread->Queued(resourceId)) continue;
        const std::string path = row->GetFieldByIndex(c.Path)->GetAsWideString();
        // Files on shares and removable drives are left alone: they come from the vault.
        if (IsNetworkPath(path) || IsRemovableDrive(path)) continue;
        if (!SameFile(path, row, c.File)) {
            QueueUnavailable(resourceId);
            continue;
        }
        // In SQL a concatenation with NULL is NULL, so file_path2 is NULL whenever the left joins
        // found no second file.
        const bool pair = !row->GetFieldByIndex(c.Path2)->GetIsNull();
        std::string path2;
        if (pair) {
            path2 = row->GetFieldByIndex(c.Path2)->GetAsWideString();
            if (!SameFile(path2, row, c.File2)) {
                // The first file has just matched, so the second one's id alone is reported, yet
                // the pair as a whole is skipped.
                QueueUnavailable(row->GetFieldByIndex(c.Id2)->GetAsInteger());
                continue;
            }
        }
        aRequest.CollectionId = row->GetFieldByIndex(c.CollectionId)->GetAsInteger();
        aRequest.ResourceId = resourceId;
        aRequest.IsPost = pair;
        // A pair travels as one string, such as "/f/a.pfm|/f/a.pfb", the same form the vault gives
        // AbsolutePath.
        aRequest.Path = pair ? path + "|" + path2 : path;
        return true;
    }
    return false;
}

// Any font of the collection will do, as the query has no order. On false aVaultId is left as it
// was.
bool TResourceManager::FirstVaultId(TDBConnection& aConn, int32_t aCollectionId, int32_t& aVaultId) {
    std::unique_ptr<TDBResultSet> res = aConn.NewResultSet();
    if (!aConn.Query(kFirstVaultIdSQL, {aCollectionId}, res.get()))
        RaiseFmt("Failed to execute query: %s", {aConn.GetLastError()});
    TDBRow* row = nullptr;
    if (!res->FetchRow(row)) return false;
    aVaultId = row->GetFieldByIndex(0)->GetAsInteger();
    return true;
}

TResourceData TResourceManager::GetTempResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId) {
    TResourceData data;
    data.State = rsInvalid;
    {
        // The block ends this lock before LookupOnDisk takes the same one.
        foundation::TLockGuard guard(*fTempCache);
        std::string path;
        if (fTempCache->InCacheAndHit(uint32_t(aCollectionId), path)) {
            data.State = rsCached;
            data.AbsolutePath = path;
            return data;
        }
    }
    TResourceManagerRequest request;
    request.CollectionId = aCollectionId;
    request.Conn = &aConn;
    if (LookupOnDisk(request)) {
        data.State = rsResource;
        data.ResourceId = request.ResourceId;
        data.AbsolutePath = request.Path;
        return data;
    }
    int32_t vaultId = 0;
    // No catalogued font means no vault entry: the result stays rsInvalid.
    if (!FirstVaultId(aConn, aCollectionId, vaultId)) return data;
    // The empty preferred name makes the vault build one from the vault id, and false asks for
    // files rather than memory blocks.
    data = Vault().GetResourceByPath(vaultId, fCacheFolder, "", false);
    if (data.State == rsSaved) {
        fTempCache->AddOrHit(uint32_t(aCollectionId), data.AbsolutePath);
    } else if (data.State == rsBlobs) {
        // Blobs mean that writing the files failed. The caller expects a path, so the memory is
        // released here instead of being handed on.
        data.FreeBlobs();
        data.State = rsInvalid;
        LogError(" --- FAIL --- TResourceManager.GetTempResPathByCollectionId could not save to file(s) %s",
                 {data.AbsolutePath});
    }
    return data;
}

// Goes straight to the vault: neither the temp cache nor the original file is consulted.
TResourceData TResourceManager::GetResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId,
                                                         const std::string& aFolder,
                                                         const std::string& aPreferredName,
                                                         bool aAlwaysBlob) {
    int32_t vaultId = 0;
    if (!FirstVaultId(aConn, aCollectionId, vaultId)) return TResourceData();
    return Vault().GetResourceByPath(vaultId, aFolder, aPreferredName, aAlwaysBlob);
}

// aSQL must take the id as its first parameter and return the vault id as its first column. If
// several rows match, the first fetched one counts.
bool TResourceManager::VaultIdBy(TDBConnection& aConn, const char* aSQL, int32_t aId, int32_t& aVaultId) {
    std::unique_ptr<TDBQuery> query(aConn.NewQuery());
    if (!query->Prepare(std::string_view(aSQL)))
        RaiseFmt("Failed to prepare query: %s", {aConn.GetLastError()});
    std::unique_ptr<TDBResultSet> res = aConn.NewResultSet();
    query->BindInteger(1, aId);
    if (!query->Execute(res.get())) RaiseFmt("Failed to execute query: %s", {aConn.GetLastError()});
    TDBRow* row = nullptr;
    if (!res->FetchRow(row)) {
        LogWarning("Item not found in database?! %d", {aId});
        return false;
    }
    aVaultId = row->GetFieldByIndex(0)->GetAsInteger();
    return true;
}

// The outputs are cleared first, so an unknown id leaves null and zero. On success the caller owns
// the buffers, which come from AllocResourceBlock and are released with FreeResourceBlock.
bool TResourceManager::GetResInMemBy(TDBConnection& aConn, const char* aSQL, int32_t aId, void*& aBuffer1,
                                     void*& aBuffer2, uint32_t& aSize1, uint32_t& aSize2) {
    aBuffer1 = aBuffer2 = nullptr;
    aSize1 = aSize2 = 0;
    int32_t vaultId = 0;
    return VaultIdBy(aConn, aSQL, aId, vaultId) &&
           Vault().GetResourceInMem(vaultId, aBuffer1, aBuffer2, aSize1, aSize2);
}

bool TResourceManager::GetResInMemByCollectionId(TDBConnection& aConn, int32_t aCollectionId, void*& aBuffer1,
                                                 void*& aBuffer2, uint32_t& aSize1, uint32_t& aSize2) {
    return GetResInMemBy(aConn, kVaultIdByCollectionSQL, aCollectionId, aBuffer1, aBuffer2, aSize1, aSize2);
}

bool TResourceManager::GetResInMemByFontId(TDBConnection& aConn, int32_t aFontId, void*& aBuffer1,
                                           void*& aBuffer2, uint32_t& aSize1, uint32_t& aSize2) {
    return GetResInMemBy(aConn, kVaultIdByFontSQL, aFontId, aBuffer1, aBuffer2, aSize1, aSize2);
}

// aRead is called before this returns and not at all when the font or its copy is missing. The
// reader it gets lives on the vault's stack and must not be kept.
bool TResourceManager::ReadResourceByFontId(TDBConnection& aConn, int32_t aFontId,
                                            const std::function<void(TVaultResourceReader& aReader)>& aRead) {
    int32_t vaultId = 0;
    return VaultIdBy(aConn, kVaultIdByFontSQL, aFontId, vaultId) && Vault().ReadResource(vaultId, aRead);
}

bool TResourceManager::GetResInMemByVaultId(int32_t aVaultId, void*& aBuffer1, void*& aBuffer2,
                                            uint32_t& aSize1, uint32_t& aSize2) {
    return Vault().GetResourceInMem(aVaultId, aBuffer1, aBuffer2, aSize1, aSize2);
}

int32_t TResourceManager::AddResource(const void* aData1, const void* aData2, uint32_t aSize1,
                                      uint32_t aSize2) {
    return Vault().AddResource(aData1, aData2, aSize1, aSize2);
}

// The returned id belongs to an open transaction until a flush commits it. With an aOwner the
// bytes are written later by another thread, and the owner is passed along to keep them alive
// until then.
int32_t TResourceManager::AddResourceDeferred(const void* aData1, const void* aData2, uint32_t aSize1,
                                              uint32_t aSize2, std::optional<uint32_t> aCRC1,
                                              std::optional<uint32_t> aCRC2,
                                              std::shared_ptr<const void> aOwner) {
    return Vault().AddResourceDeferred(aData1, aData2, aSize1, aSize2, aCRC1, aCRC2, std::move(aOwner));
}

void TResourceManager::FlushResources() {
    Vault().FlushResources();
}

// Ids handed out by deferred adds since the last flush become void.
void TResourceManager::DiscardResources() {
    Vault().DiscardResources();
}

// Marks the copy as deleted in the index; the bytes stay in the archive.
void TResourceManager::DeleteResource(int32_t aVaultId) {
    Vault().DeleteResource(aVaultId);
}

} // namespace service
