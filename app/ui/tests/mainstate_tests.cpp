/*
 * Checks the main window's decisions through plain functions and small objects; no widget is
 * created here. The menu, dock and caption functions are called with fixed inputs and compared
 * with literal results. The quick search object remembers what it sent, so its test counts the
 * views its callback receives over one sequence of runs, where later steps rely on earlier ones.
 * The reminder test changes one input at a time, and the font editor test pairs a temporary folder
 * with a fake registry lookup.
 */
#include "app/ui/mainstate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace app;

TEST(MainMenu, TopLevelMenusAndTheirFirstItemsFollowTheWindowsOrder) {
    std::vector<std::string> captions;
    for (const TMenuDef& menu : MainMenuDefinition())
        captions.push_back(menu.Caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"&File", "&Edit", "&View", "&Library", "&Tools", "&Help"}));
    // The reference is bound to an element and not to the list itself, so the list has to outlive
    // this statement. Index 2 is "&View" and index 5 below is "&Help", as the order checked above
    // proves.
    const TMenuDef& view = MainMenuDefinition()[2];
    ASSERT_EQ(view.Items.front().Submenu, "&Panels");
    EXPECT_EQ(view.Items.front().Items.size(), 10u);
    EXPECT_EQ(MainMenuDefinition()[5].Items.back().Action, "acAbout");
    EXPECT_EQ(DockPanelDefinitions().size(), 11u);
}

// The default dock arrangement: the font list keeps the main share at every window size, the side
// columns keep a width that shows their content, Characters the wider as designed.
TEST(DockSizes, TheFontListKeepsAtLeastHalfTheWidthAndTheUpperRowTwoThirds) {
    struct TCase {
        int Width, Height;
    };
    // The smallest window leaves almost no choice: at 640 wide the font list takes at least 319,
    // so both columns share 321 at most and neither may fall below 160. At 380 high the upper row
    // takes at least 253, which holds the lower row between 100 and 127.
    for (const TCase c : {TCase{640, 380}, TCase{980, 630}, TCase{1280, 690}, TCase{1920, 1000}, TCase{3840, 2000}}) {
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        const TDockSizes s = DefaultDockSizes(c.Width, c.Height);
        EXPECT_EQ(s.LeftColumn + s.FontList + s.RightColumn, c.Width);
        EXPECT_GE(s.FontList, c.Width / 2 - 1);
        EXPECT_GE(s.LeftColumn, 160);
        EXPECT_GE(s.RightColumn, 160);
        EXPECT_LE(s.LeftColumn, s.RightColumn) << "Characters is the wider side, as designed";
        EXPECT_GE(c.Height - s.LowerRow, c.Height * 2 / 3);
        EXPECT_GE(s.LowerRow, 100);
    }
    // A large screen gives its extra room to the font list, not to the side panels.
    const TDockSizes large = DefaultDockSizes(1920, 1000), huge = DefaultDockSizes(3840, 2000);
    EXPECT_EQ(huge.LeftColumn, large.LeftColumn);
    EXPECT_EQ(huge.RightColumn, large.RightColumn);
    EXPECT_EQ(huge.LowerRow, large.LowerRow);
    // Follows from the equal columns: the widths add up to the window's, so all 3840 - 1920 = 1920
    // extra pixels land in the middle.
    EXPECT_EQ(huge.FontList, large.FontList + 1920);
    // Nothing negative for a window that has no room yet.
    const TDockSizes none = DefaultDockSizes(0, 0);
    EXPECT_GE(none.FontList, 0);
    EXPECT_GE(none.LowerRow, 0);
}

TEST(DockSizes, AHiddenLeftPanelsShareGoesToTheShownPanelAboveElseBelow) {
    // The shares are listed from top to bottom and add up to 10001 as long as one panel is shown.
    // With the middle panel hidden its 3217 goes up, 3392 + 3217 = 6609; with the top one hidden
    // nothing is above it, so its 3392 goes down to the middle one.
    EXPECT_EQ(LeftColumnShares(true, true, true), (std::vector<int>{3392, 3217, 3392}));
    EXPECT_EQ(LeftColumnShares(true, false, true), (std::vector<int>{6609, 0, 3392})) << "the factory layout";
    EXPECT_EQ(LeftColumnShares(false, true, true), (std::vector<int>{0, 6609, 3392}));
    EXPECT_EQ(LeftColumnShares(false, false, true), (std::vector<int>{0, 0, 10001}));
    EXPECT_EQ(LeftColumnShares(false, false, false), (std::vector<int>{0, 0, 0}));
}

