// Whole imports of real and generated fonts, compared with fontTools where it reads the same.
#include "importertestutil.h"

#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/model/tables/tablehead.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/kerningconverter.h"
#include "fontengine/shaping/shapetext.h"

#include <gtest/gtest.h>

#include <map>

using namespace fontengine;
using namespace importertest;

namespace {

// Runs complete imports and checks the font model they leave behind. Real fonts are compared with
// what a fontTools script prints, parsed by FontToolsView, or with known names, counts and error
// messages. Where a case needs exact numbers, the glyf, loca, hmtx, cmap and CFF bytes are put
// together by hand, so that boxes and bearings can be worked out on paper. The last cases follow
// the kern table through its conversion to GPOS and into shaping. A font model must outlive the
// importer that fills it, so each case declares it first.
const char* const cDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const cFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";

// The layout preparation runs once, before the first case of the suite, and holds for all cases
// that use this fixture.
class ImportedFont : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

// Glyphs stays at -1 when the script prints nothing, which lets the caller tell a failed run from
// an empty font.
struct TFontToolsView {
    int Glyphs = -1;
    std::map<int64_t, int> Cmap;
    std::vector<int> Widths;
    std::string Tables;
};

// Reads the output word by word: a known keyword takes the values after it, and any other word is
// passed over. If a code point were printed twice, the later line would win.
TFontToolsView FontToolsView(const std::string& aPath) {
    TFontToolsView view;
    std::istringstream lines(
        RunCommand(PYTHON3 " " FONTENGINE_IMPORTER_DIR "/tests/importer_fonttools.py '" + aPath + "'"));
    std::string kind;
    while (lines >> kind) {
        if (kind == "glyphs") {
            lines >> view.Glyphs;
        } else if (kind == "cmap") {
            int64_t code;
            int glyph;
            lines >> code >> glyph;
            view.Cmap[code] = glyph;
        } else if (kind == "aw") {
            int glyph, width;
            lines >> glyph >> width;
            // The glyph number is read but not used, so the widths must be printed in glyph order
            // for the index here to match the glyph index.
            view.Widths.push_back(width);
        } else if (kind == "tables") {
            std::getline(lines, view.Tables);
        }
    }
    return view;
}

} // namespace

TEST_F(ImportedFont, DejaVuSansMatchesFontTools) {
    const TFontToolsView expected = FontToolsView(cDejaVuSans);
    ASSERT_GT(expected.Glyphs, 0) << "fontTools gave nothing";

    TFontContainer font;
    TOpenTypeImporter importer(font);
    importer.IsReadOnly = true;
    // With automatic naming off, the names checked below are the ones the font itself carries.
    importer.FixGlyphNames = fgnNever;
    std::vector<int> progress;
    importer.OnProgress = [&](TOpenTypeImporter&, const std::string& aActivity, int aPercentage) {
        EXPECT_EQ(aActivity, "Loading Font...");
        progress.push_back(aPercentage);
    };
    TMemoryStream stream(ReadFile(cDejaVuSans));
    // The import runs inside one update bracket, and the checks wait until it is closed.
    font.BeginUpdate();
    importer.ImportFromStream(stream, false);
    font.EndUpdate();

    EXPECT_EQ(font.Count(), expected.Glyphs);
    // Both sides become maps from code point to glyph index, so the order of the entries does not
    // matter to the comparison.
    std::map<int64_t, int> cmap;
    for (int i = 0; i < font.Characters().Count(); ++i) {
        TCharacterContainer& entry = font.Characters().Items(i);
        cmap[entry.Codepoint()] = entry.Glyph()->GlyphIndex();
    }
    EXPECT_EQ(cmap, expected.Cmap);
    ASSERT_EQ(int(expected.Widths.size()), font.Count());
    // Differences are counted and compared once, so a wrong metrics read gives one failure and not
    // thousands.
    int wrong = 0;
    for (int i = 0; i < font.Count(); ++i)
        wrong +=
            font.Glyph(i).Layers().DefaultMaster()->Metrics().GetIntValueAW() != expected.Widths[size_t(i)];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(font.Glyph(3).Name(), "space") << "names come from post";

    // Family and style sit in ids 16 and 17; the equal id 1 and 2 lists are emptied.
    TVarInstance& instance = font.GetDefaultVarInstance();
    EXPECT_EQ(font.GlobalMetrics().fFontName.DefaultName(), "DejaVu Sans");
    EXPECT_EQ(instance.fStyleName.DefaultName(), "Book");
    EXPECT_EQ(instance.fNameFontFamily.Count(), 0);
    EXPECT_EQ(instance.fNameFontSubfamily.Count(), 0);
    EXPECT_EQ(font.FontMasters().DefaultMaster()->GetName(), "Book");

    // 1, then the directory's share up to 20, then 20 + i × 0.8 for every glyph.
    const int tables = int(TableRecordCount(ReadFile(cDejaVuSans)));
    // The list must match step for step, repeats included: the last table and glyph 0 both report
    // 20. nearbyint rounds halves to the even number by default, so with 8 tables the first gives
    // 2.5 and reports 2, while the third gives 7.5 and reports 8. Records whose tables are dropped
    // count as steps too.
    std::vector<int> want = {1};
    for (int n = 1; n <= tables; ++n)
        want.push_back(int(std::nearbyint(double(n) / tables * 20)));
    for (int i = 0; i < font.Count(); ++i)
        want.push_back(int(std::nearbyint(20 + double(i) / font.Count() * 80)));
    EXPECT_EQ(progress, want);
    EXPECT_FALSE(importer.FontWasCFF());
    EXPECT_EQ(importer.Version().Value(), 0x00010000);
    ASSERT_NE(font.FeatureSet(), nullptr);
    // The importer's read-only setting is handed on to the feature set it creates.
    EXPECT_TRUE(font.FeatureSet()->IsReadOnly());
    EXPECT_GT(font.FeatureSet()->Lookups().Count(), 0) << "GSUB and GPOS are read";
}

