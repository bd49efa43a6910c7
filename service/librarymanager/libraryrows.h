// The catalogue rows the library worker reads, as small structs with named fields; each finds its
// columns by name in the statement's result, once per result (TColumns) or once per read.
#pragma once

#include "service/db/columns.h"
#include "service/db/db.h"

#include <cstdint>
#include <string>

namespace service {

// "tree_l, tree_r" of a folder or a group.
struct TTreeRange {
    int32_t Left = 0;
    int32_t Right = 0;
    struct TColumns {
        int Left, Right;
        explicit TColumns(const TDBResultSet& aSet)
            : Left(ColumnOf(aSet, "tree_l")), Right(ColumnOf(aSet, "tree_r")) {}
    };
    static TTreeRange Read(const TColumns& aColumns, const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(aColumns.Left)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.Right)->GetAsInteger()};
    }
    static TTreeRange Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        return Read(TColumns(aSet), aRow);
    }
};

// "P.tree_l, P.tree_r, P.id, L.group_id": an entry's root folder and its root group (-1: none yet).
struct TEntryRootRow {
    TTreeRange Range;
    int32_t ResPathId = 0;
    int64_t GroupId = -1;
    static TEntryRootRow Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        const TDBField* group = aRow.GetFieldByIndex(ColumnOf(aSet, "group_id"));
        return {TTreeRange::Read(aSet, aRow), aRow.GetFieldByIndex(ColumnOf(aSet, "id"))->GetAsInteger(),
                group->GetIsNull() ? -1 : group->GetAsInt64()};
    }
};

// "id, flags_1, flags_2, tree_l, tree_r, folder": a folder whose marks the groups have not followed.
struct TFolderMarksRow {
    int32_t Id = 0;
    int32_t Marks = 0;    // flags_1: what the locator found
    int32_t Followed = 0; // flags_2: what the groups have followed
    std::string Folder;
    struct TColumns {
        int Id, Marks, Followed, Folder;
        explicit TColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Marks(ColumnOf(aSet, "flags_1")), Followed(ColumnOf(aSet, "flags_2")),
              Folder(ColumnOf(aSet, "folder")) {}
    };
    static TFolderMarksRow Read(const TColumns& aColumns, const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(aColumns.Id)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.Marks)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.Followed)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.Folder)->GetAsWideString()};
    }
};

// "id, tree_l, tree_r, path": a folder the locator no longer found.
struct TVanishedFolderRow {
    int32_t Id = 0;
    TTreeRange Range;
    std::string Path;
    struct TColumns {
        int Id;
        TTreeRange::TColumns Range;
        int Path;
        explicit TColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Range(aSet), Path(ColumnOf(aSet, "path")) {}
    };
    static TVanishedFolderRow Read(const TColumns& aColumns, const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(aColumns.Id)->GetAsInteger(), TTreeRange::Read(aColumns.Range, aRow),
                aRow.GetFieldByIndex(aColumns.Path)->GetAsWideString()};
    }
};

// "id, folder": a folder by its name.
struct TFolderRow {
    int32_t Id = 0;
    std::string Folder;
    struct TColumns {
        int Id, Folder;
        explicit TColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Folder(ColumnOf(aSet, "folder")) {}
    };
    static TFolderRow Read(const TColumns& aColumns, const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(aColumns.Id)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.Folder)->GetAsWideString()};
    }
};

// "P.id, P.folder, flags, L.group_id": an entry's root folder with the entry's flags.
struct TEntryFolderRow {
    TFolderRow Root;
    uint32_t Flags = 0;
    static TEntryFolderRow Read(const TDBResultSet& aSet, const TDBRow& aRow) {
        return {TFolderRow::Read(TFolderRow::TColumns(aSet), aRow),
                aRow.GetFieldByIndex(ColumnOf(aSet, "flags"))->GetAsCardinal()};
    }
};

// "folder_id, group_id": a folder with fonts to add and the group that shows it.
struct TFolderGroupRow {
    int32_t FolderId = 0;
    int64_t GroupId = 0;
    struct TColumns {
        int FolderId, GroupId;
        explicit TColumns(const TDBResultSet& aSet)
            : FolderId(ColumnOf(aSet, "folder_id")), GroupId(ColumnOf(aSet, "group_id")) {}
    };
    static TFolderGroupRow Read(const TColumns& aColumns, const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(aColumns.FolderId)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.GroupId)->GetAsInt64()};
    }
};

// "id, path, flags, ...": an entry of the list statement, flags as the list shows them.
struct TListRow {
    int32_t Id = 0;
    uint32_t Flags = 0;
    struct TColumns {
        int Id, Flags;
        explicit TColumns(const TDBResultSet& aSet)
            : Id(ColumnOf(aSet, "id")), Flags(ColumnOf(aSet, "flags")) {}
    };
    static TListRow Read(const TColumns& aColumns, const TDBRow& aRow) {
        return {aRow.GetFieldByIndex(aColumns.Id)->GetAsInteger(),
                aRow.GetFieldByIndex(aColumns.Flags)->GetAsCardinal()};
    }
};

} // namespace service
