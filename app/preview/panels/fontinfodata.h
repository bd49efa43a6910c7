// What the information panel decides without a display: its rows, the text of each property for a
// font summary, the font columns with their locks and summary requests, and which rows agree.
#pragma once

#include "app/client/summarygenerator.h"
#include "app/fontlist/nodedata.h"
#include "foundation/cardinallist.h"
#include "foundation/time.h"
#include "service/payloads/changenotification.h"
#include "service/payloads/fontsummary.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app {

// The row and field kinds live in a namespace of their own: other panels of the program name their
// node kinds alike.
namespace fontinfo {

enum TNodeType : uint8_t { ntUnknown, ntSection, ntProperty };

enum TSummaryField : uint8_t {
    sfNone,
    sfFullFontName, sfFamily, sfStyle, sfType, sfFoundry, sfClassification,
    sfInstalled, sfLoaded, sfVersion, sfCreated, sfModified, sfFileSize,
    sfRegular, sfItalic, sfWeight, sfWidth, sfMonospaced, sfSymbol, sfKerning, sfEmbedding, sfGlyphs,
    sfCharacters, sfContentsLayoutVersion, sfUnitsPerEm, sfCapHeight, sfxHeight, sfTypoAscender,
    sfTypoDescender, sfTypoLineGap,
    sfPanose1, sfPanose2, sfPanose3, sfPanose4, sfPanose5, sfPanose6, sfPanose7, sfPanose8, sfPanose9,
    sfPanose10,
    sfFeatures, sfResources, sfRating, sfNote, sfTags, sfGroups,
    sfExtCopyright, sfExtTrademark, sfExtDescription, sfExtManufacturer, sfExtDesigner, sfExtLicense,
    sfExtURLVendor, sfExtURLDesigner, sfExtURLLicense, sfSampleText
};

enum TCompareState : uint8_t { ntIgnore, ntCompare, ntEqual, ntLargerThan, ntLesserThan };

} // namespace fontinfo

using fontinfo::TCompareState;
using fontinfo::TNodeType;
using fontinfo::TSummaryField;

// One row of the panel.
struct TSummaryNode {
    TNodeType NodeType = fontinfo::ntUnknown;
    TSummaryField Field = fontinfo::sfNone;
    std::string Value; // the label
    TCompareState Compare = fontinfo::ntIgnore;
};

// The rows in display order: each section row followed by its property rows.
std::vector<TSummaryNode> BuildInformationRows();

// Rows whose text wraps over several lines.
bool IsMultiLineField(TSummaryField aField);
// Rows drawn as a sorted list, one entry a line.
bool IsListField(TSummaryField aField);

// The labels of PANOSE digits 2 to 10 for a family kind (digit 1).
std::vector<std::string> PanoseLabels(int aFamilyKind);

std::string WeightClassText(int32_t aWeight);
std::string WidthClassText(int32_t aWidth);

// What the texts need besides the summary.
struct TFieldTextContext {
    foundation::TDateTime LocalTimeOffset = 0; // days
    char DecimalSeparator = '.';
    // Turns the summary's tag ids into names the first time they are shown.
    TIdsToStrings IdsToStrings;
};

// The text of a property for a summary; empty without one. Tags resolve on first use, which is why
// the summary is not const.
std::string GetSummaryFieldText(service::TFontSummary* aSummary, TSummaryField aField,
                                const TFieldTextContext& aContext);
// The sorted lines of a list row.
std::vector<std::string> GetSummaryFieldLines(const service::TFontSummary* aSummary, TSummaryField aField);

// Where a font column's summaries come from: the summary generator in the program, a test's own
// source when a test must control the replies.
class IComparisonSummaries {
public:
    virtual ~IComparisonSummaries() = default;
    virtual int32_t RequestSummary(uint32_t aFontId, service::TSummaryBlocks aBlocks,
                                   TSummaryGeneratorReadyCallback aCallBack) = 0;
    virtual void AbortRequests(const TSummaryGeneratorReadyCallback& aCallBack) = 0;
};

class TGeneratorSummaries final : public IComparisonSummaries {
public:
    explicit TGeneratorSummaries(TLettrixSummaryGenerator& aGenerator) : fGenerator(aGenerator) {}
    int32_t RequestSummary(uint32_t aFontId, service::TSummaryBlocks aBlocks,
                           TSummaryGeneratorReadyCallback aCallBack) override {
        return fGenerator.RequestSummary(aFontId, aBlocks, aCallBack);
    }
    void AbortRequests(const TSummaryGeneratorReadyCallback& aCallBack) override {
        fGenerator.AbortRequests(aCallBack);
    }

private:
    TLettrixSummaryGenerator& fGenerator;
};

inline constexpr service::TSummaryBlocks kFullSummaryBlocks = 255;
inline constexpr service::TSummaryBlocks kGroupsAndTagsBlocks = 96;

