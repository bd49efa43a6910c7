// The generic part of the database managers.
#pragma once

#include "service/db/upgrade.h"

#include "platform/system.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace dbmgr_detail {
inline int Hundredths(double aVersion) {
    return int(std::lround(aVersion * 100));
}
} // namespace dbmgr_detail

template <class T> std::unique_ptr<TSQLite3Connection> TDBMgr<T>::NewConnection(const std::string& aName) {
    return OpenConnection(aName, false);
}

template <class T>
std::unique_ptr<TSQLite3Connection> TDBMgr<T>::NewOneThreadConnection(const std::string& aName) {
    return OpenConnection(aName, true);
}

template <class T>
std::unique_ptr<TSQLite3Connection> TDBMgr<T>::OpenConnection(const std::string& aName,
                                                              bool aOneThreadAtATime) {
    std::string path = Path();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) Fail(foundation::SafeFormat("Database does not exist! \"%s\"", {path}));
    if ((st.st_mode & 0222) == 0) Fail("Database is read only!");
    Log(foundation::SafeFormat("Opening database connection \"%s\" to \"%s\"", {aName, path}));
    auto conn = std::make_unique<TSQLite3Connection>(aName);
    try {
        if (!conn->Connect(path, aOneThreadAtATime)) Fail(conn->GetLastError());
        if (fConnections.fetch_add(1) == 0) T::FirstConnection(*conn);
        T::Configure(*conn);
    } catch (...) {
        if (conn->Connected() && !conn->InTransaction()) conn->Disconnect();
        throw;
    }
    return conn;
}

template <class T> void TDBMgr<T>::Vacuum() {
    std::unique_ptr<TSQLite3Connection> conn = NewConnection("Vacuum");
    bool ok = conn->Query("VACUUM");
    std::string error = conn->GetLastError();
    Log("Vacuum Completed");
    conn->Disconnect();
    if (!ok) Fail(foundation::SafeFormat("Query failed: %s", {error}));
}

template <class T> bool TDBMgr<T>::VacuumPays() {
    std::unique_ptr<TSQLite3Connection> conn = NewConnection("Vacuum");
    std::unique_ptr<TDBResultSet> res = conn->NewResultSet();
    auto count = [&](std::string_view aSQL) -> int64_t {
        TDBRow* row;
        if (!conn->Query(aSQL, res.get()) || !res->FetchRow(row)) return -1;
        return row->GetFieldByIndex(0)->GetAsInt64();
    };
    const int64_t pages = count("PRAGMA page_count");
    const int64_t free = count("PRAGMA freelist_count");
    res.reset();
    conn->Disconnect();
    return pages > 0 && free > pages / 10;
}

template <class T> int TDBMgr<T>::CheckDatabase(double aExpected, std::string& aError) {
    aError.clear();
    std::unique_ptr<TSQLite3Connection> conn;
    try {
        conn = NewConnection("DBChecker");
    } catch (const foundation::Exception& e) {
        aError = "Failed to connect to database: " + e.Message();
        return dbcConnectFailed;
    }
    int code = dbcOk;
    try {
        if (!conn->Query("UPDATE main.__dbinfo SET value=value+1 WHERE name=\"rwcheck\"")) {
            code = dbcReadOnly;
            aError = "The database is read only";
        } else {
            double version = ReadDatabaseVersion(*conn);
            fVersion = version;
            Log(foundation::SafeFormat("Database version check, DB: %f, APP: %f", {version, aExpected}));
            if (version < 0) {
                code = dbcNoVersion;
                aError = "The database does not contain version information!";
            } else if (dbmgr_detail::Hundredths(version) > dbmgr_detail::Hundredths(aExpected)) {
                code = dbcNewer;
                aError = foundation::SafeFormat(
                    "The database version (%f) is newer than the application expects (%f)",
                    {version, aExpected});
            } else {
                if (dbmgr_detail::Hundredths(version) < dbmgr_detail::Hundredths(aExpected)) {
                    TDBUpgrader upgrader(*conn, T::kSection);
                    upgrader.AfterUpgrade = &T::AfterUpgrade;
                    upgrader.BeforeUpgrade = &T::BeforeUpgrade;
                    upgrader.Execute(version);
                    fVersion = version;
                }
                if (dbmgr_detail::Hundredths(version) != dbmgr_detail::Hundredths(aExpected)) {
                    code = dbcDifferent;
                    aError = foundation::SafeFormat(
                        "The database version (%f) is different from the one the application expects (%f)",
                        {version, aExpected});
                }
            }
        }
    } catch (const foundation::Exception& e) {
        // A failed upgrade step: the steps before it stay, the service does not start.
        code = dbcConnectFailed;
        aError = "Failed to connect to database: " + e.Message();
    }
    Log("CheckDatabaseUpgrade Completed");
    if (conn->Connected() && !conn->InTransaction()) conn->Disconnect();
    return code;
}

template <class T> bool TDBMgr<T>::CreateDatabase(std::string& aError) {
    std::string path = Path();
    if (access(path.c_str(), F_OK) == 0) {
        aError = foundation::SafeFormat("Database already exists! \"%s\"", {path});
        return false;
    }
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (!folder.empty() && !platform::ForceFolder(folder)) {
        aError = foundation::SafeFormat("Cannot create the folder \"%s\"", {folder});
        return false;
    }
    std::string script;
    if (!TModuleResources().GetResouceContent(T::kSection, "CREATE", script)) {
        aError = "The base schema is missing";
        return false;
    }
    // SQLite would create it readable by everybody; its journals take the file's own rights.
    if (int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    bool ok = false;
    {
        TSQLite3Connection conn("Create");
        try {
            ok = conn.Connect(path) && conn.Query("PRAGMA encoding = \"UTF-16le\"");
            if (ok) {
                ConfigureConnection(conn);
                conn.TransactionBegin();
                try {
                    TDBUpgrader(conn, T::kSection).RunScript(script);
                    conn.TransactionCommit();
                } catch (...) {
                    conn.TransactionRollback();
                    throw;
                }
            }
            if (!ok) aError = conn.GetLastError();
        } catch (const foundation::Exception& e) {
            ok = false;
            aError = e.Message();
        }
        if (conn.Connected()) conn.Disconnect();
    }
    if (ok) {
        int code = CheckDatabase(T::kExpectedVersion, aError);
        ok = code == dbcOk;
    }
    if (!ok) {
        unlink(path.c_str());
        unlink((path + "-journal").c_str());
    }
    return ok;
}

} // namespace service
