/*
 * Connects the database classes to the SQLite engine through a table of its functions. A
 * connection holds the engine handle and the transaction state; a query compiles one statement,
 * binds values, runs it and resets it so that it can run again. Results leave as rows of field
 * objects, as plain integer lists, or as grids that TGridWriter writes straight in the wire format
 * without building rows. Engine failures are in general stored by EngineError and returned as
 * false, while calls made out of order, such as a commit without a transaction, raise. Statements
 * must be finalised before their connection closes.
 */
#include "service/db/sqlite3.h"

#include "foundation/serialization.h"
#include "service/db/loader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace service {

namespace {
std::string EngineMessage(sqlite3* aHandle) {
    if (!aHandle) return "out of memory";
    const void* text = SQLite3().sqlite3_errmsg16(aHandle);
    return text ? foundation::Utf16ToUtf8(static_cast<const char16_t*>(text)) : std::string();
}
} // namespace

// ---- TSQLite3Connection

TSQLite3Connection::TSQLite3Connection(const std::string& aName) : TDBConnection("SQLITE3." + aName) {}

TSQLite3Connection::~TSQLite3Connection() {
    if (!fHandle) return;
    LogWarning("You should disconnect before freeing the connection!");
    // No exception may leave a destructor, so a failing rollback or disconnect is swallowed. The
    // flag is cleared by hand because Disconnect refuses to work inside a transaction.
    try {
        if (fInTransaction) TransactionRollback();
        fInTransaction = false;
        Disconnect();
    } catch (const foundation::Exception&) {
    }
    if (fHandle) SQLite3().sqlite3_close(fHandle);
}

// Returns false so that callers can report and leave in one statement. Call it before the next
// engine call on the handle, which may replace the message.
bool TSQLite3Connection::EngineError(const std::string& aOperation) {
    fLastError = aOperation + ": " + EngineMessage(fHandle);
    return false;
}

bool TSQLite3Connection::Connect(const std::string& aFileName) {
    return Connect(aFileName, false);
}

bool TSQLite3Connection::Connect(const std::string& aFileName, bool aOneThreadAtATime) {
    fFileName = aFileName;
    LogString("Connect: Connecting to " + aFileName);
    if (fHandle) Error("Already connected");
    // SQLITE_OPEN_NOMUTEX drops SQLite's own locking of the connection, so the caller must keep
    // two threads from using it at once.
    if (aOneThreadAtATime) {
        // Opened as the other way opens, but for the lock: a file it creates is in UTF-16 too.
        if (SQLite3().sqlite3_open_v2(aFileName.c_str(), &fHandle,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                      nullptr) != SQLITE_OK)
            return EngineError("sqlite3_open_v2 failed");
        fTransactionQuery = new TSQLite3Query(this);
        if (!Query(std::string_view("PRAGMA encoding = 'UTF-16'"))) return false;
        return true;
    }
    std::u16string name = foundation::Utf8ToUtf16(aFileName);
    // A failed open usually still sets the handle. It is kept, so EngineError can read the message
    // from it, and it still has to be closed.
    if (SQLite3().sqlite3_open16(name.c_str(), &fHandle) != SQLITE_OK)
        return EngineError("sqlite3_open16 failed");
    fTransactionQuery = new TSQLite3Query(this);
    return true;
}

bool TSQLite3Connection::Disconnect() {
    if (!fHandle) ErrorSilent("Not connected");
    if (fInTransaction) Error(fName + " should not disconnect within a transaction!");
    TDBConnection::Disconnect();
    fTransactionQuery = nullptr;
    LogString("Disconnect: Disconnecting");
    // SQLite refuses to close while a prepared statement of the connection is left. The handle is
    // then kept, so Disconnect can be tried again.
    if (SQLite3().sqlite3_close(fHandle) != SQLITE_OK) return EngineError("sqlite3_close failed");
    fHandle = nullptr;
    return true;
}

bool TSQLite3Connection::SetBusyTimeOut(int aMilliseconds) {
    if (!fHandle) ErrorSilent("Not connected");
    if (SQLite3().sqlite3_busy_timeout(fHandle, aMilliseconds) != SQLITE_OK)
        return EngineError("sqlite3_busy_timeout failed");
    return true;
}

int64_t TSQLite3Connection::LastInsertID() {
    if (!fHandle) ErrorSilent("Not connected");
    return SQLite3().sqlite3_last_insert_rowid(fHandle);
}

int TSQLite3Connection::AffectedRows() {
    if (!fHandle) ErrorSilent("Not connected");
    return SQLite3().sqlite3_changes(fHandle);
}

// Runs BEGIN, COMMIT and ROLLBACK through the one query kept for them. Failure arrives in two
// ways, as an ESQLite3Exception from the query or as false, and both leave here as a raised error.
// Without a query, as after a failed open, the result is a failure too.
void TSQLite3Connection::RunTransactionStatement(const char* aSQL, const char* aPrefix,
                                                 const char* aMessage) {
    bool ok;
    try {
        ok = fTransactionQuery && fTransactionQuery->Prepare(std::string_view(aSQL)) &&
             fTransactionQuery->Execute(nullptr);
    } catch (const ESQLite3Exception& e) {
        Error(std::string(aPrefix) + aMessage + e.Message());
    }
    if (!ok) Error(aMessage + fLastError);
}

