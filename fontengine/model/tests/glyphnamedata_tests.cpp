/*
 * Checks how glyph names are split, rebuilt, made unique and derived from substitutions, and how
 * Unicode variation sequences refer to glyphs. The plain cases work on strings and name lists
 * alone. The GlyphNaming cases need real glyphs, so their fixture owns a font and keeps one update
 * open from SetUp to TearDown. Glyphs are appended in call order, which lets a test reach them by
 * index as well as by the pointer it got when naming them.
 */
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace fontengine;

// The first dot starts the suffix, and a hyphen marks a script only in front of that dot. So
// "a-cy.sc.alt" gives script "cy" and suffix "sc.alt", while "a.b-c" has no script and keeps its
// hyphen in the suffix.
TEST(GlyphNameData, BaseSuffixSplits) {
    struct Case {
        const char *name, *base, *script, *suffix;
    } cases[] = {
        {"f_f_i.liga", "f_f_i", "", "liga"},
        {"a-cy.sc.alt", "a", "cy", "sc.alt"},
        {"a.b-c", "a", "", "b-c"},
        {"a-cy", "a", "cy", ""},
    };
    for (auto& c : cases) {
        TGlyphNameBaseSuffix split;
        split.FromGlyphName(c.name);
        EXPECT_EQ(split.Base, c.base) << c.name;
        EXPECT_EQ(split.Script, c.script) << c.name;
        EXPECT_EQ(split.Suffix, c.suffix) << c.name;
        // The parts must join to exactly the name they came from, so an empty script or suffix may
        // leave no stray "-" or "." behind.
        EXPECT_EQ(split.GlyphName(), c.name);
    }
    TGlyphNameBaseSuffix cap;
    cap.FromGlyphName("a.SC");
    EXPECT_TRUE(cap.HasCapSuffix());
}

