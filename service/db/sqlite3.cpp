#include "service/db/sqlite3.h"

#include "service/db/loader.h"

#include <cstring>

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
    try {
        if (fInTransaction) TransactionRollback();
        fInTransaction = false;
        Disconnect();
    } catch (const foundation::Exception&) {
    }
    if (fHandle) SQLite3().sqlite3_close(fHandle);
}

const foundation::TExceptionClass& TSQLite3Connection::GetExceptionClass() const {
    return foundation::ExceptionClassOf<ESQLite3Exception>();
}

bool TSQLite3Connection::EngineError(const std::string& aOperation) {
    fLastError = aOperation + ": " + EngineMessage(fHandle);
    return false;
}

bool TSQLite3Connection::Connect(const std::string& aFileName) {
    fFileName = aFileName;
    LogString("Connect: Connecting to " + aFileName);
    if (fHandle) Error("Already connected");
    std::u16string name = foundation::Utf8ToUtf16(aFileName);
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

bool TSQLite3Connection::Query(std::string_view aSQL, TDBResultSet* aResultSet) {
    TSQLite3Query query(this);
    if (!query.Prepare(aSQL)) return false;
    if (!query.HasStatement()) return true;
    return query.Execute(aResultSet);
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
        int rc = SQLite3().sqlite3_finalize(fStatement);
        fStatement = nullptr;
        fPrepared = false;
        fBindIndex = 0;
        if (rc != SQLITE_OK) return Conn()->EngineError("sqlite3_finalize failed");
    }
    fSQL.assign(aSQL);
    std::u16string text = foundation::Utf8ToUtf16(aSQL);
    if (!Conn()->Connected()) fConnection->ErrorSilent("Not connected");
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
    if (SQLite3().sqlite3_bind_blob(fStatement, aIndex, aSize > 0 ? aData : "", aSize, SQLITE_TRANSIENT) !=
        SQLITE_OK)
        return Conn()->EngineError("sqlite3_bind_blob failed");
    return true;
}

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

bool TSQLite3Query::ClearBinds() {
    RequireStatement();
    if (SQLite3().sqlite3_clear_bindings(fStatement) != SQLITE_OK)
        return Conn()->EngineError("sqlite3_clear_bindings failed");
    return true;
}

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
    try {
        while (rc == SQLITE_ROW) {
            auto row = std::make_unique<TDBRow>(aResultSet);
            ReadRow(*row);
            aResultSet->AppendRow(std::move(row));
            rc = api.sqlite3_step(fStatement);
        }
        if (rc == SQLITE_DONE) {
            aResultSet->Rewind();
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
