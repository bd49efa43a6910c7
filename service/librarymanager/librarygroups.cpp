// Groups built from a library entry's folder tree: the one-off copy into plain groups, and the
// linked groups kept in step with the folders while the entry is indexed. All run on the worker
// thread inside its write turn.
#include "service/librarymanager/libraryworker.h"

#include "service/library/changenotifier.h"
#include "service/librarymanager/libraryrows.h"

namespace service {

namespace {

// Largest int32_t, used as the open upper end of a range: "BETWEEN x AND kMaxBound" selects each
// bound from x upwards.
constexpr int32_t kMaxBound = 2147483647;

} // namespace

// Groups form a nested set: a group's descendants have their tree_l between its own tree_l and
// tree_r. The arguments must be the current bounds of one group; that group and all below it go,
// and the numbers after it close up. Bounds read before this call may be stale afterwards.
void TLibraryWorker::DeleteGroupTree(TSQLite3Connection& aConn, int32_t aTreeL, int32_t aTreeR) {
    // Deleting 4 to 7 gives a width of 4: a later group at 8 to 9 moves to 4 to 5, and a parent at
    // 1 to 10 keeps its left bound and shrinks to 1 to 6.
    const int32_t width = aTreeR - aTreeL + 1;
    // The delete has to run before the shifts. Once shifted, the group from 8 to 9 would have its
    // tree_l inside 4 to 7 and be deleted as well.
    if (!aConn.Query("DELETE FROM groups WHERE tree_l BETWEEN %d AND %d", {aTreeL, aTreeR}) ||
        !aConn.Query("UPDATE groups SET tree_l = tree_l + %d WHERE tree_l BETWEEN %d AND %d",
                     {-width, aTreeR, kMaxBound}) ||
        !aConn.Query("UPDATE groups SET tree_r = tree_r + %d WHERE tree_r BETWEEN %d AND %d",
                     {-width, aTreeR, kMaxBound}))
        RaiseFmt("Query failed: %s", {aConn.GetLastError()});
}

// Reads a group's bounds fresh from the table, since each insert or delete elsewhere in the tree
// can move them. Returns false and leaves both outputs unset when no group has this id, so a
// caller must test the result before using them.
bool TLibraryWorker::GroupBounds(int64_t aGroup, int32_t& aTreeL, int32_t& aTreeR) {
    std::unique_ptr<TDBResultSet> result = fWorkerDBConn->NewResultSet();
    if (!fWorkerDBConn->Query("SELECT tree_l, tree_r FROM groups WHERE id=%d", {aGroup}, result.get()))
        RaiseFmt("Query failed: %s", {fWorkerDBConn->GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row)) return false;
    const TTreeRange range = TTreeRange::Read(*result, *row);
    aTreeL = range.Left;
    aTreeR = range.Right;
    return true;
}

// Adds a group for folder aResPath as the last child of aParent and returns its id. A linked group
// stores the folder's id and starts without fonts or children; EnsureFolderGroup and
// SyncGroupFonts supply those. A plain copy takes the fonts at once and recurses into the
// subfolders. Returns -1, with the tree untouched, when a plain copy has nothing available to
// show.
int64_t TLibraryWorker::WorkerAddGroupByResourcePath(int64_t aParent, int32_t aResPath,
                                                     const std::string& aName, bool aLinked) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    TDBRow* row;
    if (!aLinked) {
        // A plain copy leaves out folders with no available font anywhere below them.
        if (!conn.Query("SELECT id FROM resources WHERE file_path_id=%d AND available=\"Y\" LIMIT 1",
                        {aResPath}, result.get()))
            RaiseFmt("Query error: %s", {conn.GetLastError()});
        // The folder's own files are tried first; the search of the whole subtree runs only when
        // they yield nothing.
        if (!result->FetchRow(row)) {
            if (!conn.Query("SELECT tree_l, tree_r FROM resource_paths WHERE id=%d LIMIT 1", {aResPath},
                            result.get()))
                RaiseFmt("Query error: %s", {conn.GetLastError()});
            if (!result->FetchRow(row)) return -1;
            const TTreeRange folder = TTreeRange::Read(*result, *row);
            if (!conn.Query("SELECT R.id FROM resources R WHERE R.available = 'Y' AND R.file_path_id IN "
                            "(SELECT P.id FROM resource_paths P WHERE P.tree_l BETWEEN %d AND %d AND "
                            "P.available = 'Y') LIMIT 1",
                            {folder.Left, folder.Right}, result.get()))
                RaiseFmt("Query error: %s", {conn.GetLastError()});
            if (!result->FetchRow(row)) return -1;
        }
    }
    std::unique_ptr<TDBQuery> parent(
        conn.NewPreparedQuery("SELECT tree_l, tree_r, parent_id FROM groups WHERE id = :id"));
    if (!parent) RaiseFmt("Failed to prepare query: %s", {conn.GetLastError()});
    parent->BindInt64(aParent);
    // The parent row must exist, also for parent 0, which the top-level calls pass: a missing row
    // raises here instead of leaving a group outside the tree.
    if (!parent->Execute(result.get()) || !result->FetchRow(row))
        RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    // Read on each call rather than handed down, because each group added before has widened its
    // ancestors.
    const int32_t right = TTreeRange::Read(*result, *row).Right;
    // Opens a gap of two numbers at the parent's right bound. With a parent at 1 to 6, its right
    // bound becomes 8 and the new group takes 6 and 7, after the existing children.
    for (const char* sql :
         {"UPDATE groups SET tree_l = tree_l + :amount WHERE tree_l BETWEEN :left AND :right",
          "UPDATE groups SET tree_r = tree_r + :amount WHERE tree_r BETWEEN :left AND :right"}) {
        std::unique_ptr<TDBQuery> gap(conn.NewPreparedQuery(sql));
        if (!gap) RaiseFmt("Failed to update tree bounds left: %s", {conn.GetLastError()});
        // Values are bound in the order the names appear in the statement: amount, left, right.
        gap->BindInteger(2);
        gap->BindInteger(right);
        gap->BindInteger(kMaxBound);
        if (!gap->Execute(nullptr)) RaiseFmt("Failed to update tree bounds left: %s", {conn.GetLastError()});
    }
    std::unique_ptr<TDBQuery> insert(conn.NewPreparedQuery(
        "INSERT INTO groups (tree_l, tree_r, name, comment, icon, count, resource_paths_id, parent_id) "
        "VALUES (?, ?, ?, '', 0, 0, ?, ?)"));
    if (!insert) RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    insert->BindInteger(right);
    insert->BindInteger(right + 1);
    insert->BindText(aName);
    // The folder id is what the sync methods search for. A plain copy stores NULL, so they do not
    // find it and it stays as it was made.
    if (aLinked)
        insert->BindInteger(aResPath);
    else
        insert->BindNull();
    insert->BindInt64(aParent);
    if (!insert->Execute(nullptr)) RaiseFmt("Failed to execute query: %s", {conn.GetLastError()});
    const int64_t id = conn.LastInsertID();
    if (!aLinked) {
        fAddFontsToGrp->BindInt64(id);
        fAddFontsToGrp->BindInteger(aResPath);
        if (!fAddFontsToGrp->Execute(nullptr)) RaiseFmt("Query failed: %s", {conn.GetLastError()});
        // Each level of the recursion needs its own result set: the call below runs fSelParent
        // again while this loop still has rows to walk.
        std::unique_ptr<TDBResultSet> children = conn.NewResultSet();
        fSelParent->BindInteger(aResPath);
        if (!fSelParent->Execute(children.get())) RaiseFmt("Query failed: %s", {conn.GetLastError()});
        while (children->FetchRow(row)) {
            const TFolderRow child = TFolderRow::Read(ColumnsOf<TFolderRow::TColumns>(*children), *row);
            // The result is not needed: -1 only means that this subfolder had no available font
            // and got no group.
            WorkerAddGroupByResourcePath(id, child.Id, child.Folder, false);
        }
    }
    return id;
}

