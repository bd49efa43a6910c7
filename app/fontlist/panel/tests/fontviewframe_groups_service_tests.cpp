// Group membership through the font list's Cut, Copy and Paste against the real corvane: three
// fonts copied from one group and pasted into another are in both; cut from there and pasted
// into a third they leave the group they were cut from.
#include "app/client/fontoperator.h"
#include "app/client/groupmanager.h"
#include "app/client/tests/realservice.h"
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/tests/qtapp.h"
#include "app/ui/clipboard.h"
#include "app/ui/groupsframe.h"
#include "app/ui/organisinghost.h"

#include <QApplication>
#include <QClipboard>

#include <filesystem>

#include <gtest/gtest.h>

using namespace app;

namespace {

// Both the service's catalogue and the clipboard are shared by the tests of this suite, so each
// test uses group names and folders of its own and sets the clipboard before relying on it.
class FontListClipboardOnTheRealService : public app::testing::TRealServiceSuite {
protected:
    static void SetUpTestSuite() {
        // Widgets and the clipboard need a QApplication, so it is made before anything else.
        app::testing::EnsureApplication();
        TRealServiceSuite::SetUpTestSuite();
    }
    static bool Serve(const std::function<bool()>& aDone, int aTimeoutMs = 60000) {
        return app::testing::ServeUntil(
            [&] {
                // Qt events are handled before the condition is tested, so each test of it sees
                // what the replies and timers delivered in that pass have changed.
                QApplication::processEvents();
                return aDone();
            },
            aTimeoutMs);
    }
    // A new root group; its id once the catalogue holds it.
    static uint32_t NewGroup(const std::string& aName) {
        // The name must be new to the catalogue and free of single quotes: it is put into the SQL
        // as it stands, and a second group of that name would make the count "2", which the wait
        // for "1" never accepts. A wait that fails gives 0, which the callers check for.
        service::TGroupItem item;
        item.Name = aName;
        // The callback is empty, so completion is seen by polling the catalogue instead.
        gClient->GroupManager().AddGroup(0, item, TGroupManagerReadyCallBack());
        const std::string sql = "SELECT COUNT(1) FROM groups WHERE name = '" + aName + "'";
        if (!Serve([&] { return Scalar(sql) == "1"; })) return 0;
        return uint32_t(std::stoul(Scalar("SELECT id FROM groups WHERE name = '" + aName + "'")));
    }
    // The count comes back as text, hence the comparisons with "3" rather than 3.
    static std::string Members(uint32_t aGroup) {
        return Scalar("SELECT COUNT(1) FROM groups_fonts WHERE group_id = " + std::to_string(aGroup));
    }
    // Shows a group, waits until it holds aFonts fonts and selects its rows, so that a following
    // Copy or Cut has something to act on. A failed ASSERT here ends this helper alone; the
    // calling test runs on.
    static void ShowGroup(TFontViewFrame& aFrame, const std::string& aName, uint32_t aGroup, uint32_t aFonts) {
        TGroupViewData group;
        group.GroupId = aGroup;
        aFrame.Controller().SetGroupView(aName, group, false);
        // The group's additions may land after the first answer: ask until the view holds them.
        ASSERT_TRUE(Serve([&] {
            // The count alone is not enough: for an expected 0 an empty tree would match before
            // any reply, so the loader must also have left its loading state.
            if (aFrame.FontCount() == aFonts && aFrame.Controller().LoaderAction() != laLoaderPreShow)
                return true;
            // Another request goes out only after the last one was answered, otherwise each pass
            // would add one more.
            if (aFrame.Controller().LoaderAction() == laLoaderHidden ||
                aFrame.Controller().LoaderAction() == laLoaderPreHide)
                aFrame.Controller().Refresh();
            return false;
        }));
        TVirtualFontTreeView& tree = aFrame.Treeview();
        tree.WalkDisplayOrder([&](int32_t aNode) { tree.SetSelected(aNode, true); });
    }
};

// Membership counts trace the steps: source starts with 3; after the copy, source and target have
// 3 each; after the cut, moved has 3, target 0 and source still 3.
TEST_F(FontListClipboardOnTheRealService, CopiedFontsArePastedIntoAnotherGroupAndCutFontsMove) {
    const std::vector<std::string> files = {"DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"};
    ASSERT_TRUE(AddLibraryFolder(gService->Root() + "/clipboard", files));
    foundation::TCardinalList ids;
    // FontOf gives the id as text; std::stoul throws if it is not a number, which fails the test
    // here.
    for (const char* file : {"DEJAVUSANS.TTF", "DEJAVUSERIF.TTF", "DEJAVUSANSMONO.TTF"})
        ids.push_back(uint32_t(std::stoul(FontOf(file))));
    const uint32_t source = NewGroup("Clip Source"), target = NewGroup("Clip Target"), moved = NewGroup("Clip Moved");
    ASSERT_TRUE(source && target && moved);
    // The call gets a list of its own, so ids stays as built.
    foundation::TCardinalList setup = ids;
    gClient->GroupManager().AddToGroup(source, setup, TGroupManagerReadyCallBack());
    ASSERT_TRUE(Serve([&] { return Members(source) == "3"; }));

    // The context keeps a pointer to views, so views is declared before the frame and outlives it.
    TViewGeneratorSource views(gClient->ViewGenerator());
    TFontViewContext context;
    context.Views = &views;
    TFontViewFrame frame(std::move(context));
    // The hooks are made from the frame itself and so can be set only once it exists.
    frame.SetGroupHooks(GroupHooksOf(frame, gClient->GroupManager(), gClient->FontOperator()));
    auto act = [&](TCtrlAction aAction) {
        bool handled = false;
        frame.DoSupportedAction(aAction, handled);
        return handled;
    };
    // A fresh set is filled for each question, so an action offered earlier cannot linger in the
    // answer.
    auto supports = [&](TCtrlAction aAction) {
        TCtrlActions actions;
        frame.GetSupportedActions(actions);
        return actions.Contains(aAction);
    };

    // Text left on the clipboard by something else must not decide whether Paste is offered.
    QApplication::clipboard()->setText("");
    ShowGroup(frame, "Clip Source", source, 3);
    ASSERT_TRUE(act(caCopy));
    // The paste goes to the group shown, so the empty target is brought up first.
    ShowGroup(frame, "Clip Target", target, 0);
    ASSERT_TRUE(supports(caPaste));
    ASSERT_TRUE(act(caPaste));
    ASSERT_TRUE(Serve([&] { return Members(target) == "3"; })) << Members(target);
    EXPECT_EQ(Members(source), "3") << "a copy leaves the source group alone";
    // Showing the target again also selects the three pasted fonts, which the cut below needs.
    ShowGroup(frame, "Clip Target", target, 3);

    ASSERT_TRUE(act(caCut));
    ShowGroup(frame, "Clip Moved", moved, 0);
    ASSERT_TRUE(act(caPaste));
    // The additions and the removals are waited for together, as either may reach the catalogue
    // first.
    ASSERT_TRUE(Serve([&] { return Members(moved) == "3" && Members(target) == "0"; }))
        << Members(moved) << " " << Members(target);
    EXPECT_EQ(Members(source), "3");
    ShowGroup(frame, "Clip Moved", moved, 3);
}

} // namespace

