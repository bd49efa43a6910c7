// The reader's view of Debian's fonts against fontTools' view of the same files.
#include "foundation/testing/json.h"
#include "testutil.h"

#include "service/fontfiles/fontinformation.h"
#include "service/fontfiles/otlfcommon.h"
#include "service/fontfiles/sfntfont.h"
#include "service/fontfiles/ttcinformation.h"
#include "service/fontfiles/ttcollection.h"

#include "platform/system.h"

#include <gtest/gtest.h>

#include <map>

using namespace service;

namespace {

// Candidates only: a file that is not installed is left out of the run. The list mixes TrueType,
// CFF and collection files so that single fonts and members both get compared.
const char* kSample[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-Italic.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSansSymbols-Regular.ttf",
    "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
    "/usr/share/fonts/opentype/cantarell/Cantarell-Bold.otf",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc",
};

// Both overloads yield tags as text in list order, so that the reader's numeric features and the
// strings of the dump can be compared directly.
std::vector<std::string> Tags(const std::vector<uint32_t>& aFeatures) {
    std::vector<std::string> out;
    for (uint32_t f : aFeatures)
        out.push_back(FeatureTagToString(f));
    return out;
}

std::vector<std::string> Tags(const testjson::Value& aList) {
    std::vector<std::string> out;
    for (const auto& v : aList.items)
        out.push_back(v.text);
    return out;
}

// One face of a file: the font object read, and its information.
struct TFace {
    TSFNTFont* font = nullptr;
    TSFNTFontInformation* info = nullptr;
};

} // namespace

