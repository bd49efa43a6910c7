/*
 * Runs the catalogue, views and vault databases against real SQLite files and checks their
 * creation, start-up work, upgrade steps, triggers and the signature pair shared by catalogue and
 * vault. A typical test declares its own root, calls Start() to bring the files to their current
 * versions, opens a connection through a manager, changes rows with Exec and compares the text
 * that Scalar returns. Tests that need an older or damaged state prepare the file first,
 * disconnect, and then start again or call the check directly. Signature tests depend on call
 * order, because a passing check moves the stored pair on.
 */
#include "foundation/crc32.h"
#include "service/db/check.h"
#include "service/db/registry.h"
#include "service/db/tests/dbfixture.h"
#include "service/db/upgrade.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace service;
using service::testing::Exec;
using service::testing::Scalar;

namespace {

// A catalogue at the base schema only (1.02), as an old installation would have it.
void CreateBaseCatalogue() {
    // The ASSERT macros return from this helper alone, so after a failure here the calling test
    // still runs on and meets an incomplete file.
    std::string script;
    ASSERT_TRUE(TModuleResources().GetResouceContent("RCDBMAIN", "CREATE", script));
    // SQLite creates a missing database file but not a missing folder, so the data folder has to
    // exist before Connect.
    std::filesystem::create_directories(config::DataFolder());
    TSQLite3Connection conn("Base");
    ASSERT_TRUE(conn.Connect(TMainDBMgr::Path()));
    // The connection gets the managers' settings before the script runs, so the base tables are
    // created under the same settings as in normal use.
    TDBMgrBase::ConfigureConnection(conn);
    TDBUpgrader(conn, "RCDBMAIN").RunScript(script);
    conn.Disconnect();
}

// Packs name and text pairs as resources of type "TEST" in the form the upgrader reads: UTF-16LE
// text after the bytes FF FE. The text "AB" becomes FF FE 41 00 42 00. Passing false for aBom
// leaves out the first two bytes, which gives a script the upgrader must refuse.
TModuleResources ScriptResources(const std::vector<std::pair<std::string, std::string>>& aScripts,
                                 bool aBom = true) {
    std::vector<TResourceEntry> entries;
    for (const auto& [name, text] : aScripts)
        entries.push_back(
            {"TEST", name,
             (aBom ? std::string("\xFF\xFE") : std::string()) + foundation::Utf8ToUtf16LEBytes(text)});
    return TModuleResources(entries);
}

} // namespace

// Starting on an empty root has to create the three files at their final versions and hand out
// connections with the expected settings. The version and the encoding live in the file, while
// foreign_keys, temp_store and busy_timeout belong to a connection, so they are read through the
// managers' own NewConnection.
TEST(DatabaseManagers, EmptyRootGetsAllThreeDatabasesAtTheirVersions) {
    service::testing::TDatabaseRoot root;
    root.Start();
    // The connections are held as functions and not as open objects, so one database is opened,
    // checked and disconnected before the next.
    struct Case {
        std::function<std::unique_ptr<TSQLite3Connection>()> open;
        const char* version;
    } cases[] = {
        {[] { return TMainDBMgr::NewConnection("T"); }, "1.24"},
        {[] { return TViewDBMgr::NewConnection("T"); }, "1.06"},
        {[] { return TVaultDBMgr::NewConnection("T"); }, "1.04"},
    };
    for (auto& c : cases) {
        auto conn = c.open();
        EXPECT_EQ(Scalar(*conn, "SELECT value FROM __dbinfo WHERE name='version'"), c.version);
        EXPECT_EQ(Scalar(*conn, "PRAGMA encoding"), "UTF-16le");
        EXPECT_EQ(Scalar(*conn, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Scalar(*conn, "PRAGMA foreign_keys"), "1");
        EXPECT_EQ(Scalar(*conn, "PRAGMA recursive_triggers"), "0");
        // SQLite reports temp_store as a number, and 2 means that temporary tables are kept in
        // memory.
        EXPECT_EQ(Scalar(*conn, "PRAGMA temp_store"), "2");
        EXPECT_EQ(Scalar(*conn, "PRAGMA journal_mode"), "truncate");
        // The timeout is in milliseconds, so a connection waits up to four seconds for a lock
        // before a statement fails as busy.
        EXPECT_EQ(Scalar(*conn, "PRAGMA busy_timeout"), "4000");
        conn->Disconnect();
    }
    // A second start finds everything in place and advances the signature pair.
    root.Start();
    auto conn = TVaultDBMgr::NewConnection("T");
    // The first start leaves sigid at 1, so 2 shows that the second start renewed the pair exactly
    // once.
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='sigid'"), "2");
    conn->Disconnect();
}

// The indexes are repaired at start-up without an upgrade step. The test therefore looks at the
// plans SQLite picks, to show that the indexes are usable and not merely present, and at the
// version, which must stay where it was.
TEST(DatabaseManagers, StartAddsTheLookupIndexesWithoutChangingTheVersion) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TMainDBMgr::NewConnection("T");
    // An older file without them gets them at the next start.
    Exec(*conn, "DROP INDEX 'index:tags_fonts.font_id'");
    // The index names contain a colon and a dot, so they have to be quoted wherever they appear in
    // SQL.
    Exec(*conn, "DROP INDEX 'index:fonts_data.signature2'");
    // Earlier builds indexed both signatures; that wider index goes.
    Exec(*conn,
         "CREATE INDEX 'index:fonts_data.signature1-signature2' ON fonts_data(signature1, signature2)");
    // The connection is closed before the next start, which has to change the schema of the same
    // file.
    conn->Disconnect();
    root.Start();
    conn = TMainDBMgr::NewConnection("T");
    // Pairs a statement with the index its plan has to name. The first query filters on both
    // signatures, yet the index on signature2 alone must serve it.
    struct Case {
        const char* query;
        const char* index;
    } cases[] = {
        {"SELECT font_id FROM fonts_data WHERE signature2 = 1 AND signature1 = 'x'",
         "index:fonts_data.signature2"},
        {"SELECT group_concat(tag_id, ',') FROM tags_fonts WHERE font_id = 1", "index:tags_fonts.font_id"},
        {"DELETE FROM features_fonts WHERE font_id = 1", "index:features_fonts.font_id"},
        {"SELECT id FROM active_unknown WHERE signature = 1 AND fullfontname = 'x'",
         "index:active_unknown.signature"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDBResultSet> res = conn->NewResultSet();
        // EXPLAIN QUERY PLAN describes how the statement would run without running it, so the
        // DELETE case removes no rows.
        ASSERT_TRUE(conn->Query(std::string("EXPLAIN QUERY PLAN ") + c.query, res.get()));
        std::string plan;
        TDBRow* row;
        // A plan can have several rows. Their fourth column, index 3, holds the readable text that
        // names the index, so these texts are joined before the search.
        while (res->FetchRow(row))
            plan += row->GetFieldByIndex(3)->GetAsWideString() + "\n";
        // The name of the wider index has "signature1" where the expected one has "signature2", so
        // finding the expected name cannot be a partial match on the old index.
        EXPECT_NE(plan.find(c.index), std::string::npos) << c.query << "\n" << plan;
    }
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                            "'index:fonts_data.signature1-signature2'"),
              "0");
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM __dbinfo WHERE name='version'"), "1.24");
    conn->Disconnect();
}

