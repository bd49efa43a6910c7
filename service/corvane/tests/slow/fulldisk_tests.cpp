// The disk of the vault fills up inside the vault's sparse reservation while fonts are indexed.
#include "slowfixture.h"

#include "foundation/testing/waituntil.h"
#include "platform/registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace slowtest;

namespace {

class FullDiskTest : public SlowProgramTest {
protected:
    void SetUp() override {
        SlowProgramTest::SetUp();
        if (!gPrivateMounts) GTEST_SKIP() << "needs a mount namespace of its own (run as root)";
        fDisk = fRoot + "/vaultdisk";
        std::filesystem::create_directories(fDisk);
        // Room for the vault's 512 MiB reservation and its margin, little more.
        if (mount("tmpfs", fDisk.c_str(), "tmpfs", 0, "size=560m,mode=0700") != 0)
            GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
        fMounted = true;
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Orvendal\\Corvane\\", true));
        ASSERT_TRUE(reg.WriteString("VaultPath", fDisk + "/vault/"));
    }
    void TearDown() override {
        PrintStateOnFailure(); // while the vault's disk is still there
        if (fMounted) umount2(fDisk.c_str(), MNT_DETACH);
        SlowProgramTest::TearDown();
    }

    // Takes every free byte of the small disk.
    void FillDisk() {
        const int fd = open((fDisk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(1 << 20, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 4096) > 0) {
        }
        close(fd);
        struct statvfs st {};
        ASSERT_EQ(statvfs(fDisk.c_str(), &st), 0);
        ASSERT_LT(uint64_t(st.f_bavail) * st.f_frsize, 64u * 1024);
    }

    // Vault ids the catalogue names that the vault does not hold as live entries.
    int UnbackedFonts() {
        TDatabase catalogue(Catalogue());
        catalogue.Exec("ATTACH '" + fDisk + "/vault/vault.vlt' AS v");
        return catalogue.Int(
            "SELECT COUNT(*) FROM fonts F WHERE NOT EXISTS (SELECT 1 FROM v.entries E, v.files X WHERE "
            "E.id = F.vault_id AND X.id = E.startindex AND X.available <> '2')");
    }

    // Asks new clients until one is told aStatus or the time is up; aSeen keeps the last answer.
    static bool WaitForStatus(std::optional<TStatusSeen>& aSeen, TVQKDXStatusCode aStatus,
                              std::chrono::milliseconds aLimit) {
        return foundation::testing::WaitUntil(
            [&] {
                aSeen = StatusOfANewClient();
                return aSeen && aSeen->Status == aStatus;
            },
            aLimit);
    }

    std::string fDisk;
    bool fMounted = false;
};

} // namespace

TEST_F(FullDiskTest, AFullDiskIsTheDiskFullStateNothingPassesForStoredAndARestartCataloguesEverything) {
    const std::string library = fRoot + "/library";
    const int fonts = MakeLibrary(library, 60);
    if (fonts < 20) GTEST_SKIP() << "needs Debian's font packages (scripts/install-deps)";
    {
        TProgram corvane(fRoot, {});
        ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
        FillDisk();
        AddLibraryFolder(library);

        // The user is told: the service is in its disk-full state, with the message that says so.
        std::optional<TStatusSeen> status;
        ASSERT_TRUE(WaitForStatus(status, scFatalError, 120s))
            << "still " << (status ? int(status->Status) : -1);
        EXPECT_EQ(status->ErrCode, ecDiskFull);
        EXPECT_EQ(status->Message.rfind("Disk (" + fDisk + ") has not enough free disk space.\r\n", 0), 0u)
            << status->Message;
        // Nothing passes for stored that is not, and the library entry is not done.
        EXPECT_EQ(UnbackedFonts(), 0);
        EXPECT_FALSE(LibraryDone());
        corvane.Signal(SIGTERM);
        EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
    }

    SCOPED_TRACE("after the first run: " + LibraryState());
    std::filesystem::remove(fDisk + "/filler");
    TProgram corvane(fRoot, {});
    ASSERT_TRUE(corvane.WaitForOutput("----- RUNNING -----", 60s)) << corvane.Err();
    ASSERT_TRUE(WaitForEveryFontStored(fonts, 180s));
    TDatabase catalogue(Catalogue());
    EXPECT_EQ(StoredFonts(), fonts);
    EXPECT_GE(catalogue.Int("SELECT COUNT(*) FROM fonts"), fonts);
    EXPECT_EQ(UnbackedFonts(), 0);
    // A loaded machine may keep a new client waiting past one greeting's time limit.
    std::optional<TStatusSeen> status;
    EXPECT_TRUE(WaitForStatus(status, scReady, 60s)) << "still " << (status ? int(status->Status) : -1);
    corvane.Signal(SIGTERM);
    EXPECT_EQ(corvane.Wait(), 0) << corvane.Err();
}
