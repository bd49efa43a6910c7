// The layout manager keeps its layouts in the service's settings store: tested against the real
// corvane in a process of its own.
#include "app/client/testing/realservice.h"
#include "app/ui/layoutmanager.h"

#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/settings.h"
#include "app/client/starter.h"
#include "app/client/tests/startup.h"
#include "app/ui/layoutmanagerform.h"
#include "app/ui/main.h"
#include "app/ui/savedocklayout.h"
#include "app/ui/shared.h"
#include "foundation/mainthread.h"
#include "platform/sync.h"
#include "service/nodes/testing/serviceprocess.h"
#include "support.h"

#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace app;
using namespace std::chrono_literals;

namespace {

// What a layout records of the main window.
struct TFakeHost : ILayoutHost {
    // The arrangement is an opaque text here. The layout manager only has to store it and hand it
    // back unchanged, so any string will do.
    std::string Dock = "dock-A";
    bool Toolbar = true;
    // Counts the calls, so a test can tell one rescale from none or two.
    int Rescaled = 0;
    QWidget Form;
    std::string GetDockLayout() override { return Dock; }
    bool SetDockLayout(const std::string& aLayout) override {
        Dock = aLayout;
        return true;
    }
    bool MainToolbarVisible() override { return Toolbar; }
    void SetMainToolbarVisible(bool aVisible) override { Toolbar = aVisible; }
    QWidget* MainForm() override { return &Form; }
    void RescalePanels() override { ++Rescaled; }
};

// Gives each test the service connection of the base class together with a Qt application.
class LayoutStore : public app::testing::TClientServiceTest {
protected:
    // The application comes first because the tests build widgets, and Qt allows none before it
    // exists; even TFakeHost holds one.
    void SetUp() override {
        TestApplication();
        TClientServiceTest::SetUp();
    }
};

} // namespace

TEST_F(LayoutStore, NewLayoutsTakeTheFreeShortcutSlotsAndExistingNamesKeepTheirs) {
    TFakeHost host;
    TLayoutManager manager(Settings(), &host);
    // An empty id with an unused name makes a new layout. Ids are numbered from a stored counter,
    // so L1 becomes layout1 and L6 becomes layout6.
    for (int i = 1; i <= 6; ++i)
        manager.SaveLayout("", "L" + std::to_string(i));
    EXPECT_EQ(manager.GetLayoutNames(), (std::vector<std::string>{"L1", "L2", "L3", "L4", "L5", "L6"}));
    EXPECT_EQ(Settings().ReadString("layouts", "list", ""),
              "layout1|layout2|layout3|layout4|layout5|layout6");
    // There are five slots and the first five layouts fill them in order. The sixth is saved and
    // listed all the same, just without a shortcut.
    EXPECT_EQ(Settings().ReadString("layouts", "shortcuts", ""), "layout1|layout2|layout3|layout4|layout5");
    EXPECT_EQ(manager.GetShortcutIndex("layout6"), -1) << "all five slots were taken";
    std::string name;
    // Slots count from 0, so index 2 is the third layout; index 5 is the first one past the end
    // and is refused.
    ASSERT_TRUE(manager.GetShortCutName(2, name));
    EXPECT_EQ(name, "L3");
    EXPECT_FALSE(manager.GetShortCutName(5, name));

    // Saving under an existing name overwrites that layout, same id and slot.
    host.Dock = "dock-B";
    manager.SaveLayout("", "L2");
    // The name leads back to layout2, whose section now holds the new docking text. The counter
    // stays at 6 below, so overwriting uses up no id.
    EXPECT_EQ(manager.Layouts().IdByName("L2"), "layout2");
    EXPECT_EQ(Settings().ReadString("layout.layout2", "dockpositions", ""), "dock-B");
    EXPECT_EQ(Settings().ReadInteger("layouts", "uuid", 0), 6);

    // A shortcut another layout had moves; -1 only removes.
    manager.SetLayoutShortcut("layout6", 1);
    // Slot 1 belonged to layout2. One slot holds one layout, so the earlier owner is left with -1.
    EXPECT_EQ(manager.GetShortcutIndex("layout6"), 1);
    EXPECT_EQ(manager.GetShortcutIndex("layout2"), -1);
    manager.SetLayoutShortcut("layout6", -1);
    // The emptied slot stays as an empty entry between two bars. Closing the gap would shift
    // layout3, layout4 and layout5 to other shortcuts.
    EXPECT_EQ(Settings().ReadString("layouts", "shortcuts", ""), "layout1||layout3|layout4|layout5");

    // Deleting takes the section, the list entry and the slot.
    manager.DeleteLayoutById("layout3");
    EXPECT_FALSE(Settings().SectionExists("layout.layout3"));
    EXPECT_EQ(manager.GetShortcutIndex("layout3"), -1);
    EXPECT_EQ(manager.GetLayoutNames(), (std::vector<std::string>{"L1", "L2", "L4", "L5", "L6"}));
}

