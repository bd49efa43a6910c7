// The fuzz target's corpus (seeds and past findings), replayed through the target's entry point,
// together with cut and damaged copies of every seed.
#include "foundation/testing/fuzzreplay.h"

TEST(VariationsFuzzCorpus, EveryInputReadsWithoutAFault) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_VARIATIONS_DIR "/fuzz/corpus"), 3);
}
