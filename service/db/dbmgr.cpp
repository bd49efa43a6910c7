#include "service/db/dbmgr.h"

#include "foundation/crc32.h"
#include "foundation/exceptionhandler.h"
#include "service/db/check.h"
#include "service/db/columns.h"
#include "service/db/config.h"
#include "service/db/loader.h"

#include <zlib.h>

namespace service {

namespace {

class TDBMgrLog : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TDBMgr, EDBMgrException);
};

const TDBMgrLog& MgrLog() {
    static const TDBMgrLog log;
    return log;
}

void Run(TDBConnection& aConnection, const std::string& aSQL) {
    if (!aConnection.Query(std::string_view(aSQL)))
        TDBMgrBase::Fail(foundation::SafeFormat("Query failed: %s", {aConnection.GetLastError()}));
}

void Select(TDBConnection& aConnection, const std::string& aSQL, TDBResultSet& aResult) {
    if (!aConnection.Query(std::string_view(aSQL), &aResult))
        TDBMgrBase::Fail(foundation::SafeFormat("Query failed: %s", {aConnection.GetLastError()}));
}

// Inflates a stored definition, at most 1 MiB of output.
bool Inflate(const std::string& aData, std::string& aOut) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData.data()));
    zs.avail_in = static_cast<uInt>(aData.size());
    char buffer[16384];
    int rc;
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        aOut.append(buffer, sizeof buffer - zs.avail_out);
    } while (rc != Z_STREAM_END && aOut.size() < (1u << 20));
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// The definition stored under a name and type, decoded; false when there is not exactly one.
bool ReadDefinition(const std::string& aName, const char* aType, TDBConnection& aConnection,
                    std::string& aDefinition) {
    TDBQuery* query = aConnection.NewQuery();
    struct TFree {
        TDBQuery* q;
        ~TFree() { delete q; }
    } guard{query};
    std::unique_ptr<TDBResultSet> res = aConnection.NewResultSet();
    if (!query->Prepare("SELECT flags, value FROM __temp WHERE name=? and type=?") ||
        !query->BindText(std::string_view(aName)) || !query->BindText(std::string_view(aType)) ||
        !query->Execute(res.get()) || res->RowCount() != 1)
        return false;
    TDBRow* row;
    res->FetchRow(row);
    int flags = row->GetFieldByIndex(ColumnOf(*res, "flags"))->GetAsInteger();
    TDBField* value = row->GetFieldByIndex(ColumnOf(*res, "value"));
    if (flags & 2) {
        // Enciphered definitions need a key this service does not keep.
        aConnection.SetLastError("Enciphered definition of \"" + aName + "\" cannot be read");
        return false;
    }
    if (flags & 1) {
        std::string packed(static_cast<const char*>(value->GetBlobData() ? value->GetBlobData() : ""),
                           size_t(value->Size()));
        std::string text;
        if (value->DataType() != ddtBlob || !Inflate(packed, text)) {
            aConnection.SetLastError("Compressed definition of \"" + aName + "\" cannot be read");
            return false;
        }
        aDefinition = foundation::Utf16LEBytesToUtf8(text.data(), text.size() & ~size_t(1));
        return true;
    }
    aDefinition = value->GetAsWideString();
    return true;
}

} // namespace

void TDBMgrBase::Log(const std::string& aText) {
    MgrLog().LogString(aText);
}

void TDBMgrBase::Fail(const std::string& aMessage) {
    throw EDBMgrException(aMessage);
}

void TDBMgrBase::ConfigureConnection(TSQLite3Connection& aConnection) {
    if (!aConnection.SetBusyTimeOut(4000)) Fail(aConnection.GetLastError());
    if (!aConnection.Query("PRAGMA foreign_keys=on")) Fail("Failed to enable foreign key support!");
    if (!aConnection.Query("PRAGMA recursive_triggers=off"))
        Fail("Failed to disable recursive trigger support!");
    if (!aConnection.Query("PRAGMA temp_store=2")) Fail("Failed to set temp_store");
    if (!aConnection.Query("PRAGMA journal_mode=truncate")) Fail("Failed to set journal mode!");
}

