// The fuzz target's corpus (seeds and past findings), replayed through the target's entry point,
// together with cut and damaged copies of every seed.
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

namespace {
void Replay(const std::string& aBytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
}
} // namespace

TEST(TablesFuzzCorpus, EveryInputReadsWithoutAFault) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FONTENGINE_MODEL_DIR "/fuzz/corpus")) {
        const std::string bytes = testutil::ReadFile(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        Replay(bytes);
        // Cut anywhere, every table ends early or lies past the end.
        for (size_t length = 0; length < bytes.size(); length += 1 + bytes.size() / 97)
            Replay(bytes.substr(0, length));
        // Counts, offsets and lengths turned huge one byte at a time.
        for (size_t at = 0; at < std::min<size_t>(bytes.size(), 2048); at += 3) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            Replay(damaged);
        }
        ++count;
    }
    EXPECT_GE(count, 3);
}
