// Replays the change list fuzz target's corpus (seeds and past findings) in every ordinary run.
#include "../fuzz/changelist_fuzz.cpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(ChangeListCorpus, EveryInputIsReadOrRefusedCleanly) {
    const std::filesystem::path dir = std::filesystem::path(CORVANE_TEST_DATA).parent_path().parent_path() /
                                      "fuzz" / "corpus" / "changelist";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}