TEST_F(LayoutStore, LoadingGivesBackTheArrangementAndCopiesThePanelSizes) {
    TFakeHost host;
    TLayoutManager manager(Settings(), &host);
    host.Dock = "dock-saved";
    host.Toolbar = false;
    // Panel sizes live in the settings and not in the host, so saving has to copy them into the
    // layout and loading has to copy them back: 77 is saved, 5 overwrites it, and 77 returns.
    Settings().WriteInteger("zoompanel", "zoomsize1", 77);
    manager.SaveLayout("default", "");
    // All three saved things are changed before loading; values left as they were would let a load
    // that does nothing pass.
    host.Dock = "other";
    host.Toolbar = true;
    Settings().WriteInteger("zoompanel", "zoomsize1", 5);
    ASSERT_TRUE(manager.LoadLayoutById("default"));
    EXPECT_EQ(host.Dock, "dock-saved");
    EXPECT_FALSE(host.Toolbar);
    EXPECT_EQ(Settings().ReadInteger("zoompanel", "zoomsize1", 0), 77);
    // Loading rescales the panels once; saving did not do it at all.
    EXPECT_EQ(host.Rescaled, 1);

    // A layout of another version keeps the current docking; one without docking text fails.
    Settings().WriteInteger("layout.default", "layout.version", 7);
    // The stored version no longer matches, so the docking text in the layout is passed over and
    // the host keeps "current". The load still counts as a success.
    host.Dock = "current";
    EXPECT_TRUE(manager.LoadLayoutById("default"));
    EXPECT_EQ(host.Dock, "current");
    EXPECT_FALSE(manager.LoadLayoutById("nothing"));
    // Index 4 is a slot without a layout to load, 7 lies beyond the five slots; both give false.
    EXPECT_FALSE(manager.LoadLayoutByShortCutIndex(4));
    EXPECT_FALSE(manager.LoadLayoutByShortCutIndex(7));
}

TEST_F(LayoutStore, ColumnsComeBackScaledAndIgnoreAChangedColumnSet) {
    // Saving and loading columns works on the header and the settings, so no host is needed.
    TLayoutManager manager(Settings(), nullptr);
    QStandardItemModel model(0, 3);
    QTreeView tree;
    tree.setModel(&model);
    // A stretched last section would take the remaining width, and the sizes set below would not
    // be the ones saved.
    tree.header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c)
        tree.header()->resizeSection(c, 50 + c * 10);
    // Moves the third column to the front, which makes the order on screen 2, 0, 1 in logical
    // numbers.
    tree.header()->moveSection(2, 0);
    tree.header()->setSectionHidden(1, true);
    manager.SaveColumns(&tree, "cols", kAllColumnFlags);
    // Both texts follow the order on screen. Logical column 1 is the hidden one and stands last,
    // hence "YYN"; in logical order it would read "YNY".
    EXPECT_EQ(Settings().ReadString("cols", "columns.order", ""), "2,0,1,");
    EXPECT_EQ(Settings().ReadString("cols", "columns.visible", ""), "YYN");

    // Saved at half the density: every width doubles.
    Settings().WriteInteger("cols", "ppi", tree.logicalDpiX() / 2);
    // A new view with untouched columns, so whatever it shows afterwards came from the settings.
    // With the saved density halved, for example 48 against 96, logical column 0 grows from 50 to
    // 100.
    QTreeView other;
    other.setModel(&model);
    other.header()->setStretchLastSection(false);
    ASSERT_TRUE(manager.LoadColumns(&other, "cols", kAllColumnFlags));
    EXPECT_EQ(other.header()->logicalIndex(0), 2);
    EXPECT_TRUE(other.header()->isSectionHidden(1));
    EXPECT_EQ(other.header()->sectionSize(0), 100);

    QStandardItemModel four(0, 4);
    QTreeView wider;
    wider.setModel(&four);
    wider.header()->setStretchLastSection(false);
    // The saved set has three columns and this model four. The saved order and widths then do not
    // apply, and the header must look as it did before.
    const int before = wider.header()->sectionSize(0);
    manager.LoadColumns(&wider, "cols", kAllColumnFlags);
    EXPECT_EQ(wider.header()->logicalIndex(0), 0);
    EXPECT_EQ(wider.header()->sectionSize(0), before);
    // A widget that is no column view gives false.
    QWidget plain;
    EXPECT_FALSE(manager.LoadColumns(&plain, "cols", kAllColumnFlags));
}

