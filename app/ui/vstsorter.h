// Sorts a string tree by the column whose header the user clicks: a click on the sort column
// reverses the order, on another column sorts ascending by it. Numeric columns compare as
// integers (a text that is none counts as the largest), custom columns by the row's value (sizes,
// dates); ties fall back to the default column's text. The program's list dialogs sort with it.
#pragma once

#include "app/fontlist/headersort.h"

#include <QObject>

#include <functional>
#include <vector>

class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

enum class TColumnSortType { ctString, ctInteger, ctCustom };

// <0, 0, >0 for two cell texts of a column.
int CompareSortTexts(const QString& a, const QString& b, TColumnSortType aType);

class TStringTreeSorter : public QObject {
    Q_OBJECT
public:
    // A tree of items is sorted in place; a tree over a model of our own is sorted by OnSort,
    // which puts the model's rows in the order Sort gives.
    explicit TStringTreeSorter(QTreeView* aTree);

    std::function<TColumnSortType(int aColumn)> OnGetColumnType;
    std::function<void()> OnSort;
    int DefaultSortColumn() const { return fDefaultSortCol; }
    void SetDefaultSortColumn(int aColumn) { fDefaultSortCol = aColumn; }
    int SortColumn() const { return fSortColumn; }
    Qt::SortOrder SortDirection() const { return fDirection; }

    // The state kept in the settings; a column outside the tree sorts by the first.
    void SetSortState(int aColumn, Qt::SortOrder aDirection);

    // A single left click on a column's header.
    void HeaderClick(int aColumn);
    void ReSort();
    // Rows of a list dialog in the sort order; stable.
    void Sort(std::vector<TListRow>& aRows) const;

private:
    bool Less(QTreeWidgetItem* a, QTreeWidgetItem* b, TColumnSortType aType) const;
    void SortChildren(QTreeWidgetItem* aParent, TColumnSortType aType);
    int ColumnCount() const;
    void SortItems(QTreeWidget& aTree, TColumnSortType aType);
    int CompareRows(const TListRow& a, const TListRow& b, int aColumn, TColumnSortType aType) const;

    QTreeView* fVirtualTree;
    int fSortColumn = 0;
    Qt::SortOrder fDirection = Qt::AscendingOrder;
    int fDefaultSortCol = -1;
};

} // namespace app
