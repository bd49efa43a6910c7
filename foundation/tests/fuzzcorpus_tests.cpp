// Replays the corpus of the fuzz target of the deserialiser.
#include "../fuzz/deserializer_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(DeserializerCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("deserializer"), LLVMFuzzerTestOneInput), 0);
}
