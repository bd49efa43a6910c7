// Sorts a string tree by the column whose header the user clicks: a click on the sort column
// reverses the order, on another column sorts ascending by it. Numeric columns compare as
// integers (a text that is none counts as the largest); ties fall back to the default column.
#pragma once

#include <QObject>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace app {

enum class TColumnSortType { ctString, ctInteger, ctCustom };

// <0, 0, >0 for two cell texts of a column.
int CompareSortTexts(const QString& a, const QString& b, TColumnSortType aType);

class TStringTreeSorter : public QObject {
    Q_OBJECT
public:
    explicit TStringTreeSorter(QTreeWidget* aTree);

    std::function<TColumnSortType(int aColumn)> OnGetColumnType;
    int DefaultSortColumn() const { return fDefaultSortCol; }
    void SetDefaultSortColumn(int aColumn) { fDefaultSortCol = aColumn; }
    int SortColumn() const { return fSortColumn; }
    Qt::SortOrder SortDirection() const { return fDirection; }

    // A single left click on a column's header.
    void HeaderClick(int aColumn);
    void ReSort();

private:
    bool Less(QTreeWidgetItem* a, QTreeWidgetItem* b, TColumnSortType aType) const;
    void SortChildren(QTreeWidgetItem* aParent, TColumnSortType aType);

    QTreeWidget* fVirtualTree;
    int fSortColumn = 0;
    Qt::SortOrder fDirection = Qt::AscendingOrder;
    int fDefaultSortCol = -1;
};

} // namespace app