TEST_F(ImportedFont, RawTablesMoveIntoTheFontInDescendingTagOrder) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(cDejaVuSans));
    importer.ImportFromStream(stream, false);
    // cvt, fpgm and prep are hinting tables; MATH is kept unknown; FFTM leaves no trace.
    ASSERT_EQ(font.HintingTables().Count(), 3);
    // Descending order puts "prep" before "fpgm" before "cvt ", so the last in the alphabet comes
    // first in the list.
    EXPECT_EQ(font.HintingTables().Get(0)->TableTag(), "prep");
    EXPECT_EQ(font.HintingTables().Get(2)->TableTag(), "cvt ");
    ASSERT_EQ(font.UnknownTables().Count(), 1);
    EXPECT_EQ(font.UnknownTables().Get(0)->TableTag(), "MATH");
    EXPECT_EQ(importer.FontTables().TableByName("FFTM"), nullptr);
    EXPECT_GT(font.GaspRanges().Count(), 0);

    TFontContainer without;
    TOpenTypeImporter strict(without);
    strict.OptionAllowUnknownTables = false;
    // The first import has moved the stream, and an import starts at the current position, so the
    // stream goes back to 0 before it is read again.
    stream.SetPosition(0);
    strict.ImportFromStream(stream, false);
    EXPECT_EQ(without.UnknownTables().Count(), 0);
}

TEST_F(ImportedFont, CFFFlavouredFontReadsItsOutlinesFromCFF) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(cFreeSerif));
    importer.ImportFromStream(stream, false);
    EXPECT_TRUE(importer.FontWasCFF());
    // The bytes of "OTTO", the version tag of fonts with CFF outlines. It is kept as it stands and
    // not turned into 1.0.
    EXPECT_EQ(importer.Version().Value(), 0x4F54544F);
    TGlyphContainer* glyph = nullptr;
    // The lookup hands the glyph back through its second argument. The assertion stops the case
    // before a null pointer could be followed.
    ASSERT_TRUE(font.GlyphByCodepoint('A', glyph));
    EXPECT_TRUE(glyph->Layers().DefaultMaster()->OutlineIsSimple());
}

