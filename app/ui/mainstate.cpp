/*
 * Holds the main window's decisions as data and small functions: fixed tables for menus, toolbar,
 * panels and reminders, and calculations over sizes, counts and dates. The tables are
 * function-local statics, built on first use and returned by const reference, and they refer to
 * one another by action and panel name, so a renamed string has to change wherever it is repeated.
 * TQuickSearch carries state between calls: Run cleans the text, builds a view from it and the
 * category, and sends it when it differs from the last. PlanReminders fills one list to schedule
 * and one of dates to write, and leaves both acts to its caller.
 */
#include "app/ui/mainstate.h"

#include "platform/registry.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace app {

namespace {

// An entry fills either Action or Submenu and leaves the other empty, which is how a command and a
// submenu are told apart.
TMenuEntry A(const char* aAction) {
    return {aAction, "", {}};
}
// A separator sits in the Action field under the name "-", the same mark that
// MainToolbarDefinition puts among its strings.
TMenuEntry Sep() {
    return {"-", "", {}};
}
// The items are taken by value and moved into the entry. An empty list is allowed; "Sort by" is
// built that way.
TMenuEntry Sub(const char* aCaption, std::vector<TMenuEntry> aItems) {
    return {"", aCaption, std::move(aItems)};
}

} // namespace

// Menus and entries appear in the order written. The ten toggles under Panels are the ToggleAction
// names of DockPanelDefinitions, so the two tables have to stay in step.
const std::vector<TMenuDef>& MainMenuDefinition() {
    static const std::vector<TMenuDef> menus = {
        {"&File",
         "miFile",
         {A("acInstall"), A("acLoad"), A("acUninstall"), Sep(), A(kExportToFileSystemAction), Sep(),
          A("acPrint"), A("acPrintPreview"), Sep(), A("acExit")}},
        {"&Edit",
         "miEdit",
         {A("acCut"), A("acCopy"), A("acPaste"), Sep(), A("acDelete"), Sep(), A("acIgnore"), Sep(),
          A("acSelectAll"), A("acInvertSelection")}},
        {"&View",
         "miView",
         {Sub("&Panels", {A("acViewViewsToggle"), A("acViewGroupsToggle"), A("acViewCharsToggle"),
                          A("acViewSampleToggle"), A("acViewZoomToggle"), A("acViewTagSearchToggle"),
                          A("acViewInformationToggle"), A("acViewIntegrityToggle"), A("acViewFontNoteToggle"),
                          A("acViewFontTagsToggle")}),
          Sub("&Toolbars", {A("acMainToolbarToggle")}), Sep(), Sub("&Sort by", {}), Sep(),
          Sub("&Load Layout", {A("acLoadLayout1"), A("acLoadLayout2"), A("acLoadLayout3"), A("acLoadLayout4"),
                               A("acLoadLayout5"), Sep(), A("acFactoryLayout")}),
          A("acViewSaveDockLayout"), A("acViewManageLayouts"), Sep(),
          Sub("T&heme", {A("acThemeDefault"), Sep(), A("acThemeGreen"), A("acThemeBlue"), A("acThemeDark")}),
          Sep(), A("acHideFontPreview"), A("acResetFontSizes")}},
        {"&Library",
         "miLibrary",
         {A("acAddFolder"), A("acFontFolders"), A("acRefreshFolders"), Sep(), A("acSelectDuplicates")}},
        {"&Tools",
         "miTools",
         {A("acPlugins"), Sep(), A("acRegistryFixer"), A("acFontErrors"), A("acIgnoredFonts"),
          A("acTagManager"), Sep(), A("acExport"), Sep(),
          Sub("Import and &Export", {A("acDataImport"), A("acDataExport")}), Sep(), A("acQuorlane"), Sep(),
          A("acOptions")}},
        {"&Help",
         "miHelp",
         {A("acHelp"), A("acUserManual"), Sep(), A("acCheckForUpdates"), A("acWebSite"), A("acOnlineSupport"),
          Sep(), A("acAbout")}},
    };
    return menus;
}

