// The maintenance dialogs' decisions without a display, and their forms offscreen fed with replies
// as the modules deliver them.
#include "app/client/registryfixer.h"
#include "app/ui/colorbutton.h"
#include "app/ui/deletefonts.h"
#include "app/ui/ignoredfontsform.h"
#include "app/ui/invalidresview.h"
#include "app/ui/maintenance.h"
#include "app/ui/maintlistdialog.h"
#include "app/ui/operationstatus.h"
#include "app/ui/pluginsform.h"
#include "app/ui/registryfixerform.h"
#include "app/ui/shared.h"
#include "app/ui/tests/widgettestapp.h"
#include "app/ui/vstsorter.h"
#include "foundation/strings.h"
#include "service/db/virtualset.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <variant>

using namespace app;

namespace {

using TValue = std::variant<int32_t, std::string, std::monostate>;

// Appends rows to a result set in the service's field types: numbers as integers, texts as
// UTF-16, monostate as null.
// The operator's feedback grid's columns, in the order it sends them.
void AddFeedbackColumns(service::TDBResultSet& aSet) {
    // Rows are filled by position and not by name, so each feedback row in these tests has to give
    // its values in this order.
    for (const char* name : {"font_id", "status", "font_name", "operation"})
        aSet.AddColumn(name, 0);
}

// Turns each inner vector into one row, with a field for each value in the order given. The
// variant's type decides the field's type, so an integer has to arrive as int32_t and a null as
// monostate; an empty string would give a text field of length 0 instead.
void AddRows(service::TDBResultSet& aSet, const std::vector<std::vector<TValue>>& aRows) {
    for (const auto& values : aRows) {
        auto row = std::make_unique<service::TDBRow>(&aSet);
        for (const TValue& value : values) {
            if (const auto* number = std::get_if<int32_t>(&value))
                row->AddField(std::make_unique<service::TDBField>(number, service::ddtInteger, 4));
            else if (const auto* text = std::get_if<std::string>(&value)) {
                const std::u16string units = foundation::Utf8ToUtf16(*text);
                // The length is given in bytes and not in characters: "Font 1" has 6 UTF-16 units
                // and so a length of 12.
                row->AddField(std::make_unique<service::TDBField>(units.data(), service::ddtString,
                                                                  int32_t(units.size() * 2)));
            } else
                row->AddField(std::make_unique<service::TDBField>(nullptr, service::ddtNull, 0));
        }
        aSet.AppendRow(std::move(row));
    }
}

// Builds a row as the client would have fetched it, with every field as text. Without null flags
// no field is null; a caller that gives flags has to give one for each field, in the same order.
TFetchedRow Fetched(std::vector<std::string> aFields, std::vector<bool> aNull = {}) {
    TFetchedRow row;
    row.Fields = std::move(aFields);
    // Counts row.Fields because aFields has been moved from by now and no longer tells how many
    // fields there are.
    row.IsNull = aNull.empty() ? std::vector<bool>(row.Fields.size(), false) : std::move(aNull);
    return row;
}

TEST(MaintenanceTexts, CountsSizesAndTimes) {
    EXPECT_EQ(CountCaption(1, "Issue"), "1 Issue");
    EXPECT_EQ(CountCaption(0, "Issue"), "0 Issues");
    EXPECT_EQ(CountCaption(0, "Item"), "0 Items");
    EXPECT_EQ(CountCaption(7, "Item"), "7 Items");
    // Below 1024 the size is shown in whole bytes, from there on with two decimals in the larger
    // unit: 31334 / 1024 = 30.599, shown as 30.60 KB, and 3 << 20 bytes are exactly 3 MB.
    const std::pair<uint64_t, const char*> sizes[] = {{0, "0 B"},          {672, "672 B"},
                                                      {1023, "1023 B"},    {1024, "1.00 KB"},
                                                      {31334, "30.60 KB"}, {3u << 20, "3.00 MB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(UnitSizeText(bytes), text) << bytes;
    EXPECT_EQ(CatalogueTimeText(0, 0), "--");
    // 315532800 is the first second of 1980 in Unix time. That second and whatever comes before it
    // count as no date; one second later is the first time that is shown.
    EXPECT_EQ(CatalogueTimeText(315532800, 0), "--");
    EXPECT_EQ(CatalogueTimeText(315532801, 0), "01-01-1980 00:00:01");
    // The offset is a fraction of a day, so 1.0 / 24 is one hour: 1600000000 is 12:26:40 in UTC
    // and is shown as 13:26:40.
    EXPECT_EQ(CatalogueTimeText(1600000000, 1.0 / 24), "13-09-2020 13:26:40") << "the local offset is added";
}

TEST(MaintenanceTexts, TypeCodeAndStatusNames) {
    // Codes outside the named ones must give a text too, never an index past the table. The
    // fallback differs from function to function: "Unknown" here, "<unknown>" for error codes and
    // solutions, an empty text for operations.
    EXPECT_EQ(IgnoredFontTypeName(0), "Unknown");
    EXPECT_EQ(IgnoredFontTypeName(5), "Type 1");
    EXPECT_EQ(IgnoredFontTypeName(7), "OpenType Collection CFF");
    EXPECT_EQ(IgnoredFontTypeName(8), "Unknown");
    EXPECT_EQ(ResErrorCodeName(4), "Integrity error");
    EXPECT_EQ(ResErrorCodeName(7), "<unknown>");
    EXPECT_EQ(RegistrySolutionText(5), "Remove from registry");
    EXPECT_EQ(RegistrySolutionText(3), "Remove duplicate");
    EXPECT_EQ(RegistrySolutionText(4), "Replace for local font");
    EXPECT_EQ(RegistrySolutionText(6), "<unknown>");
    EXPECT_EQ(OperationStatusName(service::foLoadTemp), "Temporary load");
    EXPECT_EQ(OperationStatusName(service::foRegistryFix), "Fix registry issue");
    EXPECT_EQ(OperationStatusName(16), "") << "remove from group has no name";
    EXPECT_EQ(OperationStatusName(17), "");
    // The named codes have a gap: 17 is unknown although 15 and 18 have names. A negative code has
    // to be caught as well as one that is too large.
    EXPECT_EQ(WorkItemStatusText(15), "Similar loaded");
    EXPECT_EQ(WorkItemStatusText(17), "Unknown");
    EXPECT_EQ(WorkItemStatusText(18), "Client not allowed");
    EXPECT_EQ(WorkItemStatusText(22), "Unknown");
    EXPECT_EQ(WorkItemStatusText(-1), "Unknown");
}

TEST(MaintenanceTexts, ShortReasonIsTheLastLineWithoutItsTag) {
    // A count of 0 gives no reason, even if a text is there.
    EXPECT_EQ(ShortErrorReason(0, "[E] ignored"), "");
    EXPECT_EQ(ShortErrorReason(1, "[E] Empty file"), "Empty file");
    // The line break at the end does not make an empty last line: the reason is still "three",
    // with its "[E] " cut off.
    EXPECT_EQ(ShortErrorReason(3, "[W] one\r\n[E] two\r\n[E] three\r\n"), "three");
    // One stored row feeds several columns: code 4 becomes "Integrity error", the count 3 and the
    // log give the reason "three", and 31334 bytes become "30.60 KB". The lines of this log end in
    // a bare line feed, which has to work as well as the pair above.
    const TListRow row = InvalidResourceRow(
        Fetched({"9", "a.ttf", "/f/", "31334", "0", "3", "[W] one\n[E] two\n[E] three", "4", "0"}), 0);
    EXPECT_EQ(row.Texts,
              (std::vector<std::string>{"a.ttf", "/f/", "Integrity error", "three", "30.60 KB", "--", "--"}));
    // The key keeps the raw byte count beside the text, so that the column can sort by size and
    // not by "30.60 KB" as a word.
    EXPECT_EQ(row.Keys[4], 31334);
}

// The gate remembers the highest request number taken so far and lets a reply through if its
// number is at least that. After 2, a 1 is late and is dropped, while a second 2 and a 5 pass.
TEST(MaintenanceLists, ANewerReplyReplacesTheListAndAnOlderOneIsDropped) {
    TListReplyGate gate;
    EXPECT_TRUE(gate.Accept(2));
    EXPECT_FALSE(gate.Accept(1));
    EXPECT_TRUE(gate.Accept(2)) << "the same request's list may come again";
    EXPECT_TRUE(gate.Accept(5));
    EXPECT_EQ(gate.Current(), 5);
}

TEST(RegistryFixer, RowsAndTheRepairBatches) {
    // The flags mark the fifth and sixth fields as null. The value's name loses its " (TrueType)"
    // on the way to the first column.
    const TListRow named = RegistryIssueRow(
        Fetched({"3", "0", "1", "Corrupt Font", "", "", "Vanished Sans (TrueType)", "/x/v.ttf", "0"},
                {false, false, false, false, true, true, false, false, false}),
        0);
    EXPECT_EQ(named.Texts, (std::vector<std::string>{"Vanished Sans", "/x/v.ttf", "Corrupt Font",
                                                     "Remove from registry", "--"}));
    // Three cases for the plan, told apart by the third and fifth fields. The first needs no
    // replacement, so its null fifth field does no harm. The second has kind 4, a replacement by a
    // local font, and names font 12 for it. The third has kind 4 too but names no font.
    const TFetchedRow plain = Fetched({"1", "0", "0", "", "", "A", "A (TrueType)", "/a", "0"},
                                      {false, false, false, false, true, false, false, false, false});
    const TFetchedRow replace = Fetched({"2", "0", "4", "", "12", "B", "B (TrueType)", "/b", "0"});
    const TFetchedRow orphan = Fetched({"5", "0", "4", "", "", "C", "C (TrueType)", "/c", "0"},
                                       {false, false, false, false, true, false, false, false, false});
    // Traced through: issue 1 goes into the batch as it is, issue 2 goes in together with font 12,
    // and issue 5 is only counted as skipped, since repairing it would take the entry away and put
    // nothing back.
    const TRegistryRepair repair = PlanRegistryRepair({&plain, &replace, &orphan});
    EXPECT_EQ(repair.IssueIds, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(repair.CollectionIds, (std::vector<uint32_t>{12}));
    EXPECT_EQ(repair.Skipped, 1) << "an entry with nothing to install in its place is not removed";
}

TEST(OperationIssues, SixtyRowsKeepTheFiftyNewestNewestFirst) {
    service::TVirtualResultSet feedback;
    AddFeedbackColumns(feedback);
    std::vector<std::vector<TValue>> rows;
    // The rows come oldest first, numbered 0 to 59.
    for (int i = 0; i < 60; ++i)
        rows.push_back(
            {i, int32_t(service::ifsLoadFailed), "Font " + std::to_string(i), int32_t(service::foLoad)});
    AddRows(feedback, rows);
    TFontOperationIssues issues;
    issues.Add(feedback);
    // The ten oldest, 0 to 9, are dropped. As the newest stands first, row n holds font 59 - n,
    // which makes row 49 "Font 10".
    ASSERT_EQ(issues.Count(), 50u);
    EXPECT_EQ(issues.Row(0).FontName, "Font 59");
    EXPECT_EQ(issues.Row(49).FontName, "Font 10");
    EXPECT_EQ(issues.Row(0).Status, service::ifsLoadFailed);
    EXPECT_EQ(issues.Row(0).Operation, service::foLoad);
}

TEST(RemoveFonts, ChoicesFollowWhatTheListShows) {
    // A group id of 0 means a view and decides the style even with Recursive set. For a real
    // group, KeepInSync separates a synchronised folder from a virtual group. Members left out of
    // the braces keep their defaults.
    const TRemoveFontsChoice view = RemoveFontsChoice({.GroupId = 0, .Recursive = true});
    EXPECT_EQ(view.Style, rfsView);
    EXPECT_EQ(view.Caption, "Delete Fonts from Selected View");
    // A remembered choice may come from a list that offered more. One that this list does not
    // offer falls back to the first option, so 2 becomes 0 here and for the synchronised folder
    // below, where 1 still stands.
    EXPECT_EQ(OfferedChoice(view, 2), 0) << "a view offers only the first option";
    const TRemoveFontsChoice kis = RemoveFontsChoice({.GroupId = 4, .Recursive = true, .KeepInSync = true});
    EXPECT_EQ(kis.Style, rfsKIS);
    EXPECT_EQ(kis.SecondOption,
              "Delete the selected font(s) from the file system folder and all sub folders");
    EXPECT_EQ(OfferedChoice(kis, 1), 1);
    EXPECT_EQ(OfferedChoice(kis, 2), 0);
    const TRemoveFontsChoice group = RemoveFontsChoice({.GroupId = 4});
    EXPECT_EQ(group.ThirdOption, "Remove the selected font(s) from the virtual group");
    // The recursive flag picks the Rec variant for options 1 and 2. Option 0 deletes the fonts
    // everywhere, so folders below make no difference to it.
    EXPECT_EQ(RemoveFontsOperation(1, true), service::foDeleteSelResRec);
    EXPECT_EQ(RemoveFontsOperation(1, false), service::foDeleteSelRes);
    EXPECT_EQ(RemoveFontsOperation(2, false), service::foRemoveFromGroup);
    EXPECT_EQ(RemoveFontsOperation(2, true), service::foRemoveFromGroupRec);
    EXPECT_EQ(RemoveFontsOperation(0, true), service::foDeleteFromAll);
    // A font made of several files arrives as one text with "|" between them; the first file
    // stands for the font.
    EXPECT_EQ(FirstResourceFiles({"a.pfb|a.pfm", "b.ttf"}), (std::vector<std::string>{"a.pfb", "b.ttf"}));
}

TEST(Plugins, VersionsStatusAndActions) {
    // The version is packed in 16-bit parts with the first number lowest: 0x0001, 0x0002 and
    // 0x0003 read upwards give 1.2.3. In the same way 0x10001 below gives 1.1.0.
    EXPECT_EQ(PluginVersionText(0x0000000300020001ull), "1.2.3");
    EXPECT_EQ(PluginRowTexts({.Installed = true, .CanUpdate = true, .ProdAvail = true, .StatusCode = 0},
                             0x10001, "d"),
              std::make_pair(std::string("Installed (1.1.0)"), std::string("Update available")));
    // A failed installation outranks the available update, and the third argument is shown as its
    // detail.
    EXPECT_EQ(
        PluginRowTexts({.Installed = true, .CanUpdate = true, .ProdAvail = true, .StatusCode = 4}, 1, "d")
            .second,
        "Installation failed (d)");
    EXPECT_EQ(PluginRowTexts({.ProdAvail = false}, 0, "d"),
              std::make_pair(std::string("Not installed"), std::string("Product not installed")));
    EXPECT_EQ(PluginStatusText(12, true, "d"), "");
    const TPluginView missing{.ProdAvail = false};
    EXPECT_EQ(PluginActions(&missing, false), TPluginActions{});
    const TPluginView installed{.Installed = true, .CanUpdate = true, .ProdAvail = true};
    // An installed plug-in with an update loses the first of the three actions and keeps the other
    // two. Passing true as second argument turns all three off, whatever the plug-in's own state.
    EXPECT_EQ(PluginActions(&installed, false), (TPluginActions{false, true, true}));
    EXPECT_EQ(PluginActions(&installed, true), TPluginActions{});
    // One plug-in with a blocking status is enough to block the list: 9 and 10 block, 0 and 4 do
    // not.
    EXPECT_TRUE(PluginListBlocks({0, 10}));
    EXPECT_TRUE(PluginListBlocks({9}));
    EXPECT_FALSE(PluginListBlocks({0, 4}));
}

// The forms, offscreen, without a service: replies are handed to them as the modules would.
class MaintenanceForms : public TWidgetTestAppFirst, public ::testing::Test {};

// Hands the form three replies out of order, as slow requests could deliver them: 4 is shown, 3
// comes too late and is dropped, 6 replaces the list. The buttons have to follow the list on show
// after each one.
TEST_F(MaintenanceForms, TheRegistryFixerShowsTheNewestListOnly) {
    TRegistryFixerForm form(nullptr);
    EXPECT_FALSE(form.btnRepairAll->isEnabled()) << "disabled while loading";
    // Makes a reply with the given request number and row count. The fields stand in the order the
    // form reads them, the same as in the hand-made rows of the RegistryFixer test, with the fifth
    // and sixth null.
    auto reply = [](int32_t aId, int aRows) {
        auto parms = std::make_unique<TLettrixRegistryFixerReadyParms>(nullptr, aId);
        std::vector<std::vector<TValue>> rows;
        for (int i = 0; i < aRows; ++i)
            rows.push_back({i + 1, 0, 1, "Corrupt Font", std::monostate{}, std::monostate{},
                            "Font " + std::to_string(i) + " (TrueType)", "/x/" + std::to_string(i), 0});
        AddRows(*parms->DataSet(), rows);
        return parms;
    };
    auto first = reply(4, 1);
    bool accepted = false;
    form.RequestReady(*first, accepted);
    EXPECT_FALSE(accepted) << "the form copies the rows; the set stays with the module";
    EXPECT_EQ(form.sbStatusBarLabel->text(), "1 Issue");
    EXPECT_EQ(form.Model().Rows()[0].Texts[0], "Font 0");
    EXPECT_TRUE(form.btnRepairAll->isEnabled());
    EXPECT_FALSE(form.btnRepairSelected->isEnabled()) << "nothing selected";
    form.SelectRow(0);
    EXPECT_TRUE(form.btnRepairSelected->isEnabled());

    // This reply carries two rows, so the caption would change to "2 Issues" if the form took it.
    auto stale = reply(3, 2);
    form.RequestReady(*stale, accepted);
    EXPECT_EQ(form.sbStatusBarLabel->text(), "1 Issue");
    // An empty reply is still a valid one: it has to clear the list and not be mistaken for a
    // failed request.
    auto empty = reply(6, 0);
    form.RequestReady(*empty, accepted);
    EXPECT_EQ(form.sbStatusBarLabel->text(), "0 Issues");
    EXPECT_FALSE(form.btnRepairAll->isEnabled());
}

// The list dialogs sort through the string tree sorter: text columns without regard to case, value
// columns (sizes, dates) by the value and not by its text, ties by the first column, and a click
// on the sort column flips the direction.
TEST_F(MaintenanceForms, ListDialogsSortTextByCaseAndSizesByValue) {
    // The last list says for each column whether it sorts by value: Name by its text, Size by its
    // key.
    TMaintListDialog dialog(nullptr, nullptr, "sorted", "", {"Name", "Size"},
                            {TColumnAlign::Left, TColumnAlign::Right}, {false, true});
    // Keys has one entry for each column, as Texts has, so that one index fits both. The 0 only
    // fills the place of the text column.
    auto row = [](const char* aName, const char* aSize, int64_t aBytes) {
        TListRow r;
        r.Texts = {aName, aSize};
        r.Keys = {0, aBytes};
        return r;
    };
    // Chosen so that a wrong order shows: as text "10 KB" and "100 KB" would come before "9 KB",
    // and the two names that differ only in case come with the capital one first.
    dialog.ShowRows({row("beta", "9 KB", 9216), row("Alpha", "100 KB", 102400), row("alpha", "9 KB", 9216),
                     row("Gamma", "10 KB", 10240)},
                    "File");
    auto names = [&] {
        std::vector<std::string> texts;
        for (const TListRow& r : dialog.Model().Rows())
            texts.push_back(r.Texts[0]);
        return texts;
    };
    TStringTreeSorter& sorter = dialog.Sorter();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma"}))
        << "case-insensitive, stable";
    sorter.HeaderClick(1);
    // beta and alpha both have 9216 bytes, so the name puts alpha first although beta was handed
    // in first. 10240 and 102400 follow.
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "beta", "Gamma", "Alpha"}))
        << "by size, ties by name";
    EXPECT_EQ(dialog.vstView->header()->sortIndicatorSection(), 1);
    sorter.HeaderClick(1);
    EXPECT_EQ(sorter.SortDirection(), Qt::DescendingOrder);
    // Alpha has the largest size, 102400, so turning the direction round brings it to the front.
    EXPECT_EQ(names().front(), "Alpha");
    sorter.HeaderClick(0);
    EXPECT_EQ(sorter.SortDirection(), Qt::AscendingOrder) << "another column sorts ascending";
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma"}));
    sorter.HeaderClick(5);
    EXPECT_EQ(sorter.SortColumn(), 0) << "a click outside the columns does nothing";
    // Unlike the click above, which is ignored, a stored state is applied with its column replaced
    // by 0, since saved settings may name a column this list lacks.
    sorter.SetSortState(7, Qt::AscendingOrder);
    EXPECT_EQ(sorter.SortColumn(), 0) << "a stored column the list does not have sorts by the first";

    // Letters beyond a to z fold too; equal names keep their order.
    dialog.ShowRows({row("\xC3\xA9"
                         "b\xC3\xA8ne",
                         "672 B", 672),
                     row("Zeta", "1.00 MB", 1048576),
                     row("\xC3\x89"
                         "B\xC3\x88NE",
                         "672 B", 672),
                     row("alpha", "30.60 KB", 31334)},
                    "File");
    // Both spellings fold to the same name, so they stay in the order handed in, lower case first.
    // They come after "Zeta", because the accented letter is not sorted as a plain e.
    EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Zeta",
                                                 "\xC3\xA9"
                                                 "b\xC3\xA8ne",
                                                 "\xC3\x89"
                                                 "B\xC3\x88NE"}));
}

