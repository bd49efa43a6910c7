// The sort state a header click changes in the font tree, and the rows the list dialogs show
// (sorted by the string tree sorter of the user interface).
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

} // namespace app
