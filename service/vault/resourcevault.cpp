/*
 * Keeps font files in a row of numbered archives and records in an SQL index where each one lies.
 * Adds go to the last archive, which is grown and later closed in favour of a new one; reads look
 * up an entry's one or two files and read them through a pooled worker. Bytes reach the disk
 * before the rows that name them commit, and a failed add cuts the archive back to its former end.
 * A read-write lock orders the operations, and deferred adds share one transaction until they are
 * flushed or discarded. Start must open the vault before files are added or read.
 */
#include "service/vault/resourcevault.h"

#include "service/db/columns.h"
#include "service/db/config.h"
#include "service/db/filesystem.h"
#include "service/host/settings.h"

#include "foundation/initializer.h"
#include "foundation/substream.h"
#include "platform/system.h"

#include <algorithm>
#include <climits>
#include <filesystem>

namespace service {

using foundation::TVarRecs;

namespace {

void ResourceVaultUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TResourceVault>();
    if (aEvent == foundation::ieFinalize) TAbstractCorvaneModule::Unregister<TResourceVault>();
}

const bool gRegistered = [] {
    foundation::TUnitInitializer::Register(ResourceVaultUnit, 50);
    return true;
}();

// The first and second file of an entry are stored under these fixed names, in the archive as well
// as in the index.
const char* const kStreamA = "%stream%a";
const char* const kStreamB = "%stream%b";
const char* const kDeletedText = "Hey! you are requesting an item from the vault that was deleted!!!!";

// Pairs AllocResourceBlock with its release, so that an exception or early return between reading
// and handing over does not leak the block.
struct TBlockDeleter {
    void operator()(void* aBlock) const { FreeResourceBlock(aBlock); }
};
using TBlock = std::unique_ptr<void, TBlockDeleter>;

// "x.pfm" with ".pfb" gives "x.pfb", and a name without a dot simply gets the extension added. It
// expects a bare file name, because a dot in a folder name would be taken for the extension's.
std::string ChangeFileExt(const std::string& aName, const std::string& aExtension) {
    const size_t dot = aName.find_last_of('.');
    return (dot == std::string::npos ? aName : aName.substr(0, dot)) + aExtension;
}

// The last component of a name that may come from a client; empty when nothing safe is left.
std::string SafeFileName(const std::string& aName) {
    // Both separators count: "..\x/a.pfb" gives "a.pfb", while "dir/" leaves nothing and is
    // refused. An embedded zero is refused because system calls would end the name there.
    const size_t cut = aName.find_last_of("/\\");
    std::string name = cut == std::string::npos ? aName : aName.substr(cut + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return std::string();
    return name;
}

// Written under a hidden temporary name and renamed: a process killed in the middle leaves no part
// of a font under a font's name, where every program that lists the folder would take it for one.
bool WriteWholeFile(const std::string& aPath, const void* aData, uint32_t aSize) {
    // Points just behind the last slash. Without a slash, npos plus one wraps to 0 and the whole
    // path is the name. "/c/a.pfb" is written as "/c/.a.pfb.part", in the same folder so that the
    // rename stays within one file system.
    const size_t slash = aPath.find_last_of('/') + 1;
    const std::string temporary = aPath.substr(0, slash) + "." + aPath.substr(slash) + ".part";
    try {
        {
            // The inner block closes the stream before the rename gives the file its final name.
            foundation::TFileStream file(temporary, foundation::fmCreate);
            file.WriteBuffer(aData, aSize);
        }
        std::error_code ec;
        std::filesystem::rename(temporary, aPath, ec);
        if (!ec) return true;
    } catch (const foundation::Exception&) {
    }
    // Reached when the write or the rename failed. Trouble with removing the leftover is ignored,
    // since the caller learns of the failure anyway.
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    return false;
}

int64_t FieldInt64(TDBRow* aRow, int aIndex) {
    return aRow->GetFieldByIndex(aIndex)->GetAsInt64();
}

// The vault's data files by column name.
struct TDataFileColumns {
    int Name, SizeUsed, Guid, FileCount, FinalizeSig;
    explicit TDataFileColumns(const TDBResultSet& aSet)
        : Name(ColumnOf(aSet, "name")), SizeUsed(ColumnOf(aSet, "sizeused")), Guid(ColumnOf(aSet, "guid")),
          FileCount(ColumnOf(aSet, "file_count")), FinalizeSig(ColumnOf(aSet, "finalize_sig")) {}
};
// An entry's files (the data pool's file-info statement) by column name.
struct TFileInfoColumns {
    int ArchiveIndex, Offset, Size, Available;
    explicit TFileInfoColumns(const TDBResultSet& aSet)
        : ArchiveIndex(ColumnOf(aSet, "archive_index")), Offset(ColumnOf(aSet, "file_offset")),
          Size(ColumnOf(aSet, "file_size")), Available(ColumnOf(aSet, "available")) {}
};
// The entries without a name to delete, by column name.
struct TUnnamedColumns {
    int Id, Start, Count;
    explicit TUnnamedColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), Start(ColumnOf(aSet, "startindex")), Count(ColumnOf(aSet, "numfiles")) {}
};

} // namespace

