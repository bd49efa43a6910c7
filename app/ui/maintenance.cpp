/*
 * Turns catalogue rows, status codes and plugin states into the texts, list rows and choices that
 * the maintenance windows show. Query results are copied by FetchRows into TFetchedRow, and the
 * row builders read those copies by column position, so they depend on the column order of their
 * queries. In a list row, Keys runs parallel to Texts, with the raw number beside a formatted date
 * or size and 0 elsewhere. The code tables fall back to a fixed text for numbers they don't know,
 * while the removal and plugin functions turn a state into the options on offer.
 */
#include "app/ui/maintenance.h"

#include "app/fontlist/fontlibrary.h"
#include "app/ui/shared.h"
#include "foundation/bytes.h"
#include "foundation/time.h"
#include "foundation/unix.h"
#include "service/db/columns.h"
#include "service/db/db.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace app {

namespace {

constexpr int64_t kNoDate = 315532800; // 1 January 1980: no date at or before it

// The cast matters because toupper is undefined for negative values, which a plain char may hold.
std::string Capitalised(std::string aText) {
    if (!aText.empty()) aText[0] = char(std::toupper(static_cast<unsigned char>(aText[0])));
    return aText;
}

} // namespace

// The plural is formed by adding "s", so the noun has to be one that allows it: 1 gives "1 font",
// 0 gives "0 fonts".
std::string CountCaption(uint64_t aCount, const std::string& aNoun) {
    return std::to_string(aCount) + " " + aNoun + (aCount == 1 ? "" : "s");
}

// The check is made on the stored seconds before the offset is added, and it also stops negative
// values from reaching the unsigned cast. The offset is a fraction of a day: two hours are 2/24.
std::string CatalogueTimeText(int64_t aSeconds, double aOffsetDays) {
    if (aSeconds <= kNoDate) return "--";
    return foundation::FormatDateTime("dd-mm-yyyy hh:nn:ss",
                                      foundation::UnixTimeToDateTime(uint64_t(aSeconds)) + aOffsetDays);
}

std::string UnitSizeText(uint64_t aBytes) {
    return foundation::FormatWithUnitPrefix("%.*f %sB", aBytes, 2, 2);
}

// Null, missing, empty, non-numeric and out-of-range fields all read as 0. A caller that must tell
// null from a real 0 has to ask IsNull.
int64_t TFetchedRow::Int(size_t aIndex) const {
    if (aIndex >= Fields.size() || IsNull[aIndex] || Fields[aIndex].empty()) return 0;
    try {
        return std::stoll(Fields[aIndex]);
    } catch (...) {
        return 0;
    }
}

// Reads the set from its start whatever its position was, and rewinds it afterwards so that it can
// be read again. The copies don't depend on the set's lifetime.
std::vector<TFetchedRow> FetchRows(service::TDBResultSet& aSet) {
    std::vector<TFetchedRow> rows;
    aSet.Rewind();
    service::TDBRow* row = nullptr;
    while (aSet.FetchRow(row)) {
        TFetchedRow fetched;
        for (int i = 0; i < row->FieldCount(); ++i) {
            const service::TDBField* field = row->GetFieldByIndex(i);
            // Both vectors grow together, one element per column, which lets Int use a single
            // bounds check for the two.
            fetched.IsNull.push_back(field->GetIsNull());
            fetched.Fields.push_back(field->GetIsNull() ? std::string() : field->GetAsWideString());
        }
        rows.push_back(std::move(fetched));
    }
    aSet.Rewind();
    return rows;
}

namespace {
// Returns a reference into the row, or to a static empty string when the column is absent, so the
// result must not outlive the row.
const std::string& Field(const TFetchedRow& aRow, size_t aIndex) {
    static const std::string empty;
    return aIndex < aRow.Fields.size() ? aRow.Fields[aIndex] : empty;
}
// An absent column counts as null, in line with Field and Int.
bool IsNull(const TFetchedRow& aRow, size_t aIndex) {
    return aIndex >= aRow.IsNull.size() || aRow.IsNull[aIndex];
}
} // namespace

std::string RegistrySolutionText(int64_t aIssueType) {
    switch (aIssueType) {
    case 0:
    case 1:
    case 2:
    case 5:
        return "Remove from registry";
    case 3:
        return "Remove duplicate";
    case 4:
        return "Replace for local font";
    default:
        return "<unknown>";
    }
}

