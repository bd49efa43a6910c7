// Replays the corpus of the fuzz target of the change list reader.
#include "../fuzz/changelist_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(ChangeListCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("changelist"), LLVMFuzzerTestOneInput), 0);
}
