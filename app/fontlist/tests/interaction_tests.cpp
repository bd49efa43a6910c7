/*
 * Drives the font tree by calling its mouse, wheel and search methods directly with hand-built
 * hits, and checks both the events it raises and the state it is left in. A click is a press,
 * perhaps a move, then a release; the release raises the event, and replacing the view in between
 * cancels it. The hits carry column type, X, column width and alignment, so icon and star
 * positions are worked out from numbers alone. Further tests cover dropped file lists, column
 * widths and the preview cache, which needs no tree.
 */
#include "app/fontlist/fonttreeview.h"
#include "app/fontlist/previewcache.h"
#include "app/fontlist/tests/fixtureview.h"

#include <gtest/gtest.h>

using namespace app;
using namespace app::testing;

namespace {

using THit = TVirtualFontTreeView::THit;

// Holds three root rows: font 1 (loaded), font 0 and font 3. All are selected, because a rating
// starts only on a selected row. The toggle handler captures `this`, so use the object where it is
// built: a copy's handler would still fill the first object's Toggles.
struct TTreeWithTwo {
    TTreeWithTwo() {
        SetView(Tree, {{.Id = 1, .Loaded = true}, {.Id = 0, .Family = 2}, {.Id = 3, .Family = 3}});
        for (int32_t node : Tree.Roots())
            Tree.SetSelected(node, true);
        Tree.OnFontStateToggle = [this](uint32_t aId, bool aToggle) { Toggles.push_back({aId, aToggle}); };
    }
    // Looks the node up by font id, so tests don't depend on the order of the rows. It gives -1
    // for an unknown id. A node found before SetView must not be used for the new rows.
    int32_t Row(int32_t aFontId) {
        for (int32_t node : Tree.Roots())
            if (Tree.Node(node).Info->FontId == aFontId) return node;
        return -1;
    }
    TVirtualFontTreeView Tree;
    std::vector<std::pair<uint32_t, bool>> Toggles;
};

} // namespace

TEST(TreeInteraction, StateIconClicksAskToLoadOrUnload) {
    TTreeWithTwo t;
    // Centred column of 40: the icon's zone starts at 20 - 8.
    const THit onIcon{t.Row(1), ctState, 14, 40, TColumnAlign::caCentre};
    EXPECT_TRUE(t.Tree.MousePress(onIcon));
    EXPECT_TRUE(t.Tree.MouseMove(onIcon, false));
    t.Tree.MouseRelease(onIcon, false);
    ASSERT_EQ(t.Toggles.size(), 1u);
    EXPECT_EQ(t.Toggles[0], std::make_pair(1u, false)); // loaded: a request to unload
    // A font id of 0, or a press beside the icon: nothing.
    THit zero = onIcon;
    zero.Node = t.Row(0);
    t.Tree.MousePress(zero);
    t.Tree.MouseRelease(zero, false);
    // 39 is still inside the column of 40, so the hit keeps naming ctState and only X puts it off
    // the icon.
    THit beside = onIcon;
    beside.X = 39;
    t.Tree.MousePress(beside);
    t.Tree.MouseRelease(beside, false);
    EXPECT_EQ(t.Toggles.size(), 1u);
    EXPECT_EQ(t.Tree.WorkingStatus(), TWorkingStatus::wsIdle);
}