// Each action here also stands in one of the menus of MainMenuDefinition, under the same spelling.
const std::vector<std::string>& MainToolbarDefinition() {
    static const std::vector<std::string> items = {kExportToFileSystemAction,
                                                   "-",
                                                   "acPrintPreview",
                                                   "acPrint",
                                                   "acExport",
                                                   "-",
                                                   "acCut",
                                                   "acCopy",
                                                   "acPaste",
                                                   "acDelete",
                                                   "-",
                                                   "acInstall",
                                                   "acLoad",
                                                   "acUninstall",
                                                   "-",
                                                   "acFontFolders",
                                                   "acAddFolder",
                                                   "acRefreshFolders",
                                                   "-",
                                                   "acTagManager",
                                                   "-",
                                                   "acPlugins",
                                                   "acRegistryFixer",
                                                   "acFontErrors",
                                                   "acIgnoredFonts",
                                                   "-",
                                                   "acViewManageLayouts",
                                                   "-",
                                                   "acHelp"};
    return items;
}

// Name is the key by which ToolbarPopupPanels and FactoryHiddenPanels refer to a panel. The
// caption "%viewname%" is held here as literal text.
const std::vector<TDockPanelDef>& DockPanelDefinitions() {
    static const std::vector<TDockPanelDef> panels = {
        {"dpCharacters", "Characters", "acViewCharsToggle"},
        {"dpFontTags", "Tags", "acViewFontTagsToggle"},
        {"dpFontViews", "%viewname%", ""},
        {"dpGroups", "Groups", "acViewGroupsToggle"},
        {"dpInformation", "Information", "acViewInformationToggle"},
        {"dpIntegrity", "Integrity", "acViewIntegrityToggle"},
        {"dpNote", "Note", "acViewFontNoteToggle"},
        {"dpSample", "Sample", "acViewSampleToggle"},
        {"dpTagsSearch", "Tag Search", "acViewTagSearchToggle"},
        {"dpViews", "Views", "acViewViewsToggle"},
        {"dpZoom", "Zoom", "acViewZoomToggle"},
    };
    return panels;
}

// Lists the ten panels that have a toggle action; dpFontViews is left out because it has none.
const std::vector<std::string>& ToolbarPopupPanels() {
    static const std::vector<std::string> panels = {"dpViews", "dpGroups",     "dpCharacters",  "dpSample",
                                                    "dpZoom",  "dpTagsSearch", "dpInformation", "dpIntegrity",
                                                    "dpNote",  "dpFontTags"};
    return panels;
}

// Leaves five of the eleven panels showing: the font list, Views, Groups, Characters and Sample.
const std::vector<std::string>& FactoryHiddenPanels() {
    static const std::vector<std::string> panels = {"dpFontTags",   "dpZoom",        "dpNote",
                                                    "dpTagsSearch", "dpInformation", "dpIntegrity"};
    return panels;
}