// Copies the entry's whole folder tree into plain groups at the top level. Does nothing when the
// query finds no folder for the entry, or while a refresh of it is requested.
void TLibraryWorker::CreateGroupsFromEntry(int32_t aIndex) {
    std::unique_ptr<TDBResultSet> result = fWorkerDBConn->NewResultSet();
    fSelResPathId->BindInteger(aIndex);
    if (!fSelResPathId->Execute(result.get())) RaiseFmt("Query failed : %s", {fWorkerDBConn->GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row)) return;
    const TEntryFolderRow entry = TEntryFolderRow::Read(*result, *row);
    if (entry.Flags & LIB_FLAG_REFRESH_REQUESTED) return;
    WorkerAddGroupByResourcePath(0, entry.Root.Id, entry.Root.Folder, false);
    BroadcastGroupChange(0, 0);
}

// Brings the linked groups of one entry in line with its last scan. flags_1 holds the marks of the
// scan and the low three bits of flags_2 those already followed, so only folders where the two
// differ are visited. Ends silently when the entry has no folder.
void TLibraryWorker::SyncEntryGroups(int32_t aIndex) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    if (!conn.Query("SELECT P.tree_l, P.tree_r, P.id, L.group_id FROM library L, resource_paths P "
                    "WHERE L.id = %d AND P.id = L.resource_paths_id AND P.id <> 0",
                    {aIndex}, result.get()))
        RaiseFmt("Query error: %s", {conn.GetLastError()});
    TDBRow* row;
    if (!result->FetchRow(row)) return;
    const TEntryRootRow entry = TEntryRootRow::Read(*result, *row);
    // These are bounds in resource_paths. Groups are numbered separately, so they must not be used
    // on the groups table.
    const int32_t treeL = entry.Range.Left;
    const int32_t treeR = entry.Range.Right;
    const int32_t rootResPath = entry.ResPathId;
    int64_t rootGroup = entry.GroupId;

    // Parents before children, the entry's own folder first.
    std::unique_ptr<TDBResultSet> folders = conn.NewResultSet();
    // The order by tree_l matters: EnsureFolderGroup hangs a group below that of the parent
    // folder, which must exist by then. Rows with bit 8 in flags_2, set by DetectDeletedFolders,
    // are left out.
    if (!conn.Query(
            "SELECT id, flags_1, flags_2, tree_l, tree_r, folder FROM resource_paths WHERE tree_l BETWEEN "
            "%d AND %d AND flags_1 <> (flags_2 & 7) AND (flags_2 & 8) = 0 ORDER BY tree_l",
            {treeL, treeR}, folders.get()))
        RaiseFmt("Query error: %s", {conn.GetLastError()});
    bool changed = false;
    while (folders->FetchRow(row)) {
        changed = true;
        const TFolderMarksRow folder =
            TFolderMarksRow::Read(ColumnsOf<TFolderMarksRow::TColumns>(*folders), *row);
        const int32_t id = folder.Id;
        const int32_t f1 = folder.Marks;
        int32_t f2 = folder.Followed;
        // Bit 1 comes first because it may create the root group and set rootGroup, which the next
        // two steps use. With marks 5 and followed 1, only the step for bit 4 runs and followed
        // becomes 5.
        if ((f1 & 1) && !(f2 & 1)) {
            EnsureFolderGroup(id, aIndex, rootResPath, rootGroup, folder.Folder);
            f2 |= 1;
        }
        if ((f1 & 2) && !(f2 & 2)) {
            if (rootGroup == -1)
                Raise("Root group not created yet, and current item has wrong resource path id! (0x02)");
            DetectDeletedFolders(id, rootGroup);
            f2 |= 2;
        }
        if ((f1 & 4) && !(f2 & 4)) {
            CheckRemovedFiles(id, rootGroup);
            f2 |= 4;
        }
        // Recorded after the steps have run: if one of them raises, this line is not reached and
        // the folder's marks are not noted as followed.
        conn.Query("UPDATE resource_paths SET flags_2 = %d WHERE id = %d", {f2, id});
    }
    bool added = false;
    // Runs after the loop, when new groups exist to receive fonts and files gone from disk are
    // already marked unavailable.
    SyncGroupFonts(treeL, treeR, rootGroup, added);
    if (added) changed = true;
    if (changed) BroadcastGroupChange(uint32_t(-1), 0);
}

