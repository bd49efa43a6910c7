/*
 * Builds the rows of a font property panel, turns summary fields into text and compares up to five
 * font columns. TFontComparison owns the rows and the items; a column number names an item for
 * good, while fOrder maps places on screen to column numbers. A font arrives as a copied summary,
 * or by id, and then the item requests it and gets the reply in SummaryReady or SummaryUpdated.
 * Item changes pass through OnChange to ComparisonChanged, which recomputes the row states before
 * OnChanged tells the view. The summary source must outlive the items or be let go with Detach
 * first.
 */
#include "app/preview/panels/fontinfodata.h"

#include "app/client/conversions.h"
#include "app/fontlist/columns.h"
#include "app/fontlist/fonttexts.h"
#include "foundation/bytes.h"
#include "foundation/strings.h"
#include "foundation/unix.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace app {

using namespace fontinfo;

namespace {

// Compared decides the starting state in BuildInformationRows: true gives ntCompare, false gives
// ntIgnore, and an ntIgnore row never takes part in the comparison later.
struct TRowDef {
    const char* Label;
    TSummaryField Field;
    bool Compared;
};
struct TSectionDef {
    const char* Label;
    std::vector<TRowDef> Rows;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the display order.
const std::vector<TSectionDef>& Sections() {
    static const std::vector<TSectionDef> kSections = {
        {"General",
         {{"Full Font Name", sfFullFontName, true},
          {"Family", sfFamily, true},
          {"Style", sfStyle, true},
          {"Type", sfType, true},
          {"Foundry", sfFoundry, true},
          {"Classification", sfClassification, true}}},
        {"Properties",
         {{"Installed", sfInstalled, true},
          {"Loaded", sfLoaded, true},
          {"Version", sfVersion, true},
          {"Created", sfCreated, true},
          {"Modified", sfModified, true},
          {"File Size", sfFileSize, true}}},
        {"Metrics",
         {{"Regular", sfRegular, true},
          {"Italic", sfItalic, true},
          {"Weight", sfWeight, true},
          {"Width", sfWidth, true},
          {"Monospaced", sfMonospaced, true},
          {"Symbol", sfSymbol, true},
          {"Kerning", sfKerning, true},
          {"Embedding", sfEmbedding, true},
          {"Glyphs", sfGlyphs, true},
          {"Characters", sfCharacters, true},
          {"Contents and Layout", sfContentsLayoutVersion, true},
          {"Units per Em", sfUnitsPerEm, true},
          {"Cap Height", sfCapHeight, true},
          {"x-height", sfxHeight, true},
          {"Typo Ascender", sfTypoAscender, true},
          {"Typo Descender", sfTypoDescender, true},
          {"Typo Line Gap", sfTypoLineGap, true}}},
        {"PANOSE",
         {{"Family kind", sfPanose1, true},
          {"Serif Style", sfPanose2, true},
          {"Weight", sfPanose3, true},
          {"Proportion", sfPanose4, true},
          {"Contrast", sfPanose5, true},
          {"Stroke Variation", sfPanose6, true},
          {"Arm Style", sfPanose7, true},
          {"Letterform", sfPanose8, true},
          {"Midline", sfPanose9, true},
          {"X-height", sfPanose10, true}}},
        {"OpenType Features", {{"Features", sfFeatures, true}}},
        {"Resources", {{"Files", sfResources, false}}},
        {"Categorization",
         {{"Rating", sfRating, false}, {"Note", sfNote, false}, {"Tags", sfTags, false}, {"Groups", sfGroups, false}}},
        {"Naming",
         {{"Copyright", sfExtCopyright, false},
          {"Trademark", sfExtTrademark, false},
          {"Description", sfExtDescription, false},
          {"Manufacturer", sfExtManufacturer, false},
          {"Designer", sfExtDesigner, false},
          {"License", sfExtLicense, false},
          {"Vendor URL", sfExtURLVendor, false},
          {"Designer URL", sfExtURLDesigner, false},
          {"License URL", sfExtURLLicense, false},
          {"Sample Text", sfSampleText, false}}},
    };
    return kSections;
}

// The flag is a character with three outcomes: 'Y', 'N', and a dash for whatever else the font
// information holds.
std::string FlagText(char aFlag) {
    return aFlag == 'Y' ? "Yes" : aFlag == 'N' ? "No" : "-";
}

std::string YesNo(bool aValue) {
    return aValue ? "Yes" : "No";
}

// The order matters: GetSummaryFieldText picks a digit by its position, so the family type must
// come first as digit 1 and the x-height last as digit 10.
TPanose PanoseOf(const service::TPanose& aPanose) {
    return {aPanose.FamilyType, aPanose.SerifStyle, aPanose.Weight,    aPanose.Proportion, aPanose.Contrast,
            aPanose.StrokeVariation, aPanose.ArmStyle, aPanose.Letterform, aPanose.Midline, aPanose.XHeight};
}

// The sum is in days, so an offset of two hours is 2/24. In the pattern mm is the month and nn the
// minutes.
std::string DateTimeText(uint64_t aSeconds, const TFieldTextContext& aContext) {
    return foundation::FormatDateTime("dd-mm-yyyy hh:nn:ss",
                                      foundation::UnixTimeToDateTime(aSeconds) + aContext.LocalTimeOffset);
}

// A negative size counts as 0, because the cast to unsigned would otherwise turn it into a huge
// number. The rounded size is followed by the exact byte count, so two files that round alike
// still compare as different.
std::string FileSizeWithBytes(int64_t aBytes) {
    const uint64_t bytes = aBytes < 0 ? 0 : uint64_t(aBytes);
    return foundation::FormatWithUnitPrefix("%.*f %sB", bytes, 2, foundation::busBinaryShort) + " (" +
           FileSizeText(int64_t(bytes)) + " bytes) ";
}

} // namespace

std::vector<TSummaryNode> BuildInformationRows() {
    std::vector<TSummaryNode> rows;
    for (const TSectionDef& section : Sections()) {
        // Sections carry no field and are never compared; CopyText gives an empty string for them.
        rows.push_back({ntSection, sfNone, section.Label, ntIgnore});
        for (const TRowDef& row : section.Rows)
            rows.push_back({ntProperty, row.Field, row.Label, row.Compared ? ntCompare : ntIgnore});
    }
    return rows;
}

bool IsMultiLineField(TSummaryField aField) {
    // The range test relies on the enum order from sfExtCopyright to sfExtLicense. The three URL
    // fields come after it and therefore stay on a single line.
    return (aField >= sfExtCopyright && aField <= sfExtLicense) || aField == sfSampleText || aField == sfNote;
}

bool IsListField(TSummaryField aField) {
    return aField == sfFeatures || aField == sfResources || aField == sfGroups;
}

// Each family kind gives nine labels, so label 0 belongs to digit 2 and label 8 to digit 10. Kinds
// without a set of their own, 0 and 1 among them, get nine times "Undefined", which keeps the
// indexes valid for the caller.
std::vector<std::string> PanoseLabels(int aFamilyKind) {
    switch (aFamilyKind) {
    case 2:
        return {"Serif Style", "Weight",    "Proportion", "Contrast", "Stroke Variation",
                "Arm Style",   "Letterform", "Midline",   "X-height"};
    case 3:
        return {"Tool kind", "Weight", "Spacing", "Aspect Ratio", "Contrast", "Topology", "Form", "Finials", "X-Ascent"};
    case 4:
        return {"Class",     "Weight",  "Aspect",   "Contrast",           "Serif Variant",
                "Treatment", "Lining",  "Topology", "Range of Characters"};
    case 5:
        return {"Kind",
                "Weight",
                "Spacing",
                "Aspect ratio & contrast",
                "Aspect ratio of char 94",
                "Aspect ratio of char 119",
                "Aspect ratio of char 157",
                "Aspect ratio of char 163",
                "Aspect ratio of char 211"};
    default: return std::vector<std::string>(9, "Undefined");
    }
}

// Weights from 1 to 1000 are accepted; 0 or 1001 is shown as an invalid value with its number, so
// a broken font can be recognised.
std::string WeightClassText(int32_t aWeight) {
    if (aWeight < 1 || aWeight > 1000) return foundation::SafeFormat("Invalid value (%d)", {aWeight});
    // The named classes and the bands around them agree with the font list's weight column.
    return WeightText(aWeight);
}

std::string WidthClassText(int32_t aWidth) {
    // -1 is tested before the range check, which would otherwise report it as invalid instead of
    // unknown.
    if (aWidth == -1) return "-- Unknown";
    if (aWidth < 1 || aWidth > 9) return foundation::SafeFormat("Invalid value (%d)", {aWidth});
    return WidthText(aWidth);
}

// Works in two steps: fields from the status, resources, groups and tags are answered first, as
// they need no font information; the others go on to the second switch, which needs FontInfo().
// The comparison uses these texts too, so a change of format here can change which rows count as
// equal.
std::string GetSummaryFieldText(service::TFontSummary* aSummary, TSummaryField aField,
                                const TFieldTextContext& aContext) {
    if (!aSummary) return "";
    const service::TFontStatus& status = aSummary->FontStatus;
    switch (aField) {
    case sfInstalled: return YesNo(status.Installed);
    case sfLoaded: return YesNo(status.Loaded);
    case sfFileSize: return FileSizeWithBytes(status.FileSize);
    case sfNote: return status.Comment;
    case sfRating: return std::to_string(status.Rating);
    case sfResources: return aSummary->Resources.ToString();
    case sfGroups: return aSummary->Groups.ToString();
    case sfTags:
        // HasTags marks the tag string as resolved, so the conversion runs once and later calls
        // return the stored text. The flag is set even without a converter. A tag change in
        // UserDataChanged resets it to force a new conversion.
        if (!aSummary->HasTags) {
            if (aContext.IdsToStrings) aSummary->TagsDirty = aContext.IdsToStrings(aSummary->TagString, aSummary->TagIds);
            aSummary->HasTags = true;
        }
        return aSummary->TagString;
    default: break;
    }
    const service::TFontInformation* info = aSummary->FontInfo();
    // A summary may hold status data alone; the fields below are then empty rather than read
    // through a null pointer.
    if (!info) return "";
    const service::TFontExtendedNaming* naming = info->fExtendedNaming.get();
    // The extended naming is optional as well. The helper takes a pointer to the wanted member and
    // gives an empty string when the font has none.
    auto named = [naming](std::string service::TFontExtendedNaming::*aMember) {
        return naming ? naming->*aMember : std::string();
    };
    switch (aField) {
    case sfFullFontName: return info->fFullFontName;
    case sfFamily: return info->fFamilyPref;
    case sfStyle: return info->fSubFamilyPref;
    case sfType: return FontTypeText(int32_t(info->fFontType), info->fVariation == 'Y');
    case sfFoundry: return info->fFoundryStr;
    case sfClassification: return ClassificationToText(info->fClassification);
    case sfVersion: return VersionText(int32_t(info->fVersion));
    case sfCreated: return DateTimeText(info->fCreated, aContext);
    case sfModified: return DateTimeText(info->fModified, aContext);
    case sfRegular: return FlagText(info->fRegular);
    case sfMonospaced: return FlagText(info->fMonospaced);
    case sfSymbol: return FlagText(info->fSymbol);
    case sfItalic: {
        std::string text = FlagText(info->fItalic);
        // The angle is stored in thousandths of a degree: -12000 with flag 'Y' gives "Yes (-12.00
        // degrees)". A font not flagged italic still shows its angle when that is not zero.
        if (info->fItalic == 'Y' || info->fItalicAngle != 0) {
            std::string angle = foundation::SafeFormat("%.2f", {double(info->fItalicAngle) / 1000.0});
            // The number is formatted with a point, which is then exchanged for the separator of
            // the context, so -12.00 becomes -12,00 where a comma is set.
            std::replace(angle.begin(), angle.end(), '.', aContext.DecimalSeparator);
            text += " (" + angle + " degrees)";
        }
        return text;
    }
    case sfWeight: return WeightClassText(info->fWeight);
    case sfWidth: return WidthClassText(info->fWidth);
    case sfKerning: return KerningToText(std::string(1, info->fKerning));
    case sfEmbedding: return EmbeddingText(info->fEmbedding);
    case sfGlyphs: return std::to_string(info->fGlyphCount);
    case sfCharacters: return std::to_string(info->fCharCount);
    case sfContentsLayoutVersion: return std::to_string(info->fOS2Version);
    case sfUnitsPerEm: return std::to_string(info->fUnitsPerEM);
    case sfCapHeight: return std::to_string(info->fCapHeight);
    case sfxHeight: return std::to_string(info->fxheight);
    case sfTypoAscender: return std::to_string(info->fTypoAscender);
    case sfTypoDescender: return std::to_string(info->fTypoDescender);
    case sfTypoLineGap: return std::to_string(info->fTypoLineGap);
    case sfExtCopyright: return named(&service::TFontExtendedNaming::Copyright);
    case sfExtTrademark: return named(&service::TFontExtendedNaming::Trademark);
    case sfExtDescription: return named(&service::TFontExtendedNaming::Description);
    case sfExtManufacturer: return named(&service::TFontExtendedNaming::Manufacturer);
    case sfExtDesigner: return named(&service::TFontExtendedNaming::Designer);
    case sfExtLicense: return named(&service::TFontExtendedNaming::License);
    case sfExtURLVendor: return named(&service::TFontExtendedNaming::URLVendor);
    case sfExtURLDesigner: return named(&service::TFontExtendedNaming::URLDesigner);
    case sfExtURLLicense: return named(&service::TFontExtendedNaming::URLLicense);
    case sfSampleText: return info->fSampleText;
    case sfFeatures: return FeatureTagsToText(info->fFeatures);
    default:
        // The digit number is the distance from sfPanose1 plus one: sfPanose3 gives 3. The ten
        // enumerators must therefore stay adjacent and in order.
        if (aField >= sfPanose1 && aField <= sfPanose10)
            return PanoseDigitToText(PanoseOf(info->fPanose), int(aField - sfPanose1) + 1);
        return "";
    }
}

// Resources and groups are collected by path and sorted at the end. Features return early and keep
// the order in which FeatureTagsToStrings delivers them. A null summary or a field that is not a
// list gives no lines.
std::vector<std::string> GetSummaryFieldLines(const service::TFontSummary* aSummary, TSummaryField aField) {
    std::vector<std::string> lines;
    if (!aSummary) return lines;
    switch (aField) {
    case sfFeatures:
        if (const service::TFontInformation* info = aSummary->FontInfo()) FeatureTagsToStrings(info->fFeatures, lines);
        return lines;
    case sfResources:
        for (const auto& resource : aSummary->Resources)
            lines.push_back(resource->Path);
        break;
    case sfGroups:
        for (const auto& group : aSummary->Groups)
            lines.push_back(group->Path);
        break;
    default: return lines;
    }
    std::sort(lines.begin(), lines.end(), [](const std::string& aA, const std::string& aB) {
        return CompareText(aA, aB) < 0;
    });
    return lines;
}

// ---- TComparisonItem

TComparisonItem::TComparisonItem(IComparisonSummaries* aSummaries) : fSummaries(aSummaries) {}

// Detach does nothing the second time, so an item already detached by its owner can be destroyed
// after the summary source is gone.
TComparisonItem::~TComparisonItem() {
    // No reply may reach a freed item.
    Detach();
}

void TComparisonItem::Detach() {
    if (!fSummaries) return;
    // Both callbacks are aborted because SetFontId uses one for full requests and the other for
    // updates, and either may be pending.
    fSummaries->AbortRequests(TSummaryGeneratorReadyCallback::Of<&TComparisonItem::SummaryReady>(this));
    fSummaries->AbortRequests(TSummaryGeneratorReadyCallback::Of<&TComparisonItem::SummaryUpdated>(this));
    fSummaries = nullptr;
    fDoRequest = false;
    // Making the two ids equal ends Outstanding(); no reply will come any more that could do it.
    fRequestId = fCurrRequestId;
}

// Does not call OnChange: the callers in TFontComparison change further state first and then
// notify once themselves.
void TComparisonItem::SetSummary(std::unique_ptr<service::TFontSummary> aSummary) {
    fSummary = std::move(aSummary);
    fFontId = fSummary ? fSummary->FontId : -1;
}

void TComparisonItem::DoChange() {
    if (OnChange) OnChange(*this);
}

// Drops only the summary. The font id stays, so SummaryReady can empty the item before filling it
// without losing track of the font.
void TComparisonItem::ClearSummary() {
    fSummary.reset();
}

void TComparisonItem::SetFontId(int32_t aValue) {
    if (aValue == -1) {
        ClearSummary();
        fDoRequest = false;
        fLastId = -1;
        fFontId = -1;
        DoChange();
        return;
    }
    // Only one request runs at a time. While it does, just the newest id is remembered: asking for
    // 5, 6 and 7 in quick succession requests 5 and, after its reply, 7, while 6 is skipped.
    if (Outstanding()) {
        fLastId = aValue;
        fDoRequest = true;
        return;
    }
    if (!fSummaries || aValue <= 0) return;
    // A new id needs the whole summary and is answered in SummaryReady; the same id again
    // refreshes groups and tags through SummaryUpdated.
    const bool full = aValue != fFontId;
    fFontId = aValue;
    int32_t id = -1;
    try {
        id = full ? fSummaries->RequestSummary(uint32_t(aValue), kFullSummaryBlocks,
                                               TSummaryGeneratorReadyCallback::Of<&TComparisonItem::SummaryReady>(this))
                  : fSummaries->RequestSummary(uint32_t(aValue), kGroupsAndTagsBlocks,
                                               TSummaryGeneratorReadyCallback::Of<&TComparisonItem::SummaryUpdated>(this));
    } catch (const foundation::Exception&) {
        // Without the service the column keeps what it shows; nothing is outstanding.
    }
    // A negative id means that no request was made. fRequestId then stays as it was, or the item
    // would wait for a reply that never comes and hold back later fonts.
    if (id >= 0) fRequestId = id;
}

// Relies on request ids that rise. After reply 7 has been handled, a late reply 6 is refused,
// while 7 or more is taken and becomes the current id. Once that equals fRequestId, nothing is
// outstanding.
bool TComparisonItem::TakeReply(const TSummaryGeneratorReadyParams& aParms) {
    const int32_t id = int32_t(aParms.RequestId());
    if (id < fCurrRequestId) return false;
    fCurrRequestId = id;
    return true;
}

void TComparisonItem::RequestRemembered() {
    if (!fDoRequest) return;
    // The flag and the id are cleared before SetFontId, which may set both again when another
    // request is still running; clearing them afterwards would lose that wish.
    fDoRequest = false;
    const int32_t id = fLastId;
    fLastId = -1;
    SetFontId(id);
}

void TComparisonItem::SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted) {
    if (!TakeReply(aParms)) return;
    ClearSummary();
    // A reply without a summary leaves the column empty rather than reading past the list.
    if (!aParms.Summaries().empty() && aParms.Summaries()[0]) {
        fSummary.reset(aParms.Summaries()[0]);
        // Only the first is kept: the others stay the generator's to free.
        for (size_t i = 1; i < aParms.Summaries().size(); ++i)
            delete aParms.Summaries()[i];
        aAccepted = true;
    }
    // The change is reported before the remembered font is requested, so the view shows this reply
    // while the next one is on its way.
    DoChange();
    RequestRemembered();
}

