/*
 * Follows the selected font from the click to the loaded face. SetFontId and SetFont note the
 * wanted font and restart a quiet timer; Timer then requests a summary, SummaryReady takes the
 * answer, and Changed asks the font cache for the face. Report tells the listeners, either
 * straight from Changed or later from FontCacheReady when the face was still loading. The wanted,
 * requested and shown fonts are kept apart so that late answers can be told from current ones.
 */
#include "app/client/selectedfont.h"

#include "app/client/changenotifier.h"
#include "app/client/log.h"
#include "service/payloads/changenotification.h"

namespace app {

namespace {
// Every block but the resource path.
constexpr service::TSummaryBlocks kSummaryBlocks = 511;
} // namespace

const char* FontUsageStatusText(TFontUsageStatus aStatus) {
    switch (aStatus) {
    case fsNoFontSelected:
        return "No font selected.";
    case fsUnknownFont:
        return "Unknown font selected.";
    case fsFailed:
        return "Font not available.";
    case fsTooComplex:
        return "Font too complex.";
    default:
        return "";
    }
}

TLettrixSelectedFontHandler::TLettrixSelectedFontHandler(TLettrixSummaryGenerator& aSummaryGenerator,
                                                         ISelectedFontCache& aFontCache,
                                                         TLettrixChangeNotifier* aChangeNotifier)
    : fSummaryGenerator(aSummaryGenerator), fFontCache(aFontCache), fChangeNotifier(aChangeNotifier) {}

TLettrixSelectedFontHandler::~TLettrixSelectedFontHandler() {
    // In a destructor this runs the class's own Unload. If Unload has run before, the cleared id
    // and flag keep it from unregistering twice.
    Unload();
}

void TLettrixSelectedFontHandler::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    fFontCache.RegisterNotifier(foundation::TMethod<>::Of<&TLettrixSelectedFontHandler::FontCacheReady>(this));
    fCacheNotifierRegistered = true;
    // The notifier may be null, and an id of 0 means not yet registered, so a second Load adds no
    // second listener.
    if (fChangeNotifier && !fUserDataHandlerId)
        fUserDataHandlerId =
            fChangeNotifier->UserDataChanged().Add([this](const std::string& aChanges) { UserDataChanged(aChanges); });
}

void TLettrixSelectedFontHandler::Stop() {
    // Must come before OnTimerChanged is cleared, or the host would not hear that the timer is
    // off.
    SetTimer(false);
    OnTimerChanged = nullptr;
    fNxtFontId = -2;
    fCurrentCollectionId = -2;
    // With fSummary empty, Changed gives back the cached face and reports that no font is
    // selected.
    fPrevSummary = std::move(fSummary);
    Changed();
    fSummaryGenerator.AbortRequests(
        TSummaryGeneratorReadyCallback::Of<&TLettrixSelectedFontHandler::SummaryReady>(this));
    TLettrixClientModule::Stop();
}

void TLettrixSelectedFontHandler::Unload() {
    if (fChangeNotifier && fUserDataHandlerId) fChangeNotifier->UserDataChanged().Remove(fUserDataHandlerId);
    fUserDataHandlerId = 0;
    // Once only: the modules are freed after their unload, the font cache before this one.
    if (fCacheNotifierRegistered)
        fFontCache.UnRegisterNotifier(foundation::TMethod<>::Of<&TLettrixSelectedFontHandler::FontCacheReady>(this));
    fCacheNotifierRegistered = false;
    TLettrixClientModule::Unload();
}

void TLettrixSelectedFontHandler::SetTimer(bool aEnabled) {
    fTimerEnabled = aEnabled;
    if (OnTimerChanged) OnTimerChanged(aEnabled, kQuietTime);
}

void TLettrixSelectedFontHandler::RestartTimer() {
    // Off and on again, so that the host starts the 50 ms anew: selections at 0, 30 and 60 ms lead
    // to one Timer call at about 110 ms.
    SetTimer(false);
    SetTimer(true);
}

void TLettrixSelectedFontHandler::SetFontId(int32_t aFontId) {
    fNxtFontId = aFontId;
    RestartTimer();
}

void TLettrixSelectedFontHandler::SetFont(std::unique_ptr<TBasicFontInfo> aBasicFontInfo) {
    // Marks a font that has no catalogue id: Timer requests no summary for it, and Report gives
    // fsUnknownFont.
    fNxtFontId = -1;
    fBasicFontInfo = std::move(aBasicFontInfo);
    RestartTimer();
}

void TLettrixSelectedFontHandler::SetSelectedCount(int32_t aTotalSelected, int32_t aValidSelected,
                                                   bool aSingleFamilySelected) {
    fTotalSelected = aTotalSelected;
    fValidSelected = aValidSelected;
    fSingleFamilySelected = aSingleFamilySelected;
    for (int i = 0; i < fOnSelectedCountChange.Count(); ++i)
        fOnSelectedCountChange.GetItem(i)(aTotalSelected, aValidSelected);
}

void TLettrixSelectedFontHandler::ForceReload() {
    // Matches no shown collection, so FontCacheReady will report the same face again if it is
    // still loading. Without a catalogue font, the Timer call below puts -1 or -2 back and reports
    // once more.
    fCurrentCollectionId = -3;
    Changed();
    Timer();
}