TEST(QuickSearch, SendsOneCompiledViewPerDistinctText) {
    TQuickSearch search;
    std::vector<std::tuple<std::string, std::string, std::string>> sent;
    search.OnCompileView = [&](const std::string& aName, const std::string& aView, const std::string& aSub,
                               int) { sent.emplace_back(aName, aView, aSub); };
    search.SetCategory("family");
    search.Run("Ari");
    search.Run("Ari");
    // Spaces around the text are cut before it is compared with the last one, so this third run is
    // no new search.
    search.Run(" Ari ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_tuple(std::string("Quick Search"),
                                       std::string("[fields]\r\nfamilyop=like\r\nfamily=Ari"),
                                       std::string("By Family Name")));
    // An empty box sends the empty view once, to show every font again.
    search.Run("");
    // Blanks alone count as an empty box, so this run repeats the one before and sends nothing.
    search.Run("  ");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<1>(sent[1]), "");
    EXPECT_EQ(std::get<2>(sent[1]), "");
    // After the box gets the focus again the same text is sent again.
    search.Run("Ari");
    // Forgets the remembered text, but not that the list already shows every font. Both facts are
    // needed: the text makes the second "Ari" count as new, the other keeps an empty box quiet
    // further down.
    search.ClearPrevious();
    search.Run("Ari");
    EXPECT_EQ(sent.size(), 4u);
    // Nor does the focus coming back swallow the empty view of a box cleared with its button.
    search.ClearPrevious();
    search.Run("");
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(std::get<1>(sent[4]), "");
    // An empty box that gets the focus again sends nothing new.
    search.ClearPrevious();
    search.Run("");
    EXPECT_EQ(sent.size(), 5u);
}