// Sets up the pool of four workers for ordinary calls and a fifth outside it, whose connection
// carries the transaction of the deferred adds. The writer and the integrity thread are given the
// same archive lock. Nothing is opened yet; that is left to Start.
TResourceVault::TResourceVault(TCorvaneInstance& aService, TResourceVaultHost aHost)
    : TCorvaneModule(aService), fHost(std::move(aHost)) {
    // A handler supplied by the caller is kept; otherwise fatal errors go to the service.
    if (!fHost.SetFatalError)
        fHost.SetFatalError = [this](const std::string& aMessage, int aCode) {
            fService.SetFatalError(aMessage, TVQKDXErrorCode(aCode));
        };
    fAccessPool = std::make_unique<TVaultWorkerDataPool>();
    for (int32_t i = 0; i < 4; ++i)
        fAccessPool->Add(std::make_unique<TVaultWorkerData>(i));
    fBatchWorker = std::make_unique<TVaultWorkerData>(4);
    fWriter = foundation::TThreadEx::Create<TVaultWriteBehind>(fArchiveLock);
    fRWLock = foundation::TThreadEx::Create<TReadWriteLock>();
    fIntegrity = foundation::TThreadEx::Create<TVaultIntegrityThread>(fAccessPool.get(), fRWLock.get());
    fIntegrity->SetArchiveLock(&fArchiveLock);
    fIntegrity->SetFatalErrorHandler([this](const std::string& aMessage) {
        if (fHost.SetFatalError) fHost.SetFatalError(aMessage, 0);
    });
}

// Discarding comes first because it needs the writer, the batch worker and the archives. The
// integrity thread holds plain pointers to the pool and the lock, so it goes before them, and the
// pool's handles refer to the archives, which go last.
TResourceVault::~TResourceVault() {
    DiscardPending();
    fWriter.reset();
    fBatchWorker.reset();
    fIntegrity.reset();
    fAccessPool.reset();
    fRWLock.reset();
    fDataFiles.clear();
}

int TResourceVault::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Modules.ResourceVault");
}

void TResourceVault::Load() {
    // Settings that are already set are kept, and the service is then not asked for its settings
    // module.
    if (!fSettings) fSettings = &fService.GetModule<TServiceSettings>().Settings();
    fIntegrity->SetServiceObjects(fSettings);
}

void TResourceVault::Start() {
    fFolder = config::VaultFolder();
    {
        // Methods here that need both take the worker before the lock, so none of them waits for a
        // free worker while holding up the others.
        TVaultWorkerLoan worker(*fAccessPool);
        TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
        if (!turn.Granted()) Raise("The vault is shutting down");
        OpenVault(*worker);
    }
    // Started after the vault is open, when the archives and the workers' handles are in place.
    fIntegrity->Start();
}

void TResourceVault::Stop() {
    // The integrity thread is ended before the write turn is requested.
    fIntegrity->Terminate();
    fIntegrity->WaitFor();
    // Adds nobody flushed were never named by anything durable.
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    if (turn.Granted()) DiscardPending();
}

void TResourceVault::Unload() {
    fSettings = nullptr;
}

// 0 gives "vault000.vlt" and 26 gives "vault01a.vlt". Three is the minimum: 4096 gives
// "vault1000.vlt".
std::string TResourceVault::ArchiveName(size_t aNumber) {
    // Three lower-case hexadecimal digits.
    return foundation::LowerCase(foundation::Format("vault%.3x.vlt", {uint32_t(aNumber)}));
}

// Keeps one numbering across all lists: the archive at index n of fDataFiles has its handle at
// index n in each pooled worker, and the index rows store that n. The handles are made before any
// list changes, so a failure to make one leaves the lists as they were. The batch worker gets no
// handle, as it does not read.
void TResourceVault::AppendArchive(std::unique_ptr<TVaultDataFile> aArchive) {
    TVaultDataFile* archive = aArchive.get();
    std::vector<std::unique_ptr<TVaultWorkerDataFile>> handles;
    for (int i = 0; i < fAccessPool->Count(); ++i)
        handles.push_back(std::make_unique<TVaultWorkerDataFile>(archive));
    fDataFiles.push_back(std::move(aArchive));
    for (int i = 0; i < fAccessPool->Count(); ++i)
        fAccessPool->GetItem(i)->DataFiles().push_back(std::move(handles[size_t(i)]));
}