// Makes sure the folder has a linked group below the entry's root group. An aRootGroup of -1 means
// the entry has none yet; the group made then becomes the root and is handed back through the
// reference, so that later folders in the same run find it.
void TLibraryWorker::EnsureFolderGroup(int32_t aResPath, int32_t aIndex, int32_t aRootResPath,
                                       int64_t& aRootGroup, const std::string& aName) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    if (aRootGroup == -1) {
        if (aResPath != aRootResPath) {
            if (aRootResPath != 0)
                Raise("Root group not created yet, and current item has wrong resource path id! (0x01)");
            if (!conn.Query("UPDATE library SET resource_paths_id = %d WHERE id=%d", {aResPath, aIndex}))
                RaiseFmt("Query failed: %s", {conn.GetLastError()});
        }
        LogString("Root group not found!, library entry indexing for first time? Creating!");
        aRootGroup = WorkerAddGroupByResourcePath(0, aResPath, aName, true);
        // Stored with the entry so that the next sync starts from this group instead of creating
        // another.
        conn.Query("UPDATE library SET group_id=%d WHERE id=%d", {aRootGroup, aIndex});
        return;
    }
    int32_t treeL, treeR;
    if (!GroupBounds(aRootGroup, treeL, treeR)) return;
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    // The search stays inside the root group's bounds, so a group linked to the same folder
    // elsewhere in the tree does not count.
    if (!conn.Query("SELECT id FROM groups WHERE tree_l BETWEEN %d AND %d AND resource_paths_id=%d",
                    {treeL, treeR, aResPath}, result.get()))
        RaiseFmt("Query failed: %s", {conn.GetLastError()});
    TDBRow* row;
    if (result->FetchRow(row)) {
        LogString("Group \"%s\" found - skipping", {aName});
        return;
    }
    LogString("Group \"%s\" NOT found - creating", {aName});
    // Looks for the group of the parent folder. The range includes the root group itself, so
    // folders directly below the entry's folder find it as their parent.
    if (!conn.Query(
            "SELECT id FROM groups WHERE tree_l BETWEEN %d AND %d AND resource_paths_id=(SELECT parent_id "
            "FROM resource_paths WHERE id=%d)",
            {treeL, treeR, aResPath}, result.get()))
        RaiseFmt("Query failed: %s", {conn.GetLastError()});
    if (result->FetchRow(row))
        WorkerAddGroupByResourcePath(row->GetFieldByIndex(0)->GetAsInt64(), aResPath, aName, true);
    else
        LogString("Could not locate parent! whut ?!");
}

