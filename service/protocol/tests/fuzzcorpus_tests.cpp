// Replays the corpus of the fuzz target of the packet reader and handshake.
#include "../fuzz/packetreader_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(PacketReaderCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir(), LLVMFuzzerTestOneInput), 0);
}
