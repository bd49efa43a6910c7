// The shaping fuzz corpus replayed through the target's input function, with cut and damaged
// copies of every seed.
#include "fontengine/shaping/fuzz/shapingfuzzinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(ShapingFuzzCorpus, EveryInputShapesWithoutAFault) {
    auto replay = [](const std::string& aBytes) {
        ShapingFuzzOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FONTENGINE_SHAPING_DIR "/fuzz/shapingcorpus")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        replay(bytes);
        // Large regression inputs are cut and damaged at some hundreds of places, not at each byte.
        const size_t stride = std::max<size_t>(1, bytes.size() / 192);
        for (size_t length = 0; length < bytes.size(); length += 3 * stride)
            replay(bytes.substr(0, length));
        for (size_t at = 0; at < bytes.size(); at += stride) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            replay(damaged);
        }
        ++seeds;
    }
    EXPECT_GE(seeds, 5);
}