void TLettrixSelectedFontHandler::Timer() {
    SetTimer(false);
    if (fNxtFontId <= 0) {
        // Forgets the last request, so choosing that same font again asks for a new summary.
        fReqFontId = -1;
        if (fNxtFontId == -1) fCurrentCollectionId = -1;
        if (fNxtFontId == -2) fCurrentCollectionId = -2;
        SetSummary(nullptr);
    } else if (fNxtFontId != fReqFontId) {
        // Going from font 12 to 15 and back to 12 within the quiet time sends no new request,
        // because 12 is still the one asked for.
        fReqFontId = fNxtFontId;
        fReqSummaryId = uint32_t(fSummaryGenerator.RequestSummary(
            uint32_t(fNxtFontId), kSummaryBlocks,
            TSummaryGeneratorReadyCallback::Of<&TLettrixSelectedFontHandler::SummaryReady>(this)));
    }
}

void TLettrixSelectedFontHandler::SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted) {
    aAccepted = false;
    // Once answer 7 has come, a late answer 6 is refused.
    if (aParms.RequestId() < fCurRequestId) return; // out of date
    fCurRequestId = aParms.RequestId();
    service::TFontSummaryList& summaries = aParms.Summaries();
    if (summaries.empty()) {
        // The font has gone from the catalogue meanwhile: there is no summary to show.
        if (fNxtFontId == fReqFontId) {
            // Lets a later selection of the same font ask again. If another font is wanted by now,
            // its own request will settle what is shown.
            fReqFontId = -1;
            SetSummary(nullptr);
        }
        return;
    }
    // Accepting takes over the summaries: the first is kept, the others are deleted, and the list
    // is cleared so that it holds no pointers to them.
    aAccepted = true;
    std::unique_ptr<service::TFontSummary> first(summaries[0]);
    for (size_t i = 1; i < summaries.size(); ++i)
        delete summaries[i];
    summaries.clear();
    SetSummary(std::move(first));
}

void TLettrixSelectedFontHandler::SetSummary(std::unique_ptr<service::TFontSummary> aSummary) {
    if (aSummary && aSummary->FontId != fNxtFontId) return; // the user has moved on
    // Listeners were given the old summary as a raw pointer; it stays alive here until the next
    // change, while they are told of the new one.
    fPrevSummary = std::move(fSummary);
    fSummary = std::move(aSummary);
    Changed();
}

void TLettrixSelectedFontHandler::Changed() {
    // Gives back the reference taken by the last CacheAndRef, so the handler holds at most one
    // face at a time.
    if (fRequestedCollectionId > 0) fFontCache.UnRef(fRequestedCollectionId, fRequestedFace);
    for (int i = 0; i < fOnSelectedSummaryReady.Count(); ++i)
        fOnSelectedSummaryReady.GetItem(i)(fSummary.get());
    if (!fSummary || !fSummary->FontStatus.Available || fSummary->FontStatus.CollectionId == 0 ||
        !fSummary->FontInfo()) {
        // Tells FontCacheReady that no face is awaited, and the next Changed that there is no
        // reference to give back.
        fRequestedCollectionId = -1;
        fCacheInfo.Status = 0;
        Report(fCurrentCollectionId);
        return;
    }
    const TSelectedFontCacheInfo answer = fFontCache.CacheAndRef(
        int32_t(fSummary->FontStatus.CollectionId), fSummary->FontInfo()->fFullFontName, fSummary->FontInfo()->fFontType);
    fRequestedCollectionId = int32_t(fSummary->FontStatus.CollectionId);
    fRequestedFace = fSummary->FontInfo()->fFullFontName;
    // On 0 or 1 the face is not ready, so the shown collection stays as it was and FontCacheReady
    // reports later.
    if (answer.Status != 0 && answer.Status != 1) {
        fCurrentCollectionId = fRequestedCollectionId;
        fCurrentFace = fRequestedFace;
        fCacheInfo = answer;
        Report(fCurrentCollectionId);
    }
}

void TLettrixSelectedFontHandler::FontCacheReady() {
    // The cache calls for any finished load, not just this one. The face is compared as well as
    // the collection, because two faces of one collection share its id.
    if (fRequestedCollectionId == -1 ||
        (fRequestedCollectionId == fCurrentCollectionId && fRequestedFace == fCurrentFace))
        return;
    const TSelectedFontCacheInfo answer = fFontCache.QueryCache(fRequestedCollectionId, fRequestedFace);
    if (answer.Status == 0 || answer.Status == 1) return;
    fCurrentCollectionId = fRequestedCollectionId;
    fCurrentFace = fRequestedFace;
    fCacheInfo = answer;
    Report(fCurrentCollectionId);
}

void TLettrixSelectedFontHandler::Report(int32_t aCollectionId) {
    TFontUsageStatus status = fsNoFontSelected;
    if (fSummary) {
        switch (fCacheInfo.Status) {
        case 2:
            status = fsFailed;
            break;
        case 3:
            status = fsAvailable;
            break;
        case 4:
            status = fsTooComplex;
            break;
        default:
            Log(LogTag(), "DispatchFontReady with invalid aStatus (" + std::to_string(fCacheInfo.Status) + ")");
        }
    } else if (fCurrentCollectionId == -1) {
        status = fsUnknownFont;
    }
    // Set before the listeners run, so one that calls SelectedFontStatus() sees the status it was
    // given.
    fSelectedFontStatus = status;
    // The cache loaded the face asked for, a variable font's named instance too, under this name.
    const std::string faceName = fCacheInfo.FullNameLoad;
    for (int i = 0; i < fOnSelectedFontReady.Count(); ++i)
        fOnSelectedFontReady.GetItem(i)(fSummary.get(), aCollectionId, status, faceName);
}

void TLettrixSelectedFontHandler::UserDataChanged(const std::string& aChanges) {
    service::TChangeNotificationList changes;
    try {
        changes.DeSerialize(aChanges);
    } catch (const foundation::Exception&) {
        // An unreadable change list is dropped and the selection stays as it is.
        return;
    }
    if (changes.Count() > 0 && changes[0].Field() == service::nfResources) ForceReload();
}

} // namespace app
