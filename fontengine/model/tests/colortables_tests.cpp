/*
 * Feeds hand-written bytes to the COLR, CPAL and SVG tables and checks what they hold after
 * loading and what they write when saved. Loaded turns bytes into a table and Saved turns a table
 * into bytes, so round trips come down to comparing strings. SvgTable builds the directory that
 * the SVG tests multiply or damage. The later tests cover palettes in memory, the conversion of
 * colour layers to an SVG document, and a font file read from disk.
 */
#include "sfntfile.h"

#include "fontengine/base/warningcollector.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/tables/tablecolr.h"
#include "fontengine/model/tables/tablecpal.h"
#include "fontengine/model/tables/tablesvg.h"

#include <gtest/gtest.h>

using namespace fontengine;
using testutil::Bytes;
using testutil::Hex;

namespace {

std::string Saved(const TFontTable& aTable) {
    TMemoryStream stream;
    aTable.SaveToStream(stream);
    return stream.AsBytes();
}

template <class T> std::unique_ptr<T> Loaded(const std::string& aTag, const std::string& aBytes) {
    auto table = std::make_unique<T>(aTag);
    TMemoryStream stream(aBytes);
    table->LoadFromStream(stream);
    return table;
}

// An SVG table whose entries all point at one stored document.
std::string SvgTable(const std::string& aDocument, int aEntries) {
    // The header takes 2 + 4 + 4 = 10 bytes, which is why the list offset written into it is 10.
    TBigEndianWriter out;
    out.UInt16(0);
    out.UInt32(10);
    out.UInt32(0);
    out.UInt16(uint32_t(aEntries));
    // Document offsets count from the start of the list, past its 2-byte count and 12 bytes per
    // entry: with 2 entries the document lies at 26.
    uint32_t offset = uint32_t(2 + 12 * aEntries);
    for (int i = 0; i < aEntries; ++i) {
        // First and last glyph are both i, so each entry covers a single glyph.
        out.UInt16(uint32_t(i));
        out.UInt16(uint32_t(i));
        out.UInt32(offset);
        out.UInt32(uint32_t(aDocument.size()));
    }
    TMemoryStream stream;
    out.WriteTo(stream);
    stream.Write(aDocument.data(), int64_t(aDocument.size()));
    return stream.AsBytes();
}

std::string FastGzip(const std::string& aInput) {
    return GzipDeflate(aInput, 1);
}

} // namespace

TEST(ColorTables, CpalColourRecordsAreBlueGreenRedAlpha) {
    // Version 0, 2 entries, 1 palette, 2 records at offset 14.
    std::string bytes =
        Bytes({0, 0, 0, 2, 0, 1, 0, 2, 0, 0, 0, 14, 0, 0, 0x00, 0x00, 0xFF, 0x80, 1, 2, 3, 4});
    auto cpal = Loaded<TTableCPAL>("CPAL", bytes);
    ASSERT_EQ(cpal->Colors.size(), 2u);
    // The bytes 00 00 FF 80 are blue 0, green 0, red FF and alpha 80, held in memory with alpha on
    // top as 80FF0000.
    EXPECT_EQ(cpal->Colors[0].Color, 0x80FF0000u);
    EXPECT_EQ(cpal->Colors[1].Color, 0x04030201u);
    EXPECT_EQ(Saved(*cpal), bytes);
    // The header promises one palette, but the bytes end before its first-colour index. That loads
    // as no palettes, while a header cut to two bytes raises.
    auto none = Loaded<TTableCPAL>("CPAL", Bytes({0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 14}));
    EXPECT_TRUE(none->Palettes.empty());
    EXPECT_THROW(Loaded<TTableCPAL>("CPAL", Bytes({0, 2})), FontException);
}

TEST(ColorTables, ColrVersionZeroRoundTripsAndVersionOneLoadsEmpty) {
    std::string bytes =
        Bytes({0, 0, 0, 1, 0, 0, 0, 14, 0, 0, 0, 20, 0, 2, 0, 5, 0, 0, 0, 2, 0, 6, 0, 0, 0, 7, 0xFF, 0xFF});
    // One base record at offset 14 gives glyph 5 two layers from layer 0 on. The layer records at
    // offset 20 are glyph 6 with entry 0 and glyph 7 with entry 0xFFFF.
    auto colr = Loaded<TTableCOLR>("COLR", bytes);
    ASSERT_EQ(colr->BaseGlyphs.size(), 1u);
    EXPECT_EQ(colr->BaseGlyphs[0].GlyphIndex, 5);
    ASSERT_EQ(colr->GlyphLayers.size(), 2u);
    EXPECT_EQ(colr->GlyphLayers[1].PaletteIndex, 0xFFFF);
    EXPECT_EQ(Hex(Saved(*colr)), Hex(bytes));
    // A version 1 table is accepted but holds nothing, and saving it writes no bytes.
    auto v1 = Loaded<TTableCOLR>("COLR", Bytes({0, 1, 0, 1, 0, 0, 0, 14}));
    EXPECT_TRUE(v1->IsEmpty());
    EXPECT_EQ(Saved(*v1), "");
    EXPECT_THROW(Loaded<TTableCOLR>("COLR", Bytes({0, 2})), FontException);
    // Counts beyond the table's bytes are cut to what is there.
    auto cut = Loaded<TTableCOLR>(
        "COLR", Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 14, 0, 0, 0, 14, 0, 0, 0, 5, 0, 0, 0, 1}));
    // The header claims 65535 base records, but only 6 bytes follow its 14, room for one.
    // Unreadable records that something was cut.
    EXPECT_EQ(cut->BaseGlyphs.size(), 1u);
    EXPECT_TRUE(cut->Unreadable());
}