TEST_F(ImportedFont, FlavoursTheModelDoesNotReadAreRefusedWithTheirMessage) {
    // The first 64 KB are enough, because the collection is refused on its first four bytes.
    const std::string ttc =
        ReadFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").substr(0, 65536);
    ASSERT_FALSE(ttc.empty());
    // 'ttcf': 0x7474 and 0x6366.
    EXPECT_EQ(ImportError(ttc), "The font contains an unknown sfnt version (version number 29812.25446).");
    EXPECT_EQ(ImportError(ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/cff2.otf")),
              "The font contains an unsupported CFF2 table. Do visit our website to see if a more recent "
              "version supports it.");
    // A known version and a head, but neither glyf with loca nor CFF.
    const std::string noOutlines =
        BuildSfnt({{"head", HeadTable()}, {"hhea", HheaTable(1)}, {"maxp", MaxpTable(1)}}, 0x74727565);
    // The tag "true" is a known version, yet without outlines the font is refused with the version
    // message: 0x7472 is 29810 and 0x7565 is 30053.
    EXPECT_EQ(ImportError(noOutlines),
              "The font contains an unknown sfnt version (version number 29810.30053).");
}

TEST_F(ImportedFont, StructuralFaultsEndTheImport) {
    std::string dejavu = ReadFile(cDejaVuSans);
    // The head record renamed.
    for (size_t at = 12; at < 12 + 16 * 21; at += 16)
        if (dejavu.compare(at, 4, "head") == 0) dejavu.replace(at, 4, "hexd");
    EXPECT_EQ(ImportError(dejavu), "The font is not valid, as the head table is missing.");
    EXPECT_EQ(ImportError(""), "Stream is empty!");
    // One empty glyph with maxp, glyf and loca in place, but no hmtx or post. The message names
    // the whole group, whichever of them is absent.
    EXPECT_EQ(ImportError(BuildSfnt({{"head", HeadTable()},
                                     {"hhea", HheaTable(1)},
                                     {"maxp", MaxpTable(1)},
                                     {"glyf", std::string(4, '\0')},
                                     {"loca", U16(0) + U16(0)}})),
              "The font is not valid, as maxp, glyf, loca, post and/ or hmtx table(s) are missing!");
    // More glyphs than the file has bytes: nothing could hold their metrics or outlines.
    const std::string crowded =
        BuildSfnt({{"head", HeadTable()}, {"hhea", HheaTable(1)}, {"maxp", MaxpTable(65535)}});
    // The limit comes from the size of the file, so the message has to quote this font's own byte
    // count.
    EXPECT_EQ(ImportError(crowded), "The font is damaged: maxp lists 65535 glyphs, more than its " +
                                        std::to_string(crowded.size()) + " bytes can hold.");
}

TEST_F(ImportedFont, AnUnknownTrueTypeVersionImportsAsOnePointZero) {
    std::string font = ReadFile(FONTENGINE_IMPORTER_DIR "/fuzz/corpus/static.ttf");
    // Version 2.0 as a 16.16 number. The import goes on after a warning, and the version it
    // reports is replaced by 1.0.
    PutU32(font, 0, 0x00020000);
    TFontContainer container;
    TOpenTypeImporter importer(container);
    TMemoryStream stream(font);
    TWarningCapture capture;
    importer.ImportFromStream(stream, false);
    EXPECT_EQ(importer.Version().Value(), 0x00010000);
    EXPECT_NE(std::find(capture.Warnings().begin(), capture.Warnings().end(),
                        "Unknown font format (version number 2.0)."),
              capture.Warnings().end());
}

namespace {

// A glyf record of one rectangle, its points from (aLeft, 0) up, across and down.
std::string RectangleRecord(int16_t aLeft, int16_t aRight, int16_t aTop) {
    // The header: one contour, then the box as left, bottom, right and top, with the bottom fixed
    // at 0.
    std::string r = U16(1) + U16(uint16_t(aLeft)) + U16(0) + U16(uint16_t(aRight)) + U16(uint16_t(aTop));
    // The last point has index 3 and there are no instructions. Flag 0x01 marks a point on the
    // curve and sets none of the short or repeat bits, so each coordinate below is a full 16-bit
    // difference.
    r += U16(3) + U16(0) + std::string(4, '\x01');
    // Coordinates are stored as steps from the point before. For (100, 300, 400) the x steps 100,
    // 0, 200, 0 and the y steps 0, 400, 0, -400 give the points (100, 0), (100, 400), (300, 400)
    // and (300, 0).
    for (int dx : {int(aLeft), 0, aRight - aLeft, 0})
        r += U16(uint16_t(int16_t(dx)));
    for (int dy : {0, int(aTop), 0, -aTop})
        r += U16(uint16_t(int16_t(dy)));
    return r;
}

struct TMember {
    uint16_t Glyph;
    // Unless Matched is set, these are the x and y distances by which the member is moved.
    int16_t Arg1 = 0, Arg2 = 0;
    // The arguments are point numbers: the composite's point Arg1 meets the member's point Arg2.
    bool Matched = false;
};

// A contour count of 0xFFFF, which is -1, marks the record as a composite. The box is written as
// the caller gives it and is not worked out from the members, so it has to be kept in step with
// them by hand.
std::string CompositeRecord(const std::vector<TMember>& aMembers, int16_t aLeft, int16_t aRight, int16_t aTop) {
    std::string r = U16(0xFFFF) + U16(uint16_t(aLeft)) + U16(0) + U16(uint16_t(aRight)) + U16(uint16_t(aTop));
    for (size_t i = 0; i < aMembers.size(); ++i) {
        // 0x0001 makes both arguments 16 bits wide, 0x0002 makes them distances and 0x0020 says
        // that another member follows. Two plain members thus get 0x0023 and 0x0003, and a matched
        // last member gets 0x0001. A wrong 0x0020 would make a reader stop early or run past the
        // record.
        const uint16_t flags = 0x0001 | (aMembers[i].Matched ? 0 : 0x0002) | (i + 1 < aMembers.size() ? 0x0020 : 0);
        r += U16(flags) + U16(aMembers[i].Glyph) + U16(uint16_t(aMembers[i].Arg1)) + U16(uint16_t(aMembers[i].Arg2));
    }
    return r;
}

} // namespace

// Side bearings that differ from the outlines, members that name no glyph, a cycle and a member
// placed by point matching: the metrics, members and boxes each glyph ends with, with the
// outlines moved to hmtx's bearings and with them left where they are (head flags bit 1).
TEST_F(ImportedFont, HmtxMetricsAndCompositesOfEveryKindOfGlyph) {
    struct TGlyph {
        std::string Record;
        uint16_t AW;
        int16_t LSB;
    };
    // Glyph 3 places glyph 2 at 100 + 300 = 400 to 500, which gives the box 100 to 500. In glyph
    // 8, point 2 of glyph 1 at (300, 400) meets point 0 of glyph 2 at (100, 0), so glyph 2 moves
    // by (200, 400) and the box grows to 400 by 500.
    const std::vector<TGlyph> glyphs = {
        {"", 500, 30},                                                          // 0: empty
        {RectangleRecord(100, 300, 400), 400, 100},                             // 1
        {RectangleRecord(100, 200, 100), 300, 50},                              // 2: moves by -50
        {CompositeRecord({{1}, {2, 300, 0}}, 100, 500, 400), 600, 100},         // 3
        {CompositeRecord({{99}, {1, 10, 0}}, 110, 310, 400), 500, 110},         // 4: 99 goes
        {CompositeRecord({{6}}, 100, 300, 400), 200, 20},                       // 5 -> 6 -> 5
        {CompositeRecord({{5}, {1}}, 100, 300, 400), 400, 100},                 // 6
        {CompositeRecord({{77}}, 0, 0, 0), 250, 25},                            // 7: nothing left
        {CompositeRecord({{1}, {2, 2, 0, true}}, 100, 400, 500), 500, 100},     // 8: point matched
    };
    std::string glyf, loca = U16(0), hmtx;
    for (const TGlyph& glyph : glyphs) {
        glyf += glyph.Record;
        if (glyf.size() % 2) glyf += '\0';
        // Short loca offsets are stored halved, so records must have an even length. Glyph 0 has
        // no bytes and repeats the offset 0; glyph 1 takes 34 bytes, so the next entry is 17.
        // There is one entry more than there are glyphs.
        loca += U16(uint16_t(glyf.size() / 2));
        hmtx += U16(glyph.AW) + U16(uint16_t(glyph.LSB));
    }
    const uint16_t count = uint16_t(glyphs.size());

    // One row per glyph. Ink is the box after the outlines have moved to hmtx's bearings, and
    // Stays is added to it when they keep their place. LSBMoved and LSBKept are the bearings in
    // those two cases.
    struct TExpected {
        bool Empty;
        int Members;
        TDoubleRect Ink;
        int LSBMoved, LSBKept;
        // How far right the ink lies where the outlines stay.
        double Stays = 0;
    };
    // Glyph 2 shows the difference: hmtx asks for 50 while its outline starts at 100, so it either
    // moves to 50 or stays at 100 with a bearing of 100. Glyph 6 keeps both members, but glyph 5
    // is empty by then, so its box is that of glyph 1.
    const TExpected expected[] = {
        {true, 0, {}, 30, 0},
        {false, 0, {100, 0, 300, 400}, 100, 100},
        {false, 0, {50, 0, 150, 100}, 50, 100, 50},
        // The composites that place glyph 2 move it back: they keep their look.
        {false, 2, {100, 0, 500, 400}, 100, 100},
        {false, 1, {110, 0, 310, 400}, 110, 110},
        // The first glyph of the cycle is emptied.
        {true, 0, {}, 20, 0},
        {false, 2, {100, 0, 300, 400}, 100, 100},
        {true, 0, {}, 25, 0},
        {false, 2, {100, 0, 400, 500}, 100, 100},
    };
    for (bool lsbAtZero : {false, true})
        for (bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(lsbAtZero ? "outlines stay" : "outlines move") +
                         (readOnly ? ", read-only" : ", editable"));
            std::string head = HeadTable();
            // The flags field sits at byte 16 of head. The value 2 sets bit 1, which declares that
            // the bearings already match the outlines, so nothing is moved.
            PutU16(head, 16, lsbAtZero ? 2 : 0);
            const std::string font = BuildSfnt({{"head", head},
                                                {"hhea", HheaTable(count)},
                                                {"maxp", MaxpTable(count)},
                                                {"loca", loca},
                                                {"glyf", glyf},
                                                {"hmtx", hmtx},
                                                {"name", EmptyNameTable()}});
            TFontContainer container;
            TOpenTypeImporter importer(container);
            importer.IsReadOnly = readOnly;
            TMemoryStream stream(font);
            importer.ImportFromStream(stream, false);
            ASSERT_EQ(container.Count(), int(count));
            for (int g = 0; g < count; ++g) {
                SCOPED_TRACE("glyph " + std::to_string(g));
                const TGlyphLayerMaster& layer = *container.Glyph(g).Layers().DefaultMaster();
                const TExpected& e = expected[g];
                EXPECT_EQ(layer.OutlineIsEmpty(), e.Empty);
                const TOutlineComposite* composite = layer.GetOutlineComposite();
                // Plain and empty glyphs have no composite at all, which counts as no members
                // here.
                EXPECT_EQ(composite ? composite->Members().Count() : 0, e.Members);
                if (!e.Empty) {
                    const double shift = lsbAtZero ? e.Stays : 0;
                    // An empty outline has no box to compare, so this check is left to glyphs with
                    // ink, and the shift applies to x alone.
                    EXPECT_EQ(layer.Outline()->BoundingBoxInk(),
                              (TDoubleRect{e.Ink.Left + shift, e.Ink.Top, e.Ink.Right + shift, e.Ink.Bottom}));
                }
                EXPECT_EQ(layer.Metrics().GetIntValueAW(), glyphs[size_t(g)].AW);
                EXPECT_EQ(layer.Metrics().GetIntValueLSB(), lsbAtZero ? e.LSBKept : e.LSBMoved);
            }
            // The members left are connected to their glyphs.
            const TOutlineComposite& dropped = *container.Glyph(4).Layers().DefaultMaster()->GetOutlineComposite();
            // Once the member naming glyph 99 is gone, the member for glyph 1 moves up to index 0.
            EXPECT_EQ(dropped.Members().Get(0).GlyphContainer(), &container.Glyph(1));
            const TCompositeMember& matched =
                container.Glyph(8).Layers().DefaultMaster()->GetOutlineComposite()->Members().Get(1);
            // The record left flag 0x0002 clear, yet after the import the member counts as placed
            // by distances: the matched points have been turned into an offset.
            EXPECT_TRUE(matched.AreXYValues);
        }
}