TEST(LayoutHelpers, ParseListsPlaceWindowsAndCleanNames) {
    // The unreadable x takes the default 7, while the piece after the last comma is dropped
    // instead of becoming another 7. The column order saved above, "2,0,1,", likewise ends with a
    // comma.
    EXPECT_EQ(IntegerListFromString("10,x,30,tail", 7), (std::vector<int32_t>{10, 7, 30}));
    EXPECT_TRUE(IntegerListFromString("", 0).empty());
    // Two screens side by side: the second covers the horizontal range from 1920 to 3200. A window
    // at 2000 therefore belongs to index 1, and one at 4000 lies on neither.
    const std::vector<TWorkArea> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_EQ(PlacementMonitor({2000, 100, 400, 300, false}, monitors), std::optional<size_t>(1));
    EXPECT_EQ(PlacementMonitor({4000, 100, 400, 300, false}, monitors), std::nullopt)
        << "a monitor no longer attached";
    const TFormPlacement p = AutoPlacement({0, 0, 1920, 1080});
    // A twentieth of the work area is left free on each side: 1920 / 20 is 96 and 1080 / 20 is 54,
    // which leaves 1728 by 972.
    EXPECT_EQ(p.Left, 96);
    EXPECT_EQ(p.Top, 54);
    EXPECT_EQ(p.Width, 1728);
    EXPECT_EQ(p.Height, 972);
    // The bar separates entries in the stored lists, so a name may not carry one; each is replaced
    // by a dash, also at the end.
    EXPECT_EQ(TSaveDockLayout::CleanLayoutName("a|b|"), "a-b-");
}

