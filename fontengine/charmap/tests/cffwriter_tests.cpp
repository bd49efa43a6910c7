// CFF writing: number encodings, the charstring encoder, and a written table read back by the
// engine and parsed by fontTools.
#include "fontengine/charmap/tablecff.h"
#include "fontengine/outlines/glyphlayers.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace fontengine;
using namespace charmaptest;

namespace {

std::string Hex(const std::string& aBytes) {
    std::string out;
    char b[4];
    for (char c : aBytes) {
        snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", uint8_t(c));
        out += b;
    }
    return out;
}

TEST(CFFWriting, NumberEncodings) {
    struct TCase {
        int32_t Value;
        const char* Bytes;
    } integers[] = {{0, "8B"},
                    {107, "F6"},
                    {108, "F7 00"},
                    {1131, "FA FF"},
                    {1132, "1C 04 6C"},
                    {-1132, "1C FB 94"},
                    {40000, "1D 00 00 9C 40"},
                    {-108, "FB 00"}};
    for (const auto& c : integers)
        EXPECT_EQ(Hex(EncodeDictInteger(c.Value)), c.Bytes) << c.Value;
    EXPECT_EQ(Hex(EncodeDictReal(0.039625)), "1E 0A 03 96 25 FF");
    EXPECT_EQ(Hex(EncodeDictReal(-2.25)), "1E E2 A2 5F");
    // A long real keeps its exponent: 1.23457e-05 in at most eleven characters.
    EXPECT_EQ(Hex(EncodeDictReal(-1.234567e-5)), "1E E1 A2 34 6C 05 FF");
    EXPECT_THROW(EncodeCharstringInteger(40000), FontException);
    TCFFStreamIndex index;
    index.AddItem() = "abc";
    index.AddItem() = "defgh";
    foundation::TMemoryStream stream;
    index.SaveToStream(stream);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(stream.Memory()), 7)), "00 02 01 01 04 09 61");
}

void Square(TOutlineContours& contours) {
    auto c = std::make_unique<TContour>(bcCubicCFF);
    for (auto [x, y] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}})
        c->AddNewPointDouble(x, y, true);
    contours.Add(std::move(c));
}

TEST(CFFWriting, CharstringEncoder) {
    TOutlineContours square;
    Square(square);
    // 500 0 vmoveto 100 100 -100 hlineto endchar
    EXPECT_EQ(Hex(EncodeCharString(&square, 500, 0, 0)), "F8 88 8B 04 EF EF 27 06 0E");
    EXPECT_EQ(Hex(EncodeCharString(&square, 500, 500, 0)), "8B 04 EF EF 27 06 0E");
    // Twenty-five diagonal lines: 24 fill one rlineto of 48 operands, the 25th starts another.
    TOutlineContours zigzag;
    auto c = std::make_unique<TContour>(bcCubicCFF);
    for (int i = 0; i <= 25; ++i)
        c->AddNewPointDouble(i * 10, (i % 2) * 10, true);
    zigzag.Add(std::move(c));
    std::string bytes = EncodeCharString(&zigzag, 0, 0, 0);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), char(5)), 2);
    EXPECT_EQ(uint8_t(bytes[2 + 48]), 5);
}

// Writes the glyphs of the CID-keyed subset as a name-keyed table and reads it back.
TEST(CFFWriting, WrittenTableReadsBackAndFontToolsParsesIt) {
    std::string font = ReadFile(std::string(CORVANE_TEST_DATA) + "/cjk-subset.otf");
    TTableCFF source;
    {
        foundation::TMemoryStream stream(TableBytes(font, "CFF "));
        source.LoadFromStream(stream);
    }
    std::vector<TBaseGlyphLayer> layers(source.GetGlyphCount());
    TTableCFF target;
    auto entry = std::make_unique<TCFFFontEntry>(&target.CFFFont());
    entry->fFontName = "Subset Font";
    entry->fFamilyName = "Subset";
    entry->fCopyright = "Nobody";
    for (size_t g = 0; g < layers.size(); ++g) {
        source.GetGlyphOutlines(g, nullptr, layers[g]);
        TOutlineSimple* simple = layers[g].GetOutlineSimple();
        entry->fSaveGlyphs.push_back({g == 0 ? ".notdef" : "glyph" + std::to_string(g),
                                      simple ? &simple->Contours() : nullptr, int32_t(500 + g)});
    }
    target.CFFFont().fFonts.push_back(std::move(entry));
    foundation::TMemoryStream written;
    target.SaveToStream(written);
    std::string bytes(reinterpret_cast<const char*>(written.Memory()), size_t(written.Size()));

    TTableCFF back;
    foundation::TMemoryStream in(bytes);
    back.LoadFromStream(in);
    ASSERT_EQ(back.GetGlyphCount(), source.GetGlyphCount());
    EXPECT_EQ(back.GetGlyphName(3), "glyph3");
    EXPECT_EQ(back.FirstFont()->fFontName, "SubsetFont");
    for (size_t g = 0; g < layers.size(); ++g) {
        TBaseGlyphLayer layer;
        back.GetGlyphOutlines(g, nullptr, layer);
        TOutlineSimple* a = layers[g].GetOutlineSimple();
        TOutlineSimple* b = layer.GetOutlineSimple();
        ASSERT_EQ(a == nullptr, b == nullptr) << g;
        if (!a) continue;
        ASSERT_EQ(a->ContourCount(), b->ContourCount());
        for (int c = 0; c < a->ContourCount(); ++c) {
            ASSERT_EQ(a->Contour(c).Count(), b->Contour(c).Count());
            for (int p = 0; p < a->Contour(c).Count(); ++p) {
                // The writer starts each contour at an on-curve point, as these already do.
                EXPECT_EQ(a->Contour(c)[p].Coordinate.Rounded().X, b->Contour(c)[p].Coordinate.X);
                EXPECT_EQ(a->Contour(c)[p].Coordinate.Rounded().Y, b->Contour(c)[p].Coordinate.Y);
            }
        }
    }
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/python3")) << "Python (for fontTools) is missing";
    std::string path = (std::filesystem::temp_directory_path() / "charmap-written.cff").string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::string command = "/usr/bin/python3 -c \"import sys\nfrom fontTools.cffLib import CFFFontSet\n"
                          "from fontTools.pens.recordingPen import RecordingPen\n"
                          "s = CFFFontSet(); s.decompile(open(sys.argv[1], 'rb'), None)\n"
                          "top = s.topDictIndex[0]\n"
                          "assert list(top.FontMatrix) == [0.001, 0, 0, 0.001, 0, 0]\n"
                          "[top.CharStrings[n].draw(RecordingPen()) for n in top.charset]\n"
                          "assert top.charset[3] == 'glyph3' and top.FamilyName == 'Subset'\" " +
                          path;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(path);
}

TEST(CFFWriting, ExactlyOneFont) {
    TTableCFF empty;
    foundation::TMemoryStream stream;
    EXPECT_THROW(empty.SaveToStream(stream), foundation::Exception);
}

} // namespace