// Handles direct subfolders of aFolder that the scan left unmarked (flags_1 = 0): they become
// unavailable and their linked groups are deleted.
void TLibraryWorker::DetectDeletedFolders(int32_t aFolder, int64_t aRootGroup) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    std::unique_ptr<TDBResultSet> vanished = conn.NewResultSet();
    if (!conn.Query("SELECT id, tree_l, tree_r, path FROM resource_paths WHERE flags_1 = 0 and parent_id=%d",
                    {aFolder}, vanished.get()))
        RaiseFmt("Query failed: %s", {conn.GetLastError()});
    TDBRow* row;
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    while (vanished->FetchRow(row)) {
        const TVanishedFolderRow folder =
            TVanishedFolderRow::Read(ColumnsOf<TVanishedFolderRow::TColumns>(*vanished), *row);
        LogString("Detected that %s has been deleted!", {folder.Path});
        // Covers the unmarked folders of the whole subtree, not just the child. Writing 8 also
        // clears the followed bits 1, 2 and 4.
        if (!conn.Query(
                "UPDATE resource_paths SET available = 'N', flags_2 = 8 WHERE tree_l BETWEEN %d AND %d "
                "AND flags_1 = 0",
                {folder.Range.Left, folder.Range.Right}))
            RaiseFmt("Query failed: %s", {conn.GetLastError()});
        int32_t rootL, rootR;
        // Must be read again for each folder, since DeleteGroupTree below shrinks the root group.
        // Without a root group the folders are still marked, only the deletion is skipped.
        if (!GroupBounds(aRootGroup, rootL, rootR)) continue;
        TDBRow* group;
        if (!conn.Query(
                "SELECT tree_l, tree_r FROM groups WHERE tree_l BETWEEN %d AND %d AND resource_paths_id = %d",
                {rootL, rootR, folder.Id}, result.get()))
            RaiseFmt("Query failed: %s", {conn.GetLastError()});
        if (!result->FetchRow(group)) continue;
        const TTreeRange groupRange = TTreeRange::Read(*result, *group);
        // Takes along every group nested under the linked one, whatever it is linked to.
        DeleteGroupTree(conn, groupRange.Left, groupRange.Right);
    }
}