void TComparisonItem::SummaryUpdated(TSummaryGeneratorReadyParams& aParms, bool& aAccepted) {
    // The reply's summary is copied with Assign below and not taken over, so it is reported as not
    // accepted.
    aAccepted = false;
    if (!TakeReply(aParms)) return;
    // The item may have been given another font or been cleared since the request; the id check
    // keeps groups and tags of the earlier font out of it.
    if (!aParms.Summaries().empty() && aParms.Summaries()[0] && aParms.Summaries()[0]->FontId == fFontId) {
        if (!fSummary) fSummary = std::make_unique<service::TFontSummary>();
        fSummary->Assign(*aParms.Summaries()[0]);
        DoChange();
    }
    RequestRemembered();
}

// ---- TFontComparison

TFontComparison::TFontComparison(IComparisonSummaries* aSummaries) : fRows(BuildInformationRows()) {
    // Columns count from 1, so slot 0 of the arrays stays unused. The handler holds this, which
    // means the comparison must not be moved to another address.
    for (int c = 1; c <= kFontColumns; ++c) {
        fItems[size_t(c)] = std::make_unique<TComparisonItem>(aSummaries);
        fItems[size_t(c)]->OnChange = [this](TComparisonItem&) { ComparisonChanged(); };
    }
}

// The reverse of ColumnAt: with the order 1, 3, 4, 5, 2, column 2 is at place 5. Gives 0 for a
// column that is not in the order.
int TFontComparison::PlaceOf(int aColumn) const {
    for (int p = 1; p <= kFontColumns; ++p)
        if (fOrder[size_t(p)] == aColumn) return p;
    return 0;
}