TEST_F(MaintenanceForms, AnEmptyIgnoredListDisablesBothActions) {
    TIgnoredFontsForm form(nullptr);
    // No rows are added to the reply, so this is the list of a user who ignores no font.
    TLettrixIgnoredFontsReadyParms parms(nullptr, 1);
    bool accepted = false;
    form.RequestReady(parms, accepted);
    EXPECT_EQ(form.sbStatusBarLabel->text(), "0 Items");
    EXPECT_FALSE(form.btnUnignoreAll->isEnabled());
    EXPECT_FALSE(form.btnUnignoreSelected->isEnabled());
    // Asks for the bar's own state. The form is never shown here, so isVisible would be false
    // whether or not the loading had ended.
    EXPECT_TRUE(form.pbLoading->isHidden());
}

TEST_F(MaintenanceForms, TheInvalidResourcesReportFollowsASingleSelection) {
    TInvalidFontResourcesForm form(nullptr);
    // Fills the form with its five sample rows, so the test needs no service and can rely on their
    // texts.
    form.PrepareScreenshot();
    EXPECT_EQ(form.sbStatusBarLabel->text(), "5 Items");
    EXPECT_TRUE(form.IntegrityText().contains("wrong checksum"));
    // The report belongs to one font. With five rows selected there is no single one to report on,
    // so the text for no selection takes its place.
    form.vstView->selectAll();
    EXPECT_EQ(form.IntegrityText(), TInvalidFontResourcesForm::kNoSelection);
    std::string error, opened;
    form.OnError = [&](const std::string& aText) { error = aText; };
    form.OnOpenFolder = [&](const std::string& aFolder) { opened = aFolder; };
    form.SelectRow(0);
    // The sample row's folder is not on the disk. The form has to check that first, report it
    // through OnError and leave OnOpenFolder uncalled.
    form.OpenFileLocation();
    EXPECT_EQ(error, "Folder no longer exists");
    EXPECT_TRUE(opened.empty());
}

