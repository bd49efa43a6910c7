// The one sorter of the program's lists, the font tree's and the list dialogs': the sort state a
// header click changes, and the dialogs' rows ordered by it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class TSortDirection : uint8_t { sdAscending, sdDescending };

// A click on the sort column flips its direction; a click on another column sorts by it in the
// direction that column starts with.
class THeaderSort {
public:
    explicit THeaderSort(int aColumn = 0, TSortDirection aDirection = TSortDirection::sdAscending)
        : fColumn(aColumn), fDirection(aDirection) {}
    void Click(int aColumn, TSortDirection aFirst = TSortDirection::sdAscending);
    void Set(int aColumn, TSortDirection aDirection) {
        fColumn = aColumn;
        fDirection = aDirection;
    }
    int Column() const { return fColumn; }
    TSortDirection Direction() const { return fDirection; }
    bool Ascending() const { return fDirection == TSortDirection::sdAscending; }

private:
    int fColumn;
    TSortDirection fDirection;
};

// One row of a list dialog: the text of each column and, for the columns sorted by value (sizes,
// dates, counts), the value it sorts by.
struct TListRow {
    std::vector<std::string> Texts;
    std::vector<int64_t> Keys; // per column; used where the column sorts by value
    int64_t Id = 0;            // the entry's id in the service
    bool Grey = false;
};

// A list dialog's rows in the order of its header: the columns marked numeric by value, the others
// as text ignoring case as the font tree compares names; ties fall back to the default column.
class TListSorter {
public:
    explicit TListSorter(std::vector<bool> aNumericColumns, int aDefaultColumn = 0)
        : fNumeric(std::move(aNumericColumns)), fDefaultColumn(aDefaultColumn) {}
    void HeaderClick(int aColumn) { fHeader.Click(aColumn); }
    // A column outside the list sorts by the first.
    void SetState(int aColumn, bool aAscending);
    int SortColumn() const { return fHeader.Column(); }
    bool Ascending() const { return fHeader.Ascending(); }
    void Sort(std::vector<TListRow>& aRows) const;

private:
    int Compare(const TListRow& a, const TListRow& b, int aColumn) const;
    std::vector<bool> fNumeric;
    int fDefaultColumn;
    THeaderSort fHeader;
};

} // namespace app