void TSQLite3Connection::TransactionBegin() {
    if (fInTransaction) Error("TransactionBegin: Cannot start a transaction within a transaction!");
    if (!fHandle) ErrorSilent("Not connected");
    // Set while BEGIN runs and taken back if it raises, so a failed begin does not block the next
    // one.
    fInTransaction = true;
    try {
        RunTransactionStatement("BEGIN TRANSACTION", "TransactionBegin: ", "Failed to begin transaction: ");
    } catch (...) {
        fInTransaction = false;
        throw;
    }
}

void TSQLite3Connection::TransactionCommit() {
    if (!fInTransaction) Error("TransactionCommit: Transaction not started!");
    try {
        RunTransactionStatement("COMMIT TRANSACTION",
                                "TransactionCommit: ", "Failed to commit transaction: ");
    } catch (...) {
        // The engine may already have ended the transaction (a full disk does); either way the
        // connection leaves it here, or every later begin on it would be refused.
        fInTransaction = false;
        try {
            RunTransactionStatement("ROLLBACK TRANSACTION",
                                    "TransactionRollback: ", "Failed to rollback transaction: ");
        } catch (const foundation::Exception&) {
        }
        // The inner handler has finished by now, so this passes on the commit's failure, not the
        // rollback's.
        throw;
    }
    fInTransaction = false;
}

void TSQLite3Connection::TransactionRollback() {
    if (!fInTransaction) Error("TransactionRollback: Transaction not started!");
    // A rollback that fails finds the engine already outside the transaction.
    fInTransaction = false;
    RunTransactionStatement("ROLLBACK TRANSACTION",
                            "TransactionRollback: ", "Failed to rollback transaction: ");
}

// The query lives only for this call, so its statement is finalised on return. Text that holds no
// statement, such as a lone comment, counts as success and leaves the result set untouched.
bool TSQLite3Connection::Query(std::string_view aSQL, TDBResultSet* aResultSet) {
    TSQLite3Query query(this);
    if (!query.Prepare(aSQL)) return false;
    if (!query.HasStatement()) return true;
    return query.Execute(aResultSet);
}

bool TSQLite3Connection::QueryGrid(std::string_view aSQL, std::string& aGrid, int& aRowCount, bool& aBlob,
                                   TGridTextColumn* aExtra) {
    aBlob = false;
    TSQLite3Query query(this);
    if (!query.Prepare(aSQL)) return false;
    // A statement that is no statement gets no column of its own.
    if (!query.HasStatement() && aExtra) {
        aExtra->Refused = true;
        return false;
    }
    if (!query.HasStatement()) {
        // What the serialiser writes for a result set nothing filled.
        foundation::TBinarySerializer writer;
        writer.Write(int32_t(0));
        writer.Write(uint32_t(0));
        aGrid = writer.AsRawByteString();
        aRowCount = 0;
        return true;
    }
    return query.ExecuteGrid(aGrid, aRowCount, aBlob, aExtra);
}

bool TSQLite3Connection::QueryGrids(std::string_view aSQL, int aSplit, std::string& aFirst,
                                    std::string& aSecond, int& aRowCount, bool& aBlob,
                                    TGridTextColumn* aExtra, const std::atomic<bool>* aStop,
                                    int64_t aRowsAhead) {
    aBlob = false;
    TSQLite3Query query(this);
    if (!query.Prepare(aSQL)) return false;
    // Here text without a statement is a failure, as there are no columns to split.
    if (!query.HasStatement()) return EngineError("No statement to read");
    return query.ExecuteGrids(aFirst, aRowCount, aBlob, aExtra, aSplit, &aSecond, aStop, aRowsAhead);
}

bool TSQLite3Connection::QueryIntegers(std::string_view aSQL, std::vector<int64_t>& aValues) {
    aValues.clear();
    TSQLite3Query query(this);
    if (!query.Prepare(aSQL)) return false;
    if (!query.HasStatement()) return true;
    return query.ExecuteIntegers(aValues);
}

// Puts the rows one after another in a flat list: 2 rows of 3 columns give 6 numbers. A value that
// is no integer, NULL included, empties the list and sets aIntegers to false but still returns
// true, so a caller must look at both results.
bool TSQLite3Connection::QueryIntegerRows(std::string_view aSQL, std::vector<int64_t>& aValues,
                                          bool& aIntegers) {
    aValues.clear();
    aIntegers = true;
    TSQLite3Query query(this);
    if (!query.Prepare(aSQL)) return false;
    if (!query.HasStatement()) return true;
    const TSQLite3Api& api = SQLite3();
    CountStatement();
    sqlite3_stmt* statement = query.Statement();
    int rc = api.sqlite3_step(statement);
    while (rc == SQLITE_ROW && aIntegers) {
        const int count = api.sqlite3_data_count(statement);
        for (int i = 0; i < count && aIntegers; ++i) {
            aIntegers = api.sqlite3_column_type(statement, i) == SQLITE_INTEGER;
            aValues.push_back(api.sqlite3_column_int64(statement, i));
        }
        rc = api.sqlite3_step(statement);
    }
    api.sqlite3_reset(statement);
    if (!aIntegers) {
        aValues.clear();
        return true;
    }
    if (rc != SQLITE_DONE) {
        aValues.clear();
        return EngineError("sqlite3_step failed");
    }
    return true;
}

