/*
 * Checks that faces are read out of raw font bytes, and that fonts added for the session, for the
 * process or from memory are listed, counted and removed separately. Each test gets its own
 * CORVANE_ROOT directory, which holds the session table and the installed fonts, while private and
 * memory fonts belong to the process and are cleared around each test. The last test follows a
 * font change message, first to a real endpoint and then into a replacement hook.
 */
#include "platform/fonts.h"
#include "platform/messages.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::string ReadAll(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping returns from SetUp before fRoot is set, and the test body does not run.
        // TearDown still does, so it has to cope with an empty fRoot.
        if (!std::filesystem::exists(kSans) || !std::filesystem::exists(kMono))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
        // mkdtemp overwrites the X characters in place, so the pattern must be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/corvane-fonts-XXXXXX";
        fRoot = mkdtemp(pattern);
        setenv("CORVANE_ROOT", fRoot.c_str(), 1);
        platform::ClearProcessFonts();
    }
    void TearDown() override {
        platform::ClearProcessFonts();
        // The broadcast test installs a hook that captures a local counter by reference; dropping
        // it here keeps later tests from calling into a dead stack frame.
        platform::SetFontChangeBroadcaster({});
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot);
    }
    std::string fRoot;
};

TEST_F(FontsTest, FacesCarryNamesPitchAndFormat) {
    std::string data = ReadAll(kMono);
    auto faces = platform::ReadFontFaces(data.data(), data.size());
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].FaceName, "DejaVu Sans Mono");
    EXPECT_EQ(faces[0].FullName, "DejaVu Sans Mono");
    EXPECT_EQ(faces[0].PitchAndFamily, platform::kFixedPitch);
    EXPECT_EQ(faces[0].FormatFlags, platform::kFaceTrueType);
}

// A Type 1 program is the one face its clear text names, by its PostScript name as the catalogue
// names it; a segment that claims more bytes than there are gives none.
TEST_F(FontsTest, ATypeOneProgramIsOneFace) {
    const std::string data = std::string(CORVANE_SOURCE_DIR) + "/service/fontfiles/tests/data/";
    const std::string pfb = ReadAll(data + "testtypeone.pfb"), pfa = ReadAll(data + "testtypeone.pfa");
    ASSERT_FALSE(pfb.empty());
    ASSERT_FALSE(pfa.empty());
    for (const std::string* bytes : {&pfb, &pfa}) {
        auto faces = platform::ReadFontFaces(bytes->data(), bytes->size());
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].FaceName, "Test Type One");
        EXPECT_EQ(faces[0].FullName, "TestTypeOne");
        EXPECT_EQ(faces[0].FontFullName, "Test Type One");
        EXPECT_EQ(faces[0].PitchAndFamily, platform::kFixedPitch);
        EXPECT_EQ(faces[0].FormatFlags, platform::kFacePostScript);
        EXPECT_EQ(faces[0].CharSet, 0);
    }
    // A PFB segment starts with a 6-byte header: 5 bytes cut the header itself, 6 leave it without
    // data, and 40 leave 34 bytes of a longer segment.
    for (size_t size : {size_t(5), size_t(6), size_t(40)})
        EXPECT_TRUE(platform::ReadFontFaces(pfb.data(), size).empty()) << size;
    std::string noName = pfa;
    // Both strings are 9 characters long, so the rest of the program keeps its offsets and only
    // the name key is lost.
    noName.replace(noName.find("/FontName"), 9, "/FontNam_");
    EXPECT_TRUE(platform::ReadFontFaces(noName.data(), noName.size()).empty());
}

