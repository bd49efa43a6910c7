// Replays the corpus of the fuzz target of the archive reader.
#include "../fuzz/archive_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(ArchiveCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("archive"), LLVMFuzzerTestOneInput), 0);
}