TEST_F(MaintenanceForms, OperationFeedbackShowsTheFormAndClearHidesTheStatusItem) {
    // Stands in for the main window's status item, which the form shows and hides through the
    // pointer. Declared before the form, it is destroyed after it, so the pointer stays valid for
    // the form's whole life.
    QLabel issues("Font operation issues!");
    issues.hide();
    TOperationStatusForm form(nullptr, nullptr, &issues, nullptr);
    service::TVirtualResultSet feedback;
    AddFeedbackColumns(feedback);
    std::vector<std::vector<TValue>> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back({i, int32_t(service::ifsSysProtected), "Font " + std::to_string(i),
                        int32_t(service::foUninstall)});
    AddRows(feedback, rows);
    // 60 rows go in and the 50 newest are listed, as the issue list itself keeps them. The call
    // also brings up the form and the status item, both hidden until now.
    form.Feedback(feedback);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(issues.isHidden());
    ASSERT_EQ(form.Model().rowCount(), 50);
    EXPECT_EQ(form.Model().Rows()[0].Texts,
              (std::vector<std::string>{"Font 59", "Uninstall", "System protected"}));
    EXPECT_EQ(form.sbStatusBarLabel->text(), "50 Issues");
    // Empties the list and hides the status item, but leaves the form open: the user may be
    // looking at it.
    form.Clear();
    EXPECT_TRUE(issues.isHidden());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.sbStatusBarLabel->text(), "0 Issues");
}

