// The registry fixer and ignored fonts dialogs against the real corvane in a process of its own,
// offscreen: an issue the service lists is repaired from the dialog, an ignored font is given
// back from the dialog.
#include "app/client/fontoperator.h"
#include "app/client/tests/realservice.h"
#include "app/ui/ignoredfontsform.h"
#include "app/ui/registryfixerform.h"
#include "foundation/mainthread.h"
#include "platform/registry.h"
#include "service/db/columns.h"
#include "support.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace app;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kFontsKey = "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Serves the modules' synchronised calls and the dialogs' events until aDone holds.
bool PumpUntil(const std::function<bool()>& aDone, int aTimeoutMs = 60000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (!aDone()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents();
        if (!foundation::TMainThread::CheckSynchronize()) std::this_thread::sleep_for(1ms);
    }
    return true;
}

using app::testing::TCapture;

struct Caller {
    int Done = 0;
    void Ready() { ++Done; }
};

class MaintenanceDialogsService : public app::testing::TRealServiceSuite {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        TRealServiceSuite::SetUpTestSuite();
    }
    // One batch; true when the service had a session worker for it.
    static bool Perform(service::TFontOperation aOperation, uint32_t aFontId) {
        TLettrixFontOperator& op = gClient->FontOperator();
        bool noClient = false;
        op.OnFeedback = [&](service::TVirtualResultSet& aSet) {
            service::TDBRow* row;
            while (aSet.FetchRow(row))
                noClient |= row->GetFieldByIndex(service::ColumnOf(aSet, "status"))->GetAsInteger() ==
                            service::ifsNoClientAvailable;
        };
        Caller caller;
        op.BeginUpdate(aOperation);
        op.AddFontId(aFontId);
        op.EndUpdateCallback(TFontOperatorReady::Of<&Caller::Ready>(&caller));
        PumpUntil([&] { return caller.Done == 1; });
        op.OnFeedback = nullptr;
        return !noClient;
    }
    static int RowOf(TMaintListDialog& aForm, size_t aColumn, const std::string& aText) {
        const auto& rows = aForm.Model().Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Texts[aColumn].find(aText) != std::string::npos) return int(i);
        return -1;
    }
};

TEST_F(MaintenanceDialogsService, AnIgnoredFontIsListedAndGivenBackFromTheDialog) {
    ASSERT_TRUE(AddLibraryFolder(gService->Root() + "/ignored", {"DejaVuSansMono.ttf"}));
    const uint32_t mono = uint32_t(std::stoul(FontOf("DEJAVUSANSMONO.TTF")));
    Perform(service::foIgnoreFromLX, mono);

    TIgnoredFontsForm form(gClient);
    form.show();
    // The ignore lands with the operation's commit; the library change reloads the list, and so
    // does asking again.
    ASSERT_TRUE(PumpUntil([&] {
        if (form.GuiEnabled() && RowOf(form, 0, "DejaVu Sans Mono") < 0) form.Reload();
        return PumpUntil([&] { return form.GuiEnabled(); }, 10000) && RowOf(form, 0, "DejaVu Sans Mono") >= 0;
    }));
    EXPECT_EQ(form.sbStatusBarLabel->text(), "1 Item");
    EXPECT_NE(form.Model().Rows()[0].Texts[1], "Unknown");
    // The service records no time for an ignore (it writes 0): shown as no date.
    EXPECT_EQ(form.Model().Rows()[0].Texts[2], "--");

    form.SelectRow(RowOf(form, 0, "DejaVu Sans Mono"));
    ASSERT_TRUE(form.btnUnignoreSelected->isEnabled());
    form.btnUnignoreSelected->click();
    EXPECT_FALSE(form.GuiEnabled()) << "busy while the request runs";
    // A reload that a library change started earlier may come back first, with the font still there.
    ASSERT_TRUE(PumpUntil([&] { return form.GuiEnabled() && RowOf(form, 0, "DejaVu Sans Mono") == -1; }));
    EXPECT_EQ(form.sbStatusBarLabel->text(), "0 Items");
    EXPECT_FALSE(form.btnUnignoreAll->isEnabled());
}

TEST_F(MaintenanceDialogsService, ARegistryIssueIsListedAndRepairedFromTheDialog) {
    // The service looks at the registry only once it has matched a session's fonts: report one
    // catalogued font loaded into the session.
    auto* monitor =
        gCapture->Feature<clientlib::IGlyphraneFontStatusMonitor>(clientlib::kFontStatusMonitorGuid);
    ASSERT_NE(monitor, nullptr);
    monitor->SupportWMFontChange();
    ASSERT_TRUE(AddLibraryFolder(gService->Root() + "/session", {"DejaVuSansMono-Bold.ttf"}));
    const uint32_t loaded = uint32_t(std::stoul(FontOf("DEJAVUSANSMONO-BOLD.TTF")));
    ASSERT_TRUE(PumpUntil([] { return gCapture->TakenAsSessionWorker(); }));
    ASSERT_TRUE(Perform(service::foLoad, loaded));
    monitor->WMFontChangeReceived();
    ASSERT_TRUE(PumpUntil(
        [&] { return Scalar("SELECT loaded FROM fonts WHERE id = " + std::to_string(loaded)) == "Y"; }));

    // An entry naming an empty font file is an issue; one naming no file at all is not.
    const std::string broken = gService->Root() + "/broken/Vanished Sans.ttf";
    fs::create_directories(fs::path(broken).parent_path());
    std::ofstream(broken).close();
    const std::string missing = gService->Root() + "/broken/Never There.ttf";
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kFontsKey, true));
        ASSERT_TRUE(reg.WriteString("Vanished Sans (TrueType)", broken));
        ASSERT_TRUE(reg.WriteString("Never There (TrueType)", missing));
    }

    TRegistryFixerForm form(gClient);
    form.OnWarning = [](const std::string& aText) { ADD_FAILURE() << aText; };
    form.show();
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (form.GuiEnabled()) form.Rescan();
            return PumpUntil([&] { return form.GuiEnabled(); }, 20000) && RowOf(form, 1, broken) >= 0;
        },
        120000))
        << form.Model().rowCount() << " issues listed";
    EXPECT_EQ(form.sbStatusBarLabel->text(), "1 Issue");
    const int row = RowOf(form, 1, broken);
    EXPECT_EQ(form.Model().Rows()[row].Texts[0], "Vanished Sans")
        << "the value's name without \" (TrueType)\"";
    EXPECT_EQ(form.Model().Rows()[row].Texts[2], "Corrupt Font");
    EXPECT_EQ(form.Model().Rows()[row].Texts[3], "Remove from registry");
    EXPECT_EQ(RowOf(form, 1, missing), -1);

    form.SelectRow(row);
    ASSERT_TRUE(form.btnRepairSelected->isEnabled());
    form.btnRepairSelected->click();
    EXPECT_FALSE(form.GuiEnabled());
    // The repair's end reloads the list; lists that come meanwhile leave the controls disabled.
    ASSERT_TRUE(PumpUntil([&] { return form.GuiEnabled(); }));
    EXPECT_EQ(RowOf(form, 1, broken), -1);
    EXPECT_EQ(form.sbStatusBarLabel->text(), "0 Issues");
    platform::TRegistry reg(platform::TRegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(kFontsKey, false));
    EXPECT_FALSE(reg.ValueExists("Vanished Sans (TrueType)"));
    EXPECT_TRUE(reg.ValueExists("Never There (TrueType)")) << "nothing listed, nothing touched";
    monitor->_Release();
}

} // namespace
