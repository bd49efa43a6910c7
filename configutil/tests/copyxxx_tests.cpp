#include "configutil/copyxxx.h"

#include "testsupport.h"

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
        EXPECT_EQ(CreateBackup(fData, fVault, fParent, TRunner(record), "20261218", &folder),
                  TCopyResult::crCompleted);
        return folder;
    }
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
    EXPECT_EQ(record.Progress.back().second, 100);
    EXPECT_EQ(record.Progress.back().first, "Backup file 4 of 4 \"vault000.vlt\"");
    EXPECT_EQ(TodayText().size(), 8u);
}

TEST_F(BackupTest, NothingToBackUpMakesNoFolder) {
    TRunRecord record;
    EXPECT_EQ(CreateBackup(Folder("empty1"), Folder("empty2"), fParent, TRunner(record), "20261218"),
              TCopyResult::crNothingToCopy);
    EXPECT_EQ(record.Runs, 0);
    EXPECT_TRUE(std::filesystem::is_empty(fParent));
}

TEST_F(BackupTest, ValidBackupNeedsBothDatabasesAndTheVaultIndex) {
    const std::string folder = Backup();
    EXPECT_TRUE(IsValidBackup(folder));
    for (const char* missing : {"data/fonts.db3", "data/views.db3", "vault/vault.vlt"}) {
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
    Write(fData + "extra.db3", "made after the backup");
    Write(fVault + "vault001.vlt", "made after the backup");
    TRunRecord record;
    ASSERT_EQ(RestoreBackup(fData, fVault, folder, TRunner(record)), TCopyResult::crCompleted) << record.Text;
    EXPECT_EQ(record.Caption, "Restoring backup");
    ExpectCurrent("current");
    EXPECT_FALSE(Exists(fData + "extra.db3"));
    EXPECT_FALSE(Exists(fVault + "vault001.vlt"));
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
        EXPECT_EQ(record.State, foundation::TProgressThreadState::tfAbortedByUser);
        ExpectCurrent("changed");
    }
    {
        // A backup file that disappears on the way fails the copy.
        TRunRecord record;
        EXPECT_EQ(RestoreBackup(fData, fVault, folder,
                                TRunner(record,
                                        [&](foundation::TProgressThreadEx&, const std::string&) {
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

TEST_F(BackupTest, BackupPathIsKeptInTheMachineHive) {
    EXPECT_EQ(GetBackupPath(), "");
    SetBackupPath(fParent);
    EXPECT_EQ(GetBackupPath(), fParent);
}