TEST_F(FontsTest, CutOrForeignBytesGiveNoFace) {
    std::string data = ReadAll(kSans);
    for (size_t size : {size_t(0), size_t(11), size_t(12), size_t(100), size_t(400), data.size() / 2}) {
        // Bytes cut anywhere either still hold the name table or give nothing; never a crash.
        auto faces = platform::ReadFontFaces(data.data(), size);
        EXPECT_LE(faces.size(), 1u) << size;
    }
    // A bare 12-byte collection header: the tag, four zero bytes, then a face count of 4294967295
    // with no offsets behind it. The count alone must not produce faces.
    std::string collection = "ttcf" + std::string(4, '\0') + std::string("\xff\xff\xff\xff", 4);
    EXPECT_TRUE(platform::ReadFontFaces(collection.data(), collection.size()).empty());
    std::string text = "not a font at all, just words";
    EXPECT_TRUE(platform::ReadFontFaces(text.data(), text.size()).empty());
}

TEST_F(FontsTest, PublicAddsAreCountedInTheSessionTable) {
    // The result is the number of faces in the file, not the running count: the second add gives 1
    // again while SessionFontCount goes to 2.
    EXPECT_EQ(platform::AddFontResourceEx(kSans, 0), 1);
    EXPECT_EQ(platform::AddFontResourceEx(kSans, 0), 1);
    EXPECT_EQ(platform::SessionFontCount(kSans), 2);
    EXPECT_TRUE(platform::RemoveFontResourceEx(kSans, 0));
    EXPECT_EQ(platform::SessionFontCount(kSans), 1);
    auto faces = platform::EnumFontFaces();
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].Source, kSans);
    EXPECT_TRUE(platform::RemoveFontResourceEx(kSans, 0));
    EXPECT_FALSE(platform::RemoveFontResourceEx(kSans, 0));
    EXPECT_TRUE(platform::EnumFontFaces().empty());
    EXPECT_TRUE(std::filesystem::exists(fRoot + "/run/fonts.session"));
}

TEST_F(FontsTest, PrivateMemoryAndInstalledFontsAreEnumerated) {
    std::filesystem::create_directories(fRoot + "/fonts");
    std::filesystem::copy_file(kMono, fRoot + "/fonts/mono.ttf");
    EXPECT_EQ(platform::AddFontResourceEx(kSans, platform::FR_PRIVATE), 1);
    EXPECT_EQ(platform::AddFontResourceEx(kSans, platform::FR_PRIVATE | platform::FR_NOT_ENUM), 1);
    std::string data = ReadAll(kMono);
    uint32_t count = 0;
    uintptr_t handle = platform::AddFontMemResourceEx(data.data(), data.size(), count);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(platform::SessionFontCount(kSans), 0); // private adds stay in this process

    std::vector<std::string> sources;
    for (const auto& face : platform::EnumFontFaces())
        sources.push_back(face.Source);
    // The comparison fixes the order as well: installed, then private, then memory. The add with
    // FR_NOT_ENUM must not give kSans a second entry.
    EXPECT_EQ(sources, (std::vector<std::string>{fRoot + "/fonts/mono.ttf", kSans, "memory"}));

    EXPECT_TRUE(platform::RemoveFontMemResourceEx(handle));
    EXPECT_FALSE(platform::RemoveFontMemResourceEx(handle));
    EXPECT_FALSE(platform::RemoveFontResourceEx(kSans, 0)); // added privately, not publicly
    // Removal has to name the same kind of add: flags of 0 found nothing just above, FR_PRIVATE
    // finds the private one.
    EXPECT_TRUE(platform::RemoveFontResourceEx(kSans, platform::FR_PRIVATE));
    EXPECT_EQ(platform::AddFontResourceEx(fRoot + "/missing.ttf", 0), 0);
}

TEST_F(FontsTest, FontChangeBroadcastReachesEveryEndpointOrItsHook) {
    platform::TMessageEndpoint listener("TFontChangeListener");
    ASSERT_TRUE(listener.Valid());
    EXPECT_TRUE(platform::BroadcastFontChange());
    auto got = listener.Receive(1000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Msg, platform::WM_FONTCHANGE);
    int calls = 0;
    platform::SetFontChangeBroadcaster([&] { return ++calls > 0; });
    EXPECT_TRUE(platform::BroadcastFontChange());
    EXPECT_EQ(calls, 1);
}

} // namespace
