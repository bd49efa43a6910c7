/*
 * Turns a request into work items and fills each with what the later passes need. ConvertRequest
 * comes first and creates the items from font ids, names, groups, collections or issue ids.
 * PrepareWorkQueue then picks the select statement for the operation, and
 * DoPrepareStdFontOpWorkQueue reads each item's rows, folds the faces of a collection into one
 * item and settles which file the operation works on. The queries share the job's prepared
 * statements and its one result set, so a result has to be read before the next statement runs.
 * Items that cannot go on leave with a status other than ifsProcessing, which the load and unload
 * passes skip.
 */
#include "service/fontops/jobprepare.h"

#include "service/db/dbmgr.h"
#include "service/db/dbrespathsql.h"
#include "service/db/filesystem.h"
#include "service/db/mrewsync.h"
#include "service/fontops/activecache.h"
#include "service/fontops/installedfolder.h"
#include "service/fontops/jobdata.h"
#include "service/fontops/jobpaths.h"
#include "service/fontops/request.h"

#include "foundation/pathinfo.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/system.h"

#include <algorithm>
#include <filesystem>

namespace service {

using foundation::TShellFolders;

// Ids are taken as given here. One that matches no font is found out later, when its select
// returns no row.
void TFontOperatorJobPrepare::ConvertRequest() {
    TFontOperatorRequest& request = fContext.Request();
    TFontOperatorJobData& data = fContext.Data();
    TDBResultSet& res = *data.fSharedRes;
    // The queue receives the raw pointer, and the caller gets the same item back to fill in
    // further fields.
    auto addItem = [&](int32_t aFontId) {
        return fContext.fWorkQueue->Add(new TFontOperatorWorkQueueItem(aFontId, request.fOperation));
    };
    switch (request.fItemType) {
    case itFontIds:
        for (uint32_t id : request.fItemIds)
            addItem(int32_t(id));
        break;
    case itFontNames: {
        TMREWSReadTurn turn(*data.fDBSync, 20, 30);
        for (const std::string& name : request.fItemNames) {
            data.fSelFontByPostName->BindText(std::string_view(name));
            if (!data.fSelFontByPostName->Execute(&res))
                RaiseFmt("Failed to execute query \"SelFontByPostName\": %s", {data.fDBConn->GetLastError()});
            TDBRow* row;
            // An unknown name still gets an item, with id -1 and the name kept on it, so the
            // outcome can be told for that name instead of the name vanishing from the result.
            int32_t id = res.FetchRow(row) ? FieldAsInt32(row->GetFieldByIndex(0)) : -1;
            TFontOperatorWorkQueueItem* item = addItem(id);
            if (id == -1) item->fFontName = name;
        }
        break;
    }
    case itGroupIds: {
        if (request.fItemIds.size() > 1)
            Raise("Installing multiple groups by id at once has some consequences I have not protected in "
                  "code, so "
                  "it's not supported for now");
        if (request.fItemIds.empty()) Raise("List index out of bounds (0)");
        int32_t group = int32_t(request.fItemIds[0]);
        TMREWSReadTurn turn(*data.fDBSync, 20, 30);
        // The sign selects the statement: 12 reads the fonts of group 12 with the plain query,
        // while -12 reads group 12 with the recursive one.
        TDBQuery* query = group > 0 ? data.fSelGroupFonts : data.fSelGroupFontsRecursive;
        query->BindInteger(group > 0 ? group : -group);
        if (!query->Execute(&res)) RaiseFmt("Failed to execute query: %s", {data.fDBConn->GetLastError()});
        TDBRow* row;
        while (res.FetchRow(row))
            addItem(FieldAsInt32(row->GetFieldByIndex(0)));
        break;
    }
    case itGroupNames:
        Raise("Installing groups by name is not supported yet");
    case itRegIssueIds:
    case itResErrIds: {
        TMREWSReadTurn turn(*data.fDBSync, 20, 30);
        bool regIssue = request.fItemType == itRegIssueIds;
        for (uint32_t id : request.fItemIds) {
            // The try block is inside the loop, so a failing id is logged and skipped while the
            // others still get their items.
            try {
                TDBQuery* query = regIssue ? data.fSelRegIssueInfo : data.fSelResErrorInfo;
                query->BindInteger(int32_t(id));
                if (!query->Execute(&res))
                    RaiseFmt("Failed to execute query: %s", {data.fDBConn->GetLastError()});
                // The operation follows from the item type, not from the request, and there is no
                // font id. The unique_ptr frees the item if reading its row throws; once released,
                // it belongs to the queue.
                auto item = std::make_unique<TFontOperatorWorkQueueItem>(-1, regIssue ? foRegistryFix
                                                                                      : foRemoveErrRes);
                TDBRow* row;
                // No row means the issue is no longer recorded, so there is nothing left to do and
                // the item counts as done.
                if (!res.FetchRow(row))
                    item->fStatus = ifsSucceeded;
                else if (regIssue)
                    item->GetDataFromRegFixRow(row);
                else
                    item->GetDataFromResErrorRow(row);
                fContext.fWorkQueue->Add(item.release());
            } catch (const std::exception& e) {
                LogWarning(std::string("Work item skipped: ") + e.what());
            }
        }
        break;
    }
    case itCollectionIds: {
        TMREWSReadTurn turn(*data.fDBSync, 10, 10);
        for (uint32_t id : request.fItemIds) {
            if (int32_t(id) < 0) continue;
            // One font is enough to stand for its collection: preparing that item finds the other
            // faces. A collection without fonts adds no item.
            if (!data.fDBConn->Query(
                    foundation::Format("SELECT id FROM fonts WHERE collection_id=%u LIMIT 1", {id}), &res))
                RaiseFmt("Query failed: %s", {data.fDBConn->GetLastError()});
            TDBRow* row;
            if (res.FetchRow(row)) addItem(FieldAsInt32(row->GetFieldByIndex(0)));
        }
        break;
    }
    case itGroupAndFonts: {
        if (request.fItemIds.size() < 2) break;
        // The last id is the group and the ones before it are fonts: 5, 9, 3 gives items for fonts
        // 5 and 9, both with fExtraId 3. The id is removed from the request itself, so this
        // conversion must not run twice on one request.
        int32_t group = int32_t(request.fItemIds.back());
        request.fItemIds.pop_back();
        for (uint32_t id : request.fItemIds)
            addItem(int32_t(id))->fExtraId = group;
        break;
    }
    case itGroupsAndFonts: {
        if (request.fItemIds.size() < 3) break;
        // The last two ids are source and target, in that order: 5, 9, 3, 7 gives items for fonts
        // 5 and 9 with source 3 and target 7. With fewer than three ids there is no font to act
        // on, and the queue stays empty.
        int32_t target = int32_t(request.fItemIds.back());
        request.fItemIds.pop_back();
        int32_t source = int32_t(request.fItemIds.back());
        request.fItemIds.pop_back();
        for (uint32_t id : request.fItemIds) {
            TFontOperatorWorkQueueItem* item = addItem(int32_t(id));
            item->fExtraId = source;
            item->fExtraId2 = target;
        }
        break;
    }
    default:
        Raise("Unknown itemtype in FontOperationRequest");
    }
}

// The read turn is held while the whole queue is prepared, including the file copies made for
// installs and loads. The range tests below depend on the numeric order of the operation
// constants, so a constant added inside a range is prepared with fSelDeleteInfo. Registry fixes
// and error removals need nothing here, as ConvertRequest has already filled their items.
void TFontOperatorJobPrepare::PrepareWorkQueue() {
    TFontOperatorJobData& data = fContext.Data();
    TMREWSReadTurn turn(*data.fDBSync, 127, 5);
    if (fContext.Terminated()) return;
    uint32_t op = fContext.Operation();
    if (op == foInstall || op == foInstallSmart || op == foLoad)
        DoPrepareStdFontOpWorkQueue(data.fSelInstallInfo);
    else if (op == foUninstall)
        DoPrepareStdFontOpWorkQueue(data.fSelUninstallInfo);
    else if ((op >= foIgnoreFromLX && op <= foDeleteSelResRec) || (op >= foMoveFonts && op <= foCopyFonts))
        DoPrepareStdFontOpWorkQueue(data.fSelDeleteInfo);
    else if (op != foRegistryFix && op != foRemoveErrRes)
        Raise("Invalid operation .. ?"
              "?!?");
}

// The number of rows decides the path: none means the font is unknown, one is a font alone in its
// file, and several are the faces of one collection. The caller must hold the read turn.
void TFontOperatorJobPrepare::DoPrepareStdFontOpWorkQueue(TDBQuery* aStatement) {
    TFontOperatorJobData& data = fContext.Data();
    TDBResultSet& res = *data.fSharedRes;
    uint32_t op = fContext.Operation();
    for (int i = 0; i < fContext.fWorkQueue->Count() && !fContext.Terminated(); ++i) {
        TFontOperatorWorkQueueItem* item = (*fContext.fWorkQueue)[i];
        // An earlier item has claimed this one as a face of its collection and acts for both.
        if (item->fParent) continue;
        aStatement->BindInteger(item->fFontId);
        if (!aStatement->Execute(&res))
            RaiseFmt("GetFontInfo: Query failed: %s", {data.fDBConn->GetLastError()});
        if (res.RowCount() == 0) {
            // A font the catalogue does not know needs no uninstalling, so that counts as success;
            // for the other operations it is a font that cannot be had.
            item->fStatus = op == foUninstall ? ifsSucceeded : ifsNotAvailable;
            continue;
        }
        TDBRow* row;
        if (res.RowCount() == 1) {
            res.FetchRow(row);
            item->GetDataFromInstallRow(row);
            // Type 5 is Type 1, whose second file comes in column 9. Loads do not take this path,
            // as they get their file from the resource manager below.
            if (op > foLoad && item->fTypeKDX == 5 && !item->fAbsolutePath.empty()) {
                const TDBField* pfb = row->GetFieldByIndex(9);
                if (pfb->GetIsNull()) {
                    std::string ext = foundation::LowerCase(
                        std::filesystem::path(item->fAbsolutePath).extension().string());
                    // A Type 1 program with no .pfm beside it (Linux's usual form) is a font of
                    // one file: it is unloaded and removed as that file alone.
                    const bool loneProgram = ext == ".pfb" || ext == ".pfa" || ext == ".t1";
                    // What remains here is a file that needs a partner, such as a .pfm, with no
                    // partner recorded. The item is given up before any path is built for it.
                    if (!loneProgram && ext != ".dat") {
                        item->fStatus = ifsNotAvailable;
                        ++fContext.fPrepFailCount;
                        continue;
                    }
                    if (!loneProgram) {
                        // The stored copy of a PFB differs from its PFM's in the 15th character of
                        // the name.
                        std::string path = item->fAbsolutePath;
                        // Index 14 is the 15th character: a stored "0123456789abcda.dat" is joined
                        // with "0123456789abcdb.dat". With no slash in the path, npos + 1 wraps to
                        // 0, and the name starts at the beginning.
                        size_t nameStart = path.find_last_of('/') + 1;
                        if (path.size() - nameStart >= 15 && path[nameStart + 14] == 'a')
                            path[nameStart + 14] = 'b';
                        item->fAbsolutePath += "|" + path;
                    }
                } else {
                    // Both files travel in one string, as in "x.pfm|x.pfb", and are split again
                    // where single files are needed.
                    item->fAbsolutePath += "|" + pfb->GetAsWideString();
                }
            }
        } else {
            while (res.FetchRow(row)) {
                int32_t fontId = FieldAsInt32(row->GetFieldByIndex(0));
                // The type is read from every row because the name joining below needs it even
                // when a sibling's row comes before the item's own.
                item->fTypeKDX = FieldAsInt32(row->GetFieldByIndex(2));
                std::string name = row->GetFieldByIndex(4)->GetAsWideString();
                if (fontId == item->fFontId) {
                    // The names gathered from earlier rows are held across the call, which fills
                    // the item from a single row.
                    std::string joined = item->fNewRegistryName;
                    item->GetDataFromInstallRow(row);
                    item->fNewRegistryName = joined;
                } else {
                    item->fSubItems.push_back(std::make_unique<TFontOperatorWorkQueueSubItem>(
                        fontId, name, FieldAsInt32(row->GetFieldByIndex(5))));
                    TFontOperatorWorkQueueItem* later;
                    // With fonts 11 and 12 of one collection both requested, the item for 12 gets
                    // the item for 11 as its parent and is skipped when its turn comes. Searching
                    // from i + 1 is enough, since an earlier item would already have claimed this
                    // one.
                    if (fContext.fWorkQueue->FindItemByFontId(fontId, i + 1, later)) later->fParent = item;
                }
                // For type 4 the faces share one registry name: "Foo" and "Foo Bold" become "Foo &
                // Foo Bold". For other types the name from the last row read stands.
                if (item->fTypeKDX == 4)
                    item->fNewRegistryName =
                        item->fNewRegistryName.empty() ? name : item->fNewRegistryName + " & " + name;
                else
                    item->fNewRegistryName = name;
            }
        }
        // This keeps the catalogued path before an install or a load points fAbsolutePath at a
        // copy. CopyMetrics below still needs it to find the .afm.
        item->fOldRegistryPath = item->fAbsolutePath;
        if (op == foInstall || op == foInstallSmart) {
            if (NeedsInstallFile(item, op == foInstallSmart)) {
                // A machine that never had a font installed has no Fonts folder yet.
                std::string fonts = TShellFolders::FontsFolder();
                // The folder string ends with a separator, which is cut off for the call.
                platform::ForceFolder(fonts.substr(0, fonts.size() - 1), 0755);
                TResourceData rd;
                if (data.fResourceManager && !item->IsType1() && IsLeftInstallCopy(item)) {
                    // The copy an earlier install left: it is what this install would write, so it is
                    // taken as installed in place of a second copy beside it.
                    rd.State = rsSaved;
                    rd.AbsolutePath = TShellFolders::FontsFolder() + PreferredFileName(item);
                } else if (data.fResourceManager) {
                    rd = data.fResourceManager->GetResPathByCollectionId(*data.fDBConn, item->fCollectionId,
                                                                         TShellFolders::FontsFolder(),
                                                                         PreferredFileName(item), false);
                }
                if (rd.State == rsSaved) {
                    // From here on the item works on the copy in the Fonts folder and no longer on
                    // the catalogued resource, hence the id of -1. The fifResFromVault mark is
                    // what lets a rollback recognise the copy and delete it.
                    item->fToPerformFlags |= fifDeleteFromDiskIfInstallFails;
                    item->fPerformedFlags |= fifResFromVault;
                    item->fResourceId = -1;
                    item->fAbsolutePath = rd.AbsolutePath;
                    CopyMetrics(item->fOldRegistryPath, rd.AbsolutePath);
                } else {
                    // Data returned in memory is of no use to an install, which needs a file. The
                    // result is local, so its blobs are released before it goes out of scope.
                    if (rd.State == rsBlobs) rd.FreeBlobs();
                    item->fStatus = ifsNotAvailable;
                    ++fContext.fPrepFailCount;
                }
            } else {
                // The active cache shows that no file is needed, so the item is finished without
                // writing one.
                item->fStatus = ifsSucceeded;
            }
        } else if (op == foLoad) {
            TResourceData rd;
            if (data.fResourceManager)
                rd = data.fResourceManager->GetTempResPathByCollectionId(*data.fDBConn, item->fCollectionId);
            switch (rd.State) {
            case rsInvalid:
                item->fStatus = ifsNotAvailable;
                ++fContext.fPrepFailCount;
                break;
            case rsCached:
                item->fAbsolutePath = rd.AbsolutePath;
                // The copy is what the session loads, so it is the resource this load records:
                // the row an earlier load of the copy added, or a new one as on a first load.
                item->fResourceId = CachedCopyResourceId(item->fCollectionId, rd.AbsolutePath);
                // Without a row the path is marked as a fresh copy, like a saved one. A failed
                // load does not delete it for that, as DeleteInstallCopy acts on installs only.
                if (item->fResourceId <= 0) item->fPerformedFlags |= fifResFromVault;
                break;
            case rsResource:
                item->fResourceId = rd.ResourceId;
                item->fAbsolutePath = rd.AbsolutePath;
                break;
            case rsSaved:
                item->fPerformedFlags |= fifResFromVault;
                item->fAbsolutePath = rd.AbsolutePath;
                break;
            default:
                break;
            }
        }
        // This has to come last, when fAbsolutePath is final: the uninstall methods search the
        // registry for exactly this path.
        item->fNewRegistryPath = item->fAbsolutePath;
    }
}

// Does nothing unless the source has an .afm beside it and the copy is a lone program too. A copy
// "Foo.pfb" gets its metrics as "Foo.afm", replacing any file of that name. A failure is logged
// and does not fail the item.
void TFontOperatorJobPrepare::CopyMetrics(const std::string& aSource, const std::string& aCopy) {
    // The vault holds the program only: its .afm comes from beside the catalogued file.
    const std::string metrics = MetricsBeside(FirstPath(aSource));
    if (metrics.empty() || !IsType1ProgramPath(aCopy)) return;
    std::error_code ec;
    std::filesystem::copy_file(metrics, MetricsPathFor(aCopy),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        LogWarning(foundation::SafeFormat("Could not copy the metrics \"%s\": %s", {metrics, ec.message()}));
}

// Finds the row through the folder's id plus file name and extension, limited to this collection
// and to cached resources. If several rows match, the one with the highest id wins. It returns -1
// when the folder or the file is not recorded, and uses its own result set so that the shared one
// stays untouched.
int32_t TFontOperatorJobPrepare::CachedCopyResourceId(int32_t aCollectionId, const std::string& aPath) {
    TFontOperatorJobData& data = fContext.Data();
    TPathInfo parts;
    parts.FromPath(aPath);
    int64_t folder = 0;
    if (!data.fDBResPathSQL->FindFullPath(parts.Path, folder) || folder == 0) return -1;
    std::unique_ptr<TDBQuery> query(data.fDBConn->NewQuery());
    if (!query->Prepare(std::string_view(
            "SELECT id FROM resources WHERE collection_id = ? AND file_path_id = ? AND file_name = ? AND "
            "file_extension = ? AND cached = \"Y\" ORDER BY id DESC LIMIT 1")))
        RaiseFmt("Failed to prepare query: %s", {data.fDBConn->GetLastError()});
    query->BindInteger(aCollectionId);
    query->BindInt64(folder);
    query->BindText(std::string_view(parts.Name));
    query->BindText(std::string_view(parts.Extension));
    std::unique_ptr<TDBResultSet> res = data.fDBConn->NewResultSet();
    if (!query->Execute(res.get())) RaiseFmt("Query failed: %s", {data.fDBConn->GetLastError()});
    TDBRow* row = nullptr;
    return res->FetchRow(row) ? FieldAsInt32(row->GetFieldByIndex(0)) : -1;
}

// A file with the right name is not enough: it must also be unregistered and match the vault's
// copy for this collection, or another font's file could be taken for this one. The caller must
// have checked fResourceManager, which is used here without a test.
bool TFontOperatorJobPrepare::IsLeftInstallCopy(TFontOperatorWorkQueueItem* aItem) {
    TFontOperatorJobData& data = fContext.Data();
    const std::string path = TShellFolders::FontsFolder() + PreferredFileName(aItem);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const std::vector<std::string> unregistered = UnregisteredInstalledFiles(TShellFolders::FontsFolder());
    // The comparison is exact, including case, so the path has to be spelled as the folder listing
    // spells it.
    if (std::find(unregistered.begin(), unregistered.end(), path) == unregistered.end()) return false;
    return data.fResourceManager->IsVaultCopy(path, *data.fDBConn, aItem->fCollectionId);
}

// The cache is asked by font name, so the entry found may belong to another font. With font 5
// active under a name, a plain install of font 8 with that name returns false, and its item is
// marked succeeded without a file; a smart install returns true and goes on.
bool TFontOperatorJobPrepare::NeedsInstallFile(TFontOperatorWorkQueueItem* aItem, bool aSmart) {
    if (aItem->fFontId == -1) return false;
    TActiveCacheItem* cached;
    if (!fContext.Data().fActiveCache->InCache(aItem->fFontName, cached)) return true;
    if (cached->FontId == aItem->fFontId) {
        // A font that is merely loaded still needs a file in the Fonts folder to become installed.
        // One already installed is written again only by a smart install.
        if (cached->Status == asLoaded) return true;
        if (cached->Status == asInstalled) return aSmart;
        return false;
    }
    return aSmart;
}

} // namespace service
