/*
 * Drives the font tree widget through its item model, painting, header and popup, and checks the
 * results against the tree data behind them. Each test fills a widget's tree with made-up fonts by
 * SetView, then reads back model indexes, paint counters, preview records or rendered pixels.
 * Painting is forced by rendering into a QImage, so what was drawn can be checked right after the
 * call. Tests that need a particular face load its file privately for this process and unload it
 * at their end. The tree holds the sorting, grouping and grid state; model, header and popup are
 * expected to follow it.
 */
#include "app/fontlist/fontlibrary.h"
#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/tests/fixtureview.h"
#include "app/fontlist/tests/qtapp.h"

#include "platform/fonts.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace app;
using namespace app::testing;

namespace {

// Ids run from 1 to aCount; odd ones are Regular 400, even ones Bold 700. Integer division puts 1
// to 3 in family 1, 4 to 7 in family 2 and so on, so family 1 has three fonts and the later ones
// up to four.
std::vector<TFont> ManyFonts(int aCount) {
    std::vector<TFont> fonts;
    fonts.reserve(size_t(aCount));
    for (int i = 1; i <= aCount; ++i)
        fonts.push_back({.Id = i, .Family = 1 + i / 4, .FamilyName = "Family " + std::to_string(1 + i / 4),
                         .Style = i % 2 ? "Regular" : "Bold", .Weight = i % 2 ? 400 : 700});
    return fonts;
}

// A pixel counts only when strongly red: white, grey and black fail on green, blue or red. The
// pale rim of a smoothed red glyph, say (255, 127, 127), fails too, so a nearly solid stroke is
// needed.
bool HasRedPixel(const QImage& aImage) {
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x) {
            const QColor c = aImage.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) return true;
        }
    return false;
}

} // namespace

TEST(FontTreeModel, TheModelFollowsTheTreeData) {
    // Qt needs its application object before the first widget is made.
    EnsureApplication();
    TFontTreeWidget widget;
    // Attached while the tree is still empty, so the later fill, regrouping and sorting are
    // checked for consistent model signals too. In Fatal mode a broken rule ends the test program
    // instead of failing one expectation.
    QAbstractItemModelTester tester(&widget.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    widget.Tree().SetFamilyGrouping(true);
    widget.Tree().SetCategory(ckWeight);
    SetView(widget.Tree(), ManyFonts(40));
    TFontTreeModel& model = widget.Model();
    // The two rows are the weights 400 and 700. Of 40 fonts the 20 odd ones are Normal; ids 1 and
    // 3 fall in family 1, 37 and 39 in family 10, hence ten families.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(), "Normal (10 families / 20 fonts)");
    // Family 1 below the Normal row. Its third font, id 2, is Bold and so belongs under the other
    // category, which leaves ids 1 and 3 as children.
    const QModelIndex family = model.index(0, 0, model.index(0, 0));
    EXPECT_EQ(model.rowCount(family), 2);
    EXPECT_EQ(model.parent(family), model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, ctStyle, family)).toString().toStdString(), "Regular");
    EXPECT_EQ(model.headerData(ctFoundry, Qt::Horizontal).toString().toStdString(), "Foundry");
    // A header click re-sorts the rows in place.
    widget.Tree().SetCategory(ckNone);
    // With category and family grouping both off the top rows are the fonts themselves, so row 0
    // shows directly which font sorts first.
    widget.Tree().SetFamilyGrouping(false);
    // Emitting the signal by hand stands for a click, so the widget need not be shown. The first
    // one sorts by weight with 400 on top, the second on the same column turns the direction
    // round.
    widget.header()->sectionClicked(ctWeight);
    EXPECT_EQ(model.data(model.index(0, ctWeight)).toString().toStdString(), "Normal");
    widget.header()->sectionClicked(ctWeight);
    EXPECT_EQ(model.data(model.index(0, ctWeight)).toString().toStdString(), "Bold");
}