TEST(ColorTables, SvgDocumentsInflateAndAreWrittenCompressed) {
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    auto plain = Loaded<TTableSVG>("SVG ", SvgTable(svg, 1));
    ASSERT_EQ(plain->SVGDocuments.size(), 1u);
    EXPECT_EQ(plain->SVGDocuments[0]->Document.AsBytes(), svg);
    // Both entries point at the same compressed bytes, and the second must come out inflated as
    // well as the first.
    auto zipped = Loaded<TTableSVG>("SVG ", SvgTable(GzipDeflate(svg), 2));
    ASSERT_EQ(zipped->SVGDocuments.size(), 2u);
    EXPECT_EQ(zipped->SVGDocuments[1]->Document.AsBytes(), svg);
    // With one entry the document starts at 10 + 2 + 12 = 24, where the gzip signature is looked
    // for below.
    std::string written = Saved(*plain);
    auto back = Loaded<TTableSVG>("SVG ", written);
    EXPECT_EQ(back->SVGDocuments[0]->Document.AsBytes(), svg);
    // The stored document is gzip.
    EXPECT_EQ(Hex(written.substr(2 + 12 + 10, 3)), "1F 8B 08");
    EXPECT_THROW(Loaded<TTableSVG>("SVG ", Bytes({0, 1, 0, 0, 0, 10})), FontException);
}

TEST(ColorTables, SvgBombsAreRefusedBySizeCaps) {
    TWarningCapture warnings;
    // One document that inflates beyond the per-document cap.
    std::string bomb = FastGzip(std::string(size_t(cMaxSVGDocumentSize) + 1, ' '));
    // The compressed form is small, so it is the inflated size that gets the document refused.
    ASSERT_LT(bomb.size(), 100000u);
    auto single = Loaded<TTableSVG>("SVG ", SvgTable(bomb, 1));
    EXPECT_TRUE(single->SVGDocuments.empty());
    // Entries sharing one document under the cap stop at the table's total.
    std::string large = FastGzip(std::string(size_t(cMaxSVGDocumentSize) - 1, ' '));
    auto shared = Loaded<TTableSVG>("SVG ", SvgTable(large, 6));
    // Each copy is one byte under the document cap, so as many fit as the table cap holds whole
    // documents; the rest of the six are dropped with a warning.
    EXPECT_EQ(int64_t(shared->SVGDocuments.size()), cMaxSVGTableSize / cMaxSVGDocumentSize);
    EXPECT_FALSE(warnings.Warnings().empty());
    // Damaged compressed data and documents outside the table are skipped too.
    auto damaged = Loaded<TTableSVG>("SVG ", SvgTable(Bytes({0x1F, 0x8B, 8, 0, 1, 2, 3}), 1));
    EXPECT_TRUE(damaged->SVGDocuments.empty());
    std::string outside = SvgTable("<svg/>", 1);
    // In the entry the length follows two glyph numbers and the offset, 8 bytes in. The change
    // turns length 6 into 0x7F000006, far past the end of the table.
    outside[10 + 2 + 8] = char(0x7F); // the length's high byte
    EXPECT_TRUE(Loaded<TTableSVG>("SVG ", outside)->SVGDocuments.empty());
}

TEST(ColorTables, AddDocumentNamesTheGlyphAtTheRoot) {
    TTableSVG table("SVG ");
    TMemoryStream document("<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0\"/></svg>");
    table.AddDocument(7, document);
    std::string text = table.SVGDocuments[0]->Document.AsBytes();
    EXPECT_NE(text.find("id=\"glyph7\""), std::string::npos) << text;
    // The child's tag is still as it was, so the id went to the root element only.
    EXPECT_NE(text.find("<path d=\"M0 0\""), std::string::npos);
    // Text that does not parse is stored unchanged, without an id, and its entry still gets the
    // glyph number.
    TMemoryStream broken("<svg");
    table.AddDocument(8, broken);
    EXPECT_EQ(table.SVGDocuments[1]->Document.AsBytes(), "<svg");
    EXPECT_EQ(table.SVGDocuments[1]->StartGlyphID, 8);
}

