// Replays the corpus of the fuzz target of the LIBM request readers.
#include "../fuzz/librarymanagernode_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(LibraryManagerNodeCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("librarymanagernode"), LLVMFuzzerTestOneInput),
              0);
}
