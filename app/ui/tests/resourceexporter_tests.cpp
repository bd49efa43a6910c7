// File names made from font names, and the font-file export: hostile names stay inside the target
// folder, each collection file is written once, taken names get a number.
#include "app/client/fontgrabber.h"
#include "app/ui/resourceexporter.h"
#include "foundation/mainthread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace app;
namespace fs = std::filesystem;

namespace {

// Forbidden and control characters are dropped, not replaced, and blanks at the ends are trimmed.
// If only dots or nothing remain, the name becomes "file".
TEST(MakeValidFileName, KeepsNamesInsideTheFolderAndReadableEverywhere) {
    // Losing its slashes turns "../../etc/passwd" into the plain name "....etcpasswd". Device
    // names that Windows reserves get an underscore after the stem, in either case and before an
    // extension: "LPT9.backup" becomes "LPT9_.backup". "Console" and "COM0" are not reserved and
    // stay as they are.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Arial Bold  ", "Arial Bold"},
        {"A\"*/:<>?\\|B", "AB"},
        {" \"Quoted\" ", "Quoted"},
        {"../../etc/passwd", "....etcpasswd"},
        {"..\\..\\Windows\\System32", "....WindowsSystem32"},
        {"..", "file"},
        {" . ", "file"},
        {"/", "file"},
        {"", "file"},
        {"   ", "file"},
        {"\"*?", "file"},
        {"Line\r\nBreak\tTab\x01\x7f", "LineBreakTab"},
        {"\t\n", "file"},
        {"CON", "CON_"},
        {"nul", "nul_"},
        {"Com1", "Com1_"},
        {"LPT9.backup", "LPT9_.backup"},
        {"Console", "Console"},
        {"COM0", "COM0"},
        {"Caf\xc3\xa9 Sans", "Caf\xc3\xa9 Sans"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(MakeValidFileName(input), expected) << input;
}

TEST(MakeValidFileName, CutsOverlongNamesOnACharacterBoundary) {
    std::string name;
    for (int i = 0; i < 150; ++i) name += "\xc3\xa9"; // 300 bytes of two-byte characters
    const std::string valid = MakeValidFileName(name);
    // The limit counts bytes, not characters: these 150 characters would pass a limit of 200
    // characters, but they take 300 bytes.
    EXPECT_LE(valid.size(), 200u);
    // With two bytes to each character, an odd length would mean that the cut went through the
    // last one.
    EXPECT_EQ(valid.size() % 2, 0u) << "no half character at the end";
}

TEST(ExportTargetNames, NumbersTakenNamesAndKeepsType1PairsTogether) {
    std::set<fs::path> taken;
    // Plays the disk. It captures the set by reference, so names inserted further down count as
    // taken in later calls.
    auto exists = [&](const fs::path& p) { return taken.count(p) > 0; };
    const fs::path folder = "/out";
    EXPECT_EQ(ExportTargetNames(folder, "Name", service::ftOpenTypeTT, exists).First, folder / "Name.ttf");
    taken.insert(folder / "Name.ttf");
    // The number goes straight after the name, before the extension, and starts at 1.
    EXPECT_EQ(ExportTargetNames(folder, "Name", service::ftOpenTypeTT, exists).First, folder / "Name1.ttf");
    taken.insert(folder / "Name1.ttf");
    // Name.ttf and Name1.ttf are both taken by now, so the search goes on to 2. A format with a
    // single file leaves Second empty.
    const TExportNames third = ExportTargetNames(folder, "Name", service::ftOpenTypeTT, exists);
    EXPECT_EQ(third.First, folder / "Name2.ttf");
    EXPECT_TRUE(third.Second.empty());

    // Type 1: the free .pfm name is not enough while its .pfb name is taken.
    taken.insert(folder / "Type.pfb");
    // Both files of a pair must share one stem, so a clash on either moves the two together to the
    // next number.
    const TExportNames type1 = ExportTargetNames(folder, "Type", service::ftPostScript, exists);
    EXPECT_EQ(type1.First, folder / "Type1.pfm");
    EXPECT_EQ(type1.Second, folder / "Type1.pfb");

    // The name is cleaned before it is joined to the folder, so nothing but blanks and forbidden
    // characters ends up as "file". The extension follows the font type: .otf here, .otc for the
    // collection below.
    EXPECT_EQ(ExportTargetNames(folder, " ?*| ", service::ftOpenTypeCFF, exists).First, folder / "file.otf");
    EXPECT_EQ(ExportTargetNames(folder, "../x", service::ftOpenTypeCollectionCFF, exists).First, folder / "..x.otc");
}

// Grabbed data that is there at once, or only after a number of polls.
class TFakeSource : public IExportSource {
public:
    struct TFont {
        std::string Family, Sub;
        TFontType Type;
        std::vector<uint8_t> Blob1, Blob2;
    };
    // Keyed by font id. A test fills it before the run, because Collect throws for an id that is
    // not in it.
    std::map<int32_t, TFont> Fonts;
    std::vector<int32_t> Collected;
    std::set<int32_t> Flushed;

    // Serves only the first font of the list. The collect id it returns is the number of calls so
    // far, so ids start at 1 and differ from font ids.
    int32_t Collect(const TBasicFontList& aFonts) override {
        Collected.push_back(aFonts.at(0)->FontId());
        auto info = std::make_unique<TFontGrabInfo>();
        const TFont& font = Fonts.at(aFonts.at(0)->FontId());
        info->fFontId = aFonts.at(0)->FontId();
        info->fSummary = std::make_unique<service::TFontSummary>();
        auto fontInfo = std::make_unique<service::TFontInformation>();
        fontInfo->fFamilyPref = font.Family;
        fontInfo->fSubFamilyPref = font.Sub;
        fontInfo->fFontType = font.Type;
        info->fSummary->SetFontInfo(std::move(fontInfo));
        info->fSummary->ResBlob1 = font.Blob1;
        info->fSummary->ResBlob2 = font.Blob2;
        fGrabbed[int32_t(Collected.size())] = std::move(info);
        return int32_t(Collected.size());
    }
    // Searches by font id but skips by collect id, the two being linked through the map's key and
    // fFontId. The map keeps ownership of the returned object.
    TFontGrabInfo* FindAvailable(int32_t aFontId) override {
        for (auto& [id, info] : fGrabbed)
            if (info->fFontId == aFontId && !Flushed.count(id)) return info.get();
        return nullptr;
    }
    // Only marks the grab. The data stays in fGrabbed, so a pointer handed out earlier remains
    // valid, while FindAvailable no longer returns it.
    void Flush(int32_t aCollectId) override { Flushed.insert(aCollectId); }

private:
    std::map<int32_t, std::unique_ptr<TFontGrabInfo>> fGrabbed;
};

// A file that can't be opened reads as an empty string, so comparing with expected content also
// fails for a missing file.
std::string ReadFile(const fs::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ResourceExport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char root[] = "/tmp/export-XXXXXX";
        ASSERT_TRUE(mkdtemp(root));
        fRoot = root;
    }
    void TearDown() override { fs::remove_all(fRoot); }

    // Runs the exporter to its end and returns its progress reports.
    std::vector<int32_t> Run(TBasicFontList& aFonts, const fs::path& aFolder, TFakeSource& aSource,
                             foundation::TProgressThreadState& aState) {
        std::vector<int32_t> progress;
        auto exporter = foundation::TThreadEx::Create<TResourceExporter>(aFonts, aFolder.string(), aSource);
        // Both handlers are set before Start, so that no report can come ahead of them.
        exporter->SetOnProgress([&](foundation::TProgressThreadEx*, const std::string& aTitle, int32_t aValue) {
            EXPECT_EQ(aTitle, "Exporting font files");
            progress.push_back(aValue);
        });
        bool finished = false;
        exporter->SetOnFinished([&](foundation::TProgressThreadEx*, foundation::TProgressThreadState aEnd,
                                    const std::string&) {
            // Written only when the thread reports its end; until then the caller's initial value
            // stands.
            aState = aEnd;
            finished = true;
        });
        exporter->Start();
        // The exporter's reports reach the handlers while this thread works through its queue, so
        // a plain wait would not do. The 2000 rounds bound the loop: a thread that never finishes
        // fails the test instead of hanging it.
        for (int i = 0; i < 2000 && !finished; ++i) {
            foundation::TMainThread::QueueEvent().Wait(10);
            foundation::TMainThread::CheckSynchronize();
        }
        EXPECT_TRUE(finished);
        return progress;
    }
    // The list entry carries no names, so the file names in these tests can only come from the
    // grabbed summary. Fonts with the same aCollection share one file.
    static std::unique_ptr<TBasicFontInfo> Font(int32_t aId, int32_t aCollection) {
        return std::make_unique<TBasicFontInfo>(aId, aCollection, "", "", service::ftOpenTypeTT, false, 400, false);
    }

    fs::path fRoot;
};

TEST_F(ResourceExport, WritesEachCollectionOnceIntoANewFolderUnderNumberedSafeNames) {
    TFakeSource source;
    source.Fonts[1] = {"Family", "Regular", service::ftOpenTypeCollectionTT, {'t', 't', 'c'}, {}};
    source.Fonts[2] = {"Family", "Bold", service::ftOpenTypeCollectionTT, {'t', 't', 'c'}, {}};
    source.Fonts[3] = {"Family", "Italic", service::ftOpenTypeCollectionTT, {'t', 't', 'c'}, {}};
    // Family and subfamily are joined with a blank, giving "../../evil \r\nname"; without slashes
    // and line breaks that is "....evil name".
    source.Fonts[4] = {"../../evil", "\r\nname", service::ftOpenTypeTT, {'o', 'n', 'e'}, {}};
    TBasicFontList fonts;
    fonts.push_back(Font(4, 20));
    fonts.push_back(Font(1, 10));
    fonts.push_back(Font(2, 10));
    fonts.push_back(Font(3, 10));
    // Neither level exists yet, so the export has to create both.
    const fs::path folder = fRoot / "deep" / "er";
    foundation::TProgressThreadState state{};
    const std::vector<int32_t> progress = Run(fonts, folder, source, state);
    EXPECT_EQ(state, foundation::TProgressThreadState::tfCompleted);
    // Four fonts make only two files, so each file is worth 50 percent.
    EXPECT_EQ(progress, (std::vector<int32_t>{0, 50, 100}));
    // The exporter works on the caller's own list and removes the fonts whose collection file is
    // already covered: of the three in collection 10 one stays, next to font 4.
    ASSERT_EQ(fonts.size(), 2u) << "one font of the collection file stays in the caller's list";
    EXPECT_EQ(source.Flushed.size(), 2u) << "every grabbed font is released";

    std::set<std::string> written;
    // Walks from the root, two levels above the target: an unclean "../../evil" would land right
    // there, be counted and show up with a path starting in "..".
    for (const auto& entry : fs::recursive_directory_iterator(fRoot))
        if (entry.is_regular_file()) written.insert(fs::relative(entry.path(), folder).string());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written.count("....evil name.ttf")) << "the hostile name stays one file in the folder";
    EXPECT_EQ(ReadFile(folder / "....evil name.ttf"), "one");
}

