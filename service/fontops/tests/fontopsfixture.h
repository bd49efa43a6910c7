// A machine root with the catalogue, a "DBMain" synchroniser and helpers that put fonts, files
// and active rows into the catalogue.
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/tests/dbfixture.h"

#include "foundation/threadex.h"

#include <gtest/gtest.h>

namespace fontopstest {

using namespace service;
using service::testing::Exec;
using service::testing::Scalar;

class TCatalogue {
public:
    TCatalogue() {
        fRoot.Start();
        fSync = foundation::TThreadEx::Create<TMREWSynchronizer>("DBMain");
        fSync->Start();
        fConn = TMainDBMgr::NewConnection("FontOpsTest");
    }
    // Teardown runs against the order of construction: the connection closes and is freed, then
    // the synchroniser, and fRoot, declared first, is destroyed last, so the root outlives both.
    ~TCatalogue() {
        fConn->Disconnect();
        fConn.reset();
        fSync.reset();
    }
    TMREWSynchronizer& Sync() { return *fSync; }
    TSQLite3Connection& Conn() { return *fConn; }
    const std::string& Root() const { return fRoot.Path(); }
    std::string Value(const std::string& aSQL) { return Scalar(*fConn, aSQL); }
    void Run(const std::string& aSQL) { Exec(*fConn, aSQL); }

    // A folder row for a path ending in "/"; its id.
    int Folder(const std::string& aPath) {
        Run("INSERT INTO resource_paths(parent_id, folder, folder_upname, path, path_upname) VALUES(0, 'f', "
            "'F', '" +
            aPath + "', upper('" + aPath + "'))");
        // SQLite keeps the last row id per connection, so the insert and this query must both go
        // through fConn with no other insert between them.
        return std::stoi(Value("SELECT last_insert_rowid()"));
    }
    // A file of a collection; its resource id.
    int File(int aCollection, int aFolder, const std::string& aName, const std::string& aExt,
             int aParent = -1) {
        // The full name is stored upper-cased, so "ab" and ".ttc" give "AB.TTC". Size, times and
        // signatures are the same for each file, so tests can't tell files apart by them. aParent
        // ties a second file to its first, as a .pfb to its .pfm.
        Run("INSERT INTO resources(collection_id, signature1, signature2, signature3, parent_id, file_name, "
            "file_extension, file_full_name, file_path_id, file_size, file_created, file_modified) VALUES(" +
            std::to_string(aCollection) + ", 'sig', 7, 0, " + std::to_string(aParent) + ", '" + aName +
            "', '" + aExt + "', upper('" + aName + aExt + "'), " + std::to_string(aFolder) + ", 10, 0, 0)");
        return std::stoi(Value("SELECT last_insert_rowid()"));
    }
    // A font of a collection with its data row; its id.
    int Font(int aCollection, const std::string& aFullName, int aType = 1, int aResource = 0,
             const std::string& aPostName = "", double aVersion = 1.0) {
        // An aResource of 0 or less is written as NULL, so the font has no resource instead of one
        // with id 0.
        Run("INSERT INTO fonts(collection_id, resource_id) VALUES(" + std::to_string(aCollection) + ", " +
            (aResource > 0 ? std::to_string(aResource) : "NULL") + ")");
        // Read before the next insert, because adding the fonts_data row can change the last row
        // id.
        int id = std::stoi(Value("SELECT last_insert_rowid()"));
        Run("INSERT INTO fonts_data(font_id, fonttype_id, fullfontname, postscriptname, version, signature1) "
            "VALUES(" +
            std::to_string(id) + ", " + std::to_string(aType) + ", '" + aFullName + "', '" + aPostName +
            "', " + std::to_string(aVersion) + ", 'sig')");
        return id;
    }

private:
    service::testing::TDatabaseRoot fRoot;
    foundation::TThreadExPtr<TMREWSynchronizer> fSync;
    std::unique_ptr<TSQLite3Connection> fConn;
};

} // namespace fontopstest
