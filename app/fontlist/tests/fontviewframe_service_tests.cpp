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
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/realservice.h"
#include "app/client/tests/startup.h"
#include "app/fontlist/fontviewframe.h"
#include "app/fontlist/fonttreeview.h"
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

std::string Scalar(const std::string& aSQL) { return app::testing::CatalogueScalar(aSQL); }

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

} // namespace

TEST(FontViewFrameService, InstallLoadUninstallFromThePanelReachTheMachine) {
    if (!fs::exists(kDejaVu + "DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
    app::testing::EnsureApplication();
    app::testing::BecomeMainThread();
    RegisterLettrixVersionInfo();
    service::testing::TServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(CORVANE_PROGRAM, error)) << error;
    TPellmor proxy;
    auto client = std::make_unique<TLettrixClient>();
    std::string text;
    ASSERT_TRUE(app::testing::StartUpAgainstTheService(*client, &text)) << text;

    const std::vector<std::string> files = {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf",
                                            "DejaVuSans-Bold.ttf"};
    const std::string folder = service.Root() + "/library";
    fs::create_directories(folder);
    for (const std::string& file : files) fs::copy_file(kDejaVu + file, folder + "/" + file);
    TFontLibraryEntry entry;
    entry.Path = folder;
    entry.Flags = lfKeepInSync | lfRecursive;
    client->LibraryManager().AddEntry(TLibraryManagerReadyCallBack(), entry);
    ASSERT_TRUE(Pump([&] { return Scalar("SELECT COUNT(1) FROM fonts WHERE available = 'Y'") == "4"; }));

    {
        TViewGeneratorSource views(client->ViewGenerator());
        TFontViewContext context;
        context.Views = &views;
        context.ChangeNotifier = &client->ChangeNotifier();
        TLettrixFontOperator& op = client->FontOperator();
        int sent = 0;
        context.SendOperation = [&](TFontOperation aOperation, const foundation::TCardinalList& aIds,
                                    const std::vector<uint32_t>&) {
            ++sent;
            op.BeginUpdate(aOperation);
            op.AddFontIds(aIds);
            return op.EndUpdate();
        };
        context.FlushFontCache = [&](const foundation::TCardinalList& aIds) { client->FontCache().Flush(aIds); };
        TFontViewFrame frame(std::move(context));
        frame.SetCompileView("All Fonts", "[fields]\r\n", "", false);
        ASSERT_TRUE(Pump([&] { return frame.FontCount() == 4; }));

        // The rows of the panel by font id and by file.
        TVirtualFontTreeView& tree = frame.Treeview();
        std::map<std::string, int32_t> nodeOf;
        std::map<std::string, uint32_t> idOf;
        tree.WalkDisplayOrder([&](int32_t aNode) {
            const TTreeNode& node = tree.Node(aNode);
            if (node.Kind != TNodeKind::nkFont) return;
            const std::string id = std::to_string(node.Info->FontId);
            const std::string file = Scalar("SELECT R.file_name || R.file_extension FROM fonts F JOIN resources R ON "
                                            "R.id = F.resource_id WHERE F.id = " + id);
            nodeOf[file] = aNode;
            idOf[file] = uint32_t(node.Info->FontId);
        });
        ASSERT_EQ(nodeOf.size(), 4u) << "files: " << nodeOf.size();
        auto select = [&](const std::vector<std::string>& aFiles) {
            tree.ClearSelection();
            for (const std::string& file : aFiles) tree.SetSelected(nodeOf.at(file), true);
        };
        auto column = [&](const std::string& aFile, const char* aColumn) {
            return Scalar(std::string("SELECT ") + aColumn + " FROM fonts WHERE id = " +
                          std::to_string(idOf.at(aFile)));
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
        })) << column(three[0], "installed") << column(three[1], "installed") << column(three[2], "installed");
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
    client->Disconnect();
    client.reset();
    SetLogSink(nullptr);
}
