// The font list panel with a fake view source and recorded operations: which replies rebuild or
// update the tree, the loading indicator's timing, the caption, the guards and batches of font
// operations, the export names and the file manager's argument.
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/panel/fontviewframe.h"
#include "app/fontlist/tests/fixtureview.h"
#include "app/fontlist/tests/qtapp.h"
#include "app/print/previewform.h"

#include "app/client/taglist.h"
#include "app/ui/clipboard.h"
#include "platform/fonts.h"
#include "service/payloads/changenotification.h"

#include <QClipboard>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <stdexcept>

#include <filesystem>
#include <fstream>

using namespace app;
using app::testing::TFont;

namespace {

// Stands in for the view generator: it records each request and returns a fresh id, but never
// calls the callback it is given. No reply arrives by itself, so a test decides which request is
// answered, when and in what order, by passing the recorded id to Reply.
class TFakeViews : public IFontViewSource {
public:
    // Name depends on the kind: the view's name for named and compiled views, the group's id as
    // decimal text for groups (5 becomes "5"), and empty for the active view.
    struct TRequest {
        std::string Kind, Name;
        int32_t Id;
    };
    int32_t RequestActiveView(TViewGeneratorReadyCallBack) override { return Add("active", ""); }
    int32_t RequestNamedView(TViewGeneratorReadyCallBack, const std::string& aName) override {
        return Add("named", aName);
    }
    int32_t RequestGroupView(TViewGeneratorReadyCallBack, int32_t aGroupId, bool) override {
        return Add("group", std::to_string(aGroupId));
    }
    // The second string, the view's definition, is not kept, so no test can check it through this
    // fake.
    int32_t CompileView(const std::string& aName, const std::string&, TViewGeneratorReadyCallBack) override {
        return Add("compile", aName);
    }
    // The frame's receiver is cleared from every request sent so far.
    void AbortRequests(const TViewGeneratorReadyCallBack&) override { AbortedUpTo.push_back(fNext); }
    // Counts up before recording, so ids start at 1 and fNext is the id of the newest request, not
    // of the one to come. AbortRequests stores that value, which lets a test tell whether replies
    // were dropped before or after a new request went out.
    int32_t Add(const std::string& aKind, const std::string& aName) {
        Requests.push_back({aKind, aName, ++fNext});
        return fNext;
    }
    std::vector<TRequest> Requests;
    // One entry for each AbortRequests call: the size counts the aborts, and the value is the id
    // of the newest request at that moment, 0 if none had been sent.
    std::vector<int32_t> AbortedUpTo;

private:
    int32_t fNext = 0;
};

// Builds aCount fonts with ids from 1, each in a family of its own. Adding 1000 gives the names
// used here equal length, so that sorting by name keeps the order of the ids: "Family 1002" comes
// before "Family 1010", while "Family 10" would come before "Family 2". The first aType1 fonts get
// type 5, which the frame counts as Type 1; the others get type 2.
std::vector<TFont> Fonts(int aCount, int aType1 = 0) {
    std::vector<TFont> fonts;
    for (int i = 1; i <= aCount; ++i) {
        TFont font;
        font.Id = i;
        font.Family = i;
        font.FamilyName = "Family " + std::to_string(1000 + i);
        font.Type = i <= aType1 ? 5 : 2;
        fonts.push_back(font);
    }
    return fonts;
}

// Answers a request as the view generator would: the reply owns the sets until it is accepted.
bool Reply(TFontViewFrame& aFrame, int32_t aId, const std::vector<TFont>& aFonts) {
    // The id is what ties this reply to a request. Passing the id of an older request plays a late
    // reply.
    TLettrixViewGeneratorReadyParms parms(nullptr, "", aId);
    const std::string data = app::testing::FontDataGrid(aFonts), info = app::testing::InfoRows(aFonts);
    parms.StaticSet()->DeSerialize(data.data(), data.size());
    parms.DynamicSet()->DeSerialize(info.data(), uint32_t(info.size()));
    bool accepted = false;
    // The controller is called directly, without the callback given to the source. The flag starts
    // false, so a reply the controller ignores counts as refused and parms keeps its sets.
    aFrame.Controller().ViewReady(parms, accepted);
    if (accepted) { // the tree took them
        // Releasing gives up ownership without deleting. If the pointers were kept here, the sets
        // would be destroyed at the end of this function while the tree still shows them.
        parms.TakeStaticSet().release();
        parms.TakeDynamicSet().release();
    }
    return accepted;
}

// One batch that reached SendOperation, with the lists copied so that a test can check them after
// the call has ended.
struct TSent {
    TFontOperation Operation;
    foundation::TCardinalList Ids;
    std::vector<uint32_t> Groups;
};

class FontViewFrame : public ::testing::Test {
protected:
    // Qt widgets cannot be created without an application object, so it must be there before a
    // test makes its frame.
    void SetUp() override { app::testing::EnsureApplication(); }
    // Builds a frame whose hooks all lead back to this fixture. They read the settings such as
    // fAgree or fSendFails when they are called, so a test may change these after Make. The hooks
    // capture this and the context points to fViews, so the frame must not outlive the fixture;
    // each test keeps it in a local pointer.
    std::unique_ptr<TFontViewFrame> Make() {
        TFontViewContext context;
        context.Views = &fViews;
        context.SendOperation = [this](TFontOperation aOp, const foundation::TCardinalList& aIds,
                                       const std::vector<uint32_t>& aGroups) {
            // Thrown before anything is recorded: a send that fails this way leaves neither a log
            // line nor an entry in fSent.
            if (fSendFails) throw std::runtime_error("no connection");
            fLog.push_back("send " + std::to_string(int(aOp)));
            fSent.push_back({aOp, aIds, aGroups});
            return fSendResult;
        };
        context.FlushFontCache = [this](const foundation::TCardinalList& aIds) {
            fLog.push_back("flush " + std::to_string(aIds.size()));
        };
        context.VerifyFontOperation = [this](int64_t aCount, TFontOperation aOp) {
            // Logged before the decision, so the log shows that the frame asked, and with what
            // count, even when the answer is no.
            fLog.push_back("verify " + std::to_string(aCount));
            // The limit lives in this fake, not in the frame. 5000 fonts still pass and 5001 do
            // not; uninstalling has no limit. The tests use it to see that the frame stops when
            // the check says no.
            if (aCount > 5000 && aOp != service::foUninstall) {
                fLog.push_back("Cannot install more than 5000 fonts at once");
                return false;
            }
            return fAgree;
        };
        context.ConfirmAction = [this](const std::string& aSwitch, const std::string& aCaption,
                                       const std::string& aQuestion) {
            // Joins switch, caption and question with bars so that one comparison covers all
            // three. The answer is the same fAgree that the font count check returns, so declining
            // refuses at whichever is asked first.
            fLog.push_back(aSwitch + "|" + aCaption + "|" + aQuestion);
            return fAgree;
        };
        context.Launch = [this](const std::string& aArgument) {
            // The argument is recorded even when the launch is set to fail, so fLaunched counts
            // attempts and not successes.
            fLaunched.push_back(aArgument);
            return fLaunches;
        };
        // Two different failures can be played: returning false means the locations cannot be read
        // now, while true with an empty list means the font has none. The frame has a different
        // warning for each.
        context.SelectedFontPaths = [this](std::vector<std::string>& aPaths) {
            aPaths = fPaths;
            return fHavePaths;
        };
        context.ShowWarning = [this](const std::string& aText) { fLog.push_back("warning " + aText); };
        context.ShowError = [this](const std::string& aText) { fLog.push_back("error " + aText); };
        // Calls the frame's font supplier twice, with true for all fonts of the view and with
        // false for the selected ones, and logs the selection count followed by both list sizes.
        context.HTMLExport = [this](int32_t aSelected, const std::function<void(bool, TBasicFontList&)>& aFonts) {
            TBasicFontList all, selected;
            aFonts(true, all);
            aFonts(false, selected);
            fLog.push_back("html " + std::to_string(aSelected) + " " + std::to_string(all.size()) + " " +
                           std::to_string(selected.size()));
        };
        context.DeleteDialog = [this](const TGroupViewData& aGroup) {
            // Keeps the group the frame handed over, so that a test can compare it with the group
            // shown.
            fOffered = aGroup;
            return fDeleteChoice;
        };
        context.ProcessDroppedFiles = [this](const std::vector<std::string>& aFiles, const std::string& aFolder) {
            fLog.push_back("drop " + std::to_string(aFiles.size()) + " into '" + aFolder + "'");
        };
        // The context is moved into the frame, so every hook in it has to be set before this line.
        auto frame = std::make_unique<TFontViewFrame>(std::move(context));
        frame->Controller().SetRefreshViewsPanel([this] { fLog.push_back("views panel"); });
        frame->OnCaption = [this](const std::string& aCaption) { fCaptions.push_back(aCaption); };
        return frame;
    }
    // Selects every node the walk visits, whatever its kind. The counts the frame then reports are
    // of fonts: 120 fonts give "verify 120".
    void SelectAll(TFontViewFrame& aFrame) {
        TVirtualFontTreeView& tree = aFrame.Treeview();
        tree.WalkDisplayOrder([&](int32_t aNode) { tree.SetSelected(aNode, true); });
    }

