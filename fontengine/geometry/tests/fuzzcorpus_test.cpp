#include "fontengine/geometry/fuzz/streaminput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

// Every input of the fuzz target's corpus (seeds and past findings) reads without a fault.
TEST(GeometryStreams, FuzzCorpusReadsWithoutFaults) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_TEST_DATA "/../../fuzz/corpus")) {
        if (entry.path().extension() == ".py") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        try {
            fontengine::ReadGeometryStreamInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        } catch (const foundation::Exception&) {
        }
        ++count;
    }
    EXPECT_GT(count, 0);
}

#include "fontengine/geometry/fuzz/msiinput.h"

// Every input of the boolean-operation fuzz target's corpus runs to a result or an engine error.
TEST(ContoursMSIFuzz, CorpusRunsWithoutFaults) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_TEST_DATA "/../../fuzz/msicorpus")) {
        if (entry.path().extension() == ".py") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        fontengine::RunContoursMSIFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++count;
    }
    EXPECT_GE(count, 8);
}
