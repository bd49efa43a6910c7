// What the font cache's callers see: the state of a font as asked for, and the listener that hears
// when a batch of loads has finished.
#pragma once

#include "foundation/methodlist.h"

#include <cstdint>
#include <string>

namespace app {

enum TFontComplexity : uint8_t {
    tfcAcceptInsane = 0,
    tfcAcceptMost = 1,
    tfcAcceptNormal = 2,
    tfcAcceptFastOnly = 3
};

enum TFontCacheItemStatus : uint8_t { fcisRequested = 0, fcisQueued = 1, fcisReady = 2, fcisError = 3 };

enum TFontCacheQueryStatus : uint8_t {
    cqrNotCached = 0,
    cqrNotCachedPending = 1,
    cqrNotCachedFailure = 2,
    cqrCached = 3,
    cqrCachedButSlow = 4,
    cqrLoadedNotCached = 5,
};

struct TFontCacheQueryInfo {
    TFontCacheQueryStatus Status = cqrNotCached;
    // The face name to draw with; empty while the font is not loaded.
    std::string FullNameLoad;
};

using TFontCacheReadyEvent = foundation::TMethod<>;
using TFontCacheReadyEvents = foundation::TMethodList<TFontCacheReadyEvent>;

} // namespace app
