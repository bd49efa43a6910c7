/*
 * Exercises a store that keeps resources as ZIP entries in large archive files, with an SQLite
 * index that says where each one lies. An add is either indexed at once or deferred, in which case
 * its bytes take their place in the archive while its rows stay invisible until a flush, and a
 * discard or failure moves the archive's end back. Results are checked through the vault and by
 * SQL on the index, and often once more after reopening, because archive and index must still
 * agree then. Big archives are imitated with sparse files. Failures come from SQL triggers,
 * unreadable memory and the fixture's figure for free disk space, whose fatal reports land in
 * fFatal and fFatalCode.
 */
#include "vaultfixture.h"

#include "foundation/crc32.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace service;
using vaulttest::Pattern;
using vaulttest::ReadFileBytes;
using vaulttest::RunTool;

namespace {

class ResourceVault : public vaulttest::VaultFixture {};

TEST_F(ResourceVault, AnEmptyIndexGetsTheFirstArchiveReservedAhead) {
    auto vault = NewVault();
    const std::string path = VaultFolder() + "vault000.vlt";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), uint64_t(TResourceVault::kReserveSize));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes, so less than 1 MiB is really allocated for a file whose
    // length is 512 MiB.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, uint64_t(1) << 20); // reserved, not written
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM datafiles"), "1");
    // An archive without resources uses 4138 bytes: its own 4096 bytes of data start at 38, and
    // the 4-byte end marker follows at 4134. The first resource's header later takes the marker's
    // place.
    EXPECT_EQ(Scalar("SELECT name || ',' || reserved || ',' || sizeused || ',' || metaoffset FROM datafiles"),
              "vault000.vlt,536870912,4138,38");
    EXPECT_EQ(Scalar("SELECT guid FROM datafiles"), GUIDToString(vault->Archive(0).GUID()));
}

TEST_F(ResourceVault, ResourcesRoundTripAcrossARestart) {
    const std::string ttf = Pattern(70000, 1), pfm = Pattern(600, 2), pfb = Pattern(90000, 3), tiny = "x";
    int32_t single, pair, small;
    {
        auto vault = NewVault();
        single = Add(*vault, ttf);
        pair = Add(*vault, pfm, pfb);
        small = Add(*vault, tiny);
        // An id belongs to an entry, so the pair uses up one id although it has two files.
        EXPECT_EQ(std::vector<int32_t>({single, pair, small}), std::vector<int32_t>({1, 2, 3}));
        std::string a, b;
        ASSERT_TRUE(Read(*vault, pair, a, b));
        EXPECT_EQ(a, pfm);
        EXPECT_EQ(b, pfb);
        vault->Stop();
    }
    // A Type 1 pair: two consecutive files rows under one entry.
    EXPECT_EQ(Scalar("SELECT numfiles || ',' || startindex FROM entries WHERE id = 2"), "2,2");
    EXPECT_EQ(Scalar("SELECT group_concat(original_name) FROM files WHERE id IN (2, 3)"),
              "%stream%a,%stream%b");
    // The index keeps the checksum as a signed 32-bit number, hence the cast: a value with the top
    // bit set is stored as negative.
    EXPECT_EQ(Scalar("SELECT file_hash FROM files WHERE id = 3"),
              std::to_string(int32_t(foundation::TCRC32Hash::HashValue(pfb.data(), pfb.size()))));
    // Each file costs its bytes plus 39: a 30-byte local header and the 9 characters of
    // "%stream%a". The end marker moves along and is already in the 4138, so the four files give
    // 4138 + 156 + 160601 = 164895.
    EXPECT_EQ(Scalar("SELECT file_count || ',' || sizeused FROM datafiles"),
              "4," + std::to_string(4138 + 4 * 39 + ttf.size() + pfm.size() + pfb.size() + tiny.size()));

    auto vault = NewVault();
    std::string a, b;
    ASSERT_TRUE(Read(*vault, single, a, b));
    EXPECT_EQ(a, ttf);
    EXPECT_TRUE(b.empty());
    ASSERT_TRUE(Read(*vault, small, a, b));
    EXPECT_EQ(a, tiny);
    EXPECT_FALSE(Read(*vault, 99, a, b));
    // An add after the restart must continue where the recorded data ends, so reading it back
    // shows that the end was restored correctly.
    const int32_t after = Add(*vault, tiny);
    ASSERT_TRUE(Read(*vault, after, a, b));
    EXPECT_EQ(a, tiny);

    // The archive reads as local ZIP entries with good CRCs up to its end marker.
    int status = 0;
    // The archive is piped in, so the tool has to follow the local headers one after another.
    // Error text is merged into the output, where it would upset the size compared below.
    const std::string out = RunTool("bsdtar -xOf - < '" + VaultFolder() + "vault000.vlt' 2>&1", status);
    EXPECT_EQ(status, 0);
    // The 4096 bytes are the archive's own first entry; tiny counts twice because it was added
    // again after the restart.
    EXPECT_EQ(out.size(), 4096 + ttf.size() + pfm.size() + pfb.size() + 2 * tiny.size());
}

