#include "service/fontops/jobdata.h"

#include "service/db/dbmgr.h"
#include "service/db/dbrespathsql.h"
#include "service/db/mrewsync.h"
#include "service/fontops/registrycache.h"

namespace service {

namespace {

// The eleven columns of the font information rows, from fonts T2 of the collection of T1.
#define FONT_INFO_HEAD                                                                                       \
    "SELECT T2.id, T2.collection_id, T3.fonttype_id, T4.win_type_id, T3.fullfontname, T3.version, "

const char* const kStatements[][2] = {
    {"SQL_REMOVE_FONT_FROM_GROUP", "DELETE FROM groups_fonts WHERE font_id = :font_id"},
    {"SQL_DELETE_TAGS", "DELETE FROM tags_fonts WHERE font_id = :font_id"},
    {"SQL_INSERT_INSTALLED_FONT",
     "INSERT INTO active_installed(font_id, resource_id) VALUES(:font_id, :resource_id)"},
    {"SQL_INSERT_LOADED_FONT", "INSERT INTO active_loaded(font_id, resource_id, origin, uid) "
                               "VALUES(:font_id, :resource_id, :origin, :uid)"},
    {"SQL_INSERT_IGNORE_FONT",
     "INSERT INTO fonts_ignored SELECT NULL, :collection_id, group_concat(T2.fullfontname, \" & \") AS "
     "description, "
     "T2.fonttype_id, T2.signature1, T2.signature2, T2.original_size, 0 FROM fonts T1, fonts_data T2 "
     "WHERE T1.collection_id = :collection_id AND T2.font_id = T1.id"},
    {"SQL_INSERT_RESOURCE", "INSERT INTO resources(collection_id, parent_id, file_name, file_extension, "
                            "file_full_name, file_path_id, "
                            "file_size, file_created, file_modified, available, cached, signature1, "
                            "signature2, signature3, touched) "
                            "VALUES(:collection_id, :parent_id, :file_name, :file_extension, "
                            ":file_full_name, :file_path_id, :file_size, "
                            ":file_created, :file_modified, \"Y\", :cached, "
                            "(SELECT D.signature1 FROM fonts F, fonts_data D WHERE F.collection_id = "
                            ":collection_id AND D.font_id = F.id "
                            "LIMIT 1), "
                            "(SELECT D.signature2 FROM fonts F, fonts_data D WHERE F.collection_id = "
                            ":collection_id AND D.font_id = F.id "
                            "LIMIT 1), :signature3, strftime(\"%s\", \"now\"))"},
    {"SQL_SELECT_GROUP_FONTS", "SELECT font_id FROM groups_fonts WHERE group_id = :group_id"},
    {"SQL_SELECT_GROUP_FONTS_RECURSIVE",
     "SELECT DISTINCT T3.font_id FROM groups T1, groups T2, groups_fonts T3 WHERE T1.id = :group_id AND "
     "T2.tree_l BETWEEN T1.tree_l AND T1.tree_r AND T3.group_id = T2.id"},
    {"SQL_SELECT_DELETE",
     FONT_INFO_HEAD "-1, T2.available, \"\", \"\", NULL FROM fonts T1, fonts T2, fonts_data T3, types T4 "
                    "WHERE T1.id = :id AND "
                    "T2.collection_id = T1.collection_id AND T3.font_id = T2.id AND T4.id = T3.fonttype_id"},
    {"SQL_SELECT_INSTALL_LOAD", FONT_INFO_HEAD
     "L1.id, T2.available, IFNULL(L2.path || L1.file_name || L1.file_extension, \"\"), "
     "L4.path || L3.file_name || L3.file_extension, NULL FROM fonts T1, fonts T2, fonts_data T3, types T4 "
     "LEFT JOIN resources L1 ON L1.id = T2.resource_id LEFT JOIN resource_paths L2 ON L2.id = "
     "L1.file_path_id "
     "LEFT JOIN resources L3 ON +T3.fonttype_id=5 AND L3.parent_id = T2.resource_id "
     "LEFT JOIN resource_paths L4 ON +T3.fonttype_id=5 AND L4.id = L3.file_path_id "
     "WHERE T1.id = :id AND T2.collection_id = T1.collection_id AND T3.font_id = T2.id AND T4.id = "
     "T3.fonttype_id"},
    {"SQL_SELECT_FONT_BY_POSTNAME",
     "SELECT font_id FROM fonts_data WHERE postscriptname = :postscriptname ORDER BY fonttype_id, version, "
     "modified DESC, glyphs LIMIT 1"},
    {"SQL_SELECT_RESOURCE_BY_GROUPFONT",
     "SELECT T1.id, T2.id, T2.collection_id, T2.available, T3.path || T2.file_name || T2.file_extension, "
     "L1.id AS resource_id2, L2.path || L1.file_name || L1.file_extension, T3.id "
     "FROM groups T1, resources T2, resource_paths T3 "
     "LEFT JOIN resources L1 ON L1.parent_id = T2.id AND L1.available=\"Y\" "
     "LEFT JOIN resource_paths L2 ON L2.id = L1.file_path_id "
     "WHERE T1.id = :group_id AND T2.file_path_id = T1.resource_paths_id AND T2.collection_id = "
     ":collection_id AND "
     "T2.parent_id = -1 AND T3.id = T1.resource_paths_id AND T2.available=\"Y\""},
    {"SQL_SELECT_RESOURCE_BY_GROUPFONT_RECURSIVE",
     "SELECT T4.id, T2.id, T2.collection_id, T2.available, T3.path || T2.file_name || T2.file_extension, "
     "L1.id AS resource_id2, L2.path || L1.file_name || L1.file_extension, T3.id "
     "FROM groups T1, groups T4, resources T2, resource_paths T3 "
     "LEFT JOIN resources L1 ON L1.parent_id = T2.id AND L1.available=\"Y\" "
     "LEFT JOIN resource_paths L2 ON L2.id = L1.file_path_id "
     "WHERE T1.id = :group_id AND T4.tree_l BETWEEN T1.tree_l AND T1.tree_r AND "
     "T2.file_path_id = T4.resource_paths_id AND T2.collection_id = :collection_id AND T2.parent_id = -1 AND "
     "T3.id = T4.resource_paths_id AND T2.available=\"Y\""},
    {"SQL_SELECT_UNINSTALL_UNLOAD",
     FONT_INFO_HEAD "T5.id, T2.available, T6.path || T5.file_name || T5.file_extension, "
                    "L2.path || L1.file_name || L1.file_extension, L3.font_id "
                    "FROM fonts T1, fonts T2, fonts_data T3, types T4, resources T5, resource_paths T6 "
                    "LEFT JOIN resources L1 ON +T3.fonttype_id=5 AND L1.parent_id = T5.id "
                    "LEFT JOIN resource_paths L2 ON +T3.fonttype_id=5 AND L2.id = L1.file_path_id "
                    "LEFT JOIN active_loaded L3 ON L3.font_id = T1.id AND L3.origin = 2 "
                    "WHERE T1.id = :id AND T2.collection_id = T1.collection_id AND T3.font_id = T2.id AND "
                    "T4.id = T3.fonttype_id AND T6.id = T5.file_path_id AND +T1.available = \"Y\" AND "
                    // A font only loaded into the session was loaded from the copy its load
                    // recorded, which is the file the session must unload.
                    "T5.id = IFNULL((SELECT L4.resource_id FROM active_loaded L4 WHERE L4.font_id = T2.id "
                    "AND L4.origin IN (1, 2) AND NOT EXISTS (SELECT 1 FROM active_installed L5 WHERE "
                    "L5.font_id = T2.id) LIMIT 1), T2.resource_id)"},
    {"SQL_UPDATE_LOADED_FONT", "UPDATE active_loaded SET resource_id = :resource_id, origin = :origin, uid = "
                               ":uid WHERE font_id = :font_id"},
    {"SQL_UPDATE_INSTALLED_FONT",
     "UPDATE active_installed SET resource_id = :resource_id WHERE font_id = :font_id"},
    {"SQL_SELECT_RESINFO_BY_COLLECTIONID",
     "SELECT DISTINCT T1.id AS resource_id, T1.collection_id, T1.available, "
     "T2.path || T1.file_name || T1.file_extension, T1.file_size, T1.file_created, T1.file_modified, "
     "L1.id AS resource_id2, L2.path || L1.file_name || L1.file_extension, L1.file_size, L1.file_created, "
     "L1.file_modified FROM resources T1, resource_paths T2, fonts T3, fonts_data T4 "
     "LEFT JOIN resources L1 ON +T4.fonttype_id = 5 AND L1.parent_id = T1.id "
     "LEFT JOIN resource_paths L2 ON L2.id = L1.file_path_id "
     "WHERE T1.collection_id = :collection_id AND +T1.parent_id = -1 AND +T1.available = \"Y\" AND "
     "+T1.cached != \"Y\" AND T1.file_path_id = T2.id AND T3.collection_id = T1.collection_id AND "
     "T4.font_id = T3.id"},
    {"SQL_SELECT_RESERROR_INFO",
     "SELECT T1.id, T2.path || T1.file_name || T1.file_extension FROM resources_error T1, resource_paths T2 "
     "WHERE T1.id = :res_id AND T1.file_path_id = T2.id"},
    {"SQL_UPDATE_FONT_MARK_DELETED",
     "UPDATE resources SET available = \"N\" WHERE collection_id = :collection_id"},
    {"SQL_UPDATE_FONT_UNINSTALLED", "DELETE FROM active_installed WHERE font_id = ?"},
    {"SQL_UPDATE_MARK_FONT_UNLOADED_A", "DELETE FROM active_loaded WHERE origin = 0 AND font_id = ?"},
    {"SQL_UPDATE_MARK_FONT_UNLOADED_B",
     "UPDATE active_loaded SET origin = \"3\" WHERE font_id = :font_id AND origin = 2"},
    {"SQL_SELECT_REGISSUE_INFO",
     "SELECT id, issuetype, collection_id, resid, regkey, regpath FROM registry_fixer_issues WHERE id = :id"},
};

} // namespace

TFontOperatorJobData::TFontOperatorJobData(int aIndex, TMREWSynchronizer& aSync)
    : fDBSync(aSync.NewClient("font_operator" + std::to_string(aIndex))),
      fDBConn(TMainDBMgr::NewConnection("font_operator" + std::to_string(aIndex))),
      fDBResPathSQL(std::make_unique<TDBResPathSQL>(*fDBConn)),
      fRegistryCache(std::make_unique<TFontRegistryCache>()), fSharedRes(fDBConn->NewResultSet()) {
    TDBQuery** fields[] = {&fDelFromGroup,
                           &fDelTags,
                           &fInsInstalled,
                           &fInsLoaded,
                           &fInsIgnored,
                           &fInsResource,
                           &fSelGroupFonts,
                           &fSelGroupFontsRecursive,
                           &fSelDeleteInfo,
                           &fSelInstallInfo,
                           &fSelFontByPostName,
                           &fSelResByGroupId,
                           &fSelResByGroupIdRecursive,
                           &fSelUninstallInfo,
                           &fUpdLoaded,
                           &fUpdInstalled,
                           &fSelResByCollectionId,
                           &fSelResErrorInfo,
                           &fUpdMarkDeleted,
                           &fUpdMarkUninstalled,
                           &fUpdMarkUnloadedA,
                           &fUpdMarkUnloadedB,
                           &fSelRegIssueInfo};
    static_assert(std::size(fields) == std::size(kStatements));
    try {
        for (size_t i = 0; i < std::size(fields); ++i)
            *fields[i] = Prepare(kStatements[i][0], kStatements[i][1]);
    } catch (...) {
        fSharedRes.reset();
        fDBConn->Disconnect();
        throw;
    }
}

TFontOperatorJobData::~TFontOperatorJobData() {
    fRegistryCache.reset();
    fSharedRes.reset();
    fDBResPathSQL.reset();
    if (fDBConn) fDBConn->Disconnect(); // frees the statements
    fDBConn.reset();
    fDBSync.reset();
}

TDBQuery* TFontOperatorJobData::Prepare(const char* aName, const char* aSQL) {
    TDBQuery* query = fDBConn->NewQuery();
    if (!query->Prepare(std::string_view(aSQL)))
        RaiseFmt("Create: Failed to prepare query %s: %s", {aName, fDBConn->GetLastError()});
    return query;
}

void TFontOperatorJobData::Init(const TFontOperatorInitObject& aInitData) {
    fActiveCache = aInitData.ActiveCache;
    fFontStatusMonitor = aInitData.FontStatusMonitor;
    fResourceManager = aInitData.ResourceManager;
    fOperatorStatus = aInitData.OperatorStatus;
    fChangeNotifier = aInitData.ChangeNotifier;
}

TFontOperatorJobDataList::TFontOperatorJobDataList(int aSize, TMREWSynchronizer& aMainSync) {
    for (int i = 0; i < aSize; ++i)
        push_back(std::make_unique<TFontOperatorJobData>(i, aMainSync));
}

void TFontOperatorJobDataList::Init(const TFontOperatorInitObject& aInitData) {
    for (auto& data : *this)
        data->Init(aInitData);
}

void TFontOperatorJobDataList::SetLoaderInterface(IFontLoaderInterface* aIntf) {
    for (auto& data : *this)
        data->fLoadInterface = aIntf;
}

} // namespace service
