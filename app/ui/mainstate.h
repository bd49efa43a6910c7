// What the main window decides, without widgets: the menu and toolbar structure, the dock
// panels, the quick search, the captions that follow the selection, and the reminders.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A menu entry: an action name, "-" for a separator, or a submenu with its own items.
struct TMenuEntry {
    std::string Action;
    std::string Submenu;
    std::vector<TMenuEntry> Items;
};
struct TMenuDef {
    std::string Caption;
    std::string Name;
    std::vector<TMenuEntry> Items;
};

// The font list panel's export action stands where the menus and the toolbar name it.
constexpr const char* kExportToFileSystemAction = "acExportToFileSystem";

const std::vector<TMenuDef>& MainMenuDefinition();
// The main toolbar's actions in order, "-" for separators.
const std::vector<std::string>& MainToolbarDefinition();

struct TDockPanelDef {
    const char* Name;
    const char* Caption;
    const char* ToggleAction; // empty for the font list, which cannot be closed
};
// The eleven panels, in the order the window creates them.
const std::vector<TDockPanelDef>& DockPanelDefinitions();
// The toolbar popup's panel order.
const std::vector<std::string>& ToolbarPopupPanels();
// The panels hidden before the factory layout is recorded.
const std::vector<std::string>& FactoryHiddenPanels();

// The dock site's default arrangement in pixels for a dock area of the given size. The side
// columns and the lower row take the design's shares while those leave the font list in the
// middle at least half the width and the upper row at least two thirds of the height; on a large
// screen they stop growing, so that the extra room goes to the font list.
struct TDockSizes {
    int LeftColumn = 0;  // Views, Tag Search and Groups
    int RightColumn = 0; // Characters
    int FontList = 0;    // what the side columns leave
    int LowerRow = 0;    // Information and Integrity, Note, Tags, Sample and Zoom
};
TDockSizes DefaultDockSizes(int aWidth, int aHeight);
// The shares of the left column's height for its shown panels, in the order Views, Tag Search,
// Groups (a hidden panel gets 0): the design's, and a hidden panel's share goes to the shown panel
// nearest above it, else below, so that the Views list keeps the room for its many entries.
std::vector<int> LeftColumnShares(bool aViewsShown, bool aTagSearchShown, bool aGroupsShown);

// The quick search: turns the typed text into one compiled view per distinct text.
class TQuickSearch {
public:
    using TCompileView = std::function<void(const std::string& aName, const std::string& aViewText,
                                            const std::string& aSubCaption, int aFlags)>;

    // "name", "family", "foundry", "tag" or "comment"; any other reads as "name".
    void SetCategory(const std::string& aCategory);
    const std::string& Category() const { return fCategory; }

    // Trimmed, without CR, LF or other control characters: typed text goes into a view definition.
    static std::string CleanText(const std::string& aText);
    static std::string ViewText(const std::string& aCategory, const std::string& aText);
    static std::string SubCaption(const std::string& aCategory, const std::string& aText);
    static std::string SearchByCaption(const std::string& aCategory);

    // Sends the view for the text unless it equals the last one sent.
    void Run(const std::string& aText);
    // Forgets the last search sent (the box got the focus again): whatever comes next is sent, the
    // empty view of a box then cleared too. An empty box that gets the focus sends nothing.
    void ClearPrevious() {
        if (!fPrevSearch || !fPrevSearch->empty()) fPrevSearch.reset();
    }
    const std::optional<std::string>& PrevSearch() const { return fPrevSearch; }

    TCompileView OnCompileView;

private:
    std::string fCategory = "name";
    std::optional<std::string> fPrevSearch = std::string(); // every font is listed at first
};

struct TFontActionTexts {
    std::string InstallCaption, LoadCaption, UninstallCaption;
    std::string InstallHint, LoadHint, UninstallHint;
};
// The install, load and uninstall captions for the selection.
TFontActionTexts FontActionTexts(bool aWholeFamily, uint32_t aValidSelected);
// The status bar's selection text: empty for none.
std::string SelectionCountText(uint32_t aCount);
std::string StatisticsText(uint32_t aFontCount, uint32_t aActiveCount);
// "Lettrix <version>" and " - <font>" when a font is named.
std::string MainCaption(const std::string& aVersion, const std::string& aFontName);
// Whether the program was asked to close itself: the first argument is exactly "-AC".
bool AutoCloseRequested(const std::vector<std::string>& aArguments);
constexpr int kAutoCloseInterval = 10000;

// The maker's font editor counts as installed when a "Path" under one of its keys, in order,
// names a folder that holds its program. aReadPath reads "Path" of a machine key (empty: none).
bool FontEditorInstalled(const std::function<std::string(const std::string& aKey)>& aReadPath);
// The same through the machine's registry.
bool FontEditorInstalled();

// Reminders: which to schedule at start, from the stored dates (days since 30-12-1899, as the
// settings store keeps date-times) and the moment now.
enum class TReminderKind { FirstRun, SafeMode, Promotion, FontEditor, Backup };
struct TReminder {
    TReminderKind Kind;
    int Style;        // a TAppNotificationStyle
    uint32_t DelayMs; // 0: at once
    const char* Text;
    const char* DefaultButton;
    const char* DateKey; // "general" key written on any click; empty for none
};
const TReminder& ReminderOf(TReminderKind aKind);

struct TReminderInputs {
    bool FirstRun = true;
    bool SafeMode = false;
    bool FontEditorInstalled = false;
    double PromoteLettrix = 0, RemindInkvessel = 0, RemindBackup = 0;
    double Now = 0;
};
struct TReminderPlan {
    std::vector<TReminderKind> Schedule;
    // Dated keys whose "never" value is replaced by now.
    std::vector<std::string> WriteNow;
};
TReminderPlan PlanReminders(const TReminderInputs& aInputs);
// Whole days between two date-times, as the reminders count them.
int64_t WholeDaysBetween(double aLeft, double aRight);

} // namespace app
