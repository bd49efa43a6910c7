// The shaping fuzz target's corpus replayed through the target's entry point, with cut and
// damaged copies of every seed.
#include "foundation/testing/fuzzreplay.h"

TEST(ShapingFuzzCorpus, EveryInputShapesWithoutAFault) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_SHAPING_DIR "/fuzz/corpus"), 5);
}
