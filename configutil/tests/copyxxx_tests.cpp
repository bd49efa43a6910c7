/*
 * Exercises backup, restore and the manifest check on real files. The fixture writes a version
 * word into each file, so a test can back up the "current" set, overwrite it with "changed" and
 * tell from the contents which set is in place. TRunner carries out the copy and notes it in a
 * TRunRecord, whose Runs stays 0 when a call is refused before any copying starts.
 */
#include "configutil/copyxxx.h"

#include "configutil/fileops.h"
#include "testsupport.h"

#include <sys/stat.h>

using namespace configutil;
using namespace cutest;

namespace {

class BackupTest : public TRootTest {
protected:
    void SetUp() override {
        TRootTest::SetUp();
        fData = Folder("service/data");
        fVault = Folder("service/vault");
        fParent = Folder("backups");
        Fill("current");
    }
    // The content is the version and the file's own name, such as "changed fonts.db3", so
    // ExpectCurrent notices an old version as well as two files mixed up with each other.
    void Fill(const std::string& aVersion) {
        for (const char* name : {"fonts.db3", "views.db3"})
            Write(fData + name, aVersion + " " + name);
        for (const char* name : {"vault.vlt", "vault000.vlt"})
            Write(fVault + name, aVersion + " " + name);
    }
    // The backup's folder, made of the current files.
    std::string Backup() {
        TRunRecord record;
        std::string folder;
        // An ASSERT cannot be used here, because it returns without a value and this method
        // returns a string.
        EXPECT_EQ(CreateBackup(fData, fVault, fParent, TRunner(record), "20261218", &folder),
                  TCopyResult::crCompleted);
        return folder;
    }
    // Looks at the four known files only; tests that care about surplus files count the directory
    // entries themselves.
    void ExpectCurrent(const std::string& aVersion) {
        for (const char* name : {"fonts.db3", "views.db3"})
            EXPECT_EQ(Read(fData + name), aVersion + " " + name);
        for (const char* name : {"vault.vlt", "vault000.vlt"})
            EXPECT_EQ(Read(fVault + name), aVersion + " " + name);
    }
    std::string fData, fVault, fParent;
};

} // namespace

TEST_F(BackupTest, BackupsOfOneDayGetNumberedFoldersReadableAsPlainFiles) {
    TRunRecord record;
    std::string first, second, third;
    // The date is passed in, so the folder names do not depend on the day of the run. Three
    // backups are needed to see the number count on from (1) to (2).
    ASSERT_EQ(CreateBackup(fData, fVault, fParent, TRunner(record), "20261218", &first),
              TCopyResult::crCompleted);
    EXPECT_EQ(record.Caption, "Creating backup");
    EXPECT_TRUE(record.CaptionProgress);
    ASSERT_EQ(CreateBackup(fData, fVault, fParent, TRunner(record), "20261218", &second),
              TCopyResult::crCompleted);
    ASSERT_EQ(CreateBackup(fData, fVault, fParent, TRunner(record), "20261218", &third),
              TCopyResult::crCompleted);
    EXPECT_EQ(first, fParent + "kdxbackup20261218/");
    EXPECT_EQ(second, fParent + "kdxbackup20261218(1)/");
    EXPECT_EQ(third, fParent + "kdxbackup20261218(2)/");
    EXPECT_EQ(Read(first + "data/fonts.db3"), "current fonts.db3");
    EXPECT_EQ(Read(first + "vault/vault000.vlt"), "current vault000.vlt");
    EXPECT_TRUE(IsValidBackup(first));
    // The record is shared by the three runs, so the last entry belongs to the third. Two data
    // files and two vault files make the total of 4.
    EXPECT_EQ(record.Progress.back().second, 100);
    EXPECT_EQ(record.Progress.back().first, "Backup file 4 of 4 \"vault000.vlt\"");
    EXPECT_EQ(TodayText().size(), 8u);
}

TEST_F(BackupTest, NothingToBackUpMakesNoFolder) {
    TRunRecord record;
    EXPECT_EQ(CreateBackup(Folder("empty1"), Folder("empty2"), fParent, TRunner(record), "20261218"),
              TCopyResult::crNothingToCopy);
    // Runs at 0 shows that the empty source was noticed before a thread was run, and the empty
    // parent shows that no dated folder was made first and left behind.
    EXPECT_EQ(record.Runs, 0);
    EXPECT_TRUE(std::filesystem::is_empty(fParent));
}

