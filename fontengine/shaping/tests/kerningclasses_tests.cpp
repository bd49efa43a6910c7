// Automatic kerning classes: the kerning class file, flat pairs turned into class pairs, single
// adjustments merged into classes, and the attachment lookups' single-glyph classes merged.
#include "fontengine/shaping/defclasses.h"
#include "fontengine/shaping/flattoclass.h"
#include "fontengine/shaping/flattoclasssingle.h"
#include "fontengine/shaping/fuzz/kerningclassesfuzzinput.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/single.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/writers/featuresetsave.h"
#include "fontengine/model/tables/tablekern.h"
#include "fontengine/shaping/kerningconverter.h"

#include "foundation/testing/childoutput.h"
#include "foundation/testing/fuzzreplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

using namespace fontengine;

namespace {

// A font of named glyphs with chosen side bearings and characters, and its layout model.
class KerningFont : public ::testing::Test {
protected:
    // Declared ahead of font, so PrepareLayoutImport runs before the font container is
    // constructed: members are initialised in the order they are declared.
    struct TLayoutReady {
        TLayoutReady() { PrepareLayoutImport(); }
    } ready;

    // The default master is added before the first glyph because the loop asks each glyph for its
    // default master's layer to set the metrics. A fatal failure in here keeps the test body from
    // running, so tests can use set without checking it again.
    void SetUp() override {
        font.FontMasters().AddDefault();
        // name, code point, left and right side bearing
        const std::vector<std::tuple<std::string, int, int, int>> glyphs = {
            {".notdef", -1, 0, 0}, {"A", 'A', 10, 10}, {"B", 'B', 80, 10}, {"C", 'C', 50, 30},
            {"V", 'V', 10, 10},    {"W", 'W', 10, 20}, {"Y", 'Y', 10, 30}, {"T", 'T', 20, 20},
            {"a", 'a', 40, 40},    {"Aacute", 0xC1, 10, 10}, {"comma", ',', 60, 60}, {"X", 'X', 5, 5},
        };
        // The last metrics argument is what the two bearings leave of 600: B, with 80 and 10, gets
        // 510. The code point -1 of .notdef means that no character is added for it.
        for (const auto& [name, code, lsb, rsb] : glyphs) {
            TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtSimple);
            glyph.SetNameDirect(name);
            glyph.Layers().DefaultMaster()->Metrics().InitMetrics(lsb, 600, 600 - lsb - rsb);
            if (code >= 0) font.AddCharacter(code, glyph.GlyphIndex());
        }
        set = font.FeatureSet();
        ASSERT_NE(set, nullptr);
        master = font.FontMasters().DefaultMaster();
    }

    // An unknown name records a failure and returns null. The check is an EXPECT because the
    // ASSERT macros can't be used in a function that returns a value.
    TGlyphContainer* G(const std::string& aName) {
        TGlyphContainer* glyph = nullptr;
        EXPECT_TRUE(font.GlyphByName(aName, glyph)) << aName;
        return glyph;
    }
    TGlyphClass* Single(const std::string& aName) { return set->GlyphClasses().ForceByGlyph(G(aName)); }

    // Each call adds a lookup of its own, so two results never share one. A test that needs two
    // subtables in the same lookup adds the second through Parent().
    TGPOSPairLookupSub* PairSub() {
        auto* lookup = set->AddLookup(LookupClassOf<TGPOSPairLookup>());
        return static_cast<TGPOSPairLookupSub*>(lookup->AddSubTable());
    }
    // The value goes only into the first glyph's horizontal advance, for the default master; the
    // second glyph gets a layer but no value is set in it. The value is cut to 16 bits, so it has
    // to stay within -32768 to 32767.
    TGPOSPair* Kern(TGPOSPairLookupSub* aSub, TGlyphClass* aFirst, TGlyphClass* aSecond, int aValue) {
        TGPOSPair* pair = aSub->AddPair(aFirst, aSecond);
        pair->LayersFirst().AddMaster(master).Value().SetXAdvance(int16_t(aValue));
        pair->LayersSecond().AddMaster(master);
        return pair;
    }
    TGPOSPair* Kern(TGPOSPairLookupSub* aSub, const std::string& aFirst, const std::string& aSecond, int aValue) {
        return Kern(aSub, Single(aFirst), Single(aSecond), aValue);
    }

