#include "foundation/exceptions.h"
#include "foundation/strings.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(Format, ProducesTheSystemFormatterTexts) {
    struct Case {
        const char* format;
        TVarRecs args;
        const char* expected;
    } cases[] = {
        {"%d", {42}, "42"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.4d", {-7}, "-0007"},
        {"%x", {255}, "FF"},
        {"0x%.4x", {300}, "0x012C"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%s and %s", {"a", std::string("b")}, "a and b"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%.*f", {0, 1.5}, "2"},
        {"%.*f", {0, 2.5}, "3"},
        {"%.2f", {0.125}, "0.13"},
        {"%f", {-3.0}, "-3.00"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%g", {1e20}, "1E20"},
        {"100%%", {}, "100%"},
        {"%*d", {4, 7}, "   7"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, MismatchedArgumentsRaiseConvertErrorAndSafeFormatReportsThem) {
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
    EXPECT_THROW(Format("%f", {1}), EConvertError);
    EXPECT_EQ(SafeFormat("%d", {"text"}),
              "Format raised an EConvertError exception for %d Message: Format '%d' invalid or incompatible "
              "with argument");
    EXPECT_EQ(SafeFormat("%d %d", {1}),
              "Format raised an EConvertError exception for %d %d Message: No argument for format '%d'");
}

TEST(Utf, ConvertsBothWaysAndCountsUtf16Units) {
    std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // A é € 😀
    std::u16string w = Utf8ToUtf16(text);
    EXPECT_EQ(w.size(), 5u);
    EXPECT_EQ(Utf16ToUtf8(w), text);
    EXPECT_EQ(Utf16Length(text), 5u);
    EXPECT_EQ(Utf16Left(text, 4), "A\xC3\xA9\xE2\x82\xAC"); // the pair is not split
    EXPECT_EQ(Utf16LEBytesToUtf8(Utf8ToUtf16LEBytes(text).data(), 10), text);
    EXPECT_EQ(Utf8ToUtf16("\xFF"), u"\xFFFD");
}

TEST(Replace, HonoursFlags) {
    EXPECT_EQ(Replace("aaa", "a", "b", 0), "baa");
    EXPECT_EQ(Replace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
    EXPECT_EQ(Replace("hello world", "WORLD", "there", rfIgnoreCase), "hello there");
    EXPECT_EQ(Replace("abc", "", "x", rfReplaceAll), "abc");
    std::string s = "abc";
    CapitaliseFirst(s);
    EXPECT_EQ(s, "Abc");
}