    // Declared in the fixture so that it outlives the frames, which keep only a pointer to it.
    TFakeViews fViews;
    std::vector<std::string> fLog, fCaptions, fLaunched, fPaths;
    std::vector<TSent> fSent;
    bool fAgree = true;
    bool fSendFails = false;
    // What the send hook returns. The frame takes 1 as sent and reports -1 as an error.
    int32_t fSendResult = 1;
    bool fHavePaths = true;
    bool fLaunches = true;
    // The operation the delete dialog returns; with -1 the frame deletes and removes nothing.
    int fDeleteChoice = -1;
    TGroupViewData fOffered;
};

TEST_F(FontViewFrame, OnlyTheNewestRequestRebuildsTheTreeAndSelectsItsFirstFont) {
    auto frame = Make();
    frame->Controller().SetNamedView("Serif", "serif", false);
    frame->Controller().SetNamedView("Sans", "sans", false);
    ASSERT_EQ(fViews.Requests.size(), 2u);
    // The first reply arrives after the second request was sent: dropped.
    EXPECT_FALSE(Reply(*frame, fViews.Requests[0].Id, Fonts(3)));
    EXPECT_EQ(frame->Treeview().FontCount(), 0u);
    EXPECT_TRUE(Reply(*frame, fViews.Requests[1].Id, Fonts(2)));
    EXPECT_EQ(frame->Treeview().FontCount(), 2u);
    int32_t selected = 0, valid = 0;
    bool family = false;
    // The three arguments are outputs: how many fonts are selected, how many of them are valid,
    // and a family flag that this test does not check.
    frame->Treeview().GetSelectedFontCount(selected, valid, family);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(frame->Treeview().Node(frame->Treeview().FocusedNode()).Info->FontId, 1);

    // The same view again without force asks nothing; a forced refresh updates in place.
    frame->Controller().SetNamedView("Sans", "sans", false);
    EXPECT_EQ(fViews.Requests.size(), 2u);
    // Moves the selection to the second row before the refresh. A rebuild would select the first
    // font again, so finding the second row still selected afterwards shows that the tree was
    // updated in place.
    frame->Treeview().ClearSelection();
    frame->Treeview().SetSelected(frame->Treeview().Roots()[1], true);
    frame->Controller().Refresh();
    ASSERT_EQ(fViews.Requests.size(), 3u);
    EXPECT_TRUE(Reply(*frame, fViews.Requests[2].Id, Fonts(2)));
    frame->Treeview().GetSelectedFontCount(selected, valid, family);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(frame->Treeview().Node(frame->Treeview().Roots()[1]).Selected, true) << "an update keeps selection";
}

// A request for another view drops the replies still out (a whole catalogue is not read only to be
// turned away); a refresh of the view shown keeps them, and so does a reply the views panel waits for.
TEST_F(FontViewFrame, AFileGoneFromALibraryFolderIsFlaggedInTheGroupViewAfterTheRefresh) {
    auto frame = Make();
    frame->Controller().SetGroupView("library", TGroupViewData{.GroupId = 5, .KeepInSync = true}, false);
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(3)));
    // Rows are looked at through the tree's info set, where index 1 is the second font. It is
    // available at first, so the flag seen later must come from the second reply.
    TFontInfoSet* info = frame->Treeview().InfoSet();
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->Items(1).Available);
    // The library's refresh marked the second font's file gone and announced a library change.
    const size_t before = fViews.Requests.size();
    frame->Controller().LibraryChanged();
    ASSERT_EQ(fViews.Requests.size(), before + 1) << "the group view is read again";
    EXPECT_EQ(fViews.Requests.back().Kind, "group");
    EXPECT_EQ(fViews.Requests.back().Name, "5");
    // The second reply has the same three fonts and differs only in the second one's availability,
    // so the row must be updated and not dropped.
    std::vector<TFont> fonts = Fonts(3);
    fonts[1].Available = false;
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, fonts));
    // Fetched again because the accepted reply handed the tree new sets; the pointer from before
    // must not be used any more.
    info = frame->Treeview().InfoSet();
    ASSERT_TRUE(info);
    int unavailable = 0;
    // Counts over all rows instead of looking at one index, which also catches a flag that spread
    // to the other fonts.
    for (size_t r = 0; r < size_t(info->Count()); ++r)
        if (!info->Items(r).Available) ++unavailable;
    EXPECT_EQ(unavailable, 1);
}