// Settings kept in memory, so that no test reads or writes the real ones. Only integers are
// stored; booleans and strings give back the default, and writing them does nothing. Values is
// public for tests to set choices beforehand and to look at them afterwards.
class TMemorySettings : public ISharedSettings {
public:
    bool ReadBool(const std::string&, const std::string&, bool aDefault) override { return aDefault; }
    void WriteBool(const std::string&, const std::string&, bool) override {}
    // Section and name are joined by a slash, so "removefonts" and "lastopt2view" are found under
    // "removefonts/lastopt2view". A key that is missing gives the caller's default.
    int32_t ReadInteger(const std::string& aSection, const std::string& aName, int32_t aDefault) override {
        auto it = Values.find(aSection + "/" + aName);
        return it == Values.end() ? aDefault : it->second;
    }
    void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) override {
        Values[aSection + "/" + aName] = aValue;
    }
    std::string ReadString(const std::string&, const std::string&, const std::string& aDefault) override {
        return aDefault;
    }
    void WriteString(const std::string&, const std::string&, const std::string&) override {}
    std::map<std::string, int32_t> Values;
};

TEST_F(MaintenanceForms, TheDeleteChoiceIsRememberedPerKindOfList) {
    TMemorySettings settings;
    // The third option was remembered, but a view offers only the first. The form has to check the
    // first and must not check a disabled button.
    settings.Values["removefonts/lastopt2view"] = 2;
    {
        TRemoveFontsForm form(&settings);
        form.Initialize({.GroupId = 0});
        EXPECT_TRUE(form.rbOptions[0]->isChecked());
        EXPECT_FALSE(form.rbOptions[2]->isEnabled());
        EXPECT_EQ(form.GetSelectedOP(), service::foDeleteFromAll);
    }
    TRemoveFontsForm form(&settings);
    // Nothing is stored for this kind of list, and the choice stored for views must not leak in:
    // each kind has a key of its own.
    form.Initialize({.GroupId = 3, .Recursive = true, .KeepInSync = true});
    EXPECT_TRUE(form.rbOptions[1]->isChecked()) << "the keep-in-sync default";
    form.rbOptions[0]->setChecked(true);
    form.reject();
    form.Finalize(); // also after Cancel
    EXPECT_EQ(settings.Values["removefonts/lastopt2kis"], 0);

    TFontFileLocationForm location;
    // Two fonts with three files between them give two lines, one for each font with its first
    // file.
    location.FillList({"a.pfb|a.pfm", "b.ttf"});
    ASSERT_EQ(location.lbFiles->count(), 2);
    EXPECT_EQ(location.lbFiles->item(0)->text(), "a.pfb");
    // The test selects no line, so the first one counts as selected.
    location.OpenSelected();
    EXPECT_EQ(location.SelectedPath(), "a.pfb");
}

