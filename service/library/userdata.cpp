/*
 * Keeps the tags, notes and ratings users give to fonts in the main database and tells listeners
 * of changes. A writing operation opens a TWriteSection, runs its statements, collects the changes
 * and hands them to Broadcast, which queues them until Commit. Reads take the same lock with a
 * read turn. TTagCache maps names to ids without regard to case; that lock guards it, and it must
 * be reloaded when tag rows are deleted, renamed or rolled back. Export and import exchange the
 * data with a file, finding fonts by four stored values instead of ids.
 */
#include "service/library/userdata.h"

#include "foundation/exceptionhandler.h"
#include "foundation/initializer.h"
#include "foundation/strings.h"
#include "service/db/columns.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/library/changenotifier.h"
#include "service/library/taglist.h"
#include "service/library/userdataexchange.h"

#include <filesystem>
#include <stdexcept>

namespace service {

namespace {

void UserdataManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TUserdataManager>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(UserdataManagerUnit, 50);

constexpr uint8_t kWritePriority = 127, kWriteDuration = 20;
constexpr uint8_t kReadPriority = 40, kReadDuration = 20;
constexpr const char* kOrigin = "U";

const char* const kSelTagsSQL =
    "SELECT tf.tag_id AS tag_id, t.name AS name, COUNT(*) AS num FROM tags_fonts AS tf "
    "JOIN tags AS t ON tf.tag_id = t.id GROUP BY tf.tag_id HAVING num > 0 ORDER BY t.name COLLATE NOCASE";
// Lists unused tags too. COUNT(tf.tag_id) skips the NULL that the left join supplies for such a
// tag and gives 0, where COUNT(*) would give 1.
const char* const kSelAllTagsSQL =
    "SELECT t.id AS id, t.name AS name, COUNT(tf.tag_id) AS num FROM tags AS t "
    "LEFT JOIN tags_fonts AS tf ON t.id = tf.tag_id GROUP BY t.id ORDER BY t.name COLLATE NOCASE";
// The tag ids are sorted in the inner query before they are joined, and IFNULL turns the NULL of a
// font without tags into an empty string. The inner joins leave out fonts that lack a data or a
// userdata row.
const char* const kExportSQL =
    "SELECT f.id, d.fullfontname, d.file_index, d.signature2, d.original_size, d.modified, u.comment, "
    "u.rating, "
    "IFNULL((SELECT group_concat(x.tag_id, ',') FROM (SELECT tag_id FROM tags_fonts AS y "
    "WHERE y.font_id = f.id ORDER BY tag_id) AS x), '') AS tags FROM fonts AS f "
    "JOIN fonts_data AS d ON d.font_id = f.id JOIN fonts_userdata AS u ON u.font_id = f.id";

// kExportSQL's columns by name.
struct TExportColumns {
    // Positions are looked up by name, so the select list can be reordered without touching the
    // code that reads the rows, while a renamed column must be renamed here too. The same holds
    // for the structs below.
    int Id, Name, FileIndex, Signature, Size, Modified, Comment, Rating, Tags;
    explicit TExportColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), Name(ColumnOf(aSet, "fullfontname")),
          FileIndex(ColumnOf(aSet, "file_index")), Signature(ColumnOf(aSet, "signature2")),
          Size(ColumnOf(aSet, "original_size")), Modified(ColumnOf(aSet, "modified")),
          Comment(ColumnOf(aSet, "comment")), Rating(ColumnOf(aSet, "rating")), Tags(ColumnOf(aSet, "tags")) {
    }
};
// The tags' id and name, by column name.
struct TTagNameColumns {
    int Id, Name;
    explicit TTagNameColumns(const TDBResultSet& aSet)
        : Id(ColumnOf(aSet, "id")), Name(ColumnOf(aSet, "name")) {}
};
// A font's tags, by column name.
struct TFontTagsColumns {
    int FontId, Tags;
    explicit TFontTagsColumns(const TDBResultSet& aSet)
        : FontId(ColumnOf(aSet, "font_id")), Tags(ColumnOf(aSet, "tags")) {}
};
// A font's rating, by column name.
struct TFontRatingColumns {
    int FontId, Rating;
    explicit TFontRatingColumns(const TDBResultSet& aSet)
        : FontId(ColumnOf(aSet, "font_id")), Rating(ColumnOf(aSet, "rating")) {}
};

// The canonical form of a path whose last part may not exist yet.
std::filesystem::path Resolved(const std::filesystem::path& aPath) {
    // weakly_canonical follows links in the part that exists and normalises the rest as text,
    // which a file still to be created needs. Should it fail, the whole path is normalised as
    // text.
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(aPath, error);
    return error ? aPath.lexically_normal() : result;
}

// Compares whole components, so /srv/database/x is not inside /srv/data, as a plain prefix test
// would claim. aPath must have gone through Resolved already, because only the folder is resolved
// here. The folder itself counts as inside.
bool IsInside(const std::filesystem::path& aPath, const std::string& aFolder) {
    if (aFolder.empty()) return false;
    const std::filesystem::path folder = Resolved(aFolder);
    auto f = folder.begin(), p = aPath.begin();
    // A folder written with a trailing slash can end in an empty component; stopping there keeps
    // it from being compared with the file name.
    for (; f != folder.end() && !f->empty(); ++f, ++p)
        if (p == aPath.end() || *p != *f) return false;
    return true;
}

} // namespace