// Builds a number from the header of the named database's file, with the commit counter in the
// upper half and a mix of other header fields in the lower, so that two stamps can be compared to
// see whether the file changed. Returns false and leaves aStamp alone when the header cannot be
// read or its counter does not tell of changes.
bool TSQLite3Connection::ChangeStamp(const char* aSchema, uint64_t& aStamp) {
    if (!fHandle) return false;
    // The header is read while a statement holds the file's shared lock: no writer is then half
    // way through a commit, or holding pages it spilled before committing, so the counter read
    // is that of a committed state.
    TSQLite3Query hold(this);
    if (!hold.Prepare("SELECT count(*) FROM \"" + std::string(aSchema) + "\".sqlite_master")) return false;
    // The count query has one row and is left standing on it, since finishing or resetting it
    // would let go of the lock.
    if (!hold.HasStatement() || SQLite3().sqlite3_step(hold.Statement()) != SQLITE_ROW) return false;
    // Declared after the query, so it is destroyed first: the statement is reset on each way out,
    // then finalised.
    struct TReset {
        ~TReset() { SQLite3().sqlite3_reset(Statement); }
        sqlite3_stmt* Statement;
    } reset{hold.Statement()};
    // Through the engine's own file handle: opening and closing another descriptor of the file
    // would drop the locks the process's connections hold on it.
    sqlite3_file* file = nullptr;
    if (SQLite3().sqlite3_file_control(fHandle, aSchema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return false;
    // Long enough for the last field read, the 4 bytes at offset 40. A shorter file makes xRead
    // report a short read, which ends in false.
    unsigned char head[44];
    if (file->pMethods->xRead(file, head, int(sizeof head), 0) != SQLITE_OK) return false;
    if (std::memcmp(head, "SQLite format 3", 16) != 0) return false;
    // Format versions 1 (rollback journal) only: a write-ahead log leaves the counter alone.
    if (head[18] != 1 || head[19] != 1) return false;
    // Header numbers are stored high byte first: 0, 0, 1, 2 reads as 258.
    auto number = [&](size_t aAt) {
        return uint32_t(head[aAt]) << 24 | uint32_t(head[aAt + 1]) << 16 | uint32_t(head[aAt + 2]) << 8 |
               uint32_t(head[aAt + 3]);
    };
    // The counter, and in the low half what a file copied over this one would most likely
    // differ in: its page, free page and schema counts.
    const uint32_t counter = number(24), pages = number(28), freePages = number(36), schema = number(40);
    // The products wrap at 32 bits, so the lower half cannot spill into the counter; counter 5
    // gives a stamp from 5 * 2^32 to 6 * 2^32 - 1.
    aStamp = uint64_t(counter) << 32 | (pages * 2654435761u ^ freePages * 40503u ^ schema);
    return true;
}

// Steps through the table and the query side by side and returns true only when both end together
// with equal integers in between. False means not shown to be equal: it also covers a failed
// prepare, a failed step, a stop request and values that are no integers.
bool TSQLite3Connection::TableHoldsRows(std::string_view aTable, std::string_view aQuery,
                                        const std::atomic<bool>* aStop) {
    TSQLite3Query held(this), fresh(this);
    // Both statements on this connection read the same committed state of each file.
    if (!held.Prepare("SELECT rowid, * FROM " + std::string(aTable) + " ORDER BY rowid") ||
        !held.HasStatement() || !fresh.Prepare(aQuery) || !fresh.HasStatement())
        return false;
    const TSQLite3Api& api = SQLite3();
    sqlite3_stmt* a = held.Statement();
    sqlite3_stmt* b = fresh.Statement();
    struct TReset {
        ~TReset() {
            SQLite3().sqlite3_reset(A);
            SQLite3().sqlite3_reset(B);
        }
        sqlite3_stmt *A, *B;
    } reset{a, b};
    // The table's statement has the rowid in front, so column i of the query is compared with
    // column i + 1 of the table.
    const int columns = api.sqlite3_column_count(b);
    if (columns < 1 || api.sqlite3_column_count(a) != columns + 1) return false;
    for (int i = 0; i < columns; ++i) {
        const auto* heldName = static_cast<const char16_t*>(api.sqlite3_column_name16(a, i + 1));
        const auto* freshName = static_cast<const char16_t*>(api.sqlite3_column_name16(b, i));
        if (!heldName || !freshName || std::u16string_view(heldName) != std::u16string_view(freshName))
            return false;
    }
    CountStatement();
    CountStatement();
    for (int64_t row = 1;; ++row) {
        if (aStop && (row & 1023) == 0 && aStop->load()) return false;
        // Both are stepped before either result is tested, so a surplus row on one side shows as
        // DONE against ROW and gives false.
        const int rcHeld = api.sqlite3_step(a), rcFresh = api.sqlite3_step(b);
        if (rcHeld == SQLITE_DONE && rcFresh == SQLITE_DONE) return true;
        if (rcHeld != SQLITE_ROW || rcFresh != SQLITE_ROW) return false;
        // Row ids must run 1, 2, 3 without a gap: ids 1, 2, 4 fail at the third row.
        if (api.sqlite3_column_type(a, 0) != SQLITE_INTEGER || api.sqlite3_column_int64(a, 0) != row)
            return false;
        for (int i = 0; i < columns; ++i)
            if (api.sqlite3_column_type(a, i + 1) != SQLITE_INTEGER ||
                api.sqlite3_column_type(b, i) != SQLITE_INTEGER ||
                api.sqlite3_column_int64(a, i + 1) != api.sqlite3_column_int64(b, i))
                return false;
    }
}

TDBQuery* TSQLite3Connection::NewQuery() {
    return new TSQLite3Query(this);
}

std::unique_ptr<TDBResultSet> TSQLite3Connection::CreateResultSet() {
    return std::make_unique<TSQLite3ResultSet>();
}

// ---- TSQLite3Query

TSQLite3Query::TSQLite3Query(TDBConnection* aConnection) : TDBQuery(aConnection) {}

TSQLite3Query::~TSQLite3Query() {
    if (fStatement) SQLite3().sqlite3_finalize(fStatement);
}

void TSQLite3Query::RequireStatement(const char* aMessage) const {
    if (!fStatement) fConnection->Error(aMessage);
}

bool TSQLite3Query::Prepare(std::string_view aSQL) {
    if (fStatement) {
        // The engine frees the statement even when this returns the error of its last run, so the
        // pointer is cleared before the result is tested.
        int rc = SQLite3().sqlite3_finalize(fStatement);
        fStatement = nullptr;
        fPrepared = false;
        fBindIndex = 0;
        if (rc != SQLITE_OK) return Conn()->EngineError("sqlite3_finalize failed");
    }
    fSQL.assign(aSQL);
    std::u16string text = foundation::Utf8ToUtf16(aSQL);
    if (!Conn()->Connected()) fConnection->ErrorSilent("Not connected");
    // The length is in bytes, 2 for each UTF-16 unit. The null last argument means that the end of
    // the first statement is not asked for: text after it is ignored, and text without a statement
    // gives SQLITE_OK and a null pointer.
    int rc = SQLite3().sqlite3_prepare16_v2(Conn()->Handle(), text.data(), int(text.size() * 2), &fStatement,
                                            nullptr);
    if (rc != SQLITE_OK) {
        fStatement = nullptr;
        return Conn()->EngineError(foundation::SafeFormat("sqlite3_prepare16_v2 failed: Result: %d", {rc}));
    }
    Conn()->CountStatement();
    fPrepared = true;
    return true;
}

bool TSQLite3Query::BindBlob(int aIndex, const void* aData, int32_t aSize) {
    RequireStatement();
    // The index counts from 1. A null pointer would bind NULL, so an empty blob passes a non-null
    // address instead. SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's data may
    // go after the call.
    if (SQLite3().sqlite3_bind_blob(fStatement, aIndex, aSize > 0 ? aData : "", aSize, SQLITE_TRANSIENT) !=
        SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_blob failed");
    return true;
}

// SQLite refuses a bind while the statement is in the middle of a run; the Execute methods reset
// it at the end, so values can be bound for the next run.
bool TSQLite3Query::BindDouble(int aIndex, double aValue) {
    RequireStatement();
    if (SQLite3().sqlite3_bind_double(fStatement, aIndex, aValue) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_double failed");
    return true;
}

bool TSQLite3Query::BindInt64(int aIndex, int64_t aValue) {
    RequireStatement();
    if (SQLite3().sqlite3_bind_int64(fStatement, aIndex, aValue) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_int64 failed");
    return true;
}

bool TSQLite3Query::BindInteger(int aIndex, int32_t aValue) {
    RequireStatement();
    if (SQLite3().sqlite3_bind_int(fStatement, aIndex, aValue) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_int failed");
    return true;
}

bool TSQLite3Query::BindNull(int aIndex) {
    RequireStatement();
    if (SQLite3().sqlite3_bind_null(fStatement, aIndex) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_null failed");
    return true;
}

bool TSQLite3Query::BindText(int aIndex, std::string_view aText) {
    RequireStatement();
    // An empty view may carry a null pointer, which would bind NULL in place of empty text. The
    // length is passed, so the text needs no closing zero.
    if (SQLite3().sqlite3_bind_text(fStatement, aIndex, aText.data() ? aText.data() : "", int(aText.size()),
                                    SQLITE_TRANSIENT) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_text failed");
    return true;
}

bool TSQLite3Query::BindText(int aIndex, std::u16string_view aText) {
    RequireStatement("Query is not prepared");
    if (SQLite3().sqlite3_bind_text16(fStatement, aIndex, aText.data() ? aText.data() : u"",
                                      int(aText.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_text16 failed");
    return true;
}

// A reset keeps the bound values, so without this a rerun sees the earlier ones; a cleared
// parameter reads as NULL.
bool TSQLite3Query::ClearBinds() {
    RequireStatement();
    if (SQLite3().sqlite3_clear_bindings(fStatement) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_clear_bindings failed");
    return true;
}

// Must be called while the statement stands on a row. The type is asked before the value, because
// fetching a value in another form may convert it and change the type.
bool TSQLite3Query::ReadRow(TDBRow& aRow) {
    const TSQLite3Api& api = SQLite3();
    int count = api.sqlite3_data_count(fStatement);
    aRow.Reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        int type = api.sqlite3_column_type(fStatement, i);
        std::unique_ptr<TDBField> field;
        switch (type) {
        case SQLITE_NULL:
            field = std::make_unique<TDBField>(nullptr, ddtNull, 0);
            break;
        case SQLITE_BLOB: {
            const void* data = api.sqlite3_column_blob(fStatement, i);
            field = std::make_unique<TDBField>(data, ddtBlob, api.sqlite3_column_bytes(fStatement, i));
            break;
        }
        case SQLITE_FLOAT: {
            double value = api.sqlite3_column_double(fStatement, i);
            field = std::make_unique<TDBField>(&value, ddtFloat, 8);
            break;
        }
        case SQLITE_INTEGER: {
            int64_t value = api.sqlite3_column_int64(fStatement, i);
            // The whole 32-bit range reads as INTEGER, so signed CRC signatures of 0x80000000 read back.
            if (value >= INT32_MIN && value <= INT32_MAX) {
                int32_t narrow = int32_t(value);
                field = std::make_unique<TDBField>(&narrow, ddtInteger, 4);
            } else {
                field = std::make_unique<TDBField>(&value, ddtInt64, 8);
            }
            break;
        }
        case SQLITE_TEXT: {
            // The fetch comes before the length: it converts the text to UTF-16, and the length
            // then counts those bytes.
            const void* text = api.sqlite3_column_text16(fStatement, i);
            field = std::make_unique<TDBField>(text, ddtString, api.sqlite3_column_bytes16(fStatement, i));
            break;
        }
        default:
            fConnection->Error(foundation::SafeFormat("Unknown columntype (%d)", {type}));
        }
        aRow.AddField(std::move(field));
    }
    return true;
}

namespace {

// Writes values as the serialiser writes them (letter, length for text, data, separator) after
// the bytes aOut holds. The string is grown ahead of the values and cut to what was written by
// Finish: a value then costs no length check and terminator of its own, and a grid sized ahead
// is never copied as it grows.
class TGridWriter {
public:
    explicit TGridWriter(std::string& aOut) : fOut(aOut), fAt(aOut.size()) {}
    TGridWriter(const TGridWriter&) = delete;
    TGridWriter& operator=(const TGridWriter&) = delete;
    // Room for aBytes more written bytes, taken now.
    void Reserve(size_t aBytes) {
        // Resizes, not reserves, because Room compares with the string's size; what lies beyond
        // fAt is room, not data.
        if (fOut.size() - fAt < aBytes) fOut.resize(fAt + aBytes);
    }
    size_t Size() const { return fAt; }
    // The string holds what was written, no more.
    void Finish() {
        if (fOut.size() != fAt) fOut.resize(fAt);
    }
    template <class T> void Value(char aLetter, T aValue) {
        // A 32-bit integer takes 6 bytes, a 64-bit one or a double 10. The value is copied
        // bytewise since out + 1 may be unaligned.
        char* out = Room(sizeof(T) + 2);
        out[0] = aLetter;
        std::memcpy(out + 1, &aValue, sizeof(T));
        out[sizeof(T) + 1] = foundation::kValueSeparator;
    }
    void Null() {
        char* out = Room(2);
        out[0] = foundation::tlNull;
        out[1] = foundation::kValueSeparator;
    }
    // The serialiser takes text through UTF-8, which turns a lone surrogate into U+FFFD; the
    // same happens here so the bytes stay the same. Either way each unit stays one unit.
    [[gnu::always_inline]] void Text(const char16_t* aText, size_t aUnits) {
        const uint32_t length = uint32_t(aUnits * 2);
        // Letter, 4 bytes of length, the units and the separator: two units take 5 + 4 + 1 = 10
        // bytes.
        char* out = Room(5 + size_t(length) + 1);
        out[0] = foundation::tlString;
        std::memcpy(out + 1, &length, 4);
        char* units = out + 5;
        // Without an early exit, so the test runs many units at a time.
        bool surrogates = false;
        // Surrogates are 0xD800 to 0xDFFF, which share their top five bits: 0xDC00 & 0xF800 is
        // 0xD800, while 0xE000 stays 0xE000.
        for (size_t i = 0; i < aUnits; ++i)
            surrogates |= (aText[i] & 0xF800) == 0xD800;
        // The wire holds little-endian units, so a plain copy is right only on a host of the same
        // order.
        if (!surrogates && std::endian::native == std::endian::little) {
            if (aUnits) std::memcpy(units, aText, length);
        } else {
            Units(units, aText, aUnits);
        }
        out[5 + length] = foundation::kValueSeparator;
    }
    // Bytes already in the serialiser's form.
    void Raw(const char* aBytes, size_t aCount) {
        if (aCount) std::memcpy(Room(aCount), aBytes, aCount);
    }

private:
    // Hands out the next aBytes and moves the end past them. The pointer holds only until the next
    // call, which may move the string, and the caller must fill all of it.
    [[gnu::always_inline]] char* Room(size_t aBytes) {
        if (fOut.size() - fAt < aBytes) [[unlikely]]
            Grow(aBytes);
        char* at = fOut.data() + fAt;
        fAt += aBytes;
        return at;
    }
    // Doubled at least: a grid sized ahead too small still grows in few steps.
    [[gnu::noinline]] void Grow(size_t aBytes) { fOut.resize(std::max(fAt + aBytes, fOut.size() * 2)); }
    static char* Unit(char* aOut, char16_t c) {
        aOut[0] = char(c & 0xFF);
        aOut[1] = char(c >> 8);
        return aOut + 2;
    }
    // Little-endian units, a pair kept and a lone surrogate U+FFFD.
    [[gnu::noinline]] static void Units(char* aOut, const char16_t* aText, size_t aUnits) {
        for (size_t i = 0; i < aUnits; ++i) {
            char16_t c = aText[i];
            // 0xD83D 0xDE00 is a pair and stays; 0xD83D before 0x0041, or as the last unit,
            // becomes 0xFFFD. The test of i + 1 keeps the look ahead inside the text.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < aUnits && aText[i + 1] >= 0xDC00 && aText[i + 1] <= 0xDFFF) {
                aOut = Unit(aOut, c);
                aOut = Unit(aOut, aText[++i]);
            } else {
                aOut = Unit(aOut, c >= 0xD800 && c <= 0xDFFF ? u'\xFFFD' : c);
            }
        }
    }
    std::string& fOut;
    size_t fAt;
};

} // namespace

// Writes a flat list of integers as a grid, row by row: 6 values under 2 columns make 3 rows. The
// list must hold whole rows, because the row count is rounded down while the values are all
// written.
std::string IntegerGrid(const std::vector<std::string>& aColumns, const std::vector<int64_t>& aValues) {
    foundation::TBinarySerializer head;
    head.Write(int32_t(aColumns.size()));
    head.Write(uint32_t(aColumns.empty() ? 0 : aValues.size() / aColumns.size()));
    for (const std::string& name : aColumns)
        head.WriteString(name);
    std::string grid = head.AsRawByteString();
    TGridWriter writer(grid);
    writer.Reserve(aValues.size() * 6);
    for (int64_t number : aValues)
        if (number >= INT32_MIN && number <= INT32_MAX)
            writer.Value(foundation::tlInteger, int32_t(number));
        else
            writer.Value(foundation::tlInt64, number);
    writer.Finish();
    return grid;
}

// Reads the first column of each row. The type is not tested, so the engine converts: NULL comes
// out as 0.
bool TSQLite3Query::ExecuteIntegers(std::vector<int64_t>& aValues) {
    RequireStatement();
    const TSQLite3Api& api = SQLite3();
    Conn()->CountStatement();
    aValues.clear();
    int rc = api.sqlite3_step(fStatement);
    while (rc == SQLITE_ROW) {
        aValues.push_back(api.sqlite3_column_int64(fStatement, 0));
        rc = api.sqlite3_step(fStatement);
    }
    // The error text is taken before the reset. The comma runs the clear first and gives
    // EngineError's false as the value.
    const bool ok = rc == SQLITE_DONE || (aValues.clear(), Conn()->EngineError("sqlite3_step failed"));
    api.sqlite3_reset(fStatement);
    fBindIndex = 0;
    return ok;
}

bool TSQLite3Query::ExecuteGrid(std::string& aGrid, int& aRowCount, bool& aBlob, TGridTextColumn* aExtra) {
    return ExecuteGrids(aGrid, aRowCount, aBlob, aExtra, -1, nullptr, nullptr);
}

// Runs the statement once and writes its rows straight into one grid, or into two when aSecond is
// given. The heads go out first with a row count of 0, then each row's values, and the count is
// patched in at the end. An added text column is written with the rows or spliced in afterwards.
// False has several causes: aBlob tells of a blob, aExtra->Refused of an added column that could
// not be served, and otherwise the connection's last error holds the reason.
bool TSQLite3Query::ExecuteGrids(std::string& aGrid, int& aRowCount, bool& aBlob, TGridTextColumn* aExtra,
                                 int aSplit, std::string* aSecond, const std::atomic<bool>* aStop,
                                 int64_t aRowsAhead) {
    RequireStatement();
    const TSQLite3Api& api = SQLite3();
    Conn()->CountStatement();
    aBlob = false;
    aRowCount = 0;
    // A read that cannot be complete leaves both grids empty.
    const auto dropGrids = [&] {
        aGrid.clear();
        if (aSecond) aSecond->clear();
    };
    dropGrids();
    // Runs on each way out, so a read that was broken off does not leave the statement open and
    // holding its lock.
    struct TReset {
        ~TReset() {
            SQLite3().sqlite3_reset(Query.fStatement);
            Query.fBindIndex = 0;
        }
        TSQLite3Query& Query;
    } reset{*this};
    const int columns = api.sqlite3_column_count(fStatement);
    // The second grid's columns start at split; with none, past every column.
    const int split = aSecond ? aSplit : columns;
    // Both grids need a column: with 5 columns the split may be 1 to 4, and split 2 gives columns
    // 0 and 1 to the first grid, 2 to 4 to the second.
    if (aSecond && (split < 1 || split >= columns)) return Conn()->EngineError("No columns to split at");
    // The added column goes in the last grid, keyed by its first column; past every column when
    // there is none.
    const int keyAt = aSecond ? split : 0;
    // At counts from the key column: with the key at 2 and At 1 the text goes in front of column
    // 3. Without an added column the value columns + 1 matches no index.
    const int extraAt = aExtra ? keyAt + aExtra->At : columns + 1;
    // The place must lie after the key and before an existing column, as the text is written on
    // reaching the column it precedes.
    if (aExtra && (extraAt < keyAt + 1 || extraAt >= columns)) {
        aExtra->Refused = true;
        return false;
    }
    auto writeHead = [&](std::string& aOut, int aFrom, int aTo) {
        foundation::TBinarySerializer head;
        head.Write(int32_t(aTo - aFrom + (extraAt >= aFrom && extraAt < aTo ? 1 : 0)));
        head.Write(uint32_t(0)); // patched with the row count at the end
        for (int i = aFrom; i < aTo; ++i) {
            if (i == extraAt) head.WriteString(aExtra->Name);
            const void* name = api.sqlite3_column_name16(fStatement, i);
            if (!name) fConnection->Error("Failed to retrieve column names");
            head.WriteString(foundation::Utf16ToUtf8(static_cast<const char16_t*>(name)));
        }
        // Into the string's own room: a grid given back by an earlier read is written again in
        // memory already taken.
        aOut.assign(head.AsRawByteString());
    };
    writeHead(aGrid, 0, split);
    if (aSecond) writeHead(*aSecond, split, columns);
    std::string& extraGrid = aSecond ? *aSecond : aGrid;
    // The added texts are written with their rows when their source is ready before the first row
    // is read; otherwise once every row is read, so their source may still be on its way while
    // the rows are: each row's place and the key its text is looked up by are kept till then.
    bool extraInline = false;
    if (aExtra && aExtra->Settled && aExtra->Settled()) {
        if (aExtra->Ready && !aExtra->Ready()) {
            aExtra->Refused = true;
            dropGrids();
            return false;
        }
        extraInline = true;
    }
    std::u16string extraText;
    // A place is an offset and not a pointer, so it stays right when the string moves as it grows.
    struct THole {
        size_t At;
        int64_t Key;
    };
    std::vector<THole> holes;
    // Where the row count's four bytes sit: after the column count's letter, value and separator
    // and the row count's letter.
    const size_t countAt = 1 + 4 + 1 + 1;
    std::optional<TGridWriter> firstWriter(std::in_place, aGrid), secondWriter;
    if (aSecond) secondWriter.emplace(*aSecond);
    TGridWriter& first = *firstWriter;
    TGridWriter& second = aSecond ? *secondWriter : first;
    TGridWriter& extraWriter = aSecond ? second : first;
    // Sized from the first rows' bytes once they are read: a grid of many rows is then written
    // into room taken once, not copied at every doubling.
    constexpr uint32_t kSampleRows = 64;
    const size_t firstHead = first.Size(), secondHead = second.Size();
    uint32_t rows = 0;
    {
        // The connection's lock held over the whole query (it is re-entrant): each value is then
        // read once through its value object, a third of the lock turns of a type, value and
        // length call each, and the value objects are protected while they are read.
        sqlite3_mutex* lock = api.sqlite3_db_mutex(Conn()->Handle());
        api.sqlite3_mutex_enter(lock);
        // Also leaves the lock when an exception is raised. The block ends before late texts are
        // fetched, so their source is not called under the lock.
        struct TLeave {
            ~TLeave() { SQLite3().sqlite3_mutex_leave(Lock); }
            sqlite3_mutex* Lock;
        } leave{lock};
        int rc = api.sqlite3_step(fStatement);
        while (rc == SQLITE_ROW) {
            const int count = api.sqlite3_data_count(fStatement);
            for (int i = 0; i < count; ++i) {
                TGridWriter& writer = i < split ? first : second;
                if (i == extraAt) {
                    // The key column comes earlier in the row; its value is read again here, and a
                    // key that is no integer refuses the whole read.
                    sqlite3_value* key = api.sqlite3_column_value(fStatement, keyAt);
                    if (api.sqlite3_value_type(key) != SQLITE_INTEGER) {
                        aExtra->Refused = true;
                        dropGrids();
                        return false;
                    }
                    if (extraInline) {
                        extraText.clear();
                        if (!aExtra->Text(api.sqlite3_value_int64(key), extraText)) {
                            aExtra->Refused = true;
                            dropGrids();
                            return false;
                        }
                        extraWriter.Text(extraText.data(), extraText.size());
                    } else {
                        holes.push_back({extraWriter.Size(), api.sqlite3_value_int64(key)});
                    }
                }
                sqlite3_value* value = api.sqlite3_column_value(fStatement, i);
                switch (int type = api.sqlite3_value_type(value)) {
                case SQLITE_NULL:
                    writer.Null();
                    break;
                case SQLITE_BLOB:
                    aBlob = true;
                    dropGrids();
                    return false;
                case SQLITE_FLOAT:
                    writer.Value(foundation::tlExtended, api.sqlite3_value_double(value));
                    break;
                case SQLITE_INTEGER: {
                    int64_t number = api.sqlite3_value_int64(value);
                    if (number >= INT32_MIN && number <= INT32_MAX)
                        writer.Value(foundation::tlInteger, int32_t(number));
                    else
                        writer.Value(foundation::tlInt64, number);
                    break;
                }
                case SQLITE_TEXT: {
                    const void* text = api.sqlite3_value_text16(value);
                    const int bytes = api.sqlite3_value_bytes16(value);
                    writer.Text(static_cast<const char16_t*>(text), text ? size_t(bytes) / 2 : 0);
                    break;
                }
                default:
                    fConnection->Error(foundation::SafeFormat("Unknown columntype (%d)", {type}));
                }
            }
            ++rows;
            // Runs once, at row 64. If those rows took 6400 bytes and 1064 are expected, the room
            // taken is 100 * 1000 * 1.0625 = 106250 bytes. A wrong guess costs only memory or
            // copying: Finish cuts a surplus and Grow adds what is lacking.
            if (rows == kSampleRows && aRowsAhead > int64_t(rows)) {
                // A sixteenth more than the sample's rate.
                const auto ahead = [&](TGridWriter& aWriter, size_t aHead) {
                    const double perRow = double(aWriter.Size() - aHead) / rows;
                    aWriter.Reserve(size_t(perRow * double(aRowsAhead - rows) * 1.0625));
                };
                ahead(first, firstHead);
                if (aSecond) ahead(second, secondHead);
            }
            // Looked at once in 256 rows. The message is set by hand, as the engine has no error
            // of its own to report.
            if (aStop && (rows & 255) == 0 && aStop->load()) {
                dropGrids();
                Conn()->SetLastError("The read was stopped");
                return false;
            }
            rc = api.sqlite3_step(fStatement);
        }
        if (rc != SQLITE_DONE) {
            dropGrids();
            return Conn()->EngineError("sqlite3_step failed");
        }
    }
    // Cuts the spare room off before the splice below, which reads the grid up to its size.
    first.Finish();
    if (aSecond) second.Finish();
    if (aExtra && !extraInline) {
        auto fail = [&] {
            aExtra->Refused = true;
            dropGrids();
            return false;
        };
        if (aExtra->Ready && !aExtra->Ready()) return fail();
        std::string spliced;
        spliced.reserve(extraGrid.size() + holes.size() * 8);
        TGridWriter writer(spliced);
        size_t from = 0;
        // The holes are in rising order, as they were noted while writing. With holes at 20 and 35
        // the output is bytes 0 to 19, a text, 20 to 34, a text, and the rest.
        for (const THole& hole : holes) {
            writer.Raw(extraGrid.data() + from, hole.At - from);
            extraText.clear();
            if (!aExtra->Text(hole.Key, extraText)) return fail();
            writer.Text(extraText.data(), extraText.size());
            from = hole.At;
        }
        writer.Raw(extraGrid.data() + from, extraGrid.size() - from);
        writer.Finish();
        extraGrid = std::move(spliced);
    }
    // Done last, on the final strings: the splice inserts behind the head only, so the place still
    // holds.
    std::memcpy(aGrid.data() + countAt, &rows, 4);
    if (aSecond) std::memcpy(aSecond->data() + countAt, &rows, 4);
    aRowCount = int(rows);
    return true;
}

// Without a result set the statement is stepped once, which completes a change but gives a query
// only its first row. With one, the rows are read into it, and it ends up either complete and
// rewound or empty.
bool TSQLite3Query::Execute(TDBResultSet* aResultSet) {
    RequireStatement();
    const TSQLite3Api& api = SQLite3();
    Conn()->CountStatement();
    bool ok = false;
    if (!aResultSet) {
        fBindIndex = 0;
        int rc = api.sqlite3_step(fStatement);
        ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
        if (!ok) Conn()->EngineError("sqlite3_step failed");
        api.sqlite3_reset(fStatement);
        return ok;
    }
    if (!dynamic_cast<TSQLite3ResultSet*>(aResultSet))
        fConnection->Error("aResultSet is not a TSQLite3ResultSet");
    int rc = api.sqlite3_step(fStatement);
    aResultSet->Clear();
    // ReadRow and the lookups of names may raise; the statement must be reset even then, or it
    // would stay open.
    try {
        while (rc == SQLITE_ROW) {
            auto row = std::make_unique<TDBRow>(aResultSet);
            ReadRow(*row);
            aResultSet->AppendRow(std::move(row));
            rc = api.sqlite3_step(fStatement);
        }
        if (rc == SQLITE_DONE) {
            aResultSet->Rewind();
            // Names come from the statement and not from a row, so an empty result has its columns
            // too.
            int columns = api.sqlite3_column_count(fStatement);
            for (int i = 0; i < columns; ++i) {
                const void* name = api.sqlite3_column_name16(fStatement, i);
                if (!name) fConnection->Error("Failed to retrieve column names");
                aResultSet->AddColumn(foundation::Utf16ToUtf8(static_cast<const char16_t*>(name)),
                                      api.sqlite3_column_type(fStatement, i));
            }
            ok = true;
        } else {
            Conn()->EngineError("sqlite3_step failed");
        }
    } catch (...) {
        aResultSet->Clear();
        api.sqlite3_reset(fStatement);
        fBindIndex = 0;
        throw;
    }
    if (!ok) aResultSet->Clear();
    api.sqlite3_reset(fStatement);
    fBindIndex = 0;
    return ok;
}

} // namespace service
