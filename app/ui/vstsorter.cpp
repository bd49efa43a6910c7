/*
 * Orders a tree view by one column and direction, with ties broken by the text of a default column
 * when one is set. A header click goes through HeaderClick, which settles column and direction, to
 * ReSort, which asks OnGetColumnType how the column compares. ReSort then either rearranges the
 * items of a QTreeWidget itself or calls OnSort, whose handler can order its own rows with Sort.
 * Less, for items, and the lambda in Sort, for rows, apply the same rule, so a change to one
 * belongs in the other too.
 */
#include "app/ui/vstsorter.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <set>

namespace app {

namespace {

// The whole text must be a number that fits an int: "12" gives 12, while "12 KB", "+5", an empty
// cell and "3000000000" all give the largest int and so come last in ascending order.
int SortInteger(const QString& aText) {
    QByteArray bytes = aText.toUtf8();
    int value = 0;
    auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || bytes.isEmpty()) return 2147483647;
    return value;
}

} // namespace

int CompareSortTexts(const QString& a, const QString& b, TColumnSortType aType) {
    // As integers 9 comes before 10; as text "10" comes before "9". A ctCustom column is compared
    // as text here, since CompareRows deals with its keys before calling this.
    if (aType == TColumnSortType::ctInteger) {
        int x = SortInteger(a), y = SortInteger(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return QString::compare(a, b, Qt::CaseInsensitive);
}

TStringTreeSorter::TStringTreeSorter(QTreeView* aTree) : QObject(aTree), fVirtualTree(aTree) {
    QHeaderView* header = aTree->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // With the view's own sorting off, moving the sort indicator does not make Qt sort a second
    // time.
    aTree->setSortingEnabled(false);
    // sectionClicked comes from a left button release on a section; double clicks and clicks
    // outside the columns do not reach it.
    connect(header, &QHeaderView::sectionClicked, this, [this](int aColumn) { HeaderClick(aColumn); });
}

int TStringTreeSorter::ColumnCount() const {
    return fVirtualTree->model() ? fVirtualTree->model()->columnCount() : 0;
}

void TStringTreeSorter::SetSortState(int aColumn, Qt::SortOrder aDirection) {
    // Without a model ColumnCount is 0, so whatever column is asked for becomes 0. Only the state
    // and the indicator change here; the rows move at the next ReSort.
    fSortColumn = aColumn < 0 || aColumn >= ColumnCount() ? 0 : aColumn;
    fDirection = aDirection;
    fVirtualTree->header()->setSortIndicator(fSortColumn, fDirection);
}

void TStringTreeSorter::HeaderClick(int aColumn) {
    if (aColumn < 0 || aColumn >= ColumnCount()) return;
    if (aColumn == fSortColumn) {
        fDirection = fDirection == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        fSortColumn = aColumn;
        fDirection = Qt::AscendingOrder;
    }
    ReSort();
    if (fVirtualTree->currentIndex().isValid()) fVirtualTree->scrollTo(fVirtualTree->currentIndex());
}

bool TStringTreeSorter::Less(QTreeWidgetItem* a, QTreeWidgetItem* b, TColumnSortType aType) const {
    int order = CompareSortTexts(a->text(fSortColumn), b->text(fSortColumn), aType);
    if (order == 0 && fDefaultSortCol >= 0 && fDefaultSortCol != fSortColumn)
        order =
            CompareSortTexts(a->text(fDefaultSortCol), b->text(fDefaultSortCol), TColumnSortType::ctString);
    // Equal rows give false in both directions, as stable_sort requires; negating the ascending
    // result would break that. Descending order reverses the tie-break as well.
    return fDirection == Qt::AscendingOrder ? order < 0 : order > 0;
}

void TStringTreeSorter::SortChildren(QTreeWidgetItem* aParent, TColumnSortType aType) {
    // The taken items belong to no tree until addChildren puts them back, so nothing in between
    // may return early.
    QList<QTreeWidgetItem*> children = aParent->takeChildren();
    std::stable_sort(children.begin(), children.end(),
                     [&](QTreeWidgetItem* a, QTreeWidgetItem* b) { return Less(a, b, aType); });
    aParent->addChildren(children);
    for (QTreeWidgetItem* child : children)
        SortChildren(child, aType);
}

void TStringTreeSorter::ReSort() {
    const TColumnSortType type = OnGetColumnType ? OnGetColumnType(fSortColumn) : TColumnSortType::ctString;
    if (auto* items = qobject_cast<QTreeWidget*>(fVirtualTree))
        SortItems(*items, type);
    else if (OnSort)
        OnSort();
    fVirtualTree->header()->setSortIndicator(fSortColumn, fDirection);
}

void TStringTreeSorter::SortItems(QTreeWidget& aTree, TColumnSortType aType) {
    // Taking the items out loses what the view remembers of them.
    QTreeWidgetItem* current = aTree.currentItem();
    // These pointers outlast the sort because the items are moved, not deleted.
    QList<QTreeWidgetItem*> selected = aTree.selectedItems();
    std::set<QTreeWidgetItem*> expanded;
    for (QTreeWidgetItemIterator it(&aTree); *it; ++it)
        if ((*it)->isExpanded()) expanded.insert(*it);
    SortChildren(aTree.invisibleRootItem(), aType);
    for (QTreeWidgetItem* item : expanded)
        item->setExpanded(true);
    // NoUpdate sets the current item without touching the selection, which the next loop restores.
    if (current) aTree.setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
}

int TStringTreeSorter::CompareRows(const TListRow& a, const TListRow& b, int aColumn,
                                   TColumnSortType aType) const {
    if (aColumn < 0) return 0;
    const size_t at = size_t(aColumn);
    if (aType == TColumnSortType::ctCustom) {
        // A row too short to have a key for this column counts as 0, just as one without a text
        // counts as empty below.
        const int64_t x = at < a.Keys.size() ? a.Keys[at] : 0, y = at < b.Keys.size() ? b.Keys[at] : 0;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    auto text = [at](const TListRow& aRow) {
        return at < aRow.Texts.size() ? QString::fromStdString(aRow.Texts[at]) : QString();
    };
    return CompareSortTexts(text(a), text(b), aType);
}

void TStringTreeSorter::Sort(std::vector<TListRow>& aRows) const {
    const TColumnSortType type = OnGetColumnType ? OnGetColumnType(fSortColumn) : TColumnSortType::ctString;
    std::stable_sort(aRows.begin(), aRows.end(), [&](const TListRow& a, const TListRow& b) {
        int order = CompareRows(a, b, fSortColumn, type);
        if (order == 0 && fDefaultSortCol >= 0 && fDefaultSortCol != fSortColumn)
            order = CompareRows(a, b, fDefaultSortCol, TColumnSortType::ctString);
        return fDirection == Qt::AscendingOrder ? order < 0 : order > 0;
    });
}

} // namespace app
