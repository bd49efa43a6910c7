// The managers of the service's three databases: configured connections, the start-up check and
// upgrade, creation of a missing database, vacuum, and the temporary tables and views that modules
// build from the catalogue's stored definitions.
#pragma once

#include "service/db/sqlite3.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(EDBMgrException, EDBException);

// Results of CheckDatabase.
enum TDBCheckResult : int {
    dbcOk = 0,
    dbcReadOnly = 1,
    dbcNoVersion = 2,
    dbcNewer = 3,
    dbcDifferent = 4,
    dbcConnectFailed = 5,
};

class TDBMgrBase {
public:
    // Sets busy timeout and pragmas on a new connection; raises on failure.
    static void ConfigureConnection(TSQLite3Connection& aConnection);
    static void Log(const std::string& aText);
    [[noreturn]] static void Fail(const std::string& aMessage);
};

template <class T> class TDBMgr : public TDBMgrBase {
public:
    static std::string Path() {
        std::lock_guard<std::mutex> guard(fLock);
        if (fPath.empty()) fPath = T::DatabaseFilePath();
        return fPath;
    }

    // A new connected and configured connection; the caller disconnects and frees it.
    static std::unique_ptr<TSQLite3Connection> NewConnection(const std::string& aName);
    // As NewConnection, for a connection that only one thread at a time ever uses.
    static std::unique_ptr<TSQLite3Connection> NewOneThreadConnection(const std::string& aName);
    static std::unique_ptr<TSQLite3Connection> NewConnection(std::string_view aFormat,
                                                             const foundation::TVarRecs& aArgs) {
        return NewConnection(foundation::Format(aFormat, aArgs));
    }
    static void Vacuum();
    // True when the free pages are more than a tenth of the file, the point where a VACUUM pays
    // for the time it takes; false when the counts cannot be read.
    static bool VacuumPays();
    static int CheckDatabase(double aExpected, std::string& aError);
    static bool CanUseDatabase() {
        std::string error;
        int code = CheckDatabase(T::kExpectedVersion, error);
        SetLastError(error);
        return code == dbcOk;
    }
    // Creates the missing database file with its base schema and brings it to the expected
    // version; false with the reason when that fails (no partial file is left behind).
    static bool CreateDatabase(std::string& aError);

    static std::string LastError() {
        std::lock_guard<std::mutex> guard(fLock);
        return fError;
    }
    static double LastVersion() { return fVersion.load(); }
    // Forgets the cached path and counters (unit finalisation, tests).
    static void Finalize() {
        std::lock_guard<std::mutex> guard(fLock);
        fPath.clear();
        fError.clear();
        fConnections = 0;
        fVersion = 0;
    }

    // Slots with their defaults; a manager hides the ones it changes.
    static void Configure(TSQLite3Connection& aConnection) { ConfigureConnection(aConnection); }
    static void FirstConnection(TSQLite3Connection&) {}
    static void AfterUpgrade(TDBConnection&, double, double) {}
    static void BeforeUpgrade(TDBConnection&, double, double) {}

protected:
    static void SetLastError(const std::string& aError) {
        std::lock_guard<std::mutex> guard(fLock);
        fError = aError;
    }

private:
    static std::unique_ptr<TSQLite3Connection> OpenConnection(const std::string& aName,
                                                              bool aOneThreadAtATime);

    static inline std::mutex fLock;
    static inline std::string fPath;
    static inline std::string fError;
    static inline std::atomic<int> fConnections{0};
    static inline std::atomic<double> fVersion{0};
};

class TMainDBMgr : public TDBMgr<TMainDBMgr> {
public:
    static constexpr const char* kSection = "RCDBMAIN";
    static constexpr double kExpectedVersion = 1.24;
    static std::string DatabaseFilePath();
    static void AfterUpgrade(TDBConnection& aConnection, double aBefore, double aAfter);
    // The check, then the clean-up of known foundries without a foundry row (only when it passed).
    static bool CanUseDatabase();

    // "__temp__" + name from the stored definition of that name; false when there is not exactly
    // one definition or it cannot be read or run.
    static bool CreateTempTable(const std::string& aName, TDBConnection& aConnection);
    static bool CreateTempView(const std::string& aName, TDBConnection& aConnection);
    // Numbers the nested set of resource_paths again from the root row.
    static void RebuildPathTree(TDBConnection& aConnection);
    // Recomputes the name signatures of settings, families, fonts_data, resources and resources_error.
    static void RecomputeSignatures(TDBConnection& aConnection);
    // Creates the indexes that the lookups of large catalogues need where the file lacks them; the
    // tables, their rows and the database version stay as they are.
    static void EnsureIndexes(TDBConnection& aConnection);
    static void EnsureIndexes();
};

class TViewDBMgr : public TDBMgr<TViewDBMgr> {
public:
    static constexpr const char* kSection = "RCDBVIEWS";
    static constexpr double kExpectedVersion = 1.06;
    static std::string DatabaseFilePath();
    // Every views connection sees the catalogue under the schema name "fonts".
    static void Configure(TSQLite3Connection& aConnection);
};

class TVaultDBMgr : public TDBMgr<TVaultDBMgr> {
public:
    static constexpr const char* kSection = "RCDBVAULT";
    static constexpr double kExpectedVersion = 1.04;
    static std::string DatabaseFilePath();
};

// Forgets the cached paths of all three managers.
void FinalizeDatabaseManagers();

// The start-up checks of the service: loads SQLite, creates missing databases, checks and upgrades
// the catalogue and the vault index, vacuums, and checks the signature pair. False with the fatal
// error text when one fails.
bool RunDatabaseStartupChecks(std::string& aFatalError);

} // namespace service

#include "service/db/dbmgr_impl.h"
