// The process-wide pseudo-random generator that shaping seeds, so that random alternates repeat
// from one shaping to the next.
#pragma once

#include <cstdint>

namespace fontengine {

void ShapingRandSeed(uint32_t aSeed);
// A number from 0 to aRange - 1; 0 when aRange is 0 or less.
int ShapingRandom(int aRange);

} // namespace fontengine
