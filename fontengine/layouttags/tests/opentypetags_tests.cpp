/*
 * Compares the tag tables, the text and naming helpers and the feature list with fixed expected
 * values. The table test pins row counts and positions, so a change to the registry rows needs a
 * matching change here. The other tests look up single tags and names, then run a feature list
 * through loading, adding, sorting and saving. They share nothing but the tables, which are built
 * on first use, so their order does not matter.
 */
#include "fontengine/layouttags/opentypetags.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace fontengine;

namespace {

// The row keys in the registry's order, as the tables must hold them.
const char* const kScriptKeys =
    "adlm ahom hluw arab armn avst bali bamu bass batk beng bng2 bhks bopo brah brai bugi buhd byzm cans "
    "cari aghb "
    "cakm cham cher chrs hani copt cprt cpmn cyrl DFLT dsrt deva dev2 diak dogr dupl egyp elba elym ethi "
    "geor glag "
    "goth gran grek gujr gjr2 gong guru gur2 hang jamo rohg hano hatr hebr kana armi phli prti java kthi "
    "knda knd2 "
    "kana kali khar kits khmr khoj sind lao latn lepc limb lina linb lisu lyci lydi mahj maka mlym mlm2 mand "
    "mani "
    "marc gonm math medf mtei mend merc mero plrd modi mong mroo mult musc mymr mym2 nbat nand newa talu nko "
    "nshu "
    "hmnp orya ory2 ogam olck ital hung narb perm xpeo sogo sarb orkh ougr osge osma hmng palm pauc phag "
    "phnx phlp "
    "rjng runr samr saur shrd shaw sidd sgnw sinh sogd sora soyo xsux sund sylo syrc tglg tagb tale lana "
    "tavt takr "
    "taml tml2 tnsa tang telu tel2 thaa thai tibt tfng tirh toto ugar vai vith wcho wara yezi yi zanb";
// Compared with the first 17 of the 634 language rows.
const char* const kLanguageSample = "ABA ABK ACH ACR ADY AFK AFR AGW AIO AKA AKB ALS ALT AMH ANG APPH ARA";

// Pads each word to four characters, as ToString does, so "yi" becomes "yi  ". Three blanks are
// enough because an extracted word has at least one character.
std::vector<std::string> Words(const char* aText) {
    std::istringstream in(aText);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back((w + "   ").substr(0, 4));
    return words;
}

} // namespace

TEST(OpenTypeTags, TablesHoldTheRegistryRowsInOrder) {
    const auto& scripts = OpenTypeScriptTable();
    const auto keys = Words(kScriptKeys);
    // These two checks end the test on a wrong size, because the loop below indexes both lists
    // with the same i.
    ASSERT_EQ(scripts.size(), 174u);
    ASSERT_EQ(keys.size(), 174u);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(scripts[i].Tag.ToString(), keys[i]) << i;
    const auto& features = OpenTypeFeatureTable();
    ASSERT_EQ(features.size(), 250u);
    // The cv## row expands to 99 rows, so cv01 at 20 puts cv99 at 20 + 98 = 118 and the next
    // registry row at 119.
    EXPECT_EQ(features[20].Feature.ToString(), "cv01");
    EXPECT_EQ(features[118].Feature.ToString(), "cv99");
    EXPECT_EQ(features[119].Feature.ToString(), "c2pc");
    EXPECT_EQ(features[241].Feature.ToString(), "crcy");
    int deprecated = 0;
    for (const auto& f : features)
        deprecated += f.Deprecated;
    EXPECT_EQ(deprecated, 9);
    const auto& languages = OpenTypeLanguageTable();
    ASSERT_EQ(languages.size(), 634u);
    const auto sample = Words(kLanguageSample);
    for (size_t i = 0; i < sample.size(); ++i)
        EXPECT_EQ(languages[i].Tag.ToString(), sample[i]);
    EXPECT_EQ(languages.back().Tag.ToString(), "ZZA ");
    // DIV on both sides of DIQ; RIA before RHG.
    for (size_t i = 0; i + 2 < languages.size(); ++i)
        if (languages[i].Tag == TOpenTypeLanguageTag("DIQ")) {
            // The first row is ABA, so a DIQ row has a neighbour before it, and the loop's bound
            // leaves one after it.
            EXPECT_EQ(languages[i - 1].Tag, TOpenTypeLanguageTag("DIV"));
            EXPECT_EQ(languages[i + 1].Tag, TOpenTypeLanguageTag("DIV"));
        } else if (languages[i].Tag == TOpenTypeLanguageTag("RIA")) {
            EXPECT_EQ(languages[i + 1].Tag, TOpenTypeLanguageTag("RHG"));
        }
}