TEST_F(FontViewFrame, AFontSelectedBeforeTheCatalogueKnewItStaysSelectedAndIsToldOnceItIsKnown) {
    auto frame = Make();
    int told = 0;
    int32_t lastValid = -1;
    // Counts how often the frame reports its selection and keeps the last number of valid fonts. A
    // selected font the catalogue does not know counts as selected but not as valid.
    frame->OnSelectionCount = [&](int32_t, int32_t aValid, bool) {
        ++told;
        lastValid = aValid;
    };
    frame->Controller().SetNamedView("Active", "%active%", false);
    // A first start: the session's fonts, not yet in the catalogue.
    std::vector<TFont> fonts = Fonts(3);
    // All three fonts share the id -1, so an id cannot tell them apart. To keep the selection
    // across the next reply, the tree has to recognise a font by something that stays the same,
    // such as its names.
    for (TFont& font : fonts) {
        font.FullName = font.FamilyName + " Regular";
        font.Id = -1;
        font.Collection = -1;
        font.Loaded = true;
    }
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, fonts));
    ASSERT_GT(told, 0);
    EXPECT_EQ(lastValid, 0) << "an unknown font is selected";
    // The catalogue has read them: the same fonts come back with their ids.
    for (size_t i = 0; i < fonts.size(); ++i) {
        // The ids become 10, 11 and 12. The first font was selected when the view appeared, so 10
        // is the id expected in the selection.
        fonts[i].Id = int32_t(10 + i);
        fonts[i].Collection = -2;
    }
    // Set back so that only reports caused by the refresh count; otherwise the report from the
    // first reply would satisfy the check below.
    told = 0;
    frame->Controller().Refresh();
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, fonts));
    foundation::TCardinalList ids;
    frame->Treeview().GetSelectedFontIds(&ids, 0, true);
    EXPECT_EQ(ids, foundation::TCardinalList{10});
    EXPECT_GT(told, 0) << "the panels hear of the font they can now show";
    EXPECT_EQ(lastValid, 1);
}

TEST_F(FontViewFrame, AnotherViewDropsTheRepliesStillOutButARefreshKeepsThem) {
    auto frame = Make();
    frame->Controller().SetNamedView("Serif", "serif", false);
    // Forgets whatever the first view request aborted, so that the entries below belong to the
    // changes of view that follow.
    fViews.AbortedUpTo.clear();
    // The serif request has id 1. Aborting before sending records 1; had the new request gone out
    // first, the entry would be 2 and the new request's own reply would have been dropped with the
    // rest.
    frame->Controller().SetCompileView("All Fonts", "[fields]\r\n", "", false);
    EXPECT_EQ(fViews.AbortedUpTo, std::vector<int32_t>{1}) << "dropped before the new request was sent";
    frame->Controller().Refresh();
    EXPECT_EQ(fViews.AbortedUpTo.size(), 1u) << "a refresh of the same view keeps its replies";
    EXPECT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(2)));
    EXPECT_EQ(frame->Treeview().FontCount(), 2u);
    frame->Controller().SetGroupView("Group", TGroupViewData{}, false);
    EXPECT_EQ(fViews.AbortedUpTo.size(), 2u);

    // A saved view's reply refreshes the views panel even when another view was asked for since.
    frame->Controller().SetCompileView("Saved", "[fields]\r\n", "", true);
    const int32_t saved = fViews.Requests.back().Id;
    EXPECT_EQ(fViews.AbortedUpTo.size(), 3u);
    frame->Controller().SetNamedView("Sans", "sans", false);
    EXPECT_EQ(fViews.AbortedUpTo.size(), 3u) << "the views panel still waits for a reply";
    // The reply is refused because the sans view is the one wanted now, so the tree does not take
    // its sets. It still reaches the controller, which refreshes the views panel once.
    EXPECT_FALSE(Reply(*frame, saved, Fonts(1)));
    EXPECT_EQ(std::count(fLog.begin(), fLog.end(), "views panel"), 1);
    // The awaited reply has arrived, so nothing holds back the abort any longer and the next
    // change of view drops outstanding replies again.
    frame->Controller().SetNamedView("Serif", "serif", false);
    EXPECT_EQ(fViews.AbortedUpTo.size(), 4u);
}

// The first view a user sees: it shows from its top with its first font focused, also when the
// list was scrolled down in the view before and when the view's first reply had no fonts yet.
TEST_F(FontViewFrame, ANewViewShowsFromItsTopWithTheFirstFontFocused) {
    auto frame = Make();
    // Small enough that the 30 to 60 rows used below do not fit, so there is something to scroll.
    frame->resize(500, 300);
    frame->show();
    auto* widget = static_cast<QTreeView*>(frame->TreeWidgetControl());
    // Handling one event can post others, such as a layout followed by a scroll bar update, so the
    // queue is run several times before positions are read.
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    // Checks the tree's own state and the Qt widget's, since the two could disagree on focus or
    // scroll position. The fatal assertion leaves only this lambda, not the test, and it needs the
    // lambda to return nothing. aWhen tells which of the calls failed.
    auto firstRowShownAndFocused = [&](const char* aWhen) {
        settle();
        TVirtualFontTreeView& tree = frame->Treeview();
        ASSERT_GT(tree.FontCount(), 0u) << aWhen;
        const int32_t first = tree.Roots().front();
        EXPECT_EQ(tree.FocusedNode(), first) << aWhen;
        EXPECT_TRUE(tree.Node(first).Selected) << aWhen;
        EXPECT_EQ(tree.OffsetY(), 0) << aWhen;
        EXPECT_EQ(widget->verticalScrollBar()->value(), 0) << aWhen;
        // The point is in viewport coordinates, so this is the row really drawn at the top and not
        // merely the first in the model.
        EXPECT_EQ(TFontTreeModel::NodeOf(widget->indexAt(QPoint(1, 1))), first) << aWhen;
        EXPECT_EQ(TFontTreeModel::NodeOf(widget->currentIndex()), first) << aWhen;
    };

    frame->Controller().SetNamedView("Serif", "serif", false);
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(60)));
    firstRowShownAndFocused("first view");
    widget->verticalScrollBar()->setValue(widget->verticalScrollBar()->maximum());
    settle();
    // Makes sure the list did scroll; without an offset here the next check for zero would prove
    // nothing.
    ASSERT_GT(frame->Treeview().OffsetY(), 0);

    frame->Controller().SetNamedView("Sans", "sans", false);
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(40)));
    firstRowShownAndFocused("after a scrolled view");

    // The library is still being read: the view's first reply is empty, a later one brings fonts.
    frame->Controller().SetNamedView("Mono", "mono", false);
    // An empty reply is accepted like any other, but it has no font to focus. The view therefore
    // still counts as new when its first fonts arrive, although they come through a refresh, which
    // otherwise leaves focus and scrolling alone.
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, {}));
    EXPECT_EQ(frame->Treeview().FontCount(), 0u);
    frame->Controller().Refresh();
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(30)));
    firstRowShownAndFocused("fonts arriving after an empty reply");
    // From then on a refresh only updates: the user's scroll position stays.
    widget->verticalScrollBar()->setValue(5);
    settle();
    // The offset is read back instead of computed, because the scroll bar's value need not be in
    // the same unit.
    const int32_t offset = frame->Treeview().OffsetY();
    frame->Controller().Refresh();
    // One font more than before, so the tree really changes and the offset is not kept merely
    // because nothing happened.
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(31)));
    settle();
    EXPECT_EQ(frame->Treeview().OffsetY(), offset);
}

