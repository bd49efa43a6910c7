// CFF writing: number encodings, the charstring encoder, and tables written back from imported
// fonts, read by the engine and drawn by fontTools.
#include "fontengine/charmap/tablecff.h"
#include "fontengine/model/fontcffsource.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/glyphlayers.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

using namespace fontengine;
using namespace charmaptest;

namespace {

// Checks CFF writing from single operands up to whole fonts. The encoders are compared with
// expected bytes, which Hex turns into readable text. Whole tables make a round trip: a TTableCFF
// is loaded or built, a TFontCFFSource is attached to its font entry, the table is saved, and a
// second table loads the saved bytes for comparison. The source has to be attached before saving,
// because the writer takes the glyphs from it. TLoadedFont does that setup from a font file, and a
// Python script run as a separate process judges complete fonts.
std::string Hex(const std::string& aBytes) {
    std::string out;
    char b[4];
    for (char c : aBytes) {
        // The cast keeps bytes from 0x80 up at two digits: a negative char would be widened with
        // its sign, and 8B would print as FFFFFF8B.
        snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", uint8_t(c));
        out += b;
    }
    return out;
}

// The integer cases sit on the edges of the encoded lengths: one byte up to 107, two up to 1131,
// then 1C with 16 bits and 1D with 32. For 1131, 1131 - 108 = 1023 = 3 * 256 + 255, which gives F7
// + 3 = FA and then FF.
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
    // A real is packed as one nibble per character: A is the point, E the minus sign, C stands for
    // "E-", and F ends the number and pads the last byte. So -2.25 becomes E 2 A 2 5 F.
    EXPECT_EQ(Hex(EncodeDictReal(0.039625)), "1E 0A 03 96 25 FF");
    EXPECT_EQ(Hex(EncodeDictReal(-2.25)), "1E E2 A2 5F");
    // A long real keeps its exponent: 1.23457e-05 in at most eleven characters.
    EXPECT_EQ(Hex(EncodeDictReal(-1.234567e-5)), "1E E1 A2 34 6C 05 FF");
    // Charstrings have no 32-bit integer form like the 1D of dictionaries, so a value above 32767
    // has to raise instead of being cut to 16 bits.
    EXPECT_THROW(EncodeCharstringInteger(40000), FontException);
    TCFFStreamIndex index;
    index.AddItem() = "abc";
    index.AddItem() = "defgh";
    foundation::TMemoryStream stream;
    index.SaveToStream(stream);
    // The count 2 comes first, then the offset size 1 and the offsets 1, 4 and 9. Offsets count
    // from 1 and there is one more than there are items, so the last marks the end: 1 + 3 = 4, 4 +
    // 5 = 9. The seventh byte is the "a" of the first item.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(stream.Memory()), 7)), "00 02 01 01 04 09 61");
}

// Adds four on-curve corners without repeating the first; the closing edge stays implicit, which
// is why the expected charstrings hold three lines and not four.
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
    // With the third argument equal to the advance, the width is left out and the charstring
    // begins at the move. The remaining bytes are the same as above.
    EXPECT_EQ(Hex(EncodeCharString(&square, 500, 500, 0)), "8B 04 EF EF 27 06 0E");
    // Twenty-five diagonal lines: 24 fill one rlineto of 48 operands, the 25th starts another.
    TOutlineContours zigzag;
    auto c = std::make_unique<TContour>(bcCubicCFF);
    // The alternating y makes each line diagonal, so the shorter horizontal and vertical operators
    // cannot be used. 26 points give 25 lines.
    for (int i = 0; i <= 25; ++i)
        c->AddNewPointDouble(i * 10, (i % 2) * 10, true);
    zigzag.Add(std::move(c));
    std::string bytes = EncodeCharString(&zigzag, 0, 0, 0);
    // Counting raw bytes works because encoded numbers here take one byte of 0x20 or more, so a
    // byte of 5 can only be the rlineto operator.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), char(5)), 2);
    // The move takes two bytes (8B 04) and the 48 operands one byte each, so the first rlineto
    // stands at index 50.
    EXPECT_EQ(uint8_t(bytes[2 + 48]), 5);
}

std::string Bytes(foundation::TMemoryStream& aStream) {
    return std::string(reinterpret_cast<const char*>(aStream.Memory()), size_t(aStream.Size()));
}

// The process id keeps test processes running at the same time from writing over each other's
// files.
std::string TempPath(const std::string& aName) {
    return (std::filesystem::temp_directory_path() / ("charmap-" + std::to_string(getpid()) + "-" + aName))
        .string();
}

// Returns the status from std::system, which is not the plain exit code on POSIX; callers compare
// it with 0 only.
int RunScript(const std::string& aArguments) {
    std::string script = std::string(CORVANE_SOURCE_DIR) + "/fontengine/charmap/tests/cff_roundtrip.py";
    return std::system(("/usr/bin/python3 " + script + " " + aArguments).c_str());
}

// A font's CFF table with a font model of its glyphs, as the importer makes them: each glyph's
// outline on its default master, its name from the charset and its advance from hmtx.
struct TLoadedFont {
    // Declared before CFF and therefore destroyed after it: the table's font entry is given a
    // source built on this model, so the model has to outlive the table.
    TFontContainer Font;
    TTableCFF CFF;

