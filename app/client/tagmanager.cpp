#include "app/client/tagmanager.h"

#include "app/client/changenotifier.h"
#include "app/client/log.h"
#include "app/client/messagebox.h"
#include "foundation/serialization.h"
#include "foundation/strings.h"
#include "service/payloads/changenotification.h"
#include "service/payloads/userdatapayload.h"

namespace app {

namespace {
const uint8_t* Bytes(const std::string& aData) {
    return reinterpret_cast<const uint8_t*>(aData.data());
}
} // namespace

TLettrixTagManager::TLettrixTagManager(TLettrixChangeNotifier* aChangeNotifier)
    : fChangeNotifier(aChangeNotifier), fRequests("TLettrixUserDataManager.fSyncLock") {}

TLettrixTagManager::~TLettrixTagManager() {
    UnregisterHandlers();
    ReleaseIntf(fUserDataManager);
}

void TLettrixTagManager::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    ReleaseIntf(fUserDataManager);
    if (!Ask(aClient, clientlib::kUserDataManagerGuid, fUserDataManager))
        DependencyError(clientlib::kUserDataManagerGuid);
    RegisterHandlers();
}

void TLettrixTagManager::Start() {
    TLettrixClientModule::Start();
    RequestFullTagList();
}

void TLettrixTagManager::Stop() {
    TLettrixClientModule::Stop();
    UnregisterHandlers();
    fRequests.AbortAll();
}

void TLettrixTagManager::Unload() {
    TLettrixClientModule::Unload();
    ReleaseIntf(fUserDataManager);
}

void TLettrixTagManager::RegisterHandlers() {
    if (!fChangeNotifier || fTagManagerHandlerId) return;
    fTagManagerHandlerId = fChangeNotifier->TagManagerChanged().Add([this] { OnTagManagerChanged(); });
    fUserDataHandlerId =
        fChangeNotifier->UserDataChanged().Add([this](const std::string& aChanges) { OnUserDataChanged(aChanges); });
}

void TLettrixTagManager::UnregisterHandlers() {
    if (!fChangeNotifier || !fTagManagerHandlerId) return;
    fChangeNotifier->UserDataChanged().Remove(fUserDataHandlerId);
    fChangeNotifier->TagManagerChanged().Remove(fTagManagerHandlerId);
    fTagManagerHandlerId = fUserDataHandlerId = 0;
}

void TLettrixTagManager::OnTagManagerChanged() {
    RequestFullTagList();
}

void TLettrixTagManager::OnUserDataChanged(const std::string& aChanges) {
    service::TChangeNotificationList changes;
    try {
        changes.DeSerialize(aChanges);
    } catch (const foundation::Exception& e) {
        Log(LogTag(), "Unreadable user data change: " + e.Message());
        return;
    }
    if (changes.Count() > 0 && changes[0].Field() == service::nfTags) RequestFullTagList();
}

clientlib::IGlyphraneUserDataManager& TLettrixTagManager::Intf() {
    if (!fUserDataManager)
        throw ELettrixClientModuleException("TLettrixTagManager has no user data manager interface");
    return *fUserDataManager;
}

void TLettrixTagManager::TagListRequest(
    const std::function<int32_t(clientlib::IGlyphraneUserDataManager&)>& aCall) {
    auto& intf = Intf();
    fRequests.Request(std::make_unique<TTagManagerRequest>(), [&] { return aCall(intf); });
}

void TLettrixTagManager::RequestFullTagList() {
    TagListRequest([&](auto& aIntf) { return aIntf.RequestFullTagList(&RequestReady, this); });
}

