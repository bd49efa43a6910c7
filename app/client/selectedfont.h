// Knows which font the user has selected in the font list and tells the panels that show it when
// its summary and its loaded face are ready. A selection must stay quiet for 50 ms before the
// service is asked, so fast keyboard navigation asks only for the font it stops on. Everything
// runs on the main thread.
#pragma once

#include "app/client/lxmodule.h"
#include "app/client/summarygenerator.h"
#include "app/fontlist/basicfontinfo.h"
#include "foundation/methodlist.h"
#include "service/payloads/fontsummary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace app {

class TLettrixChangeNotifier;

enum TFontUsageStatus : uint8_t {
    fsNoFontSelected = 0,
    fsUnknownFont = 1,
    fsAvailable = 2,
    fsFailed = 3,
    fsTooComplex = 4,
};

// What a panel that shows the selected font says for its status: "No font selected." and so on;
// empty for an available font.
const char* FontUsageStatusText(TFontUsageStatus aStatus);

// The font cache's answer for a font: its query status (0 not cached, 1 pending, 2 failed,
// 3 cached, 4 cached but slow, 5 loaded but not cached) and the face name to draw with.
struct TSelectedFontCacheInfo {
    int32_t Status = 0;
    std::string FullNameLoad;
};

// What the handler asks of the font cache.
class ISelectedFontCache {
public:
    virtual ~ISelectedFontCache() = default;
    virtual TSelectedFontCacheInfo CacheAndRef(int32_t aCollectionId, const std::string& aFullFontName,
                                               service::TFontType aFontType) = 0;
    // aFullFontName tells apart the faces of one collection.
    virtual TSelectedFontCacheInfo QueryCache(int32_t aCollectionId, const std::string& aFullFontName) = 0;
    virtual void UnRef(int32_t aCollectionId, const std::string& aFullFontName) = 0;
    // aNotifier runs on the main thread whenever loads have finished.
    virtual void RegisterNotifier(const foundation::TMethod<>& aNotifier) = 0;
    virtual void UnRegisterNotifier(const foundation::TMethod<>& aNotifier) = 0;
};

// The program's font cache module as the handler sees it (any cache with the font cache's
// CacheAndRef, QueryCache, UnRef and notifier operations).
template <class TCache> class TSelectedFontCacheOf final : public ISelectedFontCache {
public:
    explicit TSelectedFontCacheOf(TCache& aCache) : fCache(aCache) {}
    TSelectedFontCacheInfo CacheAndRef(int32_t aCollectionId, const std::string& aFullFontName,
                                       service::TFontType aFontType) override {
        return Info(fCache.CacheAndRef(uint32_t(aCollectionId), aFullFontName, aFontType));
    }
    TSelectedFontCacheInfo QueryCache(int32_t aCollectionId, const std::string& aFullFontName) override {
        return Info(fCache.QueryCache(uint32_t(aCollectionId), aFullFontName));
    }
    void UnRef(int32_t aCollectionId, const std::string& aFullFontName) override {
        fCache.UnRef(uint32_t(aCollectionId), aFullFontName);
    }
    void RegisterNotifier(const foundation::TMethod<>& aNotifier) override { fCache.RegisterNotifier(aNotifier); }
    void UnRegisterNotifier(const foundation::TMethod<>& aNotifier) override { fCache.UnRegisterNotifier(aNotifier); }

private:
    template <class TInfo> static TSelectedFontCacheInfo Info(const TInfo& aInfo) {
        return {int32_t(aInfo.Status), aInfo.FullNameLoad};
    }
    TCache& fCache;
};

using TOnSelectedCountChange = foundation::TMethod<int32_t, int32_t>;
using TOnSelectedFontReady = foundation::TMethod<service::TFontSummary*, int32_t, TFontUsageStatus, const std::string&>;
using TOnSelectedSummaryReady = foundation::TMethod<service::TFontSummary*>;
using TOnSelectedCountChangeList = foundation::TMethodList<TOnSelectedCountChange>;
using TOnSelectedFontReadyList = foundation::TMethodList<TOnSelectedFontReady>;
using TOnSelectedSummaryReadylist = foundation::TMethodList<TOnSelectedSummaryReady>;

class TLettrixSelectedFontHandler : public TLettrixClientModule {
public:
    // The host runs Timer() whenever its main-thread timer fires and follows OnTimerChanged.
    using TOnTimerChanged = std::function<void(bool aEnabled, uint32_t aInterval)>;
    static constexpr uint32_t kQuietTime = 50;