TEST_F(MaintenanceForms, TheFontListsDeleteDialogGivesTheChosenOperationOrNothing) {
    // Shared by all three dialogs below, which store their choices under different keys.
    TMemorySettings settings;
    // The dialog runs modally: the test answers it once it is up.
    auto answer = [](int aOption, bool aAccept) {
        // Has to be set up before the dialog is run, because that call does not return until the
        // dialog closes; the timer then fires in the dialog's own event loop. The arguments are
        // captured by value, as answer has long returned by then.
        QTimer::singleShot(50, [aOption, aAccept] {
            auto* form = qobject_cast<TRemoveFontsForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            form->rbOptions[aOption]->setChecked(true);
            aAccept ? form->accept() : form->reject();
        });
    };
    answer(2, true);
    // The third option in a recursive group gives the Rec variant. Below, the second option
    // without Recursive gives the plain one.
    EXPECT_EQ(RunDeleteDialog(&settings, nullptr, {.GroupId = 4, .Recursive = true}), service::foRemoveFromGroupRec);
    EXPECT_EQ(settings.Values["removefonts/lastopt2group"], 2) << "the choice is remembered";
    answer(1, true);
    EXPECT_EQ(RunDeleteDialog(&settings, nullptr, {.GroupId = 4, .KeepInSync = true}), service::foDeleteSelRes);
    answer(0, false);
    // A cancelled dialog gives -1, which is no operation, so a caller has to check for it before
    // starting one.
    EXPECT_EQ(RunDeleteDialog(&settings, nullptr, {.GroupId = 0}), -1);
}