TEST(FontTreeModel, PaintingTouchesOnlyTheVisibleRows) {
    EnsureApplication();
    TFontTreeWidget widget;
    widget.resize(500, 300);
    SetView(widget.Tree(), ManyFonts(10000));
    ASSERT_EQ(widget.Model().rowCount(), 10000);
    widget.show();
    // Counting starts after show, so that only cells drawn by the render below are measured.
    widget.ResetCellPaints();
    QImage image(widget.size(), QImage::Format_ARGB32);
    widget.render(&image);
    int visibleColumns = 0;
    // Only a column's left edge is compared with the viewport width, so one cut off at the right
    // still counts: its cells are painted as well.
    for (int c = 0; c < kColumnCount; ++c)
        if (!widget.isColumnHidden(c) && widget.columnViewportPosition(c) < widget.viewport()->width()) ++visibleColumns;
    // The division rounds down, and a scrolled view can cut a row at the top and another at the
    // bottom, hence the two extra. A viewport 290 high with rows of 20 gives 14 + 2 = 16.
    const int visibleRows = widget.viewport()->height() / widget.FontNodeHeight() + 2;
    // Without this lower bound the next check would also pass if nothing had been painted.
    EXPECT_GT(widget.CellPaints(), 0);
    EXPECT_LE(widget.CellPaints(), visibleRows * visibleColumns);
    // Scrolling far down draws about one screen again, not the rows passed over.
    widget.ResetCellPaints();
    widget.scrollTo(widget.Model().index(9000, 0));
    widget.render(&image);
    EXPECT_LE(widget.CellPaints(), visibleRows * visibleColumns);
}

TEST(FontTreeModel, PreviewsDrawInTheFontsOwnFaceAndMissingCharactersInRed) {
    EnsureApplication();
    const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (platform::AddFontResourceEx(file, platform::FR_PRIVATE) == 0) GTEST_SKIP() << "no DejaVu Sans";
    TFontTreeWidget widget;
    widget.resize(400, 120);
    // A font the session has loaded but the catalogue does not know is drawn by its full name.
    widget.Tree().SetPreviewCustomText("Abc \uE0FF\uE0FF\uE0FF\uE0FF");
    // The id 7 is the key under which the preview record is looked up below. The private use
    // characters in the preview text are there to have no glyph in this face, while "Abc" can be
    // drawn.
    SetView(widget.Tree(), {{.Id = 7, .FamilyName = "DejaVu", .Style = "Sans", .Loaded = true,
                             .Collection = -1, .FullName = "DejaVu Sans"}});
    widget.show();
    for (bool missingInRed : {false, true}) {
        // Switching the mark empties the preview cache, so the row is drawn anew.
        widget.Tree().SetMissingInRed(missingInRed);
        QImage image(widget.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and HasRedPixel reads the whole picture, so
        // leftovers could pass for red.
        image.fill(Qt::white);
        widget.render(&image);
        ASSERT_EQ(widget.PreviewRecords().count(7), 1u);
        const auto& record = widget.PreviewRecords().at(7);
        EXPECT_EQ(record.File, file);
        // The record and the picture must both follow the switch: the first tells what the preview
        // decided, the second that it reached the screen.
        EXPECT_EQ(record.Red, missingInRed);
        EXPECT_EQ(HasRedPixel(image), missingInRed);
    }
    platform::RemoveFontResourceEx(file, platform::FR_PRIVATE);
}

TEST(FontTreeModel, AFaceWithoutThePreviewTextsLettersDrawsALineOfItsOwn) {
    EnsureApplication();
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    // Which line the preview is expected to draw: the preview text itself, the catalogue's sample
    // text, letters of the face's script, or characters taken from the face.
    enum TLine { lnText, lnSample, lnScript, lnOwn };
    struct TCase {
        std::string File, FullName, Symbol, SampleText;
        TLine Expected;
        // Read only for cases that expect lnScript; the others leave it at unknown.
        QChar::Script Script = QChar::Script_Unknown;
    };
    const TCase cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans", "N", "", lnText},
        {noto + "NotoSansAdlam-Regular.ttf", "Noto Sans Adlam Regular", "N", "", lnScript,
         QChar::Script_Adlam},
        {noto + "NotoSansDevanagari-Regular.ttf", "Noto Sans Devanagari Regular", "N", "", lnScript,
         QChar::Script_Devanagari},
        // The catalogue's sample text wins over the script's letters, where the face has all of it.
        {noto + "NotoSansArabic-Regular.ttf", "Noto Sans Arabic Regular", "N", "\u0633\u0644\u0627\u0645",
         lnSample},
        {noto + "NotoSansArmenian-Regular.ttf", "Noto Sans Armenian Regular", "N", "\u0633\u0644\u0627\u0645",
         lnScript, QChar::Script_Armenian},
        // Musical symbols belong to no script: the face's own characters.
        {noto + "NotoMusic-Regular.ttf", "Noto Music Regular", "N", "", lnOwn},
        // A symbol font keeps the text whatever its map holds.
        {noto + "NotoMusic-Regular.ttf", "Noto Music Regular", "Y", "", lnText},
    };
    const std::string text = "Quick Brown Fox";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.FullName + " symbol " + c.Symbol);
        // A missing file fails the test here rather than skipping it, since each face covers a
        // different choice of line.
        ASSERT_NE(platform::AddFontResourceEx(c.File, platform::FR_PRIVATE), 0) << "missing " << c.File;
        // Drops what the lookup remembers, so that the face just loaded can be found by its full
        // name.
        FlushFontFaceLookup();
        TFontTreeWidget widget;
        widget.resize(600, 120);
        widget.Tree().SetPreviewCustomText(text);
        widget.Tree().SetMissingInRed(true);
        SetView(widget.Tree(), {{.Id = 9,
                                 .FamilyName = "F",
                                 .Loaded = true,
                                 .Collection = -1,
                                 .FullName = c.FullName,
                                 .Symbol = c.Symbol,
                                 .SampleText = c.SampleText}});
        widget.show();
        QImage image(widget.size(), QImage::Format_ARGB32);
        widget.render(&image);
        ASSERT_EQ(widget.PreviewRecords().count(9), 1u);
        const auto& record = widget.PreviewRecords().at(9);
        EXPECT_FALSE(record.File.empty());
        // Compared by whole code points: Adlam lies beyond U+FFFF, where one letter takes two
        // QChar units and four UTF-8 bytes.
        const QString line = QString::fromStdString(record.Line);
        switch (c.Expected) {
        case lnText:
            EXPECT_EQ(record.Line, text);
            break;
        case lnSample:
            EXPECT_EQ(record.Line, c.SampleText);
            break;
        case lnScript:
            // The minimum length keeps the loop from passing on an empty line. Since each
            // character must be of the script itself, a space, which Unicode counts as common to
            // all scripts, would fail.
            ASSERT_GE(line.toUcs4().size(), 10);
            for (char32_t code : line.toUcs4())
                EXPECT_EQ(QChar::script(code), c.Script) << std::hex << uint32_t(code);
            break;
        case lnOwn:
            // U+2669 is the quarter note. The space at U+0020 and the dotted circle at U+25CC lie
            // below it, so either would fail the bound.
            ASSERT_GE(line.toUcs4().size(), 10);
            for (char32_t code : line.toUcs4())
                EXPECT_GE(uint32_t(code), 0x2669u)
                    << "the face's symbols, not its spaces or its dotted circle";
            break;
        }
        // Every character of a line the face was given is one it draws.
        if (c.Expected != lnText || c.Symbol == "N") {
            // The one case left out is the symbol font that keeps the preview text; whether its
            // letters are marked as missing is not checked.
            EXPECT_FALSE(record.Red);
        }
        platform::RemoveFontResourceEx(c.File, platform::FR_PRIVATE);
    }
}