    TLettrixSelectedFontHandler(TLettrixSummaryGenerator& aSummaryGenerator, ISelectedFontCache& aFontCache,
                                TLettrixChangeNotifier* aChangeNotifier);
    ~TLettrixSelectedFontHandler() override;
    const char* ClassName() const override { return "TLettrixSelectedFontHandler"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // A catalogue font (above 0), or -2 for nothing focused; only the last id of a quiet time counts.
    void SetFontId(int32_t aFontId);
    // A font outside the catalogue; the handler takes it over.
    void SetFont(std::unique_ptr<TBasicFontInfo> aBasicFontInfo);
    void SetSelectedCount(int32_t aTotalSelected, int32_t aValidSelected, bool aSingleFamilySelected);
    // Reports the current font again, even when nothing changed.
    void ForceReload();
    // The quiet-time timer's step.
    void Timer();
    TOnTimerChanged OnTimerChanged;
    bool TimerEnabled() const { return fTimerEnabled; }

    void RegisterSelectionCountChange(const TOnSelectedCountChange& aEvent) { fOnSelectedCountChange.Add(aEvent); }
    void UnRegisterSelectedCountChange(const TOnSelectedCountChange& aEvent) { fOnSelectedCountChange.Remove(aEvent); }
    void RegisterSelectedFontReadyEvent(const TOnSelectedFontReady& aEvent) { fOnSelectedFontReady.Add(aEvent); }
    void UnRegisterSelectedFontReadyEvent(const TOnSelectedFontReady& aEvent) { fOnSelectedFontReady.Remove(aEvent); }
    void RegisterSelectedSummaryReadyEvent(const TOnSelectedSummaryReady& aEvent) { fOnSelectedSummaryReady.Add(aEvent); }
    void UnRegisterSelectedSummaryReadyEvent(const TOnSelectedSummaryReady& aEvent) {
        fOnSelectedSummaryReady.Remove(aEvent);
    }

    // The receiver of the handler's summary requests.
    virtual void SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted);

    service::TFontSummary* SelectedSummary() const { return fSummary.get(); }
    int32_t SelectedCollectionId() const { return fCurrentCollectionId; }
    int32_t TotalSelected() const { return fTotalSelected; }
    int32_t ValidSelected() const { return fValidSelected; }
    bool SingleFamilySelected() const { return fSingleFamilySelected; }
    TFontUsageStatus SelectedFontStatus() const { return fSelectedFontStatus; }
    TBasicFontInfo* BasicFontInfo() const { return fBasicFontInfo.get(); }

private:
    void RestartTimer();
    void SetTimer(bool aEnabled);
    void SetSummary(std::unique_ptr<service::TFontSummary> aSummary);
    void Changed();
    void Report(int32_t aCollectionId);
    void FontCacheReady();
    void UserDataChanged(const std::string& aChanges);

    TLettrixSummaryGenerator& fSummaryGenerator;
    ISelectedFontCache& fFontCache;
    TLettrixChangeNotifier* fChangeNotifier;
    int fUserDataHandlerId = 0;
    bool fCacheNotifierRegistered = false;

    std::unique_ptr<service::TFontSummary> fPrevSummary;
    std::unique_ptr<service::TFontSummary> fSummary;
    bool fTimerEnabled = false;
    int32_t fNxtFontId = -2;
    int32_t fReqFontId = -1;
    uint32_t fReqSummaryId = 0;
    uint32_t fCurRequestId = 0;
    TSelectedFontCacheInfo fCacheInfo;
    int32_t fRequestedCollectionId = -1;
    std::string fRequestedFace, fCurrentFace; // the face of the collection asked for and shown
    int32_t fCurrentCollectionId = -2;
    int32_t fTotalSelected = 0, fValidSelected = 0;
    bool fSingleFamilySelected = false;
    TFontUsageStatus fSelectedFontStatus = fsNoFontSelected;
    std::unique_ptr<TBasicFontInfo> fBasicFontInfo;
    TOnSelectedCountChangeList fOnSelectedCountChange;
    TOnSelectedFontReadyList fOnSelectedFontReady;
    TOnSelectedSummaryReadylist fOnSelectedSummaryReady;
};

} // namespace app
