// The SQLite implementation of the database layer, over the entry points bound at run time.
#pragma once

#include "service/db/db.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace service {

FOUNDATION_EXCEPTION(ESQLite3Exception, EDBConnectionException);

class TSQLite3Query;

// A text column a grid gets that its statement does not give, looked up in C++ from the grid's
// first column: placed before the grid's column At and called Name. The texts are looked up once
// every row is read, after Ready (when set), so what they are looked up in may be read meanwhile;
// when Settled (set) says before the first row that Ready would answer at once, they are looked
// up as the rows are read. Text writes a row's value (false when it cannot); with a key that is
// not a number, a Text or a Ready that fails, the grid is not written and Refused is set.
struct TGridTextColumn {
    int At = 0;
    std::string Name;
    std::function<bool(int64_t aKey, std::u16string& aText)> Text;
    std::function<bool()> Ready;
    bool Refused = false;
    std::function<bool()> Settled = nullptr;
};

class TSQLite3ResultSet : public TDBResultSet {
public:
    FOUNDATION_CLASS(TSQLite3ResultSet);
};

class TSQLite3Connection : public TDBConnection {
public:
    // Named "SQLITE3." followed by the given name.
    explicit TSQLite3Connection(const std::string& aName);
    ~TSQLite3Connection() override;
    FOUNDATION_CLASS(TSQLite3Connection, ESQLite3Exception);

    bool Connect(const std::string& aFileName) override;
    // With aOneThreadAtATime, for a connection no two threads ever use at once: the engine then
    // takes no lock of its own on every call, a tenth of a large read's work.
    bool Connect(const std::string& aFileName, bool aOneThreadAtATime);
    bool Disconnect() override;
    bool SetBusyTimeOut(int aMilliseconds);
    int64_t LastInsertID() override;
    int AffectedRows() override;
    void TransactionBegin() override;
    void TransactionCommit() override;
    void TransactionRollback() override;
    using TDBConnection::Query;
    bool Query(std::string_view aSQL, TDBResultSet* aResultSet = nullptr) override;
    // As Query into a result set and TStringDBResultSet::Serialize of it, in one pass; with aExtra,
    // the grid of the statement with that column added.
    bool QueryGrid(std::string_view aSQL, std::string& aGrid, int& aRowCount, bool& aBlob,
                   TGridTextColumn* aExtra = nullptr);
    // As QueryGrid of two statements that read the same rows in the same order: the first aSplit
    // columns into aFirst and the rest into aSecond, aExtra (At counted from aSplit) among them.
    // The rows are read once. False on an engine error, on a blob (aBlob set), when there is no
    // column on either side of the split, and when aStop is set while it reads. aRowsAhead, the
    // rows the statement is expected to give, sizes the grids once their first rows are read.
    bool QueryGrids(std::string_view aSQL, int aSplit, std::string& aFirst, std::string& aSecond,
                    int& aRowCount, bool& aBlob, TGridTextColumn* aExtra = nullptr,
                    const std::atomic<bool>* aStop = nullptr, int64_t aRowsAhead = 0);
    // As TSQLite3Query::ExecuteIntegers of the statement.
    bool QueryIntegers(std::string_view aSQL, std::vector<int64_t>& aValues);
    // Every field of every row, row after row; false when the engine fails, or with aIntegers
    // cleared (and nothing read) when a field holds anything but an integer.
    bool QueryIntegerRows(std::string_view aSQL, std::vector<int64_t>& aValues, bool& aIntegers);
    // Whether aTable's rows, in row id order and numbered 1, 2, ... as a table made by CREATE TABLE
    // AS aQuery numbers them, are the rows aQuery gives now, in its order and field for field,
    // every field an integer. False as soon as a row differs, on any other value, on an engine
    // error (the table gone, say), and when aStop is set while it reads.
    bool TableHoldsRows(std::string_view aTable, std::string_view aQuery,
                        const std::atomic<bool>* aStop = nullptr);
    TDBQuery* NewQuery() override;
    // What the header of database aSchema ("main", or the name it is attached under) holds of
    // its committed state: the change counter that every write transaction of any connection or
    // process moves on, with the page, free page and schema counts. False when the file keeps no
    // such counter (write-ahead log mode) or cannot be read: the caller then knows nothing.
    bool ChangeStamp(const char* aSchema, uint64_t& aStamp);

