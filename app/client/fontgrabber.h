// Gathers what printing and exporting need before they draw a set of fonts: each font loaded in
// the font cache and each font's summary. Callers hand over numbered collections, wait until the
// fonts are available (through Callback, or by polling Available), and flush what they no longer
// need.
#pragma once

#include "app/client/fontcache.h"
#include "app/client/summarygenerator.h"
#include "app/fontlist/basicfontinfo.h"
#include "foundation/synchronisation.h"

#include <atomic>
#include <memory>
#include <vector>

namespace app {

class TFontGrabInfo {
public:
    // The summary has arrived and the font cache has loaded the font or given up on it.
    bool Available() const { return fAvailable.load(); }

    int32_t fFontId = 0;
    int32_t fCollectionId = 0;
    std::string fFullFontName; // which face of the collection the cache was asked for
    std::unique_ptr<service::TFontSummary> fSummary;
    TFontCacheQueryInfo fCachedInfo;
    int32_t fCollectId = 0;

private:
    friend class TLettrixFontGrabber;
    // Read by polling threads; recomputed under the module's lock whenever a field changes.
    void Update() {
        fAvailable =
            fSummary && fCachedInfo.Status != cqrNotCached && fCachedInfo.Status != cqrNotCachedPending;
    }
    std::atomic<bool> fAvailable{false};
};

using TFontGrabList = std::vector<std::unique_ptr<TFontGrabInfo>>;
using TGrabberReadyCallBack = foundation::TMethod<int32_t>;

class TLettrixFontGrabber : public TLettrixClientModule {
public:
    TLettrixFontGrabber(TLettrixSummaryGenerator& aSummaries, TLettrixFontCache& aFontCache)
        : fSummaries(aSummaries), fFontCache(aFontCache) {}
    const char* ClassName() const override { return "TLettrixFontGrabber"; }
    std::string LogTag() const override { return "Modules.FontGrabber"; }
    void Load(clientlib::IVQKDXClient* aClient) override;
    void Stop() override;
    void Unload() override;

    // Returns the new collection's number, also for an empty list.
    int32_t Collect(const TBasicFontList& aFonts, bool aIncludeBlobs);
    // The last entry of that font; valid until its collection is flushed.
    TFontGrabInfo* FindFontGrabInfo(int32_t aFontId);
    void Flush(int32_t aCollectId);
    // Keeps the entries of the latest six collections.
    void FlushOutdated();
    TGrabberReadyCallBack Callback;
    int Count();

    static constexpr service::TSummaryBlocks kBlocks =
        service::BlockBit(service::sbFontInfo) | service::BlockBit(service::sbFontStatus) |
        service::BlockBit(service::sbCMAPData) | service::BlockBit(service::sbGroupInfo) |
        service::BlockBit(service::sbTagInfo) | service::BlockBit(service::sbExtendedNaming);

private:
    TFontGrabInfo* FindLocked(int32_t aFontId);
    void FlushWhere(const std::function<bool(const TFontGrabInfo&)>& aWhich);
    void SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted);
    void FontCacheReady();
    void CheckComplete();
    TSummaryGeneratorReadyCallback SummaryCallback() {
        return TSummaryGeneratorReadyCallback::Of<&TLettrixFontGrabber::SummaryReady>(this);
    }
    TFontCacheReadyEvent CacheEvent() {
        return TFontCacheReadyEvent::Of<&TLettrixFontGrabber::FontCacheReady>(this);
    }

    TLettrixSummaryGenerator& fSummaries;
    TLettrixFontCache& fFontCache;
    TFontGrabList fFontGrabList;
    int32_t fCollectId = 0;
    foundation::TCriticalSection fCriticalSection{"TFontGrabberInstance.Create:fCriticalSection"};
};

} // namespace app