// Rebuilds the archive list from the index and checks each file against its row. Row i, counted
// from 1, is treated as datafiles id i and lands at fDataFiles index i - 1. The caller holds the
// write turn.
void TResourceVault::OpenVault(TVaultWorkerData& aWorker) {
    TDBConnection& conn = aWorker.DBConn();
    std::unique_ptr<TDBResultSet> res = conn.NewResultSet();
    if (!conn.Query(
            std::string_view(
                "SELECT name, reserved, sizeused, metaoffset, guid, file_count, finalize_sig FROM datafiles"),
            res.get()))
        RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    const int rows = res->RowCount();
    // An empty index means a new vault, so the folder and the first archive are made here.
    if (rows == 0) {
        if (!platform::ForceFolder(fFolder)) Raise("Failed to create vault folder!");
        CreateArchive(aWorker, ArchiveName(0));
        return;
    }
    bool newDue = false;
    TDBRow* row = nullptr;
    for (int i = 1; i <= rows && res->FetchRow(row); ++i) {
        const TDataFileColumns& c = ColumnsOf<TDataFileColumns>(*res);
        const std::string name = row->GetFieldByIndex(c.Name)->GetAsWideString();
        const int64_t sizeUsed = FieldInt64(row, c.SizeUsed);
        const std::string guid = row->GetFieldByIndex(c.Guid)->GetAsWideString();
        const int64_t fileCount = FieldInt64(row, c.FileCount);
        const int64_t finalizeSig = FieldInt64(row, c.FinalizeSig);
        const std::string path = fFolder + name;
        // The index names a file of the vault folder, nothing else.
        if (SafeFileName(name) != name || !std::filesystem::is_regular_file(path))
            RaiseFmt("Vault file \"%s\" is missing!", {name});
        auto archive = std::make_unique<TVaultDataFile>();
        // Checked before the narrowing casts: 4294967296 as a uint32_t would pass for 0.
        if (sizeUsed < 0 || sizeUsed > int64_t(UINT32_MAX) || fileCount < 0 ||
            fileCount > int64_t(UINT32_MAX))
            RaiseFmt("Archive is corrupted (unexpected end of file)", {});
        archive->QuickLoadFromFile(path, uint32_t(sizeUsed), i == rows, uint32_t(fileCount));
        // Catches a file of the right name that belongs to another vault or another place in this
        // one.
        if (GUIDToString(archive->GUID()) != guid)
            RaiseFmt("Vault file \"%s\" has a different GUID than expected!!", {name});
        const int32_t closeSig = archive->MetaData().CloseSig;
        // The last archive is normally open. If file and row carry the same signature, a roll-over
        // got as far as closing it but no successor was recorded, so a new archive is due. A
        // signature that the row does not share is an error.
        if (i == rows) {
            if (closeSig != 0) {
                if (closeSig != finalizeSig)
                    RaiseFmt("Vault file <> Database mismatch. \"%s\" has been finalized but database "
                             "assumes it's "
                             "still open.",
                             {name});
                newDue = true;
            }
        } else {
            // Archives before the last take no more adds, so each must carry its signature. A row
            // that lacks it is completed from the file.
            if (closeSig == 0) Raise("Vault file should be finalized, but no signature found");
            if (finalizeSig == 0 &&
                !conn.Query("UPDATE datafiles SET finalize_sig = %u WHERE id=%d", {uint32_t(closeSig), i}))
                RaiseFmt("Failed to update finalization signature in database for \"%s\"", {name});
        }
        AppendArchive(std::move(archive));
    }
    // Done after the loop, so that the new archive is appended behind the existing ones. With
    // three rows, numbered 0 to 2 in their names, it becomes "vault003.vlt".
    if (newDue) CreateArchive(aWorker, ArchiveName(size_t(rows)));
}

// Returns when aBytes plus a margin are free and otherwise ends in DiskFull, which throws. The
// host may supply its own measure of the free space.
void TResourceVault::CheckDiskSpace(uint64_t aBytes) {
    uint64_t available = 0;
    bool known;
    if (fHost.AvailableSpace) {
        known = fHost.AvailableSpace(fFolder, available);
    } else {
        platform::TDiskSpace space;
        known = platform::GetDiskSpace(fFolder, space);
        available = space.Available;
    }
    // An unknown amount of free space lets the operation go on; a disk that is really full then
    // shows up as a failed write.
    if (!known || available >= aBytes + kSpaceMargin) return;
    DiskFull();
}

// Meant for a catch block that rethrows. A full disk replaces the original exception as the
// clearer cause; any other std::exception from the check is logged, so that the caller's rethrow
// still passes on the original.
void TResourceVault::CheckDiskSpaceAfterFailure(uint64_t aBytes) {
    try {
        CheckDiskSpace(aBytes);
    } catch (const EDiskFullException&) {
        throw;
    } catch (const std::exception& e) {
        LogError("Cannot tell the free disk space: %s", {std::string(e.what())});
    }
}

void TResourceVault::DiskFull() {
    std::string drive = ExtractDrive(fFolder);
    const auto mounts = platform::ReadMounts();
    // The mount point tells the user which disk to clear, so it replaces the drive name whenever a
    // mount is found for the folder.
    if (const platform::TMountEntry* mount = platform::FindMount(mounts, fFolder)) drive = mount->MountPoint;
    const std::string message =
        "Disk (" + drive + ") has not enough free disk space.\r\n" +
        "Please free up disk space and restart the font service through the Font management "
        "service configuration utility or restart your computer.";
    LogError(message);
    // The host is told before the throw, because a caller further up may swallow the exception.
    if (fHost.SetFatalError) fHost.SetFatalError(message, 1);
    throw EDiskFullException(message);
}

