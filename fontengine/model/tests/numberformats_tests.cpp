/*
 * Checks the text forms of numbers: code points to and from hexadecimal, and floating-point values
 * to decimal text.
 */
#include "fontengine/base/numberformats.h"

#include <gtest/gtest.h>

using namespace fontengine;

TEST(NumberFormats, CodePointsInTheDollarForm) {
    const std::pair<int64_t, const char*> values[] = {{0, "$00"},  {255, "$FF"},     {256, "$0100"},
                                                      {65, "$41"}, {65024, "$FE00"}, {128512, "$1F600"}};
    for (auto [code, text] : values)
        EXPECT_EQ(FormatValue(code), text);
    EXPECT_EQ(FormatValueRange(65, 66), "$41, $42");
    EXPECT_EQ(FormatValueRange(65, 90), "$41-$5A");
    // Both ends take the width of the longer one: 260 needs four digits, so 250 becomes $00FA.
    EXPECT_EQ(FormatValueRange(250, 260), "$00FA-$0104");
}

TEST(NumberFormats, ParsesAndFormatsWithoutTheLocale) {
    // Hexadecimal needs a prefix, so plain 41 is decimal; text that is no number gives -1.
    const std::pair<const char*, int32_t> parsed[] = {
        {" $41 ", 65}, {"0x41", 65}, {"41", 41}, {"x", -1}, {"", -1}};
    for (auto [text, value] : parsed)
        EXPECT_EQ(ParseValue(text), value) << text;
    EXPECT_EQ(FormatFloatValue(-0.25, false), "-0.25");
    EXPECT_EQ(FormatFloatValue(2.999, false), "3");
    EXPECT_EQ(FormatFloatValue(1.234567, true), "1.23457");
    EXPECT_EQ(FormatFloatValue(12, true), "12");
}
