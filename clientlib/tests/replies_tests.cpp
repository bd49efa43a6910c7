// The reply fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/replies_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(Replies, FuzzCorpusIsReadOrDroppedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("replies"), RepliesFuzz), 0);
}
