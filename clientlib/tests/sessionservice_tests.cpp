// The session side end to end: the library's client does the font operator's session steps for
// the running service (loads into the session font table, saves and deletes files) and walks a
// test-mapped network share for a library entry.
#include "clientlib/tests/support.h"

#include "clientlib/fontoperator.h"
#include "clientlib/fontstatusmonitor.h"
#include "clientlib/sessionpaths.h"
#include "foundation/cardinallist.h"
#include "foundation/crc32.h"
#include "foundation/strings.h"
#include "foundation/testing/waituntil.h"
#include "platform/fonts.h"
#include "platform/shares.h"
#include "platform/system.h"
#include "service/db/dbrespathsql.h"
#include "service/fontops/fontoperator.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/operatornode.h"
#include "service/fontops/statusmonitornode.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/networkprovider.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/library/userdata.h"
#include "service/librarymanager/librarymanager.h"
#include "service/librarymanager/librarymanagernode.h"
#include "service/librarymanager/unclocatornode.h"
#include "service/nodes/changenotifier.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace clientlib;
using namespace clienttest;
namespace fs = std::filesystem;

namespace {

struct TDone {
    std::atomic<uint32_t> Id{0}, Result{0};
    static void Ready(void* aSelf, uint32_t aId, uint32_t aResult) {
        static_cast<TDone*>(aSelf)->Result = aResult;
        static_cast<TDone*>(aSelf)->Id = aId;
    }
};

std::string Fixture(const std::string& aName) {
    return std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/" + aName;
}

// The families of the session font table (the installed fonts folder is empty here).
std::set<std::string> SessionFamilies() {
    std::set<std::string> families;
    for (const platform::TFontFace& face : platform::EnumFontFaces())
        families.insert(face.FaceName);
    return families;
}

std::string ReadAll(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The service with its font operator, library manager and network locator.
class SessionServiceBase : public ServiceTest {
protected:
    void AddServiceParts() override {
        using namespace service;
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
        TFontLocator::RegisterProvider(TNetworkLocatorProvider::Class());
        fHost.AddModule<TServiceSettings>();
        fHost.AddModule<TCycleManager>();
        fHost.AddModule<TChangeNotifier>();
        fHost.AddModule<TResourceVault>();
        fHost.AddModule<TResourceManager>();
        fHost.AddModule<TFontIndexer>();
        fHost.AddModule<TResourceGrabber>();
        fHost.AddModule<TFontPreIndexer>();
        fHost.AddModule<TFontLocator>();
        fHost.AddModule<TFontStatusMonitor>();
        fHost.AddModule<TFontOperator>();
        fHost.AddModule<TUserdataManager>();
        fHost.AddModule<TLibraryManager>();
        fHost.AddNode<TPipeChangeNotifierNode>();
        fHost.AddNode<TPipeFontOperator>();
        fHost.AddNode<TVQKDXFontStatusMonitorNode>();
        if (LibraryNode()) fHost.AddNode<TVQKDXLibraryManagerNode>();
        fHost.AddNode<service::TPipeUNCLocatorNode>();
    }
    virtual bool LibraryNode() const { return true; }
};

class SessionService : public SessionServiceBase {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        TSessionFolders::ClearLibraryFolders();
        ConnectClient();
    }
    // The session worker; it learns the library entries as they stand when it becomes active.
    // Operations that need the session end with "no client available" until the service has
    // answered the worker's SLOD.
    void StartSession() {
        fOperator = Feature<IGlyphraneFontOperator>(kFontOperatorGuid);
        auto* node = dynamic_cast<TGlyphraneFontOperatorNode*>(fOperator);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(foundation::testing::WaitUntil([node] { return node->TakenAsSessionWorker(); },
                                                   std::chrono::milliseconds(10000)));
    }
    // The session's font reporter, made the service's active one; the host forwards the font
    // change broadcast to it, as a host's window would.
    void StartReporter() {
        TGlyphraneLoadedMonitor::SetCheckInterval(100);
        auto* monitor = Feature<IGlyphraneFontStatusMonitor>(kFontStatusMonitorGuid);
        platform::SetFontChangeBroadcaster([monitor] {
            monitor->WMFontChangeReceived();
            return true;
        });
        monitor->SupportWMFontChange();
    }
    void TearDown() override {
        TGlyphraneLoadedMonitor::SetCheckInterval(20000);
        platform::SetFontChangeBroadcaster(nullptr);
        TSessionFolders::ClearLibraryFolders();
        ServiceTest::TearDown();
    }
    static bool Allowed(const std::string& aFolder) {
        const auto folders = TSessionFolders::Allowed();
        return std::find(folders.begin(), folders.end(), aFolder) != folders.end();
    }
    int64_t Folder(const std::string& aPath) {
        fs::create_directories(aPath);
        service::TDBResPathSQL tree(fHost.DB());
        int64_t parent = 0;
        bool created = false;
        return tree.MakeFullPath(aPath, parent, created);
    }
    // A catalogued font whose file lies in aFolder; its id.
    int AddFont(int aCollection, const std::string& aFolder, const std::string& aFile,
                const std::string& aName, const std::string& aSource = {}) {
        const int64_t folder = Folder(aFolder);
        const std::string source = aSource.empty() ? Fixture(aFile) : aSource;
        const std::string bytes = ReadAll(source);
        const int32_t vault = fHost.Module<service::TResourceManager>().AddResource(
            bytes.data(), nullptr, uint32_t(bytes.size()), 0);
        fs::copy_file(source, aFolder + aFile, fs::copy_options::overwrite_existing);
        const std::string base = aFile.substr(0, aFile.rfind('.')), ext = aFile.substr(aFile.rfind('.'));
        const std::string upper = foundation::AnsiUpperCase(aFile);
        fHost.Exec("INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
                   "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) "
                   "VALUES(" +
                   std::to_string(aCollection) + ", 's', 0, " +
                   std::to_string(int32_t(foundation::TCRC32Hash::HashString(upper))) + ", '" + base +
                   "', '" + ext + "', '" + upper + "', " + std::to_string(folder) + ", " +
                   std::to_string(fs::file_size(aFolder + aFile)) + ", 5, 5)");
        const std::string resource = fHost.Scalar("SELECT last_insert_rowid()");
        fHost.Exec("INSERT INTO fonts(collection_id, resource_id, vault_id) VALUES(" +
                   std::to_string(aCollection) + ", " + resource + ", " + std::to_string(vault) + ")");
        const int id = std::stoi(fHost.Scalar("SELECT last_insert_rowid()"));
        fHost.Exec(
            "INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1, signature3) VALUES(" +
            std::to_string(id) + ", 1, '" + aName + "', 'sig', " +
            std::to_string(int32_t(foundation::TCRC32Hash::HashString(aName))) + ")");
        return id;
    }
    // Runs one operation through the session; the service's result code.
    uint32_t Perform(uint32_t aOperation, const std::vector<uint32_t>& aFonts,
                     const std::vector<uint32_t>& aGroups = {}) {
        IGlyphraneFontOperatorRequest* session = nullptr;
        EXPECT_TRUE(fOperator->NewRequest(&session));
        session->BeginOperation(aOperation);
        for (uint32_t id : aFonts)
            session->AddFontId(id);
        for (uint32_t id : aGroups)
            session->AddGroupFontId(id);
        TDone done;
        const int32_t id = session->EndOperation(TDone::Ready, &done);
        session->_Release();
        EXPECT_GT(id, 0);
        EXPECT_TRUE(foundation::testing::WaitUntil([&] { return done.Id.load() == uint32_t(id); },
                                                   std::chrono::milliseconds(30000)));
        return done.Result.load();
    }

    IGlyphraneFontOperator* fOperator = nullptr;
};

TEST_F(SessionService, LoadAndUnloadGoThroughTheSessionFontTable) {
    StartSession();
    const std::string lib = fHost.Root() + "/lib/";
    const int dejavu = AddFont(1, lib, "dejavu-subset.ttf", "DejaVu Sans");
    // The catalogue names a face with CFF outlines by its PostScript name, as the session reports it.
    const int cantarell = AddFont(2, lib, "cantarell-subset.otf", "Cantarell-Regular");
    EXPECT_EQ(Perform(service::foLoad, {uint32_t(dejavu), uint32_t(cantarell)}),
              uint32_t(service::ifsSucceeded));
    EXPECT_EQ(SessionFamilies(), (std::set<std::string>{"Cantarell", "DejaVu Sans"}));
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_loaded"), "2");
}

// A loaded variable font is reported by its named instances, as the catalogue lists it: its
// instances count as loaded, and its bare family is no unknown font of the session.
TEST_F(SessionService, LoadedVariableFontsInstancesAreLoaded) {
    const std::string inter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
    if (!fs::exists(inter)) GTEST_SKIP() << "fonts-inter-variable is not installed";
    StartSession();
    StartReporter();
    const std::string lib = fHost.Root() + "/lib/";
    const int regular = AddFont(1, lib, "Inter.ttf", "Inter Regular", inter);
    fHost.Exec(
        "INSERT INTO fonts(collection_id, resource_id, vault_id) SELECT collection_id, resource_id, vault_id "
        "FROM fonts WHERE id = " +
        std::to_string(regular));
    const std::string thin = fHost.Scalar("SELECT last_insert_rowid()");
    fHost.Exec("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, signature1, signature3, "
               "variation) VALUES(" +
               thin + ", 1, 'Inter Thin', 'sig', " +
               std::to_string(int32_t(foundation::TCRC32Hash::HashString("Inter Thin"))) + ", 'Y')");
    ASSERT_EQ(Perform(service::foLoad, {uint32_t(regular)}), uint32_t(service::ifsSucceeded));
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return fHost.Scalar("SELECT group_concat(loaded) FROM fonts WHERE id IN (" +
                                std::to_string(regular) + ", " + thin + ")") == "Y,Y";
        },
        std::chrono::milliseconds(30000)))
        << fHost.Scalar("SELECT group_concat(id || ':' || loaded) FROM fonts");
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_unknown WHERE fullfontname = 'Inter'"), "0");
    platform::RemoveFontResourceEx(lib + "Inter.ttf", 0);
}

