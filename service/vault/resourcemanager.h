// Hands out the bytes or a file of a catalogued font: the file where the indexer found it while it
// is still there unchanged, else the vault's copy, in memory or written out. Temporary copies go to
// the cache folder once per run; files found gone or changed are marked unavailable in the background.
#pragma once

#include "service/db/db.h"
#include "service/db/mrewsync.h"
#include "service/host/afterstart.h"
#include "service/host/modules.h"
#include "service/vault/cache.h"
#include "service/vault/fontoperator.h"
#include "service/vault/worker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(EResourceManagerException, Exception);

class TResourceVault;
class TVaultResourceReader;

struct TResourceManagerRequest {
    int32_t CollectionId = 0;
    int32_t ResourceId = 0;
    int32_t VaultId = 0;
    TDBConnection* Conn = nullptr;
    std::string Path;
    bool IsPost = false; // a Type 1 pair of two files
    void* Buffer1 = nullptr;
    void* Buffer2 = nullptr;
    uint32_t BufferSize1 = 0;
    uint32_t BufferSize2 = 0;
};

class TResourceManager : public TCorvaneModule {
public:
    // The worker writes on the instance's "DBMain"; temporary copies go to the cache folder.
    explicit TResourceManager(TCorvaneInstance& aService);
    // The same on a given synchroniser and cache folder (created here).
    TResourceManager(TCorvaneInstance& aService, TMREWSynchronizer* aMainSync,
                     const std::string& aCacheFolder);
    ~TResourceManager() override;
    FOUNDATION_CLASS(TResourceManager, EResourceManagerException);
    static const char* StaticClassName() { return "TResourceManager"; }
    int GetLogTag() const override;

    // Finds the vault module; the overload takes a given one.
    void Load() override;
    void Load(TResourceVault* aVault) { fResVault = aVault; }
    void Start() override;
    void Stop() override;
    void Unload() override { fResVault = nullptr; }

    TResourceData GetTempResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId);
    TResourceData GetResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId,
                                           const std::string& aFolder, const std::string& aPreferredName,
                                           bool aAlwaysBlob);
    bool GetResInMemByCollectionId(TDBConnection& aConn, int32_t aCollectionId, void*& aBuffer1,
                                   void*& aBuffer2, uint32_t& aSize1, uint32_t& aSize2);
    bool GetResInMemByFontId(TDBConnection& aConn, int32_t aFontId, void*& aBuffer1, void*& aBuffer2,
                             uint32_t& aSize1, uint32_t& aSize2);
    // The font's stored copy through a reader that reads only what is asked of it (see
    // TResourceVault::ReadResource).
    bool ReadResourceByFontId(TDBConnection& aConn, int32_t aFontId,
                              const std::function<void(TVaultResourceReader& aReader)>& aRead);
    bool GetResInMemByVaultId(int32_t aVaultId, void*& aBuffer1, void*& aBuffer2, uint32_t& aSize1,
                              uint32_t& aSize2);
    int32_t AddResource(const void* aData1, const void* aData2, uint32_t aSize1, uint32_t aSize2);
    // The vault's adds that share one flush (see TResourceVault).
    int32_t AddResourceDeferred(const void* aData1, const void* aData2, uint32_t aSize1, uint32_t aSize2,
                                std::optional<uint32_t> aCRC1 = std::nullopt,
                                std::optional<uint32_t> aCRC2 = std::nullopt,
                                std::shared_ptr<const void> aOwner = nullptr);
    void FlushResources();
    void DiscardResources();
    void DeleteResource(int32_t aVaultId);

    TResManCache& TempCache() { return *fTempCache; }
    TResourceManagerWorker& Worker() { return *fWorkerThread; }
    // The check for orphaned copies after the start ran to its end (tests wait on it).
    bool OrphansChecked() const { return fOrphans && fOrphans->Finished(); }

private:
    TResourceVault& Vault() const;
    bool LookupOnDisk(TResourceManagerRequest& aRequest);
    bool FirstVaultId(TDBConnection& aConn, int32_t aCollectionId, int32_t& aVaultId);
    bool VaultIdBy(TDBConnection& aConn, const char* aSQL, int32_t aId, int32_t& aVaultId);
    bool GetResInMemBy(TDBConnection& aConn, const char* aSQL, int32_t aId, void*& aBuffer1, void*& aBuffer2,
                       uint32_t& aSize1, uint32_t& aSize2);
    void QueueUnavailable(int32_t aResourceId);
    // Copies that no font of the catalogue names (a stop between the vault's commit and the
    // catalogue's left them) are marked deleted, so that nothing keeps them alive for ever.
    // Vault entries up to aUpTo that no catalogued font names, a chunk of entries per write turn so
    // that writers are held up briefly; runs once after the start.
    void RemoveOrphanedCopies(const std::atomic<bool>& aStop, int64_t aUpTo);

    TResourceVault* fResVault = nullptr;
    std::unique_ptr<TResManCache> fTempCache;
    foundation::TThreadExPtr<TResourceManagerWorker> fWorkerThread;
    std::unique_ptr<TAfterStartTask> fOrphans;
    std::string fCacheFolder;
    TMREWSynchronizer* fMainSync = nullptr;
};

} // namespace service
