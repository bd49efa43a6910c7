// The font operator, registry fixer and ignored fonts modules against the real corvane in a
// process of its own, on a library folder the test adds: an install and uninstall of a catalogued
// font, a registry entry naming a missing file listed as an issue and repaired, ignored fonts
// listed and taken back; and the registry issue notification with the service's settings.
#include "app/client/changenotifier.h"
#include "app/client/client.h"
#include "app/client/fontoperator.h"
#include "app/client/ignoredfonts.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/registryfixer.h"
#include "app/client/registryfixernotification.h"
#include "app/client/settings.h"
#include "app/client/starter.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/realservice.h"
#include "app/client/tests/startup.h"
#include "foundation/mainthread.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "service/db/config.h"
#include "service/db/loader.h"
#include "service/db/serialization.h"
#include "service/db/sqlite3.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The machine's key of installed fonts, which the service watches.
const std::string kFontsKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

bool PumpUntil(const std::function<bool()>& aCondition, int aTimeoutMs = 60000) {
    return app::testing::ServeUntil(aCondition, aTimeoutMs);
}

using app::testing::TCapture;

struct Caller {
    int Done = 0;
    void Ready() { ++Done; }
};

struct ListReceiver {
    int Replies = 0;
    std::vector<std::vector<std::string>> Rows;
    void Take(service::TVirtualResultSet& aSet) {
        ++Replies;
        Rows.clear();
        service::TDBRow* row;
        while (aSet.FetchRow(row)) {
            std::vector<std::string> fields;
            for (int i = 0; i < row->FieldCount(); ++i) {
                service::TDBField* f = row->GetFieldByIndex(i);
                fields.push_back(f->GetIsNull() ? "" : f->GetAsWideString());
            }
            Rows.push_back(fields);
        }
    }
    void IgnoredReady(TLettrixIgnoredFontsReadyParms& aParms, bool&) { Take(*aParms.DataSet()); }
    void IssuesReady(TLettrixRegistryFixerReadyParms& aParms, bool&) { Take(*aParms.DataSet()); }
};

class RealServiceModules : public app::testing::TRealServiceSuite {
protected:
    // Runs one batch and waits for its completion; the feedback rows it brought.
    // Feedback and completion may come on different library threads: with aAwaitFeedback the
    // feedback is awaited after the completion.
    std::vector<std::vector<std::string>> Perform(service::TFontOperation aOperation,
                                                  const std::function<void(TLettrixFontOperator&)>& aAdd,
                                                  bool aAwaitFeedback = false) {
        TLettrixFontOperator& op = gClient->FontOperator();
        std::vector<std::vector<std::string>> feedback;
        ListReceiver rows;
        op.OnFeedback = [&](service::TVirtualResultSet& aSet) {
            EXPECT_TRUE(foundation::TMainThread::IsCurrent());
            rows.Take(aSet);
            feedback.insert(feedback.end(), rows.Rows.begin(), rows.Rows.end());
        };
        Caller caller;
        op.BeginUpdate(aOperation);
        aAdd(op);
        const int32_t id = op.EndUpdateCallback(TFontOperatorReady::Of<&Caller::Ready>(&caller));
        EXPECT_GT(id, 0);
        EXPECT_TRUE(PumpUntil([&] { return caller.Done == 1; }));
        if (aAwaitFeedback) {
            EXPECT_TRUE(PumpUntil([&] { return !feedback.empty(); }, 10000));
        }
        op.OnFeedback = nullptr;
        return feedback;
    }
};

TEST_F(RealServiceModules, AnInstallAndUninstallOfACataloguedFontReachTheServiceAndComeBack) {
    const std::string folder = gService->Root() + "/library";
    ASSERT_TRUE(AddLibraryFolder(folder, {"DejaVuSans.ttf", "DejaVuSerif.ttf"}));
    const uint32_t sans = uint32_t(std::stoul(FontOf("DEJAVUSANS.TTF")));
    const std::string fonts = platform::ShellFolderPath(platform::TShellFolder::Fonts);

    // Until the service has taken this program as its session worker, installs end with "no client".
    ASSERT_TRUE(PumpUntil([] { return gCapture->TakenAsSessionWorker(); }));
    std::vector<std::vector<std::string>> feedback =
        Perform(service::foInstall, [&](TLettrixFontOperator& aOp) { aOp.AddFontId(sans); });
    EXPECT_TRUE(feedback.empty()) << "a plain success brings no feedback rows";
    EXPECT_TRUE(WaitForScalar("SELECT installed FROM fonts WHERE id = " + std::to_string(sans), "Y"));
    // The installed copy lies in the machine's fonts folder, named after the font.
    auto installedCopies = [&] {
        size_t count = 0;
        for (const auto& file : fs::directory_iterator(fonts))
            count += file.path().filename().string().rfind("DejaVu Sans", 0) == 0;
        return count;
    };
    EXPECT_EQ(installedCopies(), 1u);

    feedback = Perform(service::foUninstall, [&](TLettrixFontOperator& aOp) { aOp.AddFontIds({sans}); });
    EXPECT_TRUE(feedback.empty());
    EXPECT_TRUE(WaitForScalar("SELECT installed FROM fonts WHERE id = " + std::to_string(sans), "N"));
    EXPECT_EQ(installedCopies(), 0u);

    // A font the service no longer has: its row comes back as feedback with its status.
    feedback = Perform(
        service::foInstall, [&](TLettrixFontOperator& aOp) { aOp.AddFontId(987654); }, true);
    ASSERT_FALSE(feedback.empty());
    EXPECT_NE(feedback[0][1], std::to_string(service::ifsSucceeded));
    EXPECT_EQ(feedback[0][3], std::to_string(service::foInstall));
    EXPECT_TRUE(PumpUntil([] { return gClient->FontOperator().PendingCount() == 0; }, 5000));
}

} // namespace