TEST_F(ResourceVault, WritingOutChoosesFreeNamesAndKeepsToTheFolder) {
    auto vault = NewVault();
    const std::string ttf = Pattern(3000, 4), pfm = Pattern(300, 5), pfb = Pattern(5000, 6);
    const int32_t single = Add(*vault, ttf), pair = Add(*vault, pfm, pfb);
    const std::string out = fRoot / "out/";
    std::filesystem::create_directories(out);
    // These two names are taken before the first case, so numbering has to start at (1).
    vaulttest::WriteFileBytes(out + "Font.ttf", "taken");
    vaulttest::WriteFileBytes(out + "Pair.pfm", "taken");

    struct Case {
        int32_t Id;
        std::string Preferred;
        std::string Path1, Path2; // relative to the folder; empty Path2: one file
    };
    // The cases run in order and build on each other: the first "Font.ttf" gives Font(1).ttf,
    // which makes the second give Font(2).ttf. Both files of a pair share one number, even when
    // just the .pfm name is taken. Without a preferred name, the name is made from the vault id,
    // with a or b for the first or second file. Folders in a preferred name are dropped, so
    // "sub/dir/Other.otf" becomes "Other.otf".
    const std::vector<Case> cases = {
        {single, "Font.ttf", "Font(1).ttf", ""},
        {single, "Font.ttf", "Font(2).ttf", ""},
        {single, "", foundation::Format("cache_%.8xa.dat", {single}), ""},
        {pair, "Pair.pfm", "Pair(1).pfm", "Pair(1).pfb"},
        {pair, "Pair.pfm", "Pair(2).pfm", "Pair(2).pfb"},
        {pair, "", foundation::Format("cache_%.8xa.dat", {pair}),
         foundation::Format("cache_%.8xb.dat", {pair})},
        {single, "../../escape.ttf", "escape.ttf", ""},
        {single, "sub/dir/Other.otf", "Other.otf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Preferred);
        TResourceData data = vault->GetResourceByPath(c.Id, out, c.Preferred, false);
        EXPECT_EQ(data.State, rsSaved);
        EXPECT_EQ(data.VaultId, c.Id);
        EXPECT_EQ(data.Path1, out + c.Path1);
        EXPECT_EQ(data.Blob1, nullptr);
        EXPECT_EQ(ReadFileBytes(data.Path1), c.Path2.empty() ? ttf : pfm);
        if (c.Path2.empty()) {
            EXPECT_EQ(data.AbsolutePath, data.Path1);
        } else {
            EXPECT_EQ(data.Path2, out + c.Path2);
            EXPECT_EQ(data.AbsolutePath, data.Path1 + "|" + data.Path2);
            EXPECT_EQ(ReadFileBytes(data.Path2), pfb);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fRoot / "escape.ttf"));

    // Names with nothing safe left are refused; nothing is written.
    for (const std::string bad : {"..", ".", "dir/", "../"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(vault->GetResourceByPath(single, out, bad, false).State, rsInvalid);
    }
    // An id the vault does not know gives the same state as an unusable name, not an exception.
    EXPECT_EQ(vault->GetResourceByPath(77, out, "x.ttf", false).State, rsInvalid);

    // In memory on request, and when the folder cannot be written.
    for (const std::string& folder : {out, fRoot / "missing/folder/"}) {
        // The last argument asks for memory. It is true for the writable folder and false for the
        // missing one, so the second round reaches the same state by falling back.
        TResourceData data = vault->GetResourceByPath(pair, folder, "", folder != out ? false : true);
        EXPECT_EQ(data.State, rsBlobs);
        ASSERT_NE(data.Blob2, nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(data.Blob2), data.Size2), pfb);
        EXPECT_EQ(data.Size1, pfm.size());
        // The blocks belong to the caller. FreeBlobs() also clears the pointer, so the result
        // cannot be mistaken for one that still holds data.
        data.FreeBlobs();
        EXPECT_EQ(data.Blob1, nullptr);
    }
}

TEST_F(ResourceVault, DeletedResourcesReadAsGoneAndTheirBytesStay) {
    auto vault = NewVault();
    const int32_t kept = Add(*vault, "kept"), gone = Add(*vault, "pfm", "pfb");
    const uint32_t size = vault->Archive(0).DataSize();
    // Deleting marks the files rows with 2 and removes nothing: the rows stay, and the archive
    // keeps its length.
    vault->DeleteResource(gone);
    vault->DeleteResource(1234); // unknown: nothing happens
    std::string a, b;
    EXPECT_FALSE(Read(*vault, gone, a, b));
    EXPECT_TRUE(Read(*vault, kept, a, b));
    EXPECT_EQ(Scalar("SELECT group_concat(available) FROM files WHERE id IN (2, 3)"), "2,2");
    EXPECT_EQ(vault->Archive(0).DataSize(), size);

    // A pair whose second file alone is deleted is an error, not an answer.
    const int32_t half = Add(*vault, "pfm", "pfb");
    // startindex is the row of the pair's first file, so the next row is its second. Just that one
    // is marked, a state DeleteResource() does not produce, as it marks both rows.
    Exec("UPDATE files SET available = 2 WHERE id = (SELECT startindex + 1 FROM entries WHERE id = " +
         std::to_string(half) + ")");
    EXPECT_THROW(Read(*vault, half, a, b), EResourceVaultException);
}

TEST_F(ResourceVault, AReaderReadsAnyRangeOfEitherFileAndNothingBeyond) {
    auto vault = NewVault();
    // Puts something in front of the pair, so an offset taken from the start of the archive
    // instead of the file would give wrong bytes.
    Add(*vault, "first entry");
    const int32_t pair = Add(*vault, "0123456789", "abcdef");
    std::string got;
    ASSERT_TRUE(vault->ReadResource(pair, [&](TVaultResourceReader& aReader) {
        ASSERT_EQ(aReader.FileCount(), 2u);
        EXPECT_EQ(aReader.FileSize(0), 10u);
        EXPECT_EQ(aReader.FileSize(1), 6u);
        char buffer[8] = {};
        // Four bytes from offset 3 of "0123456789" are "3456".
        aReader.Read(0, 3, buffer, 4);
        got.assign(buffer, 4);
        aReader.Read(1, 0, buffer, 6);
        got += "|" + std::string(buffer, 6);
        // Reading nothing exactly at the end, offset 6 of 6, is allowed. Offset 7 is refused even
        // for zero bytes, and 8 + 3 = 11 goes past the 10 bytes of the first file.
        aReader.Read(1, 6, buffer, 0);
        EXPECT_THROW(aReader.Read(0, 8, buffer, 3), EResourceVaultException);
        EXPECT_THROW(aReader.Read(1, 7, buffer, 0), EResourceVaultException);
    }));
    EXPECT_EQ(got, "3456|abcdef");
    bool called = false;
    // For an unknown or deleted resource the callback must not run at all, so a caller can rely on
    // having data whenever it is called.
    EXPECT_FALSE(vault->ReadResource(4321, [&](TVaultResourceReader&) { called = true; }));
    vault->DeleteResource(pair);
    EXPECT_FALSE(vault->ReadResource(pair, [&](TVaultResourceReader&) { called = true; }));
    EXPECT_FALSE(called);
}

// Writes an entry whose data is a hole, so that the archive's data ends near aDataEnd, sets the file's
// length, and records the entry in the index as the vault would.
void CraftLargeEntry(vaulttest::VaultFixture& aFixture, const std::string& aPath, uint32_t aDataEnd,
                     uint64_t aFileLength, const std::function<void(const std::string&)>& aExec) {
    (void)aFixture;
    // 4134 is where the end marker of an empty archive sits, so the crafted header overwrites it
    // just as a real add would.
    const uint32_t headerOffset = 4134, nameLength = 9;
    const uint32_t fileOffset = headerOffset + 30 + nameLength;
    // What lies between the header and the end marker. With aDataEnd = 536870812, the data starts
    // at 4134 + 30 + 9 = 4173 and the size is 536870812 - 4 - 4173 = 536866635.
    const uint32_t size = aDataEnd - 4 - fileOffset;
    // Lengthening the file leaves a hole that reads as zeros and takes no disk space, so an
    // archive of up to 1 GiB costs next to nothing.
    std::filesystem::resize_file(aPath, aFileLength);
    std::fstream f(aPath, std::ios::in | std::ios::out | std::ios::binary);
    uint8_t header[30] = {0x50, 0x4B, 0x03, 0x04, 1, 0, 0, 8};
    // The two size fields of a ZIP local header, at 18 and 22, are equal because the data is
    // stored uncompressed. ZIP numbers are little-endian, so the plain copy relies on a
    // little-endian machine. The checksum field stays 0, matching the file_hash recorded below.
    std::memcpy(header + 18, &size, 4);
    std::memcpy(header + 22, &size, 4);
    header[26] = uint8_t(nameLength);
    f.seekp(headerOffset);
    f.write(reinterpret_cast<const char*>(header), 30);
    f.write("%stream%a", nameLength);
    const uint32_t marker = kZipEndSignature;
    // The marker takes the last four bytes before aDataEnd, where the vault expects the data to
    // end when it opens the archive.
    f.seekp(aDataEnd - 4);
    f.write(reinterpret_cast<const char*>(&marker), 4);
    f.close();
    aExec("INSERT INTO files (datafile_id, header_offset, file_offset, available, internal_name, "
          "original_name, "
          "file_size, file_hash) VALUES (1, 4134, " +
          std::to_string(fileOffset) + ", 'Y', '', '%stream%a', " + std::to_string(size) + ", 0)");
    // Must directly follow the files insert, whose row id becomes the entry's startindex.
    aExec("INSERT INTO entries (numfiles, startindex) VALUES (1, last_insert_rowid())");
}

TEST_F(ResourceVault, ArchivesGrowInStepsAndRollOverAtOneGiB) {
    // Starts and closes a vault once, so that the first archive and its index row exist to be
    // altered.
    NewVault().reset();
    const std::string first = VaultFolder() + "vault000.vlt";
    auto exec = [this](const std::string& aSQL) { Exec(aSQL); };
    // Just under the reserve: the file is lengthened by 256 MiB and stays the open archive.
    CraftLargeEntry(*this, first, TResourceVault::kReserveSize - 100, TResourceVault::kReserveSize, exec);
    {
        auto vault = NewVault();
        // 2000 bytes and their header do not fit into the 100 bytes left below the reserve, so the
        // file has to grow before the write.
        const int32_t id = Add(*vault, Pattern(2000, 7));
        EXPECT_EQ(std::filesystem::file_size(first),
                  uint64_t(TResourceVault::kReserveSize) + TResourceVault::kGrowSize);
        EXPECT_EQ(vault->ArchiveCount(), 1u);
        std::string a, b;
        ASSERT_TRUE(Read(*vault, id, a, b));
        EXPECT_EQ(a, Pattern(2000, 7));
    }
    // An archive of 1 GiB that is full: closed, its signature recorded, the next one started.
    Exec("DELETE FROM entries");
    Exec("DELETE FROM files");
    // Written at the same offset as the earlier crafted entry, so it replaces that one's header.
    // The index rows were deleted first, or two entries would claim the same place.
    CraftLargeEntry(*this, first, TResourceVault::kCloseSize - 100, TResourceVault::kCloseSize, exec);
    int32_t moved;
    {
        auto vault = NewVault();
        moved = Add(*vault, Pattern(2000, 8));
        ASSERT_EQ(vault->ArchiveCount(), 2u);
        EXPECT_TRUE(vault->Archive(0).ReadOnly());
        // The closing signature has to be in the archive and in the index alike, since a later
        // start compares the two.
        EXPECT_EQ(Scalar("SELECT finalize_sig FROM datafiles WHERE id = 1"),
                  std::to_string(vault->Archive(0).MetaData().CloseSig));
        EXPECT_EQ(Scalar("SELECT name FROM datafiles WHERE id = 2"), "vault001.vlt");
        // Follows the way from an entry to its archive: the entry's startindex names the files
        // row, whose datafile_id must now be the second archive.
        EXPECT_EQ(
            Scalar("SELECT datafile_id FROM files WHERE id = (SELECT startindex FROM entries WHERE id = " +
                   std::to_string(moved) + ")"),
            "2");
    }
    auto vault = NewVault(); // reopens both; the closed one stays closed
    std::string a, b;
    ASSERT_TRUE(Read(*vault, moved, a, b));
    EXPECT_EQ(a, Pattern(2000, 8));
    EXPECT_EQ(vault->ArchiveCount(), 2u);
}

TEST_F(ResourceVault, AClosedLastArchiveWithItsSignatureRecordedGetsASuccessor) {
    NewVault().reset();
    {
        TVaultDataFile archive;
        // 4138 is the data length of an archive without resources, the same value the index holds
        // for it.
        archive.QuickLoadFromFile(VaultFolder() + "vault000.vlt", 4138, true, 0);
        archive.FinalizeArchive();
        // Together with the closing above, this is the state left when a vault stops after closing
        // an archive but before starting the next one. The new vault has to supply the successor
        // itself.
        Exec("UPDATE datafiles SET finalize_sig = " + std::to_string(archive.MetaData().CloseSig));
    }
    auto vault = NewVault();
    EXPECT_EQ(vault->ArchiveCount(), 2u);
    EXPECT_TRUE(std::filesystem::exists(VaultFolder() + "vault001.vlt"));
    std::string a, b;
    ASSERT_TRUE(Read(*vault, Add(*vault, "next"), a, b));
    EXPECT_EQ(a, "next");
}

TEST_F(ResourceVault, InconsistentVaultsRefuseToStart) {
    NewVault().reset();
    const std::string first = VaultFolder() + "vault000.vlt";
    // Without the 512 MiB reserve the whole archive fits in a small string, from which it is
    // restored after each case.
    std::filesystem::resize_file(first, 4138); // the reserve is not needed to open it
    const std::string good = ReadFileBytes(first);
    struct Case {
        const char* Name;
        std::function<void()> Break;
        std::string Message;
    };
    // Each case makes index and archive disagree in one way. The messages are compared in full, so
    // rewording one in the vault means changing it here too.
    const std::vector<Case> cases = {
        {"missing archive", [&] { std::filesystem::remove(first); },
         "Vault file \"vault000.vlt\" is missing!"},
        {"path in the index", [&] { Exec("UPDATE datafiles SET name = '../vault000.vlt'"); },
         "Vault file \"../vault000.vlt\" is missing!"},
        {"other GUID", [&] { Exec("UPDATE datafiles SET guid = '{00000000-0000-0000-0000-000000000000}'"); },
         "Vault file \"vault000.vlt\" has a different GUID than expected!!"},
        {"closed but not recorded",
         [&] {
             TVaultDataFile archive;
             archive.QuickLoadFromFile(first, 4138, true, 0);
             archive.FinalizeArchive();
         },
         "Vault file <> Database mismatch. \"vault000.vlt\" has been finalized but database assumes it's "
         "still open."},
        {"earlier archive still open",
         [&] {
             // Adds a second archive that is a plain copy of the first. The first is then no
             // longer the last one and would have to be closed, but it carries no signature.
             Exec("INSERT INTO datafiles (name, reserved, sizeused, metaoffset, guid) SELECT 'vault001.vlt', "
                  "reserved, sizeused, metaoffset, guid FROM datafiles");
             std::filesystem::copy_file(first, VaultFolder() + "vault001.vlt");
         },
         "Vault file should be finalized, but no signature found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Read before the damage, because one case overwrites the GUID and it could not be
        // restored afterwards.
        const std::string guid = Scalar("SELECT guid FROM datafiles WHERE id = 1");
        c.Break();
        try {
            NewVault();
            ADD_FAILURE() << "started";
        } catch (const foundation::Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // Restore the vault for the next case.
        Exec("DELETE FROM datafiles WHERE id > 1");
        // Names, GUID, extra rows and the bytes of the first archive cover everything the Break
        // steps change. A case that alters something else has to be undone here as well.
        Exec("UPDATE datafiles SET name = 'vault000.vlt', guid = '" + guid + "'");
        std::filesystem::remove(VaultFolder() + "vault001.vlt");
        vaulttest::WriteFileBytes(first, good);
    }
}

TEST_F(ResourceVault, AFullDiskMakesTheServiceFatal) {
    // Exactly the size of the reserve is not enough, so the check shows that the margin is asked
    // for on top.
    fAvailable = TResourceVault::kReserveSize; // less than the reserve plus the margin
    try {
        NewVault();
        ADD_FAILURE() << "started";
    } catch (const EDiskFullException& e) {
        // The text between "Disk (" and the closing bracket depends on the machine, so the start
        // and the end of the message are checked separately.
        EXPECT_EQ(e.Message().rfind("Disk (", 0), 0u);
        EXPECT_NE(
            e.Message().find(") has not enough free disk space.\r\nPlease free up disk space and restart the "
                             "font service through the Font management service configuration utility or "
                             "restart your computer."),
            std::string::npos);
    }
    // The state is reported twice, as an exception to the caller and as a fatal error to the
    // service.
    EXPECT_EQ(fFatalCode, 1);
    EXPECT_EQ(fFatal.rfind("Disk (", 0), 0u);
}

TEST_F(ResourceVault, AFailedIndexWriteLeavesTheArchiveWhereItWas) {
    auto vault = NewVault();
    const int32_t kept = Add(*vault, "kept");
    const uint32_t size = vault->Archive(0).DataSize();
    // Lets the vault get as far as the entry's row and fails there, after the files row was
    // written, so the index transaction has something to roll back.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(Add(*vault, "lost"), foundation::Exception);
    // The archive's end goes back with the index. Otherwise sizeused and the real end of the data
    // would drift apart, and the next add would leave a gap.
    EXPECT_EQ(vault->Archive(0).DataSize(), size);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM files"), "1");
    Exec("DROP TRIGGER refuse");
    const int32_t next = Add(*vault, "next");
    // Closed and reopened, so the reads below rely on what was stored and not on the state in
    // memory.
    vault.reset();
    auto reopened = NewVault();
    std::string a, b;
    ASSERT_TRUE(Read(*reopened, kept, a, b));
    ASSERT_TRUE(Read(*reopened, next, a, b));
    EXPECT_EQ(a, "next");
}

} // namespace

namespace {

class ResourceVaultThreads : public vaulttest::VaultFixture {};

TEST_F(ResourceVaultThreads, MoreCallersThanWorkerDataAddAndReadSideBySide) {
    auto vault = NewVault();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Differs for every thread and step, as i stays below 100. It sets both content
                // and length, so bytes swapped between two threads cannot compare equal.
                const unsigned seed = unsigned(t * 100 + i);
                const std::string first = Pattern(1000 + seed, seed),
                                  second = i % 2 ? Pattern(50, seed + 7) : "";
                const int32_t id = Add(*vault, first, second);
                std::string a, b;
                if (!Read(*vault, id, a, b) || a != first || b != second) ++mismatches;
                // Hits i = 4, 9 and 14. Odd steps add pairs, so 9 deletes two files and the others
                // one: 4 a thread, 24 in all.
                if (i % 5 == 4) vault->DeleteResource(id);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Six threads with 15 adds each; deleted resources keep their entries.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), "90");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM files WHERE available = 2"),
              "24"); // three deletes a thread, one of them a pair
}

} // namespace

