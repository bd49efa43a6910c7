// The end-to-end target's corpus replayed through its entry point, each font also cut short and
// damaged (a byte turned to 0xFF) at some scores of places.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

TEST(EndToEndFuzzCorpus, EveryFontReadsShapesAndDrawsWithoutAFault) {
    auto replay = [](const std::string& aBytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ENDTOEND_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        replay(bytes);
        const size_t stride = std::max<size_t>(1, bytes.size() / 48);
        for (size_t length = 0; length < bytes.size(); length += stride)
            replay(bytes.substr(0, length));
        for (size_t at = 0; at < bytes.size(); at += stride) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            replay(damaged);
        }
        ++count;
    }
    EXPECT_GE(count, 8);
}