int TFontComparison::LastShownPlace() const {
    for (int p = kFontColumns; p >= 1; --p)
        if (ShownAt(p)) return p;
    return 0;
}

void TFontComparison::SetSelectedSummary(const service::TFontSummary* aSummary) {
    // The last place is the fallback when no unlocked one is found. ToggleLock refuses that place
    // and DropFonts does not lock it, so the selection keeps a column.
    int place = kFontColumns;
    for (int p = 1; p <= kFontColumns; ++p)
        if (!ItemAt(p).Locked()) {
            place = p;
            break;
        }
    std::unique_ptr<service::TFontSummary> copy;
    if (aSummary) {
        copy = std::make_unique<service::TFontSummary>();
        // The item owns its summary, and UserDataChanged and the tag lookup write to it, so it
        // gets a copy and the caller's stays untouched.
        copy->Assign(*aSummary);
    }
    ItemAt(place).SetSummary(std::move(copy));
    // Shown flags belong to the column number, not the place, and so travel with the column when
    // the order changes. A null selection hides the column.
    fShown[size_t(ColumnAt(place))] = aSummary != nullptr;
    UpdateCompareStates();
    if (OnChanged) OnChanged();
}

void TFontComparison::DropFonts(const foundation::TCardinalList& aFontIds, int aPlace) {
    int place = aPlace;
    if (place < 1 || place > kFontColumns) place = std::max(1, LastShownPlace());
    // Fonts fill consecutive places until the last one; the rest of the list is ignored. Four
    // fonts dropped at place 3 fill 3, 4 and 5, and the fourth is left out.
    for (size_t i = 0; i < aFontIds.size() && i < size_t(kFontColumns) && place <= kFontColumns; ++i, ++place) {
        fShown[size_t(ColumnAt(place))] = true;
        // Locking keeps the next selection from replacing a dropped font.
        if (place < kFontColumns) ItemAt(place).SetLocked(true);
        ItemAt(place).SetFontId(int32_t(aFontIds[i]));
    }
    UpdateCompareStates();
    if (OnChanged) OnChanged();
}

