// Replays the manifest fuzz target's corpus (seeds and past findings) in every ordinary run.
#include "../fuzz/backupmanifest_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

#include <gtest/gtest.h>

TEST(BackupManifestCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(
        testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("backupmanifest"), LLVMFuzzerTestOneInput),
        0);
}
