// Replays a fuzz target's corpus (seeds and past findings) through the target's entry point in the
// ordinary tests, with every seed also cut at each length and damaged one byte at a time (counts,
// offsets and lengths turned huge).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize);

namespace testutil {

using TFuzzEntry = int (*)(const uint8_t* aData, size_t aSize);

// The number of corpus files replayed through aEntry, each seed also damaged at every byte with
// each of aDamage (the bytes the reader gives a meaning to, for a text format).
inline int ReplayFuzzCorpus(const std::string& aFolder, TFuzzEntry aEntry,
                            std::initializer_list<char> aDamage) {
    const auto replay = [aEntry](const std::string& aBytes) {
        aEntry(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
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
        for (size_t at = 0; at < bytes.size(); ++at)
            for (char value : aDamage) {
                std::string damaged = bytes;
                damaged[at] = value;
                replay(damaged);
            }
        ++count;
    }
    return count;
}

// The same through the target's own entry point, damaged bytes turned to 0xFF.
inline int ReplayFuzzCorpus(const std::string& aFolder) {
    return ReplayFuzzCorpus(aFolder, LLVMFuzzerTestOneInput, {char(0xFF)});
}

} // namespace testutil
