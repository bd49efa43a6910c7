// The font loader imports a font's bytes on its own thread and reports in the main thread; an
// abandoned or destroyed loader stays silent and frees what nobody adopted.
#include "app/preview/panels/fontloader.h"

#include "loadwait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace app;
using app::testing::PumpUntil;

namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string ReadBytes(const char* aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

foundation::TThreadExPtr<TFontLoader> Loader(const std::string& aBytes, bool aAtEnd = false) {
    auto loader = foundation::TThreadEx::Create<TFontLoader>();
    foundation::TMemoryStream stream(aBytes);
    if (aAtEnd) stream.Seek(0, foundation::soEnd);
    loader->InitStream(stream);
    return loader;
}

} // namespace

TEST(FontLoader, ReportsTheImportedFontInTheMainThreadOrNoneForBytesItCannotRead) {
    const std::string sans = ReadBytes(kSans);
    ASSERT_GT(sans.size(), 100000u) << "needs " << kSans;
    const struct {
        std::string Bytes;
        bool AtEnd;
        bool Loads;
    } cases[] = {
        {sans, true, true}, // a stream at its end is still copied whole
        {std::string(4096, '\x5A'), false, false},
        {"", false, false},
        {sans.substr(0, 2000), false, false}, // tables beyond the end of the bytes
    };
    for (const auto& c : cases) {
        auto loader = Loader(c.Bytes, c.AtEnd);
        int calls = 0;
        bool onMainThread = false;
        fontengine::TFontContainer* font = nullptr;
        loader->OnLoaded = [&](TFontLoader* aSender) {
            ++calls;
            onMainThread = foundation::TMainThread::IsCurrent();
            font = aSender->FontContainer();
        };
        loader->Start();
        ASSERT_TRUE(PumpUntil([&] { return calls > 0; })) << c.Bytes.size();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(font != nullptr, c.Loads) << c.Bytes.size();
        if (c.Loads) {
            EXPECT_GT(font->Count(), 1000) << "DejaVu Sans has thousands of glyphs";
        }
        EXPECT_TRUE(loader->OwnsFont()) << "nobody adopted it: the loader frees it";
    }
}

TEST(FontLoader, TheAdopterTakesTheFontAndTheLoaderNoLongerFreesIt) {
    auto loader = Loader(ReadBytes(kSans));
    std::unique_ptr<fontengine::TFontContainer> adopted;
    loader->OnLoaded = [&](TFontLoader* aSender) { adopted = aSender->TakeFontContainer(); };
    loader->Start();
    ASSERT_TRUE(PumpUntil([&] { return adopted != nullptr; }));
    EXPECT_FALSE(loader->OwnsFont());
    EXPECT_EQ(loader->FontContainer(), nullptr);
    loader.reset();
    EXPECT_GT(adopted->Count(), 1000) << "the adopted font outlives its loader";
}

TEST(FontLoader, ALoaderDestroyedOrSilencedDuringItsImportNeverReports) {
    const std::string sans = ReadBytes(kSans);
    int calls = 0;
    {
        // Destroyed at once: the deleter waits for the import and frees the unadopted font.
        auto loader = Loader(sans);
        loader->OnLoaded = [&](TFontLoader*) { ++calls; };
        loader->Start();
        loader->OnLoaded = nullptr;
        loader.reset();
    }
    // Silenced while it runs: it finishes and stays silent.
    auto loader = Loader(sans);
    loader->OnLoaded = [&](TFontLoader*) { ++calls; };
    loader->Start();
    loader->OnLoaded = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return loader->Finished(); }));
    EXPECT_EQ(calls, 0);
}