namespace {

// Adds that share one flush: nothing of them is in the index until the flush, a discard leaves the
// vault as it was, and any other write of the vault makes them durable first.
class DeferredAdds : public vaulttest::VaultFixture {
protected:
    // An empty second string becomes a null pointer with size 0, which is how a resource of one
    // file is passed. Without a given checksum the vault takes its own.
    static int32_t AddDeferred(TResourceVault& aVault, const std::string& aFirst, const std::string& aSecond = "",
                               std::optional<uint32_t> aCRC1 = std::nullopt) {
        return aVault.AddResourceDeferred(aFirst.data(), aSecond.empty() ? nullptr : aSecond.data(),
                                          uint32_t(aFirst.size()), uint32_t(aSecond.size()), aCRC1);
    }
    // Walks the archive to its end marker.
    static void ExpectWhole(TVaultDataFile& aArchive) {
        bool abort = false, eod = false;
        uint32_t offset = 0;
        // offset and eod carry the walk from one call to the next. The limit of 100 rounds makes a
        // walk that does not reach the end fail at EXPECT_TRUE(eod) instead of looping forever.
        for (int i = 0; i < 100 && !eod; ++i)
            ASSERT_TRUE(aArchive.CheckIntegrity(abort, offset, 50, eod));
        EXPECT_TRUE(eod);
        // The walk stops on the marker, which fills the last four bytes of the data. Any gap or
        // leftover entry would end it elsewhere.
        EXPECT_EQ(offset, aArchive.DataSize() - 4);
    }
};

TEST_F(DeferredAdds, ReachTheIndexOnlyWhenFlushedAndSurviveARestart) {
    const std::string single = Pattern(5000, 1), pfm = Pattern(300, 2), pfb = Pattern(9000, 3);
    const uint32_t crc = foundation::TCRC32Hash::HashValue(single.data(), single.size());
    int32_t first, pair;
    {
        auto vault = NewVault();
        // Passes the checksum in, while the pair below leaves it to the vault, so the comparison
        // of the stored values covers both ways.
        first = AddDeferred(*vault, single, "", crc);
        pair = AddDeferred(*vault, pfm, pfb);
        // Ids are handed out straight away, before the rows are committed, so callers can use them
        // while the adds are pending.
        EXPECT_EQ(pair, first + 1);
        // Other connections see nothing of them yet.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), "0");
        std::string a, b;
        // The vault's own reads do not see a pending add either, although its id is already known.
        EXPECT_FALSE(Read(*vault, first, a, b));
        vault->FlushResources();
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), "2");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM files"), "3");
        vault->FlushResources(); // nothing pending: nothing happens
        EXPECT_EQ(Scalar("SELECT file_count || ',' || sizeused FROM datafiles"),
                  "3," + std::to_string(vault->Archive(0).DataSize()));
    }
    // The checksums are the archive's own, whether given or taken.
    EXPECT_EQ(Scalar("SELECT group_concat(file_hash) FROM files"),
              std::to_string(int32_t(crc)) + "," +
                  std::to_string(int32_t(foundation::TCRC32Hash::HashValue(pfm.data(), pfm.size()))) + "," +
                  std::to_string(int32_t(foundation::TCRC32Hash::HashValue(pfb.data(), pfb.size()))));
    auto vault = NewVault();
    std::string a, b;
    ASSERT_TRUE(Read(*vault, first, a, b));
    EXPECT_EQ(a, single);
    ASSERT_TRUE(Read(*vault, pair, a, b));
    EXPECT_EQ(a, pfm);
    EXPECT_EQ(b, pfb);
    ExpectWhole(vault->Archive(0));
}