TEST_F(BackupTest, ValidBackupNeedsBothDatabasesAndTheVaultIndex) {
    const std::string folder = Backup();
    EXPECT_TRUE(IsValidBackup(folder));
    for (const char* missing : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"}) {
        // The hash gives a folder name without a slash; "data/fonts.db3" itself would name a
        // nested folder. Each case spoils its own copy, so only one file is missing at a time.
        const std::string copy =
            Folder(std::string("copy-") + std::to_string(std::hash<std::string>{}(missing)));
        std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive);
        std::filesystem::remove(copy + missing);
        EXPECT_FALSE(IsValidBackup(copy)) << missing;
    }
}

TEST_F(BackupTest, RestoreLeavesExactlyTheBackupsFiles) {
    const std::string folder = Backup();
    Fill("changed");
    // These two files are not in the backup. Copying the backup over the folders would leave them
    // there, so their absence afterwards proves that the old set was replaced as a whole.
    Write(fData + "extra.db3", "made after the backup");
    Write(fVault + "vault001.vlt", "made after the backup");
    TRunRecord record;
    ASSERT_EQ(RestoreBackup(fData, fVault, folder, TRunner(record)), TCopyResult::crCompleted) << record.Text;
    EXPECT_EQ(record.Caption, "Restoring backup");
    ExpectCurrent("current");
    EXPECT_FALSE(Exists(fData + "extra.db3"));
    EXPECT_FALSE(Exists(fVault + "vault001.vlt"));
    // The two databases are the only entries allowed; a staging folder or a journal left behind
    // would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fData), {}), 2) << "no staging left";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fVault), {}), 2);
}

TEST_F(BackupTest, CancelledOrFailedRestoreKeepsTheCurrentFiles) {
    const std::string folder = Backup();
    Fill("changed");
    {
        // Cancel is honoured after the data job: nothing is swapped in.
        TRunRecord record;
        EXPECT_EQ(RestoreBackup(fData, fVault, folder,
                                TRunner(record, [](foundation::TProgressThreadEx& aThread,
                                                   const std::string&) { aThread.Terminate(); })),
                  TCopyResult::crFailed);
        // A cancelled restore returns crFailed just like a broken one, so the recorded state is
        // what tells the user's stop from an error.
        EXPECT_EQ(record.State, foundation::TProgressThreadState::tfAbortedByUser);
        ExpectCurrent("changed");
    }
    {
        // A backup file that disappears on the way fails the copy.
        TRunRecord record;
        EXPECT_EQ(RestoreBackup(fData, fVault, folder,
                                TRunner(record,
                                        [&](foundation::TProgressThreadEx&, const std::string&) {
                                            // The hook runs while the restore is under way, after
                                            // the backup has passed its check, so the loss shows
                                            // up as a copy error. Removing a file that is already
                                            // gone is no error, so the hook may run more than
                                            // once.
                                            std::filesystem::remove(folder + "vault/vault000.vlt");
                                        })),
                  TCopyResult::crFailed);
        EXPECT_EQ(record.State, foundation::TProgressThreadState::tfError);
        EXPECT_NE(record.Text.find("Could not copy \"vault000.vlt\""), std::string::npos) << record.Text;
        ExpectCurrent("changed");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fData), {}), 2);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fVault), {}), 2);
}