// Closes the gap and puts the column at the end: moving place 2 of 1, 2, 3, 4, 5 gives 1, 3, 4, 5,
// 2. Only the order changes; items and shown flags stay under their column numbers.
void TFontComparison::MoveToLast(int aPlace) {
    const int column = ColumnAt(aPlace);
    for (int p = aPlace; p < kFontColumns; ++p)
        fOrder[size_t(p)] = fOrder[size_t(p + 1)];
    fOrder[size_t(kFontColumns)] = column;
    if (OnColumnMoved) OnColumnMoved(column);
}

void TFontComparison::ToggleLock(int aPlace) {
    if (aPlace < 1 || aPlace >= kFontColumns) return;
    TComparisonItem& item = ItemAt(aPlace);
    if (!item.Locked()) {
        item.SetLocked(true);
    } else {
        item.SetLocked(false);
        // Unlocking removes the font when a column beyond place 1 is shown. If place 1 is the only
        // one, its font stays visible and is merely open to the next selection.
        if (LastShownPlace() > 1) {
            item.SetSummary(nullptr);
            // The flag must be cleared before MoveToLast, since ColumnAt(aPlace) names a different
            // column afterwards.
            fShown[size_t(ColumnAt(aPlace))] = false;
            MoveToLast(aPlace);
        }
    }
    UpdateCompareStates();
    if (OnChanged) OnChanged();
}

