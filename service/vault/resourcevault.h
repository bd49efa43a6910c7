// The vault: copies of catalogued font files kept in growing archives ("vault000.vlt" onward) and
// indexed in the vault database. Adds resources, hands them back in memory or as files, marks them
// deleted, and rolls the archives over. Access goes through a pool of four worker data and a
// read/write lock: many readers together, one writer alone.
#pragma once

#include "service/host/modules.h"
#include "service/vault/datapool.h"
#include "service/vault/fontoperator.h"
#include "service/vault/integrity.h"
#include "service/vault/readwritelock.h"
#include "service/vault/vaultfile.h"
#include "service/vault/writebehind.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EResourceVaultException, Exception);
FOUNDATION_EXCEPTION(EDiskFullException, Exception);

class TCustomSettings;

// One stored resource as its reader sees it under the vault's read turn: the sizes of the entry's
// files (one, or a Type 1 pair) and any range of their bytes, read when asked for.
class TVaultResourceReader {
public:
    TVaultResourceReader(TVaultWorkerData& aWorker, std::vector<TVaultEntryFile> aFiles)
        : fWorker(aWorker), fFiles(std::move(aFiles)) {}
    size_t FileCount() const { return fFiles.size(); }
    uint32_t FileSize(size_t aFile) const { return fFiles.at(aFile).FileSize; }
    // Raises when the range is not within the file or the archive is shorter than its index says.
    void Read(size_t aFile, uint32_t aOffset, void* aBuffer, uint32_t aCount);

private:
    TVaultWorkerData& fWorker;
    std::vector<TVaultEntryFile> fFiles;
};

// What the vault needs of the service around it; an empty member uses the service itself.
struct TResourceVaultHost {
    // The service's fatal error (text and error code: 0 unknown, 1 disk full).
    std::function<void(const std::string& aMessage, int aErrorCode)> SetFatalError;
    // Bytes available to the service on the drive of a folder; false when unknown.
    std::function<bool(const std::string& aFolder, uint64_t& aAvailable)> AvailableSpace;
};

class TResourceVault : public TCorvaneModule {
public:
    static constexpr uint32_t kReserveSize = 0x20000000; // at creation
    static constexpr uint32_t kGrowSize = 0x10000000;    // each lengthening
    static constexpr uint32_t kCloseSize = 0x40000000;   // an archive this long is closed when full
    static constexpr uint64_t kSpaceMargin = 0xA00000;

    explicit TResourceVault(TCorvaneInstance& aService, TResourceVaultHost aHost = {});
    ~TResourceVault() override;
    FOUNDATION_CLASS(TResourceVault, EResourceVaultException);
    static const char* StaticClassName() { return "TResourceVault"; }
    int GetLogTag() const override;