TEST(TreeInteraction, RatingsFollowTheStarsAndRespectAbortAndNewViews) {
    TTreeWithTwo t;
    std::vector<int32_t> ratings;
    bool abort = false;
    // Runs inside the rating handler, which lets a test change the tree while the release is still
    // being processed.
    std::function<void()> during;
    t.Tree.OnFontRateChange = [&](uint32_t, int32_t aRating, bool& aAbort) {
        ratings.push_back(aRating);
        aAbort = abort;
        if (during) during();
    };
    // Centred column of 93 with 16-pixel stars: they start at 46 - 40 = 6; the third star is 38..53.
    const int32_t row = t.Row(3);
    // X 45 is 39 pixels into the stars, and 39 / 16 falls in the third. Each star is worth 20,
    // hence 60.
    THit third{row, ctRating, 45, 93, TColumnAlign::caCentre};
    t.Tree.MousePress(third);
    t.Tree.MouseMove(third, false);
    EXPECT_EQ(t.Tree.WorkingStatus(), TWorkingStatus::wsRatingStarted);
    t.Tree.MouseRelease(third, false);
    EXPECT_EQ(ratings.back(), 60);
    EXPECT_EQ(t.Tree.Node(row).Info->Rating, 60);
    // Dragged out to a column on the right: 100.
    t.Tree.MousePress(third);
    // The 100 in this hit is the column's width, as 93 is in the others; the rating of 100 comes
    // from all five stars.
    t.Tree.MouseRelease({row, ctTags, 5, 100, TColumnAlign::caLeft, 1}, false);
    EXPECT_EQ(ratings.back(), 100);
    EXPECT_EQ(t.Tree.Node(row).Info->Rating, 100);
    // The handler aborts: the row keeps its rating.
    abort = true;
    t.Tree.MousePress(third);
    t.Tree.MouseRelease(third, false);
    EXPECT_EQ(t.Tree.Node(row).Info->Rating, 100);
    // A new view while the handler runs: reported, not written into the new rows.
    abort = false;
    // The new row has the same font id as the one being rated, so a write that looked the font up
    // again would show as 60 instead of 20. From here on `row` belongs to the old view, and the
    // code below asks Roots() instead.
    during = [&] { SetView(t.Tree, {{.Id = 3, .Rating = 20}}); };
    t.Tree.MousePress(third);
    t.Tree.MouseRelease(third, false);
    EXPECT_EQ(ratings.back(), 60);
    EXPECT_EQ(t.Tree.Node(t.Tree.Roots()[0]).Info->Rating, 20);
    // An unselected row starts no rating.
    during = nullptr;
    t.Tree.SetSelected(t.Tree.Roots()[0], false);
    const size_t before = ratings.size();
    t.Tree.MousePress({t.Tree.Roots()[0], ctRating, 45, 93, TColumnAlign::caCentre});
    t.Tree.MouseRelease({t.Tree.Roots()[0], ctRating, 45, 93, TColumnAlign::caCentre}, false);
    EXPECT_EQ(ratings.size(), before);
}

TEST(TreeInteraction, ANewViewEndsAPressWithoutEvents) {
    TTreeWithTwo t;
    const THit onIcon{t.Row(1), ctState, 14, 40, TColumnAlign::caCentre};
    t.Tree.MousePress(onIcon);
    // Font 1 is there again and still loaded, so a press that outlived the old view would find a
    // row to toggle.
    SetView(t.Tree, {{.Id = 1, .Loaded = true}});
    t.Tree.MouseRelease(onIcon, false);
    EXPECT_TRUE(t.Toggles.empty());
}

TEST(TreeInteraction, WheelZoomStaysWithinItsLimits) {
    TVirtualFontTreeView tree;
    int zooms = 0;
    tree.OnZoomChange = [&] { ++zooms; };
    EXPECT_FALSE(tree.MouseWheel(120, false, false));
    // The sign of the delta gives the direction, not its size: -1 takes a full step of 2, just as
    // -120 later takes 20 to 18.
    EXPECT_TRUE(tree.MouseWheel(-1, true, false));
    EXPECT_EQ(tree.PreviewSize(), 12);
    tree.SetPreviewSize(300);
    EXPECT_EQ(tree.PreviewSize(), 256);
    tree.MouseWheel(120, true, false);
    EXPECT_EQ(tree.PreviewSize(), 256);
    // With Shift the factor follows, but never below 0.2.
    tree.SetPreviewSize(20);
    // Size times factor stays constant with Shift. A step up from 20 would need 0.2 * 20 / 22,
    // about 0.18, which is below the limit, so the size doesn't move either. The step down to 18
    // gives about 0.222 and is accepted.
    tree.SetSizeFactor(0.2);
    tree.MouseWheel(120, true, true);
    EXPECT_EQ(tree.PreviewSize(), 20);
    EXPECT_DOUBLE_EQ(tree.SizeFactor(), 0.2);
    tree.MouseWheel(-120, true, true);
    EXPECT_EQ(tree.PreviewSize(), 18);
    EXPECT_NEAR(tree.SizeFactor(), 0.2 * 20 / 18, 1e-9);
    tree.ResetFontSize();
    EXPECT_EQ(tree.PreviewSize(), 14);
    EXPECT_DOUBLE_EQ(tree.SizeFactor(), 1.0);
    tree.PreviewVisible = false;
    EXPECT_FALSE(tree.MouseWheel(120, true, false));
}