// Passing an item its own id makes SetFontId ask for groups and tags only.
void TFontComparison::Refresh() {
    for (int p = 1; p <= kFontColumns; ++p)
        if (ShownAt(p)) ItemAt(p).SetFontId(ItemAt(p).FontId());
}

void TFontComparison::Detach() {
    for (int c = 1; c <= kFontColumns; ++c)
        fItems[size_t(c)]->Detach();
}

// Patches the summaries in place, so most changes need no new request. The rows are recomputed
// once at the end, after all changes are applied, and the result tells whether a shown font was
// concerned.
bool TFontComparison::UserDataChanged(const service::TChangeNotificationList& aChanges) {
    bool matched = false;
    for (int p = 1; p <= kFontColumns; ++p) {
        if (!ShownAt(p)) continue;
        TComparisonItem& item = ItemAt(p);
        for (size_t i = 0; i < aChanges.Count(); ++i) {
            const service::TChangeNotification& change = aChanges[i];
            if (change.FontId() != item.FontId() || item.FontId() < 0) continue;
            matched = true;
            service::TFontSummary* summary = item.Summary();
            if (change.Field() == service::nfGrouped) {
                // Group changes are not patched but requested again; the new groups appear when
                // SummaryUpdated gets the reply.
                item.SetFontId(item.FontId());
                continue;
            }
            if (!summary) continue;
            switch (change.Field()) {
            case service::nfInstalled: summary->FontStatus.Installed = change.Installed(); break;
            case service::nfLoaded: summary->FontStatus.Loaded = change.Loaded(); break;
            case service::nfInstalledLoaded:
                summary->FontStatus.Installed = change.Installed();
                summary->FontStatus.Loaded = change.Loaded();
                break;
            case service::nfFoundry:
                if (service::TFontInformation* info = summary->FontInfo()) info->fFoundryStr = change.Foundry();
                break;
            // The rating is stored unsigned, so a negative one is raised to 0 instead of wrapping
            // to a very large value.
            case service::nfRating: summary->FontStatus.Rating = uint32_t(std::max(0, change.Rating())); break;
            case service::nfTags:
                summary->TagString = change.Tags();
                // Makes the next GetSummaryFieldText call run the tag conversion again on the new
                // string.
                summary->HasTags = false;
                break;
            case service::nfComment: summary->FontStatus.Comment = change.Comment(); break;
            default: break;
            }
        }
    }
    if (matched) {
        UpdateCompareStates();
        if (OnChanged) OnChanged();
    }
    return matched;
}

