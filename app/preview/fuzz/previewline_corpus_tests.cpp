// The preview line target's corpus replayed through its entry point, each seed also cut short and
// damaged at every byte.
#include "foundation/testing/fuzzreplay.h"

TEST(PreviewLineFuzzCorpus, EverySeedCutAndDamagedChoosesOnlyCharactersTheTableMaps) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(PREVIEWLINE_CORPUS, LLVMFuzzerTestOneInput, {'\0', '\xFF'}), 2);
}