TEST(FontTreeModel, TheHeaderPopupChoosesColumnsAndRestoresThem) {
    EnsureApplication();
    // A plain QObject as owner must be refused by the constructor, with exactly this message.
    QObject notATree;
    try {
        TVirtualTreeViewHeaderPopup popup(&notATree);
        FAIL() << "no exception";
    } catch (const foundation::Exception& e) {
        EXPECT_STREQ(e.what(), "TVirtualTreeViewHeaderPopup can only be used on TBaseVirtualTrees and it's descendants!");
    }
    TFontTreeWidget widget;
    std::vector<int> tracked;
    widget.OnAfterColumnWidthTracking = [&](int aColumn) { tracked.push_back(aColumn); };
    TVirtualTreeViewHeaderPopup& popup = widget.HeaderPopup();
    EXPECT_EQ(widget.header()->contextMenuPolicy(), Qt::CustomContextMenu);
    popup.Rebuild();
    QList<QAction*> items = popup.actions();
    // One item per column, in column order, so a column's number is also its item's index; after
    // them come a separator and the restore item.
    ASSERT_EQ(items.size(), kColumnCount + 2);
    EXPECT_EQ(items[ctFoundry]->text().toStdString(), "Foundry");
    EXPECT_TRUE(items[ctFoundry]->isChecked());
    EXPECT_FALSE(items[ctFullFontName]->isChecked());
    EXPECT_TRUE(items[kColumnCount]->isSeparator());
    EXPECT_EQ(items[kColumnCount + 1]->text().toStdString(), "Restore Columns");
    // Hiding every column by its item stops at the last visible one.
    for (int c = 0; c < kColumnCount; ++c) {
        // Rebuilt on each pass because the item triggered before has changed which columns are
        // shown. Hidden columns have unchecked items and are passed over, as triggering those
        // would show them.
        popup.Rebuild();
        if (popup.actions()[c]->isChecked()) popup.actions()[c]->trigger();
    }
    int visible = 0;
    for (int c = 0; c < kColumnCount; ++c) visible += widget.isColumnHidden(c) ? 0 : 1;
    EXPECT_EQ(visible, 1);
    EXPECT_FALSE(tracked.empty());
    // A change made through the popup is reported as -1, not as the number of the column.
    EXPECT_EQ(tracked.back(), -1);
    // Shown again by its item.
    popup.Rebuild();
    popup.actions()[ctFullFontName]->trigger();
    EXPECT_FALSE(widget.isColumnHidden(ctFullFontName));
    // "Restore Columns": the table's order, widths at the screen's resolution and visibility.
    widget.header()->moveSection(widget.header()->visualIndex(ctFoundry), 0);
    widget.header()->resizeSection(ctStyle, 13);
    // Emptied so that the last check sees only what restoring reports.
    tracked.clear();
    popup.Rebuild();
    popup.actions()[kColumnCount + 1]->trigger();
    // The table's widths are meant for 96 dots per inch: at 144 the scale is 1.5, and a width of
    // 75 becomes 112.5, rounded to 113.
    const double scale = widget.logicalDpiX() / 96.0;
    for (int c = 0; c < kColumnCount; ++c) {
        EXPECT_EQ(widget.header()->visualIndex(c), c);
        EXPECT_EQ(widget.isColumnHidden(c), !ColumnDef(c).Visible) << c;
        // Qt gives a hidden column the width 0, so it is shown before measuring, and only after
        // its restored visibility was checked.
        widget.setColumnHidden(c, false);
        EXPECT_EQ(widget.columnWidth(c), int(std::lround(ColumnDef(c).Width * scale))) << c;
    }
    // Restoring order, widths and visibility of all columns sends a single report.
    EXPECT_EQ(tracked, std::vector<int>{-1});
}