// Waits for the indicator rather than sleeping a fixed time, so that load only makes it later: the
// checks are that it never comes sooner than its threshold nor goes sooner than its minimum.
// QTest::qWaitFor and not QTRY_VERIFY, whose failure a gtest body would not see.
TEST_F(FontViewFrame, TheLoadingIndicatorShowsOnlyForRepliesSlowerThan400Ms) {
    // The frame's timers are coarse, which may fire up to 5% early.
    constexpr qint64 kShowAfterMs = 400 * 95 / 100, kHideAfterMs = 100 * 95 / 100;
    auto frame = Make();
    frame->resize(600, 400);
    frame->show();

    QElapsedTimer quick;
    // Started before the request, so the time measured can never be shorter than what the frame's
    // own timer has waited.
    quick.start();
    frame->Controller().SetNamedView("Quick", "quick", false);
    // Well below the 380 ms lower bound (400 * 95 / 100), so on an idle machine the reply below
    // comes before the indicator is due.
    QTest::qWait(250);
    if (frame->LoaderVisible()) {
        EXPECT_GE(quick.elapsed(), kShowAfterMs) << "shown for a quick reply";
    }
    const bool quickShown = frame->LoaderVisible(); // only when load held the test past the threshold
    Reply(*frame, fViews.Requests.back().Id, Fonts(1));
    if (!quickShown) {
        // With the 250 ms already waited this reaches at least 650 ms after the request, well past
        // the threshold. A timer that the reply had failed to stop would have shown the indicator
        // by now.
        QTest::qWait(400);
        EXPECT_FALSE(frame->LoaderVisible()) << "shown after a quick reply";
    }
    // Matters when the indicator did appear in the quick case: it has to be gone before the slow
    // case starts, or that wait would end at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->LoaderVisible(); }, 5000));
    EXPECT_EQ(frame->Controller().LoaderAction(), laLoaderHidden);

    QElapsedTimer slow;
    slow.start();
    frame->Controller().SetNamedView("Slow", "slow", false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->LoaderVisible(); }, 5000)) << "never shown";
    EXPECT_GE(slow.elapsed(), kShowAfterMs) << "shown too soon";
    Reply(*frame, fViews.Requests.back().Id, Fonts(1));
    // The reply alone must not hide the indicator; it stays for a minimum time so that it does not
    // merely flash. The lower bound checked below is 95 ms (100 * 95 / 100).
    EXPECT_TRUE(frame->LoaderVisible()) << "hidden at the reply";
    QElapsedTimer hide;
    hide.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame->LoaderVisible(); }, 5000)) << "never hidden";
    EXPECT_GE(hide.elapsed(), kHideAfterMs) << "hidden before its minimum";
    EXPECT_EQ(frame->Controller().LoaderAction(), laLoaderHidden);
}

// Builds the serialized notification for one font, with only its loaded flag set, in the form that
// UserDataChanged takes.
std::string LoadedChange(int32_t aFontId, bool aLoaded) {
    service::TChangeNotificationList list;
    list.Add(aFontId).SetLoaded(aLoaded);
    return list.Serialize();
}

// Finds a font's row by id, or returns nullptr if the tree does not show it. The result points
// into the tree's data, so the tests call this again after each reply instead of keeping the
// pointer.
const TFontInfoRow* Row(TFontViewFrame& aFrame, int32_t aFontId) {
    const TFontInfoRow* found = nullptr;
    TVirtualFontTreeView& tree = aFrame.Treeview();
    tree.WalkDisplayOrder([&](int32_t aNode) {
        const TTreeNode& node = tree.Node(aNode);
        // Only font nodes count, so a family node that refers to the same font is not taken for
        // its row. Info is tested before it is read.
        if (node.Kind == TNodeKind::nkFont && node.Info && node.Info->FontId == aFontId) found = node.Info;
    });
    return found;
}

// A reply read by the service before a change it announced must not take the change back, and a
// change for a font the tree does not show yet must reach its row once the reply brings it.
TEST_F(FontViewFrame, ChangesHeardWhileAViewIsOnItsWaySurviveItsReply) {
    auto frame = Make();
    frame->Controller().SetNamedView("All", "all", false);
    // The fonts in these replies are not marked as loaded, so a loaded row can only come from a
    // change the controller remembered and applied again after the reply.
    frame->Controller().UserDataChanged(LoadedChange(2, true)); // before the first reply: no rows yet
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(3)));
    ASSERT_TRUE(Row(*frame, 2));
    EXPECT_TRUE(Row(*frame, 2)->Loaded);

    frame->Controller().Refresh(); // a reload out while font 3 loads
    frame->Controller().UserDataChanged(LoadedChange(3, true));
    EXPECT_TRUE(Row(*frame, 3)->Loaded);
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(3))); // read before the load
    EXPECT_TRUE(Row(*frame, 3)->Loaded) << "the reply took the change back";

    // Two reloads out: the older reply still needs the change, the newer one ends the replay.
    frame->Controller().Refresh();
    frame->Controller().Refresh();
    frame->Controller().UserDataChanged(LoadedChange(1, true));
    ASSERT_TRUE(Reply(*frame, fViews.Requests[fViews.Requests.size() - 2].Id, Fonts(3)));
    EXPECT_TRUE(Row(*frame, 1)->Loaded);
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(3)));
    EXPECT_TRUE(Row(*frame, 1)->Loaded);

    // With nothing out, a newer reply is the service's word: old changes are not applied again.
    frame->Controller().Refresh();
    ASSERT_TRUE(Reply(*frame, fViews.Requests.back().Id, Fonts(3)));
    EXPECT_FALSE(Row(*frame, 1)->Loaded);
    EXPECT_FALSE(Row(*frame, 3)->Loaded);
}

TEST_F(FontViewFrame, TheCaptionDoublesAmpersandsAndKeepsPercentSigns) {
    auto frame = Make();
    // Shown as long as no view has been asked for.
    EXPECT_EQ(frame->Controller().PanelCaption(), "(No view selected)");
    // A single ampersand in Qt label or menu text marks a shortcut letter and is not drawn, so the
    // caption doubles it. The count in brackets reads "loading..." until the reply is in.
    frame->Controller().SetNamedView("A&B 50%", "ab", false);
    EXPECT_EQ(fCaptions.back(), "View > A&&B 50% (loading...)");
    Reply(*frame, fViews.Requests.back().Id, Fonts(3));
    EXPECT_EQ(fCaptions.back(), "View > A&&B 50% (3)");
    TGroupViewData group;
    group.GroupId = 7;
    // The name looks like a format string. It must come out unchanged, which fails if the name is
    // ever used as a format and not as an argument.
    frame->Controller().SetGroupView("%d fonts", group, false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(2));
    EXPECT_EQ(fCaptions.back(), "Group > %d fonts (2)");
    // The group shown renamed: the caption follows without asking for its fonts again.
    const size_t requests = fViews.Requests.size();
    // Still group 7, so the fonts on show stay valid and only the name differs. The count of 2 is
    // kept from the last reply.
    frame->Controller().SetGroupView("Titles", group, false);
    EXPECT_EQ(fCaptions.back(), "Group > Titles (2)");
    EXPECT_EQ(fViews.Requests.size(), requests);
    // The third argument becomes the second part of the caption, after the view's name.
    frame->Controller().SetCompileView("Smart", "[fields]\r\n", "Bold", false);
    EXPECT_EQ(frame->Controller().Caption(), "Smart > Bold");
}

