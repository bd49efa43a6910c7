// The layout model an import reads from real fonts, pinned: the model's whole project stream (anchor
// classes and every glyph's anchors, glyph classes in their order, lookups with their subtables'
// items and value layers, features, scripts, parameters, variations), the font's masters that the
// layout's variation deltas made, and each glyph's GDEF type, reduced to one checksum per font. A
// faster reading must build this model exactly; any difference in content, order or class naming
// changes the checksum. When the model changes on purpose, the new checksums are printed.
#include "importertestutil.h"

#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/variations/fontmasters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace fontengine;
using namespace importertest;

namespace {

uint32_t BE32(const std::string& aBytes, size_t aAt) {
    if (aAt + 4 > aBytes.size()) return 0;
    return uint32_t(uint8_t(aBytes[aAt])) << 24 | uint32_t(uint8_t(aBytes[aAt + 1])) << 16 |
           uint32_t(uint8_t(aBytes[aAt + 2])) << 8 | uint8_t(aBytes[aAt + 3]);
}

// The first face of a font collection as a font file of its own (its tables copied after a new
// directory); any other file as it is.
std::string FirstFace(const std::string& aFile) {
    if (aFile.compare(0, 4, "ttcf") != 0) return aFile;
    const uint32_t face = BE32(aFile, 12);
    const uint16_t count = uint16_t(BE32(aFile, face + 4) >> 16);
    std::vector<TTablePlan> tables;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t record = face + 12 + 16 * size_t(i);
        const uint32_t offset = BE32(aFile, record + 8), length = BE32(aFile, record + 12);
        if (size_t(offset) + length > aFile.size()) return "";
        tables.push_back(
            {aFile.substr(record, 4), aFile.substr(offset, length), -1, BE32(aFile, record + 4)});
    }
    return BuildSfnt(tables, BE32(aFile, face));
}

uint64_t Fnv1a(const std::string& aBytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : aBytes)
        hash = (hash ^ uint8_t(c)) * 0x100000001b3ull;
    return hash;
}

struct TLayoutPrint {
    uint64_t Checksum = 0;
    std::string Summary;
};

TLayoutPrint LayoutPrint(const std::string& aBytes, bool aReadOnly) {
    TFontContainer font;
    {
        foundation::TMemoryStream stream(aBytes);
        font.BeginUpdate();
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = aReadOnly;
        importer.FixGlyphNames = fgnNever;
        importer.ImportFromStream(stream, false);
        font.EndUpdate();
    }
    // The masters' anchors as a reader away from the default finds them: a read-only import links
    // its glyphs' master layers when one is first reached (a glyph placed at an instance), and the
    // links move those anchors as the eager import's did; the stream alone reaches no glyph.
    font.LinkWaitingMasterLayers();
    TOpenTypeFeatureSet& set = *font.FeatureSet();
    foundation::TMemoryStream stream;
    set.SaveToProjectStreamEx(stream);
    std::string all = stream.AsBytes();
    TFontMasters& masters = font.FontMasters();
    for (int i = 0; i < masters.Count(); ++i)
        all += masters.Get(i).GetName() + (masters.Get(i).IsDefault() ? "*" : "") + ";";
    for (TGlyphContainer* glyph : font)
        all += char('0' + int(glyph->OTType()));
    std::ostringstream summary;
    summary << set.Lookups().Count() << " lookups, " << set.GlyphClasses().Count() << " classes, "
            << set.Features().Count() << " features, " << masters.Count() << " masters, " << all.size()
            << " bytes";
    return {Fnv1a(all), summary.str()};
}

struct TPinnedFont {
    const char* Name;
    std::string Path;
    uint64_t ReadOnly;
    uint64_t Editable;
};

void PrintTo(const TPinnedFont& aFont, std::ostream* aOut) {
    *aOut << aFont.Name;
}

class LayoutImportPinned : public ::testing::TestWithParam<TPinnedFont> {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

TEST_P(LayoutImportPinned, ReadsTheSameModel) {
    const TPinnedFont& c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(c.Path)) << c.Path << " is missing";
    const std::string bytes = FirstFace(ReadFile(c.Path));
    ASSERT_FALSE(bytes.empty());
    const TLayoutPrint readOnly = LayoutPrint(bytes, true);
    const TLayoutPrint editable = LayoutPrint(bytes, false);
    EXPECT_EQ(readOnly.Checksum, c.ReadOnly)
        << std::hex << "read-only: 0x" << readOnly.Checksum << std::dec << " (" << readOnly.Summary << ")";
    EXPECT_EQ(editable.Checksum, c.Editable)
        << std::hex << "editable: 0x" << editable.Checksum << std::dec << " (" << editable.Summary << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, LayoutImportPinned,
    ::testing::Values(
        TPinnedFont{"Inter", "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf", 0x9c7662d7e02b01a7,
                    0xda2ad4ebc7774945},
        TPinnedFont{"DejaVuSans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0x8d1c4be00be8f570,
                    0xfa18f09fc3f9f57d},
        TPinnedFont{"NotoSansCJK", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                    0x4da8d439af945649, 0xfeca9b5a606368dc},
        TPinnedFont{"NotoSansArabic", "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                    0xc1c24e0ee3b7112f, 0x23486a0456d08e1},
        TPinnedFont{"NotoSansDevanagari", "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
                    0x4dc596ef449e9e31, 0xbb74dd23b23b58cd},
        TPinnedFont{"GposVariable", FONTENGINE_IMPORTER_DIR "/../shaping/tests/data/gpos-variable.ttf",
                    0xa373546a571eb87f, 0x5b234d8baa9229d3},
        TPinnedFont{"Masters3", FONTENGINE_IMPORTER_DIR "/../shaping/tests/data/masters3.ttf",
                    0xa13ecaaa8f05f246, 0xb32e65f2aa69f64a},
        TPinnedFont{"Context", FONTENGINE_IMPORTER_DIR "/../shaping/tests/data/context.ttf",
                    0xfd52dfba4188f5a2, 0xf4cb5ba2449ca9},
        TPinnedFont{"FreeSerif", "/usr/share/fonts/opentype/freefont/FreeSerif.otf", 0x7c3f3325c69b404b,
                    0x8b4b4d461d9328a9},
        TPinnedFont{"KernGpos", FONTENGINE_IMPORTER_DIR "/tests/data/kern-gpos.ttf", 0xbb06d503a6463919,
                    0x4e2fbd1e6a1e2422}),
    [](const ::testing::TestParamInfo<TPinnedFont>& aInfo) { return std::string(aInfo.param.Name); });

} // namespace