// The file is created, and lengthened to its reserved size, before its row is inserted, so the
// index does not name a file that was not made. The archive joins the lists last, once the row is
// in.
void TResourceVault::CreateArchive(TVaultWorkerData& aWorker, const std::string& aName) {
    CheckDiskSpace(kReserveSize);
    auto archive = std::make_unique<TVaultDataFile>();
    archive->CreateNew(fFolder + aName);
    // The length on disk now runs ahead of the used part, which DataSize reports; ArchiveFor
    // compares the two.
    archive->Stream()->SetSize(kReserveSize);

    TDBConnection& conn = aWorker.DBConn();
    std::unique_ptr<TDBQuery> insert(conn.NewQuery());
    if (!insert->Prepare(
            std::string_view("INSERT INTO datafiles (name, reserved, sizeused, metaoffset, guid, lastcheck) "
                             "VALUES (:name, :reserved, "
                             ":sizeused, :metaoffset, :guid, CAST(strftime('%s', 'now') AS INTEGER))")))
        RaiseFmt("Failed to prepare query: %s", {conn.GetLastError()});
    insert->BindText(1, std::string_view(aName));
    insert->BindInt64(2, kReserveSize);
    insert->BindInt64(3, archive->DataSize());
    insert->BindInt64(4, archive->MetaOffset());
    insert->BindText(5, std::string_view(GUIDToString(archive->GUID())));
    if (!insert->Execute(nullptr)) RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    AppendArchive(std::move(archive));
}

// Returns the archive that takes the next aBytes: the last one as it is, the last one lengthened,
// or a new one after closing it. Callers must therefore work out the archive's index, size and
// count after this call. The write turn must be held.
TVaultDataFile& TResourceVault::ArchiveFor(TVaultWorkerData& aWorker, uint64_t aBytes) {
    if (fDataFiles.empty()) Raise("Cannot add files to an unparsed Vault Archive!");
    TVaultDataFile& last = *fDataFiles.back();
    const int64_t length = last.GetFileSize();
    // With 5000 bytes used and a length of 10000, an add of 3976 just fits, as 5000 + 3976 + 1024
    // is 10000; 3977 does not.
    if (uint64_t(length) >= uint64_t(last.DataSize()) + aBytes + 1024) return last;
    // Below the closing size the file is lengthened by a fixed step, after a check that the disk
    // has room for that step.
    if (length < int64_t(kCloseSize)) {
        CheckDiskSpace(kGrowSize);
        last.Stream()->SetSize(length + kGrowSize);
        return last;
    }
    // A closed archive is recorded at once, which pending adds to it must not outrun.
    FlushPending();
    last.FinalizeArchive();
    // The last archive's id equals the number of archives: with three it is id 3 at index 2. The
    // new one is then named with 3 and takes index 3.
    if (!aWorker.DBConn().Query("UPDATE datafiles SET finalize_sig = %d WHERE id=%d",
                                {last.MetaData().CloseSig, int(fDataFiles.size())}))
        Raise("Failed to update database with vault file finalization signature!");
    CreateArchive(aWorker, ArchiveName(fDataFiles.size()));
    return *fDataFiles.back();
}

void TResourceVault::InsertFileRow(TVaultWorkerData& aWorker, uint32_t aArchiveIndex,
                                   const TVaultFileInfo& aInfo, const char* aName) {
    TDBQuery& query = aWorker.InsFileInfo();
    query.BindInt64(1, aArchiveIndex);
    query.BindInt64(2, aInfo.HeaderOffset);
    query.BindInt64(3, aInfo.FileOffset);
    // A file starts as "Y". The deletes set this column to 2, which is the value the readers test
    // for.
    query.BindText(4, std::string_view("Y"));
    query.BindText(5, std::string_view(""));
    query.BindText(6, std::string_view(aName));
    query.BindInt64(7, aInfo.Size);
    // For example, 0xFFFFFFFF is stored as -1.
    query.BindInteger(8, int32_t(aInfo.CRC32)); // signatures are stored signed
    if (!query.Execute(nullptr)) RaiseFmt("Failed to execute query: %s", {aWorker.DBConn().GetLastError()});
}

// Records an entry as its first file's row id and a file count, so the rows of a pair must have
// consecutive ids; the deletes count on it. Callers run this inside a transaction, which keeps a
// failure from leaving file rows without an entry.
int32_t TResourceVault::InsertEntryRows(TVaultWorkerData& aWorker, uint32_t aArchiveIndex,
                                        const TVaultFileInfo& aFirst, const TVaultFileInfo* aSecond) {
    TDBConnection& conn = aWorker.DBConn();
    InsertFileRow(aWorker, aArchiveIndex, aFirst, kStreamA);
    // Read before the second insert, which would move LastInsertID on to the second file.
    const int64_t startIndex = conn.LastInsertID();
    if (aSecond) InsertFileRow(aWorker, aArchiveIndex, *aSecond, kStreamB);
    TDBQuery& entry = aWorker.InsEntryInfo();
    entry.BindInteger(1, aSecond ? 2 : 1);
    entry.BindInt64(2, startIndex);
    if (!entry.Execute(nullptr)) RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    return int32_t(conn.LastInsertID());
}