TEST_F(SessionService, InstalledFontIsUnloadedByItsUninstall) {
    StartSession();
    const std::string lib = fHost.Root() + "/lib/";
    const int dejavu = AddFont(1, lib, "dejavu-subset.ttf", "DejaVu Sans");
    EXPECT_EQ(Perform(service::foInstall, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    const std::string fonts = platform::ShellFolderPath(platform::TShellFolder::Fonts);
    std::string installed;
    for (const auto& entry : fs::directory_iterator(fonts))
        if (platform::SessionFontCount(entry.path().string()) == 1) installed = entry.path().string();
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(Perform(service::foUninstall, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(platform::SessionFontCount(installed), 0);
}

TEST_F(SessionService, LoadedFontIsUnloadedByItsUninstall) {
    StartSession();
    StartReporter();
    const std::string lib = fHost.Root() + "/lib/";
    const int dejavu = AddFont(1, lib, "dejavu-subset.ttf", "DejaVu Sans");
    // The catalogue names a face with CFF outlines by its PostScript name, as the session reports it.
    const int cantarell = AddFont(2, lib, "cantarell-subset.otf", "Cantarell-Regular");
    ASSERT_EQ(Perform(service::foLoad, {uint32_t(dejavu), uint32_t(cantarell)}),
              uint32_t(service::ifsSucceeded));
    ASSERT_EQ(SessionFamilies(), (std::set<std::string>{"Cantarell", "DejaVu Sans"}));
    EXPECT_EQ(Perform(service::foUninstall, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(SessionFamilies(), (std::set<std::string>{"Cantarell"}));
    // The session's next list confirms the unload, and the font's row goes.
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return fHost.Scalar("SELECT group_concat(font_id) FROM active_loaded") ==
                   std::to_string(cantarell);
        },
        std::chrono::milliseconds(30000)))
        << fHost.Scalar("SELECT group_concat(font_id || ':' || origin) FROM active_loaded");

    // Uninstalling it again finds nothing to unload and leaves the other font alone.
    EXPECT_EQ(Perform(service::foUninstall, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(SessionFamilies(), (std::set<std::string>{"Cantarell"}));
    EXPECT_EQ(platform::SessionFontCount(lib + "dejavu-subset.ttf"), 0);
}

TEST_F(SessionService, LoadFromTheCachedCopyRecordsAndUnloadsThatCopy) {
    StartSession();
    StartReporter();
    const std::string lib = fHost.Root() + "/lib/";
    const int dejavu = AddFont(1, lib, "dejavu-subset.ttf", "DejaVu Sans");
    const std::string loadedFile =
        "SELECT p.path || r.file_name || r.file_extension FROM active_loaded a JOIN "
        "resources r ON r.id = a.resource_id JOIN resource_paths p ON p.id = "
        "r.file_path_id WHERE a.font_id = " +
        std::to_string(dejavu);
    // The first load saves the vault's copy into the temporary cache; the second finds it there.
    ASSERT_EQ(Perform(service::foLoad, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    const std::string copy = fHost.Scalar(loadedFile);
    ASSERT_FALSE(copy.empty());
    ASSERT_NE(copy.rfind(lib, 0), 0u) << copy;
    ASSERT_EQ(Perform(service::foUninstall, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    ASSERT_EQ(platform::SessionFontCount(copy), 0);
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return fHost.Scalar(loadedFile).empty(); },
                                               std::chrono::milliseconds(30000)));

    ASSERT_EQ(Perform(service::foLoad, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(platform::SessionFontCount(copy), 1);
    EXPECT_EQ(fHost.Scalar(loadedFile), copy);
    EXPECT_EQ(Perform(service::foUninstall, {uint32_t(dejavu)}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(platform::SessionFontCount(copy), 0);
    EXPECT_TRUE(SessionFamilies().empty());
}

TEST_F(SessionService, FontAddedToTheSessionReachesTheServiceWithinTheCheckInterval) {
    StartReporter();
    // The list the reporter sends on becoming active, before the font is there.
    auto& loaded = fHost.Module<service::TFontStatusMonitor>().Loaded();
    ASSERT_TRUE(foundation::testing::WaitUntil([&] { return loaded.PassCount() >= 1; },
                                               std::chrono::milliseconds(20000)));
    ASSERT_EQ(fHost.Scalar("SELECT count(*) FROM active_unknown"), "0");

    const std::string font = fHost.Root() + "/session/dejavu.ttf";
    fs::create_directories(fs::path(font).parent_path());
    fs::copy_file(Fixture("dejavu-subset.ttf"), font);
    // Added without a broadcast: only the reporter's own check can find it. The font is not in
    // the catalogue, so the service records it as an unknown loaded font.
    ASSERT_GT(platform::AddFontResourceEx(font, 0), 0);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return fHost.Scalar("SELECT group_concat(fullfontname) FROM active_unknown") == "DejaVu Sans";
        },
        std::chrono::milliseconds(20000)));
    platform::RemoveFontResourceEx(font, 0);
}

TEST_F(SessionService, CopyAndMoveWriteOnlyIntoAllowedFolders) {
    const std::string source = fHost.Root() + "/source/", target = fHost.Root() + "/target/",
                      other = fHost.Root() + "/other/", moved = fHost.Root() + "/moved/";
    const int font = AddFont(1, source, "dejavu-subset.ttf", "DejaVu Sans");
    fHost.Exec("INSERT INTO groups(id, tree_l, tree_r, name, resource_paths_id) VALUES(1, 1, 2, 's', " +
               std::to_string(Folder(source)) + "), (2, 3, 4, 't', " + std::to_string(Folder(target)) +
               "), (3, 5, 6, 'o', " + std::to_string(Folder(other)) + "), (4, 7, 8, 'm', " +
               std::to_string(Folder(moved)) + ")");
    fHost.Exec("INSERT INTO groups_fonts(group_id, font_id) VALUES(1, " + std::to_string(font) + ")");
    // The user's library entries, which the session client asks the service for.
    fHost.Exec("INSERT INTO library(path, recursive, flags, provider, forcerefresh, interval) VALUES('" +
               source + "', 'Y', 0, 'F', 'N', 0), ('" + target + "', 'Y', 0, 'F', 'N', 0), ('" + moved +
               "', 'Y', 0, 'F', 'N', 0)");
    StartSession();
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return Allowed(target) && Allowed(source) && Allowed(moved); },
                                       std::chrono::milliseconds(20000)));

    // Outside the user's folders: refused, nothing written.
    EXPECT_NE(Perform(service::foCopyFonts, {uint32_t(font)}, {1, 3}), uint32_t(service::ifsSucceeded));
    EXPECT_FALSE(fs::exists(other + "dejavu-subset.ttf"));

    EXPECT_EQ(Perform(service::foCopyFonts, {uint32_t(font)}, {1, 2}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(ReadAll(target + "dejavu-subset.ttf"), ReadAll(Fixture("dejavu-subset.ttf")));
    EXPECT_TRUE(fs::exists(source + "dejavu-subset.ttf"));

    // A move writes through the session too (the service removes a local source itself).
    EXPECT_EQ(Perform(service::foMoveFonts, {uint32_t(font)}, {1, 4}), uint32_t(service::ifsSucceeded));
    EXPECT_EQ(ReadAll(moved + "dejavu-subset.ttf"), ReadAll(Fixture("dejavu-subset.ttf")));
}

TEST_F(SessionService, FolderAddedToTheLibraryTakesACopyAtOnce) {
    const std::string source = fHost.Root() + "/source/", added = fHost.Root() + "/added/";
    const int font = AddFont(1, source, "dejavu-subset.ttf", "DejaVu Sans");
    fHost.Exec("INSERT INTO groups(id, tree_l, tree_r, name, resource_paths_id) VALUES(1, 1, 2, 's', " +
               std::to_string(Folder(source)) + "), (2, 3, 4, 'a', " + std::to_string(Folder(added)) + ")");
    fHost.Exec("INSERT INTO groups_fonts(group_id, font_id) VALUES(1, " + std::to_string(font) + ")");
    fHost.Exec("INSERT INTO library(path, recursive, flags, provider, forcerefresh, interval) VALUES('" +
               source + "', 'Y', 0, 'F', 'N', 0)");
    StartSession();
    ASSERT_TRUE(
        foundation::testing::WaitUntil([&] { return Allowed(source); }, std::chrono::milliseconds(20000)));
    // The session heard the list before this folder was in it; the first copy, not a retry, lands.
    fHost.Module<service::TLibraryManager>().AddEntry(foundation::Utf8ToUtf16(added), 0, 0);
    EXPECT_EQ(Perform(service::foCopyFonts, {uint32_t(font)}, {1, 2}), uint32_t(service::ifsSucceeded));
    EXPECT_TRUE(ReadAll(added + "dejavu-subset.ttf") == ReadAll(Fixture("dejavu-subset.ttf")))
        << "the copy holds the font's bytes";
}

// A service whose library manager never answers: the session's list request ends only when its
// own library manager goes.
class SessionServiceSilentLibrary : public SessionService {
protected:
    bool LibraryNode() const override { return false; }
};

TEST_F(SessionServiceSilentLibrary, HeldCopyIsRefusedOnceTheLibraryManagerGoes) {
    const std::string source = fHost.Root() + "/source/", other = fHost.Root() + "/other/";
    const int font = AddFont(1, source, "dejavu-subset.ttf", "DejaVu Sans");
    fHost.Exec("INSERT INTO groups(id, tree_l, tree_r, name, resource_paths_id) VALUES(1, 1, 2, 's', " +
               std::to_string(Folder(source)) + "), (2, 3, 4, 'o', " + std::to_string(Folder(other)) + ")");
    fHost.Exec("INSERT INTO groups_fonts(group_id, font_id) VALUES(1, " + std::to_string(font) + ")");
    StartSession();
    std::atomic<uint32_t> result{0};
    std::thread copy([&] { result = Perform(service::foCopyFonts, {uint32_t(font)}, {1, 2}); });
    // The save into the folder the session does not know waits for a list that does not come.
    const bool held = foundation::testing::WaitUntil(
        [] { return TGlyphraneFontOperatorNode::HeldCount() == 1; }, std::chrono::milliseconds(20000));
    static_cast<TGlyphraneVQKDXClient*>(fClient)->ClearInterfaces();
    copy.join();
    EXPECT_TRUE(held);
    // Answered as a folder that is not the user's, well within the service's wait for the session.
    EXPECT_EQ(result.load(), uint32_t(service::ifsDeleteAccessDenied));
    EXPECT_FALSE(fs::exists(other + "dejavu-subset.ttf"));
    EXPECT_EQ(TGlyphraneFontOperatorNode::HeldCount(), 0u);
}

// A library entry on a network share, walked and read by the session client.
class SessionShare : public SessionServiceBase {
protected:
    bool StartService() override { return false; }
};

TEST_F(SessionShare, LibraryEntryOnAShareIsIndexedThroughTheSessionWalk) {
    const std::string share = fHost.Root() + "/share/";
    fs::create_directories(share + "fonts/sub");
    fs::copy_file(Fixture("dejavu-subset.ttf"), share + "fonts/dejavu.ttf");
    fs::copy_file(Fixture("cantarell-subset.otf"), share + "fonts/sub/cantarell.otf");
    ASSERT_TRUE(platform::SetShareMapping("host", "share", share));
    std::string error;
    ASSERT_TRUE(fHost.CreateDatabases(&error)) << error;
    fHost.Exec("INSERT INTO library(path, recursive, flags, provider, forcerefresh, interval) "
               "VALUES('//host/share/fonts/', 'Y', 7, 'N', 'N', 0)");
    ASSERT_TRUE(fHost.Start(&error)) << error;
    ConnectClient();
    Feature<IGlyphraneUNCLocator>(kUNCLocatorGuid);
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] { return fHost.Scalar("SELECT COUNT(1) FROM fonts WHERE available = 'Y'") == "2"; },
        std::chrono::milliseconds(60000)))
        << fHost.Scalar("SELECT group_concat(file_full_name) FROM resources");
}

} // namespace