// A CFF font whose third glyph is an accented character: the import makes it a composite of its
// base and accent, connected to their glyphs, and gives it its advance.
TEST_F(ImportedFont, AnAccentedCFFGlyphIsAConnectedComposite) {
    // One-byte charstring numbers, which cover -107 to 107: 50 is stored as 189.
    auto n = [](int v) { return std::string(1, char(v + 139)); };
    // Writes a CFF INDEX: the item count, an offset size of 1, the offsets and then the data.
    // Offsets count from 1, so the single item "Font" gets 1 and 5. With one byte per offset, the
    // items together must stay below 255 bytes. Empty indexes are a bare count of 0 and are
    // written without this helper.
    auto index = [](const std::vector<std::string>& aItems) {
        std::string out = U16(uint16_t(aItems.size())) + std::string(1, '\x01');
        uint8_t offset = 1;
        out += char(offset);
        for (const std::string& item : aItems)
            out += char(offset += uint8_t(item.size()));
        for (const std::string& item : aItems)
            out += item;
        return out;
    };
    // Operator 21 moves to (0, 0), two operators 5 draw lines to (50, 0) and (50, 50), and 14 ends
    // the glyph, which closes the shape. Its box is 50 by 50.
    const std::string rect = n(0) + n(0) + std::string(1, char(21)) + n(50) + n(0) + std::string(1, char(5)) +
                             n(0) + n(50) + std::string(1, char(5)) + std::string(1, char(14));
    // Width 0, accent at (0, 100): base 'A' (65), accent 'acute' (194 in the standard encoding).
    const std::string accented = n(0) + n(100) + n(65) + std::string("\xf7\x56", 2) + std::string(1, char(14));
    // The position in the list is the glyph index: 0 is empty, 1 and 2 hold the same shape, and 3
    // refers to the other two by character code.
    const std::string charStrings = index({std::string(1, char(14)), rect, rect, accented});
    const std::string front = std::string("\x01\x00\x04\x01", 4) + index({"Font"});
    const std::string rest = U16(0) + U16(0);
    // The top DICT: CharStrings (17) at a five-byte offset.
    const uint32_t at = uint32_t(front.size() + index({std::string(6, '\0')}).size() + rest.size());
    // The offset is a fixed five-byte number, marker 29 and four bytes, so the DICT takes 6 bytes
    // whatever the value is. That is why its size could be measured with a 6-byte filler before
    // the offset was known: 13 + 11 + 4 = 28.
    const std::string cff = front + index({std::string(1, char(29)) + U32(at) + std::string(1, char(17))}) + rest +
                            charStrings;
    // Format 4: 'A' is glyph 1, U+00B4 glyph 2.
    const std::string segments = U16(0x41) + U16(0xB4) + U16(0xFFFF) + U16(0) + U16(0x41) + U16(0xB4) +
                                 U16(0xFFFF) + U16(uint16_t(1 - 0x41)) + U16(uint16_t(2 - 0xB4)) + U16(1) +
                                 U16(0) + U16(0) + U16(0);
    // 14 header bytes come before the segments, and 6 is twice the segment count of 3. The deltas
    // work modulo 65536: 0x41 plus its delta gives glyph 1, 0xB4 gives glyph 2, and the closing
    // 0xFFFF plus 1 wraps to glyph 0.
    const std::string format4 = U16(4) + U16(uint16_t(14 + segments.size())) + U16(0) + U16(6) + U16(4) +
                                U16(1) + U16(2) + segments;
    const std::string cmap = U16(0) + U16(1) + U16(3) + U16(1) + U32(12) + format4;
    std::string hmtx;
    for (int g = 0; g < 4; ++g)
        hmtx += U16(uint16_t(100 + g)) + U16(0);
    std::string head = HeadTable();
    // Flag bit 1 keeps the outlines where they are, so the bearings of 0 in hmtx cannot shift the
    // box checked below.
    PutU16(head, 16, 2);
    const std::string font = BuildSfnt({{"head", head},
                                        {"hhea", HheaTable(4)},
                                        {"maxp", MaxpTable(4)},
                                        {"cmap", cmap},
                                        {"post", U32(0x00030000) + std::string(28, '\0')},
                                        {"hmtx", hmtx},
                                        {"name", EmptyNameTable()},
                                        {"CFF ", cff}},
                                       0x4F54544F);
    TFontContainer container;
    TOpenTypeImporter importer(container);
    importer.IsReadOnly = true;
    TMemoryStream stream(font);
    importer.ImportFromStream(stream, false);
    ASSERT_EQ(container.Count(), 4);
    const TGlyphLayerMaster& layer = *container.Glyph(3).Layers().DefaultMaster();
    const TOutlineComposite* composite = layer.GetOutlineComposite();
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->Members().Count(), 2);
    // Base first, accent second, both pointing at glyphs of this very container. They are the
    // glyphs that the cmap gives for 'A' and U+00B4.
    EXPECT_EQ(composite->Members().Get(0).GlyphContainer(), &container.Glyph(1));
    EXPECT_EQ(composite->Members().Get(1).GlyphContainer(), &container.Glyph(2));
    // The accent's 50 units of height sit on top of its offset of 100, which makes 150.
    EXPECT_EQ(layer.Outline()->BoundingBoxInk(), (TDoubleRect{0, 0, 50, 150}));
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(container.Glyph(g).Layers().DefaultMaster()->Metrics().GetIntValueAW(), 100 + g) << g;
}