TEST(TreeInteraction, DroppedFilesPairType1Files) {
    // The two Type 1 files match regardless of case and become one entry, with the stem of the
    // .pfb and the extension of the .PFM.
    EXPECT_EQ(DroppedFilesFromIdList({"/f/Font.pfb", "/f/FONT.PFM", "/f/Other.ttf"}),
              (std::vector<std::string>{"/f/Font.PFM", "/f/Other.ttf"}));
    // Stands in for the disk: only this one path exists, so Font.pfm gains its partner and
    // None.PFM stays alone. The leading space of the first path is trimmed before the lookup.
    const auto exists = [](const std::string& aPath) { return aPath == "/f/Font.pfb"; };
    EXPECT_EQ(DroppedFilesFromFileDrop({" /f/Font.pfm ", "/f/x.ttf"}, exists),
              (std::vector<std::string>{"/f/Font.pfm", "/f/Font.pfb", "/f/x.ttf"}));
    EXPECT_EQ(DroppedFilesFromFileDrop({"/f/None.PFM"}, exists), (std::vector<std::string>{"/f/None.PFM"}));
}

TEST(TreeInteraction, IncrementalSearchMatchesFamilyAndStyle) {
    TVirtualFontTreeView tree;
    SetView(tree, {{.Id = 1, .FamilyName = "Alpha", .Style = "Bold"}, {.Id = 2, .Family = 2, .FamilyName = "Beta"}});
    // The text runs on from the family name into the style, ignoring case. "alpha r" finds nothing
    // because Alpha's style is Bold.
    const int32_t found = tree.IncrementalSearch("alpha b");
    ASSERT_GE(found, 0);
    EXPECT_EQ(tree.Node(found).Info->FontId, 1);
    EXPECT_EQ(tree.IncrementalSearch("alpha r"), -1);
    EXPECT_EQ(tree.Node(tree.IncrementalSearch("BETA")).Info->FontId, 2);
}

TEST(PreviewCache, KeepsBitmapsWhileTheyFitAndDropsTheOldestTenth) {
    TFontPreviewCache cache;
    // 25 entries of 2.6 MiB each: over 64 MiB, so the next one frees the two oldest.
    for (int i = 0; i < 25; ++i)
        cache.Force(i, "text", Qt::white, 1024, 680).InitBitmap();
    EXPECT_GT(cache.MeasuredSize(), TFontPreviewCache::kLimit);
    // InitBitmap lets the cache grow past the limit; the next Force trims it. A tenth of 25 is 2,
    // so fonts 0 and 1 go, and 25 - 2 + 1 leaves 24.
    cache.Force(100, "text", Qt::white, 10, 10);
    EXPECT_EQ(cache.Count(), 24u);
    EXPECT_EQ(cache.Entries().front()->FontId(), 2);
    // Using an entry makes it the most recent.
    cache.Force(5, "text", Qt::white, 1024, 680);
    EXPECT_EQ(cache.Entries().back()->FontId(), 5);
    // Narrower keeps the bitmap; wider, another colour or height re-renders.
    EXPECT_FALSE(cache.Force(5, "text", Qt::white, 500, 680).Outdated());
    EXPECT_TRUE(cache.Force(5, "text", Qt::white, 1100, 680).Outdated());
    // Rendered first, so that only the changed colour, or for font 7 the changed height, can make
    // the entry outdated.
    cache.Force(6, "text", Qt::white, 1024, 680).InitBitmap();
    EXPECT_TRUE(cache.Force(6, "text", Qt::blue, 1024, 680).Outdated());
    cache.Force(7, "text", Qt::white, 1024, 680).InitBitmap();
    EXPECT_TRUE(cache.Force(7, "text", Qt::white, 1024, 20).Outdated());
    // A font without id is rendered every time.
    cache.Force(-1, "text", Qt::white, 10, 10).InitBitmap();
    EXPECT_TRUE(cache.Force(-1, "text", Qt::white, 10, 10).Outdated());
    // Fewer than ten entries over the limit: nothing goes.
    TFontPreviewCache few;
    for (int i = 0; i < 9; ++i)
        few.Force(i, "t", Qt::white, 4096, 2048);
    // A tenth of 9 rounds down to 0, so the new entry simply becomes the tenth.
    few.Force(50, "t", Qt::white, 1, 1);
    EXPECT_EQ(few.Count(), 10u);
}