namespace {

// The font list as the groups panel sees it: it shows no group.
class TNoGroupHost : public TQuietOrganisingHost {
public:
    int Refreshed = 0;
    void RefreshFontList() override { ++Refreshed; }
};

// Searches depth first below aParent, without testing aParent itself, and gives null when the id
// is absent. The node still belongs to the tree.
TGroupNode* Find(TGroupNode& aParent, uint32_t aId) {
    for (auto& child : aParent.Children) {
        if (child->Item.GroupID == aId) return child.get();
        if (TGroupNode* found = Find(*child, aId)) return found;
    }
    return nullptr;
}

TEST_F(FontListClipboardOnTheRealService, CopiedFontsArePastedOntoTheGroupSelectedInTheGroupsPanel) {
    ASSERT_TRUE(AddLibraryFolder(gService->Root() + "/clipboard2", {"DejaVuSans-Bold.ttf", "DejaVuSerif-Bold.ttf"}));
    foundation::TCardinalList ids;
    for (const char* file : {"DEJAVUSANS-BOLD.TTF", "DEJAVUSERIF-BOLD.TTF"})
        ids.push_back(uint32_t(std::stoul(FontOf(file))));
    const uint32_t target = NewGroup("Panel Target");
    ASSERT_NE(target, 0u);

    TNoGroupHost host;
    TGroupsFrame groups(gClient->GroupManager(), host);
    groups.Loaded();
    // The panel loads its groups by request, so the new group must be in its tree before it can be
    // selected.
    ASSERT_TRUE(Serve([&] { return Find(groups.Groups().Root(), target) != nullptr; }));
    groups.SelectGroup(target);
    TCtrlActions actions;
    QApplication::clipboard()->setText("");
    groups.GetSupportedActions(actions);
    EXPECT_FALSE(actions.Contains(caPaste)) << "nothing of ours on the clipboard";

    foundation::TCardinalList copied = ids;
    // The ids go straight to the clipboard, so this test needs no font list frame.
    LX4ClipBoard().CopyGroupFonts(copied);
    // The set is emptied so that the actions found below come from this second question alone.
    actions = {};
    groups.GetSupportedActions(actions);
    ASSERT_TRUE(actions.Contains(caPaste));
    EXPECT_TRUE(actions.Contains(caDelete)) << "a virtual group can be deleted";
    bool handled = false;
    groups.DoSupportedAction(caPaste, handled);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(Serve([&] { return Members(target) == "2"; })) << Members(target);
    EXPECT_EQ(host.Refreshed, 1);
    // The panel's own reply handler shows the new count.
    EXPECT_TRUE(Serve([&] {
        // The node is looked up anew in each pass, as one kept from before might not survive a
        // reload of the tree.
        TGroupNode* node = Find(groups.Groups().Root(), target);
        return node && node->Item.Count == 2;
    }));
}

} // namespace