    // Keeps the order of the glyph list, so the expected strings below check the order within a
    // class as well as its members.
    static std::string Names(const TGlyphClass* aClass) {
        std::string names;
        for (const TGlyphContainer* glyph : aClass->Glyphs())
            names += (names.empty() ? "" : " ") + glyph->Name();
        return names;
    }
    // "first x second: value" per pair, in list order.
    static std::vector<std::string> Describe(const TGPOSPairLookupSub& aSub) {
        std::vector<std::string> lines;
        for (const TGPOSPair* pair : aSub.Items())
            lines.push_back("(" + Names(pair->ClassFirst()) + ") x (" + Names(pair->ClassSecond()) +
                            "): " + std::to_string(pair->ValueFirstObsolete().XAdvance()));
        return lines;
    }
    // Each subtable starts with a "--" line, which lets one list of strings check where a lookup
    // is split, the order of its subtables and the order of the pairs in them. The cast is
    // unchecked, so the lookup may hold only pair subtables.
    std::vector<std::string> DescribeLookup(TGPOSPairLookupSub* aSub) {
        std::vector<std::string> lines;
        for (TAbstractFeatureSetLookupSub* sub : aSub->Parent()->SubTables()) {
            auto part = Describe(*static_cast<TGPOSPairLookupSub*>(sub));
            lines.push_back("--");
            lines.insert(lines.end(), part.begin(), part.end());
        }
        return lines;
    }

    TFontContainer font;
    // Both pointers refer to objects reached through font, are filled by SetUp and are not freed
    // here.
    TOpenTypeFeatureSet* set = nullptr;
    TFontMaster* master = nullptr;
};

// ---- The kerning class file ----------------------------------------------------------------------

using KerningClassFile = KerningFont;

