// Code-page conversion through iconv.
#include "platform/codepage.h"

#include <gtest/gtest.h>

using platform::CodePageToUtf8;

TEST(CodePage, ConvertsWindowsAndMacintoshPages) {
    struct Case {
        unsigned codePage;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {10000, "\x8A", "\xC3\xA4"}, // Mac Roman a with diaeresis
        {10000, "\xA9", "\xC2\xA9"},
        {932, "\x82\xA0", "\xE3\x81\x82"},                     // hiragana a
        {936, "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"}, // ni hao
        {949, "\xB0\xA1", "\xEA\xB0\x80"},                     // hangul ga
        {950, "\xA4\xA4", "\xE4\xB8\xAD"},                     // zhong
        {10001, "\x82\xA0", "\xE3\x81\x82"},
        {10002, "\xA4\xA4", "\xE4\xB8\xAD"},
        {10003, "\xB0\xA1", "\xEA\xB0\x80"},
        {1252, "", ""},
    };
    for (const Case& c : cases) {
        auto text = CodePageToUtf8(c.bytes, c.codePage);
        ASSERT_TRUE(text.has_value()) << c.codePage;
        EXPECT_EQ(*text, c.utf8) << c.codePage;
    }
}

TEST(CodePage, RefusesInvalidSequencesAndUnknownPages) {
    EXPECT_FALSE(CodePageToUtf8("\xFF\xFF", 936).has_value());
    EXPECT_FALSE(CodePageToUtf8("\x82", 932).has_value()); // a lead byte without its trail byte
    EXPECT_FALSE(CodePageToUtf8("abc", 12345).has_value());
    EXPECT_EQ(platform::CodePageIconvName(12345), "");
    // A long text converts whole.
    std::string many(100000, '\xE9');
    EXPECT_EQ(CodePageToUtf8(many, 1252)->size(), 200000u);
}

TEST(CodePage, EncodesOnlyWhatThePageHolds) {
    EXPECT_EQ(platform::Utf8ToCodePage("\xE2\x82\xAC", 1252), std::string("\x80"));
    EXPECT_EQ(platform::Utf8ToCodePage("\xE4\xB8\x80", 936), std::string("\xD2\xBB")); // U+4E00
    // No question mark stands in for a character the page lacks.
    EXPECT_FALSE(platform::Utf8ToCodePage("\xE4\xB8\x80", 1252).has_value());
    EXPECT_FALSE(platform::Utf8ToCodePage("abc", 12345).has_value());
}