// ---- TMainDBMgr

std::string TMainDBMgr::DatabaseFilePath() {
    return config::MainDatabasePath();
}

bool TMainDBMgr::CanUseDatabase() {
    bool ok = TDBMgr<TMainDBMgr>::CanUseDatabase();
    // Only a catalogue the check accepted is written to.
    if (ok) {
        try {
            std::unique_ptr<TSQLite3Connection> conn = NewConnection("Foundry Bug Fix");
            conn->Query("DELETE FROM foundries_known WHERE NOT EXISTS(SELECT NULL FROM foundries f WHERE "
                        "f.id = foundry_id)");
            conn->Disconnect();
        } catch (const foundation::Exception&) {
        }
    }
    return ok;
}

namespace {
int NumberTree(TDBConnection& aConnection, int64_t aId, int aLeft) {
    std::unique_ptr<TDBResultSet> children = aConnection.NewResultSet();
    Select(aConnection, foundation::Format("SELECT id FROM resource_paths WHERE parent_id=%d", {aId}),
           *children);
    int next = aLeft + 1;
    TDBRow* row;
    std::vector<int64_t> ids;
    while (children->FetchRow(row))
        ids.push_back(row->GetFieldByIndex(0)->GetAsInt64());
    children.reset();
    for (int64_t child : ids)
        next = NumberTree(aConnection, child, next);
    Run(aConnection,
        foundation::Format("UPDATE resource_paths SET tree_l=%d, tree_r=%d WHERE id=%d", {aLeft, next, aId}));
    return next + 1;
}

int32_t Signed(uint32_t aValue) {
    return static_cast<int32_t>(aValue);
}
} // namespace

void TMainDBMgr::RebuildPathTree(TDBConnection& aConnection) {
    NumberTree(aConnection, 0, 0);
}

void TMainDBMgr::RecomputeSignatures(TDBConnection& aConnection) {
    using foundation::TCRC32Hash;
    std::unique_ptr<TDBResultSet> res = aConnection.NewResultSet();
    TDBRow* row;
    Select(aConnection, "SELECT id, section, name FROM settings", *res);
    // Each statement's columns by name, found in its first row.
    struct TSettingColumns {
        int Id, Section, Name;
        explicit TSettingColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Section(ColumnOf(aSet, "section")), Name(ColumnOf(aSet, "name")) {}
    };
    struct TTextColumns {
        int Id, Text;
        explicit TTextColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Text(ColumnOf(aSet, "text")) {}
    };
    while (res->FetchRow(row)) {
        const TSettingColumns c(*res);
        Run(aConnection,
            foundation::Format(
                "UPDATE settings SET sectionsig=%d, namesig=%d WHERE id=%d",
                {Signed(TCRC32Hash::HashString(row->GetFieldByIndex(c.Section)->GetAsWideString())),
                 Signed(TCRC32Hash::HashString(row->GetFieldByIndex(c.Name)->GetAsWideString())),
                 row->GetFieldByIndex(c.Id)->GetAsInt64()}));
    }
    struct TOne {
        const char* select;
        const char* update;
        bool upper;
    } tables[] = {
        {"SELECT id, upname AS text FROM families", "UPDATE families SET signature=%d WHERE id=%d", false},
        {"SELECT font_id AS id, fullfontname AS text FROM fonts_data",
         "UPDATE fonts_data SET signature3=%d WHERE font_id=%d", false},
        {"SELECT id, file_full_name AS text FROM resources", "UPDATE resources SET signature3=%d WHERE id=%d",
         true},
        {"SELECT id, file_full_name AS text FROM resources_error",
         "UPDATE resources_error SET signature3=%d WHERE id=%d", true},
    };
    for (const TOne& t : tables) {
        Select(aConnection, t.select, *res);
        while (res->FetchRow(row)) {
            const TTextColumns c(*res);
            std::string text = row->GetFieldByIndex(c.Text)->GetAsWideString();
            if (t.upper) text = foundation::AnsiUpperCase(text);
            Run(aConnection, foundation::Format(t.update, {Signed(TCRC32Hash::HashString(text)),
                                                           row->GetFieldByIndex(c.Id)->GetAsInt64()}));
        }
    }
}