// The start should rewrite the file only when enough of it is free. The same file is used for both
// cases: first with few free pages among many used ones, then with most pages free.
TEST(DatabaseManagers, StartVacuumsOnlyWhenTheFreePagesPay) {
    service::testing::TDatabaseRoot root;
    root.Start();
    // Adds rows of 3000 zero bytes, deletes the newest aDeleted rows and returns the number of
    // free pages. The recursive query yields its first row before it tests the limit, so fill(0,
    // 1900) still adds one row: 2000 - 20 + 1 leaves 1981 rows, and deleting 1900 leaves 81.
    auto fill = [](int aRows, int aDeleted) {
        auto conn = TMainDBMgr::NewConnection("T");
        Exec(*conn, "CREATE TABLE IF NOT EXISTS filler(v BLOB)");
        Exec(*conn,
             "INSERT INTO filler SELECT zeroblob(3000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
             "SELECT i + 1 FROM n WHERE i < " +
                 std::to_string(aRows) + ") SELECT i FROM n)");
        // Rows go from the highest rowid down, so neighbouring rows disappear together and whole
        // pages become free instead of many pages being left half full.
        Exec(*conn, "DELETE FROM filler WHERE rowid IN (SELECT rowid FROM filler ORDER BY rowid DESC LIMIT " +
                        std::to_string(aDeleted) + ")");
        const int64_t free = std::stoll(Scalar(*conn, "PRAGMA freelist_count"));
        conn->Disconnect();
        return free;
    };
    // Runs another start and counts the free pages through a new connection. The count is
    // unchanged if the file was left alone and 0 after a rewrite.
    auto freeAfterStart = [&root] {
        root.Start();
        auto conn = TMainDBMgr::NewConnection("T");
        const int64_t free = std::stoll(Scalar(*conn, "PRAGMA freelist_count"));
        conn->Disconnect();
        return free;
    };
    // A few free pages in a large file stay: rewriting the file would cost more than they do.
    const int64_t few = fill(2000, 20);
    // Without this guard the next comparison would also hold for a file with no free pages, where
    // it proves nothing about the decision.
    ASSERT_GT(few, 0);
    EXPECT_EQ(freeAfterStart(), few);
    // Most of the file free: the start rewrites it.
    ASSERT_GT(fill(0, 1900), 1000);
    EXPECT_EQ(freeAfterStart(), 0);
}

// A views connection also reaches the catalogue under the schema name "fonts", so fonts.fonts is
// the table fonts in the catalogue. The count of 0 shows that the table resolves and is empty,
// while a missing schema would make the query fail.
TEST(DatabaseManagers, ViewsConnectionsSeeTheCatalogueAsFonts) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TViewDBMgr::NewConnection("Views");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM fonts.fonts"), "0");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM views WHERE type='S'"), "9");
    conn->Disconnect();
}