TEST_F(DeferredAdds, ADiscardOrAnUnflushedStopLeavesTheVaultAsItWas) {
    // One after the other on the same vault: each case starts from where the last one left it.
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarded" : "stopped without a flush");
        int32_t kept;
        uint32_t size;
        std::string entries;
        {
            auto vault = NewVault();
            kept = Add(*vault, "kept");
            size = vault->Archive(0).DataSize();
            // Read again in each round, because the first round leaves its "kept" and "next"
            // behind.
            entries = Scalar("SELECT COUNT(*) FROM entries");
            AddDeferred(*vault, Pattern(4000, 5));
            AddDeferred(*vault, Pattern(100, 6), Pattern(200, 7));
            // Pending adds take their place in the archive at once; it is the index that lags
            // behind.
            EXPECT_GT(vault->Archive(0).DataSize(), size);
            if (discard) {
                vault->DiscardResources();
                EXPECT_EQ(vault->Archive(0).DataSize(), size);
                vault->FlushResources(); // nothing left to flush
            } else {
                // A stop does not flush: whatever is still pending is dropped, just as with a
                // discard.
                vault->Stop();
            }
        }
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), entries);
        EXPECT_EQ(Scalar("SELECT sizeused FROM datafiles"), std::to_string(size));
        auto vault = NewVault();
        // The dropped adds had moved the end of the archive. The walk shows that an end marker is
        // back at the place the index names.
        ExpectWhole(vault->Archive(0));
        std::string a, b;
        ASSERT_TRUE(Read(*vault, kept, a, b));
        EXPECT_EQ(a, "kept");
        const int32_t next = Add(*vault, "next");
        // The ids of the dropped adds are given out again, so a caller must forget an id once its
        // add was discarded.
        EXPECT_EQ(next, kept + 1);
        ASSERT_TRUE(Read(*vault, next, a, b));
        EXPECT_EQ(a, "next");
        ExpectWhole(vault->Archive(0));
    }
}

