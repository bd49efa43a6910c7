#include "foundation/bytes.h"
#include "foundation/hexutils.h"
#include "foundation/mapping.h"
#include "foundation/time.h"
#include "foundation/urlencode.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(DurationText, ReplacesTotalsAndRemaindersInOrder) {
    const char* longForm = "%d days, %h hour(s), %m minute(s), %s second(s)";
    struct Case {
        const char* format;
        uint64_t seconds;
        const char* expected;
    } cases[] = {
        {longForm, 90061, "1 days, 1 hour(s), 1 minute(s), 1 second(s)"},
        {longForm, 0, "0 days, 0 hour(s), 0 minute(s), 0 second(s)"},
        {"%SS", 5, "05"},
        {"%S", 5, "5"},
        {"%SS|%ss|%S|%s", 125, "125|05|125|5"},
        {"%MM:%mm:%M:%m", 3 * 3600 + 7 * 60, "187:07:187:7"},
        {"%HH %hh %H %h", 50 * 3600, "50 02 50 2"},
        {"%DD %dd %D %d", 400ull * 86400, "400 35 400 35"},
        {"%YY %yy %Y %y", 800ull * 365 * 86400, "800 70 800 70"},
        {"%hh:%mm:%ss", 3661, "01:01:01"},
        {"no tokens", 7, "no tokens"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.format, c.seconds), c.expected) << c.format;
    EXPECT_NE(FormatUptime("%S"), "%S");
}

TEST(ByteSizeText, UsesWholeUnitsOfTheLargestFittingSize) {
    struct Case {
        uint64_t value;
        const char* expected;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {2, "2 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1 MB"},
        {1073741824, "1 GB"},
        {5368709120, "5 GB"},
        {1099511627776, "1024 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatByteSize(c.value), c.expected) << c.value;
}

TEST(UnitPrefixText, ChoosesTheLargestUnitOfTheSystem) {
    struct Case {
        uint64_t value;
        int system;
        int digits;
        const char* expected;
    } cases[] = {
        {17179869184ull, busBinary, 2, "16.00 Gi"},
        {0, busBinary, 2, "0 "},
        {1023, busBinary, 2, "1023 "},
        {1536, busBinaryShort, 2, "1.50 K"},
        {1500, busDecimal, 1, "1.5 k"},
        {999999, busDecimal, 0, "1000 k"},
        {1000000, busDecimal, 3, "1.000 M"},
        {1152921504606846976ull, busBinary, 1, "1.0 Ei"},
        {UINT64_MAX, busDecimal, 2, "18.45 E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeWithUnitPrefix(c.value, c.system, c.digits), c.expected) << c.value;

    EXPECT_EQ(FormatWithUnitPrefix("%.*f %sB", 1536, 2, busBinaryShort), "1.50 KB");
    EXPECT_EQ(FormatWithUnitPrefix("%.*f %sB", 123, 2, busBinaryShort), "123 B");
    EXPECT_EQ(FormatWithUnitPrefix("%.*f %sB", 512, 2, busBinaryShort), "512 B");
    EXPECT_EQ(FormatWithUnitPrefix("%.*f %sB", 3 * 1048576, 1, busBinary), "3.0 MiB");
    EXPECT_EQ(FormatWithUnitPrefix("%s", 5, 0, 0).rfind("Format raised", 0), 0u)
        << "a bad format never raises";
}

TEST(NumberText, DecimalOrHexadecimalByWidth) {
    struct Case {
        int64_t value;
        bool hex;
        const char* expected;
    } cases[] = {
        {233, false, "233"}, {-5, false, "-5"},     {0xE9, true, "0xE9"},     {5, true, "0x05"},
        {255, true, "0xFF"}, {256, true, "0x0100"}, {0x20AC, true, "0x20AC"}, {0x1F600, true, "0x1F600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatHexOrDecimal(c.value, c.hex), c.expected) << c.value;
}

TEST(UnicodeMapping, ClassifiesByGeneralCategory) {
    TUnicodeMapping m;
    EXPECT_EQ(m.UnicodeValue, 0);
    EXPECT_EQ(m.GeneralCategory, gcUppercaseLetter) << "created zero-filled";
    const TGeneralCategory positive[] = {gcUppercaseLetter,    gcLowercaseLetter,  gcTitlecaseLetter,
                                         gcOtherLetter,        gcSpacingMark,      gcDecimalNumber,
                                         gcLetterNumber,       gcOtherNumber,      gcConnectorPunctuation,
                                         gcDashPunctuation,    gcOpenPunctuation,  gcClosePunctuation,
                                         gcInitialPunctuation, gcFinalPunctuation, gcMathSymbol,
                                         gcCurrencySymbol,     gcOtherSymbol,      gcSpaceSeparator};
    for (int c = gcUppercaseLetter; c <= gcUnassigned; ++c) {
        m.GeneralCategory = TGeneralCategory(c);
        bool expected = std::find(std::begin(positive), std::end(positive), c) != std::end(positive);
        EXPECT_EQ(m.RequiresPositiveAW(), expected) << c;
        EXPECT_EQ(m.RequiresZeroAW(), c == gcNonspacingMark) << c;
        EXPECT_EQ(m.IsControl(), c == gcControl) << c;
        EXPECT_EQ(m.IsLowerCase(), c == gcLowercaseLetter) << c;
    }
    EXPECT_EQ(int(gcUnassigned), 29);
    EXPECT_EQ(int(bcPopDirectionalIsolate), 23);
    EXPECT_EQ(int(dtCompatibility), 17);
}

TEST(URLEncode, EncodesReservedAndNonAsciiBytes) {
    EXPECT_EQ(URLEncode("abc-XYZ_0.9"), "abc-XYZ_0.9");
    EXPECT_EQ(URLEncode("a b&c=d/e?f#g%"), "a%20b%26c%3Dd%2Fe%3Ff%23g%25");
    EXPECT_EQ(URLEncode("\"\\`!$'()*+,:;<>@[]^{|}~"),
              "%22%5C%60%21%24%27%28%29%2A%2B%2C%3A%3B%3C%3E%40%5B%5D%5E%7B%7C%7D%7E");
    EXPECT_EQ(URLEncode("\xC3\xA9\n"), "%C3%A9%0A");
    EXPECT_EQ(URLEncode(""), "");
}
