// Replays the corpus of the fuzz target of the signature reader.
#define CORVANE_FUZZ_TRUST CORVANE_SOURCE_DIR "/platform/tests/data/signing/root.pem"
#include "../fuzz/signer_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(SignerCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir(), LLVMFuzzerTestOneInput), 0);
}