// Finds files whose touched value differs from that of their folder, meaning the scan did not meet
// them, then marks them unavailable and takes their fonts out of the folder's linked group.
void TLibraryWorker::CheckRemovedFiles(int32_t aFolder, int64_t aRootGroup) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    LogString("Checking for removed files");
    std::unique_ptr<TDBResultSet> removed = conn.NewResultSet();
    if (!conn.Query("SELECT T2.id FROM resource_paths AS T1, resources AS T2 WHERE T1.id = %d AND "
                    "T1.id = T2.file_path_id AND T1.touched <> T2.touched",
                    {aFolder}, removed.get()))
        RaiseFmt("Query error: %s", {conn.GetLastError()});
    if (removed->RowCount() == 0) return;
    LogString("%d files removed", {removed->RowCount()});
    // A file gone from disk is marked whether or not its folder has a linked group: the user must
    // see that the file is gone, even while the vault still serves the font.
    TDBRow* row;
    while (removed->FetchRow(row))
        if (!conn.Query("UPDATE resources SET available=\"N\" WHERE id=%d",
                        {row->GetFieldByIndex(0)->GetAsInteger()}))
            RaiseFmt("Query failed: %s", {conn.GetLastError()});
    // The same rows are walked twice: first to mark the files, then to drop their fonts.
    removed->Rewind();
    int32_t rootL, rootR;
    if (!GroupBounds(aRootGroup, rootL, rootR)) return;
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    if (!conn.Query("SELECT id FROM groups WHERE tree_l BETWEEN %d AND %d AND resource_paths_id=%d",
                    {rootL, rootR, aFolder}, result.get()))
        RaiseFmt("Query failed: %s", {conn.GetLastError()});
    if (!result->FetchRow(row)) return;
    const int64_t group = row->GetFieldByIndex(0)->GetAsInt64();
    // Fonts are matched through the collection, so a font also supplied by another file in the
    // folder is dropped too. SyncGroupFonts, which runs later in the sync, can add it back from a
    // file still available.
    std::unique_ptr<TDBQuery> drop(
        conn.NewPreparedQuery("DELETE FROM groups_fonts WHERE group_id = ? AND font_id IN (SELECT T1.id FROM "
                              "fonts AS T1, resources AS T2 "
                              "WHERE T2.id = ? AND T1.collection_id = T2.collection_id)"));
    if (!drop) RaiseFmt("Query failed: %s", {conn.GetLastError()});
    while (removed->FetchRow(row)) {
        const int32_t resource = row->GetFieldByIndex(0)->GetAsInteger();
        drop->BindInt64(group);
        drop->BindInteger(resource);
        if (!drop->Execute(nullptr)) RaiseFmt("Query failed: %s", {conn.GetLastError()});
    }
}