TEST(OpenTypeTags, TagRecordsAndTextHelpers) {
    EXPECT_EQ(TOpenTypeScriptTag("latn").Signature(), 0x6E74616Cu);
    EXPECT_EQ(TOpenTypeScriptTag("yi").ToString(), "yi  ");
    EXPECT_EQ(TOpenTypeLanguageTag::FromSignature(0).ToString(), "DFLT");
    TOpenTypeFeatureTagRec tag;
    EXPECT_TRUE(StringToFeatureTag("ab", tag));
    EXPECT_EQ(tag.ToString(), "ab  ");
    // The last text is four bytes but three characters; it is refused for its é, which lies above
    // 0x7E, and not for its length.
    for (const char* bad : {"abcde", "    ", "", "ab\xc3\xa9"})
        EXPECT_FALSE(StringToFeatureTag(bad, tag)) << bad;
    struct TGroup {
        const char* Tag;
        TFeatureParamGroup Group;
    };
    // "ss00" has no registry row, since that run starts at ss01, but the group depends only on the
    // letters and two digits.
    for (const TGroup& g : {TGroup{"size", TFeatureParamGroup::fpgOpticalSize},
                            TGroup{"ss00", TFeatureParamGroup::fpgStylisticSet},
                            TGroup{"cv99", TFeatureParamGroup::fpgCharacterVariants},
                            TGroup{"ssty", TFeatureParamGroup::fpgUndefined}})
        EXPECT_EQ(TOpenTypeFeatureTagRec(g.Tag).FeatureParamGroup(), g.Group) << g.Tag;
}

TEST(OpenTypeTags, NamesOfTags) {
    EXPECT_EQ(FeatureTagToDisplayName("liga"), "Standard Ligatures");
    EXPECT_EQ(FeatureTagToDisplayName("zhcn"), "Simplified Chinese Forms (Deprecated)");
    // The suffix comes from the row's deprecated mark and is not part of the description.
    EXPECT_EQ(FeatureTagToDisplayName("cv07"), "Character Variants 07");
    EXPECT_EQ(FeatureTagToDisplayName("ss07"), "Stylistic Set 7");
    // The lowest byte comes first, so the characters are 0x01, 'A', 'B' and 'C', and the control
    // byte turns into the second underscore.
    EXPECT_EQ(FeatureTagToDisplayName(TOpenTypeFeatureTagRec::FromSignature(0x43424101)), "Unknown__ABC");
    EXPECT_EQ(FeatureTagToShortName("trak"), "Trak_Deprecated");
    EXPECT_EQ(FeatureTagToShortName("hojo"), "HojoKanjiForms");
    EXPECT_EQ(FeatureTagToShortName("cv01"), "CharacterVariants01");
    EXPECT_EQ(FeatureTagToShortName("ss01"), "StylisticSet1");
    EXPECT_EQ(FeatureTagToShortName("size"), "OpticalSize");
    EXPECT_EQ(FeatureTagToShortName("xyz "), "Unknown_xyz");
    // Two script rows have the tag "kana", and the earlier one names it.
    EXPECT_EQ(ScriptTagToName("kana"), "Hiragana");
    EXPECT_EQ(ScriptTagToName("zzzz"), "Unknown");
    EXPECT_EQ(LanguageTagToTrimmedString(TOpenTypeLanguageTag::FromSignature(0)), "DFLT");
    // Tag 0 prints as "DFLT" but has no row of its own in the language table.
    EXPECT_EQ(LanguageTagToName(TOpenTypeLanguageTag::FromSignature(0)), "Unknown");
    EXPECT_EQ(LanguageTagToName("NLD"), "Dutch");
    TOpenTypeLanguageTag upper;
    EXPECT_TRUE(FindUpperCaseLanguageTag("nld", upper));
    EXPECT_EQ(upper.ToString(), "NLD ");
    // False because there is nothing to upper-case, although the tag is known.
    EXPECT_FALSE(FindUpperCaseLanguageTag("NLD", upper));
    EXPECT_TRUE(IsDefaultOnFeatureTag("kern"));
    EXPECT_FALSE(IsDefaultOnFeatureTag("smcp"));
    EXPECT_EQ(UpgradeIndicScriptTag("knda").ToString(), "knd2");
}