// An apostrophe in a folder name ends a string literal if the path goes into SQL unescaped. The
// vault path goes further and would form a valid condition, so it could change a statement without
// causing a syntax error.
TEST(DatabaseManagers, DataFolderWithApostropheWorks) {
    service::testing::TDatabaseRoot root;
    {
        platform::TRegistry reg(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Orvendal\\Corvane", true));
        ASSERT_TRUE(reg.WriteString("DataPath", root / "it's data"));
        ASSERT_TRUE(reg.WriteString("VaultPath", root / "vault' OR '1"));
    }
    // The order matters: the paths are in the registry before the configuration is initialised,
    // and the managers are finalised before the start that creates the files in the new folders.
    config::Initialize();
    FinalizeDatabaseManagers();
    root.Start();
    EXPECT_TRUE(std::filesystem::exists(root / "it's data/fonts.db3"));
    // Opening the views connection is the harder case, because the catalogue's path with the
    // apostrophe has to be reached from a second database. The sigid of 1 shows that it is the
    // catalogue written by the single start above.
    auto conn = TViewDBMgr::NewConnection("Views");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM fonts.system WHERE name='sigid' AND value=1"), "1");
    conn->Disconnect();
}

// Walks one set of files through successive kinds of damage and checks both the result code and
// the exact message. The steps build on one another: the catalogue first gets too high a version
// and then loses the row, and the views file is emptied before it loses its write permission.
TEST(DatabaseManagers, CheckReportsEachKindOfProblem) {
    service::testing::TDatabaseRoot root;
    root.Start();
    std::string error;
    // Newer than expected.
    {
        auto conn = TMainDBMgr::NewConnection("T");
        Exec(*conn, "UPDATE __dbinfo SET value='1.25' WHERE name='version'");
        conn->Disconnect();
    }
    // The caller passes the expected version, so 1.25 in the file against 1.24 here counts as
    // newer.
    EXPECT_EQ(TMainDBMgr::CheckDatabase(1.24, error), dbcNewer);
    EXPECT_EQ(error, "The database version (1.25) is newer than the application expects (1.24)");
    // No version row.
    {
        auto conn = TMainDBMgr::NewConnection("T");
        Exec(*conn, "DELETE FROM __dbinfo WHERE name='version'");
        conn->Disconnect();
    }
    // The table __dbinfo still exists and only its version row is gone, which must be told apart
    // from a file without the table.
    EXPECT_EQ(TMainDBMgr::CheckDatabase(1.24, error), dbcNoVersion);
    EXPECT_EQ(error, "The database does not contain version information!");
    // An empty file has no __dbinfo to count in.
    std::filesystem::remove(TViewDBMgr::Path());
    // Opening and closing the stream leaves a file of zero bytes. SQLite accepts that as an empty
    // database, so the connection succeeds and the check fails later, when it uses __dbinfo.
    std::ofstream(TViewDBMgr::Path()).close();
    EXPECT_EQ(TViewDBMgr::CheckDatabase(1.06, error), dbcReadOnly);
    EXPECT_EQ(error, "The database is read only");
    // A file without write permission is refused before it is opened.
    chmod(TViewDBMgr::Path().c_str(), 0444);
    EXPECT_EQ(TViewDBMgr::CheckDatabase(1.06, error), dbcConnectFailed);
    EXPECT_EQ(error, "Failed to connect to database: Database is read only!");
    // A missing vault stops the start with the manager's prefix.
    std::filesystem::remove(TVaultDBMgr::Path());
    EXPECT_EQ(TVaultDBMgr::CheckDatabase(1.04, error), dbcConnectFailed);
    EXPECT_EQ(error,
              "Failed to connect to database: Database does not exist! \"" + TVaultDBMgr::Path() + "\"");
    // CanUseDatabase reports the failed check as false, and the missing file is not accepted as a
    // new vault.
    EXPECT_FALSE(TVaultDBMgr::CanUseDatabase());
}

// Takes a catalogue from 1.02 to 1.24 through the upgrade chain. The rows put in beforehand each
// give one step something to convert, and the checks at the end look for that step's result.
TEST(DatabaseManagers, OldCatalogueUpgradesStepByStepWithItsHooks) {
    service::testing::TDatabaseRoot root;
    CreateBaseCatalogue();
    {
        TSQLite3Connection conn("Fixture");
        ASSERT_TRUE(conn.Connect(TMainDBMgr::Path()));
        // The four folders form the tree / with /a/ and /b/ below it, and /a/c/ below /a/. With
        // the root row 0 that makes five nodes and ten range ends, 0 to 9. Walking down and back
        // up gives 0-9 for the root, 1-8 for /, 2-5 for /a/, 3-4 for /a/c/ and 6-7 for /b/.
        Exec(conn, "INSERT INTO resource_paths(id, parent_id, folder, folder_upname, path, path_upname) "
                   "VALUES(1, NULL, '/', '/', '/', '/')");
        Exec(conn, "INSERT INTO resource_paths(id, parent_id, folder, folder_upname, path, path_upname) "
                   "VALUES(2, 1, 'a', 'A', '/a/', '/A/')");
        Exec(conn, "INSERT INTO resource_paths(id, parent_id, folder, folder_upname, path, path_upname) "
                   "VALUES(3, 1, 'b', 'B', '/b/', '/B/')");
        Exec(conn, "INSERT INTO resource_paths(id, parent_id, folder, folder_upname, path, path_upname) "
                   "VALUES(4, 2, 'c', 'C', '/a/c/', '/A/C/')");
        // The signatures 1 and 2 are placeholders that do not match the names, so a later match
        // can only come from the recomputation. The zeros in the rows below serve the same
        // purpose.
        Exec(conn, "INSERT INTO settings(sectionsig, section, namesig, name, value) VALUES(1, 'view', 2, "
                   "'zoom', '3')");
        Exec(conn, "INSERT INTO families(name, upname, signature) VALUES('Serif', 'SERIF', 0)");
        Exec(conn, "INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
                   "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) "
                   "VALUES(1, '', 0, 0, 'a', '.ttf', 'a.ttf', 2, 1, 0, 0)");
        Exec(conn, "INSERT INTO fonts(collection_id) VALUES(1)");
        Exec(conn, "INSERT INTO fonts_data(fonttype_id, fullfontname) VALUES(2, 'Serif Bold')");
        Exec(conn, "INSERT INTO library(path, recursive, flags) VALUES('/a/', 'Y', 'G')");
        Exec(conn, "INSERT INTO tags(name) VALUES('x')");
        Exec(conn, "INSERT INTO tags_fonts(tag_id, font_id) VALUES(1, 1)");
        // The base schema accepts the same tag on the same font twice. The upgrade has to drop one
        // of the two rows, and the count of 1 below checks this.
        Exec(conn, "INSERT INTO tags_fonts(tag_id, font_id) VALUES(1, 1)");
        conn.Disconnect();
    }
    // This call runs the upgrade as well as the check, and LastError explains a failed step. The
    // fixture's connection is already closed by then.
    ASSERT_TRUE(TMainDBMgr::CanUseDatabase()) << TMainDBMgr::LastError();
    auto conn = TMainDBMgr::NewConnection("T");
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM __dbinfo WHERE name='version'"), "1.24");
    // The 1.09 hook numbered the tree from the root.
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(id || ':' || tree_l || '-' || tree_r, ' ') FROM (SELECT * "
                            "FROM resource_paths ORDER BY id)"),
              "0:0-9 1:1-8 2:2-5 3:6-7 4:3-4");
    // The 1.20 hook recomputed every name signature.
    using foundation::TCRC32Hash;
    // The cast gives the hash as a signed 32-bit number, the form in which the database holds it.
    // A hash with its top bit set is therefore compared as a negative number, for example
    // 0xFFFFFFFF as -1.
    auto sig = [](const char* s) { return std::to_string(int32_t(TCRC32Hash::HashString(s))); };
    EXPECT_EQ(Scalar(*conn, "SELECT sectionsig || ',' || namesig FROM settings WHERE name='zoom'"),
              sig("view") + "," + sig("zoom"));
    EXPECT_EQ(Scalar(*conn, "SELECT signature FROM families"), sig("SERIF"));
    // This signature is taken from the full font name as written, while the family's signature
    // above uses the upper-cased name.
    EXPECT_EQ(Scalar(*conn, "SELECT signature3 FROM fonts_data"), sig("Serif Bold"));
    // The file was stored as 'a.ttf' but its signature is that of 'A.TTF', so the name is
    // upper-cased before it is hashed.
    EXPECT_EQ(Scalar(*conn, "SELECT signature3 FROM resources"), sig("A.TTF"));
    // Steps on the way: library flags, duplicate tags, re-index marks, the collection types.
    EXPECT_EQ(Scalar(*conn, "SELECT flags || recursive || resource_paths_id FROM library"), "770-2");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM tags_fonts"), "1");
    EXPECT_EQ(Scalar(*conn, "SELECT available FROM fonts"), "R");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM types WHERE id IN (6, 7)"), "2");
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='reindex'"), "1");
    EXPECT_EQ(Scalar(*conn, "PRAGMA integrity_check"), "ok");
    conn->Disconnect();
}

