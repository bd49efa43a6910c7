// The engine-neutral database layer: connections, prepared queries with positional binding,
// result sets that hold every row in memory, rows and typed fields with checked conversions.
// Engine failures never raise here: operations return false and leave the text in GetLastError.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EDBException, Exception);
FOUNDATION_EXCEPTION(EDBConnectionException, EDBException);
FOUNDATION_EXCEPTION(EDBQueryException, EDBException);
FOUNDATION_EXCEPTION(EDBResultSetException, EDBException);
FOUNDATION_EXCEPTION(EDBRowException, EDBException);
FOUNDATION_EXCEPTION(EDBRowFieldOutOfBounds, EDBRowException);
FOUNDATION_EXCEPTION(EDBFieldException, EDBException);

enum TDBDataType : int {
    ddtUnknown = 0,
    ddtBlob = 1,
    ddtInteger = 2,
    ddtInt64 = 3,
    ddtBoolean = 4,
    ddtString = 5,
    ddtFloat = 6,
    ddtNull = 7,
};

const char* DBDataTypeName(int aType);

class TDBConnection;
class TDBQuery;
class TDBResultSet;
class TDBRow;

class TDBObject : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TDBObject);
    int GetLogTag() const override { return 0; }
    // The layer's trace lines never reach the log.
    void LogString(const std::string&) const override {}
};

class TDBField : public TDBObject {
public:
    TDBField() = default;
    TDBField(const void* aData, TDBDataType aType, int32_t aSize);
    ~TDBField() override;
    TDBField(const TDBField&) = delete;
    TDBField& operator=(const TDBField&) = delete;
    FOUNDATION_CLASS(TDBField, EDBFieldException);

    // Checks the size against the type and keeps a copy of the bytes.
    virtual void SetData(const void* aData, TDBDataType aType, int32_t aSize);

    TDBDataType DataType() const { return fType; }
    int32_t Size() const { return fSize; }
    bool GetIsNull() const { return fType == ddtNull; }
    const void* GetBlobData() const { return fSize > 0 ? fData : nullptr; }

    bool GetAsBool() const;
    int32_t GetAsInteger() const;
    uint32_t GetAsCardinal() const;
    int64_t GetAsInt64() const;
    uint64_t GetAsUInt64() const;
    double GetAsDouble() const;
    // Text fields as UTF-8; numbers as decimal text.
    std::string GetAsWideString() const;
    // The UTF-16 code units of a text or blob field as stored.
    std::u16string GetAsUtf16() const;

protected:
    void CheckSize(TDBDataType aType, int32_t aSize) const;
    // The field's own copy, freed with it; a class that points it at bytes it does not own clears
    // it in its destructor. No separate owner pointer: a grid holds millions of fields.
    const uint8_t* fData = nullptr;
    int32_t fSize = 0;
    TDBDataType fType = ddtNull;
};

class TDBRow : public TDBObject {
public:
    explicit TDBRow(TDBResultSet* aOwner);
    ~TDBRow() override;
    FOUNDATION_CLASS(TDBRow, EDBRowException);

    TDBField* GetFieldByIndex(int aIndex) const;
    int FieldCount() const { return fBlock ? fBlockCount : static_cast<int>(fFields.size()); }
    TDBResultSet* Owner() const { return fOwner; }

    // Takes ownership of the field.
    void AddField(std::unique_ptr<TDBField> aField);
    // All the row's fields, kept one after another in a block of the owner's (a grid read without
    // copying): aAt gives the field at an index. The row then keeps no list of its own.
    using TFieldAt = TDBField* (*)(void* aBlock, int aIndex);
    void BorrowFieldBlock(void* aBlock, TFieldAt aAt, int aCount);
    void Reserve(size_t aCount) { fFields.reserve(aCount); }

private:
    TDBResultSet* fOwner;
    std::vector<std::unique_ptr<TDBField>> fFields;
    void* fBlock = nullptr;
    TFieldAt fBlockAt = nullptr;
    int fBlockCount = 0;
};

struct TDBColumn {
    std::string Name;
    int Type = 0; // the engine's type code of the column
};

class TDBResultSet : public TDBObject {
public:
    TDBResultSet();
    ~TDBResultSet() override;
    FOUNDATION_CLASS(TDBResultSet, EDBResultSetException);

    // The current row, then the cursor moves on; false and nullptr at the end.
    bool FetchRow(TDBRow*& aRow);
    bool SelectRow(int aIndex);
    bool FetchRowById(int aIndex, TDBRow*& aRow);
    bool JumpRows(int aCount);
    void Rewind();
    int RowCount() const { return static_cast<int>(fRows.size()); }
    virtual void Clear();

    int ColumnCount() const { return static_cast<int>(fColumns.size()); }
    int GetColumnIndex(std::string_view aName) const;
    std::string GetColumnName(int aIndex) const;
    int GetColumnTypeIndex(int aIndex) const;
    int GetColumnTypeName(std::string_view aName) const;

    void AddColumn(std::string aName, int aType) { fColumns.push_back({std::move(aName), aType}); }
    void AppendRow(std::unique_ptr<TDBRow> aRow) { fRows.push_back(std::move(aRow)); }
    TDBConnection* Connection() const { return fConnection; }

private:
    friend class TDBConnection;
    std::vector<TDBColumn> fColumns;
    std::vector<std::unique_ptr<TDBRow>> fRows;
    size_t fCursor = 0; // fRows.size() at the end
    TDBConnection* fConnection = nullptr;
};

class TDBQuery : public TDBObject {
public:
    // Registers the query with its connection, which frees it at Disconnect unless it was freed first.
    explicit TDBQuery(TDBConnection* aConnection);
    ~TDBQuery() override;
    FOUNDATION_CLASS(TDBQuery, EDBQueryException);