// Column 5 is the preferred name. A null there falls back to column 6 without its TrueType suffix,
// but an empty string is kept as the name.
TListRow RegistryIssueRow(const TFetchedRow& aRow, double aOffsetDays) {
    TListRow row;
    row.Id = aRow.Int(0);
    std::string name = Field(aRow, 5);
    if (IsNull(aRow, 5)) {
        name = StripTrueTypeSuffix(Field(aRow, 6));
    }
    row.Texts = {name, Field(aRow, 7), Field(aRow, 3), RegistrySolutionText(aRow.Int(2)),
                 CatalogueTimeText(aRow.Int(8), aOffsetDays)};
    row.Keys = {0, 0, 0, 0, aRow.Int(8)};
    return row;
}

// Issue type 4, the one replaced by a local font, needs a collection id in column 4. Without one
// the row is counted as skipped and its issue id is left out. Rows of type 0, type 4 with id 17
// and type 4 with null give two issue ids, the collection id 17 and one skipped.
TRegistryRepair PlanRegistryRepair(const std::vector<const TFetchedRow*>& aRows) {
    TRegistryRepair repair;
    for (const TFetchedRow* row : aRows) {
        if (row->Int(2) == 4) {
            if (IsNull(*row, 4) || row->Int(4) == 0) {
                ++repair.Skipped;
                continue;
            }
            // Filled for type 4 alone, so this list doesn't run parallel to IssueIds.
            repair.CollectionIds.push_back(uint32_t(row->Int(4)));
        }
        repair.IssueIds.push_back(uint32_t(row->Int(0)));
    }
    return repair;
}

// Codes start at 1 and the table at 0, so the range is checked before indexing: 1 is "TrueType", 7
// the last entry, and 0 gives "Unknown".
std::string IgnoredFontTypeName(int64_t aType) {
    static const char* const kNames[] = {"TrueType",
                                         "OpenType TT",
                                         "OpenType CFF",
                                         "OpenType Collection",
                                         "Type 1",
                                         "OpenType Collection TT",
                                         "OpenType Collection CFF"};
    return aType >= 1 && aType <= 7 ? kNames[aType - 1] : "Unknown";
}

TListRow IgnoredFontRow(const TFetchedRow& aRow, double aOffsetDays) {
    TListRow row;
    row.Id = aRow.Int(0);
    row.Texts = {Field(aRow, 1), IgnoredFontTypeName(aRow.Int(2)),
                 CatalogueTimeText(aRow.Int(3), aOffsetDays)};
    row.Keys = {0, 0, aRow.Int(3)};
    return row;
}

// Numbered from 1 like the font types; new names go at the end, or the existing codes shift.
std::string ResErrorCodeName(int64_t aCode) {
    static const char* const kNames[] = {"File not found",  "Empty file",       "Ancient font format",
                                         "Integrity error", "PFB file missing", "Not a font file"};
    return aCode >= 1 && aCode <= 6 ? kNames[aCode - 1] : "<unknown>";
}