    explicit TLoadedFont(const std::string& aPath) {
        std::string file = ReadFile(aPath);
        foundation::TMemoryStream stream(TableBytes(file, "CFF "));
        CFF.LoadFromStream(stream);
        std::string hhea = TableBytes(file, "hhea"), hmtx = TableBytes(file, "hmtx");
        // The 16-bit value at offset 34 of hhea is the number of full entries in hmtx, each four
        // bytes with the advance in the first two.
        uint32_t metrics = Be(hhea, 34, 2);
        for (size_t g = 0; g < CFF.GetGlyphCount(); ++g) {
            TGlyphContainer& glyph = Font.AddGlyph(TGlyphType::gtEmpty);
            glyph.SetName(CFF.GetGlyphName(int(g)));
            TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
            CFF.GetGlyphOutlines(g, nullptr, TGlyphLayerPen(layer));
            // Glyphs past the last full entry share its advance. With 3 entries, glyph 7 reads
            // entry 2, at byte 8.
            layer.Metrics().InitAW(Be(hmtx, 4 * std::min<size_t>(g, metrics - 1), 2));
        }
        // Without this source, saving raises, as NoFontAttachedRaises checks.
        CFF.FirstFont()->fOutlineSource = std::make_shared<TFontCFFSource>(Font);
    }
};

// The table read from a font and saved encodes the font's glyphs: the engine reads back the
// points it imported, under the font's glyph names.
TEST(CFFWriteBack, SavedTableHoldsTheImportedGlyphs) {
    TLoadedFont loaded(std::string(CORVANE_TEST_DATA) + "/cjk-subset.otf");
    TFontContainer& font = loaded.Font;
    foundation::TMemoryStream written;
    loaded.CFF.SaveToStream(written);

    TTableCFF back;
    foundation::TMemoryStream in(Bytes(written));
    back.LoadFromStream(in);
    ASSERT_EQ(int(back.GetGlyphCount()), font.Count());
    // CID-keyed, as read: its glyphs keep their CIDs.
    EXPECT_TRUE(back.FirstFont()->IsCIDFont());
    // Counts the glyphs that have outlines, so the test cannot pass by comparing blank glyphs
    // alone.
    int drawn = 0;
    for (int g = 0; g < font.Count(); ++g) {
        EXPECT_EQ(back.GetGlyphName(g), g == 0 ? ".notdef" : font.Glyph(g).Name()) << g;
        TBaseGlyphLayer layer;
        back.GetGlyphOutlines(size_t(g), nullptr, TGlyphLayerPen(layer));
        const TOutlineSimple* a = font.Glyph(g).Layers().DefaultMaster()->GetOutlineSimple();
        const TOutlineSimple* b = layer.GetOutlineSimple();
        // A blank glyph has to be blank on both sides; this also guards the dereferences below.
        ASSERT_EQ(a == nullptr, b == nullptr) << g;
        if (!a) continue;
        ++drawn;
        ASSERT_EQ(a->ContourCount(), b->ContourCount()) << g;
        for (int c = 0; c < a->ContourCount(); ++c) {
            ASSERT_EQ(a->Contour(c).Count(), b->Contour(c).Count()) << g;
            for (int p = 0; p < a->Contour(c).Count(); ++p) {
                // Only the imported side is rounded: the points read back must already be whole
                // numbers.
                EXPECT_EQ(a->Contour(c)[p].Coordinate.Rounded().X, b->Contour(c)[p].Coordinate.X) << g;
                EXPECT_EQ(a->Contour(c)[p].Coordinate.Rounded().Y, b->Contour(c)[p].Coordinate.Y) << g;
                EXPECT_EQ(a->Contour(c)[p].OnCurve, b->Contour(c)[p].OnCurve) << g;
            }
        }
    }
    EXPECT_GT(drawn, 10);
}