    // The settings store whose "vault.lastintegritycheck" the integrity check keeps. Load takes the
    // settings module's store unless one was given here first.
    void SetSettings(TCustomSettings* aSettings) { fSettings = aSettings; }
    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    // Returns once the copy is on disk and its index rows are committed.
    int32_t AddResource(const void* aData1, const void* aData2, uint32_t aSize1, uint32_t aSize2);
    // Adds whose copies and index rows wait for the next FlushResources, so that many adds share one
    // flush: nothing may name their ids durably before that flush has returned. A pending add is
    // dropped by DiscardResources, and made durable by any other write of the vault (which flushes
    // first). Checksums the caller already took of the same bytes are used as given. With an owner
    // the call returns before the bytes are written: the vault's writer copies them meanwhile and
    // holds aOwner, which must keep them alive, until it has.
    int32_t AddResourceDeferred(const void* aData1, const void* aData2, uint32_t aSize1, uint32_t aSize2,
                                std::optional<uint32_t> aCRC1 = std::nullopt,
                                std::optional<uint32_t> aCRC2 = std::nullopt,
                                std::shared_ptr<const void> aOwner = nullptr);
    // Puts the pending adds on disk, then commits their index rows. On failure they are dropped and
    // the call raises.
    void FlushResources();
    // Drops the pending adds: their index rows roll back and the archive ends where it did before them.
    void DiscardResources();
    // Calls aRead with a reader of the resource, under the read turn; false, without calling it, when
    // the resource is unknown or deleted. The caller reads only what it needs.
    bool ReadResource(int32_t aVaultId, const std::function<void(TVaultResourceReader& aReader)>& aRead);
    // New blocks (FreeResourceBlock) that the caller owns; false when the resource is unknown or deleted.
    bool GetResourceInMem(int32_t aVaultId, void*& aBuffer1, void*& aBuffer2, uint32_t& aSize1,
                          uint32_t& aSize2);
    TResourceData GetResourceByPath(int32_t aVaultId, const std::string& aFolder,
                                    const std::string& aPreferredName, bool aAlwaysBlob);
    void DeleteResource(int32_t aVaultId);
    // Looks at up to aLimit live entries after the id aAfter and up to aUpTo, in id order, and marks deleted
    // those aNamed refuses; aLast becomes the last id looked at (left as it was when none was left). Returns
    // how many were marked.
    size_t DeleteUnnamed(int64_t aAfter, int64_t aUpTo, size_t aLimit,
                         const std::function<bool(int64_t)>& aNamed, int64_t& aLast);
    // The highest entry id so far; 0 in an empty vault.
    int64_t LastEntryId();

    // For the service's diagnostics and tests.
    TVaultIntegrityThread& Integrity() { return *fIntegrity; }
    size_t ArchiveCount() const { return fDataFiles.size(); }
    TVaultDataFile& Archive(size_t aIndex) { return *fDataFiles.at(aIndex); }

private:
    void OpenVault(TVaultWorkerData& aWorker);
    void CreateArchive(TVaultWorkerData& aWorker, const std::string& aName);
    void CheckDiskSpace(uint64_t aBytes);
    // After a failed write of aBytes: a disk without room for them is the disk-full state, as when
    // an archive cannot grow (the reservation is sparse, so the disk can fill inside it).
    void CheckDiskSpaceAfterFailure(uint64_t aBytes);
    [[noreturn]] void DiskFull();
    void AppendArchive(std::unique_ptr<TVaultDataFile> aArchive);
    TVaultDataFile& ArchiveFor(TVaultWorkerData& aWorker, uint64_t aBytes);
    void InsertFileRow(TVaultWorkerData& aWorker, uint32_t aArchiveIndex, const TVaultFileInfo& aInfo,
                       const char* aName);
    int32_t InsertEntryRows(TVaultWorkerData& aWorker, uint32_t aArchiveIndex, const TVaultFileInfo& aFirst,
                            const TVaultFileInfo* aSecond);
    // Under the write turn.
    void FlushPending();
    void DiscardPending();
    static std::string ArchiveName(size_t aNumber);

    TResourceVaultHost fHost;
    std::unique_ptr<TVaultWorkerDataPool> fAccessPool;
    foundation::TThreadExPtr<TReadWriteLock> fRWLock;
    TVaultDataFiles fDataFiles;
    TCustomSettings* fSettings = nullptr;
    foundation::TThreadExPtr<TVaultIntegrityThread> fIntegrity;
    std::string fFolder;
    // The connection that holds the pending adds' open transaction, and where their archive ended
    // before the first of them. Both change only under the write turn.
    std::unique_ptr<TVaultWorkerData> fBatchWorker;
    // Held while archive bytes past the index are written or walked.
    std::mutex fArchiveLock;
    foundation::TThreadExPtr<TVaultWriteBehind> fWriter;
    struct TPendingAdds {
        bool Open = false;
        uint32_t ArchiveIndex = 0;
        uint32_t SizeBefore = 0;
        uint32_t CountBefore = 0;
    } fPending;
};

} // namespace service
