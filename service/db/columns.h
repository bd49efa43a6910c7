// Statements whose columns are declared once. A written statement is made from one list of its
// columns, each beside the value it binds, so the column list and the values cannot part; a
// query's columns are found by name in its first result and read at those places from then on.
#pragma once

#include "service/db/db.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace service {

// One column a statement writes and how its value is bound from the caller's values.
template <class TValues> struct TBoundColumn {
    const char* Name;
    bool (*Bind)(TDBQuery& aQuery, int aIndex, const TValues& aValues);
};

// "INSERT INTO aTable (a, b) VALUES (?, ?)", with aPrefix in place of "INSERT".
template <class TValues, size_t N>
std::string InsertSQL(std::string_view aTable, const TBoundColumn<TValues> (&aColumns)[N],
                      std::string_view aPrefix = "INSERT") {
    std::string names, places;
    for (size_t i = 0; i < N; ++i) {
        names += i ? ", " : "";
        names += aColumns[i].Name;
        places += i ? ", ?" : "?";
    }
    return std::string(aPrefix) + " INTO " + std::string(aTable) + " (" + names + ") VALUES (" + places + ")";
}

// "UPDATE aTable SET a = ?, b = ? WHERE aWhere"; aWhere's own parameters follow the columns'.
template <class TValues, size_t N>
std::string UpdateSQL(std::string_view aTable, const TBoundColumn<TValues> (&aColumns)[N],
                      std::string_view aWhere) {
    std::string sql = "UPDATE " + std::string(aTable) + " SET ";
    for (size_t i = 0; i < N; ++i) {
        sql += i ? ", " : "";
        sql += aColumns[i].Name;
        sql += " = ?";
    }
    return sql + " WHERE " + std::string(aWhere);
}

// Binds each column's value at its place, from 1; false at the first bind that fails. The next
// running bind index is then the first after the columns.
template <class TValues, size_t N>
bool BindColumns(TDBQuery& aQuery, const TBoundColumn<TValues> (&aColumns)[N], const TValues& aValues) {
    for (size_t i = 0; i < N; ++i)
        if (!aColumns[i].Bind(aQuery, aQuery.NextBindIndex(), aValues)) return false;
    return true;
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