// Written at a location, the charstrings hold the outlines there: the default master without
// one, a master's own layer, or the layer interpolated between them.
TEST(CFFWriteBack, WrittenAtTheFontSetsInstance) {
    TFontContainer font;
    TVariationAxis& axis = font.VariationAxes().AddVariationAxis();
    axis.AxisTag = "wght";
    axis.minValue = -1, axis.maxValue = 1;
    TFontMaster& regular = font.FontMasters().AddDefault();
    TFontMaster& bold = font.FontMasters().ForceMaster({1});
    font.AddGlyph(TGlyphType::gtEmpty).SetName(".notdef");
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
    glyph.SetName("square");
    TGlyphLayers& layers = glyph.Layers();
    // The layers a new glyph starts with are removed, so that the loop adds the layer of each
    // master itself.
    layers.Clear();
    for (auto [master, size] : {std::pair{&regular, 100}, std::pair{&bold, 300}}) {
        auto contour = std::make_unique<TContour>();
        for (auto [x, y] : {std::pair{0, 0}, {size, 0}, {size, size}, {0, size}})
            contour->AddNewPoint(x, y, true);
        TGlyphLayerMaster& layer = layers.AddMaster(master);
        layer.CreateOutlineSimple().AddContour(std::move(contour));
        layer.Metrics().InitAW(size + 50);
    }
    TTableCFF cff;
    auto entry = std::make_unique<TCFFFontEntry>(&cff.CFFFont());
    entry->fFontName = "Instance";
    // The test keeps its own pointer to the source, so it can change the location between saves of
    // the same table.
    auto source = std::make_shared<TFontCFFSource>(font);
    entry->fOutlineSource = source;
    cff.CFFFont().fFonts.push_back(std::move(entry));

    struct TCase {
        std::function<void(TBaseLayerInstance&)> Choose;
        int Size;
    } cases[] = {{[](TBaseLayerInstance&) {}, 100},
                 {[&](TBaseLayerInstance& aInstance) { aInstance.SetLayer(&bold); }, 300},
                 {[](TBaseLayerInstance& aInstance) { aInstance.SetInstance(TVarTuple({0.5})); }, 200}};
    for (const auto& c : cases) {
        // The choice stays in the source from one case to the next. The first case sets nothing
        // and tests the untouched state, so it has to run first.
        c.Choose(source->LayerInstance());
        foundation::TMemoryStream written;
        cff.SaveToStream(written);
        TTableCFF back;
        foundation::TMemoryStream in(Bytes(written));
        back.LoadFromStream(in);
        ASSERT_EQ(back.GetGlyphCount(), 2u);
        EXPECT_EQ(back.GetGlyphName(1), "square");
        TBaseGlyphLayer layer;
        back.GetGlyphOutlines(1, nullptr, TGlyphLayerPen(layer));
        ASSERT_NE(layer.GetOutlineSimple(), nullptr) << c.Size;
        const TContour& contour = layer.GetOutlineSimple()->Contour(0);
        ASSERT_EQ(contour.Count(), 4) << c.Size;
        // Point 2 is the corner (size, size), so both coordinates show the location: halfway
        // between the masters, 100 + 0.5 * (300 - 100) = 200.
        EXPECT_EQ(contour[2].Coordinate.X, c.Size);
        EXPECT_EQ(contour[2].Coordinate.Y, c.Size);
        // The width stands first: the advance at that location, less the nominal width 0.
        const std::string charstring = back.FirstFont()->fCharStrings.GetItem(1);
        // The advances 150, 350 and 250 all lie between 108 and 1131, where an integer takes
        // exactly two bytes.
        EXPECT_EQ(charstring.substr(0, 2), EncodeCharstringInteger(c.Size + 50)) << c.Size;
    }
}

// A table with no font to take glyphs from is refused, never written without charstrings.
TEST(CFFWriteBack, NoFontAttachedRaises) {
    std::string font = ReadFile(std::string(CORVANE_TEST_DATA) + "/cjk-subset.otf");
    TTableCFF cff;
    foundation::TMemoryStream stream(TableBytes(font, "CFF "));
    cff.LoadFromStream(stream);
    foundation::TMemoryStream written;
    EXPECT_THROW(cff.SaveToStream(written), FontException);
    // The check has to come before the first byte goes out, so a refused save leaves the stream
    // empty.
    EXPECT_EQ(written.Size(), 0);
}

// Real fonts read and written back draw, in fontTools, the same points with the font's advance
// widths, and the font with the written table passes ots-sanitize.
TEST(CFFWriteBack, RealFontsDrawTheSameInFontTools) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/ots-sanitize")) << "ots-sanitize is missing";
    struct TCase {
        const char* Path;
        int Face;
    } cases[] = {{"/usr/share/fonts/opentype/freefont/FreeSerif.otf", 0},
                 {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
                 {CORVANE_TEST_DATA "/cjk-subset.otf", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        ASSERT_TRUE(std::filesystem::exists(c.Path)) << "the font is missing";
        std::string source = TempPath("source.otf"), table = TempPath("written.cff"),
                    out = TempPath("out.otf");
        // The chosen face is extracted to a font file of its own, since one path is a collection
        // and TLoadedFont takes no face number.
        ASSERT_EQ(RunScript(std::string("extract ") + c.Path + " " + std::to_string(c.Face) + " " + source),
                  0);
        {
            TLoadedFont loaded(source);
            foundation::TMemoryStream written;
            loaded.CFF.SaveToStream(written);
            std::string bytes = Bytes(written);
            // The temporary stream is flushed and closed at the end of this statement, so the
            // script started below finds the whole file.
            std::ofstream(table, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        }
        int result = RunScript("check " + source + " " + table + " " + out);
        EXPECT_EQ(result, 0) << "kept for a look: " << source << " " << table;
        // Skipping the removal leaves the files in place for inspection.
        if (result != 0) continue;
        for (const auto& path : {source, table, out})
            std::filesystem::remove(path);
    }
}

// Here the table has no font entry at all, whereas in NoFontAttachedRaises the entry exists but
// has no source.
TEST(CFFWriting, ExactlyOneFont) {
    TTableCFF empty;
    foundation::TMemoryStream stream;
    EXPECT_THROW(empty.SaveToStream(stream), foundation::Exception);
}

} // namespace
