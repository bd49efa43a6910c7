/*
 * Pins down the numeric, stream, text and variation helpers that the font model builds on, mostly
 * by comparing one call with a literal value. Stream checks write through Written into a byte
 * string shown by Hex, or read from a TMemoryStream over bytes written out by hand, so byte order
 * is part of what is tested. The tests share no state; within a test one variable is often reused,
 * which also shows that loads and assignments replace the old content.
 */
#include "testutil.h"

#include "fontengine/base/fontdatatypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fontengine;
using testutil::Bytes;
using testutil::Hex;
using testutil::Written;

// Ties go towards positive infinity, so -2.5 gives -2. Rounding to four decimals first turns
// 1.49999 into 1.5 and then 2, while 1.4999 stays below the tie. NaN and values beyond int32_t
// give -1.
TEST(FontDataTypes, RoundHalfUpPreRoundsAtFourDecimals) {
    const std::pair<double, int32_t> cases[] = {
        {0.5, 1},     {-0.5, 0},    {2.5, 3},
        {-2.5, -2},   {-2.6, -3},   {1.4999, 1},
        {1.49999, 2}, {2.49999, 3}, {std::numeric_limits<double>::quiet_NaN(), -1},
        {1e300, -1},
    };
    for (auto [value, rounded] : cases)
        EXPECT_EQ(RoundHalfUp(value), rounded) << value;
}

TEST(FontDataTypes, FixedConversionsAndTexts) {
    // Major is the floor and Minor a non-negative count of 1/65536: -1.5 is -2 + 32768/65536, and
    // the smallest negative step is -1 + 65535/65536.
    const std::tuple<double, int, int> cases[] = {
        {1.5, 1, 32768}, {-1.5, -2, 32768}, {-1.0 / 65536, -1, 65535}};
    for (auto [value, major, minor] : cases) {
        TFixedRec f = TFixedRec::FromValue(DoubleToFixed(value));
        EXPECT_EQ(f.Major, major) << value;
        EXPECT_EQ(f.Minor, minor) << value;
        EXPECT_DOUBLE_EQ(f.AsDouble(), value);
    }
    TFixedRec f;
    f.SetAsDouble(1.5);
    EXPECT_EQ(f.ToString(), "1.5");
    f.SetIsMax();
    EXPECT_EQ(f.ToString(), "INF");
    f.SetIsMin();
    EXPECT_EQ(f.ToString(), "-INF");
    // The initialiser lists Minor before Major. The fraction 65535/65536 is cut to three digits,
    // not rounded, or this version would read 3.000.
    EXPECT_EQ((TFixedRec{65535, 2}).ToFontVersionString(), "2.999");
    EXPECT_EQ((TFixedRec{32768, 1}).ToFontVersionString(), "1.500");
}

TEST(FontDataTypes, IntegerListStreamForms) {
    TIntegerList list{5, -1};
    std::string bytes = Written([&](TStream& s) { list.SaveToStream(s); });
    // A little-endian 32-bit count comes first, then the items. The Ink13 form read below is
    // big-endian.
    EXPECT_EQ(Hex(bytes), "02 00 00 00 05 00 00 00 FF FF FF FF");
    TIntegerList back{9};
    TMemoryStream in(bytes);
    back.LoadFromStream(in);
    EXPECT_TRUE(back.Matches(list));
    TMemoryStream old(Bytes({0, 0, 0, 1, 0, 0, 0, 7}));
    back.LoadFromStreamInk13(old);
    EXPECT_EQ(back, (TIntegerList{7}));
    // A count of zero or -1 (FF FF FF FF) gives an empty list and consumes just the four count
    // bytes, leaving the trailing 1, 2 unread.
    for (const std::string& count : {Bytes({0, 0, 0, 0}), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2})}) {
        TMemoryStream s(count);
        back.LoadFromStream(s);
        EXPECT_TRUE(back.empty());
        EXPECT_EQ(s.Position(), 4);
    }
    // The count claims 2147483647 items but four bytes follow, so loading must end in a read
    // error.
    TMemoryStream hostile(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}));
    EXPECT_THROW(back.LoadFromStream(hostile), foundation::EReadError);
}