TEST_F(ResourceExport, EqualNamesGetNumbersType1WritesBothFilesAndEmptyDataIsSkipped) {
    TFakeSource source;
    source.Fonts[1] = {"Name", "", service::ftOpenTypeTT, {'a'}, {}};
    source.Fonts[2] = {"Name", "", service::ftOpenTypeTT, {'b'}, {}};
    source.Fonts[3] = {"Old", "Style", service::ftPostScript, {'m'}, {'b'}};
    // Without data no file is written, yet the run still ends as completed.
    source.Fonts[4] = {"Empty", "", service::ftOpenTypeTT, {}, {}};
    TBasicFontList fonts;
    // Collection ids 10 to 40 all differ, so no two fonts are merged into one file.
    for (int32_t id = 1; id <= 4; ++id) fonts.push_back(Font(id, id * 10));
    fs::create_directories(fRoot);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // export looks for free names.
    std::ofstream(fRoot / "Old Style.pfb") << "taken";
    foundation::TProgressThreadState state{};
    Run(fonts, fRoot, source, state);
    EXPECT_EQ(state, foundation::TProgressThreadState::tfCompleted);
    // The font list's unknown-name form: "Name " trims to "Name".
    EXPECT_EQ(ReadFile(fRoot / "Name.ttf"), "a");
    EXPECT_EQ(ReadFile(fRoot / "Name1.ttf"), "b");
    // Only the .pfb name was taken, but the .pfm gets the number as well.
    EXPECT_EQ(ReadFile(fRoot / "Old Style1.pfm"), "m");
    EXPECT_EQ(ReadFile(fRoot / "Old Style1.pfb"), "b");
    EXPECT_FALSE(fs::exists(fRoot / "Empty.ttf"));
}

} // namespace