// Binary mode keeps line ends and byte values as they are in the file. A file that can't be opened
// yields an empty string, and the comparison in the calling test then fails.
std::string ReadFixture() {
    std::ifstream in(FONTENGINE_SHAPING_DIR "/tests/data/kerning_classes.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes one line per class: name, direction letter, the subclasses marked with "@", then the
// direct glyphs. Subclasses are named and not expanded, so "T:l:@A T" shows that class A is kept
// as a reference.
std::string DescribeClasses(const TFontKerningClasses& aClasses) {
    std::string text;
    for (const TFontKerningClass* cls : aClasses) {
        // The direction's numeric value is the index into the letters: 0 gives b, 1 gives l and 2
        // gives r.
        text += cls->Name() + ":" + "blr"[cls->Direction()] + ":";
        for (const TFontKerningClass* sub : cls->SubClasses())
            text += "@" + sub->Name() + " ";
        for (const TGlyphContainer* glyph : cls->Glyphs())
            text += glyph->Name() + " ";
        text += "\n";
    }
    return text;
}

TEST_F(KerningClassFile, ReadsTheClassesItDescribesAndReportsEachFaultOnce) {
    TFontKerningClasses classes(&font);
    classes.LoadFromText(ReadFixture());
    EXPECT_EQ(DescribeClasses(classes), "A:l:A a Aacute \n"
                                 "V:r:V W Y \n"
                                 "T:l:@A T \n"
                                 "Hex:b:A V \n"
                                 "Gaps:l:A V \n"
                                 "Empty:r:\n"
                                 "Quoted;Name:r:comma A \n");
    EXPECT_EQ(classes.Messages(),
              (std::vector<std::string>{"Invalid unicode value \"$ZZ\" on line 9",
                                        "Line 10 does not contain the right amount of columns (3 found 4 expected)",
                                        "Invalid fileformat! Empty item in members on line 11"}));
}

TEST_F(KerningClassFile, StrictModeRaisesEachFaultWithItsLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Hex;x;$ZZ A V;", "Invalid unicode value \"$ZZ\" on line 1"},
        {"\nShort;l;A V", "Line 2 does not contain the right amount of columns (3 found 4 expected)"},
        {"#\n\nGaps;l;A,,V;", "Invalid fileformat! Empty item in members on line 3"},
        {"Many;l;A;B;C", "Line 1 does not contain the right amount of columns (5 found 4 expected)"},
        {"Lead;l;,A V;", "Invalid fileformat! Empty item in members on line 1"},
        {"Big;l;$123456789 A V;", "Invalid unicode value \"$123456789\" on line 1"},
    };
    // Each case gets a fresh container, so nothing read by one case can affect the next. Reaching
    // the line after the load means that nothing was thrown, which is a failure too.
    for (const auto& [text, message] : cases) {
        TFontKerningClasses classes(&font);
        classes.SetStrict(true);
        try {
            classes.LoadFromText(text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const EFontKerningClassesException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    TFontKerningClasses classes(&font);
    classes.SetStrict(true);
    EXPECT_THROW(classes.LoadFromText(ReadFixture()), EFontKerningClassesException);
    // A, V and T come before the first fault, on the line of Hex. Strict mode stops there but does
    // not take back what was already read.
    EXPECT_EQ(classes.Count(), 3) << "the classes before the first fault stay";
}

TEST_F(KerningClassFile, SavedClassesReadBackAsTheSame) {
    TFontKerningClasses classes(&font);
    classes.LoadFromText(ReadFixture());
    foundation::TMemoryStream stream;
    classes.SaveToStream(stream);
    // A UTF-8 byte order mark alone is three bytes long, so a stream holding nothing more than
    // that does not pass.
    ASSERT_GT(stream.Size(), 3) << "saving writes the classes";
    TFontKerningClasses again(&font);
    // Strict mode turns any fault in the saved text into an exception. The faults of the fixture
    // itself must therefore not be carried into the output.
    again.SetStrict(true);
    // Saving leaves the stream behind the written bytes, so it is rewound before the same stream
    // is read.
    stream.SetPosition(0);
    again.LoadFromStream(stream);
    EXPECT_EQ(DescribeClasses(again), DescribeClasses(classes));
    EXPECT_TRUE(again.Messages().empty());
}

TEST_F(KerningClassFile, EncodingsByteOrderMarksAndHostileText) {
    const std::string line = "A;l;A V;\r\n";
    // Both strings start with their byte order mark, and the loop then widens each character to
    // two bytes by adding a zero after it or before it. That is correct only for ASCII text. The
    // braces matter: std::string(c, '\0') would mean c copies of a zero byte.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char c : line)
        le += std::string{c, '\0'}, be += std::string{'\0', c};
    // Little-endian and big-endian UTF-16, UTF-8 with a mark and plain text without one must all
    // give the same class, with no trace of the mark in the name "A".
    for (const std::string& text : {std::string("\xEF\xBB\xBF") + line, le, be, line}) {
        TFontKerningClasses classes(&font);
        classes.LoadFromText(text);
        EXPECT_EQ(DescribeClasses(classes), "A:l:A V \n");
    }
    // Unterminated quotes, lone markers and an odd UTF-16 length end without harm.
    for (const std::string text : {"\"A;l;A V;", "A;l;\"A V;", "@;$;@ $ \";", "\xFF\xFE" "A", "\0\0\0;\0;\0;"}) {
        TFontKerningClasses classes(&font);
        EXPECT_NO_THROW(classes.LoadFromText(text));
    }
}

TEST(KerningClassFileCorpus, EveryInputReadsSavesAndReadsBackAlike) {
    EXPECT_GE(testutil::ReplayFuzzCorpus(FONTENGINE_SHAPING_DIR "/fuzz/kerningclassescorpus",
                                         KerningClassesFuzzOneInput, {'"', ';', ',', '$', '@', '\n', '\0'}),
              3);
}

// ---- Flat pairs to class pairs -------------------------------------------------------------------

using FlatToClass = KerningFont;

// Two first glyphs times three second glyphs, all at -50, fill a complete block of six, so one
// class pair replaces them and no glyph pair is left.
TEST_F(FlatToClass, SixEqualPairsBecomeOneClassPair) {
    auto* sub = PairSub();
    for (const char* left : {"A", "B"})
        for (const char* right : {"V", "W", "Y"})
            Kern(sub, left, right, -50);
    sub->AutoClass();
    EXPECT_EQ(DescribeLookup(sub), (std::vector<std::string>{"--", "(A B) x (V W Y): -50"}));
    EXPECT_EQ(sub->Items()[0]->ClassFirst()->Source(), gcsAuto);
    // rfind with position 0 can match only at the start, so this tests for a prefix. What follows
    // the prefix in the generated name is left open.
    EXPECT_EQ(sub->Items()[0]->ClassFirst()->Name.rfind("PairClass", 0), 0u) << sub->Items()[0]->ClassFirst()->Name;
}

// Column Y holds -50 for A and -40 for B, so it can't be part of a block over both. V and W still
// give 2 x 2 = 4 equal pairs, which is enough to merge. (A, Y) stays a glyph pair although its
// value is that of the block.
TEST_F(FlatToClass, APairOfAnotherValueHidesItsColumnAndStaysAGlyphPair) {
    auto* sub = PairSub();
    for (const char* left : {"A", "B"})
        for (const char* right : {"V", "W", "Y"})
            Kern(sub, left, right, std::string(left) == "B" && std::string(right) == "Y" ? -40 : -50);
    sub->AutoClass();
    // The glyph pairs come first, in a subtable of their own, so that the class pairs can be
    // written as classes and the exceptions are found before them.
    EXPECT_EQ(DescribeLookup(sub),
              (std::vector<std::string>{"--", "(A) x (Y): -50", "(B) x (Y): -40", "--", "(A B) x (V W): -50"}));
}

// The smallest block that merges is two by two. Three equal pairs leave one corner of it open, and
// filling that corner with (B, W) is all that differs in the second half.
TEST_F(FlatToClass, FourEqualPairsAreNeededForAClassPair) {
    auto* three = PairSub();
    Kern(three, "A", "V", -50), Kern(three, "A", "W", -50), Kern(three, "B", "V", -50);
    three->AutoClass();
    EXPECT_EQ(Describe(*three), (std::vector<std::string>{"(A) x (V): -50", "(A) x (W): -50", "(B) x (V): -50"}));

    // This is a new lookup, so the three pairs above do not count towards the four here.
    auto* four = PairSub();
    Kern(four, "A", "V", -50), Kern(four, "A", "W", -50), Kern(four, "B", "V", -50), Kern(four, "B", "W", -50);
    four->AutoClass();
    EXPECT_EQ(Describe(*four), (std::vector<std::string>{"(A B) x (V W): -50"}));
}

TEST_F(FlatToClass, GroupsFollowSideBearingsAndClassPairsAreLeftAlone) {
    auto* sub = PairSub();
    // C has another right side bearing than A and B: its pairs form no block with theirs.
    for (const char* left : {"A", "C"})
        for (const char* right : {"V", "W"})
            Kern(sub, left, right, -30);
    // A ready-made class with one glyph on the other side is already a class pair. It is not split
    // up or merged, but it does end up in a subtable behind the glyph pairs.
    auto* both = new TGlyphClass(set, gcsUser);
    both->Glyphs().push_back(G("T"));
    both->Glyphs().push_back(G("X"));
    set->GlyphClasses().Add(both);
    Kern(sub, both, Single("V"), -20);
    TAdvancedPairToClassKernConverter(set).ConvertPairLookupSub(*sub);
    sub->SortItems();
    EXPECT_EQ(DescribeLookup(sub), (std::vector<std::string>{"--", "(A) x (V): -30", "(A) x (W): -30",
                                                             "(C) x (V): -30", "(C) x (W): -30", "--",
                                                             "(T X) x (V): -20"}));
}

// With B ruled out, only A is left for the first side, and A with V and W is two pairs, fewer than
// the four needed, so the whole subtable stays flat. A glyph pair subtable that lacks the second
// glyph lets the lookup go on, so (B, X) is still reached.
TEST_F(FlatToClass, AFirstGlyphALaterSubtableCoversStaysAGlyphPair) {
    auto* sub = PairSub();
    for (const char* left : {"A", "B"})
        for (const char* right : {"V", "W"})
            Kern(sub, left, right, -50);
    // Added to the parent of sub and not through PairSub, because only a later subtable of the
    // same lookup can be hidden by a class pair.
    auto* later = static_cast<TGPOSPairLookupSub*>(sub->Parent()->AddSubTable());
    Kern(later, "B", "X", -10);
    sub->AutoClass();
    // A class pair over B would end the lookup at B before (B, X) is found.
    EXPECT_EQ(DescribeLookup(sub), (std::vector<std::string>{"--", "(A) x (V): -50", "(A) x (W): -50",
                                                             "(B) x (V): -50", "(B) x (W): -50", "--",
                                                             "(B) x (X): -10"}));
}

TEST_F(FlatToClass, OnlyValuesEqualInEveryMasterAreMergedAndTheClassPairKeepsThemAll) {
    TFontMaster* bold = &font.FontMasters().AddMaster();
    ASSERT_NE(bold, nullptr);
    auto* sub = PairSub();
    for (const char* left : {"A", "B"})
        for (const char* right : {"V", "W", "Y"}) {
            // Kern fills the default master only, so the bold layers are added to both sides here.
            // By the default master alone all six pairs would form one block. With bold, V and W
            // give four pairs of (-50, -70) and Y only two of (-50, -90), which stay flat.
            TGPOSPair* pair = Kern(sub, left, right, -50);
            // The default agrees everywhere; the bold master only for V and W.
            pair->LayersFirst().AddMaster(bold).Value().SetXAdvance(std::string(right) == "Y" ? -90 : -70);
            pair->LayersSecond().AddMaster(bold);
        }
    sub->AutoClass();
    EXPECT_EQ(DescribeLookup(sub),
              (std::vector<std::string>{"--", "(A) x (Y): -50", "(B) x (Y): -50", "--", "(A B) x (V W): -50"}));
    // Subtable 0 holds the two glyph pairs for Y, so the merged pair is the first item of subtable
    // 1. It must carry a layer for each of the two masters, with the bold value of its sources.
    const TGPOSPair* merged = static_cast<TGPOSPairLookupSub*>(sub->Parent()->SubTables()[1])->Items()[0];
    ASSERT_EQ(merged->LayersFirst().Count(), 2);
    EXPECT_EQ(merged->LayersFirst().FindByLayer(bold)->Value().XAdvance(), -70);
}

// ---- Single adjustments to classes ---------------------------------------------------------------

using SingleToClass = KerningFont;

// Side bearings play no part here: A, B and C have different ones and still merge, because only
// the value is compared. Two items of 30 and three of 5 fall short of four and stay as they are,
// in their order behind the merged item.
TEST_F(SingleToClass, FourOrMoreItemsOfOneValueBecomeOneClassItem) {
    auto* lookup = set->AddLookup(LookupClassOf<TGPOSSingleLookup>());
    auto* sub = static_cast<TGPOSSingleLookupSub*>(lookup->AddSubTable());
    auto item = [&](const char* aName, int aValue) {
        sub->AddItem(Single(aName))->Layers().ForceMaster(master, false).Value().SetXAdvance(int16_t(aValue));
    };
    for (const char* name : {"A", "B", "C", "V", "W"})
        item(name, 20);
    item("Y", 30), item("T", 30);
    // Three equal items stay single items.
    for (const char* name : {"a", "comma", "X"})
        item(name, 5);
    // The five glyphs already form a class of the feature set: it is reused.
    auto* existing = new TGlyphClass(set, gcsUser);
    for (const char* name : {"A", "B", "C", "V", "W"})
        existing->Glyphs().push_back(G(name));
    set->GlyphClasses().Add(existing);
    sub->AutoClass();
    std::vector<std::string> items;
    for (const TGPOSSingle* single : sub->Items())
        items.push_back(Names(single->GlyphClass()) + ": " + std::to_string(single->ValueNoMoreUse().XAdvance()));
    EXPECT_EQ(items, (std::vector<std::string>{"A B C V W: 20", "Y: 30", "T: 30", "a: 5", "comma: 5", "X: 5"}));
    // Compares pointers, not glyph lists: a new class with the same five glyphs would fail.
    EXPECT_EQ(sub->Items()[0]->GlyphClass(), existing);
}

// ---- Attachment lookups --------------------------------------------------------------------------

using MarkAutoClass = KerningFont;

// Bases merge into one class whatever their number of anchors, and three are enough here. A mark
// belongs to one anchor class, so marks merge only with marks of the same one: a and X share top,
// while comma is alone under bottom.
TEST_F(MarkAutoClass, SingleBasesBecomeOneClassAndSingleMarksOnePerAnchorClass) {
    auto* lookup = set->AddLookup(LookupClassOf<TGPOSMarkToXXXLookup>());
    auto* sub = static_cast<TGPOSMarkToXXXLookupSub*>(lookup->AddSubTable());
    TAnchorClass* top = set->AnchorClasses().ForceClass("top");
    TAnchorClass* bottom = set->AnchorClasses().ForceClass("bottom");
    for (const char* base : {"A", "B", "C"})
        sub->Bases().Add(Single(base));
    // A mark needs both steps: the class goes into the list of marks, and the pairs tie it to its
    // anchor class, by which the marks are grouped.
    auto mark = [&](const char* aName, TAnchorClass* aAnchor) {
        sub->Marks().Add(Single(aName));
        sub->Pairs().ForceAnchor(Single(aName), aAnchor);
    };
    mark("comma", bottom), mark("a", top), mark("X", top);
    sub->AutoClass();
    ASSERT_EQ(sub->Bases().Count(), 1);
    EXPECT_EQ(Names(sub->Bases()[0]), "A B C");
    EXPECT_EQ(sub->Bases()[0]->Name.rfind("M2B_B_", 0), 0u) << sub->Bases()[0]->Name;
    // Keyed by glyph names, so the order of the merged mark classes does not matter.
    std::map<std::string, std::string> marks;
    for (const TGlyphClass* cls : sub->Marks())
        marks[Names(cls)] = sub->Pairs().FindAnchor(cls)->Name();
    EXPECT_EQ(marks, (std::map<std::string, std::string>{{"comma", "bottom"}, {"a X", "top"}}));
}

// ---- A real font's kern table ------------------------------------------------------------------

// DejaVu Sans's kern table as one pair lookup under "kern", written flat and after automatic
// classing, each spliced into the font as its only GPOS: hb-shape gives every kerned pair the same
// glyphs, clusters and positions, and the class form is smaller.
TEST(KernTableToClasses, EveryPairKeepsItsValueAndTheClassFormIsSmaller) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // A missing font or tool fails the test and does not skip it, so a machine without them can't
    // report success.
    ASSERT_TRUE(std::filesystem::exists(path)) << "fonts-dejavu-core is part of the test set-up";
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/hb-shape")) << "libharfbuzz-bin is part of the test set-up";
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null"), 0) << "python3-fonttools";
    PrepareLayoutImport();
    TFontContainer font;
    TOpenTypeImporter importer(font);
    importer.ImportFromFile(path);
    auto* kern = importer.FontTables().Table<TTableKern>("kern");
    ASSERT_NE(kern, nullptr);
    // A font with few pairs would let the size comparison and the shaping below pass with little
    // tested.
    ASSERT_GT(kern->Count(), 2000);

    // A feature set apart from the font's own, so that the converted kern table is the only lookup
    // in the GPOS that is written.
    TOpenTypeFeatureSet set(&font);
    TKerningConverter().KernToGPOS(set, *kern);
    ASSERT_EQ(set.Lookups().Count(), 1);
    TAbstractFeatureSetLookup* lookup = set.Lookups()[0];
    TOpenTypeFeature* feature = set.AddFeature(TOpenTypeFeatureTagRec("kern"), false);
    feature->Lookups().Add(lookup);
    // The lookup takes effect only when a feature under the script and language of the text refers
    // to it. Latin text finds latn, and scripts without an entry of their own fall back to DFLT.
    for (const char* script : {"DFLT", "latn"})
        set.AddLanguage(set.AddScript(TOpenTypeScriptTag(script)), TOpenTypeFeatureLanguage::DefaultLanguageTag())
            ->Features()
            .Add(feature);
    // Writes the set as it is at the time of the call. The flat bytes and the pair count must be
    // taken before AutoClass, which changes the lookup in place.
    auto save = [&] {
        foundation::TMemoryStream stream;
        SaveToFontStream(set, stream);
        return stream.AsBytes();
    };
    const std::string flat = save();
    const int pairs = lookup->ItemCount();
    lookup->AutoClass();
    int classPairs = 0;
    // A pair counts as a class pair when at least one of its sides is not a single-glyph class.
    for (TAbstractFeatureSetLookupSub* sub : lookup->SubTables())
        for (const TGPOSPair* pair : static_cast<TGPOSPairLookupSub*>(sub)->Items())
            classPairs += !pair->ClassFirst()->IsSingleClass() || !pair->ClassSecond()->IsSingleClass();
    EXPECT_GT(classPairs, 0);
    const std::string classes = save();
    std::cout << "kern pairs " << pairs << ": flat GPOS " << flat.size() << " bytes, classed GPOS " << classes.size()
              << " bytes (" << classPairs << " class pairs, " << lookup->SubTables().Count() << " subtables)\n";
    EXPECT_LT(classes.size(), flat.size());

    const std::string dir = testing::TempDir() + "/kernclasses";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before the path is handed to another process.
    auto write = [&](const std::string& aName, const std::string& aBytes) {
        std::ofstream(dir + "/" + aName, std::ios::binary) << aBytes;
        return dir + "/" + aName;
    };
    // The word "spliced" is printed only if the script ends with success, so finding it in the
    // output stands for the exit code. Error output is captured along with the rest.
    auto splice = [&](const std::string& aTable, const std::string& aOut) {
        return testutil::RunShell("/usr/bin/python3 " FONTENGINE_SHAPING_DIR "/../layout/writers/tests/splice_tables.py '" +
                                  path + "' " + aOut + " GPOS=" + aTable + " 2>&1 && echo spliced");
    };
    const std::string flatFont = dir + "/flat.ttf", classFont = dir + "/classes.ttf";
    ASSERT_NE(splice(write("flat.GPOS", flat), flatFont).find("spliced"), std::string::npos);
    ASSERT_NE(splice(write("classes.GPOS", classes), classFont).find("spliced"), std::string::npos);
    // One line per kerned pair of encoded glyphs.
    std::string text;
    int lines = 0;
    for (int i = 0; i < kern->Count(); ++i) {
        const TKerningPairEx& pair = kern->Get(i);
        const int32_t left = font.Items(int(pair.Left))->FirstCodePoint(), right = font.Items(int(pair.Right))->FirstCodePoint();
        // Leaves out glyphs without a usable character as well as control characters and space. A
        // line break in the text would also put the lines out of step with the pairs.
        if (left <= 0x20 || right <= 0x20) continue;
        std::u16string units;
        // Characters above 0xFFFF become a surrogate pair. For 0x1D49C the offset is 0xD49C: its
        // upper bits give 0xD800 + 0x35 = 0xD835 and its lower ten bits 0xDC00 + 0x9C = 0xDC9C.
        for (int32_t code : {left, right})
            if (code < 0x10000) units += char16_t(code);
            else units += {char16_t(0xD800 + ((code - 0x10000) >> 10)), char16_t(0xDC00 + ((code - 0x10000) & 0x3FF))};
        text += foundation::Utf16ToUtf8(units) + "\n";
        ++lines;
    }
    ASSERT_GT(lines, 2000);
    const std::string textFile = write("pairs.txt", text);
    const std::string shape = "/usr/bin/hb-shape --no-glyph-names --features=kern --text-file=" + textFile + " ";
    const auto before = testutil::RunShellLines(shape + flatFont);
    const auto after = testutil::RunShellLines(shape + classFont);
    // The loop below matches outputs by index, so each text line must have given exactly one
    // output line in every run. The equal sizes also keep the indexing within range.
    ASSERT_EQ(int(before.size()), lines);
    ASSERT_EQ(after.size(), before.size());
    // The comparison sees kerning: without the feature nearly every line comes out otherwise.
    const auto unkerned = testutil::RunShellLines("/usr/bin/hb-shape --no-glyph-names --features=-kern --text-file=" +
                                                  textFile + " " + flatFont);
    ASSERT_EQ(unkerned.size(), before.size());
    int kerned = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << "pair line " << i;
        kerned += unkerned[i] != before[i];
    }
    // More than nine tenths of the lines must change when kerning is off; for 2001 lines that is
    // more than 1800. If the GPOS had no effect, the equality above would hold without proving
    // anything.
    EXPECT_GT(kerned, lines * 9 / 10);
    // A fatal assertion returns before this point and leaves the files in place, whereas a failed
    // EXPECT does not.
    std::filesystem::remove_all(dir);
}

// A Noto font's own kerning lookup: its format 1 subtable (the exceptions before the class
// subtable) classed in place. Glyphs the class subtable behind it covers stay glyph pairs, so every
// pair of the subtable shapes as before.
TEST(KernTableToClasses, AFontsGlyphPairSubtableKeepsEveryPairsValue) {
    const std::string path = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    ASSERT_TRUE(std::filesystem::exists(path)) << "fonts-noto-core is part of the test set-up";
    PrepareLayoutImport();
    TFontContainer font;
    TOpenTypeImporter importer(font);
    importer.ImportFromFile(path);
    TOpenTypeFeatureSet& set = *font.FeatureSet();
    // The kerning lookup alone: the stream written is one table's.
    TGPOSPairLookupSub* flat = nullptr;
    // Runs backwards because deleting a lookup moves the later ones down. Type 2 in GPOS is pair
    // adjustment. The first match from the end, with more than 1000 pairs in its first subtable,
    // is kept, and all other lookups are deleted.
    for (int i = set.Lookups().Count() - 1; i >= 0; --i) {
        TAbstractFeatureSetLookup* lookup = set.Lookups()[i];
        auto* first = lookup->IsGPOS() && lookup->GetLookupType() == 2 && lookup->SubTables().Count() > 1
                          ? dynamic_cast<TGPOSPairLookupSub*>(lookup->SubTables()[0])
                          : nullptr;
        if (!flat && first && first->ItemCount() > 1000) flat = first;
        else set.DeleteLookup(lookup);
    }
    ASSERT_NE(flat, nullptr) << "the font kerns with glyph pairs before its class pairs";
    // Collected before AutoClass: afterwards an item may stand for many pairs, and its primary
    // glyphs would name just one of them.
    std::vector<std::pair<int, int>> pairs;
    for (const TGPOSPair* pair : flat->Items())
        pairs.emplace_back(pair->ClassFirst()->PrimaryGlyph()->FirstCodePoint(),
                           pair->ClassSecond()->PrimaryGlyph()->FirstCodePoint());
    auto save = [&] {
        foundation::TMemoryStream stream;
        SaveToFontStream(set, stream);
        return stream.AsBytes();
    };
    const std::string before = save();
    const int subtables = flat->Parent()->SubTables().Count();
    // Classes this one subtable and not the whole lookup. The class subtable behind it stays in
    // the lookup, so its coverage limits which first glyphs may merge.
    flat->AutoClass();
    const std::string after = save();
    std::cout << "glyph pairs " << pairs.size() << ": GPOS " << before.size() << " bytes before, " << after.size()
              << " after (" << flat->Parent()->SubTables().Count() - subtables << " class subtables added)\n";
    EXPECT_LT(after.size(), before.size());
    const std::string dir = testing::TempDir() + "/kernclasses-noto";
    std::filesystem::create_directories(dir);
    // Writes the table, splices it into a copy of the font and returns the path of that copy. A
    // failed splice is recorded with the tool's output, but the test goes on.
    auto spliced = [&](const std::string& aName, const std::string& aBytes) {
        std::ofstream(dir + "/" + aName + ".GPOS", std::ios::binary) << aBytes;
        const std::string out = dir + "/" + aName + ".ttf";
        const std::string result =
            testutil::RunShell("/usr/bin/python3 " FONTENGINE_SHAPING_DIR "/../layout/writers/tests/splice_tables.py '" +
                               path + "' " + out + " GPOS=" + dir + "/" + aName + ".GPOS 2>&1 && echo spliced");
        EXPECT_NE(result.find("spliced"), std::string::npos) << result;
        return out;
    };
    const std::string beforeFont = spliced("before", before), afterFont = spliced("after", after);
    std::u16string text;
    int lines = 0;
    for (const auto& [left, right] : pairs) {
        // Characters above 0xFFFF are left out, so each remaining one is a single UTF-16 unit and
        // no surrogates are needed.
        if (left <= 0x20 || right <= 0x20 || left > 0xFFFF || right > 0xFFFF) continue;
        text += char16_t(left), text += char16_t(right), text += u'\n';
        ++lines;
    }
    std::ofstream(dir + "/pairs.txt", std::ios::binary) << foundation::Utf16ToUtf8(text);
    const std::string shape = "/usr/bin/hb-shape --no-glyph-names --features=kern --text-file=" + dir + "/pairs.txt ";
    const auto want = testutil::RunShellLines(shape + beforeFont), got = testutil::RunShellLines(shape + afterFont);
    const auto unkerned = testutil::RunShellLines("/usr/bin/hb-shape --no-glyph-names --features=-kern --text-file=" +
                                                  dir + "/pairs.txt " + beforeFont);
    ASSERT_GT(lines, 500);
    // As the outputs are compared by index, all three runs must have one line per text line before
    // the loop starts.
    ASSERT_EQ(int(want.size()), lines);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(unkerned.size(), want.size());
    int kerned = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], want[i]) << "pair line " << i;
        kerned += unkerned[i] != want[i];
    }
    // Guards against a comparison of two unkerned results: switching the feature off has to change
    // more than nine tenths of the lines.
    EXPECT_GT(kerned, lines * 9 / 10);
    std::filesystem::remove_all(dir);
}

} // namespace
