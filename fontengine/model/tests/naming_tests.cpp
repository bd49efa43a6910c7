// Subfamily names, the project naming block and the small system helpers.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/model/fontsubfamilynames.h"
#include "fontengine/model/systemhelpers.h"
#include "fontengine/variations/fontglobalmetrics.h"
#include "fontengine/variations/fontnaming.h"
#include "fontengine/variations/vardatatypes.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// The shipped file is keyed by language number, so 0x407 here and 1031 below mean the same record.
TEST(FontSubfamilyNames, ReadsTheShippedFileAndTranslates) {
    TFontSubfamilyNames names;
    names.LoadFromFile(std::string(CORVANE_SOURCE_DIR) + "/fontengine/charmap/data/subfamily2.dat");
    ASSERT_TRUE(names.Exists(0x407));
    EXPECT_EQ(names.TranslateNamingFromEnglish("Bold", 1031), "Fett");
    EXPECT_EQ(names.TranslateNamingToEnglish("Fett", 1031), "Bold");
    // Asking for 1033 gives an empty string, as does the unknown style on the next line; the
    // English word is not handed back as a fallback.
    EXPECT_EQ(names.TranslateNamingFromEnglish("Bold", 1033), "");
    EXPECT_EQ(names.TranslateNamingFromEnglish("Heavy", 1031), "");
    TNameInfoList list;
    list.AddName(0x40C, 2, "Gras");
    // A name already in the list wins, so Gras stays. A known language without one gets a
    // placeholder, not the translated word, and 1033 gets no entry.
    names.AddKnownToNameInfoList("Bold", list);
    EXPECT_EQ(list.FindByLangName(0x40C, 2)->NameString, "Gras");
    EXPECT_EQ(list.FindByLangName(0x407, 2)->NameString, "<Localized>");
    EXPECT_FALSE(list.Exists(1033, 2));
}

TEST(FontSubfamilyNames, LineRules) {
    TFontSubfamilyNames names;
    // A repeated language is ignored; a record cut short keeps the names before it; the last
    // line is never read as a language line.
    names.LoadFromStream("407\nStandard\nKursiv\nFett\nFett Kursiv\n407\nA\nB\nC\nD\n40C\nNormal\n");
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names.TranslateNamingFromEnglish("Regular", 1031), "Standard");
    EXPECT_EQ(names.TranslateNamingFromEnglish("Regular", 0x40C), "Normal");
    // Regular is the first name of a record and Bold the third. The 40C record ends after Normal,
    // so its third place still holds what was read there last.
    EXPECT_EQ(names.TranslateNamingFromEnglish("Bold", 0x40C), "C"); // from the ignored record
    TFontSubfamilyNames none;
    // A file that cannot be opened leaves the list empty and throws nothing.
    none.LoadFromFile("/nonexistent/subfamily2.dat");
    EXPECT_EQ(none.Count(), 0);
}

void WriteText(foundation::TStream& aStream, const std::u16string& aText) {
    WriteUnicodeString(aStream, aText);
}

TEST(FontNaming, VersionsOfTheNamingBlock) {
    for (int version : {1, 6, 7}) {
        foundation::TMemoryStream stream;
        WriteInteger(stream, version);
        // The parts must go out in the order the loader reads them, because the version number
        // decides which are present: custom names from 3, a flag from 4, nineteen extra strings
        // from 2, three more from 7.
        if (version >= 3) {
            TNameInfoList custom;
            custom.AddName(1031, 1, "Familie");
            custom.AddName(1033, 1, "Custom Family");
            custom.SaveToStream(stream);
        }
        if (version >= 4) WriteBoolean(stream, true);
        for (const char16_t* s : {u"Full", u"Family", u"Copyright"})
            WriteText(stream, s);
        // These run from na to ns, as 'a' + 18 is 's'. Checking the first and the last below
        // catches a loader that skips or shifts one.
        if (version >= 2)
            for (int i = 0; i < 19; ++i)
                WriteText(stream, u"n" + std::u16string(1, char16_t('a' + i)));
        if (version >= 7)
            for (const char16_t* s : {u"Light", u"Dark", u"Prefix"})
                WriteText(stream, s);
        stream.SetPosition(0);
        TGlobalMetrics metrics;
        TVarInstance instance;
        TFontNaming naming;
        naming.LoadFromStream(stream, metrics, instance);
        SCOPED_TRACE(version);
        EXPECT_EQ(instance.fNameFullFontName.DefaultName(), "Full");
        EXPECT_EQ(metrics.fNameCopyright.DefaultName(), "Copyright");
        EXPECT_EQ(instance.fNameFontSubfamily.DefaultName(), version >= 2 ? "na" : "");
        EXPECT_EQ(metrics.fNameDescription.DefaultName(), version >= 2 ? "ns" : "");
        EXPECT_EQ(metrics.fNamePaletteBackgroundLight.DefaultName(), version >= 7 ? "Light" : "");
        // From version 3 the custom list overrides the plain family string that follows it in the
        // block, and its 1033 entry becomes the default name.
        EXPECT_EQ(instance.fNameFontFamily.DefaultName(), version >= 3 ? "Custom Family" : "Family");
        EXPECT_EQ(instance.fNameFontFamily.NameByLanguage(1031), version >= 3 ? "Familie" : "");
    }
}

TEST(SystemHelpers, VersionsFoldersAndTheEditorsInstallPath) {
    std::string withoutBuild, build;
    SplitFileVersion("5.1.0.123", withoutBuild, build);
    EXPECT_EQ(withoutBuild, "5.1");
    EXPECT_EQ(build, "123");
    SplitFileVersion("5.1.2.123", withoutBuild, build);
    EXPECT_EQ(withoutBuild, "5.1.2");
    EXPECT_EQ(ReadFileVersionInfo("/nonexistent").FullProductName, " ");
    EXPECT_EQ(GetFontsFolder().substr(GetFontsFolder().size() - 6), "fonts/");
    EXPECT_FALSE(GetProgramPath().empty());
    // The installed lookup outlives a single call, so it is cleared first to reach the throwing
    // case. With a lookup but no key, the search returns an empty string.
    InstallMachineTextLookup(nullptr);
    EXPECT_THROW(FindInkvesselExecutable(), foundation::Exception) << "no lookup installed";
    InstallMachineTextLookup(platform::ReadMachineText);
    EXPECT_EQ(FindInkvesselExecutable(), "");
    {
        platform::TRegistry registry(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Orvendal\\Ink Vessel\\Settings", true));
        registry.WriteString("Path", "/opt/ink vessel");
    }
    EXPECT_EQ(FindInkvesselExecutable(), "/opt/ink vessel/inkvessel5.exe");
    {
        platform::TRegistry registry(platform::TRegHive::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Orvendal\\Inkvessel", true));
        // The key written earlier still holds an absolute path, so the empty result shows that
        // this key's value wins and ends the search.
        registry.WriteString("Path", "relative/folder");
    }
    EXPECT_EQ(FindInkvesselExecutable(), ""); // never resolved against the current folder
}

} // namespace