// The program itself against the real service, off-screen: it reaches its main window, and its
// unattended screenshot run writes the window's picture and ends.
TEST(LettrixProgram, ReachesItsMainWindowAndWritesItsScreenshots) {
    service::testing::TServiceProcess service;
    std::string error;
    ASSERT_TRUE(service.Start(CORVANE_PROGRAM, error)) << error;
    const std::string folder = service.Root() + "/shots";
    const std::string log = service.Root() + "/lettrix.log";
    // The variables apply to this one program run, and the offscreen platform spares it a display.
    // The paths stand in single quotes because the whole command is put in double quotes for sh
    // below. The error output goes to the log that the checks read.
    const std::string command = std::string("CORVANE_LOG=1 QT_QPA_PLATFORM=offscreen '") + CORVANE_LETTRIX +
                                "' --screenshots '" + folder + "' 2>'" + log + "'";
    // The run ends by itself; a hung program is ended after a minute.
    const int rc = std::system(("timeout -s KILL 60 sh -c \"" + command + "\"").c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(rc, 0) << text.str();
    EXPECT_NE(text.str().find("Main window shown"), std::string::npos) << text.str();
    // An image that is missing or can't be read is null, so one check covers both.
    QImage shot(QString::fromStdString(folder + "/Lettrix_001_Mainform.png"));
    EXPECT_FALSE(shot.isNull()) << text.str();
}

namespace {

// Runs for the full time given, with no early end. It serves the calls queued for the main thread
// as well as Qt's events, as the window works with the service and with widgets.
void PumpFor(int aMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
    while (std::chrono::steady_clock::now() < end) {
        foundation::TMainThread::CheckSynchronize();
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace

TEST_F(LayoutStore, TheLayoutSavedOnCloseComesBackAtTheNextStart) {
    // The adapter and the shared module stand outside the inner block because the first window and
    // its successor both use them.
    TLettrixSharedSettings adapter(Settings());
    TSharedModule shared(adapter);
    {
        TMainFormContext context;
        context.Settings = &Settings();
        TMainFormLettrix form(shared, context);
        form.show();
        PumpFor(200);
        ASSERT_TRUE(form.FirstShowDone());
        // The arrangement as built is stored at the first show, before the changes below.
        // Restoring the factory layout at the end depends on it.
        EXPECT_EQ(Settings().ReadInteger("layout.factory", "layout.version", 0), 8);
        EXPECT_FALSE(Settings().ReadString("layout.factory", "dockpositions", "").empty());
        // These three changes depart from the factory state: the search category, one visible
        // panel hidden and one hidden panel shown.
        form.QuickSearchCatChange("foundry");
        form.Panel("dpGroups")->hide();
        form.Panel("dpZoom")->show();
        // While a font operation runs, No keeps the window open and saves nothing.
        form.OperationRunning = [] { return true; };
        form.Confirm = [](const std::string&) { return false; };
        // The question is answered with No, so the close is refused. The missing section shows
        // that the layout is written after the answer and not before.
        form.close();
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(Settings().SectionExists("layout.default"));
        form.Confirm = [](const std::string&) { return true; };
        // Now the answer is Yes: the window goes and its arrangement is stored under the id
        // "default", which the next window loads.
        form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(Settings().SectionExists("layout.default"));
        Settings().SetNotificationsEnabled(true);
    }
    TMainFormContext context;
    context.Settings = &Settings();
    TMainFormLettrix again(shared, context);
    again.show();
    PumpFor(200);
    ASSERT_TRUE(again.FirstShowDone());
    // Groups and Zoom come back the opposite way round from the factory state, which proves that
    // the saved layout was loaded. Note was not touched and stays hidden.
    EXPECT_TRUE(again.Panel("dpGroups")->isHidden());
    EXPECT_FALSE(again.Panel("dpZoom")->isHidden());
    EXPECT_TRUE(again.Panel("dpNote")->isHidden());
    EXPECT_EQ(again.QuickSearch().Category(), "foundry");
    // Restore Factory Layout gives the window as built again.
    shared.Action("acFactoryLayout")->trigger();
    // Both panels change back, so the factory layout was not overwritten when the first window
    // closed.
    EXPECT_FALSE(again.Panel("dpGroups")->isHidden());
    EXPECT_TRUE(again.Panel("dpZoom")->isHidden());
}

TEST_F(LayoutStore, TheLayoutDialogMovesShortcutsAndDisablesItselfWhenNothingIsSelected) {
    TLettrixSharedSettings adapter(Settings());
    TSharedModule shared(adapter);
    TFakeHost host;
    TLayoutManager manager(Settings(), &host);
    // Wide becomes layout1 with slot 0 and Narrow becomes layout2 with slot 1, so the dialog
    // starts with two taken shortcuts.
    manager.SaveLayout("", "Wide");
    manager.SaveLayout("", "Narrow");
    TLayoutManagerForm form(manager, shared);
    ASSERT_EQ(form.List()->count(), 2);
    EXPECT_FALSE(form.DeleteButton()->isEnabled());
    form.List()->setCurrentRow(1);
    EXPECT_EQ(form.NameEdit()->text(), "Narrow");
    EXPECT_EQ(form.ShortcutBox()->currentText(), "CTRL+2");
    // Positions in the box are one higher than slot numbers: entry 1 is CTRL+1, slot 0. Saving
    // with it moves Narrow from slot 1 to the slot that Wide has.
    form.ShortcutBox()->setCurrentIndex(1);
    form.btnSaveClick();
    EXPECT_EQ(manager.GetShortcutIndex("layout2"), 0);
    EXPECT_EQ(manager.GetShortcutIndex("layout1"), -1) << "the other layout lost CTRL+1";
    // Deletes Narrow, which is still selected. Wide is then selected by hand and deleted too, so
    // that the list ends up empty.
    form.btnDeleteClick();
    form.List()->setCurrentRow(0);
    form.btnDeleteClick();
    EXPECT_EQ(form.List()->count(), 0);
    // With nothing selected there is nothing to edit, load or delete, so these controls must all
    // be off.
    for (QWidget* w : {static_cast<QWidget*>(form.DeleteButton()), static_cast<QWidget*>(form.LoadButton()),
                       static_cast<QWidget*>(form.SaveButton()), static_cast<QWidget*>(form.NameEdit()),
                       static_cast<QWidget*>(form.ShortcutBox())})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(manager.GetLayoutNames().empty());
}
