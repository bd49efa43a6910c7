// The catalogue rows the library worker reads, as small structs with named fields; each Read takes
// the columns in the order of the statements that select them.
#pragma once

#include "service/db/db.h"

#include <cstdint>
#include <string>

namespace service {

// "tree_l, tree_r" of a folder or a group.
struct TTreeRange {
    int32_t Left = 0;
    int32_t Right = 0;
    static TTreeRange Read(const TDBRow& aRow, int aFirst = 0) {
        return {aRow.GetFieldByIndex(aFirst)->GetAsInteger(),
                aRow.GetFieldByIndex(aFirst + 1)->GetAsInteger()};
    }
};

// "P.tree_l, P.tree_r, P.id, L.group_id": an entry's root folder and its root group (-1: none yet).
struct TEntryRootRow {
    TTreeRange Range;
    int32_t ResPathId = 0;
    int64_t GroupId = -1;
    static TEntryRootRow Read(const TDBRow& aRow) {
        const TDBField* group = aRow.GetFieldByIndex(3);
        return {TTreeRange::Read(aRow), aRow.GetFieldByIndex(2)->GetAsInteger(),
                group->GetIsNull() ? -1 : group->GetAsInt64()};
    }
};

// "id, flags_1, flags_2, tree_l, tree_r, folder": a folder whose marks the groups have not followed.
struct TFolderMarksRow {
    int32_t Id = 0;
    int32_t Marks = 0;    // flags_1: what the locator found
    int32_t Followed = 0; // flags_2: what the groups have followed
    std::string Folder;
    static TFolderMarksRow Read(const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(0)->GetAsInteger(), aRow.GetFieldByIndex(1)->GetAsInteger(),
                aRow.GetFieldByIndex(2)->GetAsInteger(), aRow.GetFieldByIndex(5)->GetAsWideString()};
    }
};

// "id, tree_l, tree_r, path": a folder the locator no longer found.
struct TVanishedFolderRow {
    int32_t Id = 0;
    TTreeRange Range;
    std::string Path;
    static TVanishedFolderRow Read(const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(0)->GetAsInteger(), TTreeRange::Read(aRow, 1),
                aRow.GetFieldByIndex(3)->GetAsWideString()};
    }
};

// "id, folder": a folder by its name (the first two columns).
struct TFolderRow {
    int32_t Id = 0;
    std::string Folder;
    static TFolderRow Read(const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(0)->GetAsInteger(), aRow.GetFieldByIndex(1)->GetAsWideString()};
    }
};

// "P.id, P.folder, flags, L.group_id": an entry's root folder with the entry's flags.
struct TEntryFolderRow {
    TFolderRow Root;
    uint32_t Flags = 0;
    static TEntryFolderRow Read(const TDBRow& aRow) {
        return {TFolderRow::Read(aRow), aRow.GetFieldByIndex(2)->GetAsCardinal()};
    }
};

// "T1.id, T2.id": a folder with fonts to add and the group that shows it.
struct TFolderGroupRow {
    int32_t FolderId = 0;
    int64_t GroupId = 0;
    static TFolderGroupRow Read(const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(0)->GetAsInteger(), aRow.GetFieldByIndex(1)->GetAsInt64()};
    }
};

// "id, path, flags, ...": an entry of the list statement, flags as the list shows them.
struct TListRow {
    int32_t Id = 0;
    uint32_t Flags = 0;
    static TListRow Read(const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(0)->GetAsInteger(), aRow.GetFieldByIndex(2)->GetAsCardinal()};
    }
};

} // namespace service
