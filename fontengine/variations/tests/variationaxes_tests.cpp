/*
 * Checks the conversions between user, design and normalised axis values, the avar segment maps
 * and mapping strings behind them, and the list of axes with its indexes, names and project
 * stream. A value goes from user to design space through the axis value maps and from there to the
 * normalised range around the default. Most tests build their axes by hand with AddAxis and feed
 * them bytes from SegmentMap. The last one reads the fixture font's fvar and avar tables and
 * compares the results with fontTools.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/variations/fontmasters.h"
#include "fontengine/variations/variationaxes.h"
#include "vartestutil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace fontengine;
using namespace vartest;

namespace {

TVariationAxis& AddAxis(TVariationAxes& aAxes, const TTag& aTag, double aMin, double aDef, double aMax) {
    TVariationAxis& axis = aAxes.AddVariationAxis();
    axis.AxisTag = aTag;
    axis.minValue = aMin, axis.defaultValue = aDef, axis.maxValue = aMax;
    return axis;
}

std::string SegmentMap(const std::vector<std::pair<double, double>>& aPairs) {
    std::string bytes = B16(uint32_t(aPairs.size()));
    for (auto [from, to] : aPairs)
        bytes += F2(from) + F2(to);
    return bytes;
}

// The avar segment maps of the fixture, read as the importer reads them.
void ReadFixtureAxes(TVariationAxes& aAxes) {
    const std::string fvar = FixtureTable("fvar"), avar = FixtureTable("avar");
    // The fvar header gives the start, number and size of the axis records. Stepping by the stored
    // size keeps the loop right for records longer than the fields read here.
    const uint32_t offset = Be(fvar, 4, 2), count = Be(fvar, 8, 2), size = Be(fvar, 10, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = offset + i * size;
        TVariationAxis& axis = aAxes.AddVariationAxis();
        axis.AxisTag = fvar.substr(at, 4);
        // Limits are signed 16.16 numbers. The cast to int32_t must come before the division, or
        // negative limits would turn into large positive ones.
        axis.minValue = int32_t(Be(fvar, at + 4, 4)) / 65536.0;
        axis.defaultValue = int32_t(Be(fvar, at + 8, 4)) / 65536.0;
        axis.maxValue = int32_t(Be(fvar, at + 12, 4)) / 65536.0;
    }
    // The segment maps follow the 8-byte avar header without any offsets, so one stream is shared
    // and the axes must be read in fvar order, each load leaving the stream at the start of the
    // next map.
    TMemoryStream stream(avar.substr(8));
    for (int i = 0; i < aAxes.Count(); ++i)
        aAxes.Get(i).LoadValueMapsFromStream(stream);
}

} // namespace

TEST(AxisValueMaps, WalkBothColumnsWithoutClampingOutsideTheMap) {
    TAxisValueMaps maps;
    EXPECT_EQ(maps.FromTo(7), 7);
    // A single point defines no segment, so values still pass through unchanged.
    maps.AddMap(100, 100);
    EXPECT_EQ(maps.FromTo(7), 7);
    maps.AddMap(250, 325);
    maps.AddMap(400, 400);
    maps.AddMap(900, 900);
    // Between two points the value is interpolated: 175 is halfway from 100 to 250, so it maps
    // halfway from 100 to 325, to 212.5. 300 is a third of the way from 250 to 400, giving 325 +
    // 25 = 350.
    const struct {
        double user, design;
    } cases[] = {{100, 100}, {175, 212.5}, {250, 325}, {300, 350}, {650, 650}, {900, 900}};
    for (auto c : cases) {
        EXPECT_DOUBLE_EQ(maps.FromTo(c.user), c.design) << c.user;
        EXPECT_DOUBLE_EQ(maps.ToFrom(c.design), c.user) << c.design;
    }
    EXPECT_EQ(maps.FromTo(50), 50);
    EXPECT_EQ(maps.FromTo(1000), 1000);
    EXPECT_TRUE(maps.NonLinear());
}

TEST(VariationAxis, AvarMapOnAWeightAxisKeepsItsPointAndWritesTheSameBytes) {
    TVariationAxes axes;
    TVariationAxis& wght = AddAxis(axes, "wght", 100, 400, 900);
    // The bend at -0.5 becomes user value 400 - 0.5 * 300 = 250, and its target -0.25 becomes
    // design value 400 - 0.25 * 300 = 325.
    const std::string bytes = SegmentMap({{-1, -1}, {-0.5, -0.25}, {0, 0}, {1, 1}});
    TMemoryStream in(bytes);
    wght.LoadValueMapsFromStream(in);
    EXPECT_EQ(wght.GetMappingsString(), "100 100, 250 325, 400 400, 900 900");
    EXPECT_TRUE(wght.HasAxisValueMaps());
    // The way back passes through both steps: 250 maps to 325, and (325 - 400) / 300 = -0.25.
    EXPECT_DOUBLE_EQ(wght.UserToNormalized(250), -0.25);
    EXPECT_DOUBLE_EQ(wght.NormalizedToUser(-0.25), 250);
    TMemoryStream out;
    wght.SaveValueMapsToStream(out);
    EXPECT_EQ(out.AsBytes(), bytes);
}

TEST(VariationAxis, MalformedSegmentMapsAreDroppedOrLoseTheirBadEntries) {
    // An empty mapping text means that the map was dropped. In the out-of-order case, 0.5 and 0.75
    // become 400 + 250 = 650 and 400 + 375 = 775. In the equal-values case, the second 250 is
    // raised slightly to 250.0002, so that the design column keeps increasing and can be searched
    // backwards.
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> pairs;
        const char* mappings;
    } cases[] = {
        {"three obligatory points only", {{-1, -1}, {0, 0}, {1, 1}}, ""},
        {"first point not -1", {{-0.9, -1}, {0, 0}, {0.5, 0.7}, {1, 1}}, ""},
        {"no zero point", {{-1, -1}, {-0.5, -0.2}, {0.5, 0.7}, {1, 1}}, ""},
        {"entry out of order is skipped",
         {{-1, -1}, {0, 0}, {-0.5, 0.5}, {0.5, 0.75}, {1, 1}},
         "100 100, 400 400, 650 775, 900 900"},
        {"equal design values stay increasing",
         {{-1, -1}, {-0.5, -0.5}, {-0.25, -0.5}, {0, 0}, {1, 1}},
         "100 100, 250 250, 325 250.0002, 400 400, 900 900"},
        {"truncated record", {{-1, -1}, {-0.5, -0.25}}, ""},
    };
    for (const auto& c : cases) {
        TVariationAxes axes;
        TVariationAxis& axis = AddAxis(axes, "wght", 100, 400, 900);
        std::string bytes = SegmentMap(c.pairs);
        // The count is replaced by 4 while two pairs follow, so the stream ends in the middle of
        // the map.
        if (std::string(c.name) == "truncated record") bytes = B16(4) + bytes.substr(2);
        TMemoryStream in(bytes);
        axis.LoadValueMapsFromStream(in);
        EXPECT_EQ(axis.GetMappingsString(), c.mappings) << c.name;
    }
    TVariationAxes axes;
    TVariationAxis& linear = AddAxis(axes, "wght", 100, 400, 900);
    TMemoryStream out;
    // An axis without maps still writes a count of zero, since its place in the table may not be
    // left out.
    linear.SaveValueMapsToStream(out);
    EXPECT_EQ(out.AsBytes(), B16(0));
}

TEST(VariationAxis, NormalisationOfFlatAndOneSidedAxes) {
    // Each side of the default is divided by its own span: 1000 on 100, 400, 900 gives 600 / 500 =
    // 1.2. If one side has no span, the other one is used, and if neither has, the result is 0.
    const struct {
        double min, def, max, value;
        bool extrapolate;
        double normalized, design;
    } cases[] = {
        // value -> normalised, and normalised value -> design space (with or without extrapolation)
        {400, 400, 400, 900, false, 0, 400},
        {400, 400, 400, 100, true, 0, 400},
        {100, 100, 900, 50, false, -0.0625, 100}, // below a default at the minimum: the upper span
        {100, 100, 900, 50, true, -0.0625, 50},
        {100, 400, 900, 1000, false, 1.2, 900},
        {100, 400, 900, 1000, true, 1.2, 1000},
        {100, 900, 900, 1000, false, 0.125, 900}, // above a default at the maximum: the lower span
        {100, 900, 900, 1000, true, 0.125, 1000},
    };
    for (const auto& c : cases) {
        TVariationAxes axes;
        TVariationAxis& axis = AddAxis(axes, "wght", c.min, c.def, c.max);
        // Normalising does not clamp. It is the way back that holds the value at the axis limits
        // unless extrapolation is on. On the flat axis the original value is lost, and the default
        // 400 comes back in both modes.
        const double n = axis.DesignSpaceToNormalized(c.value);
        EXPECT_DOUBLE_EQ(n, c.normalized) << c.min << " " << c.def << " " << c.max << " " << c.value;
        EXPECT_DOUBLE_EQ(axis.NormalizedToDesignSpace(n, c.extrapolate), c.design)
            << c.min << " " << c.def << " " << c.max << " " << c.value << " " << c.extrapolate;
    }
}

TEST(VariationAxis, MappingsStringReadsBackUnderACommaDecimalLocale) {
    // The system's locale data may lack a comma locale; compile one for this process.
    const auto dir = std::filesystem::temp_directory_path() / ("varloc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string compile =
        "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " 2>/dev/null";
    // localedef can return an error status and still have written the locale, so the test is
    // skipped only if the output is absent too.
    if (std::system(compile.c_str()) != 0 && !std::filesystem::exists(dir / "de_DE.UTF-8")) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no de_DE locale source to compile";
    }
    // The text is copied because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Both variables must be set before setlocale runs with an empty name, which is when the C
    // library looks at them.
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    // Under a comma locale strtod stops at the point and returns 1. Without this check the test
    // could pass in a locale that proves nothing.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale reads a comma";

    TVariationAxes axes;
    TVariationAxis& axis = AddAxis(axes, "wght", 100, 400, 900);
    axis.SetMappingsString("100 100, 400 380, 900 900");
    EXPECT_EQ(axis.GetMappingsString(), "100 100, 400 380, 900 900");
    axis.SetMappingsString("100 100, 250.5 300.25, 900 900");
    EXPECT_EQ(axis.GetMappingsString(), "100 100, 250.5 300.25, 900 900");
    // A bad part rejects the whole text.
    for (const char* bad : {"100 100, x", "100 100, 400", "100,5 100", "100 100;400 400"}) {
        axis.SetMappingsString(bad);
        EXPECT_EQ(axis.GetMappingsString(), "100 100, 250.5 300.25, 900 900") << bad;
    }
    axis.SetMappingsString("");
    EXPECT_EQ(axis.GetMappingsString(), "");

    // Locale and environment belong to the whole process, so they are put back for the tests that
    // run afterwards.
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
}

TEST(VariationAxes, TagsIdsOrderingAndDisplayNames) {
    TVariationAxes axes;
    AddAxis(axes, "wght", 100, 400, 900);
    AddAxis(axes, "ital", 0, 0, 1).axisUsed = false;
    AddAxis(axes, "wdt", 50, 100, 200);
    // Location indexes count the used axes alone: the unused "ital" gets -1 and the axis after it
    // gets 1, not 2.
    axes.RebuildIds();
    EXPECT_EQ(axes.Get(0).LocationIndex(), 0);
    EXPECT_EQ(axes.Get(1).LocationIndex(), -1);
    EXPECT_EQ(axes.Get(2).LocationIndex(), 1);
    // A new axis takes the number of axes before it as its ordering.
    EXPECT_EQ(axes.AddVariationAxis().axisOrdering, 3);
    // A tag is four characters long: "wghtX" is cut to "wght", and a shorter tag matches its own
    // text, not the start of a longer one.
    EXPECT_EQ(axes.IndexByTag("wghtX"), 0);
    EXPECT_EQ(axes.IndexByTag("wdt"), 2);
    EXPECT_EQ(axes.IndexByTag("wdth"), -1);
    EXPECT_EQ(axes.IndexByTag("wgh"), -1);

    // Two axes may share one name ID. A name that arrives for it has to reach both, and the result
    // tells whether any axis used the ID.
    axes.Get(0).axisNameID = 256;
    axes.Get(2).axisNameID = 256;
    EXPECT_TRUE(axes.ProcessNaming(1031, 256, "Breite"));
    EXPECT_FALSE(axes.ProcessNaming(1031, 257, "x"));
    EXPECT_EQ(axes.Get(0).Names.NameByLanguage(1031), "Breite");
    EXPECT_EQ(axes.Get(2).Names.NameByLanguage(1031), "Breite");

    TVariationAxes two;
    AddAxis(two, "wght", 100, 400, 900);
    AddAxis(two, "wdth", 50, 100, 200);
    // DisplayName has two overloads: coordinates are shown as they are, while a tuple is
    // normalised and converted first. Here 1 becomes 900, and -0.5 becomes 100 - 0.5 * 50 = 75.
    EXPECT_EQ(two.DisplayName(TVarCoordinates{400, 87.5}), "wght 400 wdth 87.5");
    EXPECT_EQ(two.DisplayName(TVarTuple{1, -0.5}), "wght 900 wdth 75");
    TVarTuple tuple;
    // 250 is halfway from the default 400 down to 100, giving -0.5, and 150 is halfway from 100 up
    // to 200, giving 0.5.
    two.SetTuple(tuple, TVarCoordinates{250, 150});
    EXPECT_EQ(tuple, (TVarTuple{-0.5, 0.5}));
    EXPECT_TRUE(two.IsDefault(TVarCoordinates{400, 100}));
    EXPECT_THROW(two.IsDefault(TVarCoordinates{400}), EArgumentOutOfRangeException);
}

TEST(VariationAxes, ProjectStreamRoundTrip) {
    TVariationAxes axes;
    TVariationAxis& wght = AddAxis(axes, "wght", 100, 400, 900);
    wght.Names.ForceName(1033, "Weight");
    wght.axisHidden = true;
    wght.SetMappingsString("100 100, 250 325, 400 400, 900 900");
    AddAxis(axes, "wdth", 75, 100, 125).axisUsed = false;
    TMemoryStream stream;
    axes.SaveToProjectStream(stream);
    // Reading starts at the stream's position, which is at the end after saving.
    stream.SetPosition(0);
    TVariationAxes back;
    back.LoadFromProjectStream(stream);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Get(0).Names.DefaultName(), "Weight");
    EXPECT_TRUE(back.Get(0).axisHidden);
    EXPECT_EQ(back.Get(0).GetMappingsString(), wght.GetMappingsString());
    // The unused state has to survive the round trip, which shows in the missing location index.
    EXPECT_EQ(back.Get(1).LocationIndex(), -1);
    EXPECT_EQ(back.Get(1).maxValue, 125);

    // The stream ends after these eight bytes, and loading has to stop with a read error, even on
    // a list that already holds axes.
    TMemoryStream hostile(B32(0x02000000) + B32(0xFFFFFF7F));
    EXPECT_THROW(back.LoadFromProjectStream(hostile), foundation::EReadError);
}

TEST(VariationAxes, FixtureNormalisesAsFontToolsDoes) {
    TVariationAxes axes;
    ReadFixtureAxes(axes);
    ASSERT_EQ(axes.Count(), 2);
    TVariationAxis& wght = axes.Get(0);
    EXPECT_EQ(wght.GetMappingsString(), "100 100, 250 325, 400 400, 900 900");
    EXPECT_EQ(axes.Get(1).GetMappingsString(), "");
    EXPECT_DOUBLE_EQ(wght.UserToNormalized(250), -0.25);
    // Here a missing fontTools fails the test rather than skipping it.
    ASSERT_TRUE(HaveFontTools()) << "fontTools is missing";
    const std::vector<double> values = {100, 175, 250, 320, 400, 650, 900};
    std::string arguments = "normalize " + FixturePath() + " wght";
    for (double v : values)
        arguments += " " + std::to_string(v);
    const auto lines = FontTools(arguments);
    // Output lines are matched to the input values by position, so their number has to agree
    // before they are compared.
    ASSERT_EQ(lines.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // fontTools rounds to the F2DOT14 grid on the way.
        EXPECT_NEAR(wght.UserToNormalized(values[i]), std::stod(lines[i]), 1.0 / 16384) << values[i];
    }
}
