// Replays a fuzz target's corpus (seeds and past findings) in every ordinary test run, so that an
// input that once crashed a reader keeps being tried.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

// The corpus of the fuzz target beside this test program's folder: <folder>/fuzz/corpus[/<name>].
inline std::filesystem::path FuzzCorpusDir(const std::string& aName = "") {
    auto dir = std::filesystem::path(CORVANE_TEST_DATA).parent_path().parent_path() / "fuzz" / "corpus";
    return aName.empty() ? dir : dir / aName;
}

// Feeds every file of the folder to the target; returns how many were fed.
inline int ReplayFuzzCorpus(const std::filesystem::path& aDir, int (*aTarget)(const uint8_t*, size_t)) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(aDir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(aTarget(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    return replayed;
}

} // namespace testsupport