// Stores one or two files and commits before returning the new vault id, so the entry is durable
// without a flush.
int32_t TResourceVault::AddResource(const void* aData1, const void* aData2, uint32_t aSize1,
                                    uint32_t aSize2) {
    // A null pointer with size 0 is accepted as an empty file; an empty literal then stands in, so
    // AddFile gets a valid pointer.
    if (!aData1 && aSize1 != 0) Raise("Failed to add 1st file to vault!");
    const bool two = aData2 && aSize2 != 0;
    TVaultWorkerLoan worker(*fAccessPool);
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    if (!turn.Granted()) Raise("The vault is shutting down");
    // The index takes one writer at a time: pending adds go first.
    FlushPending();

    TVaultDataFile& archive = ArchiveFor(*worker, uint64_t(aSize1) + (two ? aSize2 : 0));
    const uint32_t archiveIndex = uint32_t(fDataFiles.size() - 1);
    // Taken after ArchiveFor, which may have switched to another archive. These are the values the
    // handler goes back to.
    const uint32_t sizeBefore = archive.DataSize();
    const uint32_t countBefore = archive.FileCount();
    TDBConnection& conn = worker->DBConn();
    try {
        TVaultFileInfo first, second;
        if (!archive.AddFile(kStreamA, aData1 ? aData1 : "", aSize1, first))
            Raise("Failed to add 1st file to vault!");
        if (two && !archive.AddFile(kStreamB, aData2, aSize2, second))
            Raise("Failed to add 2nd file to vault!");
        // The entries are on disk (AddFile flushes) before the rows that name them commit.
        TDBTransaction transaction(conn);
        const int32_t vaultId = InsertEntryRows(*worker, archiveIndex, first, two ? &second : nullptr);
        transaction.Commit();
        return vaultId;
    } catch (...) {
        // The index does not know the new entries: the archive ends where it did.
        try {
            // A failed roll-back is logged rather than thrown, so that it does not hide the error
            // that led here.
            archive.RollBack(sizeBefore, countBefore);
        } catch (const foundation::Exception& e) {
            LogError(e.Message());
        }
        CheckDiskSpaceAfterFailure(uint64_t(aSize1) + (two ? aSize2 : 0));
        throw;
    }
}

// Adds within a transaction shared with earlier deferred adds, sparing each one its own flush and
// commit. It uses the batch worker instead of a loan, and the write turn keeps that worker to one
// thread at a time. If it fails while adding, the earlier pending adds are lost too.
int32_t TResourceVault::AddResourceDeferred(const void* aData1, const void* aData2, uint32_t aSize1,
                                            uint32_t aSize2, std::optional<uint32_t> aCRC1,
                                            std::optional<uint32_t> aCRC2,
                                            std::shared_ptr<const void> aOwner) {
    if (!aData1 && aSize1 != 0) Raise("Failed to add 1st file to vault!");
    const bool two = aData2 && aSize2 != 0;
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    if (!turn.Granted()) Raise("The vault is shutting down");

    TVaultWorkerData& worker = *fBatchWorker;
    TVaultDataFile& archive = ArchiveFor(worker, uint64_t(aSize1) + (two ? aSize2 : 0));
    const uint32_t archiveIndex = uint32_t(fDataFiles.size() - 1);
    // The first add of a set opens the transaction and notes the archive's end; later ones leave
    // the note alone, so a discard goes back to before the whole set. ArchiveFor has to run
    // earlier, as it may flush the set and change the archive.
    if (!fPending.Open) {
        worker.DBConn().TransactionBegin();
        fPending.Open = true;
        fPending.ArchiveIndex = archiveIndex;
        fPending.SizeBefore = archive.DataSize();
        fPending.CountBefore = archive.FileCount();
    }
    try {
        // A roll-over flushes what was pending, so pending adds always share the last archive.
        if (fPending.ArchiveIndex != archiveIndex) Raise("Pending vault adds span two archives");
        TVaultFileInfo first, second;
        // Without an owner the caller may free its data as soon as this returns, so the bytes are
        // handed to the archive now. With one, their places are fixed now and the writing is left
        // to the writer thread.
        if (!aOwner) {
            if (!archive.AddFileUnflushed(kStreamA, aData1 ? aData1 : "", aSize1, first, aCRC1))
                Raise("Failed to add 1st file to vault!");
            if (two && !archive.AddFileUnflushed(kStreamB, aData2, aSize2, second, aCRC2))
                Raise("Failed to add 2nd file to vault!");
            return InsertEntryRows(worker, archiveIndex, first, two ? &second : nullptr);
        }
        TVaultWriteItem item;
        item.Archive = &archive;
        item.Files.resize(two ? 2 : 1);
        archive.PlaceFile(kStreamA, aData1 ? aData1 : "", aSize1, first, item.Files[0], aCRC1);
        if (two) archive.PlaceFile(kStreamB, aData2, aSize2, second, item.Files[1], aCRC2);
        const int32_t vaultId = InsertEntryRows(worker, archiveIndex, first, two ? &second : nullptr);
        item.Owner = std::move(aOwner);
        // Queued as the last step: if the rows cannot be inserted, this item has not reached the
        // writer.
        fWriter->Queue(std::move(item));
        return vaultId;
    } catch (...) {
        // Half an add cannot be taken out of the shared transaction alone: the pending set goes.
        DiscardPending();
        CheckDiskSpaceAfterFailure(uint64_t(aSize1) + (two ? aSize2 : 0));
        throw;
    }
}