TEST_F(MaintenanceForms, TheColourButtonTellsOfRealChangesOnly) {
    TSpTBXColorButton button;
    int changes = 0;
    button.OnChange = [&] { ++changes; };
    // The button starts with colour 0, so setting 0 again is no change and must not be reported.
    button.SetColorActive(0);
    EXPECT_EQ(changes, 0);
    button.SetColorActive(0x0000FF);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(button.DefaultChecked());
    // While loading, a new colour is taken but not reported, so that filling a dialog from its
    // settings does not look like the user's doing.
    button.SetLoading(true);
    button.SetColorActive(0x00FF00);
    EXPECT_EQ(changes, 1);
    button.SetLoading(false);
    // Makes the colour set during loading the default. The default is now checked, which shows
    // that the button did take that colour, and the count stays at 1.
    button.SetColorDefault(0x00FF00);
    EXPECT_TRUE(button.DefaultChecked());
    // Takes the place of the colour dialog: it writes the chosen colour into its argument and
    // returns true to say that one was chosen.
    button.OnMoreColors = [](uint32_t& aColor) {
        aColor = 0x123456;
        return true;
    };
    button.btnColorMore->trigger();
    EXPECT_EQ(button.ColorActive(), 0x123456u);
    EXPECT_EQ(changes, 2);
}

