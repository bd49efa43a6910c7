/*
 * Checks the expansion of glyph name text with ranges into single names, the analysis of a range's
 * two ends, and the compression of names back into text. Most cases are tables that compare whole
 * strings, with a failed expansion marked in the string itself. The last case runs expansion and
 * compression in a circle. The name list that one test installs is program-wide, so it has to be
 * taken out again before other tests run.
 */
#include "fontengine/model/glyphnameranges.h"

#include "fontengine/model/glyphnamedata.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

std::string Joined(const std::vector<std::string>& aNames) {
    std::string out;
    for (const std::string& name : aNames)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

// The expansion as its names, space separated, or "fail:" and the names gathered before.
std::string Expanded(const std::vector<std::string>& aLines, bool aRanges = true) {
    // The leftover entry shows that the call empties its output first; otherwise "stale" would
    // lead the joined names, even after a failure.
    std::vector<std::string> result{"stale"};
    const bool ok = ExpandGlyphNameRanges(aLines, result, aRanges);
    return (ok ? "" : "fail:") + Joined(result);
}

// Both ends need the same suffix and digit width: "08-11" counts, "8-11" fails. A range through
// the surrogates fails as well. Quotes keep "a-b" one name, and "|" stands for a hyphen within a
// name. Duplicates are judged by code point and suffix, so "u0041" is dropped after "uni0041", but
// "A" stays beside it as long as no name list ties it to 0x41.
TEST(GlyphNameRanges, Expands) {
    struct Case {
        std::vector<std::string> text;
        const char* names;
    } cases[] = {
        {{"a-e"}, "a b c d e"},
        {{"a - e"}, "a b c d e"},
        {{"\"a\"-\"e\""}, "a b c d e"},
        {{"e-a"}, "fail:"},
        {{"x a-"}, "fail:x"},
        {{"-a"}, "fail:"},
        {{"A.sc-C.sc"}, "A.sc B.sc C.sc"},
        {{"A.sc-C.ss01"}, "fail:"},
        {{"uni0041-uni0043"}, "uni0041 uni0042 uni0043"},
        {{"uni00e9-uni00ea"}, "uni00E9 uni00EA"},
        {{"u1F600-u1F602"}, "u1F600 u1F601 u1F602"},
        {{"uni0041.sc-uni0042.sc"}, "uni0041.sc uni0042.sc"},
        {{"uniD7FF-uniE000"}, "fail:"},
        {{"zero-three"}, "zero one two three"},
        {{"zero-nine"}, "zero one two three four five six seven eight nine"},
        {{"08-11"}, "08 09 10 11"},
        {{"8-11"}, "fail:"},
        {{"1-3"}, "1 2 3"},
        {{"\"a-b\""}, "a-b"},
        {{"a|b"}, "a-b"},
        {{"uni0041 u0041"}, "uni0041"},
        {{"A uni0041"}, "A uni0041"},
        {{"uni0041.sc, u0041.sc A.sc"}, "uni0041.sc A.sc"},
        // Lines join; commas and blanks separate; definitions keep their "=" part.
        {{"f_i=f+i,", "a", "", "  b\r\n\bc"}, "f_i=f+i a b c"},
        {{"a a=b+c b"}, "a b"},
        {{"\"open"}, "open"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expanded(c.text), c.names) << Joined(c.text);
}

TEST(GlyphNameRanges, AStandardNameListJoinsNamesOfOneCodePoint) {
    TGlyphNames names;
    names.Add(0x41, "A");
    GlyphNameLists().Second = &names;
    const std::string expanded = Expanded({"A.sc uni0041.sc u0041.sc B uni0042"});
    // Reset before the check, because names is local and the program-wide pointer must not outlive
    // it.
    GlyphNameLists().Second = nullptr;
    EXPECT_EQ(expanded, "A.sc B uni0042"); // B is not in the list, so it stays apart from uni0042
}

// Each line is trimmed and taken whole, so "a-e" and "x y" are names. Code point duplicates are
// still dropped, as are the empty line and "=x", which has no name before its "=".
TEST(GlyphNameRanges, EveryLineIsOneNameWithoutRangeParsing) {
    EXPECT_EQ(Expanded({" a-e ", "x y", "uni0041", "u0041", "", "=x"}, false), "a-e x y uni0041");
}

TEST(GlyphNameRanges, StopsAt10000Names) {
    std::vector<std::string> result;
    EXPECT_TRUE(ExpandGlyphNameRanges({"u1000-u4000"}, result, true));
    ASSERT_EQ(result.size(), 10000u);
    EXPECT_EQ(result.front(), "u1000");
    // 0x1000 + 9999 = 0x370F is the 10000th name. Reaching the limit cuts the list but still
    // returns true.
    EXPECT_EQ(result.back(), "u370F");
    // Names after the range are cut too, and the limit holds without range parsing.
    EXPECT_TRUE(ExpandGlyphNameRanges({"0000-9998 a b c"}, result, true));
    // The range gives 9999 names, which leaves room for "a" alone.
    EXPECT_EQ(Joined({result.end() - 2, result.end()}), "9998 a");
    std::vector<std::string> lines;
    for (int i = 0; i < 10005; ++i)
        lines.push_back("g" + std::to_string(i));
    EXPECT_TRUE(ExpandGlyphNameRanges(lines, result, false));
    EXPECT_EQ(result.size(), 10000u);
}

TEST(GlyphNameRanges, Analyses) {
    const TLoopInfo hex = AnalyseGlyphNameRange("u0041.alt", "u00FF.alt");
    EXPECT_EQ(hex.vLoopType, ltHex);
    EXPECT_EQ(hex.vLength, 4);
    EXPECT_EQ(hex.vBefore, "u");
    EXPECT_EQ(hex.vAfter, ".alt");
    EXPECT_EQ(hex.vFirst, 0x41);
    EXPECT_EQ(hex.vLast, 0xFF);
    EXPECT_EQ(AnalyseGlyphNameRange("$0041", "$0042").vBefore, "$");
    // The upper end lies past 0x10FFFF, the last Unicode code point, so there is no range at all.
    EXPECT_EQ(AnalyseGlyphNameRange("u10FFFE", "u110000").vLoopType, ltNone);
    EXPECT_EQ(AnalyseGlyphNameRange("a", "").vLoopType, ltNone);
    EXPECT_EQ(AnalyseGlyphNameRange("zero", "zero").vLoopType, ltDigit);
    // Digit words must match in case; "Zero" is not "zero".
    EXPECT_EQ(AnalyseGlyphNameRange("Zero", "one").vLoopType, ltNone);
    const TLoopInfo number = AnalyseGlyphNameRange("007.sc", "012.sc");
    EXPECT_EQ(number.vLoopType, ltNumber);
    // The number is padded to the width of the ends, so 9 becomes "009" before the suffix is
    // added.
    EXPECT_EQ(number.Name(9), "009.sc");
}

// A range needs at least three names in a row, so "a b" stays as it is, and so do "eight nine",
// since "ten" is no digit. Names with a blank, a quote or a hyphen are quoted, with inner quotes
// doubled, and an empty name becomes a pair of quotes. A definition such as "f_i=f+i" stays bare.
TEST(GlyphNameRanges, Compresses) {
    struct Case {
        std::vector<std::string> names;
        const char* text;
    } cases[] = {
        {{"a", "b", "c", "e"}, "a-c e"},
        {{"a", "b"}, "a b"},
        {{"a b", "x\"y", "a-b", ""}, "\"a b\" \"x\"\"y\" \"a-b\" \"\""},
        {{"uni0041", "uni0042", "uni0043", "uni0044", "A.sc", "B.sc", "C.sc"}, "uni0041-uni0044 A.sc-C.sc"},
        {{"u0FFE", "u0FFF", "u1000", "u1001"}, "u0FFE-u1001"},
        {{"eight", "nine", "ten"}, "eight nine ten"},
        {{"08", "09", "10", "f_i=f+i"}, "08-10 f_i=f+i"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompressGlyphNameRanges(c.names), c.text) << Joined(c.names);
}

TEST(GlyphNameRanges, CompressedTextExpandsBack) {
    std::vector<std::string> names;
    EXPECT_TRUE(ExpandGlyphNameRanges(
        {"a-z A.sc-Z.sc zero-nine uni0100-uni017F \"x y\" u1F600-u1F64F 001-120"}, names, true));
    // The input is already in its shortest form and expands to 391 names, far below the limit of
    // 10000, so nothing is cut and the text must come back unchanged.
    const std::string text = CompressGlyphNameRanges(names);
    EXPECT_EQ(text, "a-z A.sc-Z.sc zero-nine uni0100-uni017F \"x y\" u1F600-u1F64F 001-120");
    std::vector<std::string> again;
    EXPECT_TRUE(ExpandGlyphNameRanges({text}, again, true));
    EXPECT_EQ(again, names);
}

} // namespace