// Works in integer pixels: the side columns are sized first, the font list takes the remainder,
// and the lower row depends on the height alone. A 1920 by 1080 area gives 300, 360 and 1260
// across, with a lower row of 260.
TDockSizes DefaultDockSizes(int aWidth, int aHeight) {
    // A negative size counts as 0, so the divisions and minimums below work on values from 0 up.
    aWidth = std::max(aWidth, 0);
    aHeight = std::max(aHeight, 0);
    // The design's shares: 23.12 % and 36.94 % of the width, 40.52 % of the height.
    TDockSizes sizes;
    // The limits matter at both ends: a width of 1920 would give 443 and is held at 300, while 600
    // would give 138 and is raised to 220.
    sizes.LeftColumn = std::clamp(aWidth * 2312 / 10000, 220, 300);
    sizes.RightColumn = std::clamp(aWidth * 3694 / 10000, 160, 360);
    // Past half the width the characters column gives way first: the views' names need their
    // room more than a few more grid columns do. Each keeps a width that still shows its content.
    constexpr int kNarrowest = 160;
    const int sides = aWidth / 2;
    // At a width of 1000 the columns start at 231 and 360, above the 500 allowed. The right one
    // drops to 269, the left one keeps 231, and the font list gets 500.
    if (sizes.LeftColumn + sizes.RightColumn > sides) {
        sizes.RightColumn = std::max(kNarrowest, sides - sizes.LeftColumn);
        // The left column shrinks only when the right one has already stopped at its minimum. At a
        // width of 600 the right column becomes 160, which leaves 140 for the left, and that is
        // raised to 160 as well; the font list then gets 280.
        sizes.LeftColumn = std::max(kNarrowest, std::min(sizes.LeftColumn, sides - sizes.RightColumn));
    }
    // Two columns at their minimum can be wider than a very small area, so the remainder is held
    // at 0: a width of 300 would otherwise give -20.
    sizes.FontList = std::max(0, aWidth - sizes.LeftColumn - sizes.RightColumn);
    // In effect a third of the height up to 260: a height of 600 gives 200, and 240 gives 80. The
    // floor of 100 is itself limited to a third, so it cannot squeeze the upper row.
    sizes.LowerRow = std::max(std::min({aHeight * 4052 / 10000, aHeight / 3, 260}), std::min(100, aHeight / 3));
    return sizes;
}

// The design's shares add up to 10001, and moving them keeps that total as long as one panel is
// shown. With Tag Search hidden the result is 6609, 0, 3392.
std::vector<int> LeftColumnShares(bool aViewsShown, bool aTagSearchShown, bool aGroupsShown) {
    const bool shown[3] = {aViewsShown, aTagSearchShown, aGroupsShown};
    std::vector<int> shares = {3392, 3217, 3392};
    for (int i = 0; i < 3; ++i) {
        if (shown[i]) continue;
        // Looks upwards first, then downwards, and accepts shown panels only, so a share is not
        // handed to a panel that is zeroed itself. With Groups alone shown, both other shares
        // reach it and it holds 10001.
        int to = -1;
        for (int j = i - 1; j >= 0 && to < 0; --j)
            if (shown[j]) to = j;
        for (int j = i + 1; j < 3 && to < 0; ++j)
            if (shown[j]) to = j;
        // With all three panels hidden there is no receiver, and the result is three zeros.
        if (to >= 0) shares[size_t(to)] += shares[size_t(i)];
        shares[size_t(i)] = 0;
    }
    return shares;
}

// Changes the category without searching; it takes effect at the next Run.
void TQuickSearch::SetCategory(const std::string& aCategory) {
    fCategory =
        (aCategory == "family" || aCategory == "foundry" || aCategory == "tag" || aCategory == "comment")
            ? aCategory
            : "name";
}

