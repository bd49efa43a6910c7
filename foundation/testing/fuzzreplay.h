// Replays a fuzz target's corpus (seeds and past findings) through the target's entry point in the
// ordinary tests, with every seed also cut at each length and damaged one byte at a time (counts,
// offsets and lengths turned huge).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

namespace testutil {

// The number of corpus files replayed.
inline int ReplayFuzzCorpus(const std::string& aFolder) {
    const auto replay = [](const std::string& aBytes) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(aFolder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string bytes = buffer.str();
        SCOPED_TRACE(entry.path().filename().string());
        replay(bytes);
        for (size_t length = 0; length < bytes.size(); ++length)
            replay(bytes.substr(0, length));
        for (size_t at = 0; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            replay(damaged);
        }
        ++count;
    }
    return count;
}

} // namespace testutil