namespace {

TEST_F(RealServiceModules, IgnoredFontsAreListedAndTakenBack) {
    const std::string folder = gService->Root() + "/ignored";
    ASSERT_TRUE(AddLibraryFolder(folder, {"DejaVuSansMono.ttf"}));
    const uint32_t mono = uint32_t(std::stoul(FontOf("DEJAVUSANSMONO.TTF")));
    Perform(service::foIgnoreFromLX, [&](TLettrixFontOperator& aOp) { aOp.AddFontId(mono); });

    TLettrixIgnoredFonts& ignored = gClient->IgnoredFonts();
    ListReceiver dialog;
    const auto callBack = TIgnoredFontsReadyCallBack::Of<&ListReceiver::IgnoredReady>(&dialog);
    // Rows are the ignore entries: their own id, then the names of the collection's fonts.
    std::string entry;
    auto listed = [&] {
        entry.clear();
        for (const auto& row : dialog.Rows)
            if (row.size() > 1 && row[1].find("DejaVu Sans Mono") != std::string::npos) entry = row[0];
        return !entry.empty();
    };
    // The ignore lands with the operation's commit; ask until the list shows it.
    ASSERT_TRUE(PumpUntil([&] {
        const int before = dialog.Replies;
        ignored.RequestIgnoredList(callBack);
        return PumpUntil([&] { return dialog.Replies > before; }, 10000) && listed();
    }));

    const int before = dialog.Replies;
    const int32_t id = ignored.UnIgnoreFonts(callBack, {uint32_t(std::stoul(entry))});
    ASSERT_GT(id, 0);
    ASSERT_TRUE(PumpUntil([&] { return dialog.Replies > before; }));
    EXPECT_FALSE(listed()) << "the reply carries the list after the change";
    EXPECT_TRUE(PumpUntil([&] { return ignored.PendingRequests() == 0; }, 5000));
}

// A value naming a file that does not exist is recorded by the service as a file it may not open,
// which its scans never turn into an issue; a value naming a broken (empty) font file is an issue.
TEST_F(RealServiceModules, ARegistryEntryNamingABrokenFileIsListedAndRepaired) {
    // The service looks at the registry's issues only once it has matched a session's fonts.
    auto* monitor =
        gCapture->Feature<clientlib::IGlyphraneFontStatusMonitor>(clientlib::kFontStatusMonitorGuid);
    ASSERT_NE(monitor, nullptr);
    monitor->SupportWMFontChange();
    // It has matched them once a catalogued font loaded into the session is reported.
    ASSERT_TRUE(AddLibraryFolder(gService->Root() + "/session", {"DejaVuSansMono-Bold.ttf"}));
    const std::string loaded = FontOf("DEJAVUSANSMONO-BOLD.TTF");
    ASSERT_TRUE(PumpUntil([] { return gCapture->TakenAsSessionWorker(); }));
    EXPECT_TRUE(Perform(service::foLoad, [&](TLettrixFontOperator& aOp) {
                    aOp.AddFontId(std::stoul(loaded));
                }).empty());
    // What the program's window does when the session's fonts change.
    monitor->WMFontChangeReceived();
    ASSERT_TRUE(WaitForScalar("SELECT loaded FROM fonts WHERE id = " + loaded, "Y"));

    const std::string missing = gService->Root() + "/broken/Vanished Sans.ttf";
    fs::create_directories(fs::path(missing).parent_path());
    std::ofstream(missing).close();
    const std::string valueName = "Vanished Sans (TrueType)";
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kFontsKey, true));
        ASSERT_TRUE(reg.WriteString(valueName, missing));
    }
    TLettrixRegistryFixer& fixer = gClient->RegistryFixer();
    ListReceiver dialog;
    const auto callBack = TRegistryFixerReadyCallBack::Of<&ListReceiver::IssuesReady>(&dialog);
    std::string issue;
    auto find = [&] {
        for (const auto& row : dialog.Rows)
            if (row.size() > 7 && row[6] == valueName && row[7] == missing) issue = row[0];
        return !issue.empty();
    };
    ASSERT_TRUE(PumpUntil(
        [&] {
            const int before = dialog.Replies;
            fixer.ReScanForIssues(callBack);
            return PumpUntil([&] { return dialog.Replies > before; }, 20000) && find();
        },
        120000))
        << dialog.Rows.size() << " issues listed; data: "
        << Scalar("SELECT group_concat(valid || ':' || name || ':' || path, ' / ') FROM registry_fixer_data")
        << "; errors: " << Scalar("SELECT group_concat(file_name || ':' || error_code) FROM resources_error");
    EXPECT_EQ(dialog.Rows.size(), 1u);
    EXPECT_EQ(dialog.Rows[0][3], "Corrupt Font");
    // The scan's report reached the program's notification.
    ASSERT_TRUE(PumpUntil([&] { return fixer.IssueNotification()->Notification() != nullptr; }, 10000));
    EXPECT_EQ(fixer.IssueNotification()->Notification()->Message, "Lettrix has detected 1 registry issue");

    // The repair, as the registry fixer dialog sends it, removes the entry.
    Perform(service::foRegistryFix,
            [&](TLettrixFontOperator& aOp) { aOp.AddRegIssueIds({uint32_t(std::stoul(issue))}); });
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(kFontsKey, false));
    EXPECT_FALSE(reg.ValueExists(valueName));
    const int before = dialog.Replies;
    fixer.RequestIssueList(callBack);
    ASSERT_TRUE(PumpUntil([&] { return dialog.Replies > before; }));
    issue.clear();
    EXPECT_FALSE(find()) << "the repaired issue is no longer listed";
    monitor->_Release();
}

} // namespace

