// The information panel without the service: property texts, the font columns with their locks and
// requests, the comparison tints, copying, change notices and the panel's widgets offscreen.
#include "app/preview/panels/fontinfo.h"
#include "app/ui/organisinghost.h"
#include "app/ui/tests/widgettestapp.h"
#include "foundation/unix.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLocale>
#include <QMimeData>
#include <QDropEvent>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace app;
using namespace app::fontinfo;

namespace {

// The result belongs to the caller. An empty aFullName falls back to the family plus " Regular",
// so MakeSummary(40, "Selected") is named "Selected Regular" while the style is "Regular" for
// every summary made here.
std::unique_ptr<service::TFontSummary> MakeSummary(int32_t aFontId, const std::string& aFamily,
                                                   const std::string& aFullName = "") {
    auto summary = std::make_unique<service::TFontSummary>();
    summary->FontId = aFontId;
    // The tests below expect this same 255 in the request for a font that a column does not hold
    // yet.
    summary->Blocks = 255;
    auto info = std::make_unique<service::TFontInformation>();
    info->fFamilyPref = aFamily;
    info->fFullFontName = aFullName.empty() ? aFamily + " Regular" : aFullName;
    info->fSubFamilyPref = "Regular";
    // The move leaves info empty, so its fields have to be filled before this line.
    summary->SetFontInfo(std::move(info));
    return summary;
}

// The summary generator as far as a test must control it: requests are recorded and answered
// when the test says so.
class TFakeSummaries : public IComparisonSummaries {
public:
    // One recorded call. The callback is kept with its id so that Answer can play the reply much
    // later, or out of order.
    struct TRequest {
        uint32_t FontId;
        service::TSummaryBlocks Blocks;
        TSummaryGeneratorReadyCallback CallBack;
        int32_t Id;
    };
    // Kept in the order of asking and not shortened by Answer, so an index stays valid for the
    // whole test and one request can be answered twice.
    std::vector<TRequest> Requests;
    // The family name that Answer gives to each font. A font without an entry gets an empty
    // family, and its full name is then " Regular".
    std::map<uint32_t, std::string> Families;
    // Ids start at 1 and rise by one, so the request at index 0 has id 1 and the one at index 3
    // has id 4.
    int32_t NextId = 1;
    int Aborted = 0;

