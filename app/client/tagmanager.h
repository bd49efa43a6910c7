// The desktop program's client of the service's user data: it keeps the program's copy of the tag
// list (refreshed from every reply and on change notices), sends tag, note and rating changes,
// starts the export and import of the user data file, and checks new tag names.
#pragma once

#include "app/client/clientrequests.h"
#include "app/client/lxmodule.h"
#include "app/client/taglist.h"
#include "foundation/cardinallist.h"
#include "service/db/virtualset.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace app {

class TLettrixChangeNotifier;
class TLettrixTagManager;

class TLettrixTagManagerReadyParms {
public:
    TLettrixTagManagerReadyParms(TLettrixTagManager* aUserDataManager, int32_t aRequestId)
        : fUserDataManager(aUserDataManager), fDataSet(new service::TVirtualResultSet), fRequestId(aRequestId) {}
    ~TLettrixTagManagerReadyParms() {
        if (!fKeepSet) delete fDataSet;
    }
    TLettrixTagManagerReadyParms(const TLettrixTagManagerReadyParms&) = delete;
    TLettrixTagManagerReadyParms& operator=(const TLettrixTagManagerReadyParms&) = delete;

    TLettrixTagManager* UserDataManager() const { return fUserDataManager; }
    // The tag list grid: tag id, name, count.
    service::TVirtualResultSet* DataSet() const { return fDataSet; }
    int32_t RequestId() const { return fRequestId; }

private:
    friend class TLettrixTagManager;
    TLettrixTagManager* fUserDataManager;
    service::TVirtualResultSet* fDataSet;
    int32_t fRequestId;
    bool fKeepSet = false;
};

using TTagManagerReadyCallBack = TReadyCallBack<TLettrixTagManagerReadyParms>;
using TTagManagerRequest = TClientRequest<TLettrixTagManagerReadyParms>;
// The outstanding requests; owns them.
using TTagManagerRequestList = TClientRequestList<TTagManagerRequest>;
using TTagManagerChangedEvent = foundation::TMethod<TLettrixTagManager*>;
using TTagManagerChangedEventList = foundation::TMethodList<TTagManagerChangedEvent>;

class TLettrixTagManager : public TLettrixClientModule {
public:
    // aChangeNotifier tells of tag and user data changes; it outlives this module.
    explicit TLettrixTagManager(TLettrixChangeNotifier* aChangeNotifier);
    ~TLettrixTagManager() override;
    const char* ClassName() const override { return "TLettrixTagManager"; }
    void Start() override;
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // The cache (main thread); empty and not ready until the first tag list has arrived.
    TTagList& TagList() { return fTagList; }
    bool TagsReady() const { return fTagsReady; }

    // Changes the service answers only through its change notices. Without the interface these
    // raise ELettrixClientModuleException.
    void NoteFonts(const foundation::TCardinalList& aFontIds, const std::string& aNote);
    void RateFont(uint32_t aFontId, uint32_t aRating);
    // Borrows aFontIds: the rating goes after the ids for the call and is taken off again.
    void RateFonts(foundation::TCardinalList& aFontIds, uint32_t aRating);
    void RandomRatings();
    void TagFontsSet(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    void TagFontsAdd(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    void TagFontsDel(const foundation::TCardinalList& aFontIds, const std::string& aTags);
    void TagFontsSet(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds);
    void TagFontsAdd(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds);
    void TagFontsDel(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds);
    void DataExport(const std::string& aFilename);
    void DataImport(const std::string& aFilename);
    // Changes answered with the tag list, which refreshes the cache.
    void TagDelete(const foundation::TCardinalList& aTagIds);
    void TagRename(uint32_t aTagId, const std::string& aNewName);
    void TagCleanUnused();
    void TagAddNew(const std::string& aNewName);
    void TagMerge(const foundation::TCardinalList& aTagIds);

    bool TagExists(const std::string& aTag);
    // The name check of the add-tag and rename dialogs: shows why a name fails and gives false.
    bool TagIsValid(const std::string& aTag);
    // aTags (tag ids joined by ",") becomes the cached names of those ids, sorted, joined by
    // ", "; aTagIds receives the ids. True when an id is not cached.
    bool IdsToStrings(std::string& aTags, foundation::TCardinalList& aTagIds);
    bool IdsToStringsEx(std::string& aTags, const foundation::TCardinalList& aTagIds);
    // aList (which must own its entries) receives a copy of every cached entry, or of the used ones.
    void GetTagListFull(TTagList& aList);
    void GetTagListUsed(TTagList& aList);
    void UpdateItems(TTagList& aList) { fTagList.UpdateItems(aList); }
    void UpdateTagListFull(TTagList& aList) { fTagList.UpdateItemsFull(aList); }

    void AddChangeNotifier(const TTagManagerChangedEvent& aEvent) { fChangedEvents.Add(aEvent); }
    void RemoveChangeNotifier(const TTagManagerChangedEvent& aEvent) { fChangedEvents.Remove(aEvent); }
    void AbortRequests(const TTagManagerReadyCallBack& aCallback) { fRequests.AbortRequests(aCallback); }
    int PendingRequests() { return fRequests.PendingCount(); }
    // The font list's redraw of the tag texts of its selected fonts, run after a tag deletion's
    // reply (main thread).
    void SetInvalidateTagsHandler(std::function<void()> aHandler) { fInvalidateTagsHandler = std::move(aHandler); }

    static void RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize);

private:
    clientlib::IGlyphraneUserDataManager& Intf();
    void RequestFullTagList();
    void TagListRequest(const std::function<int32_t(clientlib::IGlyphraneUserDataManager&)>& aCall);
    void RefreshCache(service::TVirtualResultSet& aDataSet);
    void OnTagManagerChanged();
    void OnUserDataChanged(const std::string& aChanges);
    void RegisterHandlers();
    void UnregisterHandlers();

    TLettrixChangeNotifier* fChangeNotifier;
    TTagManagerChangedEventList fChangedEvents;
    TClientRequests<TTagManagerRequest, TLettrixTagManagerReadyParms, ELettrixClientModuleException,
                    TTagManagerRequestList>
        fRequests;
    TTagList fTagList{true};
    bool fTagsReady = false;
    clientlib::IGlyphraneUserDataManager* fUserDataManager = nullptr;
    std::atomic<bool> fInvalidateTags{false};
    std::function<void()> fInvalidateTagsHandler;
    int fTagManagerHandlerId = 0, fUserDataHandlerId = 0;
};

} // namespace app