// Upgrading from 1.23 has to complete the vendor list without overwriting what the user entered.
// The origin column tells the rows apart: 0 for the built-in list, 1 for the user's row and 2 for
// vendors recorded as unknown.
TEST(DatabaseManagers, CatalogueThatHadTheShortVendorListGetsTheFullOne) {
    service::testing::TDatabaseRoot root;
    root.Start();
    {
        // As an earlier build left it: the short list, and an indexed font of a vendor that list
        // lacked recorded as unknown; a user's own vendor row stays as it is.
        auto conn = TMainDBMgr::NewConnection("T");
        // Removes four tags, of which two are put back as other rows below. PfEd and RHAT thus
        // test plain insertion, HOUS the replacement of an unknown row, and AGFA the keeping of a
        // user's row.
        Exec(*conn, "DELETE FROM foundries_known WHERE tag IN ('PfEd', 'RHAT', 'HOUS', 'AGFA')");
        Exec(*conn, "INSERT INTO foundries_known(signature, tag, name, process, origin) "
                    "VALUES(1398099784, 'HOUS', 'UNKNOWN-HOUS', 'Y', 2)");
        Exec(*conn, "INSERT INTO foundries_known(signature, tag, name, process, origin) "
                    "VALUES(1145390672, 'PFED', 'UNKNOWN-PFED', 'Y', 2)");
        Exec(*conn, "INSERT INTO foundries_known(signature, tag, name, process, origin) "
                    "VALUES(1095124801, 'AGFA', 'Mine', 'Y', 1)");
        // Setting the version back to 1.23 makes the last upgrade step run again on a file that
        // otherwise has the current schema.
        Exec(*conn, "UPDATE __dbinfo SET value='1.23' WHERE name='version'");
        conn->Disconnect();
    }
    FinalizeDatabaseManagers();
    root.Start();
    auto conn = TMainDBMgr::NewConnection("T");
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM __dbinfo WHERE name='version'"), "1.24");
    // Reads the vendor's name from both tables, so a renamed vendor whose foundry row kept the old
    // name would show up. The last two characters are process and origin: Y1 is the user's row and
    // N0 a built-in one.
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(tag || '=' || K.name || '/' || F.name || '/' || process || "
                            "origin, ' ') FROM (SELECT * FROM foundries_known WHERE tag IN ('PfEd', 'RHAT', "
                            "'HOUS', 'AGFA') ORDER BY tag) K JOIN foundries F ON F.id = K.foundry_id"),
              "AGFA=Mine/Mine/Y1 HOUS=House Industries/House Industries/N0 PfEd=FontForge/FontForge/N0 "
              "RHAT=Red Hat/Red Hat/N0");
    // The full list has 68 built-in vendors, but AGFA stays the user's row with origin 1, which
    // leaves 67.
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM foundries_known WHERE origin=0"), "67");
    // The upper-cased form the detector once registered would hide the known tag.
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM foundries_known WHERE tag='PFED'"), "0");
    conn->Disconnect();
}