void TMainDBMgr::AfterUpgrade(TDBConnection& aConnection, double aBefore, double aAfter) {
    int before = dbmgr_detail::Hundredths(aBefore), after = dbmgr_detail::Hundredths(aAfter);
    if (before == 108 && after == 109) {
        Log("Upgrading resource_paths table to version 1.09!");
        RebuildPathTree(aConnection);
    }
    if (after == 120 && before != 120) {
        Log("Upgrading signatures to version 1.20!");
        RecomputeSignatures(aConnection);
    }
}

bool TMainDBMgr::CreateTempTable(const std::string& aName, TDBConnection& aConnection) {
    std::string definition;
    if (!ReadDefinition(aName, "T", aConnection, definition)) return false;
    return aConnection.Query(
        std::string_view("CREATE TEMPORARY TABLE __temp__" + aName + "(" + definition + ");"));
}

bool TMainDBMgr::CreateTempView(const std::string& aName, TDBConnection& aConnection) {
    std::string definition;
    if (!ReadDefinition(aName, "V", aConnection, definition)) return false;
    return aConnection.Query(
        std::string_view("CREATE TEMPORARY VIEW __temp__" + aName + " AS " + definition + ";"));
}

// ---- TViewDBMgr, TVaultDBMgr

std::string TViewDBMgr::DatabaseFilePath() {
    return config::ViewsDatabasePath();
}

void TViewDBMgr::Configure(TSQLite3Connection& aConnection) {
    ConfigureConnection(aConnection);
    // The path is bound, so a folder name with an apostrophe cannot change the statement.
    TDBQuery* attach = aConnection.NewQuery();
    bool ok = attach->Prepare("ATTACH ? AS fonts") &&
              attach->BindText(std::string_view(TMainDBMgr::Path())) && attach->Execute(nullptr);
    delete attach;
    if (!ok) Fail("Failed to attach fonts database!");
}

namespace {
// The collection lookup of every indexed file filters fonts_data on both signatures; the tags column
// of every view and the tag reads per font filter tags_fonts on the font alone; each pass of the
// loaded fonts looks every reported font up among the unknown ones by its name's checksum; a font
// read again, removed or deleted drops its features by the font (and the foreign key checks them so).
// The pruner finds the cached resources and the unavailable ones through indexes of those rows
// alone, which stay as small as those rows are few, and looks each one's installed and loaded
// entries up by the resource.
// The content checksum alone finds the row (the hash is then compared on it): its index is a
// fifth the size of one that also holds the 64-character hash, so adding fonts to a large
// catalogue rewrites that many fewer of its pages. Earlier builds made the wider one.
const char* const kLookupIndexes[] = {
    "DROP INDEX IF EXISTS 'index:fonts_data.signature1-signature2'",
    "CREATE INDEX IF NOT EXISTS 'index:fonts_data.signature2' ON fonts_data(signature2)",
    "CREATE INDEX IF NOT EXISTS 'index:tags_fonts.font_id' ON tags_fonts(font_id)",
    "CREATE INDEX IF NOT EXISTS 'index:active_unknown.signature' ON active_unknown(signature)",
    "CREATE INDEX IF NOT EXISTS 'index:features_fonts.font_id' ON features_fonts(font_id)",
    "CREATE INDEX IF NOT EXISTS 'index:resources.cached' ON resources(cached) WHERE cached = 'Y'",
    "CREATE INDEX IF NOT EXISTS 'index:resources.touched-unavailable' ON resources(touched) WHERE "
    "available = 'N'",
    "CREATE INDEX IF NOT EXISTS 'index:active_installed.resource_id' ON active_installed(resource_id)",
    "CREATE INDEX IF NOT EXISTS 'index:active_loaded.resource_id' ON active_loaded(resource_id)",
};
} // namespace

