// The font list's request/reply controller without widgets: superseded requests, which reply
// rebuilds the tree, the indicator's states, the caption and the views panel's refresh.
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/panel/fontviewcontroller.h"
#include "app/fontlist/tests/fixtureview.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace app;
using app::testing::TFont;

namespace {

class TRecordingViews : public IFontViewSource {
public:
    int32_t RequestActiveView(TViewGeneratorReadyCallBack) override { return Add("active"); }
    int32_t RequestNamedView(TViewGeneratorReadyCallBack, const std::string& aName) override {
        return Add("named " + aName);
    }
    int32_t RequestGroupView(TViewGeneratorReadyCallBack, int32_t aGroupId, bool) override {
        return Add("group " + std::to_string(aGroupId));
    }
    int32_t CompileView(const std::string& aName, const std::string&, TViewGeneratorReadyCallBack) override {
        return Add("compile " + aName);
    }
    void AbortRequests(const TViewGeneratorReadyCallBack&) override { Log.push_back("abort"); }
    int32_t Add(const std::string& aWhat) {
        Log.push_back(aWhat);
        return ++fNext;
    }
    std::vector<std::string> Log;

private:
    int32_t fNext = 0;
};

std::vector<TFont> Fonts(int aCount) {
    std::vector<TFont> fonts;
    for (int i = 1; i <= aCount; ++i) {
        TFont font;
        font.Id = i;
        font.Family = i;
        font.FamilyName = "Family " + std::to_string(i);
        font.Type = 2;
        fonts.push_back(font);
    }
    return fonts;
}

bool Answer(TFontViewController& aController, int32_t aId, const std::vector<TFont>& aData,
            const std::vector<TFont>& aInfo) {
    TLettrixViewGeneratorReadyParms parms(nullptr, "", aId);
    const std::string data = app::testing::FontDataGrid(aData), info = app::testing::InfoRows(aInfo);
    parms.StaticSet()->DeSerialize(data.data(), data.size());
    parms.DynamicSet()->DeSerialize(info.data(), uint32_t(info.size()));
    bool accepted = false;
    aController.ViewReady(parms, accepted);
    if (accepted) {
        parms.TakeStaticSet().release();
        parms.TakeDynamicSet().release();
    }
    return accepted;
}

bool Answer(TFontViewController& aController, int32_t aId, int aFonts) {
    return Answer(aController, aId, Fonts(aFonts), Fonts(aFonts));
}

struct FontViewController : ::testing::Test {
    TRecordingViews Views;
    TVirtualFontTreeView Tree;
    std::vector<std::string> Events;
    std::chrono::steady_clock::time_point Clock =
        std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    std::vector<int> Delays; // what LibraryRefreshLater was asked for
    std::unique_ptr<TFontViewController> Make() {
        TFontViewControllerHooks hooks;
        hooks.Now = [this] { return Clock; };
        hooks.LibraryRefreshLater = [this](int aDelayMs) { Delays.push_back(aDelayMs); };
        hooks.LoaderActionChanged = [this](TLoaderAction a) {
            Events.push_back("loader " + std::to_string(int(a)));
        };
        hooks.CaptionChanged = [this](const std::string& c) { Events.push_back("caption " + c); };
        hooks.SelectionChanged = [this] { Events.push_back("selection"); };
        hooks.RefreshViewsPanel = [this] { Events.push_back("views panel"); };
        return std::make_unique<TFontViewController>(&Views, Tree, std::move(hooks));
    }
};

TEST_F(FontViewController, AnotherViewDropsTheRepliesStillOutAndOnlyTheNewestRebuildsTheTree) {
    auto controller = Make();
    controller->SetNamedView("All", "all", false);
    controller->SetGroupView("Headings", {7, false, false, false}, false);
    EXPECT_EQ(Views.Log, (std::vector<std::string>{"abort", "named all", "abort", "group 7"}));
    EXPECT_EQ(controller->ViewStyle(), cvsGroup);
    EXPECT_EQ(controller->Caption(), "Group > Headings");
    EXPECT_EQ(Events.back(), "caption Group > Headings (loading...)");
    EXPECT_EQ(controller->LoaderAction(), laLoaderPreShow);

    EXPECT_FALSE(Answer(*controller, 1, 5)) << "the superseded reply is turned away";
    EXPECT_EQ(Tree.FontCount(), 0u);
    Events.clear();
    EXPECT_TRUE(Answer(*controller, 2, 3));
    EXPECT_EQ(Tree.FontCount(), 3u);
    EXPECT_EQ(Events,
              (std::vector<std::string>{"selection", "loader " + std::to_string(int(laLoaderPreHide))}));
    controller->LoaderTimer();
    EXPECT_EQ(controller->LoaderAction(), laLoaderHidden);

    // The same group again asks nothing; a refresh asks again without dropping anything.
    Views.Log.clear();
    controller->SetGroupView("Headings", {7, false, false, false}, false);
    EXPECT_TRUE(Views.Log.empty());
    controller->Refresh();
    EXPECT_EQ(Views.Log, (std::vector<std::string>{"group 7"}));
}

TEST_F(FontViewController,
       ACompiledViewRefreshesTheViewsPanelOnceItsReplyArrivesAndCaptionsDoubleAmpersands) {
    auto controller = Make();
    controller->SetCompileView("Fish & Chips", "[fields]\r\n", "Bold", true);
    EXPECT_EQ(controller->Caption(), "Fish & Chips > Bold");
    EXPECT_EQ(controller->PanelCaption(), "Fish && Chips > Bold (loading...)");
    Events.clear();
    EXPECT_TRUE(Answer(*controller, 1, 2));
    EXPECT_EQ(Events.front(), "views panel");
    controller->FontCountChanged(2);
    EXPECT_EQ(controller->PanelCaption(), "Fish && Chips > Bold (2)");
}

// While a catalogue is built the service announces a library change several times a second: the view
// shown is read again at most every 2 s, never twice at once, and once more after the last change.
TEST_F(FontViewController, LibraryChangesReadTheViewAgainAtMostEveryTwoSecondsAndOnceAfterTheLast) {
    using std::chrono::milliseconds;
    auto controller = Make();
    controller->SetNamedView("All", "all", false);
    ASSERT_TRUE(Answer(*controller, 1, 3));
    Views.Log.clear();

    // Ten changes in a second while the first refresh is out: one request.
    for (int i = 0; i < 10; ++i) {
        controller->LibraryChanged();
        Clock += milliseconds(100);
    }
    EXPECT_EQ(Views.Log, (std::vector<std::string>{"named all"}));
    EXPECT_TRUE(Delays.empty());
    // Its reply arrives 1 s after it was asked for: the changes heard meanwhile wait the rest of 2 s.
    ASSERT_TRUE(Answer(*controller, 2, 4));
    EXPECT_EQ(Tree.FontCount(), 4u);
    ASSERT_EQ(Delays, (std::vector<int>{1000}));
    controller->LibraryChanged();
    EXPECT_EQ(Views.Log.size(), 1u) << "no second read within 2 s";
    Clock += milliseconds(1000);
    controller->LibraryRefreshTimer();
    EXPECT_EQ(Views.Log, (std::vector<std::string>{"named all", "named all"}));
    ASSERT_TRUE(Answer(*controller, 3, 5));
    // Nothing heard since: no more reads.
    Delays.clear();
    Clock += milliseconds(5000);
    controller->LibraryRefreshTimer();
    EXPECT_EQ(Views.Log.size(), 2u);

    // A change 3 s after the last read is read at once; one 500 ms later waits 1.5 s.
    controller->LibraryChanged();
    EXPECT_EQ(Views.Log.size(), 3u);
    ASSERT_TRUE(Answer(*controller, 4, 5));
    Clock += milliseconds(500);
    controller->LibraryChanged();
    EXPECT_EQ(Views.Log.size(), 3u);
    EXPECT_EQ(Delays, (std::vector<int>{1500}));

    // Another view shown meanwhile reads the library as it is: the waiting refresh is dropped.
    controller->SetGroupView("Headings", {7, false, false, false}, false);
    Views.Log.clear();
    Clock += milliseconds(2000);
    controller->LibraryRefreshTimer();
    EXPECT_TRUE(Views.Log.empty());
}

// Most library changes while a catalogue is built touch other fonts than the view's: a refresh
// whose reply holds the rows shown leaves the tree as it is; any other value, in the font data or
// in a row's user data, or another row count, rebuilds it.
TEST_F(FontViewController, ALibraryRefreshWhoseReplyHoldsTheRowsShownLeavesTheTreeAlone) {
    using std::chrono::seconds;
    auto controller = Make();
    controller->SetNamedView("All", "all", false);
    ASSERT_TRUE(Answer(*controller, 1, 3));
    int builds = 0;
    Tree.OnStructureChanged = [&builds] { ++builds; };
    controller->LibraryChanged();
    EXPECT_EQ(controller->PanelCaption(), "View > All (loading...)");
    ASSERT_TRUE(Answer(*controller, 2, 3));
    EXPECT_EQ(builds, 0) << "not built again";
    EXPECT_EQ(controller->PanelCaption(), "View > All (3)");
    EXPECT_EQ(controller->LoaderAction(), laLoaderPreHide);

    std::vector<TFont> rated = Fonts(3), renamed = Fonts(3), newer = Fonts(3);
    rated[1].Rating = 4;
    renamed[2].FamilyName = "Family 3b";
    newer[0].Version = 1001;
    const struct {
        const char* What;
        std::vector<TFont> Data, Info;
    } changes[] = {{"a row's user data", Fonts(3), rated},
                   {"a longer text", renamed, renamed},
                   {"a number kept beside the row", newer, newer},
                   {"a row more", Fonts(4), Fonts(4)}};
    int32_t id = 2;
    for (const auto& change : changes) {
        Clock += seconds(3);
        controller->LibraryChanged();
        ASSERT_TRUE(Answer(*controller, ++id, change.Data, change.Info)) << change.What;
        EXPECT_GT(builds, 0) << change.What;
        EXPECT_EQ(Tree.FontCount(), change.Data.size()) << change.What;
        builds = 0;
    }
    // A refresh the user asked for builds the tree as before.
    controller->Refresh();
    ASSERT_TRUE(Answer(*controller, ++id, 4));
    EXPECT_GT(builds, 0);
}

} // namespace
