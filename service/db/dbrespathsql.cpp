#include "service/db/dbrespathsql.h"

#include "service/db/filesystem.h"

namespace service {

TDBResPathSQL::TDBResPathSQL(TDBConnection& aConnection)
    : fDBConn(aConnection), fSelectPath(aConnection.NewQuery()), fSelectRoot(aConnection.NewQuery()),
      fInsertPath(aConnection.NewQuery()), fSharedRes(aConnection.NewResultSet()) {
    if (!fSelectPath->Prepare(
            "SELECT id FROM resource_paths WHERE parent_id = :parent_id AND folder_upname = :folder_upname"))
        Raise("Create: Failed to prepare query fSelectPath");
    if (!fSelectRoot->Prepare(
            "SELECT id FROM resource_paths WHERE parent_id IS NULL AND folder_upname = :folder_upname"))
        Raise("Create: Failed to prepare query fSelectRoot");
    if (!fInsertPath->Prepare(
            "INSERT INTO resource_paths (parent_id, folder, folder_upname, path, path_upname, touched, "
            "tree_l, tree_r, flags_1) VALUES (:parent_id, :folder, :folder_upname, :path, :path_upname, "
            ":touched, :tree_l, :tree_r, :flags_1)"))
        Raise("Create: Failed to prepare query fInsertPath");
}

TDBResPathSQL::~TDBResPathSQL() {
    fSharedRes.reset();
    delete fSelectPath;
    delete fSelectRoot;
    delete fInsertPath;
}

std::vector<std::string> TDBResPathSQL::Components(const std::string& aPath) const {
    std::vector<std::string> list;
    SplitPath(aPath, list);
    return list;
}

bool TDBResPathSQL::Lookup(int64_t aParentId, const std::string& aName, int64_t& aId) {
    fSelectPath->Reset();
    if (!fSelectPath->BindInt64(aParentId) ||
        !fSelectPath->BindText(std::string_view(foundation::AnsiUpperCase(aName))) ||
        !fSelectPath->Execute(fSharedRes.get()))
        RaiseFmt("MakePath: Failed to select path: %s", {fDBConn.GetLastError()});
    TDBRow* row;
    if (!fSharedRes->FetchRow(row)) return false;
    aId = row->GetFieldByIndex(0)->GetAsInt64();
    return true;
}

bool TDBResPathSQL::FindFullPath(const std::string& aPath, int64_t& aPathId) {
    aPathId = 0;
    std::vector<std::string> components = Components(aPath);
    if (components.empty()) return false;
    int64_t current = 0;
    for (const std::string& name : components) {
        int64_t id;
        if (!Lookup(current, name, id)) return false;
        current = id;
        aPathId = id;
    }
    return true;
}

int64_t TDBResPathSQL::Ensure(int64_t aParentId, const std::string& aFullPath, const std::string& aName,
                              int64_t aTouched, bool& aNew) {
    aNew = false;
    int64_t id;
    if (Lookup(aParentId, aName, id)) {
        if (aTouched != 0)
            fDBConn.Query(
                "UPDATE resource_paths SET touched=%d, available=\"Y\", flags_1=flags_1 | 1 WHERE id=%d",
                {aTouched, id});
        return id;
    }
    std::unique_ptr<TDBResultSet> parent = fDBConn.NewResultSet();
    if (!fDBConn.Query("SELECT tree_r FROM resource_paths WHERE id=%d", {aParentId}, parent.get()))
        RaiseFmt("Query failed: %s", {fDBConn.GetLastError()});
    TDBRow* row;
    if (!parent->FetchRow(row)) return 0;
    int64_t right = row->GetFieldByIndex(0)->GetAsInt64();
    // Opens a gap of two at the end of the parent's range; every enclosing range grows by two.
    fDBConn.Query("UPDATE resource_paths SET tree_l=tree_l + 2 WHERE tree_l >= %d", {right});
    fDBConn.Query("UPDATE resource_paths SET tree_r=tree_r + 2 WHERE tree_r >= %d", {right});
    fInsertPath->Reset();
    bool ok = fInsertPath->BindInt64(aParentId) && fInsertPath->BindText(std::string_view(aName)) &&
              fInsertPath->BindText(std::string_view(foundation::AnsiUpperCase(aName))) &&
              fInsertPath->BindText(std::string_view(aFullPath)) &&
              fInsertPath->BindText(std::string_view(foundation::AnsiUpperCase(aFullPath))) &&
              fInsertPath->BindInt64(aTouched) && fInsertPath->BindInt64(right) &&
              fInsertPath->BindInt64(right + 1) && fInsertPath->BindInteger(1) &&
              fInsertPath->Execute(nullptr);
    if (!ok) RaiseFmt("MakePath: Failed to insert new path : %s", {fDBConn.GetLastError()});
    aNew = true;
    return fDBConn.LastInsertID();
}

int64_t TDBResPathSQL::MakeFullPath(const std::string& aPath, int64_t& aParentId, bool& aNewPath,
                                    int64_t aTouched) {
    aParentId = 0;
    aNewPath = false;
    std::vector<std::string> components = Components(aPath);
    if (components.empty()) {
        LogWarning("TFontLocator.MakeFullPath: SplitPath fails with path [%s]", {aPath});
        components.emplace_back();
    }
    std::string full;
    int64_t current = 0;
    for (const std::string& name : components) {
        full += name;
        if (full.empty() || full.back() != '/') full += '/';
        aParentId = current;
        bool created;
        current = Ensure(aParentId, full, name, aTouched, created);
        if (created) aNewPath = true;
    }
    return current;
}

} // namespace service
