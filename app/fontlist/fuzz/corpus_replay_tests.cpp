// A target's corpus replayed through its entry point, which aborts when its two readers disagree
// (the info rows: the set and the serialiser's reader; the font data: the packed rows and the
// result-set reader); each seed also cut short and damaged at every byte. Built once per target,
// with CORPUS_SUITE and CORPUS_DIR naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

TEST(CORPUS_SUITE, EverySeedCutAndDamagedReadsAlikeBothWays) {
    auto replay = [](const std::string& aBytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        for (size_t length = 0; length <= bytes.size(); ++length)
            replay(bytes.substr(0, length));
        for (size_t at = 0; at < bytes.size(); ++at)
            for (char value : {'\0', '|', 'U', '\xFF'}) {
                std::string damaged = bytes;
                damaged[at] = value;
                replay(damaged);
            }
        ++count;
    }
    EXPECT_GE(count, 2);
}