namespace {

TEST_F(RealServiceModules, RegistryIssuesAreAnnouncedOncePerNewIssueAlsoAfterARestart) {
    TLettrixSettings& settings = gClient->Settings();
    TLettrixNotificationManager& notifications = gClient->NotificationManager();
    settings.WriteInteger("registryfixer", "lastissueid", 0);
    settings.WriteBool("notifications", "registryissues", true);
    auto count = [&] { return notifications.AppNotifications().Count(); };
    const size_t before = count();
    {
        TRegistryFixerNotification n(notifications, settings, gClient->ChangeNotifier());
        n.IssuesChanged(40, 1);
        EXPECT_EQ(count(), before) << "changes before the settings are known are ignored";
        n.Initialize();
        n.IssuesChanged(41, 0);
        EXPECT_EQ(n.Notification(), nullptr) << "no issues, no notification";
        n.IssuesChanged(41, 1);
        ASSERT_NE(n.Notification(), nullptr);
        TAppNotification& shown = *n.Notification();
        EXPECT_EQ(shown.Message, "Lettrix has detected 1 registry issue");
        EXPECT_EQ(shown.Style, nsWarning);
        EXPECT_EQ(shown.Buttons, 31u);
        EXPECT_EQ(shown.CancelText, "Ignore");
        EXPECT_EQ(shown.DefaultText, "Fix Now...");
        n.IssuesChanged(41, 1);
        n.IssuesChanged(42, 3);
        EXPECT_EQ(count(), before + 1) << "one notification, updated";
        EXPECT_EQ(shown.Message, "Lettrix has detected 3 registry issues");

        // "Ignore": dealt with, and remembered in the settings.
        notifications.AppNotifications().NotificationClicked(shown, nbCancel);
        EXPECT_EQ(n.Notification(), nullptr);
        EXPECT_EQ(settings.ReadInteger("registryfixer", "lastissueid", 0), 42);
    }
    {
        // The next start: the same last issue is not announced again, a newer one is.
        TRegistryFixerNotification n(notifications, settings, gClient->ChangeNotifier());
        n.Initialize();
        n.IssuesChanged(42, 3);
        EXPECT_EQ(n.Notification(), nullptr);
        int fixes = 0;
        TRegistryFixerNotification::OnFixNow = [&] { ++fixes; };
        n.IssuesChanged(43, 4);
        ASSERT_NE(n.Notification(), nullptr);
        notifications.AppNotifications().NotificationClicked(*n.Notification(), nbDefault);
        TRegistryFixerNotification::OnFixNow = nullptr;
        EXPECT_EQ(fixes, 1);
        EXPECT_EQ(n.Notification(), nullptr);
        EXPECT_EQ(settings.ReadInteger("registryfixer", "lastissueid", 0), 43);

        // Notifications switched off: a new issue counts as dealt with and nothing shows.
        settings.WriteBool("notifications", "registryissues", false);
        n.IssuesChanged(44, 5);
        EXPECT_EQ(n.Notification(), nullptr);
        EXPECT_EQ(settings.ReadInteger("registryfixer", "lastissueid", 0), 44);
        settings.WriteBool("notifications", "registryissues", true);
    }
    EXPECT_EQ(count(), before);
}

} // namespace