    int32_t RequestSummary(uint32_t aFontId, service::TSummaryBlocks aBlocks,
                           TSummaryGeneratorReadyCallback aCallBack) override {
        Requests.push_back({aFontId, aBlocks, aCallBack, NextId});
        return NextId++;
    }
    // Counts the call and leaves Requests as it is, so an aborted request can still be answered by
    // a test.
    void AbortRequests(const TSummaryGeneratorReadyCallback&) override { ++Aborted; }
    // Answers request aIndex with a summary of its font (or with none).
    void Answer(size_t aIndex, bool aWithSummary = true) {
        // at() throws for an index that was not requested, so a request that never came fails the
        // test here.
        const TRequest& request = Requests.at(aIndex);
        TSummaryGeneratorReadyParams parms(nullptr, uint32_t(request.Id));
        service::TFontSummary* summary = nullptr;
        if (aWithSummary) {
            // The summary is released to a raw pointer because its owner is not known until the
            // callback has set accepted.
            summary = MakeSummary(int32_t(request.FontId), Families[request.FontId]).release();
            // With aWithSummary false the list stays empty, which is how a reply without a summary
            // looks to the column.
            parms.Summaries().push_back(summary);
        }
        bool accepted = false;
        request.CallBack(parms, accepted);
        // A receiver that sets accepted takes the summary over; otherwise it is deleted here.
        // Without a summary the pointer is null and the delete does nothing.
        if (!accepted) delete summary;
    }
};

// Returns a reference into the comparison's own rows, not a copy. A test can therefore hold a row
// and see its Compare change after later replies, as long as the comparison lives.
const TSummaryNode& RowOf(TFontComparison& aComparison, TSummaryField aField) {
    for (const TSummaryNode& node : aComparison.Rows())
        if (node.Field == aField) return node;
    throw std::runtime_error("no row");
}

TEST(FontInfoTexts, PropertiesReadAsTheUserExpects) {
    service::TFontSummary summary;
    auto owned = std::make_unique<service::TFontInformation>();
    // The cases go on writing through this reference after the object has moved into the summary,
    // so the test relies on SetFontInfo keeping this very object.
    service::TFontInformation& info = *owned;
    summary.SetFontInfo(std::move(owned));
    // Shared by all cases and not reset between them: the decimal comma and the time offset stay
    // set once a case has set them. The sfCreated case expects plain UTC and so has to stand
    // before the case that sets LocalTimeOffset.
    TFieldTextContext context;
    struct TCase {
        std::function<void()> Set;
        TSummaryField Field;
        std::string Text;
    };
    // Some values worked out: a weight of 450 lies between the named steps and shows its number as
    // well. The embedding value 0x020A holds 0x0002, 0x0008 and 0x0200, and the text names only
    // the last two, editable and bitmap only. Angles and versions are in thousandths, so -12000
    // reads -12.00 and 2035 reads 2.035. The offset 2.0 / 24 is a part of a day, two hours, which
    // takes 22:13:20 to 00:13:20 on the next date.
    const TCase cases[] = {
        {[&] { info.fWeight = 400; }, sfWeight, "Normal"},
        {[&] { info.fWeight = 450; }, sfWeight, "Medium (450)"},
        {[&] { info.fWeight = 1000; }, sfWeight, "Super-bold"},
        {[&] { info.fWeight = 0; }, sfWeight, "Invalid value (0)"},
        {[&] { info.fWeight = 1200; }, sfWeight, "Invalid value (1200)"},
        {[&] { info.fWidth = -1; }, sfWidth, "-- Unknown"},
        {[&] { info.fWidth = 5; }, sfWidth, "Medium"},
        {[&] { info.fWidth = 12; }, sfWidth, "Invalid value (12)"},
        {[&] { info.fEmbedding = 0; }, sfEmbedding, "Installable"},
        {[&] { info.fEmbedding = 0x0104; }, sfEmbedding, "Print and preview, No subsetting"},
        {[&] { info.fEmbedding = 0x020A; }, sfEmbedding, "Editable, Bitmap only"},
        {[&] { info.fEmbedding = -1; }, sfEmbedding, "--"},
        {[&] { info.fItalic = 'N', info.fItalicAngle = -12000; }, sfItalic, "No (-12.00 degrees)"},
        {[&] { info.fItalic = 'Y', info.fItalicAngle = 0; }, sfItalic, "Yes (0.00 degrees)"},
        {[&] { info.fItalic = '-', info.fItalicAngle = 0; }, sfItalic, "-"},
        {[&] { context.DecimalSeparator = ','; info.fItalic = 'N', info.fItalicAngle = -12500; }, sfItalic,
         "No (-12,50 degrees)"},
        {[&] { info.fFontType = service::ftOpenTypeTT, info.fVariation = 'Y'; }, sfType, "OpenType TT (VAR)"},
        {[&] { info.fFontType = service::ftOpenTypeCollectionCFF, info.fVariation = 'N'; }, sfType,
         "OpenType Collection CFF"},
        {[&] { info.fFontType = service::TFontType(9); }, sfType, "Unknown"},
        {[&] { info.fVersion = 2035; }, sfVersion, "2.035"},
        {[&] { info.fCreated = 1700000000; }, sfCreated, "14-11-2023 22:13:20"},
        {[&] { context.LocalTimeOffset = 2.0 / 24; info.fModified = 1700000000; }, sfModified, "15-11-2023 00:13:20"},
        {[&] { summary.FontStatus.Installed = true; }, sfInstalled, "Yes"},
        {[&] { info.fRegular = 'Y'; }, sfRegular, "Yes"},
        {[&] { info.fOS2Version = 4; }, sfContentsLayoutVersion, "4"},
    };
    for (const TCase& c : cases) {
        c.Set();
        // The expected text is repeated as the message because a failure inside the loop would not
        // otherwise tell which case it was.
        EXPECT_EQ(GetSummaryFieldText(&summary, c.Field, context), c.Text) << c.Text;
    }
    // 1536 / 1024 gives 1.50. The point stays although the context has a decimal comma by now, and
    // the byte count is grouped by the system locale, so the expected text is built with the same
    // locale. The space at the end belongs to the text.
    summary.FontStatus.FileSize = 1536;
    EXPECT_EQ(GetSummaryFieldText(&summary, sfFileSize, context),
              "1.50 KB (" + QLocale::system().toString(qlonglong(1536)).toStdString() + " bytes) ");
    // A column whose summary has not arrived has a null summary, and its text is empty.
    EXPECT_EQ(GetSummaryFieldText(nullptr, sfWeight, context), "");
}

TEST(FontInfoTexts, TagsTurnIntoNamesOnceAndListsAreSorted) {
    service::TFontSummary summary;
    summary.TagString = "3,1";
    int calls = 0;
    TFieldTextContext context;
    // Stands in for the lookup of tag names. The counter shows that the second reading of the
    // field uses the names found by the first one and does not ask again.
    context.IdsToStrings = [&](std::string& aText, foundation::TCardinalList& aIds) {
        ++calls;
        aIds = {3, 1};
        aText = "Bold, Display";
        return false;
    };
    EXPECT_EQ(GetSummaryFieldText(&summary, sfTags, context), "Bold, Display");
    EXPECT_EQ(GetSummaryFieldText(&summary, sfTags, context), "Bold, Display");
    EXPECT_EQ(calls, 1);
    // The paths are added in the wrong order, so a list left in order of adding would fail the
    // check below.
    for (const char* path : {"/fonts/b.ttf", "/fonts/A.ttf"}) {
        auto resource = std::make_unique<service::TFontSummaryResource>();
        resource->Path = path;
        summary.Resources.push_back(std::move(resource));
    }
    EXPECT_EQ(GetSummaryFieldLines(&summary, sfResources), (std::vector<std::string>{"/fonts/A.ttf", "/fonts/b.ttf"}));
}

TEST(FontInfoColumns, FiveFontsDroppedOnColumnTwoFillTwoToFiveAndLockTwoToFour) {
    TFakeSummaries summaries;
    TFontComparison comparison(&summaries);
    comparison.DropFonts({11, 12, 13, 14, 15}, 2);
    EXPECT_FALSE(comparison.ShownAt(1));
    for (int place = 2; place <= 5; ++place) {
        EXPECT_TRUE(comparison.ShownAt(place)) << place;
        EXPECT_EQ(comparison.ItemAt(place).Locked(), place < 5) << place;
        // Font 11 lands on place 2, 12 on 3, 13 on 4 and 14 on 5, so the id is the place plus 9.
        // Font 15 finds no place left.
        EXPECT_EQ(comparison.ItemAt(place).FontId(), 9 + place);
    }
    ASSERT_EQ(summaries.Requests.size(), 4u) << "the fifth font is not shown";
    for (const auto& request : summaries.Requests)
        EXPECT_EQ(request.Blocks, 255);

    // The selection goes to the first unlocked column; with 1 to 4 locked that is column 5.
    auto selected = MakeSummary(40, "Selected");
    comparison.SetSelectedSummary(selected.get());
    EXPECT_TRUE(comparison.ShownAt(1));
    EXPECT_EQ(comparison.ItemAt(1).FontId(), 40);
    // Places 2 to 4 are locked by the drop already; with place 1 locked too, the next selection
    // can only go to place 5, where it replaces font 14.
    comparison.ToggleLock(1);
    auto next = MakeSummary(41, "Next");
    comparison.SetSelectedSummary(next.get());
    EXPECT_EQ(comparison.ItemAt(5).FontId(), 41);
    EXPECT_EQ(comparison.ItemAt(1).FontId(), 40);
    // Column 5 has no pin.
    comparison.ToggleLock(5);
    EXPECT_FALSE(comparison.ItemAt(5).Locked());
}

TEST(FontInfoColumns, UnlockingClearsAndMovesTheColumnUnlessItIsTheOnlyOne) {
    TFakeSummaries summaries;
    TFontComparison comparison(&summaries);
    // Place 0 is no font column; with nothing shown yet, the font goes to place 1.
    comparison.DropFonts({7}, 0);
    EXPECT_TRUE(comparison.ShownAt(1));
    EXPECT_TRUE(comparison.ItemAt(1).Locked());
    comparison.ToggleLock(1);
    EXPECT_TRUE(comparison.ShownAt(1)) << "the only shown column stays";
    EXPECT_FALSE(comparison.ItemAt(1).Locked());

    comparison.DropFonts({8, 9, 10}, 1);
    // A column keeps its number while its place changes. The number is taken before the unlocking,
    // since ColumnAt(1) names another column afterwards.
    const int first = comparison.ColumnAt(1);
    // Starts at a value that is no column, so a missing call of OnColumnMoved shows up in the
    // comparison with first.
    int moved = -1;
    comparison.OnColumnMoved = [&](int aColumn) { moved = aColumn; };
    comparison.ToggleLock(1);
    EXPECT_EQ(moved, first);
    EXPECT_EQ(comparison.ColumnAt(5), first);
    EXPECT_FALSE(comparison.Shown(first));
    // A font id of -1 means an empty column.
    EXPECT_EQ(comparison.Item(first).FontId(), -1);
    // Fonts 8, 9 and 10 stood on places 1 to 3. Once the column of 8 has gone to place 5, 9 moves
    // to place 1 and 10 to place 2.
    EXPECT_EQ(comparison.LastShownPlace(), 2) << "the other columns moved up";
    EXPECT_EQ(comparison.ItemAt(1).FontId(), 9);
    EXPECT_EQ(comparison.ItemAt(2).FontId(), 10);
}

// Follows one column alone: it has one request under way at a time, remembers a font set in the
// meantime and asks for it when the reply is in.
TEST(FontInfoColumns, RequestsFollowTheRepliesInOrder) {
    TFakeSummaries summaries;
    summaries.Families = {{5, "Alpha"}, {6, "Beta"}};
    TComparisonItem item(&summaries);
    int changes = 0;
    item.OnChange = [&](TComparisonItem&) { ++changes; };
    item.SetFontId(5);
    ASSERT_EQ(summaries.Requests.size(), 1u);
    EXPECT_TRUE(item.Visible());
    summaries.Answer(0);
    ASSERT_NE(item.Summary(), nullptr);
    EXPECT_EQ(item.Summary()->FontInfo()->fFamilyPref, "Alpha");
    EXPECT_EQ(changes, 1);

    // The same font again asks only for groups and tags; a font dropped meanwhile waits for it.
    item.SetFontId(5);
    ASSERT_EQ(summaries.Requests.size(), 2u);
    // 96 is the smaller block set for a font whose summary the column already holds.
    EXPECT_EQ(summaries.Requests[1].Blocks, 96);
    item.SetFontId(6);
    EXPECT_EQ(summaries.Requests.size(), 2u);
    summaries.Answer(1);
    ASSERT_EQ(summaries.Requests.size(), 3u) << "the remembered font is asked for once the reply is in";
    EXPECT_EQ(summaries.Requests[2].FontId, 6u);
    EXPECT_EQ(summaries.Requests[2].Blocks, 255);
    summaries.Answer(2);
    EXPECT_EQ(item.Summary()->FontInfo()->fFamilyPref, "Beta");

    // An older reply is ignored; a reply without a summary empties the column.
    summaries.Answer(0);
    // Request 0 has id 1 while the column last asked with id 3, so the reply for "Alpha" must not
    // replace "Beta".
    EXPECT_EQ(item.Summary()->FontInfo()->fFamilyPref, "Beta");
    item.SetFontId(5);
    // Index 3 is the fourth request, made by the SetFontId(5) just above.
    summaries.Answer(3, false);
    EXPECT_EQ(item.Summary(), nullptr);
    item.SetFontId(-1);
    EXPECT_FALSE(item.Visible());
}

TEST(FontInfoColumns, RowsAgreeGreenAndDifferRedAndCopyJoinsTheColumns) {
    TFakeSummaries summaries;
    summaries.Families = {{2, "Serif One"}, {3, "Sans"}};
    TFontComparison comparison(&summaries);
    // Held by reference on purpose: the checks below read the new Compare through it after each
    // reply.
    const TSummaryNode& family = RowOf(comparison, sfFamily);
    auto first = MakeSummary(1, "Serif One", "Serif One Bold");
    comparison.SetSelectedSummary(first.get());
    EXPECT_EQ(family.Compare, ntCompare) << "one font compares with nothing";
    EXPECT_EQ(RowOf(comparison, sfGroups).Compare, ntIgnore);
    comparison.DropFonts({2}, 2);
    // The selected summary was handed over whole and caused no request, so index 0 is font 2 and
    // index 1 is font 3.
    summaries.Answer(0);
    EXPECT_EQ(family.Compare, ntEqual);
    // "Serif One Bold" and "Serif One Regular" differ, although the families of the two fonts
    // agree.
    EXPECT_EQ(RowOf(comparison, sfFullFontName).Compare, ntLargerThan);
    comparison.DropFonts({3}, 3);
    summaries.Answer(1);
    EXPECT_EQ(family.Compare, ntLargerThan);
    EXPECT_EQ(comparison.CopyText(family), "Serif One | Serif One | Sans");
    EXPECT_EQ(comparison.CopyText(comparison.Rows()[0]), "") << "a section row has no texts";
    EXPECT_EQ(comparison.Caption(3), "Sans Regular");

    // Without a selection its column goes; the two dropped fonts are compared with each other.
    comparison.SetSelectedSummary(nullptr);
    EXPECT_FALSE(comparison.ShownAt(1));
    // Both remaining fonts have the style "Regular" from MakeSummary, so the row still agrees.
    EXPECT_EQ(RowOf(comparison, sfStyle).Compare, ntEqual);
    EXPECT_EQ(comparison.CopyText(family), "Serif One | Sans");
}

TEST(FontInfoColumns, ChangeNoticesUpdateTheShownFonts) {
    TFakeSummaries summaries;
    TFontComparison comparison(&summaries);
    auto summary = MakeSummary(9, "Gamma");
    comparison.SetSelectedSummary(summary.get());
    // Three notices concern the shown font 9 and each must take effect. The one for font 4, which
    // no column shows, must not disturb the rating of 80.
    service::TChangeNotificationList changes;
    changes.Add(9).SetRating(80);
    changes.Add(9).SetComment("for headings");
    changes.Add(9).SetInstalledLoaded(true, true);
    changes.Add(4).SetRating(20);
    EXPECT_TRUE(comparison.UserDataChanged(changes));
    EXPECT_EQ(comparison.FieldText(1, sfRating), "80");
    EXPECT_EQ(comparison.FieldText(1, sfNote), "for headings");
    EXPECT_EQ(comparison.FieldText(1, sfLoaded), "Yes");
    service::TChangeNotificationList grouped;
    grouped.Add(9).SetGrouped(true);
    comparison.UserDataChanged(grouped);
    // The rating, note and installed notices were applied without asking the generator. Only the
    // grouping needs a new request, and that one is for the smaller block set.
    ASSERT_EQ(summaries.Requests.size(), 1u);
    EXPECT_EQ(summaries.Requests[0].Blocks, 96);
    service::TChangeNotificationList other;
    other.Add(5).SetRating(1);
    // The result tells whether a notice touched a shown font; font 5 is not shown.
    EXPECT_FALSE(comparison.UserDataChanged(other));
}

// Qt needs an application object before the first widget is made. Base classes are constructed
// before the test body runs, so the tests that build a frame use this fixture.
class FontInfoFrameTest : public ::testing::Test, public TWidgetTestAppFirst {};

TEST_F(FontInfoFrameTest, ShowsTheSelectionAndDroppedFontsAndCopiesARow) {
    TFakeSummaries summaries;
    summaries.Families = {{2, "Serif One"}};
    {
        // The frame lives in an inner block so that it is destroyed before the count of aborted
        // requests is checked, while summaries still exists. The notifier, tag manager and
        // settings may be null.
        TFontInfoFrame frame({&summaries, nullptr, nullptr, nullptr});
        frame.resize(700, 500);
        frame.show();
        QTreeView* tree = frame.Tree();
        // Section 0 holds the property names and sections 1 to 5 the fonts; a font section stays
        // hidden until it has a font.
        EXPECT_TRUE(tree->header()->isSectionHidden(1));
        auto summary = MakeSummary(1, "Serif One");
        // The names of the Panose digits depend on the family type, so the first name checked
        // below follows from this 3.
        summary->FontInfo()->fPanose.FamilyType = 3;
        frame.SetSelectedSummary(summary.get());
        EXPECT_FALSE(tree->header()->isSectionHidden(1));
        EXPECT_EQ(tree->model()->headerData(1, Qt::Horizontal).toString(), "Serif One Regular");
        EXPECT_EQ(frame.PanoseNames().front(), "Tool kind");
        frame.DropFonts({2}, 2);
        summaries.Answer(0);
        EXPECT_FALSE(tree->header()->isSectionHidden(2));

        // The "Family" row is the second row of "General".
        const QModelIndex general = tree->model()->index(0, 0, {});
        const QModelIndex family = tree->model()->index(1, 0, general);
        EXPECT_EQ(family.data().toString(), "Family");
        EXPECT_EQ(tree->model()->index(1, 2, general).data().toString(), "Serif One");
        tree->selectionModel()->select(family, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        frame.CopyToClipboard();
        EXPECT_EQ(QApplication::clipboard()->text(), "Serif One | Serif One");

        // Both columns show the same style: the row is tinted green.
        QImage image(frame.size(), QImage::Format_ARGB32);
        frame.render(&image);
        // Row 2 of "General" is the style, which is "Regular" for both fonts.
        const QRect rect = tree->visualRect(tree->model()->index(2, 0, general));
        // visualRect gives viewport coordinates but the picture is of the whole frame, so the
        // point has to be mapped before its pixel is read.
        const QPoint inRow = tree->viewport()->mapTo(&frame, QPoint(rect.left() + 2, rect.center().y()));
        EXPECT_EQ(QColor(image.pixel(inRow)), QColor(192, 220, 192));

        // A click on the pin of the second column unlocks it: it is cleared and goes.
        QHeaderView* header = tree->header();
        // The pin sits at the right end of the section, inside the text margin; the point is 10
        // pixels further in and halfway down the header.
        const QPoint pin(header->sectionViewportPosition(2) + header->sectionSize(2) - TFontInfoFrame::kTextMargin - 10,
                         header->height() / 2);
        EXPECT_TRUE(frame.Comparison().ItemAt(2).Locked());
        // The click goes to the header's viewport, since that is the widget that receives the
        // mouse in a scroll area.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, pin);
        EXPECT_FALSE(frame.Comparison().ItemAt(2).Locked());
        EXPECT_TRUE(header->isSectionHidden(2));
        // The logical index of the section stays 2; only its visual position changes, to the last
        // of 0 to 5.
        EXPECT_EQ(header->visualIndex(2), 5) << "the column moved to the end";

        // Fonts dropped beside the columns go to the last shown one, which then stays.
        QMimeData dragged;
        dragged.setData(kFontIdsMimeType, EncodeIds({3}));
        const QPoint at(tree->viewport()->width() - 5, 40);
        // The enter event comes first, as in a real drag, and both events go straight to the
        // viewport. sendEvent returns after handling, so the results can be checked at once.
        QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        // Only place 1 is still shown, so font 3 replaces the selected font there and the column
        // becomes locked.
        EXPECT_EQ(frame.Comparison().ItemAt(1).FontId(), 3);
        EXPECT_TRUE(frame.Comparison().ItemAt(1).Locked());
    }
    // The counter runs over the whole life of the frame, so an abort added or removed anywhere in
    // the panel changes this number.
    EXPECT_EQ(summaries.Aborted, 10) << "every column's requests are aborted when the panel goes";
}

// In a narrow panel one font's values show whole: the property names take what they need and the
// font's column the rest of the width.
TEST_F(FontInfoFrameTest, ANarrowPanelShowsTheOneFontsColumnWhole) {
    TFakeSummaries summaries;
    TFontInfoFrame frame({&summaries, nullptr, nullptr, nullptr});
    frame.resize(300, 400);
    frame.show();
    auto summary = MakeSummary(1, "Serif One");
    frame.SetSelectedSummary(summary.get());
    // The sizes are read after the pending show and resize events have been handled; before that
    // the header may still have its earlier widths.
    QApplication::processEvents();
    QTreeView* tree = frame.Tree();
    QHeaderView* header = tree->header();
    ASSERT_FALSE(header->isSectionHidden(1));
    const int viewport = tree->viewport()->width();
    EXPECT_LE(header->sectionSize(0), TFontInfoFrame::kPropertyWidth);
    // The least width is measured with the tree's own font, so the check holds whatever font the
    // machine has. Two indentations are added for the nesting of the rows.
    EXPECT_GE(header->sectionSize(0),
              QFontMetrics(tree->font()).horizontalAdvance("Classification") + 2 * tree->indentation())
        << "the names are not cut";
    EXPECT_LE(header->sectionViewportPosition(1) + header->sectionSize(1), viewport)
        << "the values are not cut";
    EXPECT_GE(header->sectionSize(1), QFontMetrics(tree->font()).horizontalAdvance("OpenType TT"));
    // A wider panel widens the column with it.
    frame.resize(600, 400);
    QApplication::processEvents();
    // With one font shown, the two sections fill the viewport exactly, without a gap or a scroll
    // range.
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1), tree->viewport()->width());
}

} // namespace
