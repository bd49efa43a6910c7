// The glyf fuzz target's corpus replayed through the target's entry point, with cut and damaged
// copies of every seed.
#include "foundation/testing/fuzzreplay.h"

TEST(GlyfFuzzCorpus, EveryInputReadsWithoutAFault) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_OUTLINES_DIR "/fuzz/corpus"), 4);
}