// Every way a backup falls short of the manifest it must end with, and the reason the user is given.
TEST_F(BackupTest, AnIncompleteOrDamagedBackupIsRefusedWithItsReasonAndRestoresNothing) {
    const std::string complete = Backup();
    ASSERT_TRUE(Exists(complete + kBackupManifestName));
    Fill("changed");
    struct TCase {
        const char* Name;
        std::function<void(const std::string&)> Spoil;
        const char* Reason;
    };
    // The expected sizes follow from the fixture: "current vault000.vlt" is 8 + 12 = 20
    // characters, and the second case cuts it to 3.
    const TCase cases[] = {
        {"cut short before its manifest",
         [](const std::string& aFolder) { std::filesystem::remove(aFolder + kBackupManifestName); },
         "holds no backup manifest"},
        {"a vault archive cut short",
         [](const std::string& aFolder) { std::filesystem::resize_file(aFolder + "vault/vault000.vlt", 3); },
         "\"vault/vault000.vlt\" has 3 bytes, not 20"},
        {"a vault archive missing",
         [](const std::string& aFolder) { std::filesystem::remove(aFolder + "vault/vault000.vlt"); },
         "\"vault/vault000.vlt\" is missing"},
        {"a manifest without its end",
         [](const std::string& aFolder) {
             const std::string text = Read(aFolder + kBackupManifestName);
             // Searching from the back finds the closing line, so everything before it stays as it
             // was written.
             Write(aFolder + kBackupManifestName, text.substr(0, text.rfind("end ")));
         },
         "its manifest is damaged"},
        {"a manifest naming a file outside the backup's folders",
         [](const std::string& aFolder) {
             std::string text = Read(aFolder + kBackupManifestName);
             // The 14 characters of "data/views.db3" are replaced by a path that still begins with
             // "data/" but climbs out: the first ".." leads back to the backup folder, the second
             // to its parent.
             text.replace(text.find("data/views.db3"), 14, "data/../../x.db3");
             Write(aFolder + kBackupManifestName, text);
         },
         "its manifest is damaged"},
    };
    int index = 0;
    for (const TCase& c : cases) {
        const std::string folder = Folder("spoilt" + std::to_string(++index));
        // Each case starts from a fresh copy of the intact backup, so no damage carries over into
        // the next one.
        std::filesystem::copy(complete, folder, std::filesystem::copy_options::recursive);
        c.Spoil(folder);
        std::string reason;
        EXPECT_FALSE(IsValidBackup(folder, &reason)) << c.Name;
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << c.Name << ": " << reason;
        TRunRecord record;
        std::string error;
        EXPECT_EQ(RestoreBackup(fData, fVault, folder, TRunner(record), &error), TCopyResult::crFailed)
            << c.Name;
        // The restore must give the same reason as the check alone, and Runs at 0 shows that it
        // refused before running a thread.
        EXPECT_EQ(error, reason) << c.Name;
        EXPECT_EQ(record.Runs, 0) << c.Name;
        ExpectCurrent("changed");
    }
}