    virtual bool Execute(TDBResultSet* aResultSet) = 0;
    virtual bool Prepare(std::string_view aSQL) = 0;
    bool Prepare(std::string_view aFormat, const foundation::TVarRecs& aArgs);
    // One letter per parameter: "0" NULL, "d" integer, "f" float, "s" text.
    bool Bind(std::string_view aFormat, const foundation::TVarRecs& aArgs);

    virtual bool BindBlob(int aIndex, const void* aData, int32_t aSize) = 0;
    virtual bool BindDouble(int aIndex, double aValue) = 0;
    virtual bool BindInt64(int aIndex, int64_t aValue) = 0;
    virtual bool BindInteger(int aIndex, int32_t aValue) = 0;
    virtual bool BindNull(int aIndex) = 0;
    virtual bool BindText(int aIndex, std::string_view aText) = 0;    // UTF-8
    virtual bool BindText(int aIndex, std::u16string_view aText) = 0; // UTF-16
    virtual bool ClearBinds() = 0;
    virtual bool Reset();
    // False when the prepared text held no statement (blanks or comments only).
    virtual bool HasStatement() const { return true; }

    // The same binds at the next running index (1 for the first call after Reset or Execute).
    bool BindBlob(const void* aData, int32_t aSize) { return BindBlob(NextBindIndex(), aData, aSize); }
    bool BindDouble(double aValue) { return BindDouble(NextBindIndex(), aValue); }
    bool BindInt64(int64_t aValue) { return BindInt64(NextBindIndex(), aValue); }
    bool BindInteger(int32_t aValue) { return BindInteger(NextBindIndex(), aValue); }
    bool BindNull() { return BindNull(NextBindIndex()); }
    bool BindText(std::string_view aText) { return BindText(NextBindIndex(), aText); }
    bool BindText(std::u16string_view aText) { return BindText(NextBindIndex(), aText); }

    int NextBindIndex() { return ++fBindIndex; }
    TDBConnection* Connection() const { return fConnection; }

protected:
    TDBConnection* fConnection;
    int fBindIndex = 0;
};

class TDBConnection : public TDBObject {
public:
    explicit TDBConnection(std::string aName);
    ~TDBConnection() override;
    FOUNDATION_CLASS(TDBConnection, EDBConnectionException);

    virtual bool Connect(const std::string& aFileName) = 0;
    // Frees every query of the connection, newest first.
    virtual bool Disconnect();
    const std::string& GetLastError() const { return fLastError; }
    virtual int64_t LastInsertID() = 0;
    virtual int AffectedRows() = 0;
    virtual void TransactionBegin() = 0;
    virtual void TransactionCommit() = 0;
    virtual void TransactionRollback() = 0;
    void BeginTransaction() { TransactionBegin(); }
    void Commit() { TransactionCommit(); }
    void Rollback() { TransactionRollback(); }

    virtual bool Query(std::string_view aSQL, TDBResultSet* aResultSet = nullptr) = 0;
    // Formats with the safe formatter: a bad format runs the formatter's error text, which fails.
    bool Query(std::string_view aFormat, const foundation::TVarRecs& aArgs,
               TDBResultSet* aResultSet = nullptr);
    // Statements separated by blank lines; false at the first failing statement.
    bool MultiQuery(std::string_view aScript, TDBResultSet* aResultSet = nullptr);
    bool MultiQuery(const std::vector<std::string>& aLines, TDBResultSet* aResultSet = nullptr);

    // The caller frees the result set; it must not outlive the connection.
    std::unique_ptr<TDBResultSet> NewResultSet();
    // Owned by the connection until the caller deletes it; Disconnect deletes the rest.
    virtual TDBQuery* NewQuery() = 0;
    // A new query prepared with aSQL, or nullptr (nothing left behind) when preparing fails;
    // GetLastError then says why.
    TDBQuery* NewPreparedQuery(std::string_view aSQL);

    const std::string& Name() const { return fName; }
    int StatementCount() const { return fStatementCount; }

    // Stores the message, logs it and raises the connection's exception class.
    [[noreturn]] void Error(const std::string& aMessage) const;
    // Stores the message and raises without logging.
    [[noreturn]] void ErrorSilent(const std::string& aMessage) const;
    void SetLastError(std::string aText) const { fLastError = std::move(aText); }

protected:
    virtual std::unique_ptr<TDBResultSet> CreateResultSet() = 0;
    bool RunLines(const std::vector<std::string>& aLines, TDBResultSet* aResultSet);
    void FreeQueries();

    std::string fName;
    int fStatementCount = 0;
    mutable std::string fLastError;

private:
    friend class TDBQuery;
    friend class TDBResultSet;
    std::vector<TDBQuery*> fQueries;
    std::mutex fResultSetsLock;
    std::vector<TDBResultSet*> fResultSets;
};

// A transaction that rolls back unless committed, on every way out of its scope.
class TDBTransaction {
public:
    explicit TDBTransaction(TDBConnection& aConn) : fConn(aConn) { fConn.TransactionBegin(); }
    ~TDBTransaction() {
        if (!fOpen) return;
        try {
            fConn.TransactionRollback();
        } catch (const std::exception& e) {
            // The failure that left the scope is the one raised; a failing rollback is only logged.
            fConn.LogError(std::string("Transaction rollback failed: ") + e.what());
        } catch (...) {
        }
    }
    TDBTransaction(const TDBTransaction&) = delete;
    TDBTransaction& operator=(const TDBTransaction&) = delete;
    void Commit() {
        fConn.TransactionCommit();
        fOpen = false;
    }

private:
    TDBConnection& fConn;
    bool fOpen = true;
};

} // namespace service
