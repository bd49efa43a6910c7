// The file-system provider reads each file whole, as it is now, whatever size the locator recorded.
#include "roadfixture.h"

using namespace service;
using namespace indexingtest;

namespace {

// Makes repeatable bytes that expose a block read twice or from the wrong offset. The i / 251 term
// breaks the 256-byte rhythm of the product: byte 0 is 0, while byte 256 is (256 * 131 + 1) & 0xFF
// = 1.
std::string Pattern(size_t aLength) {
    std::string bytes(aLength, '\0');
    for (size_t i = 0; i < aLength; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

class FileGrab : public RoadFixture {};

TEST_F(FileGrab, ReadsWhatTheFileHoldsNowWhateverSizeWasRecorded) {
    struct Case {
        const char* Name;
        size_t Actual;    // bytes on disk; SIZE_MAX for no file
        uint32_t Recorded;
    } cases[] = {
        {"same.ttf", 100000, 100000},
        {"grown.ttf", 300001, 10}, // several blocks past the recorded size
        {"shrunk.ttf", 70, 5000},
        {"empty.ttf", 0, 0},
        {"gone.ttf", SIZE_MAX, 40},
    };
    auto provider = foundation::TThreadEx::Create<TFileSystemProvider>(fLocator.get(), fSync.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = c.Actual == SIZE_MAX ? "" : Pattern(c.Actual);
        if (c.Actual != SIZE_MAX) WriteFile(fFolder + c.Name, bytes);
        TFontIndexData data;
        auto res = std::make_unique<TResourceInformation>();
        res->fPathInfo.FromPath(fFolder + c.Name);
        res->fSize = c.Recorded;
        data.fResInfo.push_back(std::move(res));
        // A missing file is no failure of the call: it still returns true, and the caller learns
        // of the absence from the null Data().
        EXPECT_TRUE(provider->GetResources(data));
        const TResourceInformation& r = *data.fResInfo[0];
        if (c.Actual == SIZE_MAX) {
            EXPECT_EQ(r.Data(), nullptr);
            continue;
        }
        // The size must be right before the bytes are compared, since the string below is built
        // from DataSize() bytes.
        ASSERT_EQ(r.DataSize(), c.Actual);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Data()), r.DataSize()), bytes);
    }
}

} // namespace