// Each upgrade script is its own transaction. The first script succeeds, and the second creates
// table b and then fails on table a, which the first one made. The first step must survive, and
// nothing of the second may remain.
TEST(Upgrader, FailingStatementRollsBackOnlyItsOwnStep) {
    service::testing::TTempRoot dir;
    // This test opens a bare connection without starting a root, so it has to load SQLite itself.
    ASSERT_TRUE(EnsureSQLiteLoaded());
    TSQLite3Connection conn("Upgrade");
    ASSERT_TRUE(conn.Connect(dir / "u.db3"));
    Exec(conn, "CREATE TABLE __dbinfo(name, value)");
    Exec(conn, "INSERT INTO __dbinfo VALUES('version', '1.02')");
    // The first script also covers the script format: a comment line and a blank line are skipped,
    // a trailing semicolon is accepted, and #13#10 inside a string becomes a real line break.
    // Statements are separated by line ends, so a text could not contain one directly.
    auto resources = std::make_shared<TModuleResources>(ScriptResources({
        {"UPG_0102", "// a comment\r\n   \r\nCREATE TABLE a(x)\r\nINSERT INTO a "
                     "VALUES('one#13#10two');\r\nUPDATE __dbinfo SET value='1.03' WHERE name='version'\r\n"},
        {"UPG_0103",
         "CREATE TABLE b(x)\r\nCREATE TABLE a(x)\r\nUPDATE __dbinfo SET value='1.04' WHERE name='version'"},
    }));
    std::vector<std::string> hooks;
    TDBUpgrader upgrader(conn, "TEST", resources);
    // Records the step as "from>to", so the list shows both how often the hook ran and with which
    // versions.
    upgrader.AfterUpgrade = [&](TDBConnection&, double a, double b) {
        hooks.push_back(UpgradeScriptName(a) + ">" + UpgradeScriptName(b));
    };
    double version = 1.02;
    try {
        upgrader.Execute(version);
        // Reaching this line means that Execute did not throw, which would otherwise go unnoticed.
        ADD_FAILURE();
    } catch (const EDBUpgraderException& e) {
        EXPECT_NE(e.Message().find("table a already exists"), std::string::npos) << e.Message();
    }
    // There is one entry, for 1.02 to 1.03. The hook does not run for a step that was rolled back.
    EXPECT_EQ(hooks, std::vector<std::string>{"UPG_0102>UPG_0103"});
    EXPECT_EQ(Scalar(conn, "SELECT value FROM __dbinfo"), "1.03");
    EXPECT_EQ(Scalar(conn, "SELECT x FROM a"), "one\r\ntwo");
    EXPECT_EQ(Scalar(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name='b'"), "0");
    // The failed step has to close its transaction, or the next statements on this connection
    // would join it and be lost with it.
    EXPECT_FALSE(conn.InTransaction());

    // A version without a script runs nothing; a script without byte-order mark is refused.
    version = 1.05;
    upgrader.Execute(version);
    EXPECT_EQ(version, 1.05);
    TDBUpgrader noBom(conn, "TEST",
                      std::make_shared<TModuleResources>(ScriptResources({{"UPG_0103", "SELECT 1"}}, false)));
    // The version has to be 1.03 here so that the upgrader looks for UPG_0103, the one script it
    // was given. With another version it would find nothing to run and would not throw.
    version = 1.03;
    EXPECT_THROW(noBom.Execute(version), EDBUpgraderException);
    conn.Disconnect();
}

// Temporary tables and views are built from definitions stored in the catalogue. Creating each one
// here reveals a definition that no longer fits the schema.
TEST(TempObjects, EveryStoredDefinitionCreatesItsTableOrView) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TMainDBMgr::NewConnection("Temp");
    // The column list is compared for tables only, so the two views leave it empty. They are
    // checked through their contents further down.
    struct Case {
        const char* name;
        bool view;
        const char* columns;
    } cases[] = {
        {"registry", false, "id,name,path,signature"},
        {"active_installed", false, "id,collection_id,resource_id,valid,name,path,signature,unclocation"},
        {"wm_fontchange", false,
         "id,fullfontname,signature,family,style,italic,symbol,monospaced,weight,fonttype,wintype"},
        {"active_loaded", false, "id,fontchange_id,font_id,resource_id"},
        {"active_unknown", false, "id,fontchange_id"},
        {"install_cache", true, ""},
        {"groups", true, ""},
    };
    for (const auto& c : cases) {
        bool ok =
            c.view ? TMainDBMgr::CreateTempView(c.name, *conn) : TMainDBMgr::CreateTempTable(c.name, *conn);
        ASSERT_TRUE(ok) << c.name << ": " << conn->GetLastError();
        if (!c.view) {
            // The created object is called __temp__ plus the stored name, and the lookup is
            // limited to the temp schema so that a permanent table cannot satisfy it.
            EXPECT_EQ(
                Scalar(*conn, std::string("SELECT group_concat(name) FROM pragma_table_info('__temp__") +
                                  c.name + "', 'temp')"),
                c.columns);
        }
    }
    Exec(*conn, "INSERT INTO fonts(collection_id, installed) VALUES(1, 'Y')");
    Exec(*conn, "INSERT INTO fonts_data(fonttype_id, fullfontname, version) VALUES(2, 'Sans', 1.5)");
    Exec(*conn,
         "INSERT INTO active_unknown(fullfontname, signature, family_id, family, style, italic, symbol, "
         "monospaced, weight, fonttype, wintype) VALUES('Other', 0, 0, 'O', 'R', 'N', 'N', 'N', 400, 3, 4)");
    // The view joins two sources. The catalogue font appears with its own id and as installed, and
    // the unknown active font appears with -1 as its id, type and resource and as loaded. The
    // quoted name with parentheses is the column's actual name, not a call.
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(c, ';') FROM (SELECT id || ',' || fonttype_id || ',' || "
                            "installed || ',' || loaded || ',' || ifnull(resource_id, '-') || ',' || "
                            "\"upper(D.fullfontname)\" AS c FROM __temp__install_cache)"),
              "1,2,Y,N,-,SANS;-1,-1,N,Y,-1,OTHER");
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(id || ':' || rcount) FROM __temp__groups"), "0:0");
    EXPECT_FALSE(TMainDBMgr::CreateTempTable("nothing", *conn));
    // 'registry' is stored as a table, so asking for it as a view fails: the kind has to match as
    // well as the name.
    EXPECT_FALSE(TMainDBMgr::CreateTempView("registry", *conn));
    conn->Disconnect();
}