namespace {

// Unlike the groups above, this one stands for a folder on disk, so the paste has to produce a
// file as well as a row: the folder goes from one file to two, and the view then lists two fonts.
TEST_F(FontListClipboardOnTheRealService, FontsPastedIntoALibraryFolderAreCopiedThereAndShown) {
    namespace fs = std::filesystem;
    const std::string from = gService->Root() + "/copyfrom", to = gService->Root() + "/copyto";
    ASSERT_TRUE(AddLibraryFolder(from, {"DejaVuSansMono-Oblique.ttf"}));
    ASSERT_TRUE(AddLibraryFolder(to, {"DejaVuSerif-Italic.ttf"}));
    // The path is matched with a trailing slash, as the catalogue stores it; without one no row
    // would be found and the id would be empty.
    const std::string folderGroup = Scalar("SELECT G.id FROM groups G JOIN resource_paths P ON P.id = "
                                           "G.resource_paths_id WHERE P.path = '" + to + "/'");
    ASSERT_NE(folderGroup, "") << "the library folder has its group";

    TViewGeneratorSource views(gClient->ViewGenerator());
    TFontViewContext context;
    context.Views = &views;
    TFontViewFrame frame(std::move(context));
    frame.SetGroupHooks(GroupHooksOf(frame, gClient->GroupManager(), gClient->FontOperator()));
    foundation::TCardinalList copied{uint32_t(std::stoul(FontOf("DEJAVUSANSMONO-OBLIQUE.TTF")))};
    LX4ClipBoard().CopyGroupFonts(copied);

    TGroupViewData group;
    group.GroupId = uint32_t(std::stoul(folderGroup));
    group.KeepInSync = true;
    frame.Controller().SetGroupView("copyto", group, false);
    // Counts the entries on disk anew at each call, independently of the catalogue.
    auto files = [&] { return std::distance(fs::directory_iterator(to), fs::directory_iterator()); };
    // One paste right after the folder was added: the session takes a folder new to it at once.
    bool handled = false;
    // Nothing is served between setting the view and pasting, so the paste has to work before the
    // view's reply is handled.
    frame.DoSupportedAction(caPaste, handled);
    ASSERT_TRUE(handled);
    EXPECT_TRUE(Serve([&] { return files() == 2; })) << "the font's file is copied into the folder";
    EXPECT_TRUE(fs::exists(from + "/DejaVuSansMono-Oblique.ttf")) << "a copy leaves the source";
    // The operation's completion refreshes the view, which then lists both fonts.
    EXPECT_TRUE(Serve([&] { return frame.FontCount() == 2; }));
}

} // namespace
