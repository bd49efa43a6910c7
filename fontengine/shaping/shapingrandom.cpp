/*
 * Steps one atomic 32-bit state in a compare-and-swap loop, so concurrent callers each consume
 * their own step.
 */
#include "fontengine/shaping/shapingrandom.h"

#include <atomic>

namespace fontengine {

namespace {
std::atomic<uint32_t> gSeed{0};
}

void ShapingRandSeed(uint32_t aSeed) {
    gSeed = aSeed;
}

int ShapingRandom(int aRange) {
    uint32_t seed = gSeed.load();
    uint32_t next;
    do
        next = seed * 134775813u + 1u;
    while (!gSeed.compare_exchange_weak(seed, next));
    if (aRange <= 0) return 0;
    // State 1 steps to 134775814; with range 100, the product shifted by 32 gives 3.
    return int((uint64_t(next) * uint32_t(aRange)) >> 32);
}

} // namespace fontengine
