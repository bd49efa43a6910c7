/*
 * Keeps one entry per font id and fills it from two sides: the font cache, asked through
 * CacheAndRef, and the summary generator, asked for the summary. Replies come back through
 * FontCacheReady and SummaryReady, which update the entries under fCriticalSection and then let
 * CheckComplete decide whether the latest collection is ready. Every entry holds one cache
 * reference from its creation until FlushWhere gives it back.
 */
#include "app/client/fontgrabber.h"

#include <algorithm>

namespace app {

using Guard = foundation::TLockGuard<foundation::TCriticalSection>;

void TLettrixFontGrabber::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    fFontCache.RegisterNotifier(CacheEvent());
}

// The entries go first, returning their cache references; a summary that still arrives then finds
// no entry and is freed in SummaryReady.
void TLettrixFontGrabber::Stop() {
    TLettrixClientModule::Stop();
    FlushWhere([](const TFontGrabInfo&) { return true; });
    fSummaries.AbortRequests(SummaryCallback());
}

void TLettrixFontGrabber::Unload() {
    TLettrixClientModule::Unload();
    fFontCache.UnRegisterNotifier(CacheEvent());
}

int TLettrixFontGrabber::Count() {
    Guard lock(fCriticalSection);
    return int(fFontGrabList.size());
}

// The caller holds fCriticalSection. Null means the font has no entry.
TFontGrabInfo* TLettrixFontGrabber::FindLocked(int32_t aFontId) {
    for (auto it = fFontGrabList.rbegin(); it != fFontGrabList.rend(); ++it)
        if ((*it)->fFontId == aFontId) return it->get();
    return nullptr;
}

TFontGrabInfo* TLettrixFontGrabber::FindFontGrabInfo(int32_t aFontId) {
    Guard lock(fCriticalSection);
    return FindLocked(aFontId);
}

// A font already known is not cached or referenced again; its entry just moves to the new number.
// If font 7 is collected as 3 and then as 4, Flush(3) leaves it alone and Flush(4) removes it.
int32_t TLettrixFontGrabber::Collect(const TBasicFontList& aFonts, bool aIncludeBlobs) {
    const int32_t collectId = ++fCollectId;
    if (aFonts.empty()) return collectId;
    foundation::TCardinalList request;
    {
        Guard lock(fCriticalSection);
        for (const auto& font : aFonts) {
            TFontGrabInfo* info = FindLocked(font->FontId());
            if (!info) {
                info = fFontGrabList.emplace_back(std::make_unique<TFontGrabInfo>()).get();
                info->fFontId = font->FontId();
                info->fCollectionId = font->CollectionId();
                info->fFullFontName = font->FullFontName();
                request.push_back(uint32_t(font->FontId()));
                info->fCachedInfo =
                    fFontCache.CacheAndRef(uint32_t(font->CollectionId()), font->FullFontName(),
                                           service::TFontType(font->FontType()));
            } else if (info->Available() && aIncludeBlobs &&
                       !service::HasBlock(info->fSummary->Blocks, service::sbResBlob)) {
                // Available() guarantees that fSummary is set, so its blocks can be read. Dropping
                // the summary makes the entry unavailable until the one with the blob arrives.
                info->fSummary.reset();
                request.push_back(uint32_t(font->FontId()));
            }
            info->fCollectId = collectId;
            info->Update();
        }
    }
    fSummaries.RequestSummaries(
        request,
        aIncludeBlobs ? service::TSummaryBlocks(kBlocks | service::BlockBit(service::sbResBlob)) : kBlocks,
        SummaryCallback());
    // When all fonts were ready beforehand, Callback runs here, before the caller has the returned
    // number.
    CheckComplete();
    return collectId;
}

void TLettrixFontGrabber::SummaryReady(TSummaryGeneratorReadyParams& aParms, bool& aAccepted) {
    aAccepted = true;
    {
        Guard lock(fCriticalSection);
        for (service::TFontSummary* summary : aParms.Summaries()) {
            // Takes ownership of each summary, so one whose entry was flushed meanwhile is freed.
            std::unique_ptr<service::TFontSummary> owned(summary);
            if (TFontGrabInfo* info = owned ? FindLocked(owned->FontId) : nullptr) {
                info->fSummary = std::move(owned);
                info->Update();
            }
        }
    }
    CheckComplete();
}

void TLettrixFontGrabber::FontCacheReady() {
    {
        Guard lock(fCriticalSection);
        // The event does not say which font changed, so each entry is queried again.
        for (auto& info : fFontGrabList) {
            info->fCachedInfo = fFontCache.QueryCache(uint32_t(info->fCollectionId), info->fFullFontName);
            info->Update();
        }
    }
    CheckComplete();
}

void TLettrixFontGrabber::CheckComplete() {
    bool complete = true;
    int32_t latest;
    {
        Guard lock(fCriticalSection);
        latest = fCollectId;
        for (const auto& info : fFontGrabList)
            if (info->fCollectId == latest && !info->Available()) complete = false;
    }
    // Called outside the lock, so the listener may collect or flush. Later events can repeat the
    // call with the same number.
    if (complete && Callback) Callback(latest);
}

void TLettrixFontGrabber::FlushWhere(const std::function<bool(const TFontGrabInfo&)>& aWhich) {
    Guard lock(fCriticalSection);
    // Runs backwards, so an erase shifts only entries already visited. UnRef comes first because
    // info dies with the erase.
    for (int i = int(fFontGrabList.size()) - 1; i >= 0; --i) {
        const TFontGrabInfo& info = *fFontGrabList[size_t(i)];
        if (!aWhich(info)) continue;
        fFontCache.UnRef(uint32_t(info.fCollectionId), info.fFullFontName);
        fFontGrabList.erase(fFontGrabList.begin() + i);
    }
}

void TLettrixFontGrabber::Flush(int32_t aCollectId) {
    FlushWhere([aCollectId](const TFontGrabInfo& aInfo) { return aInfo.fCollectId == aCollectId; });
}

void TLettrixFontGrabber::FlushOutdated() {
    const int32_t latest = fCollectId;
    // With latest at 10, number 4 goes (9 < 10) and number 5 stays (10 < 10 fails).
    FlushWhere([latest](const TFontGrabInfo& aInfo) { return aInfo.fCollectId + 5 < latest; });
}

} // namespace app