// Works on the bytes of UTF-8 text. Control characters are dropped, not replaced by a space, so a
// tab between two words joins them, while spaces inside the text stay.
std::string TQuickSearch::CleanText(const std::string& aText) {
    std::string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size(); ++i) {
        // Without the unsigned type, bytes from 0x80 up could compare as negative and be dropped
        // as control characters.
        const unsigned char c = static_cast<unsigned char>(aText[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // C1 controls, U+0080 to U+009F.
        if (c == 0xC2 && i + 1 < aText.size() && static_cast<unsigned char>(aText[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(aText[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out.push_back(char(c));
    }
    // Trimming comes after the removal, so a space that stood before a trailing line break goes
    // too.
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// The text is appended as it is, and a line break in it would start a new line of the definition,
// so it has to pass through CleanText first. Category "tag" with "serif" ends in "tagop=like" and
// "tags=serif" on separate lines. An empty text gives an empty view in every category.
std::string TQuickSearch::ViewText(const std::string& aCategory, const std::string& aText) {
    if (aText.empty()) return {};
    std::string field = "fontnameop=like\r\nfontname=";
    if (aCategory == "family")
        field = "familyop=like\r\nfamily=";
    else if (aCategory == "foundry")
        field = "foundryop=like\r\nfoundry=";
    else if (aCategory == "tag")
        field = "tagop=like\r\ntags=";
    else if (aCategory == "comment")
        field = "commentop=like\r\ncomment=";
    return "[fields]\r\n" + field + aText;
}

std::string TQuickSearch::SubCaption(const std::string& aCategory, const std::string& aText) {
    if (aText.empty()) return {};
    if (aCategory == "family") return "By Family Name";
    if (aCategory == "foundry") return "By Foundry";
    if (aCategory == "tag") return "By Tag";
    if (aCategory == "comment") return "By Note";
    return "By Font Name";
}

std::string TQuickSearch::SearchByCaption(const std::string& aCategory) {
    if (aCategory == "family") return "Family";
    if (aCategory == "foundry") return "Foundry";
    if (aCategory == "tag") return "Tags";
    if (aCategory == "comment") return "Note";
    return "Font Name";
}

// The comparison is made on the finished view, so the same text under another category is sent
// again, while an empty box stays the same search whatever the category.
void TQuickSearch::Run(const std::string& aText) {
    const std::string text = CleanText(aText);
    const std::string view = ViewText(fCategory, text);
    if (fPrevSearch && view == *fPrevSearch) return;
    // Stored before the callback runs, so a nested Run with the same text returns early. It is
    // stored even when no callback is set.
    fPrevSearch = view;
    if (OnCompileView) OnCompileView("Quick Search", view, SubCaption(fCategory, text), 0);
}

// A whole family takes its own wording whatever the count. Otherwise a count of 1 gives the
// singular and 0 reads as plural.
TFontActionTexts FontActionTexts(bool aWholeFamily, uint32_t aValidSelected) {
    if (aWholeFamily)
        return {"&Install Selected Font Family",   "&Load Selected Font Family",
                "&Uninstall Selected Font Family", "Install selected font family",
                "Load selected font family",       "Uninstall selected font family"};
    const std::string s = aValidSelected == 1 ? "" : "s";
    return {"&Install Selected Font" + s, "&Load Selected Font" + s, "&Uninstall Selected Font" + s,
            "Install selected font" + s,  "Load selected font" + s,  "Uninstall selected font" + s};
}

std::string SelectionCountText(uint32_t aCount) {
    if (aCount == 0) return {};
    return std::to_string(aCount) + (aCount == 1 ? " font selected" : " fonts selected");
}

std::string StatisticsText(uint32_t aFontCount, uint32_t aActiveCount) {
    return std::to_string(aFontCount) + " fonts, " + std::to_string(aActiveCount) + " active";
}

std::string MainCaption(const std::string& aVersion, const std::string& aFontName) {
    std::string caption = "Lettrix " + aVersion;
    if (!aFontName.empty()) caption += " - " + aFontName;
    return caption;
}

// Expects the list without the program's own path, since only the first element is compared.
bool AutoCloseRequested(const std::vector<std::string>& aArguments) {
    return !aArguments.empty() && aArguments.front() == "-AC";
}

// The first key that yields a path decides the answer; the later ones are tried only while the
// path is empty.
bool FontEditorInstalled(const std::function<std::string(const std::string& aKey)>& aReadPath) {
    const std::pair<const char*, const char*> places[] = {
        {"\\SOFTWARE\\Orvendal\\Inkvessel", "Inkvessel.exe"},
        {"\\SOFTWARE\\Orvendal\\Inkvessel\\Settings", "Inkvessel.exe"},
        {"\\SOFTWARE\\Orvendal\\Ink Vessel\\Settings", "inkvessel5.exe"}};
    for (const auto& [key, program] : places) {
        const std::string path = aReadPath(key);
        if (path.empty()) continue;
        std::error_code ec;
        // The error_code overload returns false for a folder that is missing or can't be read,
        // where the other one would throw.
        return std::filesystem::is_regular_file(std::filesystem::path(path) / program, ec);
    }
    return false;
}

// A key that can't be opened and a missing value both become an empty path, which makes the search
// go on to the next key.
bool FontEditorInstalled() {
    return FontEditorInstalled([](const std::string& aKey) -> std::string {
        platform::TRegistry registry(platform::TRegHive::LocalMachine);
        if (!registry.OpenKeyReadOnly(aKey)) return {};
        return registry.ReadString("Path").value_or("");
    });
}

// The kind's number is the index, so the rows must follow the order of TReminderKind; a new kind
// needs its row at the same position.
const TReminder& ReminderOf(TReminderKind aKind) {
    static const TReminder reminders[] = {
        {TReminderKind::FirstRun, 0, 60000,
         "You can easily add fonts that are stored on your file system or network drive. In the main menu, "
         "select "
         "Library and then click Add Font Folder.",
         "Add Font Folder", ""},
        {TReminderKind::SafeMode, 2, 0,
         "Lettrix is currently running in safe mode, so font previews are disabled. To return to normal "
         "mode, use "
         "Quorlane to disable safe mode and then restart Lettrix.",
         "Disable Safe Mode", ""},
        {TReminderKind::Promotion, 0, 1000,
         "It seems you like Lettrix. If so, do let other people know about it. Use twitter, Facebook, "
         "Instagram, or "
         "just call some friends to let them know about Lettrix!",
         "I like Lettrix...", "promotelettrix"},
        {TReminderKind::FontEditor, 0, 1200000,
         "If you want to make your own fonts, or need to edit an existing font, do give Inkvessel a try!",
         "Inkvessel Info...", "remindinkvessel"},
        {TReminderKind::Backup, 0, 120000,
         "Lettrix comes with a Corvane configuration utility that allows you to make backups of the database "
         "and the "
         "vault.",
         "Show It...", "remindbackup"},
    };
    return reminders[int(aKind)];
}

int64_t WholeDaysBetween(double aLeft, double aRight) {
    // Rounding to milliseconds first keeps a tiny floating-point error from costing a day:
    // 99.9999999999 days counts as 100, while 1.75 counts as 1. The sign is dropped, so the order
    // of the two dates doesn't matter.
    const int64_t ms = std::llround(std::fabs(aLeft - aRight) * 86400000.0);
    return ms / 86400000;
}

// Undated reminders depend on their flag alone and come first in the schedule.
TReminderPlan PlanReminders(const TReminderInputs& aInputs) {
    TReminderPlan plan;
    if (aInputs.FirstRun) plan.Schedule.push_back(TReminderKind::FirstRun);
    if (aInputs.SafeMode) plan.Schedule.push_back(TReminderKind::SafeMode);
    // A dated reminder whose date was never set starts counting now.
    auto dated = [&](TReminderKind aKind, double aStored, int64_t aDays, bool aCondition) {
        // An unset date is written even when the condition is false, so the font editor's count
        // also starts while that program is installed. The reminder itself is not scheduled in
        // this pass.
        if (aStored < 1) {
            plan.WriteNow.push_back(ReminderOf(aKind).DateKey);
            return;
        }
        if (aCondition && WholeDaysBetween(aInputs.Now, aStored) >= aDays) plan.Schedule.push_back(aKind);
    };
    // The limit is inclusive: a date stored as 45000 qualifies from 45146 on, and 45145.9 still
    // counts as 145 days.
    dated(TReminderKind::Promotion, aInputs.PromoteLettrix, 146, true);
    dated(TReminderKind::FontEditor, aInputs.RemindInkvessel, 176, !aInputs.FontEditorInstalled);
    dated(TReminderKind::Backup, aInputs.RemindBackup, 100, true);
    return plan;
}

} // namespace app