// The catalogue keeps many derived values through triggers, without help from the calling code.
// The sections below share one connection and build on the rows left by earlier ones, so their
// order matters.
TEST(Catalogue, TriggersKeepDerivedValues) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TMainDBMgr::NewConnection("Triggers");
    // A font gets its user data row, its data row its id, and the collection counter follows.
    Exec(*conn, "INSERT INTO fonts(collection_id) VALUES(7)");
    // No font_id is given. The trigger fills in the font inserted just before, so a font and its
    // data row have to be written in pairs, as here.
    Exec(*conn, "INSERT INTO fonts_data(fonttype_id, fullfontname) VALUES(2, 'A')");
    Exec(*conn, "INSERT INTO fonts(collection_id) VALUES(8)");
    Exec(*conn, "INSERT INTO fonts_data(fonttype_id, fullfontname) VALUES(2, 'B')");
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(font_id || fullfontname) FROM fonts_data"), "1A,2B");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM fonts_userdata"), "2");
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='collection_id'"), "8");
    Exec(*conn, "DELETE FROM fonts_data");
    Exec(*conn, "DELETE FROM fonts_userdata");
    Exec(*conn, "DELETE FROM fonts");
    // Deleting the fonts does not lower the counter, so it still holds the highest collection id
    // that was used.
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='collection_id'"), "8");

    // Installed or loaded changes are counted; other changes are not.
    Exec(*conn, "INSERT INTO fonts(collection_id) VALUES(9)");
    Exec(*conn, "UPDATE fonts SET available='N'");
    // The time of use is reduced to 0 or 1 by the comparison, because its exact value depends on
    // when the test runs.
    EXPECT_EQ(Scalar(*conn, "SELECT changes || ',' || (used > 0) FROM fonts"), "0,0");
    Exec(*conn, "UPDATE fonts SET installed='Y'");
    EXPECT_EQ(Scalar(*conn, "SELECT changes || ',' || (used > 0) FROM fonts"), "1,1");

    // A folder that is gone or unreachable takes its files with it; "Y" changes nothing.
    Exec(*conn, "INSERT INTO resource_paths(parent_id, folder, folder_upname, path, path_upname) VALUES(0, "
                "'f', 'F', '/f/', '/F/')");
    // last_insert_rowid() refers to the folder inserted by the statement directly before, so
    // nothing may be inserted between the two.
    Exec(*conn, "INSERT INTO resources(collection_id, signature1, signature2, signature3, file_name, "
                "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) "
                "VALUES(9, '', 0, 0, 'a', '.ttf', 'A.TTF', last_insert_rowid(), 1, 0, 0)");
    Exec(*conn, "UPDATE resource_paths SET available='Y' WHERE folder='f'");
    EXPECT_EQ(Scalar(*conn, "SELECT available FROM resources"), "Y");
    Exec(*conn, "UPDATE resource_paths SET available='?' WHERE folder='f'");
    EXPECT_EQ(Scalar(*conn, "SELECT available FROM resources"), "N");

    // An installed record moved to another resource makes the font installed from it.
    Exec(*conn, "UPDATE fonts SET installed='N', resource_id=NULL");
    // The record starts with resource 0, so the update that follows is a real change of resource
    // and fires the trigger under test.
    Exec(*conn, "INSERT INTO active_installed(font_id, resource_id) VALUES((SELECT id FROM fonts), 0)");
    Exec(*conn, "UPDATE active_installed SET resource_id=(SELECT id FROM resources)");
    EXPECT_EQ(Scalar(*conn, "SELECT installed || resource_id FROM fonts"),
              "Y" + Scalar(*conn, "SELECT id FROM resources"));

    // Ignored collections come back when their row goes.
    Exec(*conn, "UPDATE fonts SET available='N'");
    Exec(*conn, "INSERT INTO fonts_ignored(collection_id, description, fonttype_id, signature1, signature2, "
                "original_size) VALUES(9, 'x', 2, '', 0, 0)");
    Exec(*conn, "DELETE FROM fonts_ignored");
    EXPECT_EQ(Scalar(*conn, "SELECT available FROM fonts"), "Y");

    // The vendors known from the upgrade steps, among them the free editors' and libraries' tags
    // that common fonts carry (DejaVu's "PfEd").
    EXPECT_EQ(Scalar(*conn, "SELECT name FROM foundries_known WHERE tag='PfEd'"), "FontForge");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM foundries_known WHERE origin=0"), "68");
    // The join gives the same number as the table alone, so no built-in vendor lacks its foundry
    // row.
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM foundries_known K JOIN foundries F ON F.id = K.foundry_id"),
              "68");

    // Known foundries bring and rename their foundry row; a second signature is refused.
    Exec(*conn, "INSERT INTO foundries_known(signature, tag, name, process, origin) VALUES(1414548033, "
                "'AJPT', 'Old', 'N', 0)");
    Exec(*conn, "UPDATE foundries_known SET name='New' WHERE signature=1414548033");
    EXPECT_EQ(Scalar(*conn, "SELECT F.name FROM foundries F JOIN foundries_known K ON K.foundry_id = F.id "
                            "WHERE K.signature=1414548033"),
              "New");
    // Query is called directly because its failure is the expected result here.
    EXPECT_FALSE(conn->Query("INSERT INTO foundries_known(signature, tag, name, process, origin) "
                             "VALUES(1414548033, 'AJPT', 'Dup', 'N', 0)"));
    // With OR IGNORE the same duplicate is skipped without an error, and the existing row keeps
    // its name.
    Exec(*conn, "INSERT OR IGNORE INTO foundries_known(signature, tag, name, process, origin) "
                "VALUES(1414548033, 'AJPT', 'Dup', 'N', 0)");
    EXPECT_EQ(Scalar(*conn, "SELECT name FROM foundries_known WHERE signature=1414548033"), "New");

    // Group counts follow memberships; tags on a font are kept once.
    Exec(*conn, "INSERT INTO groups(name, tree_l, tree_r) VALUES('g', 1, 2)");
    Exec(*conn, "INSERT OR IGNORE INTO groups_fonts(group_id, font_id) VALUES((SELECT id FROM groups WHERE "
                "name='g'), 3)");
    Exec(*conn, "INSERT OR IGNORE INTO groups_fonts(group_id, font_id) VALUES((SELECT id FROM groups WHERE "
                "name='g'), 3)");
    // The second insert is ignored as a duplicate and so must not raise the count to 2.
    EXPECT_EQ(Scalar(*conn, "SELECT count FROM groups WHERE name='g'"), "1");
    Exec(*conn, "INSERT OR IGNORE INTO tags_fonts(tag_id, font_id) VALUES(1, 3)");
    Exec(*conn, "INSERT OR IGNORE INTO tags_fonts(tag_id, font_id) VALUES(1, 3)");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM tags_fonts"), "1");
    conn->Disconnect();
}