void TLettrixTagManager::NoteFonts(const foundation::TCardinalList& aFontIds, const std::string& aNote) {
    service::TFontNoteData data;
    data.FontIds = aFontIds;
    data.Note = aNote;
    const std::string bytes = data.Serialize();
    Intf().NoteFonts(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::RateFont(uint32_t aFontId, uint32_t aRating) {
    Intf().RateFont(aFontId, aRating);
}

void TLettrixTagManager::RateFonts(foundation::TCardinalList& aFontIds, uint32_t aRating) {
    auto& intf = Intf();
    struct TRestore {
        foundation::TCardinalList& List;
        size_t Count;
        ~TRestore() { List.resize(Count); }
    } restore{aFontIds, aFontIds.size()};
    aFontIds.push_back(aRating);
    const std::string bytes = aFontIds.Serialize();
    intf.RateFonts(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::RandomRatings() {
    Intf().RandomRatings();
}

namespace {
std::string TagData(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    service::TFontTagData data;
    data.FontIds = aFontIds;
    data.Tags = aTags;
    return data.Serialize();
}
std::string TagDataById(const foundation::TCardinalList& aFontIds, const foundation::TCardinalList& aTagIds) {
    service::TFontTagDataById data;
    data.FontIds = aFontIds;
    data.TagIds = aTagIds;
    return data.Serialize();
}
std::string ExportData(const std::string& aFilename) {
    service::TFontExportData data;
    data.Filename = aFilename;
    return data.Serialize();
}
} // namespace

void TLettrixTagManager::TagFontsSet(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    const std::string bytes = TagData(aFontIds, aTags);
    Intf().TagFontsSetByName(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::TagFontsAdd(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    const std::string bytes = TagData(aFontIds, aTags);
    Intf().TagFontsAddByName(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::TagFontsDel(const foundation::TCardinalList& aFontIds, const std::string& aTags) {
    const std::string bytes = TagData(aFontIds, aTags);
    Intf().TagFontsDelByName(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::TagFontsSet(const foundation::TCardinalList& aFontIds,
                                     const foundation::TCardinalList& aTagIds) {
    const std::string bytes = TagDataById(aFontIds, aTagIds);
    Intf().TagFontsSet(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::TagFontsAdd(const foundation::TCardinalList& aFontIds,
                                     const foundation::TCardinalList& aTagIds) {
    const std::string bytes = TagDataById(aFontIds, aTagIds);
    Intf().TagFontsAdd(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::TagFontsDel(const foundation::TCardinalList& aFontIds,
                                     const foundation::TCardinalList& aTagIds) {
    const std::string bytes = TagDataById(aFontIds, aTagIds);
    Intf().TagFontsDel(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::DataExport(const std::string& aFilename) {
    const std::string bytes = ExportData(aFilename);
    Intf().DataExport(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::DataImport(const std::string& aFilename) {
    const std::string bytes = ExportData(aFilename);
    Intf().DataImport(Bytes(bytes), int32_t(bytes.size()));
}

void TLettrixTagManager::TagDelete(const foundation::TCardinalList& aTagIds) {
    const std::string bytes = aTagIds.Serialize();
    TagListRequest([&](auto& aIntf) {
        return aIntf.TagDelete(&RequestReady, this, Bytes(bytes), int32_t(bytes.size()));
    });
    fInvalidateTags = true;
}

void TLettrixTagManager::TagRename(uint32_t aTagId, const std::string& aNewName) {
    foundation::TBinarySerializer writer;
    writer.Write(aTagId);
    writer.WriteString(aNewName);
    const std::string bytes = writer.AsRawByteString();
    TagListRequest([&](auto& aIntf) {
        return aIntf.TagRename(&RequestReady, this, Bytes(bytes), int32_t(bytes.size()));
    });
}

void TLettrixTagManager::TagCleanUnused() {
    TagListRequest([&](auto& aIntf) { return aIntf.TagCleanUnused(&RequestReady, this); });
}

void TLettrixTagManager::TagAddNew(const std::string& aNewName) {
    foundation::TBinarySerializer writer;
    writer.WriteString(aNewName);
    const std::string bytes = writer.AsRawByteString();
    TagListRequest([&](auto& aIntf) {
        return aIntf.TagAddNew(&RequestReady, this, Bytes(bytes), int32_t(bytes.size()));
    });
}

void TLettrixTagManager::TagMerge(const foundation::TCardinalList& aTagIds) {
    const std::string bytes = aTagIds.Serialize();
    TagListRequest([&](auto& aIntf) {
        return aIntf.TagMerge(&RequestReady, this, Bytes(bytes), int32_t(bytes.size()));
    });
}

bool TLettrixTagManager::TagExists(const std::string& aTag) {
    TTagListEntry* entry = nullptr;
    return fTagList.FindByName(foundation::Trim(aTag), entry);
}

bool TLettrixTagManager::TagIsValid(const std::string& aTag) {
    const std::string trimmed = foundation::Trim(aTag);
    std::string failure;
    if (trimmed.empty())
        failure = "An empty tag name is not allowed.";
    else if (trimmed[0] == '-')
        failure = "A tag may not start with a \"-\".";
    else if (aTag.find(',') != std::string::npos)
        failure = "\"" + aTag + "\" is not a valid tag name.";
    else if (TagExists(aTag))
        failure = "\"" + aTag + "\" already exists, please choose a different name.";
    if (failure.empty()) return true;
    ShowErrorBox(failure);
    return false;
}

bool TLettrixTagManager::IdsToStrings(std::string& aTags, foundation::TCardinalList& aTagIds) {
    aTagIds.clear();
    if (aTags.empty()) return false;
    aTagIds.FromCommaSeparated(aTags);
    return fTagList.GetStringFromTagIds(aTagIds, aTags);
}

bool TLettrixTagManager::IdsToStringsEx(std::string& aTags, const foundation::TCardinalList& aTagIds) {
    return fTagList.GetStringFromTagIds(aTagIds, aTags);
}

void TLettrixTagManager::GetTagListFull(TTagList& aList) {
    if (!aList.OwnsObjects()) Log(LogTag(), "Cannot use non-owning lists here!");
    aList.Clear();
    for (int i = 0; i < fTagList.Count(); ++i)
        aList.Add(TTagListEntry::CreateFrom(*fTagList.At(i)).release());
}

void TLettrixTagManager::GetTagListUsed(TTagList& aList) {
    if (!aList.OwnsObjects()) Log(LogTag(), "Cannot use non-owning lists here!");
    aList.Clear();
    for (int i = 0; i < fTagList.Count(); ++i)
        if (fTagList.At(i)->Count > 0) aList.Add(TTagListEntry::CreateFrom(*fTagList.At(i)).release());
}

void TLettrixTagManager::RefreshCache(service::TVirtualResultSet& aDataSet) {
    fTagsReady = true;
    fTagList.MarkForDelete();
    aDataSet.Rewind();
    service::TDBRow* row = nullptr;
    while (aDataSet.FetchRow(row))
        fTagList
            .ForceEntry(row->GetFieldByIndex(0)->GetAsInteger(), row->GetFieldByIndex(1)->GetAsWideString(),
                        row->GetFieldByIndex(2)->GetAsInteger())
            ->Delete = false;
    fTagList.DeleteMarkForDelete();
}

void TLettrixTagManager::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixTagManager*>(aSelf);
    // Every reply refreshes the cache, whether its request still has a receiver or not.
    self.fRequests.Ready(
        aRequestId, "Tag list ready that was not requested??", "TLettrixTagManager.RequestReady", false,
        TReplyDisposal::rdFreeAtOnce,
        [&](TTagManagerRequest& aRequest) {
            auto parms = std::make_unique<TLettrixTagManagerReadyParms>(&self, int32_t(aRequest.ViewID));
            parms->fDataSet->DeSerialize(aData, aDataSize);
            return parms;
        },
        [&](TLettrixTagManagerReadyParms& aParms, TTagManagerRequest& aRequest) {
            aParms.fKeepSet = false;
            self.RefreshCache(*aParms.fDataSet);
            for (int i = 0; i < self.fChangedEvents.Count(); ++i)
                self.fChangedEvents.GetItem(i)(&self);
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepSet);
        });
    if (self.fInvalidateTags.exchange(false) && self.fInvalidateTagsHandler)
        foundation::TThreadEx::Synchronize(self.fInvalidateTagsHandler, "TLettrixTagManager.InvalidateTags");
}

} // namespace app