void TMainDBMgr::EnsureIndexes(TDBConnection& aConnection) {
    for (const char* sql : kLookupIndexes)
        if (!aConnection.Query(std::string_view(sql)))
            Fail(foundation::SafeFormat("Query failed: %s", {aConnection.GetLastError()}));
}

void TMainDBMgr::EnsureIndexes() {
    std::unique_ptr<TSQLite3Connection> conn = NewConnection("Indexes");
    try {
        EnsureIndexes(*conn);
    } catch (...) {
        conn->Disconnect();
        throw;
    }
    conn->Disconnect();
}

std::string TVaultDBMgr::DatabaseFilePath() {
    return config::VaultDatabasePath();
}

void FinalizeDatabaseManagers() {
    TMainDBMgr::Finalize();
    TViewDBMgr::Finalize();
    TVaultDBMgr::Finalize();
}

// ---- start-up

namespace {
template <class M> bool EnsureExists(std::string& aFatalError) {
    if (access(M::Path().c_str(), F_OK) == 0) return true;
    std::string error;
    if (M::CreateDatabase(error)) return true;
    aFatalError = "Database manager reports database has a serious problem!: " + error;
    MgrLog().LogError(aFatalError);
    return false;
}
} // namespace

bool RunDatabaseStartupChecks(std::string& aFatalError) {
    std::string library = SQLiteLibraryPath();
    // Through the one loader that sets the engine up before its first use.
    if (!EnsureSQLiteLoaded()) {
        aFatalError = "SQLite 3 library problem (0x66575532)";
        MgrLog().LogError(aFatalError);
        return false;
    }
    std::string file = LoadedSQLiteFile();
    std::string fileVersion = SQLiteFileVersion(file);
    foundation::TExceptionHandler::StoreInfo("sqlite_dll_name", file.empty() ? library : file);
    foundation::TExceptionHandler::StoreInfo("sqlite_dll_real_version", SQLite3().sqlite3_libversion());
    foundation::TExceptionHandler::StoreInfo("sqlite_dll_version",
                                             fileVersion.empty() ? "failed" : fileVersion);

    // No installer brings the databases: a missing one is created here, the catalogue first.
    if (!EnsureExists<TMainDBMgr>(aFatalError) || !EnsureExists<TVaultDBMgr>(aFatalError) ||
        !EnsureExists<TViewDBMgr>(aFatalError))
        return false;

    if (!TMainDBMgr::CanUseDatabase()) {
        aFatalError = "Database manager reports database has a serious problem!: " + TMainDBMgr::LastError();
        MgrLog().LogError(aFatalError);
        return false;
    }
    try {
        TMainDBMgr::EnsureIndexes();
    } catch (const foundation::Exception& e) {
        // The service still works without them, only slower on a large catalogue.
        MgrLog().LogWarning(e.Message());
    }
    // A VACUUM rewrites the whole file; at every start it cost most of the start-up time.
    try {
        if (TMainDBMgr::VacuumPays()) TMainDBMgr::Vacuum();
    } catch (const foundation::Exception&) {
    }
    try {
        if (TViewDBMgr::VacuumPays()) TViewDBMgr::Vacuum();
    } catch (const foundation::Exception&) {
    }
    if (!TVaultDBMgr::CanUseDatabase()) {
        aFatalError = "Database manager reports database has a serious problem!: " + TVaultDBMgr::LastError();
        MgrLog().LogError(aFatalError);
        return false;
    }
    if (!TSignatureChecker().SignaturesValid()) {
        aFatalError = "Main database and vault signatures do not match or are invalid";
        MgrLog().LogError(aFatalError);
        return false;
    }
    return true;
}

} // namespace service