TEST(FontTreeModel, ADividerDoubleClickSizesTheColumnToItsRows) {
    EnsureApplication();
    TFontTreeWidget widget;
    widget.resize(800, 300);
    SetView(widget.Tree(), {{.Id = 1, .FamilyName = "A Family With A Rather Long Name For Its Column"}});
    widget.show();
    std::vector<int> tracked;
    widget.OnAfterColumnWidthTracking = [&](int aColumn) { tracked.push_back(aColumn); };
    const QFontMetrics metrics(widget.font());
    const int text = metrics.horizontalAdvance("A Family With A Rather Long Name For Its Column");
    widget.header()->sectionHandleDoubleClicked(ctFontFamilyName);
    // The text needs a margin on both sides. Measuring with the widget's own font keeps the bound
    // valid whatever font the machine supplies.
    EXPECT_GE(widget.columnWidth(ctFontFamilyName), text + 2 * widget.Tree().TextMargin);
    EXPECT_EQ(tracked, std::vector<int>{ctFontFamilyName});
    // The font here sets no rating, yet the column must still keep a width of at least 80 plus
    // both margins.
    widget.header()->sectionHandleDoubleClicked(ctRating);
    EXPECT_GE(widget.columnWidth(ctRating), 80 + 2 * widget.Tree().TextMargin);
}