TEST(TreeInteraction, AFailureInsideTheHitTestIsRaisedAgainNamingTheHit) {
    TTreeWithTwo t;
    t.Tree.OnFontStateToggle = [](uint32_t, bool) { throw foundation::Exception("handler failed"); };
    const THit onIcon{t.Row(1), ctState, 14, 40, TColumnAlign::caCentre};
    // Without this press the release would raise no toggle, and the handler would never throw.
    t.Tree.MousePress(onIcon);
    try {
        t.Tree.GetHitTestInfoAt(14, 30, 1, onIcon, [&] { t.Tree.MouseRelease(onIcon, false); });
        FAIL() << "no exception";
    } catch (const EFontTreeViewException& e) {
        EXPECT_EQ(std::string(e.what()), "GetHitTestInfoAt (14 30 " + std::to_string(onIcon.Node) +
                                             " 1 0) raised an exception: handler failed");
    }
    // Without a failure the decisions simply run.
    bool ran = false;
    t.Tree.GetHitTestInfoAt(0, 0, 0, THit{}, [&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(TreeInteraction, ColumnsSizedToTheirContentsTakeTheRowsWidths) {
    TVirtualFontTreeView tree;
    tree.SetFamilyGrouping(true);
    tree.SetCategory(ckWeight);
    SetView(tree, {{.Id = 1, .FamilyName = "Abc"}, {.Id = 2, .FamilyName = "Abc", .Style = "Italic"}});
    // Grouping by family under a category gives three levels: category, family, font.
    const int32_t category = tree.Roots()[0];
    const int32_t family = tree.ShownChildren(category)[0];
    const int32_t font = tree.ShownChildren(family)[0];
    // Each character 10 pixels wide, twice that in the bold family font.
    auto measure = [](const std::string& aText, bool aBold) { return int(aText.size()) * (aBold ? 20 : 10); };
    tree.TextMargin = 4;
    EXPECT_EQ(tree.NodeWidth(font, ctPreview, measure), 208); // the drawn preview
    // Five stars of 16 pixels plus the margin of 4 on both sides: 80 + 8.
    EXPECT_EQ(tree.NodeWidth(family, ctRating, measure), 88);  // five stars
    EXPECT_EQ(tree.NodeWidth(font, ctState, measure), 20);
    EXPECT_EQ(tree.NodeWidth(font, ctStyle, measure), 8 + 70);     // "Regular"
    EXPECT_EQ(tree.NodeWidth(family, ctFontFamilyName, measure), 8 + 60); // "Abc", bold
    // Regular and Italic differ, so the family's cell is empty and only the margins remain.
    EXPECT_EQ(tree.NodeWidth(family, ctStyle, measure), 8);         // no common style
    EXPECT_EQ(tree.NodeWidth(font, ctFontType, measure), 8 + 110);  // "OpenType TT"
    tree.ForceShowTypeIcon = true;
    // The type icon adds 20 pixels to the margins' 8.
    EXPECT_EQ(tree.NodeWidth(font, ctFontType, measure), 28 + 110);
    // Category rows take the table's widths.
    EXPECT_EQ(tree.NodeWidth(category, ctState, measure), 40);
    EXPECT_EQ(tree.NodeWidth(category, ctFoundry, measure), 200);
    // With previews off, a font's preview cell is measured as text like the others, while the
    // category keeps its fixed 200.
    tree.PreviewVisible = false;
    EXPECT_EQ(tree.NodeWidth(category, ctPreview, measure), 200);
    EXPECT_EQ(tree.NodeWidth(font, ctPreview, measure),
              8 + 10 * int(tree.CellText(font, ctPreview).size()));
}