TEST(ColorTables, PalettesStreamAndFindClosestColours) {
    TPalettesList palettes;
    TFontPalette& palette = palettes.Add();
    palette.Add(0xFFFF0000);
    palette.Add(0xFF0000FF);
    palette.Add(0xFF0000FF);
    // Entries 1 and 2 are equally near; the lower index wins.
    EXPECT_EQ(palette.FindClosestColor(0xFF0000F0), 1);
    // 0xFFFF stands for the text colour and not for a palette entry. Any other index past the end,
    // such as 3 here, gives opaque black.
    EXPECT_EQ(palette.GetColor(0xFFFF), cWindowTextColor);
    EXPECT_EQ(palette.GetColor(3), 0xFF000000u);
    TMemoryStream stream;
    palettes.SaveToStream(stream);
    // The final 12 are the three colours at 4 bytes each.
    EXPECT_EQ(stream.GetSize(), 2 + 2 + 8 + 12);
    stream.SetPosition(0);
    TPalettesList back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Items(0).GetColor(1), 0xFF0000FFu);
    TMemoryStream cut(stream.AsBytes().substr(0, 10));
    EXPECT_THROW(back.LoadFromStream(cut), FontException);
}

TEST(ColorTables, ColrLayersBecomeAnSvgDocument) {
    InitializeUnicodeDatabase();
    TFontContainer font;
    font.BeginUpdate();
    TGlyphContainer& base = font.AddGlyph(TGlyphType::gtEmpty);
    TGlyphContainer& square = font.AddGlyph(TGlyphType::gtSimple);
    auto contour = std::make_unique<TContour>();
    for (auto [x, y] : {std::pair{0, 0}, {0, 100}, {100, 100}, {100, 0}})
        contour->AddNewPoint(x, y, true);
    square.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(std::move(contour));
    font.Palettes().Add().Add(0xFFFF0000);
    // Both layers paint glyph 1 over base glyph 0, the first in the palette's red and the second
    // with 0xFFFF, which becomes currentColor in the SVG.
    font.AddColorLayer(0, 1, 0);
    font.AddColorLayer(0, 1, 0xFFFF);
    font.GlobalMetrics().fUnitsPerEm = 1000;
    font.ConvertCOLRtoSVG(false, false);
    std::string path = square.ToPath(false, "");
    // Cutting the last three characters leaves the path element open, so that the expected text
    // can append a fill attribute to it.
    path = path.substr(0, path.size() - 3);
    // The group flips the y axis, because glyph outlines count upwards and SVG counts downwards.
    EXPECT_EQ(base.ColorSVGDocument.AsBytes(),
              "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\"><g transform=\"scale(1,-1)\">\r\n" +
                  path + " fill=\"#FF0000\"/>\r\n" + path + " fill=\"currentColor\"/>\r\n</g></svg>\r\n");
    // Alpha 0x80 is 128 / 255 = 0.50196078. It is written as a separate opacity, since the colour
    // itself is given as six hex digits.
    font.Palettes().Items(0).Items(0).SetColor(0x80FF0000);
    base.ConvertCOLRtoSVG(true, true, 31, 0);
    EXPECT_NE(base.ColorSVGDocument.AsBytes().find("fill=\"none\" stroke=\"var(--color0, #FF0000)\" "
                                                   "stroke-opacity=\"0.50196078\" stroke-width=\"31\""),
              std::string::npos);
    // Only the base glyph receives a document; the glyph its layers paint stays without one.
    EXPECT_TRUE(square.ColorSVGDocument.AsBytes().empty());
    font.EndUpdate(false);
}

// The colour seed of the fuzz corpus, written by fontTools (make_seeds.py).
TEST(ColorTables, ReadsTheColourTablesFontToolsWrote) {
    std::string font = testutil::ReadFile(FONTENGINE_MODEL_DIR "/fuzz/corpus/colour-colr-cpal-svg.ttf");
    TFontTables tables;
    testutil::ReadTables(font, tables);
    auto* colr = tables.Table<TTableCOLR>("COLR");
    auto* cpal = tables.Table<TTableCPAL>("CPAL");
    auto* svg = tables.Table<TTableSVG>("SVG ");
    // Stops here if a table is missing, because the lines below dereference all three.
    ASSERT_TRUE(colr && cpal && svg);
    ASSERT_EQ(colr->BaseGlyphs.size(), 1u);
    EXPECT_EQ(colr->BaseGlyphs[0].GlyphIndex, 1);
    EXPECT_EQ(colr->BaseGlyphs[0].NumLayers, 3);
    ASSERT_EQ(colr->GlyphLayers.size(), 3u);
    EXPECT_EQ(colr->GlyphLayers[1].GlyphIndex, 3);
    EXPECT_EQ(colr->GlyphLayers[2].PaletteIndex, 0xFFFF);
    ASSERT_EQ(cpal->Colors.size(), 2u);
    EXPECT_EQ(cpal->Colors[0].Color, 0xFFFF0000u);
    EXPECT_EQ(cpal->Colors[1].Color, 0x800000FFu);
    ASSERT_EQ(svg->SVGDocuments.size(), 2u);
    std::string second = svg->SVGDocuments[1]->Document.AsBytes();
    // Searching backwards from position 0 can match only at the very start, so the document must
    // begin with the tag.
    EXPECT_EQ(second.rfind("<svg", 0), 0u);
    EXPECT_NE(second.find("glyph2"), std::string::npos);
}