class TComparisonItem;
using TOnComparisonChange = std::function<void(TComparisonItem&)>;

// One font column's font and its summary.
class TComparisonItem {
public:
    explicit TComparisonItem(IComparisonSummaries* aSummaries);
    virtual ~TComparisonItem();
    TComparisonItem(const TComparisonItem&) = delete;
    TComparisonItem& operator=(const TComparisonItem&) = delete;

    service::TFontSummary* Summary() const { return fSummary.get(); }
    // Takes the summary; the font id follows it (-1 without).
    void SetSummary(std::unique_ptr<service::TFontSummary> aSummary);
    int32_t FontId() const { return fFontId; }
    // -1 clears; the same id again asks only for groups and tags.
    void SetFontId(int32_t aValue);
    bool Visible() const { return fFontId >= 0 || Outstanding(); }
    bool Locked() const { return fLocked; }
    void SetLocked(bool aValue) { fLocked = aValue; }
    bool Outstanding() const { return fRequestId != fCurrRequestId; }
    // Aborts the outstanding requests and asks nothing more (the source is going).
    void Detach();
    TOnComparisonChange OnChange;

    virtual void DoChange();
    virtual void ClearSummary();
    virtual void SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted);
    virtual void SummaryUpdated(TSummaryGeneratorReadyParams& aParms, bool& aAccepted);

private:
    // False for a reply older than the last one handled.
    bool TakeReply(const TSummaryGeneratorReadyParams& aParms);
    void RequestRemembered();

    IComparisonSummaries* fSummaries;
    int32_t fCurrRequestId = 0;
    int32_t fRequestId = 0;
    int32_t fFontId = -1;
    int32_t fLastId = -1;
    bool fDoRequest = false;
    std::unique_ptr<service::TFontSummary> fSummary;
    bool fLocked = false;
};

// The five font columns and the rows: which column shows what, the locks, and the comparison.
// Font columns are counted by their place on screen, 1 to 5, left to right.
class TFontComparison {
public:
    static constexpr int kFontColumns = 5;

    explicit TFontComparison(IComparisonSummaries* aSummaries);

    std::vector<TSummaryNode>& Rows() { return fRows; }
    const std::vector<TSummaryNode>& Rows() const { return fRows; }
    TFieldTextContext& TextContext() { return fContext; }

    // The column (1 to 5) at a place; places are 1 to 5.
    int ColumnAt(int aPlace) const { return fOrder[size_t(aPlace)]; }
    int PlaceOf(int aColumn) const;
    // Follows the places the user gave the columns by dragging their headers.
    void SetOrder(const std::array<int, kFontColumns + 1>& aOrder) { fOrder = aOrder; }
    const std::array<int, kFontColumns + 1>& Order() const { return fOrder; }
    TComparisonItem& ItemAt(int aPlace) { return *fItems[size_t(ColumnAt(aPlace))]; }
    TComparisonItem& Item(int aColumn) { return *fItems[size_t(aColumn)]; }
    bool ShownAt(int aPlace) const { return fShown[size_t(ColumnAt(aPlace))]; }
    bool Shown(int aColumn) const { return fShown[size_t(aColumn)]; }
    // The place of the last shown font column, 0 when none is.
    int LastShownPlace() const;
    std::vector<int> ShownPlaces() const;

    // The font list's selection (null for none): the first unlocked column shows a copy of it.
    void SetSelectedSummary(const service::TFontSummary* aSummary);
    // Fonts dropped on the column at aPlace (0 or none: after the shown ones).
    void DropFonts(const foundation::TCardinalList& aFontIds, int aPlace);
    // The header pin of places 1 to 4.
    void ToggleLock(int aPlace);
    // Asks every shown column's summary again (groups and tags).
    void Refresh();
    void Detach();
    // The service's change list; true when a shown font was concerned.
    bool UserDataChanged(const service::TChangeNotificationList& aChanges);

    std::string Caption(int aPlace) const;
    std::string FieldText(int aPlace, TSummaryField aField);
    void UpdateCompareState(TSummaryNode& aNode);
    void UpdateCompareStates();
    // The texts of the shown columns joined by " | ".
    std::string CopyText(const TSummaryNode& aNode);

    // A column's item changed, the places changed, or the compare states: the view redraws.
    std::function<void()> OnChanged;
    // A column moved to the last place (the view moves its header section).
    std::function<void(int aColumn)> OnColumnMoved;

private:
    void ComparisonChanged();
    void MoveToLast(int aPlace);

    std::vector<TSummaryNode> fRows;
    std::array<std::unique_ptr<TComparisonItem>, kFontColumns + 1> fItems;
    std::array<bool, kFontColumns + 1> fShown{};
    std::array<int, kFontColumns + 1> fOrder{0, 1, 2, 3, 4, 5};
    TFieldTextContext fContext;
};

} // namespace app
