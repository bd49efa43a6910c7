// The start's reconcile of the installed-fonts folder with the registry's font values, inside a
// service host with a vault: only the copies an install left, and its partial writes, go.
#include "service/db/dbmgr.h"
#include "service/fontops/installedfolder.h"
#include "service/fontops/registrycache.h"
#include "service/host/settings.h"
#include "service/nodes/testing/servicehost.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include "foundation/shellfolders.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace service;

namespace {

class InstalledFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        std::string error;
        ASSERT_TRUE(fHost.Start(&error)) << error;
        fFonts = foundation::TShellFolders::FontsFolder();
        std::filesystem::create_directories(fFonts);
    }
    // A catalogued font whose vault copy holds aBytes.
    void AddFont(int aCollection, const std::string& aName, const std::string& aBytes) {
        const int32_t vault =
            fHost.Module<TResourceManager>().AddResource(aBytes.data(), nullptr, uint32_t(aBytes.size()), 0);
        fHost.Exec("INSERT INTO fonts(collection_id, vault_id) VALUES(" + std::to_string(aCollection) + ", " +
                   std::to_string(vault) + ")");
        const std::string id = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1) VALUES(" + id +
                   ", 1, '" + aName + "', 'sig')");
    }
    void Put(const std::string& aName, const std::string& aBytes) {
        std::ofstream(fFonts + aName, std::ios::binary) << aBytes;
    }

    service::testing::TTestServiceHost fHost;
    std::string fFonts;
};

} // namespace

TEST_F(InstalledFolderTest, OnlyTheCopiesAnInstallLeftAndItsPartialWritesAreTakenAway) {
    AddFont(1, "Alpha", "bytes of Alpha");
    AddFont(2, "Beta", "bytes of Beta");
    AddFont(3, "Gamma", "bytes of Gamma");
    Put("Alpha.ttf", "bytes of Alpha");         // left by a killed install
    Put("Alpha(1).ttf", "bytes of Alpha");      // left by a second one
    Put(".Beta.ttf.part", "bytes of B");        // a copy cut short on its way in
    Put("Beta.ttf", "bytes of another Beta");   // the name is the catalogue's, the bytes are not
    Put("Gamma.ttf", "bytes of Gamma");         // installed: a value names it
    Put("Unknown.ttf", "a font of the user's"); // nothing of the catalogue's
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + kFontsRegKey, true));
    ASSERT_TRUE(reg.WriteString("Gamma (TrueType)", "Gamma.ttf"));

    std::unique_ptr<TSQLite3Connection> conn = TMainDBMgr::NewConnection("test");
    std::vector<std::string> removed =
        ReconcileInstalledFolder(fFonts, *conn, fHost.Module<TResourceManager>());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{fFonts + ".Beta.ttf.part", fFonts + "Alpha(1).ttf",
                                                 fFonts + "Alpha.ttf"}));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(fFonts))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Beta.ttf", "Gamma.ttf", "Unknown.ttf"}));
    conn->Disconnect();
}
