// The loading of one font of the font cache on a worker thread, with a marker in the registry for
// as long as the font is touched, so that a font that brings the program down leaves a trace.
#pragma once

#include "app/client/fontcacheitem.h"
#include "foundation/job.h"

namespace app {

class TFontCacheJob : public foundation::TPoolJob {
public:
    explicit TFontCacheJob(TFontCacheItem& aItem) : Item(&aItem) {}
    FOUNDATION_CLASS(TFontCacheJob);

    void Execute(uint32_t aWorkerId) override;
    bool JobResult() const { return fJobResult; }
    int32_t RenderSpeed() const { return fRenderSpeed; }

    TFontCacheItem* Item;

private:
    // Draws a test line with the loaded face, as every later use will.
    void CalculateRenderSpeed();

    bool fJobResult = false;
    int32_t fRenderSpeed = 0;
};

// Where the marker values live, under the current user.
inline constexpr const char* kFontCacheLoadKey = "Software\\Orvendal\\Lettrix\\Load";

} // namespace app
