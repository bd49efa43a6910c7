// The text of a smart view as the view editor writes and reads it: an INI text with an optional
// [ident] section naming the view and a [fields] section of criteria that all must hold; the
// service compiles it into its query. Also the decisions of the views panel and the save dialog
// that need no window.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace app {

// Choices of the editor's fields; 0 is always "no criterion".
enum TYesNo { ynAny = 0, ynYes = 1, ynNo = 2 };
enum TRangeOp { roNone = 0, roIs, roIsNot, roAbove, roBelow, roBetween };

struct TViewFields {
    int Installed = ynAny, Loaded = ynAny, Regular = ynAny, Italic = ynAny;
    int Classification = 0; // 1 Serif ... 5 Symbolic
    int WeightOp = roNone, WeightLeft = 0, WeightRight = 9; // item indexes; -1 no choice
    int WidthOp = roNone, WidthLeft = 0, WidthRight = 8;
    int ResAvail = 0; // 1 Available, 2 Not available
    std::array<uint32_t, 3> Features{}; // tag numbers; 0 no choice
    std::string Note, Tags;
    int Mono = ynAny, Symbol = ynAny, Color = ynAny, Variation = ynAny;
    bool operator==(const TViewFields&) const = default;
};

// Items of the value combos with the numbers they carry.
const std::vector<std::pair<std::string, int>>& ViewWeightItems();
// The catalogue keeps the width class 1 (Ultra-condensed) to 9 (Ultra-expanded).
const std::vector<std::pair<std::string, int>>& ViewWidthItems();
const std::vector<std::string>& ViewClassificationItems(); // with the empty first item
const std::vector<std::string>& ViewRangeOpItems();         // "", "IS", ...
// "" then the registered OpenType features by display name, sorted; each with its tag number.
const std::vector<std::pair<std::string, uint32_t>>& ViewFeatureItems();

// A value written into a definition keeps to its one line: line breaks join the lines with ", ",
// other control characters go.
std::string ViewDefinitionValue(const std::string& aText);

// The definition; with a non-empty aIdentName an [ident] section names the view first.
std::string ViewFieldsToIni(const TViewFields& aFields, const std::string& aIdentName = {});
// Fills aFields from a definition (keeping what the text does not set where the editor keeps it)
// and returns [ident] dispname, "New View" when there is none.
std::string ViewFieldsFromIni(const std::string& aIniData, TViewFields& aFields);

// The views panel's and the save dialog's name checks.
bool ViewNameExists(const std::vector<std::string>& aNames, const std::string& aName);
// "View " and the number of listed views plus one.
std::string ProposedViewName(size_t aViewCount);
// Whether a custom view is listed: the views the quick search and the tag search compile have no
// display name, so the user could neither recognise nor pick them.
bool ListedViewName(const std::string& aDisplayName);

// Icon of a views panel node: its name in the program's icon table.
std::string ViewIconName(bool aPredefined, const std::string& aViewName);

} // namespace app

namespace app {

// The font list panel as the views panel and the view editor drive it.
class IViewTarget {
public:
    virtual ~IViewTarget() = default;
    // Shows a view the service keeps (predefined or custom) under its display name.
    virtual void SetNamedView(const std::string& aCaption, const std::string& aViewName, bool aForce) = 0;
    // Compiles a definition and shows it; with aRefreshViews the views panel reloads its custom
    // views once the reply has come (the definition named a view to keep).
    virtual void SetCompileView(const std::string& aName, const std::string& aViewText, const std::string& aTitle,
                                bool aRefreshViews) = 0;
};

} // namespace app