TEST(FontDataTypes, IntegerListOperations) {
    EXPECT_EQ((TIntegerList{1, 2}).ToLogString(), "1 | 2 | ");
    EXPECT_EQ(TIntegerList().ToLogString(), "");
    EXPECT_TRUE(TIntegerList().Matches(TIntegerList()));
    EXPECT_FALSE((TIntegerList{1, 2}).Matches(TIntegerList{2, 1}));
    EXPECT_TRUE(TIntegerList().AllZero());
    TIntegerList list{1, 2};
    list.AddUnique(2);
    list.AddUnique(3);
    EXPECT_EQ(list, (TIntegerList{1, 2, 3}));
    list.Swap(0, 2);
    EXPECT_EQ(list, (TIntegerList{3, 2, 1}));
    // The index is checked before anything moves; the list is compared again to show that a failed
    // swap changes nothing.
    EXPECT_THROW(list.Swap(0, 3), EArgumentOutOfRangeException);
    EXPECT_EQ(list, (TIntegerList{3, 2, 1}));
}

TEST(FontDataTypes, RectanglesAndMatrices) {
    TDoubleRect r{0, 0, 10, 10};
    // Sharing the edge x = 10 counts as intersecting, yet a point on the right edge is not
    // contained, while a rectangle does contain itself.
    EXPECT_TRUE(DoubleRectsIntersect(r, TDoubleRect{10, 0, 20, 10}));
    EXPECT_FALSE(r.Contains(TCoordinatePoint{10, 5}));
    EXPECT_TRUE(r.Contains(r));
    EXPECT_EQ(RectCornerPoint(r, TCornerKind::ckLeftTop), (TCoordinatePoint{0, 10}));
    TCM m{0.123456789, 0, 0, 0, 1, 0, 0, 0, 1};
    RoundMatrix(m);
    EXPECT_DOUBLE_EQ(m[0], 0.12346);
    TCM t;
    InitIdentityMatrix(t);
    // Point (1, 1) is scaled to (2, 2) and then moved to (12, 2); the opposite order would give
    // (22, 2).
    TranslateMatrix(t, 10, 0);
    ScaleMatrix(t, 2, 2);
    EXPECT_EQ(TransformPoint(t, {1, 1}), (TCoordinatePoint{12, 2})) << "the last operation applies first";
    // Bearings are in radians measured from the positive y axis, so straight down is pi; TurnAngle
    // answers in degrees.
    EXPECT_DOUBLE_EQ(PointBearing({0, 0}, {0, -1}), M_PI);
    EXPECT_DOUBLE_EQ(TurnAngle({0, 0}, {0, 1}, {1, 1}), 90);
}

TEST(FontDataTypes, CharacterCodes) {
    EXPECT_EQ(MacCodeToUnicode(0xA5), 0x2022);
    // Code 219 belongs to both the currency sign and the euro. Both encode to 219, but decoding
    // has to pick one and gives U+00A4.
    EXPECT_EQ(MacCodeToUnicode(219), 0x00A4);
    EXPECT_EQ(UnicodeToMacCode(0x20AC), 219);
    EXPECT_EQ(UnicodeToMacCode(0x00A4), 219);
    EXPECT_EQ(MacCodeToUnicode(127), -1);
    EXPECT_EQ(MacCodeToUnicode(240), -1) << "the apple glyph has no code point";
    // Compares the lookup with a plain scan of the glyph table, running past both ends of the byte
    // range so that codes without a glyph are seen to give -1.
    for (int32_t code = -2; code < 260; ++code) {
        int32_t last = -1; // the last glyph listed with the code gives its code point
        for (int i = 0; i < cMacGlyphCount; ++i)
            if (MacGlyph(i).MacCode == code) last = MacGlyph(i).Codepoint;
        EXPECT_EQ(MacCodeToUnicode(code), last) << code;
    }
    EXPECT_EQ(MacGlyph(210).Name, std::string("apple"));
    EXPECT_EQ(AnsiCodeToUnicode(0x80), 0x20AC);
    // Symbol codes 0xF000 + n decode like the ANSI code n. The reverse goes through ANSI too: the
    // euro is 0x80 there, hence 0xF080, and a character without an ANSI code gives -1.
    EXPECT_EQ(AnsiCodeToUnicode(0xF041), 0x41);
    EXPECT_EQ(AnsiCodeToUnicode(256), -1);
    EXPECT_EQ(UnicodeToSymbolCode(0x20AC), 0xF080);
    EXPECT_EQ(UnicodeToSymbolCode(0x3042), -1);
    EXPECT_EQ(StandardEncodingToUnicode(39), 0x2019);
    EXPECT_EQ(StandardEncodingToUnicode(180), 0x2219);
    EXPECT_EQ(StandardEncodingToUnicode(128), -1);
    // The zero byte comes out as a space instead of ending the string.
    EXPECT_EQ(MacRomanStringToUnicode(Bytes({'A', 0xA5, 0})), "A\u2022 ");
    EXPECT_EQ(Hex(UnicodeToMacRomanString("A\u2022\u20AC")), "41 A5 DB");
}

