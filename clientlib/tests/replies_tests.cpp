// The reply fuzz targets' corpora (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/replies_fuzz.cpp"
#include "../fuzz/viewparts_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(Replies, FuzzCorpusIsReadOrDroppedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("replies"), RepliesFuzz), 0);
}

TEST(Replies, ViewPartsFuzzCorpusIsReadOrDroppedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("viewparts"), ViewPartsFuzz), 0);
}