TEST_F(FontViewFrame, InstallingAskedFontsConfirmsType1AndSendsOneSmartBatch) {
    auto frame = Make();
    frame->Controller().SetNamedView("All", "all", false);
    // 120 fonts of which fonts 1 and 2 are Type 1: the confirmation names both numbers, 120 in its
    // caption and 2 in its question.
    Reply(*frame, fViews.Requests.back().Id, Fonts(120, 2));
    SelectAll(*frame);
    // The order matters: the count is checked first, then the legacy format is confirmed, and only
    // then does anything go out. An install is sent as foInstallSmart, which is the 1 in "send 1",
    // with all ids in one batch.
    frame->PerformSelectedFontsOperation(service::foInstall);
    ASSERT_EQ(fLog.size(), 3u);
    EXPECT_EQ(fLog[0], "verify 120");
    EXPECT_EQ(fLog[1], "activatelegacy|Confirm install 120 fonts|You are about to install 2 Type 1 fonts. This "
                       "font format is considered legacy, so if possible we recommend to use an alternative "
                       "OpenType font. Do you still want to continue?");
    EXPECT_EQ(fLog[2], "send 1");
    ASSERT_EQ(fSent.size(), 1u);
    EXPECT_EQ(fSent[0].Operation, service::foInstallSmart);
    EXPECT_EQ(fSent[0].Ids.size(), 120u);

    // Declined: nothing goes out.
    fLog.clear();
    // Every question is now answered with no, and fSent must keep the single entry from the
    // install above.
    fAgree = false;
    frame->PerformSelectedFontsOperation(service::foLoad);
    EXPECT_EQ(fSent.size(), 1u);
}

TEST_F(FontViewFrame, HTMLExportIsGivenTheSelectionAndListsAllOrSelectedFonts) {
    auto frame = Make();
    frame->Controller().SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(4));
    bool first = true;
    // The walk visits all nodes and is not stopped early, so a flag limits the selection to the
    // first font node. Other kinds of node are passed over.
    frame->Treeview().WalkDisplayOrder([&](int32_t aNode) {
        if (first && frame->Treeview().Node(aNode).Kind == TNodeKind::nkFont) {
            frame->Treeview().SetSelected(aNode, true);
            first = false;
        }
    });
    fLog.clear();
    frame->ShowHTMLExport();
    ASSERT_EQ(fLog.size(), 1u);
    // One font selected, four in the full list and one in the selected list.
    EXPECT_EQ(fLog[0], "html 1 4 1");
}

TEST_F(FontViewFrame, UninstallFlushesTheCacheFirstAndTooManyFontsAreRefused) {
    auto frame = Make();
    frame->Controller().SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(3));
    SelectAll(*frame);
    frame->PerformSelectedFontsOperation(service::foUninstall);
    // The cache has to be flushed before the service is told to uninstall. The log holds both
    // calls in sequence, so swapping them fails here.
    EXPECT_EQ(fLog, (std::vector<std::string>{"verify 3", "flush 3", "send 4"}));
    fLog.clear();
    frame->PerformSelectedFontsOperation(service::foIgnoreFromLX);
    EXPECT_EQ(fLog, (std::vector<std::string>{"verify 3", "send 5"})) << "no flush for ignoring";

    fLog.clear();
    // One more than the limit. The same id is repeated because only the number of entries matters
    // to the check.
    foundation::TCardinalList many(5001, 1);
    frame->PerformSelectedFontsOperationEx(service::foInstall, many);
    EXPECT_EQ(fLog.back(), "Cannot install more than 5000 fonts at once");
    // Still the two batches from above, uninstalling and ignoring; the refused one was not sent.
    // The empty list that follows must not go out either.
    EXPECT_EQ(fSent.size(), 2u);
    frame->PerformSelectedFontsOperationEx(service::foInstall, {});
    EXPECT_EQ(fSent.size(), 2u);
}

TEST_F(FontViewFrame, AOneFontBatchAsksAndFlushesForThatFontOnlyAndABatchThatCannotGoOutIsReported) {
    auto frame = Make();
    frame->Controller().SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(3, 1)); // font 1 is Type 1
    SelectAll(*frame);
    // A state icon's toggle on font 3 while all three are selected.
    fLog.clear();
    // The given list counts and not the selection. Font 1 is selected and is Type 1, so a frame
    // that looked at the selection would ask for confirmation here and log "verify 3".
    frame->PerformSelectedFontsOperationEx(service::foInstall, {3});
    EXPECT_EQ(fLog, (std::vector<std::string>{"verify 1", "send 1"})) << "font 3 is no Type 1 font";
    fLog.clear();
    frame->PerformSelectedFontsOperationEx(service::foUninstall, {3});
    EXPECT_EQ(fLog, (std::vector<std::string>{"verify 1", "flush 1", "send 4"}));

    fLog.clear();
    // A send can fail in two ways, by throwing or by returning -1. Neither may escape to the user
    // interface; both end in an error message, and the exception's text is added when there is
    // one.
    fSendFails = true;
    frame->PerformSelectedFontsOperationEx(service::foLoad, {2});
    ASSERT_EQ(fLog.size(), 2u);
    EXPECT_EQ(fLog[1], "error The fonts could not be handed to the font service: no connection");
    fSendFails = false;
    fSendResult = -1;
    fLog.clear();
    frame->PerformSelectedFontsOperationEx(service::foLoad, {2});
    EXPECT_EQ(fLog.back(), "error The fonts could not be handed to the font service. Please try again.");
}

TEST(FontExport, UnknownFontsWithEqualCleanedNamesGetNumbers) {
    const std::string folder = ::testing::TempDir() + "fontexport";
    // Clears what an interrupted earlier run may have left, since a file already there would
    // change the numbers expected below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The check is passed in as a function, so the name is chosen by asking it about each full
    // path.
    auto exists = [](const std::string& aPath) { return std::filesystem::exists(aPath); };
    // Spaces at the ends and the colon are removed, so " Name: " becomes "Name".
    const std::string first = UniqueExportFileName(folder, " Name: ", ftOpenTypeTT, exists);
    EXPECT_EQ(first, folder + "/Name.ttf");
    // The temporary stream is closed at the end of this statement, so the file exists when the
    // next name is chosen. "Name?" also cleans to "Name", which is now taken, and so becomes
    // "Name1".
    std::ofstream(first) << "x";
    EXPECT_EQ(UniqueExportFileName(folder, "Name?", ftOpenTypeTT, exists), folder + "/Name1.ttf");
    // Nothing is left of this name after cleaning, so "file" is used in its place. The extension
    // follows the font type: ttf, otf, or pfm for PostScript.
    EXPECT_EQ(UniqueExportFileName(folder, "*?|", ftOpenTypeCFF, exists), folder + "/file.otf");
    EXPECT_EQ(UniqueExportFileName(folder, "x", ftPostScript, exists), folder + "/x.pfm");
    std::filesystem::remove_all(folder);
}

