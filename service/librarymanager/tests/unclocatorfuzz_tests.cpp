// Replays the UNC locator fuzz target's corpus (seeds and past findings) in every ordinary run.
#define UNCLOCATOR_FUZZ_REPLAY
#include "../fuzz/unclocator_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(UNCLocatorCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("unclocator"), UNCLocatorFuzzInput),
              0);
}