std::string TFontComparison::Caption(int aPlace) const {
    const service::TFontSummary* summary = fItems[size_t(ColumnAt(aPlace))]->Summary();
    if (!summary) return " ! NIL ! ";
    return summary->FontInfo() ? summary->FontInfo()->fFullFontName : "";
}

std::string TFontComparison::FieldText(int aPlace, TSummaryField aField) {
    return GetSummaryFieldText(ItemAt(aPlace).Summary(), aField, fContext);
}

std::vector<int> TFontComparison::ShownPlaces() const {
    std::vector<int> places;
    for (int p = 1; p <= kFontColumns; ++p)
        if (ShownAt(p)) places.push_back(p);
    return places;
}

// Only the columns on screen are compared: a hidden column between them (the selection's, when
// nothing is selected) would otherwise tint every row as different.
void TFontComparison::UpdateCompareState(TSummaryNode& aNode) {
    if (aNode.NodeType != ntProperty || aNode.Compare == ntIgnore) return;
    const std::vector<int> places = ShownPlaces();
    // With fewer than two fonts there is nothing to compare; the row returns to the neutral state
    // and loses an earlier result.
    if (places.size() < 2) {
        aNode.Compare = ntCompare;
        return;
    }
    // Each column is held against the first shown one, which is enough for equality: "Yes", "Yes",
    // "No" ends at the third. ntLargerThan only means that the texts differ, not that a value is
    // greater.
    aNode.Compare = ntEqual;
    const std::string first = FieldText(places[0], aNode.Field);
    for (size_t i = 1; i < places.size(); ++i)
        if (FieldText(places[i], aNode.Field) != first) {
            aNode.Compare = ntLargerThan;
            return;
        }
}

void TFontComparison::UpdateCompareStates() {
    for (TSummaryNode& node : fRows)
        UpdateCompareState(node);
}

// Empty values keep their position between the separators, so "" and "Bold" give " | Bold". If the
// text is empty in every shown column, the result is empty too, without bare separators.
std::string TFontComparison::CopyText(const TSummaryNode& aNode) {
    if (aNode.NodeType != ntProperty) return "";
    std::string text;
    bool any = false;
    const std::vector<int> places = ShownPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string value = FieldText(places[i], aNode.Field);
        any = any || !value.empty();
        if (i > 0) text += " | ";
        text += value;
    }
    return any ? text : std::string();
}

// Runs for each change an item reports, such as a reply, so the states are up to date before the
// view redraws.
void TFontComparison::ComparisonChanged() {
    UpdateCompareStates();
    if (OnChanged) OnChanged();
}

} // namespace app