TEST_F(DeferredAdds, AnyOtherWriteMakesThemDurableFirst) {
    // The two other ways of writing to the vault. Each has to commit the pending add along with
    // its own change.
    const std::function<void(TResourceVault&, int32_t)> writes[] = {
        [](TResourceVault& aVault, int32_t) { Add(aVault, "plain"); },
        [](TResourceVault& aVault, int32_t aId) { aVault.DeleteResource(aId); },
    };
    for (const auto& write : writes) {
        int32_t pending;
        {
            auto vault = NewVault();
            const int32_t plain = Add(*vault, "first");
            pending = AddDeferred(*vault, "pending");
            write(*vault, plain);
            // Already committed: a discard no longer takes it back.
            vault->DiscardResources();
            std::string a, b;
            ASSERT_TRUE(Read(*vault, pending, a, b));
            EXPECT_EQ(a, "pending");
        }
        auto reopened = NewVault();
        std::string a, b;
        ASSERT_TRUE(Read(*reopened, pending, a, b));
        ExpectWhole(reopened->Archive(0));
    }
}

TEST_F(DeferredAdds, AFailedAddDropsEveryPendingAddAndTheArchiveGoesBack) {
    auto vault = NewVault();
    const int32_t kept = Add(*vault, "kept");
    const uint32_t size = vault->Archive(0).DataSize();
    // Refuses entries of two files, so the single add goes in and stays pending, and the failure
    // comes from the pair after it.
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN NEW.numfiles = 2 BEGIN SELECT RAISE(ABORT, "
         "'refused'); END");
    AddDeferred(*vault, "pending");
    EXPECT_THROW(AddDeferred(*vault, "a", "b"), foundation::Exception);
    // Back to the size before the first deferred add: the failure takes the healthy pending add
    // with it, not just the pair.
    EXPECT_EQ(vault->Archive(0).DataSize(), size);
    vault->FlushResources();
    // The flush found nothing to commit, so "kept" is still the one file in the index.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM files"), "1");
    Exec("DROP TRIGGER refuse");
    const int32_t next = AddDeferred(*vault, "next");
    EXPECT_EQ(next, kept + 1);
    vault->FlushResources();
    vault.reset();
    auto reopened = NewVault();
    std::string a, b;
    ASSERT_TRUE(Read(*reopened, next, a, b));
    EXPECT_EQ(a, "next");
    ExpectWhole(reopened->Archive(0));
}

