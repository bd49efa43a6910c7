#include "app/ui/vstsorter.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <set>

namespace app {

namespace {

int SortInteger(const QString& aText) {
    QByteArray bytes = aText.toUtf8();
    int value = 0;
    auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || bytes.isEmpty()) return 2147483647;
    return value;
}

} // namespace

int CompareSortTexts(const QString& a, const QString& b, TColumnSortType aType) {
    if (aType == TColumnSortType::ctInteger) {
        int x = SortInteger(a), y = SortInteger(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return QString::compare(a, b, Qt::CaseInsensitive);
}

TStringTreeSorter::TStringTreeSorter(QTreeWidget* aTree) : QObject(aTree), fVirtualTree(aTree) {
    QHeaderView* header = aTree->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    aTree->setSortingEnabled(false);
    // sectionClicked comes from a left button release on a section; double clicks and clicks
    // outside the columns do not reach it.
    connect(header, &QHeaderView::sectionClicked, this, [this](int aColumn) { HeaderClick(aColumn); });
}

void TStringTreeSorter::HeaderClick(int aColumn) {
    if (aColumn < 0 || aColumn >= fVirtualTree->columnCount()) return;
    if (aColumn == fSortColumn) {
        fDirection = fDirection == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        fSortColumn = aColumn;
        fDirection = Qt::AscendingOrder;
    }
    ReSort();
    if (QTreeWidgetItem* focused = fVirtualTree->currentItem()) fVirtualTree->scrollToItem(focused);
}

bool TStringTreeSorter::Less(QTreeWidgetItem* a, QTreeWidgetItem* b, TColumnSortType aType) const {
    int order = CompareSortTexts(a->text(fSortColumn), b->text(fSortColumn), aType);
    if (order == 0 && fDefaultSortCol >= 0 && fDefaultSortCol != fSortColumn)
        order =
            CompareSortTexts(a->text(fDefaultSortCol), b->text(fDefaultSortCol), TColumnSortType::ctString);
    return fDirection == Qt::AscendingOrder ? order < 0 : order > 0;
}

void TStringTreeSorter::SortChildren(QTreeWidgetItem* aParent, TColumnSortType aType) {
    QList<QTreeWidgetItem*> children = aParent->takeChildren();
    std::stable_sort(children.begin(), children.end(),
                     [&](QTreeWidgetItem* a, QTreeWidgetItem* b) { return Less(a, b, aType); });
    aParent->addChildren(children);
    for (QTreeWidgetItem* child : children)
        SortChildren(child, aType);
}

void TStringTreeSorter::ReSort() {
    TColumnSortType type = OnGetColumnType ? OnGetColumnType(fSortColumn) : TColumnSortType::ctString;
    // Taking the items out loses what the view remembers of them.
    QTreeWidgetItem* current = fVirtualTree->currentItem();
    QList<QTreeWidgetItem*> selected = fVirtualTree->selectedItems();
    std::set<QTreeWidgetItem*> expanded;
    for (QTreeWidgetItemIterator it(fVirtualTree); *it; ++it)
        if ((*it)->isExpanded()) expanded.insert(*it);
    SortChildren(fVirtualTree->invisibleRootItem(), type);
    for (QTreeWidgetItem* item : expanded)
        item->setExpanded(true);
    if (current) fVirtualTree->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
    fVirtualTree->header()->setSortIndicator(fSortColumn, fDirection);
}

} // namespace app
