// The service on a desktop of the test's own: fontconfig's folders are the machine's installed
// fonts, catalogued at the first start and followed afterwards; installing and uninstalling through
// OPER is seen by fc-list; a font the service may not remove stays as it was.
#include "service/fontops/fontoperator.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/operatornode.h"
#include "service/fontops/registrycache.h"
#include "service/fontops/tests/operpackets.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/testing/servicehost.h"
#include "service/nodes/testing/testclient.h"
#include "service/payloads/remotefontop.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include "platform/fonts.h"
#include "platform/registry.h"
#include "platform/tests/testdesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace service;
using namespace service::testing;
using namespace operpackets;
using platform::testing::TTestDesktop;

namespace {

namespace fs = std::filesystem;
// The slash at the end lets callers append a bare file name. SetUp looks for DejaVuSans.ttf here
// before anything else is copied.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Names of the values in the Fonts key whose data is exactly aPath, compared as text. A key that
// cannot be opened or read gives an empty list, the same as a key without a match, so a test that
// expects an empty list afterwards gains from seeing one entry first.
std::vector<std::string> ValuesNaming(const std::string& aPath) {
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> names;
    if (reg.OpenKey(std::string("\\") + kFontsRegKey, false) && reg.ReadStrings(values))
        for (const auto& [name, data] : values)
            if (data == aPath) names.push_back(name);
    return names;
}

// Three font files lie in the desktop's two folders before the service starts, so its first pass
// has something to catalogue. A test then acts as two kinds of client: fSession, served by a
// thread of its own, carries out load and unload steps, while Perform asks for the operation that
// causes them.
class DesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is, so
        // TearDown has to cope with a session thread that was never started.
        if (!fs::exists(kDejaVu + "DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        SetCurrentUserSID("");
        fs::copy_file(kDejaVu + "DejaVuSans.ttf", fDesktop.FolderA() + "/Sans.ttf");
        fs::copy_file(kDejaVu + "DejaVuSans-Bold.ttf", fDesktop.FolderA() + "/SansBold.ttf");
        // One file goes into a subfolder, so the count of three also proves that the folders are
        // searched in depth.
        fs::create_directories(fDesktop.FolderB() + "/mono");
        fs::copy_file(kDejaVu + "DejaVuSansMono.ttf", fDesktop.FolderB() + "/mono/Mono.ttf");
        // The provider is registered and the modules and the node are added before Start, so the
        // service finds them in place when it begins its first pass.
        TFontLocator::RegisterProvider(TFileSystemProvider::Class());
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
        fHost.AddNode<TPipeFontOperator>();
        std::string error;
        // A fatal failure here keeps the test body from running against a service that did not
        // start.
        ASSERT_TRUE(fHost.Start(&error)) << error;
    }
    // The order matters. The flag ends the thread's loop, the join waits for its last step, and
    // only then are the process's fonts cleared; cleared earlier, a step still running could add
    // one again. Each wait in the loop is given 50 ms, so the join is short. A std::thread
    // destroyed while still joinable would end the program.
    void TearDown() override {
        fStop = true;
        if (fSessionThread.joinable()) fSessionThread.join();
        platform::ClearProcessFonts();
    }

    // The faces fc-list finds in the two test folders.
    size_t FcListFaces() {
        size_t count = 0;
        // The folder must match from the first character and be followed by a slash, so the
        // machine's other fonts are left out, and so is a folder whose name merely starts the same
        // way. A collection file would count once for each index.
        for (const std::string& line : TTestDesktop::FcList("%{file}:%{index}"))
            if (line.rfind(fDesktop.FolderA() + "/", 0) == 0 || line.rfind(fDesktop.FolderB() + "/", 0) == 0)
                ++count;
        return count;
    }
    // Polls every 50 ms, 20 times a second, so the default of 60 seconds makes 1200 tries and a
    // limit of 20 makes 400. The result is compared as text. A timeout records a failure without
    // stopping the test; callers that cannot go on wrap the call in ASSERT_TRUE.
    bool WaitForScalar(const std::string& aSQL, const std::string& aValue, int aSeconds = 60) {
        for (int i = 0; i < aSeconds * 20; ++i) {
            if (fHost.Scalar(aSQL) == aValue) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << aSQL << " gave " << fHost.Scalar(aSQL) << ", not " << aValue;
        return false;
    }
    // The catalogue keeps full file names in upper case, so the name must be passed that way:
    // testtypeone.pfb is found as TESTTYPEONE.PFB. The join runs over the collection, so a file
    // finds the fonts of its whole collection, and the lowest id is taken to make the answer the
    // same each time.
    std::string FontOfFile(const std::string& aFileUpper) {
        return fHost.Scalar("SELECT F.id FROM fonts F JOIN resources R ON R.collection_id = F.collection_id"
                            " WHERE R.file_full_name = '" +
                            aFileUpper + "' ORDER BY F.id LIMIT 1");
    }
    // The test Type 1 program, with its .afm when asked, copied into a library folder and
    // catalogued beside the three installed fonts: the program's font id.
    std::string CatalogueLoneType1Program(bool aWithMetrics) {
        const std::string data = std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/";
        const std::string library = fHost.Root() + "/library";
        fs::create_directories(library);
        fs::copy_file(data + "testtypeone.pfb", library + "/testtypeone.pfb");
        if (aWithMetrics) fs::copy_file(data + "testtypeone.afm", library + "/testtypeone.afm");
        // Only the program is handed to the locator. The .afm, when copied, is left for the
        // service to find beside it.
        fHost.Module<TFontLocator>().IndexFiles({library + "/testtypeone.pfb"}, false);
        // Three installed fonts plus this one make 4, so the caller must have waited for the first
        // three and added no others. An empty string reports the timeout, and callers assert on
        // it.
        if (!WaitForScalar("SELECT count(*) FROM fonts", "4")) return "";
        return FontOfFile("TESTTYPEONE.PFB");
    }
    // A session client that loads and unloads the step's files as the proxy does.
    void StartSession() {
        // The SLOD exchange is finished on the test's thread before the session thread starts, so
        // the two never read from fSession at the same time.
        ASSERT_TRUE(fSession.Connect(fHost.PipeName()));
        fSession.Send("OPER", "SLOD");
        ASSERT_TRUE(fSession.WaitFor("OPER", "SLOD"));
        fSessionThread = std::thread([this] {
            while (!fStop) {
                // QLOD and QUNL are waited for in turn, 50 ms each, so an idle round takes about a
                // tenth of a second and fStop is looked at again after it.
                for (const auto& tag : {"QLOD", "QUNL"}) {
                    auto step = std::strcmp(tag, "QLOD") == 0 ? fSession.WaitFor("OPER", "QLOD", 50)
                                                              : fSession.WaitFor("OPER", "QUNL", 50);
                    if (!step) continue;
                    uint32_t length;
                    // The list's length in bytes stands at offset 4 and the list itself begins at
                    // offset 8: a length of 100 covers bytes 8 to 107. Copying with memcpy avoids
                    // reading a number through a pointer that may not be aligned.
                    std::memcpy(&length, step->Payload.data() + 4, 4);
                    TRemoteFontOpList list;
                    if (list.DeSerialize(step->Payload.data() + 8, length))
                        for (const auto& item : list) {
                            if (std::strcmp(tag, "QLOD") == 0)
                                platform::AddFontResourceEx(item->fNewPath, 0);
                            else
                                platform::RemoveFontResourceEx(item->fNewPath, 0);
                        }
                    // The answer goes out only after the list has been worked through. The tests
                    // ask fc-list directly after Perform returns, without polling, so a step
                    // confirmed before its files were loaded would make them fail now and then.
                    if (std::strcmp(tag, "QLOD") == 0)
                        fSession.Send("OPER", "QLOD", Answer(step->Payload));
                    else
                        fSession.Send("OPER", "QUNL", Answer(step->Payload));
                }
            }
        });
    }
    // Each request uses a connection of its own, because fSession is being read by its thread. The
    // status is taken from offset 4 of the PERD payload, and -1 is returned when no PERD arrives
    // within 30 seconds. aFontId must be a number: std::stoi throws on an empty string.
    int32_t Perform(int32_t aRequest, uint32_t aOperation, const std::string& aFontId) {
        TTestClient client;
        EXPECT_TRUE(client.Connect(fHost.PipeName()));
        client.Send("OPER", "PERF", PerfIds(aRequest, aOperation, {std::stoi(aFontId)}));
        auto perd = client.WaitFor("OPER", "PERD", 30000);
        if (!perd) return -1;
        int32_t result;
        std::memcpy(&result, perd->Payload.data() + 4, 4);
        return result;
    }

    // Members are destroyed in reverse order, so the desktop's folders are set up before the host
    // that watches them and outlive it.
    TTestDesktop fDesktop;
    TTestServiceHost fHost;
    TTestClient fSession;
    // Written by the test's thread in TearDown and read by the session thread, hence atomic.
    std::atomic<bool> fStop{false};
    std::thread fSessionThread;
};

TEST_F(DesktopServiceTest, FirstStartCataloguesWhatFontconfigListsAndFollowsTheFolders) {
    const size_t faces = FcListFaces();
    // Sans.ttf and SansBold.ttf in folder A and mono/Mono.ttf in folder B, one face each. The
    // later steps count up and down from this number.
    ASSERT_EQ(faces, 3u);
    const std::string count = std::to_string(faces);
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM fonts", count));
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", count));

    // A file copied in by hand is catalogued and installed without a restart.
    fs::copy_file(kDejaVu + "DejaVuSerif.ttf", fDesktop.FolderB() + "/Serif.ttf");
    // fc-list reads the folders anew and sees the file at once. The service has to notice the
    // change by itself, so its catalogue is polled for up to 20 seconds.
    EXPECT_EQ(FcListFaces(), faces + 1);
    EXPECT_TRUE(
        WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", std::to_string(faces + 1), 20));

    // Removed, it is uninstalled and its file unavailable.
    fs::remove(fDesktop.FolderB() + "/Serif.ttf");
    // The row of a vanished file is kept and marked unavailable rather than deleted, so the
    // catalogue can still be asked about it.
    EXPECT_TRUE(WaitForScalar("SELECT available FROM resources WHERE file_full_name = 'SERIF.TTF'", "N", 20));
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", count, 20));
}

TEST_F(DesktopServiceTest, InstallAndUninstallThroughOperAreSeenByFcList) {
    // The first three must be in place before more are added, or the count of 5 below could not
    // tell that both new files have arrived.
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", "3"));
    StartSession();
    // Catalogue fonts from outside the desktop's folders.
    const std::string outside = fHost.Root() + "/outside";
    // The folder lies under the host's root, which is not one of the desktop's font folders, so
    // fontconfig does not see what is put there.
    fs::create_directories(outside);
    fs::copy_file(kDejaVu + "DejaVuSerifCondensed.ttf", outside + "/SerifCondensed.ttf");
    fs::copy_file(kDejaVu + "DejaVuSansCondensed.ttf", outside + "/SansCondensed.ttf");
    fHost.Module<TFontLocator>().IndexFiles({outside + "/SerifCondensed.ttf", outside + "/SansCondensed.ttf"},
                                            false);
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts", "5"));
    const std::string serif = FontOfFile("SERIFCONDENSED.TTF"), sans = FontOfFile("SANSCONDENSED.TTF");
    // Being catalogued must not make a font visible. Without this check the later expectations
    // could pass for fonts that were listed from the start.
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Serif Condensed"));
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Sans Condensed"));

    EXPECT_EQ(Perform(1, foInstall, serif), int32_t(ifsSucceeded));
    EXPECT_TRUE(TTestDesktop::FcListsFamily("DejaVu Serif Condensed"));
    EXPECT_EQ(Perform(2, foUninstall, serif), int32_t(ifsSucceeded));
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Serif Condensed"));

    // Loaded into the session it is listed until it is unloaded.
    EXPECT_EQ(Perform(3, foLoad, sans), int32_t(ifsSucceeded));
    EXPECT_TRUE(TTestDesktop::FcListsFamily("DejaVu Sans Condensed"));
    // The same operation that removes an installed font also takes back one that was only loaded
    // into the session.
    EXPECT_EQ(Perform(4, foUninstall, sans), int32_t(ifsSucceeded));
    EXPECT_FALSE(TTestDesktop::FcListsFamily("DejaVu Sans Condensed"));

    // A font of a writable desktop folder goes with its file.
    const std::string bold = FontOfFile("SANSBOLD.TTF");
    EXPECT_EQ(Perform(5, foUninstall, bold), int32_t(ifsSucceeded));
    // Unlike the fonts from outside, this one has its only file in the desktop's folder, so
    // uninstalling deletes that file and the registry value that named it.
    EXPECT_FALSE(fs::exists(fDesktop.FolderA() + "/SansBold.ttf"));
    EXPECT_TRUE(ValuesNaming(fDesktop.FolderA() + "/SansBold.ttf").empty());
    // The flag is polled, while the file and the registry value are checked as soon as the answer
    // is in.
    EXPECT_TRUE(WaitForScalar("SELECT installed FROM fonts WHERE id = " + bold, "N", 20));
}

TEST_F(DesktopServiceTest, UninstallFromAReadOnlyFolderIsDeniedAndChangesNothing) {
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", "3"));
    StartSession();
    const std::string file = fDesktop.FolderB() + "/mono/Mono.ttf";
    const std::string font = FontOfFile("MONO.TTF");
    // Deleting a file needs write permission on its folder, not on the file, so taking that away
    // from "mono" blocks the uninstall while the font stays readable. The superuser is not held by
    // these bits, so the test needs an ordinary user.
    fs::permissions(fDesktop.FolderB() + "/mono", fs::perms::owner_read | fs::perms::owner_exec |
                                                      fs::perms::group_read | fs::perms::group_exec |
                                                      fs::perms::others_read | fs::perms::others_exec);
    const auto values = ValuesNaming(file);
    ASSERT_EQ(values.size(), 1u);
    // Font and resource ids of the active rows, kept as one text to compare with after the denied
    // uninstall and again after a full pass.
    const std::string rows =
        fHost.Scalar("SELECT group_concat(font_id || ':' || resource_id) FROM active_installed");

    EXPECT_EQ(Perform(1, foUninstall, font), int32_t(ifsDeleteAccessDenied));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(ValuesNaming(file), values);
    // A pass after the job (the monitor is enabled again) leaves the catalogue as it was.
    auto& installed = fHost.Module<TFontStatusMonitor>().Installed();
    // The count is read before the pass is requested. Read afterwards, it might already include
    // that pass, and the loop would wait for one more that never comes. The limit is 400 times 25
    // ms, ten seconds.
    const uint32_t passes = installed.PassCount();
    installed.RegistryChanged();
    for (int i = 0; i < 400 && installed.PassCount() == passes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(fHost.Scalar("SELECT group_concat(font_id || ':' || resource_id) FROM active_installed"), rows);
    EXPECT_EQ(fHost.Scalar("SELECT installed FROM fonts WHERE id = " + font), "Y");
    // Write permission is given back so that the folder and its font can be deleted when the
    // desktop is cleaned up.
    fs::permissions(fDesktop.FolderB() + "/mono", fs::perms::owner_all);
}

} // namespace

namespace {

// Debian's Type 1 fonts in a fontconfig folder: a .pfb with .afm metrics and a .t1.
class DesktopType1Test : public DesktopServiceTest {
protected:
    void SetUp() override {
        const std::string data = std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/";
        fs::create_directories(fDesktop.FolderA() + "/type1");
        fs::copy_file(data + "testtypeone.pfb", fDesktop.FolderA() + "/type1/nimbus.pfb");
        fs::copy_file(data + "testtypeone.afm", fDesktop.FolderA() + "/type1/nimbus.afm");
        // The same program in its plain form: a font of its own.
        fs::copy_file(data + "testtypeone.pfa", fDesktop.FolderB() + "/p052.t1");
        // The base class comes last because it starts the service: the Type 1 files have to be in
        // the folders by then to belong to the first pass.
        DesktopServiceTest::SetUp();
    }
};

TEST_F(DesktopType1Test, Type1ProgramsOfTheFontconfigFoldersAreCataloguedFontsOnce) {
    // Ordered by the row's own text: the join keeps no order of its inputs.
    const std::string type1 =
        "SELECT group_concat(row, ' ') FROM (SELECT R.file_name || R.file_extension || ':' || "
        "D.fonttype_id || ':' || F.installed AS row FROM resources R JOIN fonts F ON F.resource_id = "
        "R.id JOIN fonts_data D ON D.font_id = F.id WHERE D.fonttype_id = 5 ORDER BY row)";
    // Two rows for three files: the .afm beside nimbus.pfb gets none, and each program appears
    // once and installed.
    EXPECT_TRUE(WaitForScalar(type1, "nimbus.pfb:5:Y p052.t1:5:Y"));
    // The three TrueType fonts of the base class and the two programs.
    EXPECT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", "5"));
    // The metrics file must not end up among the unreadable fonts either.
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM resources_error"), "0");
    // The ids are part of the text, so a font that was dropped and catalogued afresh at the second
    // start would show up even if the number of fonts stayed the same.
    const std::string rows = fHost.Scalar("SELECT group_concat(id || installed || collection_id) FROM fonts");

    // A second start finds them known.
    fHost.Stop();
    std::string error;
    ASSERT_TRUE(fHost.Start(&error)) << error;
    // Until the road has been idle for a while.
    for (int quiet = 0, waited = 0; quiet < 40 && waited < 1200; ++waited) {
        // Work passes from one module to the next, so a single idle look could fall between two of
        // them. A busy look sets the count back to 0, and 40 idle ones in a row, about two
        // seconds, end the wait. At most 1200 looks are made, about a minute.
        const bool busy = fHost.Module<TFontLocator>().Busy() || fHost.Module<TFontPreIndexer>().Busy() ||
                          fHost.Module<TResourceGrabber>().Busy() || fHost.Module<TFontIndexer>().Busy();
        quiet = busy ? 0 : quiet + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(fHost.Scalar(type1), "nimbus.pfb:5:Y p052.t1:5:Y");
    EXPECT_EQ(fHost.Scalar("SELECT group_concat(id || installed || collection_id) FROM fonts"), rows);
}

} // namespace

namespace {

// A Type 1 program of a library folder with no .pfm beside it, as Linux ships them: loaded into
// the session, it is unloaded again.
TEST_F(DesktopServiceTest, ALoneType1ProgramOfALibraryFolderIsLoadedAndUnloaded) {
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", "3"));
    StartSession();
    const std::string font = CatalogueLoneType1Program(false);
    ASSERT_FALSE(font.empty());
    const std::string library = fHost.Root() + "/library";
    // A library folder is no font folder of the desktop, so the family may appear only through the
    // load below.
    ASSERT_FALSE(TTestDesktop::FcListsFamily("Test Type One"));

    EXPECT_EQ(Perform(1, foLoad, font), int32_t(ifsSucceeded));
    EXPECT_TRUE(TTestDesktop::FcListsFamily("Test Type One"));
    EXPECT_EQ(Perform(2, foUninstall, font), int32_t(ifsSucceeded));
    EXPECT_FALSE(TTestDesktop::FcListsFamily("Test Type One"));
    EXPECT_TRUE(fs::exists(library + "/testtypeone.pfb")) << "unloading keeps the library's file";
}

} // namespace

namespace {

// A Type 1 program of a library folder with no .pfm beside it, with its .afm, is installed as a
// font of its own: its copy and the metrics beside it, listed by fontconfig once; uninstalled, both
// copies go and the library keeps its files.
TEST_F(DesktopServiceTest, ALoneType1ProgramOfALibraryFolderIsInstalledWithItsMetrics) {
    ASSERT_TRUE(WaitForScalar("SELECT count(*) FROM fonts WHERE installed = 'Y'", "3"));
    StartSession();
    const std::string font = CatalogueLoneType1Program(true);
    ASSERT_FALSE(font.empty());
    const std::string library = fHost.Root() + "/library";
    // Sorted names of the files in the folder for installed fonts. With the error code, a folder
    // that does not exist gives an empty list instead of an exception. Sorting is needed because a
    // directory is read in no fixed order.
    const auto installedFiles = [] {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(platform::InstalledFontsFolder(), ec), end; !ec && it != end;
             it.increment(ec))
            names.push_back(it->path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    EXPECT_EQ(Perform(1, foInstall, font), int32_t(ifsSucceeded));
    size_t listed = 0;
    // The family is searched for within the line, since fc-list may print several names for one
    // font. A count of one shows that neither the library's file nor the metrics are listed beside
    // the installed copy.
    for (const std::string& line : TTestDesktop::FcList("%{family}"))
        if (line.find("Test Type One") != std::string::npos) ++listed;
    EXPECT_EQ(listed, 1u);
    const auto files = installedFiles();
    // Asserted, because the next lines index both entries. With equal stems the sorted list puts
    // .afm before .pfb.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(fs::path(files[0]).extension(), ".afm");
    EXPECT_EQ(fs::path(files[1]).extension(), ".pfb");
    // The stem itself is left open: the service may rename the copies, but it must rename both
    // alike for the metrics to stay with their program.
    EXPECT_EQ(fs::path(files[0]).stem(), fs::path(files[1]).stem());
    EXPECT_TRUE(WaitForScalar("SELECT installed FROM fonts WHERE id = " + font, "Y", 20));

    EXPECT_EQ(Perform(2, foUninstall, font), int32_t(ifsSucceeded));
    EXPECT_FALSE(TTestDesktop::FcListsFamily("Test Type One"));
    // The metrics copy has to go as well, although only the program is a font of the catalogue.
    EXPECT_TRUE(installedFiles().empty());
    EXPECT_TRUE(fs::exists(library + "/testtypeone.pfb")) << "uninstalling keeps the library's files";
    EXPECT_TRUE(fs::exists(library + "/testtypeone.afm"));
}

} // namespace