TEST_F(ImportedFont, GlyphsAreNamedAutomaticallyUnlessToldOtherwise) {
    const std::string bytes = ReadFile(FONTENGINE_IMPORTER_DIR "/fuzz/corpus/static.ttf");
    // Both modes have to end in the same names for this font.
    for (TFixGlyphNames mode : {fgnNever, fgnAlways}) {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.FixGlyphNames = mode;
        TMemoryStream stream(bytes);
        importer.ImportFromStream(stream, false);
        // post names the glyphs; the automatic names take them back where no code point names one.
        EXPECT_EQ(font.Glyph(0).Name(), ".notdef");
        EXPECT_EQ(font.Glyph(3).Name(), "Aacute");
        EXPECT_TRUE(font.Glyph(3).Layers().DefaultMaster()->OutlineIsComposite());
        EXPECT_EQ(font.Glyph(1).Layers().DefaultMaster()->Metrics().GetIntValueAW(), 600);
    }
}

TEST_F(ImportedFont, CharacterMapSubtablesContributeInTheirOrder) {
    // Imports the file into a fresh font and returns its code points with their glyph indexes, by
    // value, so nothing in the result refers to the font that is gone after the call.
    auto mapping = [](const std::string& aFile) {
        TFontContainer font;
        TOpenTypeImporter importer(font);
        TMemoryStream stream(ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/" + aFile));
        importer.ImportFromStream(stream, false);
        std::map<int64_t, int> cmap;
        for (int i = 0; i < font.Characters().Count(); ++i)
            cmap[font.Characters().Items(i).Codepoint()] = font.Characters().Items(i).Glyph()->GlyphIndex();
        return cmap;
    };
    // The Windows BMP subtable wins over UCS-4; the Macintosh one adds only its control codes.
    EXPECT_EQ(mapping("cmap-priority.ttf"),
              (std::map<int64_t, int>{{0x0D, 4}, {0x41, 5}, {0x42, 6}, {0x1F600, 7}}));
    // Alone, the Macintosh codes become Unicode; 9 stays as it is.
    EXPECT_EQ(mapping("cmap-mac.ttf"), (std::map<int64_t, int>{{0x09, 6}, {0x41, 1}, {0x2022, 5}}));
}

TEST_F(ImportedFont, PalettesColourLayersAndSVGDocumentsReachTheGlyphs) {
    TFontContainer font;
    TOpenTypeImporter importer(font);
    TMemoryStream stream(ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/color.ttf"));
    importer.ImportFromStream(stream, false);
    ASSERT_EQ(font.Palettes().Count(), 2);
    EXPECT_EQ(font.Palettes().Items(1).Count(), 2);
    EXPECT_EQ(font.Palettes().Items(0).Items(0).Color(), 0xFFFF0000u);
    EXPECT_EQ(font.Glyph(1).ColorGlyphs().Count(), 2);
    // A colour layer points at the glyph object in the same font and does not merely hold its
    // number.
    EXPECT_EQ(font.Glyph(1).ColorGlyphs().Items(1).Glyph(), &font.Glyph(3));
    // The id naming glyph 2 goes from glyph 2 on; glyph 1 keeps it.
    auto document = [&](int aGlyph) { return font.Glyph(aGlyph).ColorSVGDocument.AsBytes(); };
    EXPECT_NE(document(1).find("id=\"glyph2\""), std::string::npos) << document(1);
    for (int g : {2, 3}) {
        EXPECT_EQ(document(g).find("id="), std::string::npos) << document(g);
        // Taking out the id must leave the rest of the element as it was.
        EXPECT_NE(document(g).find("<path d=\"M0 0\""), std::string::npos) << document(g);
    }
    EXPECT_TRUE(document(4).empty());
}

TEST_F(ImportedFont, PalettesSharingTheirColoursStayBounded) {
    // 65535 palettes of 65535 entries, all on the same 65535 colour records: 390 KB that would
    // stand for four billion colours.
    std::string font = ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/color.ttf");
    // Brings the end of the file to a multiple of four, so that the table added there starts on a
    // four-byte boundary.
    while (font.size() % 4)
        font += '\0';
    // The header gives the entries per palette, the palettes and the colour records, then the
    // offset of the records behind 65535 two-byte indexes. Those indexes are all 0, so every
    // palette starts at the first record.
    std::string cpal = U16(0) + U16(0xFFFF) + U16(0xFFFF) + U16(0xFFFF) + U32(12 + 2 * 0xFFFF);
    cpal += std::string(2 * 0xFFFF, '\0') + std::string(4 * 0xFFFF, '\xFF');
    for (size_t i = 0; i < TableRecordCount(font); ++i)
        if (font.compare(12 + 16 * i, 4, "CPAL") == 0) {
            // Points the existing record at the end of the file. This has to come before the new
            // table is appended, while the font's size still equals the new table's offset.
            PutU32(font, 12 + 16 * i + 8, uint32_t(font.size()));
            PutU32(font, 12 + 16 * i + 12, uint32_t(cpal.size()));
        }
    font += cpal;
    TFontContainer container;
    TOpenTypeImporter importer(container);
    TMemoryStream stream(font);
    TWarningCapture capture;
    importer.ImportFromStream(stream, false);
    // 16 palettes make 16 * 65535 = 1048560 colours, just within the limit of 1048576; a
    // seventeenth would go past it.
    EXPECT_EQ(container.Palettes().Count(), 16);
    EXPECT_EQ(capture.Warnings().back(), "CPAL palettes beyond 1048576 colours are skipped");
}

namespace {

// The kern table's pairs reach the shaping engine as GPOS kerning unless the font kerns in GPOS
// already, which then wins.
TEST_F(ImportedFont, AKernTableKernsOnlyWhereGPOSDoesNot) {
    struct TCase {
        const char* File;
        bool Converted;
        int Kerning;
    } cases[] = {{"kern-only.ttf", true, -50}, {"kern-gpos.ttf", false, -80}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        TFontContainer font;
        TOpenTypeImporter importer(font);
        TMemoryStream stream(ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/" + std::string(c.File)));
        importer.ImportFromStream(stream, false);
        // True in both cases: it tells that the font has a kern table, not that its pairs were
        // used.
        EXPECT_TRUE(importer.LegacyKern());
        TOpenTypeFeatureSet& set = *font.FeatureSet();
        EXPECT_EQ(set.Lookups().FindByName("KerningFromKernTable") != nullptr, c.Converted);
        if (c.Converted) {
            // The converted feature is looked up under the Latin script and its default language,
            // and must hold the one new lookup.
            TOpenTypeFeature* kern = set.FindFeature("latn", TOpenTypeFeatureLanguage::DefaultLanguageTag(), "kern");
            ASSERT_NE(kern, nullptr);
            EXPECT_EQ(kern->Name, "KerningFromKernTable");
            EXPECT_EQ(kern->Lookups().Count(), 1);
        }
        TOpenTypeFeatureTagRecList tags;
        tags.AddFeature("kern");
        // The request points at the feature set and the tag list without owning them, so both must
        // live until the text has been shaped.
        TShapeRequest request;
        request.Text = u"Ax";
        request.FeatureSet = &set;
        request.Features = &tags;
        TGlyphRun run(&font);
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        ASSERT_EQ(run[0]->Count(), 2);
        // The pair's adjustment lands on the first of the two glyphs. The second file must give
        // GPOS's -80; another value would mean that the kern table had a say as well.
        EXPECT_EQ(run[0]->Get(0)->XAdvance, c.Kerning);
    }
}

// Where GPOS kerning wins, the layout model is left as converting the kern table and deleting the
// converted lookup leaves it: the single classes of the kern pairs' glyphs, in the conversion's
// order, and the reference counts that the deletion recounts (contextual rules read them). Doing
// both again on the imported model must then change nothing.
TEST_F(ImportedFont, GPOSKerningLeavesWhatTheKernTablesConversionLeaves) {
    // What is compared for a class: its shown name, its number of glyphs and its reference count,
    // field by field.
    struct TClassState {
        std::string Name;
        int Glyphs, References;
        bool operator==(const TClassState&) const = default;
    };
    // Copies the values out in the set's own order. The copy stays as it was while lookups are
    // added and deleted, and comparing two copies also compares the order of the classes.
    auto classes = [](TOpenTypeFeatureSet& aSet) {
        std::vector<TClassState> state;
        for (TGlyphClass* cls : aSet.GlyphClasses())
            state.push_back({cls->DisplayName(), cls->Count(), cls->RefCount()});
        return state;
    };
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        SCOPED_TRACE(file);
        TFontContainer font;
        TOpenTypeImporter importer(font);
        importer.IsReadOnly = true;
        importer.FixGlyphNames = fgnNever;
        TMemoryStream stream(ReadFile(file));
        importer.ImportFromStream(stream, false);
        auto* kern = importer.FontTables().Table<TTableKern>("kern");
        ASSERT_NE(kern, nullptr);
        ASSERT_GT(kern->Count(), 100);
        TOpenTypeFeatureSet& set = *font.FeatureSet();
        // Makes sure that GPOS did win in this font; otherwise the steps below would start from a
        // model that already holds the converted lookup.
        ASSERT_EQ(set.Lookups().FindByName("KerningFromKernTable"), nullptr);
        const std::vector<TClassState> imported = classes(set);
        const int lookups = set.Lookups().Count();
        // Converts and deletes once more on the finished model. The lookup count and the class
        // list must both come back to what they were.
        TKerningConverter().KernToGPOS(set, *kern);
        TAbstractFeatureSetLookup* converted = set.Lookups().FindByName("KerningFromKernTable");
        ASSERT_NE(converted, nullptr);
        set.DeleteLookup(converted);
        EXPECT_EQ(set.Lookups().Count(), lookups);
        EXPECT_TRUE(classes(set) == imported);

        // The same font with its kern table hidden under another tag, converted and deleted by
        // hand: the classes come in the same order.
        std::string bytes = ReadFile(file);
        // The search starts at byte 12, where the directory records begin. The next check makes
        // sure that the hit lies within them, using the big-endian record count in bytes 4 and 5;
        // with no hit at all the position is huge and fails it too.
        const size_t tag = bytes.find("kern", 12);
        ASSERT_LT(tag, 12 + 16 * size_t(uint8_t(bytes[4]) << 8 | uint8_t(bytes[5])));
        // "kern" becomes "kerz", so the second import finds no kern table and converts nothing by
        // itself.
        bytes[tag + 3] = 'z';
        TFontContainer hidden;
        TOpenTypeImporter hiddenImporter(hidden);
        hiddenImporter.IsReadOnly = true;
        hiddenImporter.FixGlyphNames = fgnNever;
        TMemoryStream hiddenStream(bytes);
        hiddenImporter.ImportFromStream(hiddenStream, false);
        TOpenTypeFeatureSet& hiddenSet = *hidden.FeatureSet();
        // The pairs come from the first import's table, which belongs to that importer, so the
        // importer has to be alive still. Converting and deleting here must give the same classes
        // in the same order as the first import did by itself.
        TKerningConverter().KernToGPOS(hiddenSet, *kern);
        hiddenSet.DeleteLookup(hiddenSet.Lookups().FindByName("KerningFromKernTable"));
        EXPECT_TRUE(classes(hiddenSet) == imported);
    }
}

} // namespace
