// The start-up step that tells of a waiting update installer: only a recorded, verified installer
// for another version, kept where nobody else could have changed it; it is never started.
#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/updatehelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace app;
namespace fs = std::filesystem;

namespace {

// Checks which recorded installers count as a pending update, using a real file in a temporary
// folder. SetUp points CORVANE_ROOT into that folder, registers the running version and takes the
// installer's digest; TearDown puts the variable back and removes the folder. The test records a
// signature, version and path through TUpdateRegistry, then asks RunPendingUpdate and compares its
// answer and the paths it tells.
class PendingUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/lettrix-update-XXXXXX";
        fRoot = mkdtemp(pattern);
        if (const char* old = getenv("CORVANE_ROOT")) fOldRoot = old;
        setenv("CORVANE_ROOT", (fRoot / "root").c_str(), 1);
        RegisterLettrixVersionInfo();
        SetLogSink([](const std::string&, const std::string&) {});
        fs::create_directory(fRoot / "downloads");
        // The mode is set explicitly because the one given at creation depends on the umask.
        chmod((fRoot / "downloads").c_str(), 0700);
        fInstaller = (fRoot / "downloads" / "setup.bin").string();
        std::ofstream(fInstaller) << "#!/bin/sh\nexit 0\n";
        chmod(fInstaller.c_str(), 0700);
        ASSERT_TRUE(GetFileDigest(fInstaller, fDigest));
    }
    void TearDown() override {
        SetLogSink(nullptr);
        if (fOldRoot.empty())
            unsetenv("CORVANE_ROOT");
        else
            setenv("CORVANE_ROOT", fOldRoot.c_str(), 1);
        fs::remove_all(fRoot);
    }
    fs::path fRoot;
    std::string fOldRoot, fInstaller, fDigest;
};

TEST_F(PendingUpdate, OnlyAVerifiedPrivateInstallerForAnotherVersionIsToldAndNoneRuns) {
    EXPECT_EQ(fDigest.size(), 64u);
    EXPECT_FALSE(RunPendingUpdate(false)) << "nothing recorded";

    // The accepted case records the digest in upper case, which shows that the comparison ignores
    // the case of the hex digits.
    const std::string upper = [&] {
        std::string s = fDigest;
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }();
    fs::create_symlink(fInstaller, fRoot / "downloads" / "link.bin");
    struct Case {
        const char* name;
        std::string signature, version, path;
        mode_t folderMode;
        bool pending;
    };
    const Case cases[] = {
        {"verified, other version", upper, "11.1.0.0", fInstaller, 0700, true},
        {"no signature recorded", "NULL", "11.1.0.0", fInstaller, 0700, false},
        {"the running version", fDigest, "11.0.0.0", fInstaller, 0700, false},
        {"digest differs", std::string(64, '0'), "11.1.0.0", fInstaller, 0700, false},
        {"the old digest kind", "0123456789abcdef0123456789abcdef", "11.1.0.0", fInstaller, 0700, false},
        {"folder others may write", fDigest, "11.1.0.0", fInstaller, 0777, false},
        {"a link to the installer", fDigest, "11.1.0.0", (fRoot / "downloads" / "link.bin").string(), 0700, false},
        {"a relative path", fDigest, "11.1.0.0", "downloads/setup.bin", 0700, false},
    };
    for (const Case& c : cases) {
        // Set again for every case, so the 0777 of one row does not carry over into the next.
        chmod((fRoot / "downloads").c_str(), c.folderMode);
        TUpdateRegistry().SetUpdateInformation(c.signature, c.version, c.path);
        std::vector<std::string> told;
        const bool pending = RunPendingUpdate(true, [&](const std::string& aPath) { told.push_back(aPath); });
        EXPECT_EQ(pending, c.pending) << c.name;
        if (c.pending)
            EXPECT_EQ(told, (std::vector<std::string>{fInstaller})) << c.name;
        else
            EXPECT_TRUE(told.empty()) << c.name;
        // With false the answer must be the same as before, but the callback must stay uncalled
        // even for the pending case.
        EXPECT_EQ(RunPendingUpdate(false, [](auto&) { ADD_FAILURE() << "told"; }), c.pending)
            << c.name << ": asked without telling";
    }
    // The installer is a script that would leave a mark: telling never starts it.
    std::ofstream(fInstaller) << "#!/bin/sh\ntouch " << (fRoot / "ran").string() << "\n";
    // The rewritten script has another digest, so it is taken again before recording; with the old
    // one the update would be refused and the check for the mark would prove nothing. Truncating
    // the file keeps its 0700 mode, so the script could be executed.
    ASSERT_TRUE(GetFileDigest(fInstaller, fDigest));
    chmod((fRoot / "downloads").c_str(), 0700);
    TUpdateRegistry().SetUpdateInformation(fDigest, "11.1.0.0", fInstaller);
    EXPECT_TRUE(RunPendingUpdate(true));
    EXPECT_NE(PendingUpdateNotice(fInstaller).find(fInstaller), std::string::npos);
    EXPECT_FALSE(fs::exists(fRoot / "ran"));
}

} // namespace