// The header shows which column the list is sorted by, and which way, after a click on it too.
TEST(FontTreeModel, TheHeaderShowsTheSortArrowOnTheSortedColumn) {
    EnsureApplication();
    TFontTreeWidget widget;
    widget.resize(900, 300);
    widget.Tree().SetFamilyGrouping(false);
    SetView(widget.Tree(), ManyFonts(10));
    widget.show();
    QApplication::processEvents();
    QHeaderView* header = widget.header();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), widget.Tree().SortColumn());
    // A real mouse click, unlike an emitted signal, also runs QHeaderView's own handling, which
    // may turn the arrow by itself; arrow and tree must agree after both. The middle of the
    // section keeps clear of the resize handles at its edges.
    auto click = [&](int aColumn) {
        const int x = header->sectionViewportPosition(aColumn) + header->sectionSize(aColumn) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QApplication::processEvents();
    };
    // A shown column the list is not sorted by.
    int column = -1;
    // Takes the first column whose section ends inside the header, so the click point is sure to
    // be reachable.
    for (int c = 0; c < kColumnCount && column < 0; ++c)
        if (!widget.isColumnHidden(c) && c != widget.Tree().SortColumn() &&
            header->sectionViewportPosition(c) + header->sectionSize(c) < header->width())
            column = c;
    ASSERT_GE(column, 0);
    click(column);
    ASSERT_EQ(widget.Tree().SortColumn(), column);
    EXPECT_EQ(header->sortIndicatorSection(), column);
    EXPECT_EQ(header->sortIndicatorOrder(), widget.Tree().SortDirection() == TSortDirection::sdAscending
                                                ? Qt::AscendingOrder
                                                : Qt::DescendingOrder);
    const Qt::SortOrder first = header->sortIndicatorOrder();
    click(column);
    EXPECT_NE(header->sortIndicatorOrder(), first) << "a second click turns the arrow round";
    EXPECT_EQ(header->sortIndicatorOrder(), widget.Tree().SortDirection() == TSortDirection::sdAscending
                                                ? Qt::AscendingOrder
                                                : Qt::DescendingOrder);
}

// The grid lines the options switch on lie along each cell's bottom and right edge, and nowhere
// else: what switching them on changes is exactly those pixels.
TEST(FontTreeModel, GridLinesDrawEachCellsBottomAndRightEdge) {
    EnsureApplication();
    TFontTreeWidget widget;
    widget.resize(500, 200);
    SetView(widget.Tree(), ManyFonts(50));
    widget.show();
    // Renders the viewport alone, so picture coordinates are those of visualRect. The white fill
    // gives each picture the same ground, leaving the grid lines as the only difference between
    // two of them.
    auto draw = [&](bool aHorz, bool aVert) {
        widget.Tree().HorzGridLines = aHorz;
        widget.Tree().VertGridLines = aVert;
        QImage image(widget.viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        widget.viewport()->render(&image);
        return image;
    };
    const QImage none = draw(false, false);
    for (const auto& [horz, vert] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(::testing::Message() << "horizontal " << horz << ", vertical " << vert);
        const QImage lines = draw(horz, vert);
        // A mask of the pixels expected to change, one bit each, at the same coordinates as the
        // pictures.
        QImage edges(none.size(), QImage::Format_Mono);
        edges.fill(0);
        for (int r = 0; r < widget.Model().rowCount(); ++r)
            for (int c = 0; c < kColumnCount; ++c) {
                if (widget.isColumnHidden(c)) continue;
                // Clipped to the picture; rows and columns wholly outside give an empty rectangle
                // and are skipped.
                const QRect cell = widget.visualRect(widget.Model().index(r, c)) & edges.rect();
                if (cell.isEmpty()) continue;
                // An edge is expected only where clipping did not move it. In a picture 180 high,
                // a cell reaching down to 190 is clipped at 179, and no line belongs there.
                for (int x = cell.left(); horz && x <= cell.right(); ++x)
                    if (widget.visualRect(widget.Model().index(r, c)).bottom() == cell.bottom())
                        edges.setPixel(x, cell.bottom(), 1);
                for (int y = cell.top(); vert && y <= cell.bottom(); ++y)
                    if (widget.visualRect(widget.Model().index(r, c)).right() == cell.right())
                        edges.setPixel(cell.right(), y, 1);
            }
        // Misplaced pixels changed outside the mask, missing ones lie in it but stayed the same.
        // Both at zero mean that changed pixels and expected edges are the same set.
        int changed = 0, misplaced = 0, missing = 0;
        for (int y = 0; y < none.height(); ++y)
            for (int x = 0; x < none.width(); ++x) {
                const bool differs = none.pixel(x, y) != lines.pixel(x, y);
                changed += differs;
                misplaced += differs && !edges.pixelIndex(x, y);
                missing += !differs && edges.pixelIndex(x, y);
            }
        // Guards against an empty comparison, where no line was drawn and none was expected.
        EXPECT_GT(changed, 100);
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(missing, 0);
    }
}
