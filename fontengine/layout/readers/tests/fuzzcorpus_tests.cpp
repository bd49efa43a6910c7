// The fuzz target's corpus (seeds and past findings), replayed through the target's entry point,
// together with cut and damaged copies of every seed.
#include "foundation/testing/fuzzreplay.h"

TEST(LayoutReadersFuzzCorpus, EveryInputReadsWithoutAFault) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_LAYOUT_READERS_DIR "/fuzz/corpus"), 2);
}