// Makes the deferred adds durable, or drops them all and rethrows. The callers hold the write
// turn, and with nothing pending the call costs nothing.
void TResourceVault::FlushPending() {
    if (!fPending.Open) return;
    try {
        // The bytes are written, then on disk, before the rows that name them commit.
        fWriter->Drain();
        fDataFiles.at(fPending.ArchiveIndex)->Flush();
        fBatchWorker->DBConn().TransactionCommit();
    } catch (...) {
        // Worked out before the discard, which sets DataSize back: with 1000 before and 1600 now,
        // 600 bytes were pending.
        const uint64_t pending =
            uint64_t(fDataFiles.at(fPending.ArchiveIndex)->DataSize() - fPending.SizeBefore);
        DiscardPending();
        CheckDiskSpaceAfterFailure(pending);
        throw;
    }
    fPending.Open = false;
}

// Undoes the whole pending set, rows first and then the archive's bytes. Each step catches
// foundation exceptions itself, so a failed rollback of the rows does not keep the archive from
// being cut back.
void TResourceVault::DiscardPending() {
    if (!fPending.Open) return;
    // Cleared before the work, so a repeated call does nothing even if a step below failed.
    fPending.Open = false;
    // Nothing is written behind the end marker that goes back.
    if (fWriter) fWriter->DrainQuietly();
    try {
        fBatchWorker->DBConn().TransactionRollback();
    } catch (const foundation::Exception& e) {
        LogError(e.Message());
    }
    try {
        if (fPending.ArchiveIndex < fDataFiles.size())
            fDataFiles[fPending.ArchiveIndex]->RollBack(fPending.SizeBefore, fPending.CountBefore);
    } catch (const foundation::Exception& e) {
        LogError(e.Message());
    }
}

void TResourceVault::FlushResources() {
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    if (!turn.Granted()) {
        // Refusal matters if adds are pending: the caller must not take them for stored. With
        // none, there is nothing to report.
        if (fPending.Open) Raise("The vault is shutting down");
        return;
    }
    FlushPending();
}

void TResourceVault::DiscardResources() {
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    // A refused turn can be passed over, because the destructor discards what is still pending.
    if (turn.Granted()) DiscardPending();
}

// Reads part of one stored file; aOffset counts from the start of that file, not of the archive.
void TVaultResourceReader::Read(size_t aFile, uint32_t aOffset, void* aBuffer, uint32_t aCount) {
    const TVaultEntryFile& file = fFiles.at(aFile);
    // Compares by subtraction because the sum could wrap: offset 10 plus count 4294967290 is 4 in
    // 32 bits and would pass, whereas a file of 100 bytes has 90 left after offset 10.
    if (aOffset > file.FileSize || aCount > file.FileSize - aOffset)
        throw EResourceVaultException("Vault read outside the stored file");
    if (file.ArchiveIndex >= fWorker.DataFiles().size())
        throw EResourceVaultException("Vault file index out of range");
    foundation::TFileStream& shadow = fWorker.DataFiles()[file.ArchiveIndex]->Shadow();
    // The window raises when the archive is shorter than the place the index names.
    foundation::TSubStream window(shadow, int32_t(file.Offset), int32_t(file.FileSize));
    window.Seek(aOffset, foundation::soBeginning);
    window.ReadBuffer(aBuffer, aCount);
}

// Finds the entry's files in the index and lends aRead a reader on them. The worker and the read
// turn are held until aRead returns, so a slow callback delays adds and deletes. False means an
// unknown or deleted entry, or a vault that is shutting down; damaged index data raises.
bool TResourceVault::ReadResource(int32_t aVaultId,
                                  const std::function<void(TVaultResourceReader& aReader)>& aRead) {
    TVaultWorkerLoan worker(*fAccessPool);
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acRead);
    if (!turn.Granted()) return false;

    TDBQuery& select = worker->SelFileInfo();
    TDBResultSet& res = worker->ResultSet();
    select.BindInteger(1, aVaultId);
    if (!select.Execute(&res)) RaiseFmt("Failed to execute query: %s", {worker->DBConn().GetLastError()});
    if (res.RowCount() == 0) {
        LogWarning("Failed to get VaultEntryInfo for aVaultId: %d", {aVaultId});
        return false;
    }
    TVaultEntryInfo info(aVaultId);
    TDBRow* row = nullptr;
    while (info.Files().size() < 2 && res.FetchRow(row)) {
        const TFileInfoColumns& c = ColumnsOf<TFileInfoColumns>(res);
        TVaultEntryFile file;
        const int64_t index = FieldInt64(row, c.ArchiveIndex), offset = FieldInt64(row, c.Offset),
                      size = FieldInt64(row, c.Size);
        // The values are narrowed to 32 bits below and to int32_t in the reader, so anything
        // outside 0 to 2147483647 is refused here.
        if (index < 0 || offset < 0 || size < 0 || index > INT32_MAX || offset > INT32_MAX ||
            size > INT32_MAX)
            Raise("Failed to get VaultEntryInfo: the index holds an impossible place");
        file.ArchiveIndex = uint32_t(index);
        file.Offset = uint32_t(offset);
        file.FileSize = uint32_t(size);
        // Read as text, and whatever is not "2" counts as present.
        file.Available = row->GetFieldByIndex(c.Available)->GetAsWideString() != "2";
        info.Files().push_back(file);
    }
    // The statement and its result set belong to the worker, so they are released before the
    // callback runs on it.
    res.Clear();
    if (!info.Files()[0].Available) {
        LogWarning(kDeletedText);
        return false;
    }
    // The deletes mark both files of a pair, so a first file present with the second deleted is an
    // inconsistent index, not an ordinary deletion.
    if (info.Files().size() > 1 && !info.Files()[1].Available) Raise(kDeletedText);
    TVaultResourceReader reader(*worker, std::move(info.Files()));
    aRead(reader);
    return true;
}

