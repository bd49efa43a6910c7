// The font list panel end to end: the real corvane and pellmor on a temporary root, a library folder
// of real fonts, the program's client modules. Three fonts selected in the panel and installed are
// installed in the catalogue and in the machine's fonts folder; one loaded is in the session's font
// table; uninstalling takes both back, and the rows follow through the change notifications; a
// selected font deleted leaves the list and the selection.
#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/fontcache.h"
#include "app/client/fontoperator.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/statistics.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/realservice.h"
#include "app/client/tests/startup.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/tests/qtapp.h"
#include "clientlib/fontchangenotifier.h"
#include "foundation/mainthread.h"
#include "platform/fonts.h"
#include "service/nodes/testing/serviceprocess.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using namespace app;
namespace fs = std::filesystem;

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Serves the main thread until aDone holds or aTimeoutMs have passed on the clock (an idle pass
// takes less than the time it may wait, so counting passes ended the wait early).
bool Pump(const std::function<bool()>& aDone, int aTimeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (aDone()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return aDone();
}

std::string Scalar(const std::string& aSQL) {
    return app::testing::CatalogueScalar(aSQL);
}

// The proxy in its own process on the service's root; always ended and reaped.
class TPellmor {
public:
    TPellmor() {
        char* argv[] = {const_cast<char*>(CORVANE_PELLMOR), nullptr};
        if (posix_spawn(&fPid, CORVANE_PELLMOR, nullptr, nullptr, argv, environ) != 0) fPid = -1;
    }
    ~TPellmor() {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        for (int i = 0; i < 300 && waitpid(fPid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }

private:
    pid_t fPid = -1;
};

// The real service and proxy on a root of their own, and the program's client started against them.
class FontViewFrameService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kDejaVu + "DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        app::testing::EnsureApplication();
        app::testing::BecomeMainThread();
        RegisterLettrixVersionInfo();
        std::string error;
        ASSERT_TRUE(fService.Start(CORVANE_PROGRAM, error)) << error;
        fProxy = std::make_unique<TPellmor>();
        fClient = std::make_unique<TLettrixClient>();
        std::string text;
        ASSERT_TRUE(app::testing::StartUpAgainstTheService(*fClient, &text)) << text;
    }
    void TearDown() override {
        if (fClient) fClient->Disconnect();
        fClient.reset();
        SetLogSink(nullptr);
    }

    // Copies each (source, name) into a library folder of the root and adds it to the library.
    std::string AddLibrary(const std::vector<std::pair<std::string, std::string>>& aFiles) {
        const std::string folder = fService.Root() + "/library";
        fs::create_directories(folder);
        for (const auto& [source, name] : aFiles)
            fs::copy_file(source, folder + "/" + name);
        TFontLibraryEntry entry;
        entry.Path = folder;
        entry.Flags = lfKeepInSync | lfRecursive;
        fClient->LibraryManager().AddEntry(TLibraryManagerReadyCallBack(), entry);
        return folder;
    }

    // A panel's context that sends its operations through the client; aSent counts them.
    TFontViewContext PanelContext(TViewGeneratorSource& aViews, int* aSent = nullptr) {
        TFontViewContext context;
        context.Views = &aViews;
        context.ChangeNotifier = &fClient->ChangeNotifier();
        TLettrixFontOperator& op = fClient->FontOperator();
        context.SendOperation = [&op, aSent](TFontOperation aOperation, const foundation::TCardinalList& aIds,
                                             const std::vector<uint32_t>&) {
            if (aSent) ++*aSent;
            op.BeginUpdate(aOperation);
            op.AddFontIds(aIds);
            return op.EndUpdate();
        };
        TLettrixClient* owner = fClient.get();
        context.FlushFontCache = [owner](const foundation::TCardinalList& aIds) { owner->FontCache().Flush(aIds); };
        return context;
    }

    service::testing::TServiceProcess fService;
    std::unique_ptr<TPellmor> fProxy;
    std::unique_ptr<TLettrixClient> fClient;
};

} // namespace

TEST_F(FontViewFrameService, InstallLoadUninstallFromThePanelReachTheMachine) {
    const std::vector<std::string> files = {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf",
                                            "DejaVuSans-Bold.ttf"};
    std::vector<std::pair<std::string, std::string>> copies;
    for (const std::string& file : files)
        copies.emplace_back(kDejaVu + file, file);
    const std::string folder = AddLibrary(copies);
    ASSERT_TRUE(Pump([&] { return Scalar("SELECT COUNT(1) FROM fonts WHERE available = 'Y'") == "4"; }));

    {
        TViewGeneratorSource views(fClient->ViewGenerator());
        int sent = 0;
        TFontViewFrame frame(PanelContext(views, &sent));
        frame.Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
        ASSERT_TRUE(Pump([&] { return frame.FontCount() == 4; }));

        // The rows of the panel by font id and by file.
        TVirtualFontTreeView& tree = frame.Treeview();
        std::map<std::string, int32_t> nodeOf;
        std::map<std::string, uint32_t> idOf;
        tree.WalkDisplayOrder([&](int32_t aNode) {
            const TTreeNode& node = tree.Node(aNode);
            if (node.Kind != TNodeKind::nkFont) return;
            const std::string id = std::to_string(node.Info->FontId);
            const std::string file =
                Scalar("SELECT R.file_name || R.file_extension FROM fonts F JOIN resources R ON "
                       "R.id = F.resource_id WHERE F.id = " +
                       id);
            nodeOf[file] = aNode;
            idOf[file] = uint32_t(node.Info->FontId);
        });
        ASSERT_EQ(nodeOf.size(), 4u) << "files: " << nodeOf.size();
        auto select = [&](const std::vector<std::string>& aFiles) {
            tree.ClearSelection();
            for (const std::string& file : aFiles)
                tree.SetSelected(nodeOf.at(file), true);
        };
        auto column = [&](const std::string& aFile, const char* aColumn) {
            return Scalar(std::string("SELECT ") + aColumn +
                          " FROM fonts WHERE id = " + std::to_string(idOf.at(aFile)));
        };
        const std::string fonts = platform::InstalledFontsFolder();
        auto installedFiles = [&] {
            size_t count = 0;
            std::error_code absent; // the folder is made with the first install
            for (const auto& file : fs::directory_iterator(fonts, absent))
                count += file.path().filename().string().rfind("DejaVu", 0) == 0;
            return count;
        };

        // Install three: the service takes this program as its session worker a moment after start,
        // so the first batches may end without effect. Only a batch that changed nothing is sent
        // again: one that has begun (a file in the fonts folder) is left to finish, since a second
        // batch for the same fonts would copy them once more.
        const std::vector<std::string> three = {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"};
        select(three);
        auto allInstalled = [&] {
            for (const std::string& file : three)
                if (column(file, "installed") != "Y") return false;
            return true;
        };
        for (int attempt = 0; attempt < 20 && !allInstalled(); ++attempt) {
            frame.PerformSelectedFontsOperation(service::foInstall);
            if (Pump([&] { return allInstalled() || installedFiles() > 0; }, 3000)) break;
        }
        ASSERT_TRUE(Pump(allInstalled));
        EXPECT_TRUE(Pump([&] { return installedFiles() == 3u; }, 10000)) << installedFiles();
        EXPECT_TRUE(Pump([&] { return tree.Node(nodeOf.at("DejaVuSerif.ttf")).Info->Installed; }, 10000))
            << "the row follows the change notification";

        // Load the fourth into the session.
        const std::string bold = "DejaVuSans-Bold.ttf";
        select({bold});
        frame.PerformSelectedFontsOperation(service::foLoad);
        EXPECT_TRUE(Pump([&] { return column(bold, "loaded") == "Y"; }));
        EXPECT_TRUE(Pump([&] { return platform::SessionFontCount(folder + "/" + bold) > 0; }, 10000));
        EXPECT_TRUE(Pump([&] { return tree.Node(nodeOf.at(bold)).Info->Loaded; }, 10000));

        // Uninstalling the three takes them out of the fonts folder; uninstalling the loaded one
        // unloads it.
        select(three);
        frame.PerformSelectedFontsOperation(service::foUninstall);
        EXPECT_TRUE(Pump([&] {
            for (const std::string& file : three)
                if (column(file, "installed") != "N") return false;
            return true;
        })) << column(three[0], "installed")
            << column(three[1], "installed") << column(three[2], "installed");
        EXPECT_TRUE(Pump([&] { return installedFiles() == 0u; }, 10000)) << installedFiles();
        EXPECT_TRUE(Pump([&] { return !tree.Node(nodeOf.at("DejaVuSerif.ttf")).Info->Installed; }, 10000));
        select({bold});
        frame.PerformSelectedFontsOperation(service::foUninstall);
        EXPECT_TRUE(Pump([&] { return platform::SessionFontCount(folder + "/" + bold) == 0; }, 10000));
        // The session's font-change broadcast, as the program's message loop hands it on.
        clientlib::TFontChangeNotifier::Dispatch();
        EXPECT_TRUE(Pump([&] { return column(bold, "loaded") == "N"; })) << column(bold, "loaded");
        EXPECT_TRUE(Pump([&] { return !tree.Node(nodeOf.at(bold)).Info->Loaded; }, 10000));
        EXPECT_GE(sent, 3);

        // Deleting the selected font takes its row away, and the selection's followers (the status
        // bar's count, the selected font's panels) hear that nothing is selected any more.
        int32_t reported = -1;
        frame.OnSelectionCount = [&reported](int32_t aSelected, int32_t, bool) { reported = aSelected; };
        select({bold});
        frame.PerformSelectedFontsOperation(service::foDeleteFromAll);
        EXPECT_TRUE(Pump([&] { return !fs::exists(folder + "/" + bold); })) << "the file is deleted";
        EXPECT_TRUE(Pump([&] { return frame.FontCount() == 3; })) << frame.FontCount();
        EXPECT_TRUE(Pump([&] { return reported == 0; }, 10000)) << reported;
        frame.OnSelectionCount = nullptr;
    }
}

// The active count (status bar, views panel) follows a variable font's unload at once, like a
// static font's: each named instance of the file is a catalogue font of its own.
TEST_F(FontViewFrameService, TheActiveCountFollowsAVariableFontsInstancesBothWays) {
    const std::string variable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
    ASSERT_TRUE(fs::exists(variable)) << "fonts-inter-variable is not installed";
    const std::string folder =
        AddLibrary({{variable, "Inter-roman.var.ttf"}, {kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf"}});
    // A count, or -1 while the catalogue cannot be read.
    auto count = [](const std::string& aSQL) {
        const std::string value = Scalar(aSQL);
        return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos ? std::stoi(value)
                                                                                            : -1;
    };
    const std::string instancesSQL = "SELECT COUNT(1) FROM fonts F JOIN resources R ON R.id = F.resource_id"
                                     " WHERE R.file_name LIKE 'Inter%'";
    ASSERT_TRUE(Pump([&] { return count(instancesSQL) > 1; })) << Scalar(instancesSQL);
    ASSERT_TRUE(Pump([&] {
        return count("SELECT COUNT(1) FROM fonts WHERE available = 'Y'") == count(instancesSQL) + 1;
    }));
    const int instances = count(instancesSQL);

    {
        TViewGeneratorSource views(fClient->ViewGenerator());
        TFontViewFrame frame(PanelContext(views));
        frame.Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
        ASSERT_TRUE(Pump([&] { return frame.FontCount() == uint32_t(instances + 1); })) << frame.FontCount();

        TVirtualFontTreeView& tree = frame.Treeview();
        std::vector<int32_t> interNodes;
        int32_t dejaVuNode = -1;
        tree.WalkDisplayOrder([&](int32_t aNode) {
            const TTreeNode& node = tree.Node(aNode);
            if (node.Kind != TNodeKind::nkFont) return;
            const std::string file =
                Scalar("SELECT R.file_name FROM fonts F JOIN resources R ON R.id = F.resource_id"
                       " WHERE F.id = " +
                       std::to_string(node.Info->FontId));
            if (file.rfind("Inter", 0) == 0)
                interNodes.push_back(aNode);
            else
                dejaVuNode = aNode;
        });
        ASSERT_EQ(int(interNodes.size()), instances);
        ASSERT_GE(dejaVuNode, 0);
        auto select = [&](const std::vector<int32_t>& aNodes) {
            tree.ClearSelection();
            for (int32_t node : aNodes)
                tree.SetSelected(node, true);
        };
        const std::string loadedSQL = "SELECT COUNT(1) FROM fonts WHERE loaded = 'Y'";
        // What the program shows: the statistics the cycle data brings, against the catalogue's rows.
        // The catalogue follows the session's lists in its own time; the counts then follow at once.
        auto countsAgree = [&](int aLoaded) {
            return Pump([&] { return Scalar(loadedSQL) == std::to_string(aLoaded); }) &&
                   Pump(
                       [&] {
                           return fClient->Statistics().HasCounts() &&
                                  fClient->Statistics().ActiveCount() == aLoaded;
                       },
                       5000);
        };
        auto shown = [&] {
            return "catalogue " + Scalar(loadedSQL) + ", shown " +
                   std::to_string(fClient->Statistics().ActiveCount());
        };
        // The service takes this program as its session worker a moment after start: a first batch may
        // end without effect.
        select({dejaVuNode});
        for (int attempt = 0; attempt < 20 && Scalar(loadedSQL) != "1"; ++attempt) {
            frame.PerformSelectedFontsOperation(service::foLoad);
            if (Pump([&] { return Scalar(loadedSQL) == "1"; }, 3000)) break;
        }
        ASSERT_TRUE(countsAgree(1)) << shown();

        select(interNodes);
        frame.PerformSelectedFontsOperation(service::foLoad);
        ASSERT_TRUE(countsAgree(instances + 1)) << shown();

        select(interNodes);
        frame.PerformSelectedFontsOperation(service::foUninstall);
        EXPECT_TRUE(
            Pump([&] { return platform::SessionFontCount(folder + "/Inter-roman.var.ttf") == 0; }, 10000));
        clientlib::TFontChangeNotifier::Dispatch();
        EXPECT_TRUE(countsAgree(1)) << shown();

        select({dejaVuNode});
        frame.PerformSelectedFontsOperation(service::foUninstall);
        clientlib::TFontChangeNotifier::Dispatch();
        EXPECT_TRUE(countsAgree(0)) << shown();
    }
}