// --- TTagCache --------------------------------------------------------------------------------------

TTagCache::TTagCache(TDBConnection& aConnection) : fConnection(aConnection) {
    fInsertTag = fConnection.NewPreparedQuery("INSERT INTO tags (name) VALUES (:name)");
    if (!fInsertTag) Raise("Failed to prepare fInsertTag: " + fConnection.GetLastError());
}

// Binary search over fItems, which must stay sorted by Key. Keys before low are smaller than aKey,
// keys from high on are not; the result is the first key not smaller, or the size if there is
// none. Add uses it as the place to insert, FindById as the one place to look.
size_t TTagCache::LowerBound(const std::string& aKey) const {
    size_t low = 0, high = fItems.size();
    while (low < high) {
        const size_t mid = (low + high) / 2;
        if (fItems[mid].Key < aKey)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// The key is the upper-case name, so Sans and SANS share an entry. The first one added stays, with
// its spelling and id.
void TTagCache::Add(const std::string& aName, int64_t aId) {
    std::string key = foundation::AnsiUpperCase(aName);
    const size_t at = LowerBound(key);
    if (at < fItems.size() && fItems[at].Key == key) return;
    fItems.insert(fItems.begin() + std::ptrdiff_t(at), TEntry{aName, std::move(key), aId});
}

// Has to run after tag rows are deleted, renamed or rolled back; otherwise ForceById would return
// the id of a row that no longer exists, or miss a new name.
void TTagCache::Load() {
    fItems.clear();
    std::unique_ptr<TDBResultSet> rows = fConnection.NewResultSet();
    // Ordered by id, so that of two names equal but for case the older one stays.
    if (!fConnection.Query(std::string_view("SELECT id, name FROM tags ORDER BY id"), rows.get()))
        Raise("Query failed: Unable to select tags from database");
    TDBRow* row;
    while (rows->FetchRow(row)) {
        const TTagNameColumns& c = ColumnsOf<TTagNameColumns>(*rows);
        Add(row->GetFieldByIndex(c.Name)->GetAsWideString(), row->GetFieldByIndex(c.Id)->GetAsInt64());
    }
}

// Returns -1 for an unknown name; ForceById and DoDeleteTags recognise that by its sign.
int64_t TTagCache::FindById(const std::string& aName) const {
    const std::string key = foundation::AnsiUpperCase(aName);
    const size_t at = LowerBound(key);
    return at < fItems.size() && fItems[at].Key == key ? fItems[at].Id : -1;
}

// Asks the cache alone whether the tag exists, so the cache must be up to date. The caller holds a
// TWriteSection: the insert belongs to its transaction, and a rollback reloads the cache and so
// removes the entry added here.
int64_t TTagCache::ForceById(const std::string& aName) {
    const int64_t found = FindById(aName);
    if (found >= 0) return found;
    if (!fInsertTag->BindText(1, std::string_view(aName)) || !fInsertTag->Execute(nullptr))
        Raise("Insert tag query failed: " + fConnection.GetLastError());
    const int64_t id = fConnection.LastInsertID();
    Add(aName, id);
    return id;
}

std::vector<int64_t> TTagCache::FindById(const TTagStringList& aList) const {
    std::vector<int64_t> ids;
    for (int i = 0; i < aList.Count(); ++i)
        ids.push_back(FindById(aList.Strings(i)));
    return ids;
}

std::vector<int64_t> TTagCache::ForceById(const TTagStringList& aList) {
    std::vector<int64_t> ids;
    for (int i = 0; i < aList.Count(); ++i)
        ids.push_back(ForceById(aList.Strings(i)));
    return ids;
}

// A linear scan, as the entries are ordered by name, not by id. An unknown id gives an empty
// string, which DataExport uses to leave the tag out.
std::string TTagCache::GetTagName(int64_t aId) const {
    for (const TEntry& entry : fItems)
        if (entry.Id == aId) return entry.Name;
    return {};
}

// --- TUserdataManager::TWriteSection ----------------------------------------------------------------

// The lock, a write turn and a transaction, for one operation. A section opened while the same
// thread already holds one joins it. Unless committed, the transaction rolls back on the way out and
// the tag cache, which may name tags the rollback removed, is read again.
class TUserdataManager::TWriteSection {
public:
    explicit TWriteSection(TUserdataManager& aOwner) : fOwner(aOwner) {
        // fHasLock is examined only once the lock is held, so if it is set, this very thread has
        // set it. The lock must allow re-entry: it is acquired once per nesting level and released
        // once per level in the destructor.
        fOwner.fUpdateLock.Acquire();
        if (fOwner.fHasLock) {
            fNested = true;
            return;
        }
        // When a constructor throws, its destructor does not run, so each step taken so far is
        // undone here: first the turn, then the lock.
        try {
            fOwner.fDBSync->BeginWrite(kWritePriority, kWriteDuration);
            try {
                fOwner.fDBConn->TransactionBegin();
            } catch (...) {
                fOwner.fDBSync->EndWrite();
                throw;
            }
        } catch (...) {
            fOwner.fUpdateLock.Release();
            throw;
        }
        // Set last, when lock, turn and transaction are all in place; from here on Broadcast
        // queues instead of sending.
        fOwner.fHasLock = true;
    }
    // Only the outermost section ends the transaction and the turn. Failures there are caught and
    // logged, since an exception leaving a destructor would end the program. The lock goes last,
    // so no other thread can enter before the rollback and the reload are done.
    ~TWriteSection() {
        if (!fNested) {
            if (!fCommitted) {
                // The queued notifications describe changes that are about to be undone, so they
                // are dropped first.
                fOwner.fPendingBroadcasts.clear();
                try {
                    fOwner.fDBConn->TransactionRollback();
                    fOwner.fTagCache->Load();
                } catch (const std::exception& e) {
                    fOwner.LogError("Rollback failed: %s", {std::string(e.what())});
                }
            }
            fOwner.fHasLock = false;
            try {
                fOwner.fDBSync->EndWrite();
            } catch (const std::exception& e) {
                fOwner.LogError("Ending the write turn failed: %s", {std::string(e.what())});
            }
        }
        fOwner.fUpdateLock.Release();
    }
    TWriteSection(const TWriteSection&) = delete;
    TWriteSection& operator=(const TWriteSection&) = delete;

    // Listeners hear of the changes only once they are committed: one that reads the catalogue
    // again must find them, and a rolled-back change is never announced.
    void Commit() {
        // A nested section leaves the commit to the outermost one, so its changes and
        // notifications stand or fall with the outer operation.
        if (fNested) return;
        fOwner.fDBConn->TransactionCommit();
        // Set before the listeners run: if one throws, the destructor must not roll back a
        // transaction that is already committed. If the commit itself throws, the flag stays false
        // and the rollback happens.
        fCommitted = true;
        std::vector<std::function<void()>> pending;
        // Empties the shared queue first and runs the callbacks from a local vector, so nothing is
        // sent twice.
        pending.swap(fOwner.fPendingBroadcasts);
        for (auto& broadcast : pending)
            broadcast();
    }

private:
    TUserdataManager& fOwner;
    bool fNested = false;
    bool fCommitted = false;
};

// --- TUserdataManager -------------------------------------------------------------------------------

TUserdataManager::TUserdataManager(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fDBSync(aService.MainDBSync()->NewClient("TUserdataManager.fDBSync")),
      fDBConn(TMainDBMgr::NewConnection("TUserdataManager")) {
    // Named parameters are numbered by first appearance and bound by these numbers: in fUpdateNote
    // :comment is 1 and :font_id is 2. Changing the order within a statement means changing its
    // Bind calls.
    fUpdateNote = PrepareStatement("fUpdateNote",
                                   "UPDATE fonts_userdata SET comment = :comment WHERE font_id = :font_id");
    fUpdateRating = PrepareStatement("fUpdateRating",
                                     "UPDATE fonts_userdata SET rating = :rating WHERE font_id = :font_id");
    fDeleteTagFromFonts = PrepareStatement(
        "fDeleteTagFromFonts", "DELETE FROM tags_fonts WHERE tag_id = :tag_id AND font_id = :font_id");
    fDeleteAllTagsFromFonts =
        PrepareStatement("fRemoveAllTagsFromFonts", "DELETE FROM tags_fonts WHERE font_id = :font_id");
    // OR IGNORE leaves an existing pair untouched, origin included, instead of failing on it.
    fInsertTags = PrepareStatement(
        "fInsertTags",
        "INSERT OR IGNORE INTO tags_fonts (tag_id, font_id, origin) VALUES (:tag_id, :font_id, :origin)");
    fSelTags = PrepareStatement("fSelTags", kSelTagsSQL);
    fSelAllTags = PrepareStatement("fSelAllTags", kSelAllTagsSQL);
    fMergeTags = PrepareStatement(
        "fMergeTags", "INSERT OR IGNORE INTO tags_fonts (tag_id, font_id, origin) "
                      "SELECT :tag_newid, font_id, origin FROM tags_fonts WHERE tag_id = :tag_oldid");
    // Finds the fonts that carry one tag, but gives each font's complete list of tag ids, as a
    // notification needs it.
    fSelFontTagsByTagId = PrepareStatement(
        "fSelFontTagsByTagId",
        "SELECT tf.font_id AS font_id, IFNULL((SELECT group_concat(x.tag_id, ', ') FROM (SELECT tag_id FROM "
        "tags_fonts AS y WHERE y.font_id = tf.font_id ORDER BY tag_id) AS x), '') AS tags FROM tags_fonts AS "
        "tf "
        "WHERE tf.tag_id = :tag_id ORDER BY tf.font_id");
    fSelFontTagsByFontId =
        PrepareStatement("fSelFontTagsByFontId",
                         "SELECT IFNULL(group_concat(tag_id, ', '), '') AS tags FROM (SELECT tag_id FROM "
                         "tags_fonts WHERE font_id = :font_id ORDER BY tag_id)");
    fFindFontByUID =
        PrepareStatement("fFindFontByUID", "SELECT font_id FROM fonts_data WHERE (signature2 & 4294967295)=? "
                                           "AND (original_size & 4294967295)=? AND "
                                           "(modified & 4294967295)=? AND (file_index & 4294967295)=?");
    fTagCache = std::make_unique<TTagCache>(*fDBConn);
}

TUserdataManager::~TUserdataManager() {
    // The cache refers to the connection, so it has to be destroyed before it.
    fTagCache.reset();
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

TDBQuery* TUserdataManager::PrepareStatement(const char* aName, const char* aSQL) {
    TDBQuery* query = fDBConn->NewPreparedQuery(aSQL);
    if (!query) RaiseFmt("Failed to prepare %s: %s", {aName, fDBConn->GetLastError()});
    return query;
}

void TUserdataManager::Load() {
    TCorvaneModule::Load();
    fChangeNotifier = &fService.GetModule<TChangeNotifier>();
    // The lock is taken before the turn, in the same order as in TWriteSection; the opposite order
    // in one place could make two threads wait for each other.
    foundation::TLockGuard guard(fUpdateLock);
    TMREWSReadTurn turn(*fDBSync, kReadPriority, kReadDuration);
    fTagCache->Load();
}

void TUserdataManager::Unload() {
    fChangeNotifier = nullptr;
    TCorvaneModule::Unload();
}

// Inside a write section the list is queued for Commit; outside one it is sent at once. Without a
// notifier, before Load or after Unload, the changes are dropped.
void TUserdataManager::Broadcast(TChangeNotificationList&& aChanges) {
    if (!fChangeNotifier) return;
    if (!fHasLock) {
        fChangeNotifier->BroadcastUserDataChange(aChanges);
        return;
    }
    // std::function needs a callable that can be copied. The shared pointer provides that without
    // copying the list, and keeps the list alive until the callback has run.
    auto changes = std::make_shared<TChangeNotificationList>(std::move(aChanges));
    fPendingBroadcasts.push_back([this, changes] { fChangeNotifier->BroadcastUserDataChange(*changes); });
}

void TUserdataManager::BroadcastTagManagerChanged() {
    if (!fChangeNotifier) return;
    if (fHasLock)
        fPendingBroadcasts.push_back([this] { fChangeNotifier->BroadcastTagManagerChanged(); });
    else
        fChangeNotifier->BroadcastTagManagerChanged();
}

// --- statements -------------------------------------------------------------------------------------

void TUserdataManager::RemoveAllTags(uint32_t aFontId) {
    if (!fDeleteAllTagsFromFonts->BindInteger(1, int32_t(aFontId)) ||
        !fDeleteAllTagsFromFonts->Execute(nullptr))
        RaiseFmt("Remove tagging query failed: %s", {fDBConn->GetLastError()});
}

void TUserdataManager::InsertTag(int64_t aTagId, uint32_t aFontId) {
    if (!fInsertTags->BindInt64(1, aTagId) || !fInsertTags->BindInteger(2, int32_t(aFontId)) ||
        !fInsertTags->BindText(3, std::string_view(kOrigin)) || !fInsertTags->Execute(nullptr))
        RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
}

void TUserdataManager::UpdateNote(uint32_t aFontId, const std::string& aNote) {
    // An UPDATE only: the font must already have its userdata row, as none is created here.
    if (!fUpdateNote->BindText(1, std::string_view(aNote)) ||
        !fUpdateNote->BindInteger(2, int32_t(aFontId)) || !fUpdateNote->Execute(nullptr))
        RaiseFmt("Note update query failed: %s", {fDBConn->GetLastError()});
}

void TUserdataManager::UpdateRating(uint32_t aFontId, int32_t aRating) {
    if (!fUpdateRating->BindInteger(1, aRating) || !fUpdateRating->BindInteger(2, int32_t(aFontId)) ||
        !fUpdateRating->Execute(nullptr))
        RaiseFmt("Rating update query failed: %s", {fDBConn->GetLastError()});
}

// Returns ids, not names, such as "3, 7", or an empty string. Within a write section it already
// sees that section's uncommitted changes, being on the same connection.
std::string TUserdataManager::GetFontTags(uint32_t aFontId) {
    std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
    if (!fSelFontTagsByFontId->BindInteger(1, int32_t(aFontId)) || !fSelFontTagsByFontId->Execute(rows.get()))
        RaiseFmt("Query error: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    return rows->FetchRow(row) ? row->GetFieldByIndex(0)->GetAsWideString() : std::string();
}

// Returns 0 when no font matches, which DataImport takes as the sign to skip the item. If several
// match, the first row counts.
uint32_t TUserdataManager::FindFontByUID(int32_t aSig2, int32_t aSize, int32_t aModified,
                                         int32_t aFileIndex) {
    std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
    // The file holds each value's low 32 bits, so the catalogue's values are compared by theirs: a
    // time or size beyond 32 bits still finds its font.
    auto pattern = [](int32_t aValue) { return int64_t(uint32_t(aValue)); };
    if (!fFindFontByUID->BindInt64(1, pattern(aSig2)) || !fFindFontByUID->BindInt64(2, pattern(aSize)) ||
        !fFindFontByUID->BindInt64(3, pattern(aModified)) ||
        !fFindFontByUID->BindInt64(4, pattern(aFileIndex)) || !fFindFontByUID->Execute(rows.get()))
        RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    TDBRow* row;
    return rows->FetchRow(row) ? row->GetFieldByIndex(0)->GetAsCardinal() : 0;
}

// --- reading ----------------------------------------------------------------------------------------

std::unique_ptr<TDBResultSet> TUserdataManager::ReadList(TDBQuery* aQuery) {
    foundation::TLockGuard guard(fUpdateLock);
    TMREWSReadTurn turn(*fDBSync, kReadPriority, kReadDuration);
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!aQuery->Execute(result.get())) RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    return result;
}

std::unique_ptr<TDBResultSet> TUserdataManager::GetTagList() {
    return ReadList(fSelTags);
}

std::unique_ptr<TDBResultSet> TUserdataManager::GetFullTagList() {
    return ReadList(fSelAllTags);
}

// --- tagging ----------------------------------------------------------------------------------------

void TUserdataManager::DoAddTags(const foundation::TCardinalList& aFontIds,
                                 const std::vector<int64_t>& aTagIds, bool aReplace) {
    LogStringFmt("Tagging %d fonts with %d tags", {aFontIds.size(), aTagIds.size()});
    // The old pairs of all the fonts go before the first insert. With an empty tag list and
    // aReplace set, this leaves the fonts untagged.
    if (aReplace)
        for (uint32_t fontId : aFontIds)
            RemoveAllTags(fontId);
    TChangeNotificationList changes;
    for (uint32_t fontId : aFontIds) {
        for (int64_t tagId : aTagIds) {
            foundation::TExceptionHandler::StoreInfo(
                "TUserdataManager.DoAddTags", foundation::SafeFormat("FontId %d TagId %d", {fontId, tagId}));
            InsertTag(tagId, fontId);
        }
        // Read back after the inserts, so the list also has the tags the font kept from before,
        // and a font that gained nothing is reported with its current tags.
        changes.Add(int32_t(fontId)).SetTags(GetFontTags(fontId));
    }
    Broadcast(std::move(changes));
}

void TUserdataManager::DoDeleteTags(const foundation::TCardinalList& aFontIds,
                                    const std::vector<int64_t>& aTagIds) {
    LogStringFmt("Tagging %d fonts with %d tags", {aFontIds.size(), aTagIds.size()});
    for (int64_t tagId : aTagIds) {
        // A negative id stands for a name FindById did not know: there is nothing to delete, and
        // it is no error.
        if (tagId < 0) continue;
        for (uint32_t fontId : aFontIds)
            if (!fDeleteTagFromFonts->BindInt64(1, tagId) ||
                !fDeleteTagFromFonts->BindInteger(2, int32_t(fontId)) ||
                !fDeleteTagFromFonts->Execute(nullptr))
                RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    }
    TChangeNotificationList changes;
    for (uint32_t fontId : aFontIds)
        changes.Add(int32_t(fontId)).SetTags(GetFontTags(fontId));
    Broadcast(std::move(changes));
}

namespace {

TTagStringList TagNames(const std::string& aTags) {
    TTagStringList list;
    list.SetTagString(aTags);
    return list;
}

// Widening from an unsigned type keeps ids positive: 4294967295 stays that number and does not
// become -1, which DoDeleteTags would skip.
std::vector<int64_t> TagIds(const foundation::TCardinalList& aTagIds) {
    return std::vector<int64_t>(aTagIds.begin(), aTagIds.end());
}

} // namespace

void TUserdataManager::TagFontsAdd(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    // The section comes first, since ForceById may insert tags: they belong to the same
    // transaction as the pairs, and the cache may only be touched under the lock.
    TWriteSection section(*this);
    DoAddTags(aFontIds, fTagCache->ForceById(TagNames(aTags)), false);
    section.Commit();
}

void TUserdataManager::TagFontsAdd(const foundation::TCardinalList& aFontIds,
                                   const foundation::TCardinalList& aTagIds) {
    TWriteSection section(*this);
    DoAddTags(aFontIds, TagIds(aTagIds), false);
    section.Commit();
}

void TUserdataManager::TagFontsSet(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    TWriteSection section(*this);
    DoAddTags(aFontIds, fTagCache->ForceById(TagNames(aTags)), true);
    section.Commit();
}

void TUserdataManager::TagFontsSet(const foundation::TCardinalList& aFontIds,
                                   const foundation::TCardinalList& aTagIds) {
    TWriteSection section(*this);
    DoAddTags(aFontIds, TagIds(aTagIds), true);
    section.Commit();
}

void TUserdataManager::TagFontsDelete(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    TWriteSection section(*this);
    DoDeleteTags(aFontIds, fTagCache->FindById(TagNames(aTags)));
    section.Commit();
}

void TUserdataManager::TagFontsDelete(const foundation::TCardinalList& aFontIds,
                                      const foundation::TCardinalList& aTagIds) {
    TWriteSection section(*this);
    DoDeleteTags(aFontIds, TagIds(aTagIds));
    section.Commit();
}

// --- the tag list -----------------------------------------------------------------------------------

void TUserdataManager::AddTag(const std::string& aName) {
    TWriteSection section(*this);
    fTagCache->ForceById(aName);
    BroadcastTagManagerChanged();
    section.Commit();
}

void TUserdataManager::DeleteTags(const foundation::TCardinalList& aTagIds) {
    TWriteSection section(*this);
    for (uint32_t id : aTagIds)
        if (!fDBConn->Query("DELETE FROM tags WHERE id=%d", {int64_t(id)}))
            RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    // Drops the deleted ids from the cache; otherwise the next use of such a name would attach a
    // dead id.
    fTagCache->Load();
    section.Commit();
}

void TUserdataManager::DeleteUnused() {
    TWriteSection section(*this);
    if (!fDBConn->Query(std::string_view("DELETE FROM tags WHERE id IN (SELECT t.id FROM tags AS t LEFT JOIN "
                                         "tags_fonts AS tf ON t.id = tf.tag_id "
                                         "GROUP BY t.id HAVING COUNT(tf.tag_id) = 0)")))
        RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    fTagCache->Load();
    BroadcastTagManagerChanged();
    section.Commit();
}

void TUserdataManager::RenameTag(uint32_t aTagId, const std::string& aNewName) {
    // Cut first, then trimmed, so the result stays within the limit and has no blanks at its ends:
    // with a limit of 128, two blanks and 198 x give 126 x.
    const std::string name = foundation::Trim(foundation::Utf16Left(aNewName, kMaxTagNameLength));
    TWriteSection section(*this);
    std::unique_ptr<TDBQuery> update(fDBConn->NewPreparedQuery("UPDATE tags SET name=? WHERE id=?"));
    if (!update || !update->BindText(1, std::string_view(name)) || !update->BindInteger(2, int32_t(aTagId)) ||
        !update->Execute(nullptr))
        RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    std::unique_ptr<TDBResultSet> fonts = fDBConn->NewResultSet();
    if (fDBConn->Query("SELECT font_id FROM tags_fonts WHERE tag_id=%d", {int64_t(aTagId)}, fonts.get())) {
        TChangeNotificationList changes;
        TDBRow* row;
        while (fonts->FetchRow(row)) {
            const uint32_t fontId = row->GetFieldByIndex(0)->GetAsCardinal();
            changes.Add(int32_t(fontId)).SetTags(GetFontTags(fontId));
        }
        Broadcast(std::move(changes));
    }
    // The renamed entry belongs at the place of its new key, so the cache is rebuilt.
    fTagCache->Load();
    section.Commit();
}

void TUserdataManager::TagMerge(const foundation::TCardinalList& aTagIds) {
    if (aTagIds.empty()) throw std::out_of_range("TagMerge: the list of tag ids is empty");
    LogStringFmt("Merging %d tags", {aTagIds.size()});
    if (aTagIds.size() != 2)
        LogWarning("Merging more than 2 tags at once is not yet supported"); // processed all the same
    TWriteSection section(*this);
    // The first id is kept and the others are folded into it. With a single id the loop does not
    // run, yet the fonts of that tag are still reported.
    const int64_t keep = aTagIds[0];
    for (size_t i = 1; i < aTagIds.size(); ++i) {
        // The pairs are copied before the old tag goes. For a font that has both tags the copy
        // meets an existing pair and is ignored: font 1 on the kept tag and fonts 1 and 2 on the
        // old one give 1 and 2 on the kept tag.
        if (!fMergeTags->BindInt64(1, keep) || !fMergeTags->BindInt64(2, aTagIds[i]) ||
            !fMergeTags->Execute(nullptr) ||
            !fDBConn->Query("DELETE FROM tags WHERE id=%d", {int64_t(aTagIds[i])}))
            RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    }
    std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
    if (!fSelFontTagsByTagId->BindInt64(1, keep) || !fSelFontTagsByTagId->Execute(rows.get()))
        RaiseFmt("Query failed: %s", {fDBConn->GetLastError()});
    TChangeNotificationList changes;
    TDBRow* row;
    while (rows->FetchRow(row)) {
        const TFontTagsColumns& c = ColumnsOf<TFontTagsColumns>(*rows);
        changes.Add(row->GetFieldByIndex(c.FontId)->GetAsInteger())
            .SetTags(row->GetFieldByIndex(c.Tags)->GetAsWideString());
    }
    Broadcast(std::move(changes));
    fTagCache->Load();
    section.Commit();
}

// --- notes and ratings ------------------------------------------------------------------------------

void TUserdataManager::NoteFonts(const foundation::TCardinalList& aFontIds, const std::string& aNote) {
    LogStringFmt("Update %d fonts with note %s", {aFontIds.size(), aNote});
    TWriteSection section(*this);
    TChangeNotificationList changes;
    for (uint32_t fontId : aFontIds) {
        UpdateNote(fontId, aNote);
        changes.Add(int32_t(fontId)).SetComment(aNote);
    }
    Broadcast(std::move(changes));
    section.Commit();
}

void TUserdataManager::RateFont(uint32_t aFontId, int32_t aRating) {
    LogStringFmt("Rating fontid %d with rating %d", {aFontId, aRating});
    TWriteSection section(*this);
    UpdateRating(aFontId, aRating);
    TChangeNotificationList changes;
    changes.Add(int32_t(aFontId)).SetRating(aRating);
    Broadcast(std::move(changes));
    section.Commit();
}

void TUserdataManager::RateFonts(const foundation::TCardinalList& aFontIds, int32_t aRating) {
    LogStringFmt("Rating %d fonts with rating %d", {aFontIds.size(), aRating});
    TWriteSection section(*this);
    TChangeNotificationList changes;
    for (uint32_t fontId : aFontIds) {
        UpdateRating(fontId, aRating);
        changes.Add(int32_t(fontId)).SetRating(aRating);
    }
    Broadcast(std::move(changes));
    section.Commit();
}

void TUserdataManager::RandomRating() {
    LogStringFmt("Setting random rating for all fonts", {});
    TWriteSection section(*this);
    std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
    // random() gives a signed 64-bit number. Cutting its first character removes a minus sign or
    // one digit, so % 100 works on digits alone and gives 0 to 99: -1234 becomes 1234 and then 34,
    // 5678 becomes 678 and then 78.
    if (!fDBConn->Query(std::string_view("UPDATE fonts_userdata SET rating= substr(random(), 2) % 100")) ||
        !fDBConn->Query(std::string_view("SELECT font_id, rating FROM fonts_userdata"), rows.get()))
        RaiseFmt("Rating update query failed: %s", {fDBConn->GetLastError()});
    TChangeNotificationList changes;
    TDBRow* row;
    while (rows->FetchRow(row)) {
        const TFontRatingColumns& c = ColumnsOf<TFontRatingColumns>(*rows);
        changes.Add(row->GetFieldByIndex(c.FontId)->GetAsInteger())
            .SetRating(row->GetFieldByIndex(c.Rating)->GetAsInteger());
    }
    Broadcast(std::move(changes));
    section.Commit();
}

// --- the exchange file ------------------------------------------------------------------------------

void TUserdataManager::CheckExchangePath(const std::string& aFilename) const {
    const std::filesystem::path path(aFilename);
    if (aFilename.empty() || !path.is_absolute())
        RaiseFmt("The exchange file must be named by an absolute path: \"%s\"", {aFilename});
    // Links and dot parts are resolved before the comparison, so a link that leads into one of the
    // folders is judged by its target.
    const std::filesystem::path resolved = Resolved(path);
    for (const std::string& folder : {config::DataFolder(), config::VaultFolder(), config::CacheFolder()})
        if (IsInside(resolved, folder))
            RaiseFmt("The exchange file may not lie in the service's own folders: \"%s\"", {aFilename});
}

void TUserdataManager::DataExport(const std::string& aFilename) {
    CheckExchangePath(aFilename);
    TFontDataExchanger exchanger;
    {
        // Lock and turn end with this block, so writing the file below holds up neither other
        // threads nor other users of the database.
        foundation::TLockGuard guard(fUpdateLock);
        TMREWSReadTurn turn(*fDBSync, kReadPriority, kReadDuration);
        std::unique_ptr<TDBResultSet> rows = fDBConn->NewResultSet();
        if (!fDBConn->Query(std::string_view(kExportSQL), rows.get()))
            Raise("Query failed: Unable to select export data from database");
        TDBRow* row;
        while (rows->FetchRow(row)) {
            const TExportColumns& c = ColumnsOf<TExportColumns>(*rows);
            foundation::TCardinalList ids;
            // Names go into the file in place of ids, because the import looks tags up by name;
            // ids without a cached name are left out.
            ids.FromCommaSeparated(row->GetFieldByIndex(c.Tags)->GetAsWideString());
            std::string names;
            for (uint32_t id : ids) {
                const std::string name = fTagCache->GetTagName(int32_t(id));
                if (name.empty()) continue;
                if (!names.empty()) names += ",";
                names += name;
            }
            auto field = [row](int aIndex) { return row->GetFieldByIndex(aIndex); };
            // Keeps the low 32 bits as a signed value, the width the exchange item has: 5000000000
            // becomes 705032704, and 4294967280 becomes -16. FindFontByUID compares by the same
            // bits.
            auto low32 = [&field](int aIndex) {
                return int32_t(uint32_t(uint64_t(field(aIndex)->GetAsInt64())));
            };
            exchanger.AddFontExportData(low32(c.Id), field(c.Name)->GetAsWideString(), low32(c.FileIndex),
                                        low32(c.Signature), low32(c.Size), low32(c.Modified),
                                        field(c.Comment)->GetAsWideString(), low32(c.Rating), names);
        }
    }
    exchanger.SaveToFile(aFilename);
}

void TUserdataManager::DataImport(const std::string& aFilename) {
    CheckExchangePath(aFilename);
    TFontDataExchanger exchanger;
    // The whole file is parsed before the section opens, so a malformed one throws while nothing
    // has been changed and no lock is held.
    exchanger.LoadFromFile(aFilename);
    TWriteSection section(*this);
    TChangeNotificationList changes;
    for (const TFontDataItem& item : exchanger.FontDataList()) {
        const uint32_t fontId = FindFontByUID(item.Sig2, item.Size, item.Modified, item.FileIndex);
        if (fontId == 0) continue;
        // An element missing from the item was read as its default and still overwrites: no rating
        // in the file means 0 in the catalogue.
        UpdateNote(fontId, item.Comment);
        changes.Add(int32_t(fontId)).SetComment(item.Comment);
        UpdateRating(fontId, item.Rating);
        changes.Add(int32_t(fontId)).SetRating(item.Rating);
        // Reached for matched fonts only, so tags named by skipped items alone are not created.
        const std::vector<int64_t> tagIds = fTagCache->ForceById(TagNames(item.Tags));
        RemoveAllTags(fontId);
        for (int64_t tagId : tagIds)
            InsertTag(tagId, fontId);
        changes.Add(int32_t(fontId)).SetTags(GetFontTags(fontId));
    }
    // Sent even when no item matched; the list is then empty.
    Broadcast(std::move(changes));
    section.Commit();
}

} // namespace service
