// A target's corpus replayed through its entry point, which aborts when its two readers disagree
// (the info rows: the set and the serialiser's reader; the font data: the packed rows and the
// result-set reader); each seed also cut short and damaged at every byte. Built once per target,
// with CORPUS_SUITE and CORPUS_DIR naming it.
#include "foundation/testing/fuzzreplay.h"

TEST(CORPUS_SUITE, EverySeedCutAndDamagedReadsAlikeBothWays) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(CORPUS_DIR, LLVMFuzzerTestOneInput, {'\0', '|', 'U', '\xFF'}), 2);
}