TEST_F(DeferredAdds, ARollOverCommitsThoseBeforeItAndKeepsTheRestPending) {
    NewVault().reset();
    const std::string first = VaultFolder() + "vault000.vlt";
    CraftLargeEntry(*this, first, TResourceVault::kCloseSize - 3000, TResourceVault::kCloseSize,
                    [this](const std::string& aSQL) { Exec(aSQL); });
    int32_t before;
    {
        auto vault = NewVault();
        before = AddDeferred(*vault, Pattern(20, 1));
        AddDeferred(*vault, Pattern(2000, 2)); // does not fit: the archive is closed
        ASSERT_EQ(vault->ArchiveCount(), 2u);
        // The crafted entry and the 20-byte one. Closing an archive commits what was pending in
        // it, while the add that forced the change is still pending in the new archive and not
        // counted.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), "2");
        EXPECT_EQ(Scalar("SELECT finalize_sig FROM datafiles WHERE id = 1"),
                  std::to_string(vault->Archive(0).MetaData().CloseSig));
        // Takes back the 2000-byte add alone; the one before the roll-over is already committed
        // and survives the reopening below.
        vault->DiscardResources();
    }
    auto vault = NewVault();
    ASSERT_EQ(vault->ArchiveCount(), 2u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), "2");
    std::string a, b;
    ASSERT_TRUE(Read(*vault, before, a, b));
    EXPECT_EQ(a, Pattern(20, 1));
    ExpectWhole(vault->Archive(1));
}

} // namespace