// Copies the whole entry into fresh blocks that the caller then owns.
bool TResourceVault::GetResourceInMem(int32_t aVaultId, void*& aBuffer1, void*& aBuffer2, uint32_t& aSize1,
                                      uint32_t& aSize2) {
    aBuffer1 = aBuffer2 = nullptr;
    aSize1 = aSize2 = 0;
    // The blocks stay owned here until both files are read: if the second read throws, the first
    // block is freed and the outputs are still null and zero.
    TBlock blocks[2];
    uint32_t sizes[2] = {};
    const bool found = ReadResource(aVaultId, [&](TVaultResourceReader& aReader) {
        for (size_t i = 0; i < aReader.FileCount() && i < 2; ++i) {
            sizes[i] = aReader.FileSize(i);
            blocks[i].reset(AllocResourceBlock(sizes[i]));
            aReader.Read(i, 0, blocks[i].get(), sizes[i]);
        }
    });
    if (!found) return false;
    aSize1 = sizes[0];
    aBuffer1 = blocks[0].release();
    // Stays null for an entry of one file, which is how callers tell it from a pair.
    if (blocks[1]) {
        aSize2 = sizes[1];
        aBuffer2 = blocks[1].release();
    }
    return true;
}

// Loads the entry into memory, then writes it to aFolder or hands the blocks over. rsSaved means
// the files exist; rsBlobs means the result holds the memory, either on request or because writing
// failed; rsInvalid means there is nothing to use.
TResourceData TResourceVault::GetResourceByPath(int32_t aVaultId, const std::string& aFolder,
                                                const std::string& aPreferredName, bool aAlwaysBlob) {
    TResourceData data;
    data.State = rsInvalid;
    void *buffer1 = nullptr, *buffer2 = nullptr;
    uint32_t size1 = 0, size2 = 0;
    if (!GetResourceInMem(aVaultId, buffer1, buffer2, size1, size2)) return data;
    // Takes the buffers at once, so that the refusal of a bad name below frees them.
    TBlock block1(buffer1), block2(buffer2);
    data.VaultId = aVaultId;

    // A preferred name may come from a client: only its last component is used, never a path.
    std::string preferred;
    if (!aPreferredName.empty()) {
        preferred = SafeFileName(aPreferredName);
        if (preferred.empty()) {
            LogError("Refusing to write a vault resource under the name \"%s\"", {aPreferredName});
            return data;
        }
    }
    std::string folder = aFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // Vault id 255 gives "cache_000000ffa.dat", the final a marking the first file and b the
    // second.
    const std::string name1 =
        !preferred.empty() ? preferred : foundation::Format("cache_%.8xa.dat", {uint32_t(aVaultId)});
    if (block2) {
        // A preferred "x.pfm" names the first file, and the second becomes "x.pfb".
        const std::string name2 = !preferred.empty()
                                      ? ChangeFileExt(preferred, ".pfb")
                                      : foundation::Format("cache_%.8xb.dat", {uint32_t(aVaultId)});
        // Both names are chosen in one call, so that the two files of a pair can be kept matching.
        GetUniqueFileNamePair(folder, name1, name2, data.Path1, data.Path2);
        data.AbsolutePath = data.Path1 + "|" + data.Path2;
    } else {
        data.Path1 = GetUniqueFileName(folder + name1);
        data.AbsolutePath = data.Path1;
    }
    bool written = false;
    if (!aAlwaysBlob) {
        const bool first = WriteWholeFile(data.Path1, block1.get(), size1);
        // The second file is tried after the first succeeded, and a missing second file counts as
        // written.
        written = first && (!block2 || WriteWholeFile(data.Path2, block2.get(), size2));
        // Half a pair on disk is of no use to anybody.
        if (first && !written) {
            std::error_code ec;
            std::filesystem::remove(data.Path1, ec);
        }
    }
    if (written) {
        data.State = rsSaved;
        return data;
    }
    // The paths stay filled in although no file stands there. Releasing the blocks passes them to
    // the result, whose holder has to free them.
    data.State = rsBlobs;
    data.Size1 = size1;
    data.Size2 = size2;
    data.Blob1 = block1.release();
    data.Blob2 = block2.release();
    return data;
}