TEST_F(MaintenanceForms, WithoutAnyHostApplicationThePluginListSaysSoInOneLineAndListsNoRows) {
    TPluginForm form(nullptr);
    TPluginManagerItemList list;
    // ProdAvail is left at its default, so none of the 13 host applications counts as installed.
    // The form then shows one sentence in the status bar and not 13 rows that nobody could use.
    for (uint32_t id = 1; id <= 13; ++id) {
        auto e = std::make_unique<TPluginManagerEntry>();
        e->ID = id;
        e->Name = "Host Application " + std::to_string(id);
        list.push_back(std::move(e));
    }
    form.SetList(std::move(list));
    EXPECT_TRUE(form.Model().Rows().empty());
    EXPECT_EQ(form.sbStatusBarLabel->text().toStdString(),
              "No application that these plug-ins work with is installed on this computer.");
    EXPECT_FALSE(form.btnInstall->isEnabled());
}

TEST_F(MaintenanceForms, APluginBeingInstalledBlocksEveryAction) {
    TPluginForm form(nullptr);
    // Sets only what these lists differ in. Installed and CanUpdate keep their defaults, so an
    // entry with its application present can be installed.
    auto entry = [](uint32_t aId, bool aProdAvail, uint8_t aStatus) {
        auto e = std::make_unique<TPluginManagerEntry>();
        e->ID = aId;
        e->Name = "Plugin " + std::to_string(aId);
        e->ProdAvail = aProdAvail;
        e->StatusCode = aStatus;
        return e;
    };
    TPluginManagerItemList list;
    list.push_back(entry(1, true, 0));
    list.push_back(entry(2, false, 0));
    // Takes over the entries. The second has no application and gets no row, which leaves row 0
    // with the plug-in of id 1.
    form.SetList(std::move(list));
    form.SelectRow(0);
    EXPECT_TRUE(form.btnInstall->isEnabled());
    ASSERT_EQ(form.Model().Rows().size(), 1u) << "a plug-in whose application is missing is not listed";
    EXPECT_EQ(form.Model().Rows()[0].Id, 1u);
    EXPECT_TRUE(form.sbStatusBarLabel->text().isEmpty());

    TPluginManagerItemList busy;
    busy.push_back(entry(1, true, 0));
    // Status 9 is one of the blocking ones. It sits on the second plug-in while the first,
    // selected below, is idle, so a disabled button proves that the block covers the whole list.
    busy.push_back(entry(2, true, 9));
    form.SetList(std::move(busy));
    // Selected again because the new list has replaced the rows; without a selection the button
    // could be disabled for that reason alone.
    form.SelectRow(0);
    EXPECT_TRUE(form.Blocked());
    EXPECT_FALSE(form.btnInstall->isEnabled());
}

} // namespace