TEST_F(FontViewFrame, OpenContainingFolderHandsTheFileManagerOneArgument) {
    auto frame = Make();
    // The same file twice must open its folder once, and the space in the path must reach the file
    // manager as part of a single unquoted argument.
    fPaths = {"/data/my fonts/a b.ttf", "/data/my fonts/a b.ttf"};
    frame->OpenContainingFolder();
    EXPECT_EQ(fLaunched, std::vector<std::string>{"/data/my fonts"});

    // A PostScript pair opens the folder of its metrics file; a font of the fonts folder opens it.
    std::string fonts = platform::InstalledFontsFolder();
    while (fonts.size() > 1 && fonts.back() == '/') fonts.pop_back();
    // The two files of a PostScript font come as one entry separated by a bar, with the metrics
    // file first.
    fPaths = {fonts + "/x.pfm|" + fonts + "/x.pfb"};
    frame->OpenContainingFolder();
    EXPECT_EQ(fLaunched.back(), fonts);

    fPaths.clear();
    frame->OpenContainingFolder();
    EXPECT_EQ(fLog.back(), "warning The font has no known file locations. If you wish to inspect the font file, "
                           "right click the font to export it.");
    fHavePaths = false;
    frame->OpenContainingFolder();
    EXPECT_EQ(fLog.back(), "warning Cannot locate folder information right now. Please try again.");
    // Only the two launches from before: neither warning was accompanied by an attempt to open a
    // folder.
    EXPECT_EQ(fLaunched.size(), 2u);

    // Without a file manager to open the folder, the user is told so.
    fHavePaths = true;
    fLaunches = false;
    fPaths = {"/data/my fonts/a b.ttf"};
    frame->OpenContainingFolder();
    EXPECT_EQ(
        fLog.back(),
        "warning The folder /data/my fonts could not be shown: no file manager is installed to open it.");
}

TEST(FontViewPreviews, Base64IsWrittenIn76CharacterCrLfLinesAndReadBack) {
    std::vector<uint8_t> bytes(200);
    // The product wraps at 256. As 7 is odd, the 200 values are all different, so a swapped or
    // lost byte shows up when the text is read back.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    const std::string text = Base64Lines(bytes);
    // 200 bytes make 268 characters. The first line fills positions 0 to 75 with its line end at
    // 76, the second fills 78 to 153, and so the next line end is found at 154.
    EXPECT_EQ(text.substr(76, 2), "\r\n");
    EXPECT_EQ(text.find("\r\n", 78), 154u);
    EXPECT_EQ(Base64Decode(text), bytes);
    // Two bytes fill three characters and need one padding sign. A text shorter than a line gets
    // no line end.
    EXPECT_EQ(Base64Lines({'M', 'a'}), "TWE=");
}

TEST_F(FontViewFrame, ToolbarFollowsPreviewAndCategorySettings) {
    auto frame = Make();
    frame->ToggleFontPreview();
    EXPECT_TRUE(frame->ListAction("acPreviewToggle")->isChecked());
    // The size box is of no use while the preview action is checked, so the two states must change
    // together.
    EXPECT_FALSE(frame->PreviewSizeCombo()->isEnabled());
    frame->SetCategory(ckFoundry);
    EXPECT_TRUE(frame->ListAction("acCatFoundry")->isChecked());
    EXPECT_TRUE(frame->ListAction("acCatExpand")->isEnabled());
    // Without a category there is nothing to expand, so the expand action is disabled along with
    // clearing the foundry check mark.
    frame->SetCategory(ckNone);
    EXPECT_FALSE(frame->ListAction("acCatFoundry")->isChecked());
    EXPECT_FALSE(frame->ListAction("acCatExpand")->isEnabled());
    // Empty text must neither fail nor give a size of zero; the size is 14 afterwards.
    frame->ApplyPreviewSize("");
    EXPECT_EQ(frame->Treeview().PreviewSize(), 14);
    frame->ApplyPreviewSize("36");
    EXPECT_EQ(frame->Treeview().PreviewSize(), 36);
}

// ---- printing

TEST_F(FontViewFrame, PrintingAnEmptyViewSaysSoAndAsksNothing) {
    auto frame = Make();
    int asked = 0;
    // The comma operator counts the call and then answers no. Should the frame ask in spite of the
    // empty view, the count shows it and nothing is printed.
    frame->AskPrintOptions = [&](bool, TPrintOptions&, bool&) { return ++asked, false; };
    frame->ShowPrint();
    frame->ShowPrintPreview();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(fLog, std::vector<std::string>(2, "error No fonts available. Please select a view or group that "
                                                "contains fonts and try again."));
}

TEST_F(FontViewFrame, PrintPreviewShowsTheChosenFontsOnePerPage) {
    auto frame = Make();
    frame->Controller().SetNamedView("All", "all", false);
    Reply(*frame, fViews.Requests.back().Id, Fonts(4));
    TVirtualFontTreeView& tree = frame->Treeview();
    int selected = 0;
    // Selects the first two nodes in display order, which are the two fonts the first preview is
    // expected to show.
    tree.WalkDisplayOrder([&](int32_t aNode) {
        if (selected < 2) tree.SetSelected(aNode, true), ++selected;
    });
    std::vector<bool> printFlags;
    bool includeAll = false;
    // Takes the place of the options dialog. includeAll is captured by reference, so changing it
    // between the two previews changes the answer without setting the hook again.
    frame->AskPrintOptions = [&](bool aPrint, TPrintOptions& aOptions, bool& aIncludeAllFonts) {
        printFlags.push_back(aPrint);
        aOptions = poFontInformation;
        aIncludeAllFonts = includeAll;
        return true;
    };
    // The preview is modal: look at it, then close it without printing.
    std::vector<std::string> shown;
    // Has to be called before ShowPrintPreview, which does not return while the modal window is
    // open. The zero timer fires once that window's event loop runs, notes the title and page
    // text, and rejects the form so that the call can return.
    auto closeSoon = [&] {
        QTimer::singleShot(0, [&] {
            auto* preview = qobject_cast<TPreviewForm*>(QApplication::activeModalWidget());
            if (!preview) return;
            shown.push_back(preview->windowTitle().toStdString() + " " + preview->edPrintPreviewPages->text().toStdString());
            preview->reject();
        });
    };
    closeSoon();
    frame->ShowPrintPreview();
    includeAll = true;
    closeSoon();
    frame->ShowPrintPreview();
    // False both times: the options were asked for a preview and not for printing.
    EXPECT_EQ(printFlags, (std::vector<bool>{false, false}));
    // One page for each font: two pages for the selected fonts, four once all fonts are included.
    EXPECT_EQ(shown, (std::vector<std::string>{"Print Preview 1 of 2", "Print Preview 1 of 4"}));
    EXPECT_TRUE(fLog.empty());
}

} // namespace

