// The font-data target's corpus replayed through its entry point, which aborts when the packed rows and the
// result-set reader disagree; each seed also cut short and damaged at every byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

TEST(FontDataFuzzCorpus, EverySeedCutAndDamagedReadsAlikeBothWays) {
    auto replay = [](const std::string& aBytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FONTDATA_CORPUS)) {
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