TEST(FontDataTypes, GlyphNames) {
    // A leading digit gets an underscore in front, the space becomes an underscore and the hyphen
    // is dropped. Names are cut at 63 characters.
    EXPECT_EQ(MakeValidGlyphName("1 a-b"), "_1_ab");
    EXPECT_EQ(MakeValidGlyphName(".null"), ".null");
    EXPECT_EQ(MakeValidGlyphName(std::string(70, 'a')), std::string(63, 'a'));
    std::vector<int32_t> codes;
    EXPECT_TRUE(GlyphNameToCodepoints("uni00410042", codes));
    EXPECT_EQ(codes, (std::vector<int32_t>{0x41, 0x42}));
    EXPECT_TRUE(GlyphNameToCodepoints("  u1F600 ", codes));
    EXPECT_EQ(codes, (std::vector<int32_t>{0x1F600}));
    // In order: a surrogate, a digit count that is no multiple of four, no digits, too few digits
    // for the u form, and a plain name that needs a name list.
    for (const char* bad : {"uniD800", "uni004", "uni", "u12", "A"})
        EXPECT_FALSE(GlyphNameToCodepoints(bad, codes)) << bad;
    // The single-value form refuses a name that stands for several code points instead of
    // returning the first.
    EXPECT_EQ(GlyphNameToCodepoint("uni00410042"), -1);
    EXPECT_EQ(GlyphNameForCodepoint(13), "nonmarkingreturn");
    EXPECT_EQ(DefaultGlyphName(0x41, "A"), "A") << "without the name list the fallback stands";
    std::string base;
    int number = 0;
    // Leading zeros are accepted and read as decimal, but a suffix worth zero or one with trailing
    // letters is not a numeric suffix.
    EXPECT_TRUE(SplitNumericSuffix("x.010", base, number));
    EXPECT_EQ(base, "x");
    EXPECT_EQ(number, 10);
    EXPECT_FALSE(SplitNumericSuffix("x.000", base, number));
    EXPECT_FALSE(SplitNumericSuffix("x.12x", base, number));
    // Hyphens inside the family name are removed so that the one before the style remains the sole
    // separator.
    EXPECT_EQ(BuildPostScriptName("My-Font (x)", "Bold"), "MyFontx-Bold");
    EXPECT_EQ(SanitizePostScriptString(" a\tb  c\x80 "), "a b c");
}

TEST(VarTuples, EqualityAxesAndStreams) {
    EXPECT_TRUE((TVarTuple{0.5}).Equals(TVarTuple{0.50005}));
    EXPECT_FALSE((TVarTuple{0.5}).Equals(TVarTuple{0.5, 0}));
    EXPECT_TRUE((TVarTuple{0, 0.3, 0}).OnAxis());
    EXPECT_FALSE((TVarTuple{0.2, 0.3}).OnAxis());
    EXPECT_TRUE((TVarTuple{0, 0}).OnAxis());
    TVarTuple t;
    // Coordinates are big-endian 2.14 fixed-point numbers: 0x4000 is 1.0 and 0xC000 is -1.0. The
    // count is not in the stream, so the caller passes it.
    TMemoryStream in(Bytes({0x40, 0, 0xC0, 0}));
    t.LoadFromStream(in, 2);
    EXPECT_EQ(t, (TVarTuple{1.0, -1.0}));
    EXPECT_EQ(Hex(Written([](TStream& s) { TVarTuple{0.25}.SaveToStreamEx2(s); })),
              "01 00 00 00 00 00 00 00 00 00 D0 3F");
    EXPECT_EQ(CompareVarTuples(TVarTuple{0.1}, TVarTuple{0.100004}), 0);
    EXPECT_LT(CompareVarTuples(TVarTuple{0.1}, TVarTuple{0.2}), 0);
    // Length is compared before values: the longer tuple sorts last although 0.1 is less than 0.2.
    EXPECT_EQ(CompareVarTuples(TVarTuple{0.1, 0}, TVarTuple{0.2}), 1);
}