// Marks vanished files for the whole entry in one statement, without touching groups or followed
// marks. A listing folder counts as above another when its bounds enclose it: for a vanished
// folder at 5 to 6, one at 2 to 7 qualifies and a sibling at 3 to 4 does not.
bool TLibraryWorker::MarkRemovedFiles(int32_t aIndex) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    // Files of the entry's folders whose scan listed every file (flags_1 bit 4) and did not touch them,
    // and the files of a folder that such a listing above it no longer found.
    if (!conn.Query(
            "UPDATE resources SET available = 'N' WHERE available <> 'N' AND id IN (SELECT T2.id FROM "
            "library L, resource_paths P, resource_paths T1, resources T2 WHERE L.id = %d AND P.id = "
            "L.resource_paths_id AND P.id <> 0 AND T1.tree_l BETWEEN P.tree_l AND P.tree_r AND "
            "T2.file_path_id = T1.id AND (((T1.flags_1 & 4) <> 0 AND T2.touched <> T1.touched) OR "
            "(T1.flags_1 = 0 "
            "AND T1.id <> P.id AND EXISTS (SELECT 1 FROM resource_paths Q WHERE Q.tree_l BETWEEN P.tree_l "
            "AND "
            "T1.tree_l - 1 AND Q.tree_r > T1.tree_r AND (Q.flags_1 & 4) <> 0))))",
            {aIndex}))
        RaiseFmt("Query failed: %s", {conn.GetLastError()});
    // Counts only files marked by this call, because the statement skips those already 'N'; a
    // repeat with nothing new returns false.
    const int64_t marked = conn.AffectedRows();
    if (marked > 0) LogString("%d files removed", {int(marked)});
    return marked > 0;
}

// Adds missing fonts to the entry's linked groups, for folders whose scan listed every file (bit
// 4). It only inserts; removal is left to CheckRemovedFiles and DetectDeletedFolders.
void TLibraryWorker::SyncGroupFonts(int32_t aTreeL, int32_t aTreeR, int64_t aRootGroup, bool& aAdded) {
    TSQLite3Connection& conn = *fWorkerDBConn;
    aAdded = false;
    int32_t rootL, rootR;
    if (!GroupBounds(aRootGroup, rootL, rootR)) return;
    std::unique_ptr<TDBQuery> pairs(conn.NewPreparedQuery(
        "SELECT T1.id AS folder_id,  T2.id AS group_id FROM  resource_paths AS T1,  groups AS T2 WHERE  "
        "T1.tree_l BETWEEN ? AND ?  "
        "AND "
        "T1.flags_1 & 4  AND T2.tree_l BETWEEN ? AND ?  AND T1.id = T2.resource_paths_id"));
    if (!pairs) RaiseFmt("Query failed: %s", {conn.GetLastError()});
    pairs->BindInteger(aTreeL);
    pairs->BindInteger(aTreeR);
    pairs->BindInteger(rootL);
    pairs->BindInteger(rootR);
    std::unique_ptr<TDBResultSet> result = conn.NewResultSet();
    if (!pairs->Execute(result.get())) RaiseFmt("Query failed: %s", {conn.GetLastError()});
    if (result->RowCount() == 0) return;
    // Set as soon as there is a folder and group pair to fill, before it is known whether a font
    // is missing.
    aAdded = true;
    // The two LEFT JOINs with their IS NULL tests leave out fonts already in the group and
    // collections on the ignored list, so a repeated run adds no duplicates. DISTINCT is needed
    // because two files of one folder can share a collection and would yield the same font twice.
    std::unique_ptr<TDBQuery> insert(conn.NewPreparedQuery(
        "INSERT INTO groups_fonts (group_id, font_id) SELECT DISTINCT :group_id, F.id FROM resources R "
        "JOIN fonts F ON F.collection_id = R.collection_id "
        "LEFT JOIN groups_fonts G ON G.group_id = :group_id AND G.font_id = F.id "
        "LEFT JOIN fonts_ignored I ON I.collection_id = F.collection_id "
        "WHERE R.file_path_id = :res_path_id AND R.parent_id = -1 AND R.available = 'Y' "
        "AND G.id IS NULL AND I.id IS NULL"));
    if (!insert) RaiseFmt("Query failed: %s", {conn.GetLastError()});
    TDBRow* row;
    while (result->FetchRow(row)) {
        const TFolderGroupRow pair =
            TFolderGroupRow::Read(ColumnsOf<TFolderGroupRow::TColumns>(*result), *row);
        // The name :group_id occurs twice in the statement but is one parameter in SQLite, so it
        // is bound once and the folder id comes second.
        insert->BindInt64(pair.GroupId);
        insert->BindInteger(pair.FolderId);
        insert->Execute(nullptr);
    }
}

} // namespace service