// Marks the entry's files as deleted and leaves the entry row and the archive's bytes in place. An
// unknown id, or a vault that is shutting down, is passed over in silence.
void TResourceVault::DeleteResource(int32_t aVaultId) {
    TVaultWorkerLoan worker(*fAccessPool);
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    if (!turn.Granted()) return;
    // Pending adds hold a write transaction on another connection, and SQLite allows one writer at
    // a time.
    FlushPending();
    TDBConnection& conn = worker->DBConn();
    std::unique_ptr<TDBResultSet> res = conn.NewResultSet();
    if (!conn.Query("SELECT startindex, numfiles FROM entries WHERE id = %d", {aVaultId}, res.get()))
        RaiseFmt("Query error: %s", {conn.GetLastError()});
    TDBRow* row = nullptr;
    if (!res->FetchRow(row)) return;
    const int64_t start = FieldInt64(row, ColumnOf(*res, "startindex")),
                  count = FieldInt64(row, ColumnOf(*res, "numfiles"));
    // The count steers the updates below, so a damaged one must not reach the files of other
    // entries.
    if (count < 0 || count > 2) RaiseFmt("Query error: %s", {"an entry holds an impossible number of files"});
    // An entry with start 41 and count 2 marks ids 41 and 42.
    for (int64_t id = start; id < start + count; ++id)
        if (!conn.Query("UPDATE files SET available = 2 WHERE id = %d", {id}))
            RaiseFmt("Query error: %s", {conn.GetLastError()});
}

// MAX over an empty table is NULL, which IFNULL turns into 0. Zero also stands for a refused turn;
// as an upper bound it selects no entry with a positive id.
int64_t TResourceVault::LastEntryId() {
    TVaultWorkerLoan worker(*fAccessPool);
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acRead);
    if (!turn.Granted()) return 0;
    TDBConnection& conn = worker->DBConn();
    std::unique_ptr<TDBResultSet> res = conn.NewResultSet();
    if (!conn.Query(std::string_view("SELECT IFNULL(MAX(id), 0) FROM entries"), res.get()))
        RaiseFmt("Query error: %s", {conn.GetLastError()});
    TDBRow* row = nullptr;
    return res->FetchRow(row) ? FieldInt64(row, 0) : 0;
}

// Examines up to aLimit live entries with ids above aAfter and up to aUpTo, and marks those that
// aNamed rejects. aLast follows each examined entry, named or not, so the caller can continue from
// it; unchanged, it says that none was found. aNamed runs while the write turn is held.
size_t TResourceVault::DeleteUnnamed(int64_t aAfter, int64_t aUpTo, size_t aLimit,
                                     const std::function<bool(int64_t)>& aNamed, int64_t& aLast) {
    TVaultWorkerLoan worker(*fAccessPool);
    TReadWriteLockTurn turn(*fRWLock, TReadWriteLockAction::acWrite);
    if (!turn.Granted()) return 0;
    FlushPending();
    TDBConnection& conn = worker->DBConn();
    std::unique_ptr<TDBResultSet> res = conn.NewResultSet();
    // The order by id makes the last row the highest id, without which continuing from aLast would
    // skip entries. Entries whose first file is already deleted are left out.
    if (!conn.Query("SELECT E.id, E.startindex, E.numfiles FROM entries E, files F "
                    "WHERE E.id > %d AND E.id <= %d AND F.id = E.startindex AND F.available <> '2' ORDER BY "
                    "E.id LIMIT %d",
                    {aAfter, aUpTo, int64_t(aLimit)}, res.get()))
        RaiseFmt("Query error: %s", {conn.GetLastError()});
    struct TUnnamed {
        int64_t Start, Count;
    };
    std::vector<TUnnamed> unnamed;
    TDBRow* row = nullptr;
    while (res->FetchRow(row)) {
        const TUnnamedColumns& c = ColumnsOf<TUnnamedColumns>(*res);
        const int64_t id = FieldInt64(row, c.Id);
        aLast = id;
        // The count is limited to 0 to 2: a damaged 7 becomes 2, and a negative one becomes 0,
        // which marks nothing. One bad row thus does not stop the sweep.
        if (!aNamed(id))
            unnamed.push_back(
                {FieldInt64(row, c.Start), std::clamp<int64_t>(FieldInt64(row, c.Count), 0, 2)});
    }
    // The result set is closed before the updates begin on the same connection.
    res.reset();
    if (unnamed.empty()) return 0;
    // The whole chunk is marked in one commit instead of one per entry.
    TDBTransaction transaction(conn);
    for (const TUnnamed& entry : unnamed)
        if (!conn.Query("UPDATE files SET available = 2 WHERE id >= %d AND id < %d",
                        {entry.Start, entry.Start + entry.Count}))
            RaiseFmt("Query error: %s", {conn.GetLastError()});
    transaction.Commit();
    // Counts entries, not files: a pair adds one.
    return unnamed.size();
}

} // namespace service