// A byte changed in place keeps the size: only the copy's checksum shows it, and the swap never runs.
TEST_F(BackupTest, ARestoreWhoseCopyDoesNotMatchItsChecksumLeavesTheCurrentFiles) {
    const std::string folder = Backup();
    Fill("changed");
    std::string vault = Read(folder + "vault/vault000.vlt");
    // Flips the lowest bit of the third character: the "r" in "current" becomes "s". The file
    // keeps its 20 bytes, so the check by size that follows still passes.
    vault[2] ^= 1;
    Write(folder + "vault/vault000.vlt", vault);
    ASSERT_TRUE(IsValidBackup(folder));
    TRunRecord record;
    EXPECT_EQ(RestoreBackup(fData, fVault, folder, TRunner(record)), TCopyResult::crFailed);
    EXPECT_EQ(record.State, foundation::TProgressThreadState::tfError);
    EXPECT_NE(record.Text.find("\"vault/vault000.vlt\" does not match the checksum"), std::string::npos)
        << record.Text;
    ExpectCurrent("changed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fData), {}), 2) << "no staging left";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fVault), {}), 2);
}

// The vault's store is a large file with little data in it: a backup and a restore keep its holes.
TEST_F(BackupTest, ASparseStoreIsCopiedSparselyBothWays) {
    constexpr off_t kSize = 64 << 20;
    const std::string store = fVault + "vault000.vlt";
    std::string expected(size_t(kSize), '\0');
    {
        // The file is emptied first so that no old block remains. Writing past the end then leaves
        // gaps, which read as zeros and take no space where the file system supports holes.
        std::filesystem::resize_file(store, 0);
        std::fstream out(store, std::ios::in | std::ios::out | std::ios::binary);
        for (off_t at : {off_t(0), off_t(40 << 20), kSize - 7}) {
            // The last chunk starts 7 bytes before the end, so its text is cut to "data at" and
            // the file ends at exactly 64 MiB. The other two chunks fit whole.
            const std::string chunk = ("data at " + std::to_string(at)).substr(0, size_t(kSize - at));
            out.seekp(at);
            out.write(chunk.data(), std::streamsize(chunk.size()));
            expected.replace(size_t(at), chunk.size(), chunk);
        }
    }
    auto allocated = [](const std::string& aPath) {
        struct stat st {};
        EXPECT_EQ(stat(aPath.c_str(), &st), 0);
        // On Linux st_blocks counts units of 512 bytes, whatever block size the file system uses.
        return uint64_t(st.st_blocks) * 512;
    };
    // A copy without holes would take 64 MiB. The limit of 8 MiB leaves ample room for the blocks
    // of three small chunks and still tells the two apart.
    if (allocated(store) > (8u << 20)) GTEST_SKIP() << "the temporary folder's file system keeps no holes";
    const std::string folder = Backup();
    EXPECT_EQ(Read(folder + "vault/vault000.vlt"), expected);
    EXPECT_LT(allocated(folder + "vault/vault000.vlt"), 8u << 20);
    std::vector<TBackupEntry> entries;
    std::string reason;
    ASSERT_TRUE(ReadBackupManifest(folder, entries, reason)) << reason;
    // Without this flag, a manifest that left out the store would pass, because the loop would
    // then check nothing.
    bool listed = false;
    for (const TBackupEntry& entry : entries)
        if (entry.Path == "vault/vault000.vlt") {
            listed = true;
            EXPECT_EQ(entry.Size, uint64_t(kSize));
            // The checksum is expected over the whole content, with the holes counted as zeros, so
            // it does not depend on how the file is stored.
            EXPECT_EQ(entry.Checksum, ChecksumOf(expected.data(), expected.size()));
        }
    EXPECT_TRUE(listed);

    // With the store gone, what is read back afterwards can only have come from the backup.
    std::filesystem::remove(store);
    TRunRecord record;
    ASSERT_EQ(RestoreBackup(fData, fVault, folder, TRunner(record)), TCopyResult::crCompleted) << record.Text;
    EXPECT_EQ(Read(store), expected);
    EXPECT_LT(allocated(store), 8u << 20);
}

// A service killed in the middle of a change leaves its database and the journal that completes
// it; copied alone, the database would be a damaged one that the manifest vouches for.
TEST_F(BackupTest, ABackupIsRefusedWhileADatabaseHasAChangePendingInItsJournal) {
    Write(fData + "fonts.db3-journal", "");
    TRunRecord first;
    std::string folder;
    ASSERT_EQ(CreateBackup(fData, fVault, fParent, TRunner(first), "20261218", &folder),
              TCopyResult::crCompleted)
        << "an empty journal is the database's resting state";
    for (const std::string& sidecar :
         {fData + "fonts.db3-journal", fData + "views.db3-wal", fVault + "vault.vlt-journal"}) {
        // The first pass overwrites the empty journal from above. Each sidecar is removed at the
        // end of its pass, so the next refusal can only be due to the next file.
        Write(sidecar, "pages of a change");
        TRunRecord record;
        std::string error;
        // A different day from the successful backup above, so a folder with this date could only
        // come from a call that should have been refused.
        EXPECT_EQ(CreateBackup(fData, fVault, fParent, TRunner(record), "20261219", nullptr, &error),
                  TCopyResult::crFailed)
            << sidecar;
        EXPECT_NE(error.find("was left in the middle of a change"), std::string::npos) << error;
        EXPECT_EQ(record.Runs, 0);
        EXPECT_FALSE(Exists(fParent + "kdxbackup20261219")) << sidecar;
        std::filesystem::remove(sidecar);
    }
}

TEST_F(BackupTest, BackupPathIsKeptInTheMachineHive) {
    // A path that has not been stored yet reads as empty.
    EXPECT_EQ(GetBackupPath(), "");
    SetBackupPath(fParent);
    EXPECT_EQ(GetBackupPath(), fParent);
}
