// Statements whose columns are declared once. A written statement is made from one list of its
// columns, each beside the value it binds, so the column list and the values cannot part; a
// query's columns are found by name in its first result and read at those places from then on.
#pragma once

#include "service/db/db.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// One column a statement writes and how its value is bound from the caller's values.
template <class TValues> struct TBoundColumn {
    const char* Name;
    bool (*Bind)(TDBQuery& aQuery, int aIndex, const TValues& aValues);
};

// "INSERT INTO aTable (a, b) VALUES (?, ?)", with aPrefix in place of "INSERT". aColumns: an array
// or vector of TBoundColumn.
template <class TColumns>
std::string InsertSQL(std::string_view aTable, const TColumns& aColumns,
                      std::string_view aPrefix = "INSERT") {
    std::string names, places;
    for (const auto& column : aColumns) {
        names += names.empty() ? "" : ", ";
        names += column.Name;
        places += places.empty() ? "?" : ", ?";
    }
    return std::string(aPrefix) + " INTO " + std::string(aTable) + " (" + names + ") VALUES (" + places + ")";
}

// "UPDATE aTable SET a = ?, b = ? WHERE aWhere"; aWhere's own parameters follow the columns'.
template <class TColumns>
std::string UpdateSQL(std::string_view aTable, const TColumns& aColumns, std::string_view aWhere) {
    std::string sets;
    for (const auto& column : aColumns) {
        sets += sets.empty() ? "" : ", ";
        sets += std::string(column.Name) + " = ?";
    }
    return "UPDATE " + std::string(aTable) + " SET " + sets + " WHERE " + std::string(aWhere);
}

// Binds each column's value at its place, from 1; false at the first bind that fails. The next
// running bind index is then the first after the columns.
template <class TColumns, class TValues>
bool BindColumns(TDBQuery& aQuery, const TColumns& aColumns, const TValues& aValues) {
    for (const auto& column : aColumns)
        if (!column.Bind(aQuery, aQuery.NextBindIndex(), aValues)) return false;
    return true;
}

// The columns of aFrom named in aNames, in aNames' order: a statement that writes some of another's
// columns binds them the same way. A name aFrom lacks raises (at start, where such lists are made).
template <class TValues, size_t N>
std::vector<TBoundColumn<TValues>> PickColumns(const TBoundColumn<TValues> (&aFrom)[N],
                                               std::initializer_list<std::string_view> aNames) {
    std::vector<TBoundColumn<TValues>> picked;
    for (std::string_view name : aNames) {
        const auto* found =
            std::find_if(std::begin(aFrom), std::end(aFrom),
                         [&](const TBoundColumn<TValues>& aColumn) { return aColumn.Name == name; });
        if (found == std::end(aFrom))
            throw EDBResultSetException("The statement has no column \"" + std::string(name) + "\"");
        picked.push_back(*found);
    }
    return picked;
}

// The index of a named column of a result; a statement without it raises.
inline int ColumnOf(const TDBResultSet& aSet, std::string_view aName) {
    const int index = aSet.GetColumnIndex(aName);
    if (index < 0) throw EDBResultSetException("The statement has no column \"" + std::string(aName) + "\"");
    return index;
}

// A query's column places, found by name in its first result and kept for the process: TColumns
// is one statement's, built from a result set with ColumnOf per name. The statement's text fixes
// its columns, so every later result has them at the same places and a row costs no lookup.
template <class TColumns> const TColumns& ColumnsOf(const TDBResultSet& aSet) {
    static const TColumns columns(aSet);
    return columns;
}

} // namespace service