// ---- group membership, tags and dropped files

class FontViewFrameGroups : public FontViewFrame {
protected:
    // A frame showing aGroup with fonts 1 to 4 and fonts 2 and 3 selected; its hooks log.
    std::unique_ptr<TFontViewFrame> MakeInGroup(const TGroupViewData& aGroup) {
        // The group hooks only write to fLog. A line has the action, the group or "source>target",
        // " rec" if subgroups are included, and then the font ids, as in "move 17>32 rec:2,3".
        auto frame = Make();
        TFontGroupHooks hooks;
        hooks.AddToGroup = [this](uint32_t aGroup, const foundation::TCardinalList& aIds) {
            fLog.push_back("add " + std::to_string(aGroup) + ":" + aIds.ToCommaSeparated());
        };
        hooks.MoveToGroup = [this](uint32_t aSource, uint32_t aDest, bool aRecursive,
                                   const foundation::TCardinalList& aIds) {
            fLog.push_back("move " + std::to_string(aSource) + ">" + std::to_string(aDest) +
                           (aRecursive ? " rec:" : ":") + aIds.ToCommaSeparated());
        };
        hooks.DelFromGroup = [this](uint32_t aGroup, bool aRecursive, const foundation::TCardinalList& aIds) {
            fLog.push_back("remove " + std::to_string(aGroup) + (aRecursive ? " rec:" : ":") + aIds.ToCommaSeparated());
        };
        hooks.CopyIntoFolder = [this](const foundation::TCardinalList& aIds, uint32_t aGroup) {
            fLog.push_back("copy files " + std::to_string(aGroup) + ":" + aIds.ToCommaSeparated());
        };
        hooks.SelectedGroupPath = [this](std::string& aPath) {
            aPath = fGroupPath;
            // An empty path stands for a groups panel without a selection, which is reported by
            // returning false.
            return !fGroupPath.empty();
        };
        frame->SetGroupHooks(std::move(hooks));
        // Id 0 means no group here: the frame then shows a plain named view, which the tests use
        // as the case outside any group.
        if (aGroup.GroupId != 0)
            frame->Controller().SetGroupView("G", aGroup, false);
        else
            frame->Controller().SetNamedView("All", "all", false);
        Reply(*frame, fViews.Requests.back().Id, Fonts(4));
        TVirtualFontTreeView& tree = frame->Treeview();
        // The reply has already selected the first font, which would otherwise be part of the
        // selection together with fonts 2 and 3.
        tree.ClearSelection();
        tree.WalkDisplayOrder([&](int32_t aNode) {
            const TTreeNode& node = tree.Node(aNode);
            if (node.Info && (node.Info->FontId == 2 || node.Info->FontId == 3)) tree.SetSelected(aNode, true);
        });
        // Drops what building the frame logged. It also drops the lines of frames made earlier, so
        // a test with two frames has to make both before it does what it checks.
        fLog.clear();
        return frame;
    }
    static TGroupViewData Group(uint32_t aId, bool aKeepInSync = false, bool aNetworked = false,
                                bool aRecursive = false) {
        TGroupViewData group;
        group.GroupId = aId;
        group.KeepInSync = aKeepInSync;
        group.Networked = aNetworked;
        group.Recursive = aRecursive;
        return group;
    }
    TCtrlActions Supported(TFontViewFrame& aFrame) {
        TCtrlActions actions;
        aFrame.GetSupportedActions(actions);
        return actions;
    }
    // Returns whether the frame took the action as its own, which is not the same as having done
    // something: a paste into a network folder is handled but changes nothing.
    bool Do(TFontViewFrame& aFrame, TCtrlAction aAction) {
        bool handled = false;
        aFrame.DoSupportedAction(aAction, handled);
        return handled;
    }
    std::string fGroupPath;
};

TEST_F(FontViewFrameGroups, CopyAndCutPutTheSelectionOnTheClipboardAndPasteIsOfferedOnlyInLocalGroups) {
    // The clipboard is shared by the whole process, so fonts left there by another test would make
    // paste available too early.
    QApplication::clipboard()->setText("nothing of ours");
    auto source = MakeInGroup(Group(17));
    EXPECT_TRUE(Supported(*source).Contains(caCut));
    EXPECT_FALSE(Supported(*source).Contains(caPaste)) << "the clipboard holds no fonts";
    EXPECT_TRUE(Do(*source, caCut));
    foundation::TCardinalList ids;
    int32_t action = 0;
    uint32_t from = 0;
    // Reads back all that a paste needs: the ids, whether they were cut or copied, and the group
    // they came from, which a move needs as its source.
    LX4ClipBoard().PasteGetGroupFonts(ids, action, from);
    EXPECT_EQ(ids, (foundation::TCardinalList{2, 3}));
    EXPECT_EQ(action, gfaCut);
    EXPECT_EQ(from, 17u);
    EXPECT_TRUE(Supported(*source).Contains(caPaste));

    EXPECT_FALSE(Supported(*MakeInGroup(Group(0))).Contains(caPaste)) << "no group shown";
    EXPECT_FALSE(Supported(*MakeInGroup(Group(0))).Contains(caCut));
    // A group that is kept in sync and networked allows neither paste nor cut, while the same
    // group without the network flag, as below, does allow paste.
    EXPECT_FALSE(Supported(*MakeInGroup(Group(9, true, true))).Contains(caPaste)) << "a network folder";
    EXPECT_FALSE(Supported(*MakeInGroup(Group(9, true, true))).Contains(caCut));
    EXPECT_TRUE(Supported(*MakeInGroup(Group(9, true))).Contains(caPaste));

    auto view = MakeInGroup(Group(0));
    EXPECT_TRUE(Do(*view, caCopy));
    LX4ClipBoard().PasteGetGroupFonts(ids, action, from);
    EXPECT_EQ(ids, (foundation::TCardinalList{2, 3}));
    EXPECT_EQ(action, gfaCopy);
    // Copied from a view and not a group, so there is no source group and the id is 0.
    EXPECT_EQ(from, 0u);
}