// Picks the last line when several errors were recorded, then cuts its first four characters. With
// a count of 2, "E1: one" and "E2: two" on separate lines give "two". A count of 0 or a line of
// four characters or fewer gives an empty text.
std::string ShortErrorReason(int64_t aErrorCount, const std::string& aReason) {
    if (aErrorCount <= 0) return {};
    std::string line = aReason;
    if (aErrorCount > 1) {
        std::string text = aReason;
        // Trailing line breaks go first, or the search for the last one would find the end of the
        // text and leave an empty line.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t at = text.find_last_of('\n');
        line = at == std::string::npos ? text : text.substr(at + 1);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line.size() > 4 ? line.substr(4) : std::string();
}

// Column 4 is narrowed to 32 unsigned bits, so a time stored as a negative 32-bit number reads as
// a date after January 2038. A negative size is shown as 0, since the cast would make it huge, but
// its key keeps the raw value.
TListRow InvalidResourceRow(const TFetchedRow& aRow, double aOffsetDays) {
    TListRow row;
    row.Id = aRow.Int(0);
    const int64_t size = aRow.Int(3);
    row.Texts = {Field(aRow, 1),
                 Field(aRow, 2),
                 ResErrorCodeName(aRow.Int(7)),
                 ShortErrorReason(aRow.Int(5), Field(aRow, 6)),
                 UnitSizeText(uint64_t(std::max<int64_t>(size, 0))),
                 CatalogueTimeText(int64_t(uint32_t(aRow.Int(4))), aOffsetDays),
                 CatalogueTimeText(aRow.Int(8), aOffsetDays)};
    row.Keys = {0, 0, 0, 0, size, int64_t(uint32_t(aRow.Int(4))), aRow.Int(8)};
    return row;
}

namespace {

// The operator's feedback grid, by column name.
struct TFeedbackColumns {
    int Status, FontName, Operation;
    explicit TFeedbackColumns(const service::TDBResultSet& aSet)
        : Status(service::ColumnOf(aSet, "status")), FontName(service::ColumnOf(aSet, "font_name")),
          Operation(service::ColumnOf(aSet, "operation")) {}
};

} // namespace

// Reads on from the set's current position and doesn't rewind it, unlike FetchRows. An empty set
// returns before the column lookup.
void TFontOperationIssues::Add(service::TDBResultSet& aFeedback) {
    if (aFeedback.RowCount() == 0) return;
    const TFeedbackColumns c(aFeedback);
    service::TDBRow* row = nullptr;
    while (aFeedback.FetchRow(row)) {
        if (row->FieldCount() < 4) continue;
        TFontOperationIssue issue;
        issue.FontName = row->GetFieldByIndex(c.FontName)->GetAsWideString();
        issue.Operation = row->GetFieldByIndex(c.Operation)->GetAsInteger();
        issue.Status = row->GetFieldByIndex(c.Status)->GetAsInteger();
        fIssues.push_back(std::move(issue));
    }
    // Trimmed once after the loop, so the list may exceed its limit while rows are being added.
    Trim();
}

void TFontOperationIssues::Add(const TFontOperationIssue& aIssue) {
    fIssues.push_back(aIssue);
    Trim();
}

void TFontOperationIssues::Trim() {
    // The oldest issues go from the front. The size check must come first, because stepping back
    // kMaxIssues from the end of a shorter list would pass its beginning.
    if (fIssues.size() > kMaxIssues) fIssues.erase(fIssues.begin(), fIssues.end() - kMaxIssues);
}

std::string OperationStatusName(int aOperation) {
    return Capitalised(FontOperationVerb(TFontOperation(aOperation)));
}

// The status is the index. The null at 17 keeps the later texts in place and reads as "Unknown",
// since building a string from a null pointer is undefined.
std::string WorkItemStatusText(int aStatus) {
    static const char* const kTexts[] = {"Processing...",      "Succeeded",       "Installation failed",
                                         "Uninstall failed",   "Load failed",     "Unload failed",
                                         "System protected",   "User protected",  "Already exists",
                                         "Not available",      "Not found",       "Similar installed",
                                         "Access denied",      "Still active",    "Delete failed",
                                         "Similar loaded",     "Same collection", nullptr,
                                         "Client not allowed", "Move failed",     "Copy failed",
                                         "No client available"};
    if (aStatus < 0 || aStatus > 21 || !kTexts[aStatus]) return "Unknown";
    return kTexts[aStatus];
}

// A GroupId of 0 means a view and is tested first, so KeepInSync has no say there. The three cases
// use different setting names, which keeps their remembered choices apart. DefaultChoice uses the
// numbering that OfferedChoice and RemoveFontsOperation expect.
TRemoveFontsChoice RemoveFontsChoice(const TGroupViewData& aData) {
    TRemoveFontsChoice choice;
    choice.SecondOption = "Delete the selected font(s) from the file system folder";
    choice.ThirdOption = "Remove the selected font(s) from the virtual group";
    if (aData.GroupId == 0) {
        choice.Style = rfsView;
        choice.Caption = "Delete Fonts from Selected View";
        choice.SettingName = "lastopt2view";
        choice.DefaultChoice = 0;
    } else if (aData.KeepInSync) {
        choice.Style = rfsKIS;
        choice.Caption = "Delete Fonts from Selected Keep-In-Sync Folder";
        choice.SecondEnabled = true;
        if (aData.Recursive)
            choice.SecondOption =
                "Delete the selected font(s) from the file system folder and all sub folders";
        choice.SettingName = "lastopt2kis";
        choice.DefaultChoice = 1;
    } else {
        choice.Style = rfsGroup;
        choice.Caption = "Delete Fonts from Selected Virtual Group";
        choice.ThirdEnabled = true;
        if (aData.Recursive)
            choice.ThirdOption = "Remove the selected font(s) from the virtual group and all sub groups";
        choice.SettingName = "lastopt2group";
        choice.DefaultChoice = 2;
    }
    return choice;
}

// A stored choice holds only while its option is enabled; otherwise it falls back to 0, for
// instance a stored 2 when the third option is disabled.
int OfferedChoice(const TRemoveFontsChoice& aChoice, int aStored) {
    if (aStored == 1 && aChoice.SecondEnabled) return 1;
    if (aStored == 2 && aChoice.ThirdEnabled) return 2;
    return 0;
}

// Any number other than 1 or 2 selects foDeleteFromAll, and aRecursive has no effect on it.
service::TFontOperation RemoveFontsOperation(int aChoice, bool aRecursive) {
    if (aChoice == 1) return aRecursive ? service::foDeleteSelResRec : service::foDeleteSelRes;
    if (aChoice == 2) return aRecursive ? service::foRemoveFromGroupRec : service::foRemoveFromGroup;
    return service::foDeleteFromAll;
}

// Keeps what precedes the first '|' of a path: "a.pfm|a.pfb" gives "a.pfm". Without a '|' the
// whole path is kept, because find returns npos. Order and count match the input.
std::vector<std::string> FirstResourceFiles(const std::vector<std::string>& aResourcePaths) {
    std::vector<std::string> files;
    for (const std::string& path : aResourcePaths)
        files.push_back(path.substr(0, path.find('|')));
    return files;
}

// The parts are 16 bits wide with the first in the lowest bits, so 0x000300020001 reads "1.2.3".
// The top 16 bits are not shown.
std::string PluginVersionText(uint64_t aVersion) {
    return std::to_string(aVersion & 0xFFFF) + "." + std::to_string((aVersion >> 16) & 0xFFFF) + "." +
           std::to_string((aVersion >> 32) & 0xFFFF);
}

// Codes 1 to 8 carry the date; the running states 9 and 10 don't. Code 0 reports a missing product
// or nothing, and an unknown code gives an empty text.
std::string PluginStatusText(int aStatusCode, bool aProdAvail, const std::string& aDate) {
    auto with = [&](const char* aText) { return std::string(aText) + " (" + aDate + ")"; };
    switch (aStatusCode) {
    case 0:
        return aProdAvail ? std::string() : "Product not installed";
    case 1:
        return with("Plugin not downloaded");
    case 2:
        return with("Plugin installer not found");
    case 3:
        return with("Signature check failed");
    case 4:
        return with("Installation failed");
    case 5:
        return with("Uninstall failed");
    case 6:
        return with("Application not available");
    case 7:
        return with("Application is still running");
    case 8:
        return with("Uninstaller not found");
    case 9:
        return "Installing...";
    case 10:
        return "Uninstalling...";
    default:
        return {};
    }
}

std::pair<std::string, std::string> PluginRowTexts(const TPluginView& aPlugin, uint64_t aVerInstalled,
                                                   const std::string& aDate) {
    const std::string status = PluginStatusText(aPlugin.StatusCode, aPlugin.ProdAvail, aDate);
    if (!aPlugin.Installed) return {"Not installed", status};
    // "Update available" appears only for status 0, so a failure stays visible: code 4 on an
    // updatable plugin still reads "Installation failed" with its date.
    return {"Installed (" + PluginVersionText(aVerInstalled) + ")",
            aPlugin.StatusCode == 0 && aPlugin.CanUpdate ? std::string("Update available") : status};
}

bool PluginListBlocks(const std::vector<int>& aStatusCodes) {
    // 9 and 10 are the installing and uninstalling states of PluginStatusText. One such plugin
    // blocks the whole list; an empty list doesn't block.
    return std::any_of(aStatusCodes.begin(), aStatusCodes.end(), [](int c) { return c == 9 || c == 10; });
}

// No selection or a blocked list leaves the actions at their initial values. An installed plugin
// with an update gets both Uninstall and Update, while Install also needs the product to be
// available.
TPluginActions PluginActions(const TPluginView* aSelected, bool aBlocked) {
    TPluginActions actions;
    if (!aSelected || aBlocked) return actions;
    actions.Install = aSelected->ProdAvail && !aSelected->Installed && !aSelected->CanUpdate;
    actions.Uninstall = aSelected->Installed;
    actions.Update = aSelected->CanUpdate;
    return actions;
}

} // namespace app