TEST(GlyphNameData, ComplexNames) {
    TComplexGlyphName name("a-cy.sc.alt");
    EXPECT_EQ(name.Ligatures(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(name.Script(), "cy");
    EXPECT_EQ(name.SuffixList(), (std::vector<std::string>{"sc", "alt"}));
    EXPECT_EQ(name.GlyphNameWithoutLastSuffix(), "a-cy.sc");
    EXPECT_EQ(name.LastSuffix(), "alt");
    EXPECT_TRUE(name.HasCapSuffix());
    // A single component taken out again carries the script and the whole suffix chain, not just
    // the last suffix.
    EXPECT_EQ(name.LigatureWithSuffix(0), "a-cy.sc.alt");

    TComplexGlyphName padded("  f_i.liga ");
    EXPECT_EQ(padded.Ligatures(), (std::vector<std::string>{"f", "i"}));
    EXPECT_EQ(padded.GlyphName(), "f_i.liga");
    EXPECT_EQ(TComplexGlyphName("_part.top").GlyphName(), "");

    TComplexGlyphName repeated("a.ss01.sc.ss01");
    EXPECT_FALSE(repeated.LastSuffixEquals("ss01"));
    TComplexGlyphName trimmed("a.ss01.sc.alt");
    // Trimming cuts from the named suffix to the end: "a.ss01.sc.alt" loses both "sc" and "alt".
    // That is why the following removal of "alt" finds nothing, returns false and leaves the name
    // as it is.
    EXPECT_TRUE(trimmed.TrimSuffixes("sc"));
    EXPECT_EQ(trimmed.GlyphName(), "a.ss01");
    EXPECT_FALSE(trimmed.RemoveSuffix("alt"));
    EXPECT_EQ(trimmed.GlyphName(), "a.ss01");

    TComplexGlyphName comb("gravecomb");
    EXPECT_TRUE(comb.BaseRemoveTail("comb"));
    EXPECT_EQ(comb.GlyphName(), "grave");
    TComplexGlyphName fi("f_i");
    // A tail is taken off a single base only; "f_i" has two components, so the call refuses
    // although the name ends in "i".
    EXPECT_FALSE(fi.BaseRemoveTail("i"));
    // Without the program-wide name lists nothing expands.
    TComplexGlyphName a("a");
    EXPECT_FALSE(a.ExpandLigatures());
    EXPECT_EQ(a.GlyphName(), "a");
}

TEST(GlyphNameData, LigatureDefinitions) {
    TLigatureDefinition definition(" f_i = f + i ");
    EXPECT_EQ(definition.GlyphName(), "f_i");
    EXPECT_EQ(definition.Components(), (std::vector<std::string>{"f", "i"}));
    EXPECT_TRUE(TLigatureDefinition("abc").Components().empty());
    std::string base, suffix;
    // Here the suffix keeps its leading dot, unlike the Suffix field of TGlyphNameBaseSuffix, so
    // base + suffix is the full name without adding a separator.
    SplitGlyphNameAtDot("a.sc.alt", base, suffix);
    EXPECT_EQ(base, "a");
    EXPECT_EQ(suffix, ".sc.alt");
}

TEST(GlyphNameData, UniqueNames) {
    TUniqueNameList list;
    EXPECT_EQ(list.ForceUniqueName("a"), "a");
    EXPECT_EQ(list.ForceUniqueName("a"), "a.1");
    EXPECT_EQ(list.ForceUniqueName("a"), "a.2");
    TUniqueNameList other;
    // A name that already looks numbered is reserved as it stands. The later second "a" therefore
    // skips the taken "a.1" and becomes "a.2".
    EXPECT_EQ(other.ForceUniqueName("a.1"), "a.1");
    EXPECT_EQ(other.ForceUniqueName("a"), "a");
    EXPECT_EQ(other.ForceUniqueName("a"), "a.2");
}

// "uni" takes exactly four hex digits, so three or eight give -1, and "u" needs at least four.
// Zero and surrogates are refused too. The overlong names guard against wrapping: the low 32 bits
// of 0x100000041 are 0x41, which must not come back as "A".
TEST(GlyphNameData, CodepointFromName) {
    struct Case {
        const char* name;
        int32_t code;
    } cases[] = {
        {"uni0041", 65},    {"UNI0041", 65},
        {"u1F600", 128512}, {"uni041", -1},
        {"u041", -1},       {"u0000", -1},
        {"uniD800", -1},    {"uni00410042", -1},
        {"u100000041", -1}, {"uFFFFFFFFFFFFFFFF41", -1},
    };
    TGlyphNames names;
    for (auto& c : cases)
        EXPECT_EQ(names.CodepointFromName(c.name), c.code) << c.name;
    // Without a list entry the name is built from the code with at least four digits: 0xE9 is
    // padded to "u00E9", 0x1F600 keeps its five. A surrogate gets an empty name.
    EXPECT_EQ(names.GetGlyphNameOrDefault(0xE9), "u00E9");
    EXPECT_EQ(names.GetGlyphNameOrDefault(0x1F600), "u1F600");
    EXPECT_EQ(names.GetGlyphNameOrDefault(0xD800), "");
    // Added in descending order on purpose of the lookup: 0x20 must still be found after 0x41.
    names.Add(0x41, "A");
    names.Add(0x20, "space");
    EXPECT_EQ(names.GetGlyphName(0x20), "space");
    EXPECT_EQ(names.CodepointFromName("A"), 0x41);
}

class GlyphNaming : public ::testing::Test {
protected:
    void SetUp() override { font.BeginUpdate(); }
    // Balances the BeginUpdate of SetUp; a test that leaves early through ASSERT still gets here.
    void TearDown() override { font.EndUpdate(false); }
    TGlyphContainer* Named(const std::string& aName) {
        TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
        glyph.SetName(aName);
        return &glyph;
    }
    TFontContainer font;
};

// The parts' bases are joined by "_". An initial form followed by a final one makes an isolated
// ligature, so "init" and "fina" become "isol" instead of being strung together.
TEST_F(GlyphNaming, NamesFromSubstitutions) {
    TGNDSubst ligature;
    ligature.Glyphs = {Named("lam.init"), Named("alef.fina")};
    TGlyphNameInfo info = ligature.NameFromLigature();
    EXPECT_TRUE(info.Valid);
    EXPECT_EQ(info.Base, "lam_alef");
    EXPECT_EQ(info.Suffix, "isol");

    TGNDSubst fi;
    fi.Glyphs = {Named("f"), Named("i")};
    fi.Suffix = "liga";
    info = fi.NameFromLigature();
    EXPECT_EQ(info.Base + "." + info.Suffix, "f_i.liga");

    TGNDSubst mixed;
    mixed.Glyphs = {Named("a-cy"), Named("b.sc")};
    info = mixed.NameFromLigature();
    // The script of one part moves behind the joined base, and the suffix of the other part closes
    // the name.
    EXPECT_EQ(info.Base + "." + info.Suffix, "a_b-cy.sc");

    TGNDSubst single;
    single.Glyphs = {Named("a.sc")};
    // The glyph already ends in "sc", so "c2sc" is not appended; "a-cy" has no suffix and does
    // take the feature's "smcp".
    single.Suffix = "c2sc";
    info = single.NameFromSingle();
    EXPECT_EQ(info.Base + "." + info.Suffix, "a.sc");
    single.Glyphs = {Named("a-cy")};
    single.Suffix = "smcp";
    info = single.NameFromSingle();
    EXPECT_EQ(info.Base + "." + info.Suffix, "a-cy.smcp");
    single.Glyphs = {Named("")};
    EXPECT_FALSE(single.NameFromSingle().Valid);
    EXPECT_FALSE(single.NameFromLigature().Valid);
}

TEST_F(GlyphNaming, PreferredSuffixOrder) {
    TGlyphNameData data(nullptr);
    for (const char* suffix : {"ss01", "liga", "aalt", "smcp", "calt"})
        data.AddFromSingle().Suffix = suffix;
    // The order is one of preference, not of the alphabet or of insertion: "liga" leads and "aalt"
    // comes last, though it was added in the middle.
    data.SortByPreferredPrefix();
    std::vector<std::string> order;
    for (int i = 0; i < data.Count(); ++i)
        order.push_back(data.Items(i).Suffix);
    EXPECT_EQ(order, (std::vector<std::string>{"liga", "smcp", "calt", "ss01", "aalt"}));
}

TEST_F(GlyphNaming, RenamingHandsOutUniqueNames) {
    TNewNames names;
    // Thirteen glyphs give the indexes 0 to 12. Only glyph 3 has a name, so the others can show
    // how default names are made.
    for (int i = 0; i < 13; ++i)
        names.AddFromGlyph(Named(i == 3 ? "uni0430.sc" : ""));
    names.Items(12).SetNewName("");
    EXPECT_EQ(font.Glyph(12).Name(), "glyph12");
    // An empty name fell back to the index, "glyph12". Asking for that same name on glyph 11 now
    // collides and yields "glyph12.1".
    names.Items(11).SetNewName("glyph12");
    EXPECT_EQ(font.Glyph(11).Name(), "glyph12.1");
    // A changed base carries over to suffixed glyphs that are still unnamed.
    font.Glyph(3).SetName("");
    names.SetBase("uni0430", "a-cy");
    EXPECT_EQ(font.Glyph(3).Name(), "a-cy.sc");
    TGlyphNameData data(&names);
    data.Glyph = &font.Glyph(5);
    data.AddFromSingle().Glyphs = {&font.Glyph(3)};
    data.SetSuffix("alt");
    EXPECT_TRUE(data.NameFromSubstitute());
    EXPECT_EQ(data.ReboundStatus, rsFound);
    EXPECT_EQ(data.GeneratedBase, "a-cy");
    // The suffix comes from the source glyph "a-cy.sc", not from the "alt" set on the data.
    EXPECT_EQ(data.GeneratedSuffix, "sc");
    EXPECT_FALSE(data.NameFromSubstitute());
}

// ---- Unicode variation sequences -----------------------------------------------------------------

TEST_F(GlyphNaming, VariationSequences) {
    TGlyphContainer* a = Named("A");
    TGlyphContainer* b = Named("B");
    TUniVarSequences& sequences = font.UniVarSequences();
    sequences.AddSequence(0x41, 0xFE01, a);
    sequences.AddSequence(0x30, 0xFE00, b);
    sequences.AddSequence(0x41, 0xFE00, a);
    // Sorts by base first, then by selector, so 0x30 comes before both sequences of 0x41.
    sequences.SortByBase();
    EXPECT_EQ(sequences.Items(0).Base, 0x30);
    EXPECT_EQ(sequences.Items(1).Selector, 0xFE00);
    EXPECT_EQ(sequences.Items(2).Selector, 0xFE01);
    EXPECT_TRUE(sequences.Exists(0x41, 0xFE01));

    // Loading replaces the three sequences above. Comment lines, the negative base and the unknown
    // glyph C are skipped, and the repeated A line adds nothing. Numbers may be written as "$41",
    // "65" or "0xFE02"; saving writes them all in the "$" form.
    sequences.LoadFromText("# Unicode Variation Sequences\r\n$41 $FE00 A\r\n#1 2 A\n-1 $FE00 A\n$41 $FE00 C\n"
                           "$41  $FE00 A\n65 0xFE02 B\n");
    ASSERT_EQ(sequences.Count(), 2);
    EXPECT_EQ(sequences.Items(0).Base, 65);
    EXPECT_EQ(sequences.Items(0).Selector, 65024);
    EXPECT_EQ(sequences.Items(0).Glyph, a);
    EXPECT_EQ(sequences.Items(1).Glyph, b);
    EXPECT_EQ(sequences.SaveToText(),
              "# Unicode Variation Sequences\r\n# Base Selector GlyphName\r\n$41 $FE00 A\r\n$41 $FE02 B\r\n");

    std::string file = (std::filesystem::temp_directory_path() / "uvs_roundtrip.txt").string();
    sequences.SaveToFile(file);
    // The copy belongs to the same font, so the glyph names in the file resolve to the same
    // glyphs.
    TUniVarSequences copy(&font);
    copy.LoadFromFile(file);
    std::filesystem::remove(file);
    EXPECT_TRUE(copy.EqualsBinary(sequences));

    TUniVarSequences empty1(&font), empty2(&font);
    EXPECT_TRUE(empty1.EqualsBinary(empty2));
    TMemoryStream stream;
    empty1.SaveToStream(stream);
    // An empty list still writes four zero bytes rather than nothing.
    EXPECT_EQ(stream.AsBytes(), std::string(4, '\0'));
    // The same sequences in another order differ.
    TUniVarSequences reversed(&font);
    reversed.AddSequence(65, 0xFE02, b);
    reversed.AddSequence(65, 0xFE00, a);
    EXPECT_FALSE(reversed.EqualsBinary(sequences));

    // Both sequences of a deleted glyph go.
    sequences.AddSequence(0x42, 0xFE00, b);
    b->MarkForDeletion();
    sequences.DeleteMarkedGlyphs();
    ASSERT_EQ(sequences.Count(), 1);
    EXPECT_EQ(sequences.Items(0).Glyph, a);
    // Clears the deletion mark before TearDown closes the update.
    b->ResetStates();
}

TEST_F(GlyphNaming, VariationSequencesMarkTheirGlyphs) {
    TGlyphContainer* a = Named("A");
    TGlyphContainer* other = Named("B");
    font.UniVarSequences().AddSequence(0x41, 0xFE00, a);
    // The flags are brought up to date here, after the sequence was added. Membership in a
    // sequence counts as use but does not make the glyph a composite member; B, in no sequence, is
    // the counter-check.
    font.UpdateGlyphMemberFlags();
    EXPECT_TRUE(a->Flags().Contains(gfUVS));
    EXPECT_FALSE(a->Flags().Contains(gfIsCompositeGlyphMember));
    EXPECT_FALSE(other->Flags().Contains(gfUVS));
    EXPECT_TRUE(a->IsUsed());
}