TEST(OpenTypeTags, UnicodeScriptNames) {
    struct TCase {
        const char* Name;
        TOpenTypeScriptTag Tag;
    };
    // Covers each way to an answer: a table row with and without the Indic upgrade, the fixed
    // names, and an unknown name that ends as 0.
    const TCase cases[] = {{"Devanagari", "dev2"},
                           {"Oriya", "orya"},
                           {"Latin", "latn"},
                           {"Bassa_Vah", "bass"},
                           {"Phags_Pa", "phag"},
                           {"Nushu", "nshu"},
                           {"Katakana", "kana"},
                           {"Han", "hani"},
                           {"Common", TOpenTypeScriptTag::FromSignature(1)},
                           {"Inherited", TOpenTypeScriptTag::FromSignature(2)},
                           {"Canadian_Aboriginal", TOpenTypeScriptTag::FromSignature(4)},
                           {"Cuneiform", TOpenTypeScriptTag::FromSignature(4)},
                           {"Klingon", TOpenTypeScriptTag::FromSignature(0)}};
    // The pseudo tags are compared as texts of four control bytes, which std::string holds even
    // with zero bytes among them.
    for (const TCase& c : cases)
        EXPECT_EQ(UnicodeScriptNameToTag(c.Name).ToString(), c.Tag.ToString()) << c.Name;
    EXPECT_TRUE(IsNeutralScriptTag(UnicodeScriptNameToTag("Common")));
}

TEST(OpenTypeTags, FeatureListTextAndDefaults) {
    TOpenTypeFeatureTagRecList list;
    list.LoadFromString("liga, kern, liga");
    // Loading keeps the second liga, which adding would refuse.
    EXPECT_EQ(list.SaveToString(), "liga,kern,liga");
    list.AddDefaultFeatures();
    EXPECT_EQ(list.Count(), 3 + 30); // every default but the two already there
    // Four items, of which the last is too long for a tag and is dropped, so three remain.
    list.LoadFromString("\"ab \",x\"\"y,\"q\"\"z\",toolong");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0).ToString(), "ab  ");
    EXPECT_EQ(list.Get(1).ToString(), "x\"\"y"); // quotes inside an unquoted item stay
    EXPECT_EQ(list.Get(2).ToString(), "q\"z ");
    TOpenTypeFeatureTagRecList back;
    // "ab  " and the tag with an inner quote must survive quoting and reading back.
    back.LoadFromString(list.SaveToString());
    EXPECT_EQ(back.Items(), list.Items());
    TOpenTypeFeatureTagRecList sorted;
    sorted.AddFeature("kern");
    sorted.AddFeature("Kern");
    sorted.AddFeature("aalt");
    EXPECT_FALSE(sorted.AddFeature("kern"));
    // The code stands for four blanks, which do not make a valid tag.
    EXPECT_FALSE(sorted.AddFeatureCode(0x20202020));
    sorted.SortByTag();
    // Both spellings of kern compare as equal, so they stay in the order they were added.
    EXPECT_EQ(sorted.SaveToString(), "aalt,kern,Kern");
    TOpenTypeFeatureTagRecList kern;
    kern.AddKernFeature();
    EXPECT_EQ(kern.SaveToString(), "kern,palt");
    sorted.DoExclude(kern);
    // Excluding "kern" leaves "Kern", and the missing "palt" is passed over.
    EXPECT_EQ(sorted.SaveToString(), "aalt,Kern");
    sorted.DoInclude(kern);
    // Both tags are absent by now, so they go to the end without a new sort.
    EXPECT_EQ(sorted.SaveToString(), "aalt,Kern,kern,palt");
    TOpenTypeFeatureTagRecList all;
    all.AddAllKnownFeatures();
    // Adding refuses invalid and repeated tags, so the full count also shows that the 250 feature
    // tags are valid and distinct.
    EXPECT_EQ(all.Count(), 250);
}
