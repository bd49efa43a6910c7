// The glyf fuzz target's corpus replayed through the target's entry point, with cut and damaged
// copies of every seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

namespace {
void Replay(const std::string& aBytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
}
} // namespace

TEST(GlyfFuzzCorpus, EveryInputReadsWithoutAFault) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FONTENGINE_OUTLINES_DIR "/fuzz/corpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string bytes = buffer.str();
        SCOPED_TRACE(entry.path().filename().string());
        Replay(bytes);
        for (size_t length = 0; length < bytes.size(); ++length)
            Replay(bytes.substr(0, length));
        // Counts, flags and glyph indexes turned huge one byte at a time.
        for (size_t at = 0; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            Replay(damaged);
        }
        ++count;
    }
    EXPECT_GE(count, 4);
}