TEST(QuickSearch, TypedTextCannotAddKeysOrSectionsToTheView) {
    EXPECT_EQ(TQuickSearch::CleanText("Ari\r\nfamilyop=equal"), "Arifamilyop=equal");
    // Tab, 0x01, 0x7F and the two-byte control character U+0085 all go. The literal is split
    // because a hex escape takes every hex digit after it, so "\x7f" would otherwise swallow the
    // "c" and "\x85" the "d".
    EXPECT_EQ(TQuickSearch::CleanText("a\tb\x01\x7f"
                                      "c\xC2\x85"
                                      "d"),
              "abcd");
    EXPECT_EQ(TQuickSearch::CleanText("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9")
        << "letters beyond ASCII stay";
    TQuickSearch search;
    std::string view;
    search.OnCompileView = [&](const std::string&, const std::string& aView, const std::string&, int) {
        view = aView;
    };
    // No category was set, so the search is by font name. Without the line breaks the brackets and
    // the equals sign stay in the value of the one fontname line and start nothing new.
    search.Run("x\r\n[fields]\r\nfoundry=y");
    EXPECT_EQ(view, "[fields]\r\nfontnameop=like\r\nfontname=x[fields]foundry=y");
}

TEST(QuickSearch, CategoriesGiveTheirFieldsAndCaptions) {
    struct TCase {
        const char *Category, *View, *Sub, *Caption;
    } cases[] = {
        {"name", "[fields]\r\nfontnameop=like\r\nfontname=a", "By Font Name", "Font Name"},
        {"family", "[fields]\r\nfamilyop=like\r\nfamily=a", "By Family Name", "Family"},
        {"foundry", "[fields]\r\nfoundryop=like\r\nfoundry=a", "By Foundry", "Foundry"},
        {"tag", "[fields]\r\ntagop=like\r\ntags=a", "By Tag", "Tags"},
        {"comment", "[fields]\r\ncommentop=like\r\ncomment=a", "By Note", "Note"},
    };
    // The keys can't be built from the category's name: "name" searches fontname, and "tag" pairs
    // the operator tagop with the value key tags.
    for (const TCase& c : cases) {
        EXPECT_EQ(TQuickSearch::ViewText(c.Category, "a"), c.View);
        EXPECT_EQ(TQuickSearch::SubCaption(c.Category, "a"), c.Sub);
        EXPECT_EQ(TQuickSearch::SearchByCaption(c.Category), c.Caption);
    }
    TQuickSearch search;
    search.SetCategory("family");
    // An unknown category falls back to "name" and does not keep the "family" set before it.
    search.SetCategory("bogus");
    EXPECT_EQ(search.Category(), "name");
    EXPECT_EQ(TQuickSearch::SearchByCaption("name"), "Font Name");
}

TEST(MainCaptions, FollowTheSelection) {
    // The count chooses between singular and plural, with 0 taken as plural. When the first
    // argument is true the family caption is used, even for 7 fonts.
    EXPECT_EQ(FontActionTexts(false, 1).InstallCaption, "&Install Selected Font");
    EXPECT_EQ(FontActionTexts(false, 2).UninstallHint, "Uninstall selected fonts");
    EXPECT_EQ(FontActionTexts(false, 0).LoadCaption, "&Load Selected Fonts");
    EXPECT_EQ(FontActionTexts(true, 7).LoadCaption, "&Load Selected Font Family");
    EXPECT_EQ(SelectionCountText(0), "");
    EXPECT_EQ(SelectionCountText(1), "1 font selected");
    EXPECT_EQ(SelectionCountText(12), "12 fonts selected");
    EXPECT_EQ(StatisticsText(120, 7), "120 fonts, 7 active");
    EXPECT_EQ(MainCaption("11.0.0.0", ""), "Lettrix 11.0.0.0");
    EXPECT_EQ(MainCaption("11.0.0.0", "Arial"), "Lettrix 11.0.0.0 - Arial");
    // Only the first argument counts, and its case matters.
    EXPECT_TRUE(AutoCloseRequested({"-AC"}));
    EXPECT_TRUE(AutoCloseRequested({"-AC", "x"}));
    EXPECT_FALSE(AutoCloseRequested({"-ac"}));
    EXPECT_FALSE(AutoCloseRequested({"x", "-AC"}));
    EXPECT_FALSE(AutoCloseRequested({}));
}

TEST(Reminders, DatesNeverSetStartTheCountAndOldOnesRemind) {
    TReminderInputs in;
    in.Now = 45000;
    in.FirstRun = false;
    TReminderPlan plan = PlanReminders(in);
    EXPECT_TRUE(plan.Schedule.empty());
    EXPECT_EQ(plan.WriteNow, (std::vector<std::string>{"promotelettrix", "remindinkvessel", "remindbackup"}));

    in.FirstRun = true;
    in.SafeMode = true;
    // Dates are day numbers with the time of day as fraction. 146 and 100 days are enough for the
    // promotion and the backup, but 175.9 days count as 175 whole days, one short of the 176 that
    // bring the fifth reminder below.
    in.PromoteLettrix = in.Now - 146;
    in.RemindInkvessel = in.Now - 175.9;
    in.RemindBackup = in.Now - 100;
    plan = PlanReminders(in);
    EXPECT_EQ(plan.Schedule, (std::vector<TReminderKind>{TReminderKind::FirstRun, TReminderKind::SafeMode,
                                                         TReminderKind::Promotion, TReminderKind::Backup}));
    EXPECT_TRUE(plan.WriteNow.empty());
    in.RemindInkvessel = in.Now - 176;
    EXPECT_EQ(PlanReminders(in).Schedule.size(), 5u);
    // An installed font editor takes one reminder off again, 5 to 4.
    in.FontEditorInstalled = true;
    EXPECT_EQ(PlanReminders(in).Schedule.size(), 4u);
    // The order of the two days does not matter, and the half day of the 2.5 is dropped.
    EXPECT_EQ(WholeDaysBetween(10, 12.5), 2);
    EXPECT_EQ(WholeDaysBetween(12.5, 10), 2);
}

TEST(FontEditor, TheFirstPathFoundDecidesAndItsProgramMustExist) {
    // The process id keeps test runs at the same time out of each other's folder.
    const std::string folder = testing::TempDir() + "/editor-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/inkvessel5.exe") << "x";
    std::vector<std::string> asked;
    // Builds a fake registry lookup that knows a path for one key and notes each key it is asked
    // for. The key is captured by value because the parameter is gone once the lookup is returned;
    // the folder and the list outlive it.
    auto only = [&](const std::string& aKeyWithPath) {
        return [&, aKeyWithPath](const std::string& aKey) {
            asked.push_back(aKey);
            return aKey == aKeyWithPath ? folder : std::string();
        };
    };
    EXPECT_TRUE(FontEditorInstalled(only("\\SOFTWARE\\Orvendal\\Ink Vessel\\Settings")));
    // The path came with the third key asked for, and the search stopped there.
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(FontEditorInstalled(only("\\SOFTWARE\\Orvendal\\Inkvessel")))
        << "Inkvessel.exe is not there";
    std::ofstream(folder + "/Inkvessel.exe") << "x";
    EXPECT_TRUE(FontEditorInstalled(only("\\SOFTWARE\\Orvendal\\Inkvessel\\Settings")));
    // No path under any key means no editor, whatever lies on the disk.
    EXPECT_FALSE(FontEditorInstalled([](const std::string&) { return std::string(); }));
    std::filesystem::remove_all(folder);
}
