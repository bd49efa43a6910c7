// The character selection text: parsing, printing and the four errors.
#include "fontengine/base/numberformats.h"
#include "fontengine/charmap/characterunit.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// Checks how selection text becomes a list of code points and how the list is printed, reduced and
// compared. Parsing and printing depend on a display mode shared by the whole process, so the
// tests with numeric text first create a TDecimalMode, which sets mode 0 and puts the old mode
// back when the test ends, even on an early exit.
struct TDecimalMode {
    // Initialized before the constructor body runs, so it holds the mode from before the change.
    uint8_t fOld = DisplayMode();
    TDecimalMode() { SetDisplayMode(0); }
    ~TDecimalMode() { SetDisplayMode(fOld); }
};

TEST(CharacterSelection, ParsesAndPrints) {
    TDecimalMode decimal;
    struct TCase {
        const char* Text;
        std::vector<int32_t> Values;
        const char* Printed;
    } cases[] = {{"", {}, ""},
                 {"   ", {}, ""},
                 {"65-67, 70", {65, 66, 67, 70}, "65-67, 70"},
                 {"65 66", {65, 66}, "65, 66"}, // two neighbours print as a pair
                 {"0x41-0x43", {65, 66, 67}, "65-67"},
                 {"$20,$21", {32, 33}, "32, 33"},
                 {"70-70", {70}, "70"}};
    for (const auto& c : cases) {
        TCharacterSelection selection;
        selection.AssignCharactersEx(c.Text);
        EXPECT_EQ(std::vector<int32_t>(selection.begin(), selection.end()), c.Values) << c.Text;
        // Printing does not keep the input's form: hexadecimal comes back as decimal, and only
        // runs of three or more become a range.
        EXPECT_EQ(selection.ToStringEx(), c.Printed) << c.Text;
    }
}

// The texts are compared in full, including the quoted part. In "65 - 67" the space has already
// ended the number, so the dash is the unexpected character. 1114112 is 0x110000, one past the
// last Unicode code point.
TEST(CharacterSelection, RaisesTheFourErrors) {
    TDecimalMode decimal;
    struct TCase {
        const char* Text;
        const char* Message;
    } cases[] = {{"65 - 67", "Unexpected character [-] near [- 67]."},
                 {"67-65", "Invalid end of range [67-65]."},
                 {"65,", "Unexpected end of content [65,]."},
                 {"$", "Unexpected content [$]."},
                 {"1114112", "Unexpected content [1114112]."},
                 {"65;66", "Unexpected character [;] near [65;66]."}};
    for (const auto& c : cases) {
        TCharacterSelection selection;
        try {
            selection.AssignCharactersEx(c.Text);
            // Reached only if the text was accepted without raising.
            ADD_FAILURE() << c.Text;
        } catch (const ECharacterSelectionException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(CharacterSelection, DuplicatesStringsAndCodePoints) {
    TCharacterSelection selection{3, 1, 3, 2, 1};
    // Returns how many values were removed; the first of each stays in place, so 3, 1, 3, 2, 1
    // becomes 3, 1, 2.
    EXPECT_EQ(selection.RemoveDuplicates(), 2);
    EXPECT_EQ(std::vector<int32_t>(selection.begin(), selection.end()), (std::vector<int32_t>{3, 1, 2}));
    TCharacterSelection other{2, 3, 1};
    // The same values in another order still match.
    EXPECT_TRUE(selection.MatchesEx(other));
    // The space is dropped, and the four UTF-8 bytes become one code point.
    selection.AssignStringEx("a b\xF0\x9F\x98\x80", false);
    EXPECT_EQ(std::vector<int32_t>(selection.begin(), selection.end()),
              (std::vector<int32_t>{0x61, 0x62, 0x1F600}));
    EXPECT_EQ(UCS4CharToString(0x1F600, false), "\xF0\x9F\x98\x80");
    // With the flag set, 0xF041 gives the character 0x41, its value less 0xF000.
    EXPECT_EQ(UCS4CharToString(0xF041, true), "A");
    EXPECT_EQ(UCS4CharToString(0x41, true), "");
    EXPECT_EQ(UCS4CharToString(-1, false), " ");
}

} // namespace
