// A clean Debian machine end to end: the service follows fontconfig's font folders into the Fonts
// key, catalogues what it finds, the session reports the faces fontconfig serves, and the registry
// fixer then finds nothing to fix: a collection's faces are one resource, and a font every program
// can use is loaded.
#include "clientlib/tests/support.h"

#include "clientlib/fontstatusmonitor.h"
#include "platform/fonts.h"
#include "service/db/virtualset.h"
#include "service/fontops/fontstatusmonitor.h"
#include "service/fontops/loadedmonitor.h"
#include "service/fontops/registryfixer.h"
#include "service/fontops/registryfixernode.h"
#include "service/fontops/statusmonitornode.h"
#include "service/host/settings.h"
#include "service/indexing/filesystemprovider.h"
#include "service/indexing/fontindexer.h"
#include "service/indexing/fontlocator.h"
#include "service/indexing/fontpreindexer.h"
#include "service/indexing/resourcegrabber.h"
#include "service/library/changenotifier.h"
#include "service/library/cyclemanager.h"
#include "service/nodes/testing/testclient.h"
#include "service/vault/resourcemanager.h"
#include "service/vault/resourcevault.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

using namespace clientlib;
using namespace clienttest;
namespace fs = std::filesystem;

namespace {

// The font folders of fonts-noto-cjk, fonts-freefont-otf and fonts-dejavu-core.
const char* const kPackageFolders[] = {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/opentype/freefont",
                                       "/usr/share/fonts/truetype/dejavu"};

// Collects what the command prints; its exit status is not looked at. A pipe that cannot be opened
// gives an empty text, which callers must handle.
std::string CommandOutput(const std::string& aCommand) {
    std::string out;
    if (FILE* pipe = popen(aCommand.c_str(), "r")) {
        std::array<char, 4096> buffer;
        size_t n;
        // Appends by the count read, so zero bytes and a short last block come through intact.
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

// Runs the service and a session in a private desktop. The environment and fontconfig's file must
// be in place before ServiceTest::SetUp starts the service, and TearDown undoes things in the
// reverse sense: hooks first, then the service, then the environment and the folder.
class CleanMachine : public ServiceTest {
protected:
    void SetUp() override {
        for (const char* folder : kPackageFolders)
            if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is missing";
        // A desktop of the test's own: fontconfig sees the three packages' fonts only, and the
        // include and caches stay in a temporary folder.
        char pattern[] = "/tmp/corvane-clean-XXXXXX";
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        fTop = mkdtemp(pattern);
        for (const char* folder : {"home", "config", "runtime", "cache"})
            fs::create_directories(fTop + "/" + folder);
        Set("HOME", fTop + "/home");
        Set("XDG_CONFIG_HOME", fTop + "/config");
        // Left unset, it falls back to .local/share under HOME, which is inside the temporary
        // folder.
        Set("XDG_DATA_HOME", std::nullopt);
        Set("XDG_RUNTIME_DIR", fTop + "/runtime");
        Set("CORVANE_DESKTOP_FONTS", "1");
        Set("FONTCONFIG_PATH", std::nullopt);
        Set("FONTCONFIG_FILE", fTop + "/fonts.conf");
        std::ofstream conf(fTop + "/fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM "
                "\"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
        for (const char* folder : kPackageFolders)
            conf << "  <dir>" << folder << "</dir>\n";
        conf << "  <cachedir>" << fTop << "/cache</cachedir>\n</fontconfig>\n";
        // Flushes the file now; otherwise the service could start while part of the configuration
        // is still in the stream's buffer.
        conf.close();
        service::TRegistryFixerWorker::SetIntervals(600000, 600000);
        ServiceTest::SetUp();
        ConnectClient();
    }
    void TearDown() override {
        // The broadcaster holds a bare pointer to the session's monitor, so it is removed before
        // the base class takes the session down.
        TGlyphraneLoadedMonitor::SetCheckInterval(20000);
        platform::SetFontChangeBroadcaster(nullptr);
        // GoogleTest calls TearDown even when SetUp skipped. fTop is then still empty, which shows
        // that ServiceTest::SetUp never ran and has nothing to undo.
        if (!fTop.empty()) {
            ServiceTest::TearDown();
            // This flag outlives the fixture. Left true, it would let a later test's wait for the
            // cross-match end at once.
            service::SetLoadedFontsCrossMatched(false);
            service::TRegistryFixerWorker::SetIntervals(60000, 300000);
        }
        // Variables that were not set before are unset again rather than left empty.
        for (const auto& [name, value] : fSaved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        // The overload with an error code does not throw, so a leftover file cannot fail the test
        // here.
        std::error_code ignored;
        if (!fTop.empty()) fs::remove_all(fTop, ignored);
    }
    void AddServiceParts() override {
        using namespace service;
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
        fHost.AddModule<TRegistryFixerModule>();
        fHost.AddNode<TVQKDXFontStatusMonitorNode>();
        fHost.AddNode<TVQKDXRegistryFixerNode>();
    }
    // Shortens the loaded monitor's check interval from the 20000 that TearDown restores to 100,
    // and sends font change broadcasts straight to this session's monitor. The broadcaster is set
    // before SupportWMFontChange, so a broadcast made from there on reaches the monitor.
    void StartReporter() {
        TGlyphraneLoadedMonitor::SetCheckInterval(100);
        auto* monitor = Feature<IGlyphraneFontStatusMonitor>(kFontStatusMonitorGuid);
        platform::SetFontChangeBroadcaster([monitor] {
            monitor->WMFontChangeReceived();
            return true;
        });
        monitor->SupportWMFontChange();
    }
    // The registry fixer's issues after a scan, as "type:key".
    std::vector<std::string> ScannedIssues() {
        service::testing::TTestClient client;
        // Failures come back as a single readable entry, so the comparison with an empty list
        // fails and shows the cause.
        if (!client.Connect(fHost.PipeName())) return {"no connection"};
        client.Send("REGF", "SCAN", service::testing::TTestClient::RequestRecord(5));
        auto reply = client.WaitFor("REGF", "LRDY", 30000);
        if (!reply) return {"no answer"};
        uint32_t id;
        std::string grid;
        EXPECT_TRUE(service::testing::TTestClient::ReadRecord(reply->Payload, id, grid));
        service::TVirtualResultSet issues;
        EXPECT_TRUE(issues.DeSerialize(grid.data(), grid.size()));
        std::vector<std::string> out;
        service::TDBRow* row;
        // Field 2 is the issue's type and field 6 its key: type 4 with key Arial becomes
        // "4:Arial".
        while (issues.FetchRow(row))
            out.push_back(std::to_string(row->GetFieldByIndex(2)->GetAsInteger()) + ":" +
                          row->GetFieldByIndex(6)->GetAsWideString());
        return out;
    }
    // Changes a variable for the whole process. An absent value unsets it.
    void Set(const std::string& aName, const std::optional<std::string>& aValue) {
        const char* old = std::getenv(aName.c_str());
        // Only the first change saves the old value, so setting a variable twice still restores
        // what was there before the test.
        if (!fSaved.count(aName)) fSaved[aName] = old ? std::optional<std::string>(old) : std::nullopt;
        aValue ? setenv(aName.c_str(), aValue->c_str(), 1) : unsetenv(aName.c_str());
    }

    // Empty until SetUp has found the package folders; TearDown relies on that.
    std::string fTop;
    // An entry without a value means the variable was not set.
    std::map<std::string, std::optional<std::string>> fSaved;
};

// Goes in stages, each needing the one before: the service catalogues the faces as installed, the
// session reports them loaded, the two views are cross-matched, and only then is the fixer asked
// for issues. The expected number comes from fc-list, so it follows the packages' contents.
TEST_F(CleanMachine, ReportsNoRegistryIssueAndEveryFontItServesIsLoaded) {
    // One line per face fontconfig serves.
    const std::string listed =
        CommandOutput("fc-list --format '%{file}:%{index}\\n' 2>/dev/null | sort -u | wc -l");
    // Empty output becomes 0, which the next assertion reports; std::stoi would throw on it.
    const int faces = std::stoi(listed.empty() ? "0" : listed);
    // Guards against a nearly empty configuration, where matching counts would prove little.
    ASSERT_GT(faces, 30);
    ASSERT_TRUE(foundation::testing::WaitUntil(
        [&] {
            // Scalar's result is compared as text, hence the conversion. Each face of a collection
            // counts: a file with ten faces adds ten to both sides.
            return fHost.Scalar("SELECT count(*) FROM fonts WHERE installed = 'Y'") == std::to_string(faces);
        },
        std::chrono::milliseconds(180000)))
        << fHost.Scalar("SELECT count(*) FROM fonts") << " fonts, "
        << fHost.Scalar("SELECT count(*) FROM fonts WHERE installed = 'Y'") << " installed of " << faces;
    // A collection file is one value of the Fonts key.
    EXPECT_EQ(
        fHost.Scalar("SELECT count(*) FROM registry_fixer_data WHERE path LIKE '%NotoSansCJK-Regular.ttc'"),
        "1");

    // Started only once every face is catalogued, so the session's first reports meet a complete
    // fonts table.
    StartReporter();
    EXPECT_TRUE(foundation::testing::WaitUntil(
        [&] {
            return fHost.Scalar("SELECT count(*) FROM fonts WHERE loaded = 'Y'") == std::to_string(faces);
        },
        std::chrono::milliseconds(60000)))
        << fHost.Scalar("SELECT count(*) FROM fonts WHERE loaded = 'Y'") << " loaded of " << faces
        << "; unknown: " << fHost.Scalar("SELECT group_concat(fullfontname, ', ') FROM active_unknown");
    // A loaded face that the service could not match to its catalogue would be listed here, and
    // the message names it.
    EXPECT_EQ(fHost.Scalar("SELECT count(*) FROM active_unknown"), "0")
        << fHost.Scalar("SELECT group_concat(fullfontname, ', ') FROM active_unknown");
    // The scan comes after the cross-match, so the fixer judges the fonts with their loaded state
    // settled.
    ASSERT_TRUE(foundation::testing::WaitUntil([] { return service::LoadedFontsCrossMatched(); }, std::chrono::milliseconds(30000)));
    EXPECT_EQ(ScannedIssues(), std::vector<std::string>{});
}

} // namespace