namespace {

// Adds whose bytes the vault's writer copies after the call has returned.
class WrittenBehind : public DeferredAdds {};

TEST_F(WrittenBehind, TheOwnerKeepsTheBytesUntilTheyAreWrittenAndTheFlushWaitsForThem) {
    // More than the writer's queue holds, so that adding waits for it on the way.
    const size_t kSize = 25 * 1024 * 1024;
    std::vector<int32_t> ids;
    // Weak pointers watch the buffers without keeping them alive, so they tell when the vault lets
    // go.
    std::vector<std::weak_ptr<std::string>> owners;
    {
        auto vault = NewVault();
        for (unsigned i = 0; i < 3; ++i) {
            // The local pointer ends with each round of the loop. From then on the copy handed to
            // the vault is what keeps the bytes alive until they are written.
            auto bytes = std::make_shared<std::string>(Pattern(kSize + i, i));
            owners.push_back(bytes);
            ids.push_back(vault->AddResourceDeferred(bytes->data(), nullptr, uint32_t(bytes->size()), 0,
                                                     std::nullopt, std::nullopt, bytes));
        }
        // String literals live as long as the program, so the owner here is a dummy that guards
        // nothing.
        const int32_t pair = vault->AddResourceDeferred("pfm", "pfb", 3, 3, std::nullopt, std::nullopt,
                                                        std::make_shared<int>(0));
        vault->FlushResources();
        // Once the flush has returned, the vault must hold no owner any more, or callers' buffers
        // would pile up.
        for (const auto& owner : owners)
            EXPECT_TRUE(owner.expired());
        std::string a, b;
        ASSERT_TRUE(Read(*vault, pair, a, b));
        EXPECT_EQ(a + b, "pfmpfb");
    }
    auto vault = NewVault();
    for (unsigned i = 0; i < 3; ++i) {
        std::string a, b;
        ASSERT_TRUE(Read(*vault, ids[i], a, b));
        // Compared inside EXPECT_TRUE so that a mismatch does not print 25 MiB of text.
        EXPECT_TRUE(a == Pattern(kSize + i, i)) << i;
    }
    ExpectWhole(vault->Archive(0));
}

TEST_F(WrittenBehind, AFailedWriteFailsTheFlushAndDropsThePendingAdds) {
    // Bytes the kernel cannot read: the write fails where the vault's writer makes it.
    const size_t kPage = size_t(sysconf(_SC_PAGESIZE));
    // PROT_NONE makes the pages unreadable. A write call given such memory returns an error, while
    // code of the process touching it directly would crash.
    void* unreadable = mmap(nullptr, 2 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    auto vault = NewVault();
    const int32_t kept = Add(*vault, "kept");
    const uint32_t size = vault->Archive(0).DataSize();
    vault->AddResourceDeferred("before", nullptr, 6, 0, std::nullopt, std::nullopt, std::make_shared<int>(0));
    // The checksum is given as 0, so nothing has to read the bytes to compute one; doing that here
    // would end the test with a crash instead of a failed write.
    vault->AddResourceDeferred(unreadable, nullptr, uint32_t(2 * kPage), 0, 0u, std::nullopt,
                               std::make_shared<int>(0));
    vault->AddResourceDeferred("after", nullptr, 5, 0, std::nullopt, std::nullopt, std::make_shared<int>(0));
    // The add itself had already returned, so the flush is where the caller learns of the failure.
    // The adds before and after the bad one are dropped with it.
    EXPECT_THROW(vault->FlushResources(), foundation::Exception);
    // Safe to unmap only now: until the flush has ended, the writer may still use the address.
    munmap(unreadable, 2 * kPage);
    EXPECT_EQ(vault->Archive(0).DataSize(), size);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM entries"), "1");
    // The writer goes on with later adds.
    const int32_t next =
        vault->AddResourceDeferred("next", nullptr, 4, 0, std::nullopt, std::nullopt, std::make_shared<int>(0));
    vault->FlushResources();
    vault.reset();
    auto reopened = NewVault();
    std::string a, b;
    ASSERT_TRUE(Read(*reopened, kept, a, b));
    ASSERT_TRUE(Read(*reopened, next, a, b));
    EXPECT_EQ(a, "next");
    ExpectWhole(reopened->Archive(0));
}

// The reservation is sparse, so the disk can fill inside it: a write that fails there while the
// disk has no room is the disk-full state, as a growth that finds no room is.
TEST_F(WrittenBehind, AWriteFailingInsideTheReservationOnAFullDiskIsTheDiskFullState) {
    const size_t kPage = size_t(sysconf(_SC_PAGESIZE));
    void* unreadable = mmap(nullptr, 2 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(unreadable, MAP_FAILED);
    const uint32_t kUnreadable = uint32_t(2 * kPage);
    struct Case {
        const char* name;
        std::function<void(TResourceVault&)> add;
    } cases[] = {
        {"written behind, failing at the flush",
         [&](TResourceVault& aVault) {
             aVault.AddResourceDeferred("before", nullptr, 6, 0, std::nullopt, std::nullopt,
                                        std::make_shared<int>(0));
             aVault.AddResourceDeferred(unreadable, nullptr, kUnreadable, 0, 0u, std::nullopt,
                                        std::make_shared<int>(0));
             aVault.FlushResources();
         }},
        // As the index's database finds no room for its rows.
        {"indexed at once",
         [&](TResourceVault& aVault) {
             // The trigger is dropped before the exception goes on, because the same round stores
             // another resource afterwards and would be refused again.
             Exec("CREATE TRIGGER refuse BEFORE INSERT ON entries BEGIN SELECT RAISE(ABORT, 'full'); END");
             try {
                 Add(aVault, "lost");
             } catch (...) {
                 Exec("DROP TRIGGER refuse");
                 throw;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture keeps the last fatal report, so it is cleared for each case; otherwise the
        // second would pass on the report of the first.
        fFatal.clear();
        fFatalCode = -1;
        // 1 TiB, plenty for the vault to start and store "kept". The figure drops to one page
        // after that, so the reserve already exists when the disk is full.
        fAvailable = uint64_t(1) << 40;
        auto vault = NewVault();
        const int32_t kept = Add(*vault, "kept");
        fAvailable = kPage; // the disk filled up meanwhile
        try {
            c.add(*vault);
            ADD_FAILURE() << "stored";
        } catch (const EDiskFullException& e) {
            // The caller and the service must be told the same thing, word for word.
            EXPECT_EQ(e.Message(), fFatal);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not the disk-full state: " << e.what();
        }
        EXPECT_EQ(fFatalCode, 1);
        EXPECT_EQ(fFatal.rfind("Disk (", 0), 0u);
        // Space freed: the vault stores again, on the same connections.
        fAvailable = uint64_t(1) << 40;
        // Uses the same vault object, without a restart: the fatal report must not leave it unable
        // to write once there is room again.
        const int32_t next = vault->AddResourceDeferred("next", nullptr, 4, 0, std::nullopt, std::nullopt,
                                                        std::make_shared<int>(0));
        vault->FlushResources();
        vault.reset();
        auto reopened = NewVault();
        std::string a, b;
        ASSERT_TRUE(Read(*reopened, kept, a, b));
        ASSERT_TRUE(Read(*reopened, next, a, b));
        EXPECT_EQ(a, "next");
        ExpectWhole(reopened->Archive(0));
    }
    // Unmapped after the loop, since the first case hands this memory to the vault's writer.
    munmap(unreadable, 2 * kPage);
}

} // namespace
