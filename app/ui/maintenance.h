// What the maintenance dialogs decide, apart from their widgets: which reply to show, the texts of
// their cells and counts, how their lists sort, the history of operation issues, the delete
// choice, the files of a font and the state of the plug-in actions.
#pragma once

#include "app/fontlist/headersort.h"
#include "app/ui/organisinghost.h"
#include "service/payloads/fontoperation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {
class TDBResultSet;
}

namespace app {

// A list dialog shows the newest list it asked for: a reply with a lower request id than the one
// shown arrives late and is dropped.
class TListReplyGate {
public:
    bool Accept(int32_t aRequestId) {
        if (aRequestId < fCurrViewId) return false;
        fCurrViewId = aRequestId;
        return true;
    }
    int32_t Current() const { return fCurrViewId; }

private:
    int32_t fCurrViewId = 0;
};

// "%u Issue" for exactly one, "%u Issues" otherwise.
std::string CountCaption(uint64_t aCount, const std::string& aNoun);
// "--" up to 1 January 1980, else local time as dd-mm-yyyy hh:nn:ss.
std::string CatalogueTimeText(int64_t aSeconds, double aOffsetDays);
// 1024-based units with two decimals: "672 B", "30.60 KB".
std::string UnitSizeText(uint64_t aBytes);

// Every row of a result set, field by field: a null field is an empty text, fIsNull marks it.
struct TFetchedRow {
    std::vector<std::string> Fields;
    std::vector<bool> IsNull;
    int64_t Int(size_t aIndex) const;
};
std::vector<TFetchedRow> FetchRows(service::TDBResultSet& aSet);

// Registry issues: 0 "vcIssueId" 1 "vcStatus" 2 "vcIssueType" 3 "vcErrorMsg" 4 "vcCollectionId"
// 5 "vcFontName" 6 "vcRegKey" 7 "vcRegPath" 8 "vcInserted".
std::string RegistrySolutionText(int64_t aIssueType);
// Columns "Name", "Path", "Error", "Info/Solution", "Found".
TListRow RegistryIssueRow(const TFetchedRow& aRow, double aOffsetDays);
// The two repair batches: every issue id, and the catalogue fonts to install in place of type-4
// entries. A type-4 issue without a collection id is left out of both (its entry would be removed
// and nothing installed in its place); those are counted in aSkipped.
struct TRegistryRepair {
    std::vector<uint32_t> IssueIds, CollectionIds;
    int Skipped = 0;
};
TRegistryRepair PlanRegistryRepair(const std::vector<const TFetchedRow*>& aRows);

// Ignored fonts: 0 "vcIgnoreId" 1 "vcName" 2 "vcFontTypeId" 3 "vcInserted".
std::string IgnoredFontTypeName(int64_t aType);
TListRow IgnoredFontRow(const TFetchedRow& aRow, double aOffsetDays);

// Invalid resources: 0 "vcResId" 1 "vcFileName" 2 "vcPath" 3 "vcFileSize" 4 "vcModified"
// 5 "vcErrorCount" 6 "vcErrorReason" 7 "vcErrorCode" 8 "vcInserted".
std::string ResErrorCodeName(int64_t aCode);
// The short reason: nothing for no line, else the last line, without its four-character tag.
std::string ShortErrorReason(int64_t aErrorCount, const std::string& aReason);
// Columns "File", "Path", "Error", "Info", "File Size", "Last Modified", "Added".
TListRow InvalidResourceRow(const TFetchedRow& aRow, double aOffsetDays);

// Operation status: the history of reported issues.
struct TFontOperationIssue {
    std::string FontName;
    int Operation = 0;
    int Status = 0;
};
class TFontOperationIssues {
public:
    static constexpr size_t kMaxIssues = 50;
    // Appends the feedback rows (field 2 name, 3 operation, 1 status), then keeps the newest 50.
    void Add(service::TDBResultSet& aFeedback);
    void Add(const TFontOperationIssue& aIssue);
    void Clear() { fIssues.clear(); }
    size_t Count() const { return fIssues.size(); }
    // Row 0 is the newest.
    const TFontOperationIssue& Row(size_t aRow) const { return fIssues[fIssues.size() - aRow - 1]; }

private:
    void Trim();
    std::vector<TFontOperationIssue> fIssues; // oldest first
};
// The operation's verb with its first letter in upper case; empty for operations without one.
std::string OperationStatusName(int aOperation);
std::string WorkItemStatusText(int aStatus);

// Delete fonts: what the font list shows (TGroupViewData) decides the choices.
enum TRemoveFontStyle { rfsCustom = 0, rfsView = 1, rfsKIS = 2, rfsGroup = 3 };
struct TRemoveFontsChoice {
    TRemoveFontStyle Style = rfsCustom;
    std::string Caption;      // the group box's caption
    std::string SecondOption; // text of the second and third options as they apply
    std::string ThirdOption;
    bool SecondEnabled = false, ThirdEnabled = false;
    const char* SettingName = nullptr; // the remembered choice of this style
    int DefaultChoice = 0;
};
TRemoveFontsChoice RemoveFontsChoice(const TGroupViewData& aData);
// A stored choice that this style does not offer falls back to the first option.
int OfferedChoice(const TRemoveFontsChoice& aChoice, int aStored);
service::TFontOperation RemoveFontsOperation(int aChoice, bool aRecursive);

// The first file of each resource ("a.pfb|a.pfm" lists a.pfb).
std::vector<std::string> FirstResourceFiles(const std::vector<std::string>& aResourcePaths);

// Plug-ins.
struct TPluginView {
    bool Installed = false, CanUpdate = false, ProdAvail = false;
    int StatusCode = 0;
};
std::string PluginVersionText(uint64_t aVersion);
std::string PluginStatusText(int aStatusCode, bool aProdAvail, const std::string& aDate);
// "Status" and "Info" of a row.
std::pair<std::string, std::string> PluginRowTexts(const TPluginView& aPlugin, uint64_t aVerInstalled,
                                                   const std::string& aDate);
// Any plug-in installing or uninstalling blocks every action.
bool PluginListBlocks(const std::vector<int>& aStatusCodes);
struct TPluginActions {
    bool Install = false, Uninstall = false, Update = false;
    bool operator==(const TPluginActions&) const = default;
};
TPluginActions PluginActions(const TPluginView* aSelected, bool aBlocked);

} // namespace app
