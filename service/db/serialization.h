// Result sets on the wire: a grid of column count, row count, column names and every field as one
// serialiser value. Readers check every count against the bytes they have before they allocate.
#pragma once

#include "service/db/db.h"

#include <string>

namespace service {

class TStringDBResultSet {
public:
    // The grid of the rows from the result set's cursor to its end. A blob field cannot travel.
    static std::string Serialize(TDBResultSet& aResultSet);
    // Replaces the result set's columns and rows with the grid's; false when the grid is unreadable
    // (what was read up to the failure stays).
    static bool DeSerialize(TDBResultSet& aResultSet, const void* aData, size_t aSize);
};

// Reads the one-column grid into the list; raises on a malformed grid.
bool DeserializeStringList(const void* aData, size_t aSize, std::vector<std::string>& aList);

} // namespace service
