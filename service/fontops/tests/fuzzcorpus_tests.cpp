// Replays the font operator fuzz target's corpus (seeds and past findings) in every ordinary run.
#include "../fuzz/fontops_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(FontOpsCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("fontops"), LLVMFuzzerTestOneInput), 0);
}
