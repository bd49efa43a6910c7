#include "app/fontlist/fonttreemodel.h"
#include "app/fontlist/tests/fixtureview.h"
#include "app/fontlist/tests/qtapp.h"

#include "platform/fonts.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>

#include <gtest/gtest.h>

using namespace app;
using namespace app::testing;

namespace {

std::vector<TFont> ManyFonts(int aCount) {
    std::vector<TFont> fonts;
    fonts.reserve(size_t(aCount));
    for (int i = 1; i <= aCount; ++i)
        fonts.push_back({.Id = i, .Family = 1 + i / 4, .FamilyName = "Family " + std::to_string(1 + i / 4),
                         .Style = i % 2 ? "Regular" : "Bold", .Weight = i % 2 ? 400 : 700});
    return fonts;
}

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
    EnsureApplication();
    TFontTreeWidget widget;
    QAbstractItemModelTester tester(&widget.Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    widget.Tree().SetFamilyGrouping(true);
    widget.Tree().SetCategory(ckWeight);
    SetView(widget.Tree(), ManyFonts(40));
    TFontTreeModel& model = widget.Model();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0)).toString().toStdString(), "Normal (10 families / 20 fonts)");
    const QModelIndex family = model.index(0, 0, model.index(0, 0));
    EXPECT_EQ(model.rowCount(family), 2);
    EXPECT_EQ(model.parent(family), model.index(0, 0));
    EXPECT_EQ(model.data(model.index(0, ctStyle, family)).toString().toStdString(), "Regular");
    EXPECT_EQ(model.headerData(ctFoundry, Qt::Horizontal).toString().toStdString(), "Foundry");
    // A header click re-sorts the rows in place.
    widget.Tree().SetCategory(ckNone);
    widget.Tree().SetFamilyGrouping(false);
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
    widget.ResetCellPaints();
    QImage image(widget.size(), QImage::Format_ARGB32);
    widget.render(&image);
    int visibleColumns = 0;
    for (int c = 0; c < kColumnCount; ++c)
        if (!widget.isColumnHidden(c) && widget.columnViewportPosition(c) < widget.viewport()->width()) ++visibleColumns;
    const int visibleRows = widget.viewport()->height() / widget.FontNodeHeight() + 2;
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
    SetView(widget.Tree(), {{.Id = 7, .FamilyName = "DejaVu", .Style = "Sans", .Loaded = true,
                             .Collection = -1, .FullName = "DejaVu Sans"}});
    widget.show();
    for (bool missingInRed : {false, true}) {
        // Switching the mark empties the preview cache, so the row is drawn anew.
        widget.Tree().SetMissingInRed(missingInRed);
        QImage image(widget.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        widget.render(&image);
        ASSERT_EQ(widget.PreviewRecords().count(7), 1u);
        const auto& record = widget.PreviewRecords().at(7);
        EXPECT_EQ(record.File, file);
        EXPECT_EQ(record.Red, missingInRed);
        EXPECT_EQ(HasRedPixel(image), missingInRed);
    }
    platform::RemoveFontResourceEx(file, platform::FR_PRIVATE);
}