TEST_F(FontViewFrameGroups, PasteAddsCopiesIntoFoldersMovesCutsAndRefreshesButNotInNetworkFolders) {
    const struct {
        const char* Why;
        TGroupViewData Target;
        bool Cut;
        std::string Expected; // "" for nothing
    } cases[] = {
        {"copy into a virtual group", Group(30), false, "add 30:2,3"},
        {"copy into a library folder", Group(31, true), false, "copy files 31:2,3"},
        {"cut into a recursive group", Group(32, false, false, true), true, "move 17>32 rec:2,3"},
        {"cut into a library folder", Group(33, true), true, "move 17>33:2,3"},
        {"copy into a network folder", Group(34, true, true), false, ""},
        {"cut into a network folder", Group(35, true, true), true, ""},
    };
    for (const auto& c : cases) {
        // The fonts always come from group 17, which is why the moves read "17>". Only a cut uses
        // the source; a copy adds the fonts or copies their files and leaves group 17 as it is.
        auto source = MakeInGroup(Group(17));
        Do(*source, c.Cut ? caCut : caCopy);
        auto target = MakeInGroup(c.Target);
        // Taken after both frames have sent their own requests to the shared source, so one more
        // request can only be the refresh after the paste.
        const size_t requests = fViews.Requests.size();
        EXPECT_TRUE(Do(*target, caPaste)) << c.Why;
        if (c.Expected.empty()) {
            EXPECT_TRUE(fLog.empty()) << c.Why;
            EXPECT_EQ(fViews.Requests.size(), requests) << c.Why << ": no refresh";
        } else {
            EXPECT_EQ(fLog, std::vector<std::string>{c.Expected}) << c.Why;
            ASSERT_EQ(fViews.Requests.size(), requests + 1) << c.Why << ": the group is asked again";
            EXPECT_EQ(fViews.Requests.back().Kind, "group");
        }
    }
}

TEST_F(FontViewFrameGroups, TheDeleteDialogsChoiceDeletesOrRemovesFromTheShownGroup) {
    const struct {
        TGroupViewData Shown;
        int Choice;
        std::string Expected;
    } cases[] = {
        {Group(0), service::foDeleteFromAll, "send 8"},
        {Group(12, true), service::foDeleteSelRes, "send 9"},
        {Group(12, true, false, true), service::foDeleteSelResRec, "send 10"},
        {Group(12), service::foRemoveFromGroup, "remove 12:2,3"},
        {Group(12, false, false, true), service::foRemoveFromGroupRec, "remove 12 rec:2,3"},
        {Group(12), -1, ""},
    };
    for (const auto& c : cases) {
        auto frame = MakeInGroup(c.Shown);
        // The fixture lives through all cases of the loop, so what the previous case left must be
        // cleared, or an old batch or group could satisfy the checks.
        fSent.clear();
        fOffered = {};
        fDeleteChoice = c.Choice;
        EXPECT_TRUE(Do(*frame, caDelete));
        EXPECT_EQ(fOffered.GroupId, c.Shown.GroupId) << "the dialog offers what the view shows";
        EXPECT_EQ(fOffered.KeepInSync, c.Shown.KeepInSync);
        EXPECT_EQ(fOffered.Recursive, c.Shown.Recursive);
        std::vector<std::string> sends;
        // Keeps only lines that start with send or remove. Checks, questions and cache flushes may
        // be logged as well, but are not what this test is about.
        for (const std::string& line : fLog)
            if (line.rfind("send", 0) == 0 || line.rfind("remove", 0) == 0) sends.push_back(line);
        EXPECT_EQ(sends, c.Expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Expected})
            << c.Choice;
        if (c.Choice == service::foDeleteSelRes || c.Choice == service::foDeleteSelResRec) {
            ASSERT_EQ(fSent.size(), 1u);
            // Deleting from a group's folder needs to know which group, so the batch carries the
            // id of the group shown.
            EXPECT_EQ(fSent[0].Groups, std::vector<uint32_t>{12});
        }
    }
}

TEST_F(FontViewFrameGroups, TagStatusCountsSelectedFontsAndInvalidatingResolvesAgain) {
    auto frame = MakeInGroup(Group(0));
    TVirtualFontTreeView& tree = frame->Treeview();
    // Fonts 2 and 3 are selected: 2 carries tags 5 and 6, 3 carries 5 (listed twice) and 7.
    const std::map<int32_t, std::string> tags = {{1, "6"}, {2, "5,6"}, {3, "5,7,5"}, {4, ""}};
    tree.WalkDisplayOrder([&](int32_t aNode) {
        const TTreeNode& node = tree.Node(aNode);
        // Writes the raw tag ids into the rows, as text that has yet to be resolved.
        if (node.Info) node.Info->TagString = tags.at(node.Info->FontId);
    });
    int resolved = 0;
    // The text goes in as ids and comes out as names, while the ids are returned in the list. The
    // counter shows how many rows were resolved.
    tree.CellContext().IdsToStrings = [&](std::string& aText, foundation::TCardinalList& aIds) {
        ++resolved;
        aIds.FromCommaSeparated(aText);
        aText = "names of " + aText;
        return false;
    };
    TTagList list;
    for (int32_t id : {5, 6, 7, 8}) list.Add(new TTagListEntry(id, "t" + std::to_string(id), 0));
    frame->GetTagStatus(list);
    // State is 2 if all selected fonts carry the tag, 1 if some do and 0 if none does. Tag 5
    // occurs three times on two fonts, so fonts must be counted and not occurrences.
    EXPECT_EQ(int(list.GetItemByTagId(5)->State), 2) << "all selected fonts";
    EXPECT_EQ(int(list.GetItemByTagId(6)->State), 1) << "some: font 1 is not selected";
    EXPECT_EQ(int(list.GetItemByTagId(7)->State), 1);
    EXPECT_EQ(int(list.GetItemByTagId(8)->State), 0);
    EXPECT_EQ(resolved, 2) << "only the selected rows resolve";

    // Resolved rows are not resolved again until the panel invalidates them.
    frame->GetTagStatus(list);
    EXPECT_EQ(resolved, 2);
    // Font 2 now carries only tag 7. With font 3 still on 5 and 7, tag 7 rises from some to all
    // and tag 5 falls from all to some, once both rows are resolved again.
    tree.WalkDisplayOrder([&](int32_t aNode) {
        const TTreeNode& node = tree.Node(aNode);
        if (node.Info && node.Info->FontId == 2) node.Info->TagString = "7";
    });
    frame->InvalidateTags();
    frame->GetTagStatus(list);
    EXPECT_EQ(resolved, 4);
    EXPECT_EQ(int(list.GetItemByTagId(5)->State), 1);
    EXPECT_EQ(int(list.GetItemByTagId(7)->State), 2);

    // Nothing selected: no tag is carried.
    tree.ClearSelection();
    frame->GetTagStatus(list);
    // Zero carriers among zero selected fonts must give 0, and not 2 because the two numbers are
    // equal.
    EXPECT_EQ(int(list.GetItemByTagId(7)->State), 0);
}

TEST_F(FontViewFrameGroups, DroppedFilesGoToTheSelectedGroupsFolderOnlyInAGroupView) {
    // Both frames are made before the first drop, because making a frame clears the log.
    auto group = MakeInGroup(Group(31, true));
    auto view = MakeInGroup(Group(0));
    fGroupPath = "/home/user/fonts/display/";
    group->FileDrop({"/tmp/a.ttf", "/tmp/b.otf"});
    // The path is still set, but this frame shows no group, so the files are handed on without a
    // folder.
    view->FileDrop({"/tmp/a.ttf"});
    fGroupPath.clear(); // the groups panel has no selection
    group->FileDrop({"/tmp/a.ttf"});
    EXPECT_EQ(fLog, (std::vector<std::string>{"drop 2 into '/home/user/fonts/display/'", "drop 1 into ''",
                                              "drop 1 into ''"}));
}