// The vault file's counters follow its file rows. The space used includes the header in front of
// the data: from 100 to 150 is 50 bytes, and with the 1000 bytes of content this makes 1050.
// Deleting the row takes both counters back to 0.
TEST(Vault, FileRowsKeepTheirArchiveCounts) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TVaultDBMgr::NewConnection("Vault");
    Exec(*conn, "INSERT INTO datafiles(name) VALUES('vault000.vlt')");
    Exec(*conn, "INSERT INTO files(datafile_id, header_offset, file_offset, internal_name, original_name, "
                "file_size) VALUES(1, 100, 150, 'a', 'a.ttf', 1000)");
    EXPECT_EQ(Scalar(*conn, "SELECT file_count || ',' || sizeused FROM datafiles"), "1,1050");
    Exec(*conn, "DELETE FROM files");
    EXPECT_EQ(Scalar(*conn, "SELECT file_count || ',' || sizeused FROM datafiles"), "0,0");
    conn->Disconnect();
}

// One font was used a second after the start of the day and one a second before it, so the
// boundary itself is tested. SQLite's 'now' is in UTC, so midnight here is UTC midnight.
TEST(Views, UsedTodaySelectsFontsUsedSinceMidnight) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TViewDBMgr::NewConnection("Views");
    Exec(*conn, "INSERT INTO fonts.fonts(collection_id, used) VALUES(1, CAST(strftime('%s', 'now', 'start of "
                "day') AS INTEGER) + 1)");
    Exec(*conn, "INSERT INTO fonts.fonts(collection_id, used) VALUES(2, CAST(strftime('%s', 'now', 'start of "
                "day') AS INTEGER) - 1)");
    // The view's SQL is stored as text in the views database. The percent signs belong to its
    // name, since the comparison is an equality and not a pattern.
    std::string query = Scalar(*conn, "SELECT query FROM views WHERE name='%usedtoday%'");
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(font_id) FROM (" + query + ")"), "1");
    conn->Disconnect();
}

