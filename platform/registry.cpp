/*
 * Keeps hives, keys and typed values in one SQLite file, registry.db in the machine root. Calls
 * that need the database go through Ready, which opens it on first use, and Resolve turns key
 * names into full paths; value calls work on the key that OpenKey left in fPath. Writing or
 * deleting values ends in Touch, which renews the key's stamp. NotifyChange notes the current
 * stamp and hands it to one watcher thread per process, which polls over connections of its own
 * and sets the caller's event when the stamp differs, whichever process made the change.
 */
#include "platform/registry.h"

#include "platform/system.h"

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// NOCASE makes paths and value names match without regard to ASCII case, while the spelling stored
// first is kept. Hive names stay case-sensitive. The parent column, with its index, lets the
// direct children of a key be listed without comparing path prefixes. The index on stamp is left
// to Migrate, because an older keys table may not have that column yet.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys(hive TEXT NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
    " parent TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL, changes INTEGER NOT NULL DEFAULT 0,"
    " stamp INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(hive, path));"
    "CREATE INDEX IF NOT EXISTS keys_parent ON keys(hive, parent);"
    "CREATE TABLE IF NOT EXISTS vals(hive TEXT NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
    " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB,"
    " PRIMARY KEY(hive, path, name));";

// A prepared statement that finalises itself.
class TStatement {
public:
    // Errors are sticky: once preparing or binding fails, fOk stays false, later binds do nothing
    // and Step reports SQLITE_ERROR. Callers can therefore chain the binds and test only the final
    // result.
    TStatement(sqlite3* aDb, const char* aSQL) {
        fOk = sqlite3_prepare_v2(aDb, aSQL, -1, &fStmt, nullptr) == SQLITE_OK;
    }
    // Finalising a null statement, as left by a failed prepare, does nothing.
    ~TStatement() { sqlite3_finalize(fStmt); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    bool Ok() const { return fOk; }
    TStatement& Text(int aIndex, const std::string& aText) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so temporaries such as a path with
        // a backslash appended may be bound.
        fOk = fOk && sqlite3_bind_text(fStmt, aIndex, aText.data(), int(aText.size()), SQLITE_TRANSIENT) ==
                         SQLITE_OK;
        return *this;
    }
    TStatement& Int(int aIndex, int64_t aValue) {
        fOk = fOk && sqlite3_bind_int64(fStmt, aIndex, aValue) == SQLITE_OK;
        return *this;
    }
    TStatement& Blob(int aIndex, const void* aData, size_t aSize) {
        // An empty value needs a non-null pointer: binding a null one would store SQL NULL instead
        // of a blob of length zero.
        fOk = fOk &&
              sqlite3_bind_blob64(fStmt, aIndex, aSize ? aData : "", aSize, SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return fOk ? sqlite3_step(fStmt) : SQLITE_ERROR; }
    // For statements that return no rows; a returned row counts as failure. Changing no row at all
    // is still success, so callers that care look at sqlite3_changes.
    bool Run() { return Step() == SQLITE_DONE; }
    sqlite3_stmt* Handle() const { return fStmt; }

private:
    sqlite3_stmt* fStmt = nullptr;
    bool fOk = false;
};

std::string Normalise(const std::string& aPath) {
    std::string out;
    for (char c : aPath) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// A\B\C gives A\B. A top-level key such as A gives an empty string, which stands for the hive's
// root.
std::string ParentOf(const std::string& aPath) {
    size_t slash = aPath.find_last_of('\\');
    return slash == std::string::npos ? std::string() : aPath.substr(0, slash);
}

std::string NameOf(const std::string& aPath) {
    size_t slash = aPath.find_last_of('\\');
    return slash == std::string::npos ? aPath : aPath.substr(slash + 1);
}

// The newest stamp of a key (with aSubtree, of the key and every key below it); nullopt when the
// key is gone or the database cannot answer.
std::optional<int64_t> StampOf(sqlite3* aDb, const std::string& aHive, const std::string& aPath,
                               bool aSubtree) {
    // Comparing with substr instead of LIKE keeps % and _ in key names ordinary characters. The
    // prefix ends in a backslash, so a watch on A covers A\B but not AB. An empty path takes in
    // the whole hive with either query.
    const char* sql = aSubtree ? "SELECT max(stamp) FROM keys WHERE hive=?1 AND (path=?2 OR"
                                 " (?2<>'' AND substr(path, 1, length(?3))=?3 COLLATE NOCASE) OR ?2='')"
                               : "SELECT max(stamp) FROM keys WHERE hive=?1 AND (path=?2 OR ?2='')";
    TStatement select(aDb, sql);
    select.Text(1, aHive).Text(2, aPath);
    if (aSubtree) select.Text(3, aPath + "\\");
    // max() over no rows still returns one row, holding NULL, so a missing key shows in the column
    // type and not in the step result.
    if (select.Step() != SQLITE_ROW || sqlite3_column_type(select.Handle(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(select.Handle(), 0);
}

// Serves every armed notification of the process: one thread polls the stamps of the watched keys
// on its own connection and sets the event of each watch whose stamp moved.
class TChangeWatcher {
public:
    struct TWatch {
        // Serves only as an identity for Cancel and is never dereferenced.
        const void* owner;
        std::string file;
        std::string hive;
        std::string path;
        bool subtree;
        // Belongs to the caller and must stay alive until the watch has fired or was cancelled.
        Event* event;
        std::optional<int64_t> baseline;
        // Set once the stamp has been compared with the baseline for the first time.
        bool checked = false;
    };

    static TChangeWatcher& Instance() {
        static TChangeWatcher watcher;
        return watcher;
    }

    // The thread starts with the first watch and then runs until the process ends, so a process
    // that never asks for notifications has no such thread.
    void Arm(TWatch aWatch) {
        std::lock_guard<std::mutex> lock(fLock);
        fWatches.push_back(std::move(aWatch));
        if (!fThread.joinable()) fThread = std::thread([this] { Run(); });
    }

    // Once this returns, no event of aOwner's watches is set any more.
    void Cancel(const void* aOwner) {
        // Run sets events while holding this same lock. Cancel therefore waits for a poll in
        // progress and finds no event half-way to being set.
        std::lock_guard<std::mutex> lock(fLock);
        std::erase_if(fWatches, [aOwner](const TWatch& w) { return w.owner == aOwner; });
    }

    ~TChangeWatcher() {
        {
            std::lock_guard<std::mutex> lock(fLock);
            // Set under the lock, so that the thread cannot test fStop, miss the change and then
            // sleep through the notification.
            fStop = true;
        }
        fWake.notify_all();
        // The connections may be closed without the lock only because the thread has ended by
        // then.
        if (fThread.joinable()) fThread.join();
        for (auto& [file, connection] : fConnections)
            sqlite3_close(connection.db);
    }

private:
    TChangeWatcher() = default;

    void Run() {
        std::unique_lock<std::mutex> lock(fLock);
        while (!fStop) {
            // The lock is released during the wait and held for the whole poll, database queries
            // included, so Arm and Cancel can block for as long as a query takes.
            fWake.wait_for(lock, std::chrono::milliseconds(TRegistry::kNotifyPollInterval));
            if (fStop || fWatches.empty()) continue;
            // Files nobody committed to since the last poll, asked once per poll.
            std::map<std::string, bool> quiet;
            // A watch fires once: returning true removes it after its event is set, and the caller
            // arms a new one to hear of the next change.
            std::erase_if(fWatches, [&](TWatch& w) {
                TConnection* connection = Connection(w.file);
                // A database that cannot be opened now leaves the watch armed, and the next poll
                // tries again.
                if (!connection) return false;
                auto file = quiet.find(w.file);
                // Unchanged may be asked only once per file in a poll. A second call would compare
                // with the version just stored and report no change, hiding the commit from the
                // other watches on that file.
                if (file == quiet.end()) file = quiet.emplace(w.file, Unchanged(*connection)).first;
                // A new watch's baseline may predate the last poll: it is compared once regardless.
                if (file->second && w.checked) return false;
                w.checked = true;
                std::optional<int64_t> now = StampOf(connection->db, w.hive, w.path, w.subtree);
                // Any difference counts, not just a higher stamp. A deleted key yields nullopt,
                // which differs from the baseline too and so fires the watch.
                if (now == w.baseline) return false;
                w.event->Set();
                return true;
            });
            // Connections to files that no remaining watch refers to are closed here.
            std::erase_if(fConnections, [this](const auto& entry) {
                for (const TWatch& w : fWatches)
                    if (w.file == entry.first) return false;
                sqlite3_close(entry.second.db);
                return true;
            });
        }
    }

    struct TConnection {
        sqlite3* db = nullptr;
        std::optional<int64_t> version;
    };

    // Whether no other connection has committed to the file since the last call: the stamp
    // queries scan the keys, and most polls find nothing changed.
    static bool Unchanged(TConnection& aConnection) {
        // data_version moves when another connection commits. This one only reads, so the commits
        // of this process's own TRegistry objects show up as well.
        TStatement pragma(aConnection.db, "PRAGMA data_version");
        std::optional<int64_t> version;
        if (pragma.Step() == SQLITE_ROW) version = sqlite3_column_int64(pragma.Handle(), 0);
        const bool unchanged = version && version == aConnection.version;
        aConnection.version = version;
        return unchanged;
    }

    // One read connection per database file (each machine root has its own).
    TConnection* Connection(const std::string& aFile) {
        auto found = fConnections.find(aFile);
        if (found != fConnections.end()) return &found->second;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(aFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite can hand out a handle even when opening fails, and it has to be closed.
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 1000);
        return &fConnections.emplace(aFile, TConnection{db, std::nullopt}).first->second;
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::vector<TWatch> fWatches;
    std::thread fThread;
    std::map<std::string, TConnection> fConnections;
    bool fStop = false;
};

} // namespace

TRegistry::TRegistry(TRegHive aHive) {
    // All hives share the same tables; this prefix in the hive column keeps them apart.
    fHive = aHive == TRegHive::LocalMachine ? "HKLM" : "HKU\\" + CurrentUserName();
}

TRegistry::TRegistry(const std::string& aUser) : fHive("HKU\\" + aUser) {}

TRegistry::~TRegistry() {
    // The watcher would otherwise keep the pointer to the caller's event after this object is
    // gone.
    TChangeWatcher::Instance().Cancel(this);
    if (fDb) sqlite3_close(fDb);
}

bool TRegistry::Fail(const std::string& aWhat) {
    // sqlite3_errmsg describes the latest call on the connection, so Fail has to come before the
    // next statement, a ROLLBACK included.
    fLastError = aWhat + (fDb ? std::string(": ") + sqlite3_errmsg(fDb) : std::string());
    return false;
}

bool TRegistry::Exec(const char* aSQL) {
    char* message = nullptr;
    // Success leaves fLastError alone. A ROLLBACK after a failed write thus keeps the reason that
    // Fail recorded.
    if (sqlite3_exec(fDb, aSQL, nullptr, nullptr, &message) == SQLITE_OK) return true;
    fLastError = message ? message : "sqlite3_exec failed";
    sqlite3_free(message);
    return false;
}

bool TRegistry::Ready() {
    // Each call that passes through here starts with an empty error text, also when the database
    // is already open.
    fLastError.clear();
    if (fDb) return true;
    std::string root = MachineRoot();
    if (!ForceFolder(root)) return Fail("Cannot create the machine root " + root);
    std::string file = root + "/registry.db";
    // NotifyChange passes this path on, so that the watcher opens the same file.
    fFile = file;
    // SQLite would create it readable by everybody; its journals take the file's own rights.
    if (int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    if (sqlite3_open_v2(file.c_str(), &fDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // The message is read from the handle, so this must precede the close.
        Fail("Cannot open " + file);
        sqlite3_close(fDb);
        fDb = nullptr;
        return false;
    }
    sqlite3_busy_timeout(fDb, 4000);
    // Changing the journal mode takes the file exclusively and does not wait on the busy handler,
    // so a first start with several openers retries it for a while.
    bool wal = false;
    // 400 attempts with 10 ms between them give about 4 seconds of sleeping, plus the time the
    // attempts take.
    for (int attempt = 0; attempt < 400 && !wal; ++attempt) {
        wal = Exec("PRAGMA journal_mode=WAL");
        if (!wal) sqlite3_sleep(10);
    }
    // Schema and migration share one immediate transaction, so two processes starting together
    // cannot both find the column missing and both add it. On failure, closing the connection
    // rolls the transaction back, and the null fDb makes the next call start over.
    if (!wal || !Exec("BEGIN IMMEDIATE") || !Exec(kSchema) || !Migrate() || !Exec("COMMIT")) {
        std::string error = fLastError;
        sqlite3_close(fDb);
        fDb = nullptr;
        fLastError = error;
        return false;
    }
    return true;
}

// Databases written before keys carried stamps get the column and the clock's index.
bool TRegistry::Migrate() {
    TStatement info(fDb, "SELECT 1 FROM pragma_table_info('keys') WHERE name='stamp'");
    int rc = info.Step();
    // SQLITE_DONE without a row means that the column does not exist yet.
    if (rc == SQLITE_DONE && !Exec("ALTER TABLE keys ADD COLUMN stamp INTEGER NOT NULL DEFAULT 0"))
        return false;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail("Cannot read the registry's schema");
    return Exec("CREATE INDEX IF NOT EXISTS keys_stamp ON keys(stamp)");
}

// A leading backslash counts from the hive's root, anything else from the open key: with A open,
// B\C gives A\B\C and an empty name gives A itself. The result has no leading backslash, so
// resolving it again would give A\A\B\C. Callers that pass a resolved path on put the backslash
// back first.
std::string TRegistry::Resolve(const std::string& aKey) const {
    if (!aKey.empty() && aKey[0] == '\\') return Normalise(aKey);
    if (!fOpen || fPath.empty()) return Normalise(aKey);
    std::string rel = Normalise(aKey);
    return rel.empty() ? fPath : fPath + "\\" + rel;
}

// The new stamp is one more than the largest in the table, across all hives: with 7 as the largest
// the key gets 8. One number sequence for all keys lets a single max() stand for a whole subtree.
// Callers that run this in their transaction commit the stamp together with the change it
// announces.
bool TRegistry::Touch(const std::string& aPath) {
    return TStatement(fDb, "UPDATE keys SET changes=changes+1,"
                           " stamp=(SELECT coalesce(max(stamp), 0)+1 FROM keys) WHERE hive=? AND path=?")
        .Text(1, fHive)
        .Text(2, aPath)
        .Run();
}

// Creates missing ancestors first, by recursion that ends at the empty root path. It opens no
// transaction itself; its callers do, so a failure part-way leaves no partial chain of keys.
bool TRegistry::EnsureKey(const std::string& aPath) {
    if (aPath.empty()) return true;
    std::string parent = ParentOf(aPath);
    if (!EnsureKey(parent)) return false;
    TStatement insert(fDb, "INSERT OR IGNORE INTO keys(hive, path, parent, name) VALUES(?, ?, ?, ?)");
    if (!insert.Text(1, fHive).Text(2, aPath).Text(3, parent).Text(4, NameOf(aPath)).Run())
        return Fail("Cannot create key " + aPath);
    // An ignored insert changes no rows, so only a key that is really new touches its parent. With
    // A present, creating A\B leaves A's row in place, inserts A\B and then touches A.
    if (sqlite3_changes(fDb) > 0 && !parent.empty()) Touch(parent);
    return true;
}

bool TRegistry::KeyExists(const std::string& aKey) {
    if (!Ready()) return false;
    std::string path = Resolve(aKey);
    // The root has no row of its own and exists in every hive.
    if (path.empty()) return true;
    TStatement select(fDb, "SELECT 1 FROM keys WHERE hive=? AND path=?");
    return select.Text(1, fHive).Text(2, path).Step() == SQLITE_ROW;
}

bool TRegistry::OpenKey(const std::string& aKey, bool aCanCreate) {
    if (!Ready()) return false;
    std::string path = Resolve(aKey);
    if (aCanCreate) {
        // An immediate transaction takes the write lock at the start, where the busy time-out
        // applies, instead of having to upgrade a read lock later.
        if (!Exec("BEGIN IMMEDIATE")) return false;
        bool ok = EnsureKey(path);
        if (!Exec(ok ? "COMMIT" : "ROLLBACK")) ok = false;
        if (!ok) return false;
    } else if (!KeyExists("\\" + path)) {
        fLastError = "Key does not exist: " + path;
        return false;
    }
    // Reached only on success, so a failed open leaves the previously opened key in place. Watches
    // armed on that earlier key stay armed, since only CloseKey and the destructor cancel them.
    fPath = path;
    fOpen = true;
    fReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& aKey) {
    if (!OpenKey(aKey, false)) return false;
    // The flag lives in this object alone; the calls that write or delete values check it.
    fReadOnly = true;
    return true;
}

void TRegistry::CloseKey() {
    // Cancels every watch armed through this object, not only those on the key now open.
    TChangeWatcher::Instance().Cancel(this);
    fOpen = false;
    fReadOnly = false;
    fPath.clear();
}

bool TRegistry::CreateKey(const std::string& aKey) {
    if (!Ready()) return false;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = EnsureKey(Resolve(aKey));
    // Exec stands first so that the transaction is ended in either case; a successful ROLLBACK
    // still returns false because of ok.
    return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

bool TRegistry::DeleteKey(const std::string& aKey) {
    if (!Ready()) return false;
    std::string path = Resolve(aKey);
    if (path.empty()) return Fail("The root of a hive cannot be deleted");
    if (!KeyExists("\\" + path)) {
        fLastError = "Key does not exist: " + path;
        return false;
    }
    if (!Exec("BEGIN IMMEDIATE")) return false;
    // The trailing backslash limits the match to keys below this one: deleting A takes A\B along
    // but leaves AB.
    std::string prefix = path + "\\";
    bool ok =
        TStatement(
            fDb,
            "DELETE FROM vals WHERE hive=?1 AND (path=?2 OR substr(path, 1, length(?3))=?3 COLLATE NOCASE)")
            .Text(1, fHive)
            .Text(2, path)
            .Text(3, prefix)
            .Run() &&
        TStatement(
            fDb,
            "DELETE FROM keys WHERE hive=?1 AND (path=?2 OR substr(path, 1, length(?3))=?3 COLLATE NOCASE)")
            .Text(1, fHive)
            .Text(2, path)
            .Text(3, prefix)
            .Run();
    std::string parent = ParentOf(path);
    // The parent lost a child, so its stamp is renewed in the same transaction.
    if (ok && !parent.empty()) ok = Touch(parent);
    if (!ok) Fail("Cannot delete key " + path);
    if (!Exec(ok ? "COMMIT" : "ROLLBACK")) return false;
    // Closes the open key if it was the deleted one or lay below it. The test for a backslash
    // right after the prefix keeps AB open when A is deleted, as the character there is B.
    if (ok && fOpen && (fPath.size() >= path.size()) &&
        sqlite3_strnicmp(fPath.c_str(), path.c_str(), int(path.size())) == 0 &&
        (fPath.size() == path.size() || fPath[path.size()] == '\\'))
        CloseKey();
    return ok;
}

bool TRegistry::GetKeyNames(std::vector<std::string>& aNames) {
    aNames.clear();
    if (!Ready() || !fOpen) return Fail("No key is open");
    TStatement select(fDb, "SELECT name FROM keys WHERE hive=? AND parent=? ORDER BY name COLLATE NOCASE");
    select.Text(1, fHive).Text(2, fPath);
    int rc;
    // The loop ends on SQLITE_DONE or on an error, and only the former is success. After an error
    // aNames may hold part of the list.
    while ((rc = select.Step()) == SQLITE_ROW)
        aNames.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select.Handle(), 0)));
    return rc == SQLITE_DONE || Fail("Cannot list keys");
}

bool TRegistry::GetValueNames(std::vector<std::string>& aNames) {
    aNames.clear();
    if (!Ready() || !fOpen) return Fail("No key is open");
    // Rowid order is insertion order. Overwriting a value updates its row in place, so it keeps
    // its position.
    TStatement select(fDb, "SELECT name FROM vals WHERE hive=? AND path=? ORDER BY rowid");
    select.Text(1, fHive).Text(2, fPath);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW)
        aNames.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select.Handle(), 0)));
    return rc == SQLITE_DONE || Fail("Cannot list values");
}

bool TRegistry::ValueExists(const std::string& aName) {
    TRegDataType type;
    size_t size;
    // Reads the whole value to find out, and returns false for a failed read as well as for a
    // missing value.
    return GetDataInfo(aName, type, size);
}

bool TRegistry::DeleteValue(const std::string& aName) {
    if (!Ready() || !fOpen) return Fail("No key is open");
    if (fReadOnly) return Fail("The key is open read-only");
    TStatement del(fDb, "DELETE FROM vals WHERE hive=? AND path=? AND name=?");
    if (!del.Text(1, fHive).Text(2, fPath).Text(3, aName).Run()) return Fail("Cannot delete value " + aName);
    // Deleting a missing value fails here and does not touch the key, whereas DeleteValues passes
    // over missing names.
    if (sqlite3_changes(fDb) == 0) {
        fLastError = "Value does not exist: " + aName;
        return false;
    }
    return Touch(fPath);
}

bool TRegistry::GetDataInfo(const std::string& aName, TRegDataType& aType, size_t& aSize) {
    std::string data;
    if (!ReadData(aName, aType, data)) return false;
    aSize = data.size();
    return true;
}

bool TRegistry::ReadData(const std::string& aName, TRegDataType& aType, std::string& aData) {
    if (!Ready() || !fOpen) return Fail("No key is open");
    TStatement select(fDb, "SELECT type, data FROM vals WHERE hive=? AND path=? AND name=?");
    select.Text(1, fHive).Text(2, fPath).Text(3, aName);
    int rc = select.Step();
    if (rc != SQLITE_ROW) {
        if (rc == SQLITE_DONE)
            fLastError = "Value does not exist: " + aName;
        else
            Fail("Cannot read value " + aName);
        return false;
    }
    aType = static_cast<TRegDataType>(sqlite3_column_int64(select.Handle(), 0));
    // SQLite returns a null pointer for a blob of length zero, which becomes an empty string. The
    // bytes must be copied here, since the pointer is valid only until the statement is finalised.
    const void* blob = sqlite3_column_blob(select.Handle(), 1);
    int size = sqlite3_column_bytes(select.Handle(), 1);
    aData.assign(static_cast<const char*>(blob ? blob : ""), blob ? size_t(size) : 0);
    return true;
}

bool TRegistry::WriteData(const std::string& aName, TRegDataType aType, const void* aData, size_t aSize) {
    if (!Ready() || !fOpen) return Fail("No key is open");
    if (fReadOnly) return Fail("The key is open read-only");
    if (!Exec("BEGIN IMMEDIATE")) return false;
    // Inserts or overwrites, replacing type and data together. Touch is skipped when the write
    // fails, and the ROLLBACK then undoes everything.
    bool ok =
        TStatement(fDb, "INSERT INTO vals(hive, path, name, type, data) VALUES(?, ?, ?, ?, ?)"
                        " ON CONFLICT(hive, path, name) DO UPDATE SET type=excluded.type, data=excluded.data")
            .Text(1, fHive)
            .Text(2, fPath)
            .Text(3, aName)
            .Int(4, aType)
            .Blob(5, aData, aSize)
            .Run() &&
        Touch(fPath);
    if (!ok) Fail("Cannot write value " + aName);
    return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

bool TRegistry::ReadStrings(std::vector<std::pair<std::string, std::string>>& aValues) {
    aValues.clear();
    if (!Ready() || !fOpen) return Fail("No key is open");
    // Values of other types are left out silently, without an error.
    TStatement select(
        fDb, "SELECT name, data FROM vals WHERE hive=? AND path=? AND type IN (?, ?) ORDER BY rowid");
    select.Text(1, fHive).Text(2, fPath).Int(3, rdString).Int(4, rdExpandString);
    int rc;
    while ((rc = select.Step()) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(select.Handle(), 0));
        const char* data = static_cast<const char*>(sqlite3_column_blob(select.Handle(), 1));
        int size = sqlite3_column_bytes(select.Handle(), 1);
        aValues.emplace_back(name ? name : "", data ? std::string(data, size_t(size)) : std::string());
    }
    return rc == SQLITE_DONE || Fail("Cannot list values");
}

// Writes all pairs or none, in one transaction. The key is touched once, so a batch of ten raises
// its change count by one. A value that was an expandable string becomes a plain one.
bool TRegistry::WriteStrings(const std::vector<std::pair<std::string, std::string>>& aValues) {
    if (!Ready() || !fOpen) return Fail("No key is open");
    if (fReadOnly) return Fail("The key is open read-only");
    if (aValues.empty()) return true;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (const auto& [name, text] : aValues) {
        ok = TStatement(fDb,
                        "INSERT INTO vals(hive, path, name, type, data) VALUES(?, ?, ?, ?, ?)"
                        " ON CONFLICT(hive, path, name) DO UPDATE SET type=excluded.type, data=excluded.data")
                 .Text(1, fHive)
                 .Text(2, fPath)
                 .Text(3, name)
                 .Int(4, rdString)
                 .Blob(5, text.data(), text.size())
                 .Run();
        if (!ok) {
            Fail("Cannot write value " + name);
            break;
        }
    }
    ok = ok && Touch(fPath);
    return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

// All names go in one transaction. Names without a value are no error, and the key is touched even
// if nothing was deleted.
bool TRegistry::DeleteValues(const std::vector<std::string>& aNames) {
    if (!Ready() || !fOpen) return Fail("No key is open");
    if (fReadOnly) return Fail("The key is open read-only");
    if (aNames.empty()) return true;
    if (!Exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (const std::string& name : aNames) {
        ok = TStatement(fDb, "DELETE FROM vals WHERE hive=? AND path=? AND name=?")
                 .Text(1, fHive)
                 .Text(2, fPath)
                 .Text(3, name)
                 .Run();
        if (!ok) {
            Fail("Cannot delete value " + name);
            break;
        }
    }
    ok = ok && Touch(fPath);
    return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

std::optional<std::string> TRegistry::ReadString(const std::string& aName) {
    TRegDataType type;
    std::string data;
    if (!ReadData(aName, type, data)) return std::nullopt;
    if (type != rdString && type != rdExpandString) {
        fLastError = "Value is not a string: " + aName;
        return std::nullopt;
    }
    return data;
}

bool TRegistry::WriteString(const std::string& aName, const std::string& aValue) {
    return WriteData(aName, rdString, aValue.data(), aValue.size());
}

bool TRegistry::WriteExpandString(const std::string& aName, const std::string& aValue) {
    return WriteData(aName, rdExpandString, aValue.data(), aValue.size());
}

std::optional<int32_t> TRegistry::ReadInteger(const std::string& aName) {
    TRegDataType type;
    std::string data;
    if (!ReadData(aName, type, data)) return std::nullopt;
    // The length check guarantees that the memcpy below has four bytes to read. The number is
    // stored in the machine's own byte order.
    if (type != rdInteger || data.size() != 4) {
        fLastError = "Value is not a 32-bit integer: " + aName;
        return std::nullopt;
    }
    int32_t value;
    std::memcpy(&value, data.data(), 4);
    return value;
}

bool TRegistry::WriteInteger(const std::string& aName, int32_t aValue) {
    return WriteData(aName, rdInteger, &aValue, sizeof aValue);
}

std::optional<int64_t> TRegistry::ReadInt64(const std::string& aName) {
    TRegDataType type;
    std::string data;
    if (!ReadData(aName, type, data)) return std::nullopt;
    // A 32-bit value is not widened: reading one through this call fails.
    if (type != rdInt64 || data.size() != 8) {
        fLastError = "Value is not a 64-bit integer: " + aName;
        return std::nullopt;
    }
    int64_t value;
    std::memcpy(&value, data.data(), 8);
    return value;
}

bool TRegistry::WriteInt64(const std::string& aName, int64_t aValue) {
    return WriteData(aName, rdInt64, &aValue, sizeof aValue);
}

std::optional<std::string> TRegistry::ReadBinary(const std::string& aName) {
    TRegDataType type;
    std::string data;
    if (!ReadData(aName, type, data)) return std::nullopt;
    // The type is not checked, so this returns the raw bytes of any value, such as the four bytes
    // of a 32-bit integer.
    return data;
}

bool TRegistry::WriteBinary(const std::string& aName, const void* aData, size_t aSize) {
    return WriteData(aName, rdBinary, aData, aSize);
}

uint64_t TRegistry::ChangeCount(const std::string& aKey) {
    if (!Ready()) return 0;
    TStatement select(fDb, "SELECT changes FROM keys WHERE hive=? AND path=?");
    select.Text(1, fHive).Text(2, Resolve(aKey));
    // 0 stands for a key never changed, a missing key and a database that cannot be read, so the
    // number is useful only for comparing with an earlier one.
    return select.Step() == SQLITE_ROW ? uint64_t(sqlite3_column_int64(select.Handle(), 0)) : 0;
}

} // namespace platform

namespace platform {

// Arms one notification for the open key. The event must outlive the watch, which ends when it
// fires, when CloseKey runs or when this object is destroyed.
bool TRegistry::NotifyChange(bool aSubtree, Event& aEvent) {
    if (!Ready() || !fOpen) return Fail("No key is open");
    // Taken before the watch is armed. A change committed in between is still noticed, because the
    // watcher compares each new watch with its baseline at least once.
    std::optional<int64_t> baseline = StampOf(fDb, fHive, fPath, aSubtree);
    if (!baseline) return Fail("Key does not exist: " + fPath);
    TChangeWatcher::Instance().Arm({this, fFile, fHive, fPath, aSubtree, &aEvent, baseline});
    return true;
}

std::optional<std::string> ReadMachineText(const std::string& aKey, const std::string& aName) {
    // Opens a connection of its own for this one read. A missing key, a missing value and a value
    // that is not a string all come back as nullopt.
    TRegistry registry(TRegHive::LocalMachine);
    if (!registry.OpenKeyReadOnly(aKey)) return std::nullopt;
    return registry.ReadString(aName);
}

} // namespace platform
