/*
 * Checks the text lines that describe the advance width deltas of an HVAR table, one per glyph and
 * master. The fixture sets up two axes, a master per location and a glyph list. One test has a
 * Python script build the table and compute the deltas with fontTools, then compares line by line.
 * The others load a stored table, change single bytes or cut it short, and look at the resulting
 * lines or error messages.
 */
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/hvardiagnostics.h"
#include "fontengine/variations/variationaxes.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>

using namespace fontengine;
using vartest::B32;

namespace {

// Each entry is used twice, parsed into a master's position and passed to the script as one
// argument, so its index is the master number in both. The first must stay the origin, because it
// becomes the default master.
const std::vector<std::string> cLocations{"0,0", "1,0", "-1,0", "0,1", "0.5,0.5", "0.3,-0.7"};

struct HvarDiagnostics : ::testing::Test {
    TVariationAxes axes;
    // Built from axes, which therefore has to be declared first.
    TFontMasters masters{axes};
    std::vector<std::string> glyphs{".notdef", "A", "B"};

    HvarDiagnostics() {
        for (const char* tag : {"wght", "wdth"})
            axes.AddVariationAxis().AxisTag = tag;
        for (size_t i = 0; i < cLocations.size(); ++i) {
            std::istringstream text(cLocations[i]);
            double x = 0, y = 0;
            char comma = 0;
            // "0.3,-0.7" gives x = 0.3 and y = -0.7, wght first, in the order the axes were added.
            text >> x >> comma >> y;
            TFontMaster& master = i == 0 ? masters.AddDefault() : masters.AddMaster(TVarTuple{x, y});
            master.SetName("m" + std::to_string(i));
        }
    }

    std::vector<std::string> Describe(const std::string& aBytes) {
        TMemoryStream stream(aBytes);
        // The glyph list is read at the time of the call, so a test may replace it beforehand.
        return DescribeHVARAdvanceDeltas(stream, masters, glyphs);
    }

    // fontTools' deltas as our lines, and the HVAR table it wrote.
    std::vector<std::string> FontTools(const std::string& aKind, std::string& aTable) {
        // The process id keeps test processes that run at the same time out of each other's files.
        const auto dir = std::filesystem::temp_directory_path() / ("hvar-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string file = (dir / "hvar.bin").string();
        std::string command = std::string(PYTHON3 " " FONTENGINE_VARIATIONS_DIR "/tests/hvar_fonttools.py ") +
                              vartest::FixturePath() + " " + file + " " + aKind;
        for (const std::string& location : cLocations)
            command += " " + location;
        const std::vector<std::string> printed = testutil::RunShellLines(command);
        // The table has to be read before the directory is removed.
        aTable = charmaptest::ReadFile(file);
        std::filesystem::remove_all(dir);
        // Printed per location, then glyph; ours per glyph, then master.
        std::vector<std::string> lines(printed.size());
        for (const std::string& line : printed) {
            std::istringstream fields(line);
            std::string name;
            size_t location = 0;
            double delta = 0;
            fields >> name >> location >> delta;
            const size_t glyph = size_t(std::find(glyphs.begin(), glyphs.end(), name) - glyphs.begin());
            // Glyph B (2) at location 5 lands on 2 * 6 + 5 = 17. An unknown name gets index 3, so
            // at least 18, which is past the end when 18 lines were printed.
            const size_t at = glyph * cLocations.size() + location;
            if (at >= lines.size()) return {"unexpected line: " + line};
            // Under the default rounding mode nearbyint takes ties to even, so 2.5 becomes 2.
            lines[at] = "Advance width delta for master m" + std::to_string(location) + " (" + name +
                        ") is " + std::to_string(int(std::nearbyint(delta)));
        }
        return lines;
    }
};

TEST_F(HvarDiagnostics, DeltasEqualFontTools) {
    ASSERT_TRUE(vartest::HaveFontTools());
    for (const char* kind : {"unmapped", "mapped"}) {
        SCOPED_TRACE(kind);
        std::string table;
        // This call also fills the table that Describe reads below.
        std::vector<std::string> expected = FontTools(kind, table);
        ASSERT_EQ(expected.size(), glyphs.size() * cLocations.size());
        // Without a mapping, one extra line precedes the deltas.
        if (std::string(kind) == "unmapped")
            expected.insert(expected.begin(), "Advance width -> mapping table is not provided!");
        EXPECT_EQ(Describe(table), expected);
    }
}

TEST_F(HvarDiagnostics, FirstTenGlyphsOnly) {
    glyphs.clear();
    for (int i = 0; i < 14; ++i)
        glyphs.push_back("g" + std::to_string(i));
    const std::string table =
        charmaptest::ReadFile(FONTENGINE_VARIATIONS_DIR "/fuzz/corpus/hvar-table-mapped.bin");
    const std::vector<std::string> lines = Describe(table);
    ASSERT_EQ(lines.size(), 10 * cLocations.size());
    // Glyphs beyond the three-entry map read its last entry, as glyph 2 does.
    EXPECT_EQ(lines.back().substr(0, 40), "Advance width delta for master m5 (g9) i");
    EXPECT_EQ(lines.back().substr(lines.back().rfind(' ')), lines[17].substr(lines[17].rfind(' ')));
}

TEST_F(HvarDiagnostics, BadTablesRaise) {
    const std::string table =
        charmaptest::ReadFile(FONTENGINE_VARIATIONS_DIR "/fuzz/corpus/hvar-table-mapped.bin");
    // The mapping starts at 0x88: format, entry format, a two-byte count and three one-byte
    // entries make 7 bytes, ending at 0x8F.
    ASSERT_EQ(table.size(), 0x8Fu); // the mapping's three entries end the table
    const auto message = [&](const std::string& aBytes) -> std::string {
        try {
            Describe(aBytes);
        } catch (const FontException& e) {
            return e.what();
        }
        return "no error";
    };
    std::string version = table;
    // The major version is a big-endian word, so its low byte is at index 1.
    version[1] = 2;
    EXPECT_EQ(message(version), "Unknown HVAR table version (2.0)");
    std::string mapping = table;
    // Bytes 8 to 11 hold the offset of the advance mapping. An offset equal to the size is the
    // smallest one that points past the last byte.
    mapping.replace(8, 4, B32(uint32_t(table.size())));
    EXPECT_EQ(message(mapping),
              "HVAR advance-width mapping offset " + std::to_string(table.size()) + " lies beyond its table");
    std::string outside = table;
    // The last byte is the entry of glyph 2. 0x0F splits into two outer and two inner bits, hence
    // 3:3 in the message.
    outside[outside.size() - 1] = char(0x0F); // outer 3 of a store of one subtable
    EXPECT_EQ(message(outside), "HVAR delta set 3:3 of glyph 2 lies outside its item variation store");
    std::string format = table;
    format[0x88] = 2;
    EXPECT_EQ(message(format), "Unknown HVAR mapping format 2");
    // Every cut of the table loses some of the mapping or the store it needs.
    for (size_t length = 0; length < table.size(); ++length)
        EXPECT_THROW(Describe(table.substr(0, length)), FontException) << length;
    // The same masters and glyphs on a table that maps every glyph to "no variation".
    // (format 0, 16 inner bits in 4 bytes, one entry 0xFFFFFFFF).
    const std::string none = table.substr(0, 0x88) + std::string("\x00\x3F\x00\x01\xFF\xFF\xFF\xFF", 8);
    for (const std::string& line : Describe(none))
        EXPECT_EQ(line.substr(line.size() - 6), ") is 0");
}

} // namespace
