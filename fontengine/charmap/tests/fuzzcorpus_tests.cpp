// Every input of the fuzz targets' corpora (seeds and past findings) is read without a fault.
#include "fontengine/charmap/fuzz/fuzzinputs.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Passes each file of one target's corpus folder to that target's input function, in whatever
// order the directory iterator yields them. The trace adds the file's path to a failed check, and
// a missing folder throws.
void Replay(const char* aCorpus, void (*aInput)(const std::string&)) {
    std::filesystem::path dir =
        std::filesystem::path(CORVANE_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / aCorpus;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        aInput(charmaptest::ReadFile(entry.path().string()));
        ++count;
    }
    // An empty folder would let the loop finish without testing anything, so it fails here.
    EXPECT_GT(count, 0);
}

TEST(FuzzCorpus, CmapInputsReadWithoutFaults) {
    Replay("cmap", charmapfuzz::CmapInput);
}
TEST(FuzzCorpus, NameInputsReadWithoutFaults) {
    Replay("name", charmapfuzz::NameInput);
}
TEST(FuzzCorpus, CFFInputsReadWithoutFaults) {
    Replay("cff", charmapfuzz::CFFInput);
}

} // namespace