    bool Connected() const { return fHandle != nullptr; }
    bool InTransaction() const { return fInTransaction; }
    const std::string& FileName() const { return fFileName; }
    sqlite3* Handle() const { return fHandle; }

    // Stores "<operation>: <engine message>" as the last error; returns false.
    bool EngineError(const std::string& aOperation);
    void CountStatement() { ++fStatementCount; }

protected:
    std::unique_ptr<TDBResultSet> CreateResultSet() override;

private:
    void RunTransactionStatement(const char* aSQL, const char* aPrefix, const char* aMessage);

    sqlite3* fHandle = nullptr;
    TSQLite3Query* fTransactionQuery = nullptr;
    std::string fFileName;
    bool fInTransaction = false;
};

class TSQLite3Query : public TDBQuery {
public:
    explicit TSQLite3Query(TDBConnection* aConnection);
    ~TSQLite3Query() override;
    FOUNDATION_CLASS(TSQLite3Query);

    bool Prepare(std::string_view aSQL) override;
    using TDBQuery::Prepare;
    bool Execute(TDBResultSet* aResultSet) override;
    // The bytes TStringDBResultSet::Serialize writes for the rows Execute would read, written
    // straight from the statement: a reply of many rows then costs no field per value. False
    // when the engine fails, or with aBlob set when a row holds a blob, which a grid cannot carry.
    bool ExecuteGrid(std::string& aGrid, int& aRowCount, bool& aBlob, TGridTextColumn* aExtra = nullptr);
    // ExecuteGrid with the columns from aSplit on written as a grid of their own into aSecond
    // (when given), aExtra then among them; false, with nothing written, once aStop is set. With
    // aRowsAhead, the rows expected, the grids are sized from their first rows.
    bool ExecuteGrids(std::string& aGrid, int& aRowCount, bool& aBlob, TGridTextColumn* aExtra, int aSplit,
                      std::string* aSecond, const std::atomic<bool>* aStop, int64_t aRowsAhead = 0);
    // The first column of every row as a number (null as 0), read straight from the statement: a
    // list of many ids then costs no row or field object per value.
    bool ExecuteIntegers(std::vector<int64_t>& aValues);
    using TDBQuery::BindBlob;
    using TDBQuery::BindDouble;
    using TDBQuery::BindInt64;
    using TDBQuery::BindInteger;
    using TDBQuery::BindNull;
    using TDBQuery::BindText;
    bool BindBlob(int aIndex, const void* aData, int32_t aSize) override;
    bool BindDouble(int aIndex, double aValue) override;
    bool BindInt64(int aIndex, int64_t aValue) override;
    bool BindInteger(int aIndex, int32_t aValue) override;
    bool BindNull(int aIndex) override;
    bool BindText(int aIndex, std::string_view aText) override;
    bool BindText(int aIndex, std::u16string_view aText) override;
    bool ClearBinds() override;
    bool HasStatement() const override { return fStatement != nullptr; }
    const std::string& SQL() const { return fSQL; }
    sqlite3_stmt* Statement() const { return fStatement; }

private:
    void RequireStatement(const char* aMessage = "Connection is not prepared") const;
    bool ReadRow(TDBRow& aRow);
    TSQLite3Connection* Conn() const { return static_cast<TSQLite3Connection*>(fConnection); }

    std::string fSQL;
    sqlite3_stmt* fStatement = nullptr;
    bool fPrepared = false;
};

// The grid QueryGrid writes for a statement whose columns aColumns answer the integer rows aValues
// (row after row).
std::string IntegerGrid(const std::vector<std::string>& aColumns, const std::vector<int64_t>& aValues);

} // namespace service