// Runs the dump script once over the installed samples and walks its rows, one per face. Each row
// is matched by file path and face index to a font object and its extracted information, then
// compared field by field.
TEST(FontToolsComparison, DirectoryGlyphsNamesMetricsAndFeaturesMatch) {
    std::vector<std::string> files{"/usr/bin/python3", CORVANE_TEST_DATA "/../fonttools_dump.py"};
    for (const char* f : kSample)
        if (testutil::FileExists(f)) files.push_back(f);
    // Two entries are the interpreter and the script alone, which means no sample font was found.
    if (files.size() == 2 || !testutil::FileExists("/usr/bin/python3"))
        GTEST_SKIP() << "no fonts or no fontTools";
    int exitCode = 0;
    std::string out = testutil::Run(files, exitCode);
    ASSERT_EQ(exitCode, 0) << "fontTools dump failed";
    testjson::Value faces = testjson::Parse(out);
    // An empty result would let the loop below pass without comparing anything.
    ASSERT_GT(faces.size(), 0u);

    platform::OverrideSystemDefaultLanguageId(0x0409);
    // Declared before fonts and therefore destroyed after it, so the bytes a font was loaded from
    // outlast the font object.
    std::map<std::string, std::string> contents;
    std::map<std::string, std::unique_ptr<TFontFormat>> fonts;
    std::map<std::string, std::vector<std::unique_ptr<TFontFormatInformation>>> infos;
    size_t collectionFaces = 0;
    for (size_t i = 0; i < faces.size(); ++i) {
        const testjson::Value& expected = faces[i];
        const std::string path = expected["file"].text;
        const size_t index = size_t(expected["index"].Int());
        SCOPED_TRACE(path + " #" + std::to_string(index));
        // A file is read and its information extracted at its first row only; later faces of the
        // same collection reuse the cached objects.
        if (!fonts.count(path)) {
            contents[path] = testutil::ReadFile(path);
            std::unique_ptr<TFontFormat> font = testutil::LoadFont(contents[path]);
            ASSERT_TRUE(font);
            ASSERT_FALSE(font->Integrity().ContainsErrors()) << font->Integrity().Issues();
            auto info = TFontFormatInformationFactory::CreateInstance(font->ClassName());
            ASSERT_TRUE(info);
            info->ExtractFromFont(font.get());
            // The collection's information object dies at the end of this block, so its members
            // are moved out. They keep their order, which makes infos[path][index] the face of
            // that index; a single font has just entry 0.
            if (auto* ttc = dynamic_cast<TTTCInformation*>(info.get())) {
                for (auto& member : ttc->FontInfo())
                    infos[path].emplace_back(std::move(member));
            } else {
                infos[path].push_back(std::move(info));
            }
            fonts[path] = std::move(font);
        }
        TSFNTFont* font = dynamic_cast<TSFNTFont*>(fonts[path].get());
        const bool isCollection = dynamic_cast<TTrueTypeCollection*>(font) != nullptr;
        // From here on font is the member, not the collection, so the tables and findings checked
        // below belong to this one face.
        if (isCollection) {
            auto* ttc = static_cast<TTrueTypeCollection*>(font);
            ASSERT_LT(index, ttc->Fonts().size());
            font = ttc->Fonts()[index].get();
            ++collectionFaces;
        }
        ASSERT_LT(index, infos[path].size());
        const TFontFormatInformation& info = *infos[path][index];

        // Table directory: every table fontTools lists, at the same place and length. Members of a
        // collection keep only the tables the reader knows.
        size_t listed = 0;
        for (const auto& t : expected["tables"].items) {
            // Starts as four spaces and replaces one byte per character from the top, so a tag
            // given as "CFF" still becomes 'CFF '.
            uint32_t tag = MakeSfntTag("    ");
            for (size_t k = 0; k < 4 && k < t["tag"].text.size(); ++k)
                tag =
                    (tag & ~(0xFFu << (24 - 8 * k))) | (uint32_t(uint8_t(t["tag"].text[k])) << (24 - 8 * k));
            if (isCollection && !TSFNTTables::IsRegistered(tag)) continue;
            ++listed;
            TSFNTTable* table = font->Tables().GetTable(tag);
            ASSERT_TRUE(table) << "missing table " << t["tag"].text;
            EXPECT_EQ(table->Offset(), uint32_t(t["offset"].Int())) << t["tag"].text;
            EXPECT_EQ(table->Size(), uint32_t(t["length"].Int())) << t["tag"].text;
            // A checksum may differ from the dump's value only if the reader reported it for that
            // table.
            if (table->Checksum() != uint32_t(t["checksum"].Int())) {
                EXPECT_NE(font->Integrity().Issues().find("checksum for " + t["tag"].text), std::string::npos)
                    << "checksum differs without a finding";
            }
        }
        // The loop above proves that no listed table is missing; the equal count proves that the
        // reader holds no extra ones.
        EXPECT_EQ(font->Tables().size(), listed);

        EXPECT_EQ(info.fGlyphCount, uint32_t(expected["numGlyphs"].Int()));
        EXPECT_EQ(info.fFamily, expected["family"].text);
        EXPECT_EQ(info.fSubFamily, expected["style"].text);
        EXPECT_EQ(info.fWeight, int32_t(expected["weight"].Int()));
        EXPECT_EQ(info.fWidth, int32_t(expected["width"].Int()));
        auto* gsub = font->Tables().Get<TSFNTGsubTable>();
        auto* gpos = font->Tables().Get<TSFNTGposTable>();
        // Presence has to agree in both directions, and a null in the dump stands for an absent
        // table.
        EXPECT_EQ(gsub != nullptr, !expected["gsub"].IsNull());
        EXPECT_EQ(gpos != nullptr, !expected["gpos"].IsNull());
        if (gsub) {
            // The vectors are compared element by element, so the order of features and any
            // repeats must match too.
            EXPECT_EQ(Tags(gsub->Features()), Tags(expected["gsub"]));
        }
        if (gpos) {
            EXPECT_EQ(Tags(gpos->Features()), Tags(expected["gpos"]));
        }
    }
    // Shows how much was really compared, as missing sample files shrink the run without failing
    // it.
    std::cout << faces.size() << " faces compared, " << collectionFaces << " of them in collections\n";
}
