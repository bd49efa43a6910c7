#include "service/db/check.h"

#include "foundation/random.h"
#include "service/db/dbmgr.h"

namespace service {

namespace {

FOUNDATION_EXCEPTION(ESignatureCheck, EDBException);

bool ReadValue(TDBConnection& aConnection, const std::string& aTable, const char* aName, int64_t& aValue) {
    std::unique_ptr<TDBResultSet> res = aConnection.NewResultSet();
    if (!aConnection.Query(std::string_view("SELECT value FROM " + aTable + " WHERE name='" + aName + "'"),
                           res.get()))
        throw ESignatureCheck("Query failed: " + aConnection.GetLastError());
    TDBRow* row;
    if (res->RowCount() != 1 || !res->FetchRow(row)) return false;
    aValue = row->GetFieldByIndex(0)->GetAsInt64();
    return true;
}

int64_t ReadMax(TDBConnection& aConnection, const char* aSQL) {
    std::unique_ptr<TDBResultSet> res = aConnection.NewResultSet();
    TDBRow* row;
    if (!aConnection.Query(aSQL, res.get()) || res->RowCount() != 1 || !res->FetchRow(row))
        throw ESignatureCheck("Query failed: " + aConnection.GetLastError());
    return row->GetFieldByIndex(0)->GetIsNull() ? 0 : row->GetFieldByIndex(0)->GetAsInt64();
}

void Write(TDBConnection& aConnection, const std::string& aTable, const char* aName, int64_t aValue) {
    if (!aConnection.Query(
            foundation::Format("UPDATE %s SET value=%d WHERE name='%s'", {aTable, aValue, aName})))
        throw ESignatureCheck("Query failed: " + aConnection.GetLastError());
}

bool Compare(TDBConnection& aConnection) {
    int64_t mainSig, mainId, vaultSig, vaultId;
    if (!ReadValue(aConnection, "maindb.system", "signature", mainSig) ||
        !ReadValue(aConnection, "maindb.system", "sigid", mainId) ||
        !ReadValue(aConnection, "system", "signature", vaultSig) ||
        !ReadValue(aConnection, "system", "sigid", vaultId))
        return false;
    if (mainSig != vaultSig || mainId != vaultId) return false;
    if (mainSig == 0) {
        // A new pair: the vault must hold every entry the catalogue names.
        if (ReadMax(aConnection, "SELECT MAX(id) FROM entries") <
            ReadMax(aConnection, "SELECT MAX(vault_id) FROM maindb.fonts"))
            return false;
        int32_t signature = 0;
        while (signature == 0)
            signature = static_cast<int32_t>(foundation::RandomCardinal());
        Write(aConnection, "maindb.system", "signature", signature);
        Write(aConnection, "system", "signature", signature);
    }
    Write(aConnection, "maindb.system", "sigid", mainId + 1);
    Write(aConnection, "system", "sigid", mainId + 1);
    return true;
}

} // namespace

bool TSignatureChecker::SignaturesValid() {
    try {
        std::unique_ptr<TSQLite3Connection> conn =
            TVaultDBMgr::NewConnection("Vault.UpdateDatabaseSignatures");
        TDBQuery* attach = conn->NewQuery();
        bool attached = attach->Prepare("ATTACH ? AS maindb") &&
                        attach->BindText(std::string_view(TMainDBMgr::Path())) && attach->Execute(nullptr);
        delete attach;
        if (!attached) throw ESignatureCheck("Failed to attach main database!");
        bool result = false;
        std::exception_ptr failure;
        try {
            TDBTransaction transaction(*conn);
            result = Compare(*conn);
            transaction.Commit();
        } catch (...) {
            failure = std::current_exception();
        }
        bool detached = conn->Query("DETACH maindb");
        conn->Disconnect();
        if (failure) std::rethrow_exception(failure);
        if (!detached) throw ESignatureCheck("Failed to detach main database!");
        return result;
    } catch (const std::exception& e) {
        LogError(std::string("SignaturesValid: ") + e.what());
        return false;
    }
}

} // namespace service