// Catalogue and vault carry the same signature, and a passing check replaces it in both files. A
// copy of one file put back later therefore no longer matches the other.
TEST(Signatures, FreshPairPassesAndAnOldCopyFails) {
    service::testing::TDatabaseRoot root;
    root.Start();
    {
        auto conn = TMainDBMgr::NewConnection("T");
        std::string signature = Scalar(*conn, "SELECT value FROM system WHERE name='signature'");
        EXPECT_NE(signature, "0");
        EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='sigid'"), "1");
        conn->Disconnect();
        auto vault = TVaultDBMgr::NewConnection("T");
        EXPECT_EQ(Scalar(*vault, "SELECT value FROM system WHERE name='signature'"), signature);
        vault->Disconnect();
    }
    // The copy is taken after both connections are closed and before the next check, so it holds a
    // complete vault with the pair that is valid at this moment.
    std::filesystem::copy_file(TVaultDBMgr::Path(), root / "vault-before.vlt");
    // This call is needed for more than its result: it renews the pair, which makes the saved copy
    // out of date.
    EXPECT_TRUE(TSignatureChecker().SignaturesValid());
    std::filesystem::copy_file(root / "vault-before.vlt", TVaultDBMgr::Path(),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(TSignatureChecker().SignaturesValid());
    std::string error;
    EXPECT_FALSE(RunDatabaseStartupChecks(error));
    EXPECT_EQ(error, "Main database and vault signatures do not match or are invalid");
}

// A first signature is written only if the two files fit together. The databases are created
// directly and not through Start(), so the pair is still unset when the check first runs.
TEST(Signatures, NewPairNeedsTheVaultToCoverTheCatalogueAndBothRows) {
    service::testing::TDatabaseRoot root;
    std::string error;
    ASSERT_TRUE(TMainDBMgr::CreateDatabase(error)) << error;
    ASSERT_TRUE(TVaultDBMgr::CreateDatabase(error)) << error;
    {
        auto conn = TMainDBMgr::NewConnection("T");
        Exec(*conn, "INSERT INTO fonts(collection_id, vault_id) VALUES(1, 7)");
        conn->Disconnect();
        auto vault = TVaultDBMgr::NewConnection("T");
        // Five entries get the ids 1 to 5, while the catalogue's font refers to vault id 7, which
        // the vault does not reach.
        for (int i = 0; i < 5; ++i)
            Exec(*vault, "INSERT INTO entries(numfiles, startindex) VALUES(1, 1)");
        vault->Disconnect();
    }
    EXPECT_FALSE(TSignatureChecker().SignaturesValid());
    auto conn = TMainDBMgr::NewConnection("T");
    // The refused check must leave the catalogue unsigned, or a later check could find half a
    // pair.
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='signature'"), "0");
    // Moving the font to vault id 5 removes the first obstacle, so the failure below comes from
    // the missing sigid row alone.
    Exec(*conn, "UPDATE fonts SET vault_id=5");
    conn->Disconnect();
    auto vault = TVaultDBMgr::NewConnection("T");
    Exec(*vault, "DELETE FROM system WHERE name='sigid'");
    vault->Disconnect();
    EXPECT_FALSE(TSignatureChecker().SignaturesValid());
}

TEST(Catalogue, WriterKilledMidBatchLeavesTheLastCommit) {
    service::testing::TDatabaseRoot root;
    root.Start();
    {
        // One committed font is the state to return to. The connection is closed before the fork
        // because an SQLite connection must not be carried into a child process.
        auto conn = TMainDBMgr::NewConnection("Before");
        Exec(*conn, "INSERT INTO fonts(collection_id) VALUES(1)");
        conn->Disconnect();
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A writer that dies inside its transaction, after part of a batch reached the file.
        auto conn = TMainDBMgr::NewConnection("Doomed");
        conn->Query("PRAGMA cache_size=5"); // a small cache spills the batch into the file early
        conn->TransactionBegin();
        // The collection ids run from 2 to 5001, so the trigger also raises the collection counter
        // inside the unfinished transaction.
        for (int i = 0; i < 5000; ++i)
            conn->Query("INSERT INTO fonts(collection_id) VALUES(%d)", {i + 2});
        // _exit ends the process without running destructors or exit handlers. The transaction is
        // neither committed nor rolled back, its journal stays on disk, and the child does not go
        // on to run the parent's tests.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // The first connection after the crash finds the leftover journal and restores the old pages
    // from it. The font count and the counter kept by the trigger must both be back at 1.
    auto conn = TMainDBMgr::NewConnection("After");
    EXPECT_EQ(Scalar(*conn, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Scalar(*conn, "SELECT COUNT(*) FROM fonts"), "1");
    EXPECT_EQ(Scalar(*conn, "SELECT value FROM system WHERE name='collection_id'"), "1");
    conn->Disconnect();
}

// Stores one definition in compressed form and one with flags the reader does not accept. The
// first has to produce a usable table, the second has to fail without creating one.
TEST(TempObjects, CompressedDefinitionsAreReadAndEncipheredOnesRefused) {
    service::testing::TDatabaseRoot root;
    root.Start();
    auto conn = TMainDBMgr::NewConnection("Temp");
    std::string text = foundation::Utf8ToUtf16LEBytes("id INTEGER PRIMARY KEY, packed TEXT");
    // compressBound gives the largest size the result can have. The variable goes in as the
    // buffer's capacity and comes back as the length actually used, to which the string is then
    // cut.
    uLongf size = compressBound(uLong(text.size()));
    std::string packed(size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size,
                       reinterpret_cast<const Bytef*>(text.data()), uLong(text.size())),
              Z_OK);
    packed.resize(size);
    TDBQuery* insert = conn->NewQuery();
    ASSERT_TRUE(insert->Prepare("INSERT INTO __temp(name, type, flags, value) VALUES('packed', 'T', 1, ?)"));
    // The compressed bytes can contain zeros and are not valid text, so they are bound as a blob
    // and not written into the statement.
    ASSERT_TRUE(insert->BindBlob(packed.data(), int32_t(packed.size())));
    ASSERT_TRUE(insert->Execute(nullptr));
    // The query came from NewQuery as a plain pointer that the test has to delete, and this
    // happens before the connection is used for the next step.
    delete insert;
    ASSERT_TRUE(TMainDBMgr::CreateTempTable("packed", *conn)) << conn->GetLastError();
    EXPECT_EQ(Scalar(*conn, "SELECT group_concat(name) FROM pragma_table_info('__temp__packed', 'temp')"),
              "id,packed");
    Exec(*conn, "INSERT INTO __temp(name, type, flags, value) VALUES('secret', 'T', 3, 'AAAA')");
    EXPECT_FALSE(TMainDBMgr::CreateTempTable("secret", *conn));
    conn->Disconnect();
}
