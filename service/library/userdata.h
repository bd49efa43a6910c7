// What users attach to fonts: tags, a note and a rating per font. Every change is announced
// through the change notifier; notes, ratings and tags also go to and come back from the
// exchange file.
#pragma once

#include "foundation/cardinallist.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EUserdataManagerException, ECorvaneModuleException);

class TChangeNotifier;
class TChangeNotificationList;
class TTagStringList;

// Tag names with their ids, mirroring the tags table. Names compare without regard to case; a
// second equal name is ignored. Used only under the manager's lock.
class TTagCache : public foundation::TObjectEx {
public:
    explicit TTagCache(TDBConnection& aConnection);
    FOUNDATION_CLASS(TTagCache);

    void Load();
    // The id of the name, -1 when there is none.
    int64_t FindById(const std::string& aName) const;
    // The id of the name, inserting the tag (name unchanged) when there is none.
    int64_t ForceById(const std::string& aName);
    // The id of each entry in list order (FindById: -1 for unknown names).
    std::vector<int64_t> FindById(const TTagStringList& aList) const;
    std::vector<int64_t> ForceById(const TTagStringList& aList);
    // The name of the first entry with that id, empty when none has it.
    std::string GetTagName(int64_t aId) const;
    int Count() const { return int(fItems.size()); }

private:
    struct TEntry {
        std::string Name;
        std::string Key; // the name in upper case
        int64_t Id;
    };
    size_t LowerBound(const std::string& aKey) const;
    void Add(const std::string& aName, int64_t aId);

    TDBConnection& fConnection;
    TDBQuery* fInsertTag = nullptr;
    std::vector<TEntry> fItems;
};

class TUserdataManager : public TCorvaneModule {
public:
    explicit TUserdataManager(TCorvaneInstance& aService);
    ~TUserdataManager() override;
    FOUNDATION_CLASS(TUserdataManager, EUserdataManagerException, "Modules.UserdataManager");
    static const char* StaticClassName() { return "TUserdataManager"; }

    void Load() override;
    void Unload() override;

    // Tags in use (tag_id, name, num); all tags (id, name, num). The caller owns the result.
    std::unique_ptr<TDBResultSet> GetTagList();
    std::unique_ptr<TDBResultSet> GetFullTagList();

    void AddTag(const std::string& aName);
    void DeleteTags(const foundation::TCardinalList& aTagIds);
    void DeleteUnused();
    void RenameTag(uint32_t aTagId, const std::string& aNewName);
    // The first id is the tag that stays; an empty list raises before any change.
    void TagMerge(const foundation::TCardinalList& aTagIds);

    // aTags: tag names as comma-separated text.
    void TagFontsAdd(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    void TagFontsAdd(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds);
    void TagFontsDelete(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    void TagFontsDelete(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds);
    void TagFontsSet(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    void TagFontsSet(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds);

    void NoteFonts(const foundation::TCardinalList& aFontIds, const std::string& aNote);
    void RateFont(uint32_t aFontId, int32_t aRating);
    void RateFonts(const foundation::TCardinalList& aFontIds, int32_t aRating);
    void RandomRating();

    // Both raise, before anything is read or written, for a path CheckExchangePath refuses.
    void DataExport(const std::string& aFilename);
    void DataImport(const std::string& aFilename);
    // An exchange file must be named by an absolute path outside the service's data, vault and
    // cache folders (after symbolic links are resolved); raises otherwise.
    void CheckExchangePath(const std::string& aFilename) const;

private:
    class TWriteSection;
    friend class TWriteSection;

    TDBQuery* PrepareStatement(const char* aName, const char* aSQL);
    void DoAddTags(const foundation::TCardinalList& aFontIds, const std::vector<int64_t>& aTagIds,
                   bool aReplace);
    void DoDeleteTags(const foundation::TCardinalList& aFontIds, const std::vector<int64_t>& aTagIds);
    void RemoveAllTags(uint32_t aFontId);
    void InsertTag(int64_t aTagId, uint32_t aFontId);
    void UpdateNote(uint32_t aFontId, const std::string& aNote);
    void UpdateRating(uint32_t aFontId, int32_t aRating);
    std::string GetFontTags(uint32_t aFontId);
    uint32_t FindFontByUID(int32_t aSig2, int32_t aSize, int32_t aModified, int32_t aFileIndex);
    std::unique_ptr<TDBResultSet> ReadList(TDBQuery* aQuery);
    void Broadcast(TChangeNotificationList&& aChanges);
    void BroadcastTagManagerChanged();

    TChangeNotifier* fChangeNotifier = nullptr;
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    // Serialises every operation; always taken before the database turn.
    foundation::TCriticalSection fUpdateLock{"TUserDataManager.fLock"};
    TDBQuery* fUpdateNote = nullptr;
    TDBQuery* fUpdateRating = nullptr;
    TDBQuery* fDeleteTagFromFonts = nullptr;
    TDBQuery* fDeleteAllTagsFromFonts = nullptr;
    TDBQuery* fInsertTags = nullptr;
    TDBQuery* fSelTags = nullptr;
    TDBQuery* fSelAllTags = nullptr;
    TDBQuery* fMergeTags = nullptr;
    TDBQuery* fSelFontTagsByTagId = nullptr;
    TDBQuery* fSelFontTagsByFontId = nullptr;
    TDBQuery* fFindFontByUID = nullptr;
    std::unique_ptr<TTagCache> fTagCache;
    bool fHasLock = false;
    // What the open write section will announce once it has committed.
    std::vector<std::function<void()>> fPendingBroadcasts;
};

} // namespace service
