/*
 * Checks sorting of a tree widget by header clicks and the resizing of floating panels that have
 * grown too wide. The sorter tests share four rows chosen to contain ties, mixed case and a text
 * among numbers, and read the order back column by column.
 */
#include "app/ui/docksites.h"
#include "app/ui/vstsorter.h"

#include "widgettestapp.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace app {
namespace {

std::vector<std::string> Column(QTreeWidget& aTree, int aColumn) {
    std::vector<std::string> texts;
    for (int i = 0; i < aTree.topLevelItemCount(); ++i) texts.push_back(aTree.topLevelItem(i)->text(aColumn).toStdString());
    return texts;
}

struct TSorterFixture : TWidgetTestAppFirst, ::testing::Test {
    TSorterFixture() {
        tree.setColumnCount(3);
        // The tree owns the items added here and deletes them with itself.
        for (auto row : std::vector<QStringList>{{"b", "10", "x"}, {"A", "n/a", "y"}, {"c", "2", "x"}, {"a", "2", "z"}})
            tree.addTopLevelItem(new QTreeWidgetItem(row));
    }
    QApplication& application = WidgetTestApp(); // before the tree
    QTreeWidget tree;
};

TEST_F(TSorterFixture, SameHeaderTwiceSortsAscendingThenDescending) {
    TStringTreeSorter sorter(&tree);
    sorter.HeaderClick(2);
    EXPECT_EQ(Column(tree, 2), (std::vector<std::string>{"x", "x", "y", "z"}));
    // The two rows with "x" keep their original order, b before c.
    EXPECT_EQ(Column(tree, 0), (std::vector<std::string>{"b", "c", "A", "a"})); // stable, no default column
    sorter.HeaderClick(2);
    EXPECT_EQ(Column(tree, 2), (std::vector<std::string>{"z", "y", "x", "x"}));
    EXPECT_EQ(sorter.SortDirection(), Qt::DescendingOrder);
}

TEST_F(TSorterFixture, NumericColumnsPutTextAfterNumbersAndTiesUseTheDefaultColumn) {
    TStringTreeSorter sorter(&tree);
    sorter.OnGetColumnType = [](int aColumn) { return aColumn == 1 ? TColumnSortType::ctInteger : TColumnSortType::ctString; };
    sorter.SetDefaultSortColumn(0);
    sorter.HeaderClick(1);
    // As text "10" would come before "2"; as integers 2 precedes 10, and "n/a", which is no
    // number, goes last. The two rows with 2 are then ordered by column 0, a before c.
    EXPECT_EQ(Column(tree, 1), (std::vector<std::string>{"2", "2", "10", "n/a"}));
    EXPECT_EQ(Column(tree, 0), (std::vector<std::string>{"a", "c", "b", "A"}));
    // Letter case is ignored: "abc" sorts before "ABD" because c precedes d.
    EXPECT_LT(CompareSortTexts("abc", "ABD", TColumnSortType::ctString), 0);
    EXPECT_EQ(CompareSortTexts("Abc", "aBC", TColumnSortType::ctCustom), 0);
}

TEST(DockSitesTest, OversizedFloatingPanelComesBackAt200) {
    WidgetTestApp();
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* wide = new QDockWidget("Zoom", &window);
    auto* normal = new QDockWidget("Sample", &window);
    window.addDockWidget(Qt::RightDockWidgetArea, wide);
    window.addDockWidget(Qt::RightDockWidgetArea, normal);
    wide->setFloating(true);
    wide->resize(30000, 300);
    normal->setFloating(true);
    normal->resize(400, 300);
    // A width of 30000 resets both sides to 200, although the height of 300 was ordinary; the 400
    // by 300 panel is left alone.
    FixOversizedDockSites(&window);
    EXPECT_EQ(wide->size(), QSize(200, 200));
    EXPECT_EQ(normal->size(), QSize(400, 300));
}

} // namespace
} // namespace app