TEST(VarTuples, RegionScalars) {
    const std::pair<double, double> cases[] = {{0.5, 0.5}, {1, 1}, {-0.1, 0}};
    for (auto [location, scalar] : cases)
        EXPECT_DOUBLE_EQ(CalcTupleScalar({location}, {0}, {1}, {1}), scalar) << location;
    // A peak of zero leaves its axis out of the product. Below, axis one contributes 0.5 and axis
    // two, at its peak, 1.
    EXPECT_EQ(CalcTupleScalar({0.3, 0.7}, {0, 0}, {0, 0}, {1, 1}), 1);
    EXPECT_DOUBLE_EQ(CalcTupleScalar({0.5, 0.5}, {0, 0}, {1, 0.5}, {1, 1}), 0.5);
    // Position 1.2 lies past the region's end at 1; the slope is carried on to 1.2 here, but with
    // 2 as the second argument the same position gives 0.
    EXPECT_DOUBLE_EQ(CalcTupleScalarExtrapolated({-1}, {1}, {1.2}, {0}, {1}, {1}), 1.2);
    EXPECT_EQ(CalcTupleScalarExtrapolated({-1}, {2}, {1.2}, {0}, {1}, {1}), 0);
    EXPECT_THROW(CalcTupleScalar({0.5, 0.5}, {0}, {1}, {1}), EArgumentOutOfRangeException);
    TVarTuple a{1, 0}, b{0, 1};
    // Bounds are ordered component by component, not by swapping whole tuples, so both results mix
    // values from a and b.
    OrderTupleBounds(a, b);
    EXPECT_EQ(a, (TVarTuple{0, 0}));
    EXPECT_EQ(b, (TVarTuple{1, 1}));
}

TEST(VarTuples, OffsetsChooseTheirStoredForm) {
    TOffsets offsets;
    // Lengths of 3 are padded to 4, since the short form stores halved offsets and needs even
    // ones: 0, 4, 8 are written as 0, 2, 4.
    offsets.assign({0, 3, 6});
    offsets.Finalize();
    EXPECT_EQ(offsets.Format(), TOffsetFormat::ofuint16);
    EXPECT_EQ(offsets.Offsets16(), (TIntegerList{0, 4, 8}));
    EXPECT_EQ(Hex(Written([&](TStream& s) { offsets.SaveToFontStream(s); })), "00 00 00 02 00 04");
    // The short form reaches 65535 * 2 = 131070, so 131072 forces the 32-bit form and leaves the
    // 16-bit list empty.
    offsets.assign({0, 131072});
    offsets.Finalize();
    EXPECT_EQ(offsets.Format(), TOffsetFormat::ofuint32);
    EXPECT_TRUE(offsets.Offsets16().empty());
    offsets.clear();
    offsets.Finalize();
    EXPECT_EQ(offsets.Format(), TOffsetFormat::ofuint16);
    // Two glyphs need three entries, the last marking the end; stored 0, 2, 5 are doubled on
    // loading.
    TMemoryStream in(Bytes({0, 0, 0, 2, 0, 5}));
    offsets.LoadFromFontStream(in, 2, TOffsetFormat::ofuint16);
    EXPECT_EQ(offsets, (TIntegerList{0, 4, 10}));
    TMemoryStream shortData(Bytes({0, 0}));
    EXPECT_THROW(offsets.LoadFromFontStream(shortData, 1000000, TOffsetFormat::ofuint32), FontException);
}

TEST(GlyphRecords, StyleSuffixesSkewAndInitialisers) {
    std::string base, suffix;
    SplitStyleSuffix("Sans Bold Italic", true, base, suffix);
    EXPECT_EQ(base, "Sans ");
    EXPECT_EQ(suffix, "Bold Italic");
    SplitStyleSuffix("Sans Italic", false, base, suffix);
    EXPECT_EQ(suffix, "Italic");
    // An unrecognised style word stays in the base, and the suffix falls back to Regular. A split
    // base, as above, keeps its trailing space.
    SplitStyleSuffix("Sans Book", true, base, suffix);
    EXPECT_EQ(base, "Sans Book");
    EXPECT_EQ(suffix, "Regular");
    TSkewRecord skew;
    // 0.2 radians is about 11.46 degrees, which rounds to 11.
    skew.AngleX = 0.2;
    skew.RoundToDegrees();
    EXPECT_DOUBLE_EQ(skew.AngleX, 11 * M_PI / 180);
    TCalculatedProperties p;
    p.MaxPoints = 7;
    // The reset clears computed maxima but leaves the character range alone; -1 marks a bounding
    // box index with no glyph yet.
    p.FirstCharacter = 32;
    InitCalculatedProperties(p);
    EXPECT_EQ(p.MaxPoints, 0);
    EXPECT_EQ(p.FirstCharacter, 32);
    EXPECT_EQ(p.BoundingBoxInfo.xMinIndex, -1);
    TOutlineDrawOptions o;
    o.InitEx(96);
    EXPECT_FLOAT_EQ(o.PenWidth, 1.0f);
    // Pen width grows more slowly than resolution: doubling 96 to 192 raises it from 1.0 to 1.4.
    o.InitEx(192);
    EXPECT_FLOAT_EQ(o.PenWidth, 1.4f);
    EXPECT_EQ(GlyphTypeToString(TGlyphType::gtComposite), "Composite");
}
