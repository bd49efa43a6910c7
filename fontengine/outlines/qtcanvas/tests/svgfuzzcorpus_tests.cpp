// The SVG fuzz target's corpus replayed through the target's entry point, with cut and damaged
// copies of every seed.
#include "foundation/testing/fuzzreplay.h"

TEST(SVGFuzzCorpus, EveryDocumentCleansAndDrawsWithoutAFault) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_OUTLINES_QTCANVAS_DIR "/fuzz/corpus"), 3);
}
