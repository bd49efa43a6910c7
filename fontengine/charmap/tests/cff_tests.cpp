// CFF reading and the charstring interpreter: DICT numbers, INDEX bounds, a CID-keyed subset
// against fontTools' drawing, the interpreter's edge cases and its bounds on hostile charstrings.
#include "fontengine/charmap/tablecff.h"
#include "fontengine/charmap/tablecmap.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/glyphlayers.h"
#include "testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace fontengine;
using namespace charmaptest;
using foundation::TMemoryStream;

namespace {

// An empty list becomes the zero count alone, with neither an offset size nor offsets after it.
// Otherwise the offset size is fixed at one byte, so the item lengths may add up to 254 at most:
// the last offset is that sum plus one.
std::string Index(const std::vector<std::string>& aItems) {
    if (aItems.empty()) return B16(0);
    std::string out = B16(uint32_t(aItems.size())) + B8(1);
    // Offsets count from the byte before the item data, so the first is 1, and there is one more
    // offset than there are items. Items "abc" and "de" give the offsets 1, 4 and 6.
    uint32_t offset = 1;
    out += B8(offset);
    for (const auto& item : aItems)
        out += B8(offset += uint32_t(item.size()));
    for (const auto& item : aItems)
        out += item;
    return out;
}

// A CFF table of one font whose top DICT is aTopDict (offsets in it are the caller's).
std::string Table(const std::string& aTopDict,
                  const std::string& aHeader = std::string("\x01\x00\x04\x04", 4)) {
    // The order is fixed by the format: names, top DICTs, strings, global subroutines. Each INDEX
    // starts where the one before it ends, so a wrong length in one shifts all that follow. The
    // name and top DICT lists hold one item each because their counts must agree.
    return aHeader + Index({"Font"}) + Index({aTopDict}) + Index({}) + Index({});
}

// Exceptions from LoadFromStream pass straight through, which is what lets the tests wrap a call
// to this in EXPECT_THROW.
TTableCFF Load(const std::string& aTable) {
    TTableCFF cff;
    TMemoryStream stream(aTable);
    cff.LoadFromStream(stream);
    return cff;
}

TEST(CFFReading, HeaderAndIndexBounds) {
    EXPECT_NO_THROW(Load(Table("")));
    EXPECT_THROW(Load(Table("", std::string("\x02\x00\x05\x04", 4))), foundation::Exception);
    // An item offset going backwards, and items past the table's end.
    std::string backwards =
        std::string("\x01\x00\x04\x04", 4) + B16(2) + B8(1) + B8(1) + B8(4) + B8(2) + "abc";
    // The offsets are 1, 4, 2, so the second item would run from 4 back to 2 and have a length of
    // -2. The bad INDEX stands right after the header, where the font names are read.
    EXPECT_THROW(Load(backwards), FontException);
    // The end offset 0x7FFFFFF0 is still positive as a signed 32-bit number and larger than the
    // start offset 1, so neither a sign check nor an order check catches it. It has to be compared
    // with the size of the table.
    std::string beyond = std::string("\x01\x00\x04\x04", 4) + B16(1) + B8(4) + B32(1) + B32(0x7FFFFFF0);
    EXPECT_THROW(Load(beyond), FontException);
    TCFFStreamIndex index;
    // Offsets 1, 4, 4 make "abc" followed by an item of length zero: equal neighbouring offsets
    // are valid, unlike falling ones. The load answers the position just past the INDEX, here the
    // whole string, and index 2 is the first one out of range.
    std::string bytes = B16(2) + B8(1) + B8(1) + B8(4) + B8(4) + "abc";
    EXPECT_EQ(index.LoadFromTable(bytes, 0), bytes.size());
    EXPECT_EQ(index.GetItem(0), "abc");
    EXPECT_EQ(index.GetItem(1), "");
    EXPECT_THROW(index.GetItem(2), EArgumentOutOfRangeException);
}

TEST(CFFReading, DictNumbersAndOperators) {
    // UnderlinePosition through each number form.
    struct TCase {
        // Forms with a zero byte inside are built with an explicit length, since a plain literal
        // would end at that byte. The real number 1E 1A 5F is read by half bytes: 1, point, 5,
        // end.
        std::string Bytes;
        int32_t Value;
    } cases[] = {{"\x8B", 0},
                 {std::string("\xF7\x00", 2), 108},
                 {std::string("\xFB\x00", 2), -108},
                 {std::string("\x1C\x80\x00", 3), -32768},
                 {std::string("\x1D\x00\x01\x00\x00", 5), 65536},
                 {"\x1E\x1A\x5F", 2}}; // 1.5 rounds to even
    for (const auto& c : cases) {
        // In a DICT the operand comes before its operator, so the number is put first and the two
        // operator bytes 0C 03 after it.
        TTableCFF cff = Load(Table(c.Bytes + "\x0C\x03"));
        EXPECT_EQ(cff.FirstFont()->fUnderlinePosition, c.Value) << c.Value;
    }
    EXPECT_THROW(Load(Table("\x8B\x0C\x25")), foundation::Exception); // FDSelect without ROS
    EXPECT_THROW(Load(Table("\x8B\x0C\x7F")), FontException);         // undefined 12 x
    // FontMatrix 0.001 with 1000 units per em reads as the identity.
    std::string thousandth = B8(0x1E) + B8(0x0A) + B8(0x00) + B8(0x1F);
    // The half bytes of 1E 0A 00 1F read 0, point, 0, 0, 1, end, which is 0.001. The six operands
    // are therefore 0.001 0 0 0.001 0 0, where each 8B is a zero, and 0C 07 closes them as the
    // matrix.
    TTableCFF matrix = Load(Table(thousandth + "\x8B\x8B" + thousandth + "\x8B\x8B\x0C\x07"));
    TCM identity;
    InitIdentityMatrix(identity);
    EXPECT_EQ(matrix.FirstFont()->Matrix2, identity);
}

TEST(CFFReading, SubroutineBias) {
    // The counts stand on both sides of each step: 1239 and 1240, 33899 and 33900. An off-by-one
    // here would make a font with just that many subroutines call the wrong ones.
    struct TCase {
        size_t Count;
        int Bias;
    } cases[] = {{0, 107}, {1239, 107}, {1240, 1131}, {33899, 1131}, {33900, 32768}};
    for (const auto& c : cases) {
        TCFFSubroutines subrs;
        for (size_t i = 0; i < c.Count; ++i)
            subrs.AddItem();
        // The bias depends on the number of items, so it is calculated after the last one is
        // added. A call adds it to its operand: with a bias of 107 the operand -107 means
        // subroutine 0.
        subrs.CalculateBias(2);
        EXPECT_EQ(subrs.fBias, c.Bias) << c.Count;
    }
    TCFFSubroutines type1;
    // The argument is the charstring type. Type 1 numbers its subroutines directly, so the bias
    // stays 0 whatever the count.
    type1.CalculateBias(1);
    EXPECT_EQ(type1.fBias, 0);
}

// The expected glyphs of cjk-subset.otf as fontTools draws them.
struct TExpectedGlyph {
    std::string Name;
    std::vector<std::vector<std::array<double, 3>>> Contours;
};

std::vector<TExpectedGlyph> ReadExpectedGlyphs() {
    std::vector<TExpectedGlyph> out;
    // A line starting with "G " opens a glyph, and any other line is one contour of the glyph
    // opened last, with its points as "x,y,on" after a two-character prefix. The data has to start
    // with a "G " line, because back() needs a glyph to add to, and must not hold blank lines,
    // because substr(2) throws on them.
    std::istringstream in(ReadFile(std::string(CORVANE_TEST_DATA) + "/cjk-subset.expected"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("G ", 0) == 0) {
            out.push_back({line.substr(2), {}});
            continue;
        }
        std::istringstream points(line.substr(2));
        std::string point;
        auto& contour = out.back().Contours.emplace_back();
        while (points >> point) {
            std::array<double, 3> p{};
            sscanf(point.c_str(), "%lf,%lf,%lf", &p[0], &p[1], &p[2]);
            contour.push_back(p);
        }
    }
    return out;
}

TEST(CFFReading, CidKeyedSubsetDrawsAsFontToolsDoes) {
    std::string font = ReadFile(std::string(CORVANE_TEST_DATA) + "/cjk-subset.otf");
    TTableCFF cff = Load(TableBytes(font, "CFF "));
    auto expected = ReadExpectedGlyphs();
    // The loop below uses one index for both the font and the expected list, so differing counts
    // have to stop the test here. The same holds for the contour and point counts further down.
    ASSERT_EQ(cff.GetGlyphCount(), expected.size());
    EXPECT_TRUE(cff.FirstFont()->fIsCID);
    EXPECT_EQ(cff.FirstFont()->fFDArray.Count(), 3u);
    for (size_t g = 0; g < expected.size(); ++g) {
        SCOPED_TRACE(expected[g].Name);
        if (g > 0) {
            // Going through a number drops leading zeros from the expected name, so that cid00012,
            // for instance, is compared as cid12.
            EXPECT_EQ(cff.GetGlyphName(int(g)),
                      "cid" + std::to_string(std::stoi(expected[g].Name.substr(3))));
        }
        TBaseGlyphLayer layer;
        cff.GetGlyphOutlines(g, nullptr, TGlyphLayerPen(layer));
        TOutlineSimple* simple = layer.GetOutlineSimple();
        // Glyphs without contours are settled before the pointer check, because they are expected
        // to leave an outline of the empty type and not a simple one with zero contours.
        if (expected[g].Contours.empty()) {
            EXPECT_EQ(layer.Outline()->GlyphType(), TGlyphType::gtEmpty);
            continue;
        }
        ASSERT_NE(simple, nullptr);
        ASSERT_EQ(simple->ContourCount(), int(expected[g].Contours.size()));
        for (int c = 0; c < simple->ContourCount(); ++c) {
            const auto& want = expected[g].Contours[size_t(c)];
            const TContour& got = simple->Contour(c);
            ASSERT_EQ(got.Count(), int(want.size()));
            for (int p = 0; p < got.Count(); ++p) {
                EXPECT_DOUBLE_EQ(got[p].Coordinate.X, want[size_t(p)][0]);
                EXPECT_DOUBLE_EQ(got[p].Coordinate.Y, want[size_t(p)][1]);
                EXPECT_EQ(got[p].OnCurve, want[size_t(p)][2] != 0);
            }
        }
    }
}

// Runs one charstring (with optional local subroutines) and answers the contours as text:
// "x,y,on x,y,on | ..." or the exception's message.
std::string RunCharstring(const std::string& aCharstring, const std::vector<std::string>& aSubrs = {},
                          TBaseGlyphLayer* aLayer = nullptr) {
    TCFFCharStrings charstrings;
    charstrings.AddItem() = aCharstring;
    // Only the local list gets items and a bias. The global one stays empty, so charstrings run
    // through here can call local subroutines only.
    TCFFSubroutines local, global;
    for (const auto& s : aSubrs)
        local.AddItem() = s;
    local.CalculateBias(2);
    TCM identity;
    InitIdentityMatrix(identity);
    TBaseGlyphLayer own;
    // A caller that passes its own layer can still look at the outline afterwards, even when the
    // charstring failed and the answer is only the message.
    TBaseGlyphLayer& layer = aLayer ? *aLayer : own;
    TGlyphLayerPen pen(layer);
    try {
        charstrings.LoadGlyph(0, local, global, identity, pen);
    } catch (const std::exception& e) {
        return std::string("! ") + e.what();
    }
    std::string out;
    if (TOutlineSimple* simple = layer.GetOutlineSimple())
        for (int c = 0; c < simple->ContourCount(); ++c) {
            // The first point of a contour prints no leading blank, so it joins the bar directly:
            // "0,0,1 10,0,1 |20,20,1 21,21,1".
            if (c > 0) out += " |";
            const TContour& contour = simple->Contour(c);
            for (int p = 0; p < contour.Count(); ++p) {
                char point[64];
                snprintf(point, sizeof point, "%s%g,%g,%d", p ? " " : "", contour[p].Coordinate.X,
                         contour[p].Coordinate.Y, contour[p].OnCurve ? 1 : 0);
                out += point;
            }
        }
    return out;
}

// Charstring bytes of small integers and operators: N(v) for -107..107.
std::string N(int v) {
    // Adding 139 lands in the bytes 32 to 246, which are the one-byte operands: N(-107) is 32 and
    // N(100) is 239. A v of 108 would give 247, which opens a two-byte number and would swallow
    // the byte after it.
    return B8(uint32_t(v + 139));
}
std::string Op(int aByte) {
    return B8(uint32_t(aByte));
}
// Byte 12 announces a two-byte operator, and aByte picks which one: Esc(20) is put and Esc(21) is
// get.
std::string Esc(int aByte) {
    return B8(12) + B8(uint32_t(aByte));
}

std::string Repeat(const std::string& aBytes, int aCount) {
    std::string s;
    for (int i = 0; i < aCount; ++i)
        s += aBytes;
    return s;
}

std::string TwentyHints() {
    std::string s;
    // Each stem hint is a pair of position and width, so this pushes 40 operands. With a glyph
    // width in front there are 41, still below the stack limit, and twenty hints at one bit each
    // need three mask bytes.
    for (int i = 0; i < 20; ++i)
        s += N(i) + N(1);
    return s;
}

const int rmoveto = 21, rlineto = 5, rrcurveto = 8, hvcurveto = 31, hstemhm = 18, hintmask = 19, hmoveto = 22,
          endchar = 14, callsubr = 10, ret = 11;

// Operands are relative moves. In the hvcurveto case 10 20 30 40 from (0,0), the control points
// are (10,0) and (30,30) and the end is (30,70); a fifth operand 50 shifts the end sideways to
// (80,70). The put case stores 5 at index 3, get pushes it back, and with the 0 that follows the
// move goes to (5,0).
TEST(CFFCharstrings, PathOperators) {
    struct TCase {
        std::string Charstring;
        // Holds either the contours or, after "! ", the full message. In the case with two
        // contours the dropped closing point still counts as the current position: the move by
        // 20,20 starts from (0,0), not from (10,0).
        std::string Contours;
    } cases[] = {
        // The width (100) comes first and is dropped.
        {N(100) + N(0) + N(0) + Op(rmoveto) + N(50) + N(0) + Op(rlineto) + N(0) + N(50) + Op(rlineto) +
             Op(endchar),
         "0,0,1 50,0,1 50,50,1"},
        {N(0) + N(0) + Op(rmoveto) + N(100) + N(0) + N(0) + N(100) + N(-100) + N(0) + Op(rrcurveto) +
             Op(endchar),
         "0,0,1 100,0,0 100,100,0 0,100,1"},
        {N(0) + N(0) + Op(rmoveto) + N(10) + N(20) + N(30) + N(40) + Op(hvcurveto) + Op(endchar),
         "0,0,1 10,0,0 30,30,0 30,70,1"},
        {N(0) + N(0) + Op(rmoveto) + N(10) + N(20) + N(30) + N(40) + N(50) + Op(hvcurveto) + Op(endchar),
         "0,0,1 10,0,0 30,30,0 80,70,1"},
        // Three operands draw nothing and stay for the next operator.
        {N(0) + N(0) + Op(rmoveto) + N(10) + N(20) + N(30) + Op(hvcurveto) + Op(endchar),
         "! Expected empty stack but still 3 items left"},
        // hmoveto: one operand moves, two carry a width, three raise.
        {N(100) + Op(hmoveto) + N(5) + N(5) + Op(rlineto) + Op(endchar), "100,0,1 105,5,1"},
        {N(50) + N(100) + Op(hmoveto) + N(5) + N(5) + Op(rlineto) + Op(endchar), "100,0,1 105,5,1"},
        {N(1) + N(2) + N(3) + Op(hmoveto) + Op(endchar), "! Problem!"},
        // Three stem hints need one mask byte; the byte 0xFF after hintmask is not an operand.
        {N(0) + N(10) + N(20) + N(10) + N(40) + N(10) + Op(hstemhm) + Op(hintmask) + B8(0xFF) + N(7) + N(8) +
             Op(rmoveto) + Op(endchar),
         "7,8,1"},
        // An odd count before hintmask is a width, not a hint: twenty hints then need three bytes.
        {N(99) + TwentyHints() + Op(hstemhm) + Op(hintmask) + B8(0xFF) + B8(0xFF) + B8(0xFF) + N(1) + N(2) +
             Op(rmoveto) + Op(endchar),
         "1,2,1"},
        // A second moveto closes the first contour; a last point equal to the first is dropped.
        {N(0) + N(0) + Op(rmoveto) + N(10) + N(0) + Op(rlineto) + N(-10) + N(0) + Op(rlineto) + N(20) +
             N(20) + Op(rmoveto) + N(1) + N(1) + Op(rlineto) + Op(endchar),
         "0,0,1 10,0,1 |20,20,1 21,21,1"},
        // put and get.
        {N(5) + N(3) + Esc(20) + N(3) + Esc(21) + N(0) + Op(rmoveto) + Op(endchar), "5,0,1"},
        {N(1) + N(0) + Esc(10) + Op(endchar), "! Arithmetic Operators not implemented yet!"},
        {N(1) + N(0) + Esc(3) + Op(endchar), "! Conditional Operators not implemented yet!"},
        {Esc(40), "! Wrong Type 2 Operator bytes 12 40"},
        {B8(28) + B8(1), "! Invalid charstring: an operand passes the end of the data"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunCharstring(c.Charstring), c.Contours);
}

// A glyph's contours come in one block, each followed by its points; a charstring that fails
// part way keeps the contours it closed before.
TEST(CFFCharstrings, AGlyphsContoursLieTogether) {
    // The first contour is (0,0), (10,0), (10,10). The second move is relative to its last point,
    // so the next contour starts at (30,30).
    const std::string twoContours = N(0) + N(0) + Op(rmoveto) + N(10) + N(0) + Op(rlineto) + N(0) + N(10) +
                                    Op(rlineto) + N(20) + N(20) + Op(rmoveto) + N(1) + N(1) + Op(rlineto);
    TBaseGlyphLayer layer;
    // The added move by 5,5 leaves a contour of the single point (36,36), which is kept, so the
    // layout below is also checked for the shortest contour.
    EXPECT_EQ(RunCharstring(twoContours + N(5) + N(5) + Op(rmoveto) + Op(endchar), {}, &layer),
              "0,0,1 10,0,1 10,10,1 |30,30,1 31,31,1 |36,36,1");
    const TOutlineSimple* simple = layer.GetOutlineSimple();
    ASSERT_NE(simple, nullptr);
    for (int c = 0; c < simple->ContourCount(); ++c) {
        const TContour& contour = simple->Contour(c);
        EXPECT_TRUE(contour.Points().IsLent()) << c;
        // Capacity equal to count shows that the block is cut to the exact number of points, with
        // no spare room between the contours.
        EXPECT_EQ(contour.Points().capacity(), size_t(contour.Count())) << c;
        if (c > 0) {
            const TContour& before = simple->Contour(c - 1);
            // Contour c must begin at the very byte where the points of contour c - 1 end, so the
            // block alternates contour, points, contour, points without gaps.
            EXPECT_EQ(reinterpret_cast<const char*>(&contour),
                      reinterpret_cast<const char*>(before.Points().data() + before.Count()))
                << c;
        }
    }
    TBaseGlyphLayer failed;
    // The third move closes the second contour, and the failing operator comes while the third is
    // still open. That leaves two contours, the second with its points (30,30) and (31,31).
    EXPECT_EQ(RunCharstring(twoContours + N(5) + N(5) + Op(rmoveto) + N(1) + N(0) + Esc(10), {}, &failed),
              "! Arithmetic Operators not implemented yet!");
    ASSERT_NE(failed.GetOutlineSimple(), nullptr);
    EXPECT_EQ(failed.GetOutlineSimple()->ContourCount(), 2);
    EXPECT_EQ(failed.GetOutlineSimple()->Contour(1).Count(), 2);
}

TEST(CFFCharstrings, HostileCharstringsEndTheGlyphEmpty) {
    // Subroutine 0 calls itself: the eleventh level is refused.
    std::vector<std::string> recursive{N(-107) + Op(callsubr) + Op(ret)};
    TBaseGlyphLayer layer;
    EXPECT_EQ(
        RunCharstring(N(0) + N(0) + Op(rmoveto) + N(-107) + Op(callsubr) + Op(endchar), recursive, &layer),
        "! Subroutine stack limit exceeedd 10");
    // Ten levels still run.
    std::vector<std::string> chain;
    // Subroutine i calls i + 1, as the operand -107 + i + 1 plus the bias 107 gives i + 1. The
    // last one, number 9, runs at level ten and draws the line to (3,4), which proves that the
    // deepest allowed level does its work.
    for (int i = 0; i < 10; ++i)
        chain.push_back(i < 9 ? N(-107 + i + 1) + Op(callsubr) + Op(ret)
                              : N(3) + N(4) + Op(rlineto) + Op(ret));
    EXPECT_EQ(RunCharstring(N(0) + N(0) + Op(rmoveto) + N(-107) + Op(callsubr) + Op(endchar), chain),
              "0,0,1 3,4,1");
    // Transient array indexes outside 0..31.
    EXPECT_EQ(RunCharstring(N(5) + N(32) + Esc(20) + Op(endchar)),
              "! Invalid charstring: transient array index 32");
    // The index is signed, so the lower bound needs its own check besides the upper one.
    EXPECT_EQ(RunCharstring(N(-1) + Esc(21) + Op(endchar)), "! Invalid charstring: transient array index -1");
    // A subroutine number outside the INDEX, and an overflowing stack.
    EXPECT_EQ(RunCharstring(N(5) + Op(callsubr)).rfind("! List index out of bounds", 0), 0u);
    std::string many;
    // Forty-nine operands are one more than a Type 2 stack of 48 holds. No operator follows, so
    // the error has to come from the push itself.
    for (int i = 0; i < 49; ++i)
        many += N(1);
    EXPECT_EQ(RunCharstring(many), "! Stack overflow");
    // Calls that fan out are cut by the operator budget, not run a thousandfold.
    std::vector<std::string> fan;
    // Each of the first nine subroutines calls the next one twice, so the last would run 2^9 = 512
    // times with 3000 operators each, about 1.5 million in all. The nesting stays at ten levels
    // and Esc(0) gets no operands, so neither the level limit nor the stack limit would end it.
    for (int i = 0; i < 10; ++i)
        fan.push_back(i < 9 ? N(-107 + i + 1) + Op(callsubr) + N(-107 + i + 1) + Op(callsubr) + Op(ret)
                            : Repeat(Esc(0), 3000) + Op(ret));
    EXPECT_EQ(RunCharstring(N(-107) + Op(callsubr) + Op(endchar), fan).rfind("! ", 0), 0u);
}

TEST(CFFCharstrings, GlyphWithAnErrorIsLeftEmpty) {
    std::string font = ReadFile(std::string(CORVANE_TEST_DATA) + "/cjk-subset.otf");
    TTableCFF cff = Load(TableBytes(font, "CFF "));
    TBaseGlyphLayer layer;
    // The glyph count is the first index past the end. Although the call throws, the layer must
    // still receive an empty outline, so that code reading the layer afterwards does not meet a
    // null pointer.
    EXPECT_THROW(cff.GetGlyphOutlines(cff.GetGlyphCount(), nullptr, TGlyphLayerPen(layer)),
                 EArgumentOutOfRangeException);
    ASSERT_NE(layer.Outline(), nullptr);
    EXPECT_EQ(layer.Outline()->GlyphType(), TGlyphType::gtEmpty);
}

TEST(CFFCharstrings, AccentedCharacterBecomesAComposite) {
    TTableCmap cmap;
    // The glyph index comes first and the character second: glyph 4 is U+0041 and glyph 9 is
    // U+00B4, the acute accent.
    cmap.AddNewPlatform(3, 1)->AddCharacterToGlyphIndexMappings(4, 0x41);
    cmap.GetCmapEncodingSubTable(3, 1)->AddCharacterToGlyphIndexMappings(9, 0xB4);
    TCFFFont font;
    TCFFFontEntry entry(&font);
    // Four operands before endchar mean an accented character: accent offset x 0 and y 200, then
    // base 65 and accent 194 as codes of the Adobe standard encoding. Numbers above 107 take two
    // bytes, here 92 + 108 = 200 and 86 + 108 = 194.
    entry.fCharStrings.AddItem() =
        N(0) + B8(247) + B8(92) /* 200 */ + N(65) + B8(247) + B8(86) /* 194 */ + Op(endchar);
    TBaseGlyphLayer layer;
    entry.GetGlyphOutline(0, &cmap, TGlyphLayerPen(layer));
    TOutlineComposite* composite = layer.GetOutlineComposite();
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->Members().Count(), 2);
    // The base comes first and the accent second. The codes reach glyphs through the cmap, 65 to
    // glyph 4 and 194 by way of U+00B4 to glyph 9, and the offset applies to the accent.
    EXPECT_EQ(composite->Members().Get(0).GlyphIndexOrg, 4);
    EXPECT_EQ(composite->Members().Get(1).GlyphIndexOrg, 9);
    EXPECT_EQ(composite->Members().Get(1).offsetY, 200);
    // This cmap knows the base but not the accent. The glyph then fails as a whole and ends empty,
    // and is not drawn as a bare base letter.
    TTableCmap noAccent;
    noAccent.AddNewPlatform(3, 1)->AddCharacterToGlyphIndexMappings(4, 0x41);
    TBaseGlyphLayer empty;
    EXPECT_THROW(entry.GetGlyphOutline(0, &noAccent, TGlyphLayerPen(empty)), FontException);
    EXPECT_EQ(empty.Outline()->GlyphType(), TGlyphType::gtEmpty);
}

} // namespace
