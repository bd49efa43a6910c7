/*
 * Checks glyphs and glyph lists against a real font container: naming, code points, layout
 * classes, colour, change states, sorting and deletion. Most tests add glyphs to the fixture's
 * font through its helpers, call one operation and read the result back from the glyph. Several
 * answers depend on the font as a whole, such as the glyph's index, the names of other glyphs or
 * flags that a font-wide pass sets, so the order in which glyphs are added matters. The code-point
 * list is tested apart, against a plain vector.
 */
#include "fontengine/charmap/unicodedatabase.h"
#include "fonttestutil.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

class GlyphContainer : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture. The plain TEST on the code-point list
    // belongs to another suite and does without it.
    static void SetUpTestSuite() { InitializeUnicodeDatabase(); }

    // Each test body runs inside one open update, closed again in TearDown. The fixture is built
    // anew for each test, so glyph indices start at 0 every time.
    void SetUp() override { font.BeginUpdate(); }
    void TearDown() override { font.EndUpdate(false); }

    // The tests hold on to the returned reference while they add more glyphs, so a glyph must keep
    // its address as the font grows.
    TGlyphContainer& Glyph(const std::string& aName, std::initializer_list<int32_t> aCodepoints = {},
                           TGlyphType aType = TGlyphType::gtSimple) {
        return testutil::AddNamedGlyph(font, aName, aCodepoints, aType);
    }

    // Members are stored by glyph index, not by pointer, so they must already be in the font when
    // the composite is made.
    TGlyphContainer& Composite(const std::string& aName,
                               std::initializer_list<const TGlyphContainer*> aMembers) {
        TGlyphContainer& glyph = Glyph(aName, {}, TGlyphType::gtComposite);
        auto& members = glyph.Layers().DefaultMaster()->GetOutlineComposite()->Members();
        for (const TGlyphContainer* member : aMembers)
            members.Add().GlyphIndexOrg = member->GlyphIndex();
        return glyph;
    }

    TFontContainer font;
};

} // namespace

TEST_F(GlyphContainer, NewGlyphDefaults) {
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
    EXPECT_EQ(glyph.OTType(), gotAuto);
    // The stored class and the class in use differ here: automatic stands in the glyph, but
    // nothing has been calculated for it yet. The component count likewise stores 2 and answers 1
    // in use.
    EXPECT_EQ(glyph.OTTypeUsed(), gotUnassigned);
    EXPECT_EQ(glyph.LigaCompCount(), 2);
    EXPECT_EQ(glyph.LigaCompCountUsed(), 1);
    EXPECT_EQ(glyph.ExportOptions().Bits(), 1u);
    EXPECT_EQ(glyph.FirstCodePoint(), -1);
    EXPECT_EQ(glyph.PreferredCodePoint(), -1);
    EXPECT_FALSE(glyph.IsMapped());
    EXPECT_TRUE(glyph.States().Contains(gsNew));
}

TEST_F(GlyphContainer, PreferredCodePoint) {
    struct Case {
        std::initializer_list<int32_t> codes;
        int32_t preferred;
    } cases[] = {
        {{0xE000, 0x41}, 0x41},
        {{0xE001, 0xF000}, 0xF000},
        {{9, 31}, 9},
        {{1, 31}, 31},
        {{0, 5}, 0},
        {{}, -1},
    };
    // An ordinary code point beats a private-use one even when it was added later, and 0xF000
    // beats 0xE001. Among control codes, 9 beats 31, 31 beats 1 and 0 beats 5, so neither the
    // smallest value nor the first added decides. With no code point the answer is -1.
    for (auto& c : cases) {
        TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
        for (int32_t code : c.codes)
            glyph.CodePoints().Add(code);
        EXPECT_EQ(glyph.PreferredCodePoint(), c.preferred);
        // Two of the cases use 31; emptying the list keeps two glyphs from holding it at once.
        glyph.CodePoints().clear();
    }
}

TEST_F(GlyphContainer, NamesAreCutAtLineBreaksAndShownWithTheirIndex) {
    TGlyphContainer& unnamed = font.AddGlyph(TGlyphType::gtEmpty);
    TGlyphContainer& glyph = font.AddGlyph(TGlyphType::gtEmpty);
    // A new glyph already carries states, so they are cleared to make sure that the one seen below
    // comes from SetName.
    glyph.ResetStates();
    glyph.SetName("abc\ndef");
    EXPECT_EQ(glyph.Name(), "abc");
    EXPECT_TRUE(glyph.States().Contains(gsPropertyChanged));
    glyph.ResetStates();
    glyph.SetName("abc");
    EXPECT_TRUE(glyph.States().Empty());
    // The length is given because a string built from the bare literal would end at the embedded
    // zero and leave nothing to cut.
    glyph.SetName(std::string("x\0y", 3));
    EXPECT_EQ(glyph.Name(), "x");
    // The earliest stop counts, whichever of the three it is.
    glyph.SetName("p\rq\nr");
    EXPECT_EQ(glyph.Name(), "p");
    // Seven characters: the six written ones and the literal's closing zero. The line feed at
    // position 1 comes before the zero at 3 and the carriage return at 5.
    glyph.SetName(std::string("m\nn\0o\r", 7));
    EXPECT_EQ(glyph.Name(), "m");
    glyph.SetName("A");
    EXPECT_EQ(glyph.DisplayName(), "#1 A");
    EXPECT_EQ(unnamed.DisplayName(), "#0");
}

TEST_F(GlyphContainer, UsageRules) {
    TGlyphContainer& notdef = Glyph(".notdef");
    // Sits at index 1. The name alone does not make a glyph used, as this one shows, and the glyph
    // at index 0 stays used even after its name is emptied.
    TGlyphContainer& second = Glyph(".notdef");
    TGlyphContainer& tab = Glyph("tab", {9});
    TGlyphContainer& a = Glyph("a", {0x61});
    TGlyphContainer& positioned = Glyph("pos");
    // Being reached by positioning is not enough to count as used or accessible, whereas being
    // reached by substitution is.
    positioned.DoFlagChange({gfOTLFGPOS}, {});
    TGlyphContainer& substituted = Glyph("sub");
    substituted.DoFlagChange({gfOTLFGSUB}, {});
    EXPECT_TRUE(notdef.IsUsed());
    EXPECT_FALSE(second.IsUsed());
    EXPECT_TRUE(tab.IsMapped());
    // Code point 9 is a control code: it counts as a mapping, but not as one to a Unicode
    // character, and so does not make the glyph used.
    EXPECT_FALSE(tab.IsUsed());
    EXPECT_FALSE(tab.MappedToUnicodeCodepoint());
    EXPECT_TRUE(a.IsUsed());
    EXPECT_FALSE(positioned.IsUsed());
    EXPECT_TRUE(substituted.IsUsed());
    EXPECT_TRUE(substituted.IsAccessible());
    EXPECT_FALSE(positioned.IsAccessible());
    notdef.SetName("");
    EXPECT_TRUE(notdef.IsUsed());
}

TEST_F(GlyphContainer, ClassesFromCompositeMembers) {
    TGlyphContainer& f = Glyph("f", {'f'});
    TGlyphContainer& i = Glyph("i", {'i'});
    TGlyphContainer& e = Glyph("e", {'e'});
    TGlyphContainer& acute = Glyph("acutecomb", {0x301});
    TGlyphContainer& ffi = Composite("f_f_i", {&f, &f, &i});
    TGlyphContainer& eacute = Composite("eacute", {&e, &acute});
    TGlyphContainer& markFirst = Composite("acute_e", {&acute, &e});
    for (TGlyphContainer* glyph : {&ffi, &eacute, &markFirst})
        glyph->SetOTType2BasedOnCompositeMembers();
    // Three members without a mark make a ligature of three components. One base followed by a
    // mark stays a base, and a composite that opens with a mark is left automatic with a count of
    // 0.
    EXPECT_EQ(ffi.OTType(), gotLigature);
    EXPECT_EQ(ffi.LigaCompCount(), 3);
    EXPECT_EQ(eacute.OTType(), gotBase);
    EXPECT_EQ(markFirst.OTType(), gotAuto);
    EXPECT_EQ(markFirst.LigaCompCount(), 0);
}

TEST_F(GlyphContainer, ComplexClassFollowsTheFirstComponent) {
    Glyph("f", {'f'});
    Glyph("acutecomb", {0x301});
    TGlyphContainer& fi = Glyph("f_i.sc");
    TGlyphContainer& markLigature = Glyph("acutecomb_a");
    TGlyphContainer& unknown = Glyph("x_y");
    // The part before the first underscore is looked up as a glyph name: "f_i.sc" leads to "f", a
    // base. No glyph "i" exists, so the later parts need not be found. "x" is not in the font
    // either, which leaves "x_y" unassigned.
    EXPECT_EQ(fi.OTTypeComplex(), gotBase);
    EXPECT_EQ(markLigature.OTTypeComplex(), gotMark);
    EXPECT_EQ(unknown.OTTypeComplex(), gotUnassigned);
    // A class set by hand goes before the one drawn from the name, and a stored component count of
    // 0 is raised to 1 in use.
    unknown.SetOTType(gotLigature);
    unknown.SetLigaCompCount(0);
    EXPECT_EQ(unknown.OTTypeComplex(), gotLigature);
    EXPECT_EQ(unknown.LigaCompCountUsed(), 1);
}

TEST_F(GlyphContainer, AutomaticClassAndMarks) {
    TGlyphContainer& acute = Glyph("acutecomb", {0x301});
    TGlyphContainer& a = Glyph("a", {'a'});
    TGlyphContainer& dollar = Glyph("dollar", {'$'});
    // Fills in the calculated classes, which the checks on OTTypeUsed below rely on.
    font.InitOTTypeCalc();
    EXPECT_EQ(acute.OTTypeUsed(), gotMark);
    EXPECT_TRUE(acute.IsMark());
    EXPECT_EQ(a.OTTypeUsed(), gotBase);
    EXPECT_EQ(dollar.OTTypeUsed(), gotBase);
    EXPECT_FALSE(a.IsMarkEx());
    // Setting the stored value again does not recalculate.
    a.SetOTTypeCalc(gotComponent);
    a.SetOTType(gotAuto);
    EXPECT_EQ(a.OTTypeCalc(), gotComponent);
    // Going to another class and back is a real change, so the planted gotComponent is replaced by
    // the calculated gotBase.
    a.SetOTType(gotBase);
    a.SetOTType(gotAuto);
    EXPECT_EQ(a.OTTypeCalc(), gotBase);
}

TEST_F(GlyphContainer, ScriptsOfThePreferredCodePoint) {
    // Packs four characters with the first in the lowest byte, so "latn" becomes 0x6E74616C. The
    // array reference of size 5 admits just literals of four characters plus the closing zero.
    auto tag = [](const char(&t)[5]) {
        return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
               uint32_t(uint8_t(t[3])) << 24;
    };
    TGlyphContainer& a = Glyph("a", {'a'});
    TGlyphContainer& grave = Glyph("gravecomb", {0x300});
    TGlyphContainer& alef = Glyph("alef", {0x627});
    EXPECT_TRUE(a.UsedWithScript(tag("latn")));
    EXPECT_FALSE(a.UsedWithScript(tag("cyrl")));
    // A combining mark is shared by several scripts, so it is accepted for Cyrillic and Greek
    // alike, yet not for Arabic.
    EXPECT_TRUE(grave.UsedWithScript(tag("cyrl")));
    EXPECT_TRUE(grave.UsedWithScript(tag("grek")));
    EXPECT_FALSE(grave.UsedWithScript(tag("arab")));
    EXPECT_TRUE(alef.UsedWithScript(tag("arab")));
}

TEST_F(GlyphContainer, DrawModeAndColour) {
    TGlyphContainer& both = Glyph("both");
    TGlyphContainer& layers = Glyph("layers");
    TGlyphContainer& plain = Glyph("plain");
    both.ColorGlyphs().Add(&plain, 0);
    layers.ColorGlyphs().Add(&plain, 1);
    both.ColorSVGDocument.Write("<svg/>", 6);
    // This glyph has both layers and an SVG document; the document wins. With layers alone the
    // choice falls to COLR, with neither to monochrome. A mode other than "if available", as the
    // next but two shows, is returned unchanged.
    EXPECT_EQ(both.ModeNormalized(TGlyphDrawMode::gdmColorIfAvailable), TGlyphDrawMode::gdmColorSVG);
    EXPECT_EQ(layers.ModeNormalized(TGlyphDrawMode::gdmColorIfAvailable), TGlyphDrawMode::gdmColorCOLR);
    EXPECT_EQ(plain.ModeNormalized(TGlyphDrawMode::gdmColorIfAvailable), TGlyphDrawMode::gdmMonochrome);
    EXPECT_EQ(both.ModeNormalized(TGlyphDrawMode::gdmColorDev), TGlyphDrawMode::gdmColorDev);
    // The number handed to Add is the colour that UsesColor looks for, not the position of the
    // layer: the single layer here is at position 0 but has colour 1.
    EXPECT_TRUE(layers.UsesColor(1));
    EXPECT_FALSE(layers.UsesColor(0));
    both.ClearColor();
    EXPECT_FALSE(both.HasColor());
}

TEST_F(GlyphContainer, MemberFlagsAndFormula) {
    TGlyphContainer& a = Glyph("A", {'A'});
    TGlyphContainer& acute = Glyph("acutecomb", {0x301});
    TGlyphContainer& aacute = Composite("Aacute", {&a, &acute});
    TGlyphContainer& red = Glyph("red");
    aacute.ColorGlyphs().Add(&red, 0);
    // The member flags are set by this pass over the font, so it has to run before they are read.
    // It marks the glyphs that are used as parts, not the composite that uses them.
    font.UpdateGlyphMemberFlags();
    EXPECT_TRUE(a.Flags().Contains(gfIsCompositeGlyphMember));
    EXPECT_TRUE(red.Flags().Contains(gfIsColorGlyphMember));
    EXPECT_FALSE(aacute.Flags().Contains(gfIsCompositeGlyphMember));
    EXPECT_EQ(aacute.ToFormula(), u"A+acutecomb");
    // Asks whether other glyphs build on this one: "A" is a part of "Aacute", while nothing refers
    // to "Aacute".
    EXPECT_TRUE(font.HasDependancy(a.GlyphIndex()));
    EXPECT_FALSE(font.HasDependancy(aacute.GlyphIndex()));
}

TEST_F(GlyphContainer, NoBreakSpaceWidthIssueOnlyWhenUsed) {
    TGlyphContainer& space = Glyph("space", {0x20});
    space.DefaultMetrics()->InitMetrics(0, 500);
    TGlyphContainer& nbsp = Glyph("nbspace", {0xA0});
    nbsp.DefaultMetrics()->InitMetrics(0, 600);
    // The no-break space is 600 wide against 500 for the space; the issue goes away once both
    // widths agree.
    EXPECT_TRUE(nbsp.HasOutlineMetricsIssues());
    nbsp.DefaultMetrics()->InitAW(500);
    EXPECT_FALSE(nbsp.HasOutlineMetricsIssues());
}

TEST_F(GlyphContainer, ExpressionsAreTrimmed) {
    TGlyphContainer& glyph = Glyph("a");
    glyph.SetExpressionLSB("  base() \t");
    EXPECT_EQ(glyph.ExpressionLSB(), "base()");
    glyph.ClearExpressions();
    EXPECT_EQ(glyph.ExpressionLSB(), "");
}

// Each of the six expressions in its own place, through the setters and the stream form; an
// empty text still counts as a change of the glyph's properties.
TEST_F(GlyphContainer, SixExpressionsKeepTheirPlaces) {
    using TSetter = void (TGlyphContainer::*)(std::string_view);
    using TGetter = const std::string& (TGlyphContainer::*)() const;
    const std::vector<std::pair<TSetter, TGetter>> rows = {
        {&TGlyphContainer::SetExpressionLSB, &TGlyphContainer::ExpressionLSB},
        {&TGlyphContainer::SetExpressionRSB, &TGlyphContainer::ExpressionRSB},
        {&TGlyphContainer::SetExpressionAW, &TGlyphContainer::ExpressionAW},
        {&TGlyphContainer::SetExpressionTSB, &TGlyphContainer::ExpressionTSB},
        {&TGlyphContainer::SetExpressionBSB, &TGlyphContainer::ExpressionBSB},
        {&TGlyphContainer::SetExpressionAH, &TGlyphContainer::ExpressionAH}};
    TGlyphContainer& glyph = Glyph("a");
    TGlyphContainer& read = Glyph("b");
    // Cleared so that the state checked after SetExpressionAH can come from that call alone.
    glyph.ResetStates();
    glyph.SetExpressionAH("");
    EXPECT_TRUE(glyph.States().Contains(gsPropertyChanged));
    // Each place gets its own text, "e0" to "e5", so two places swapped in a setter, a getter or
    // the stream would show.
    for (size_t i = 0; i < rows.size(); ++i)
        (glyph.*rows[i].first)("e" + std::to_string(i));
    foundation::TMemoryStream stream;
    glyph.SaveExpressionsToStream(stream);
    stream.SetPosition(0);
    read.LoadExpressionsFromStream(stream);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ((glyph.*rows[i].second)(), "e" + std::to_string(i));
        EXPECT_EQ((read.*rows[i].second)(), "e" + std::to_string(i));
    }
}

// The colour layers and the anchor selection a glyph makes at their first use tell the glyph of
// their changes as those it always had.
TEST_F(GlyphContainer, FirstColourLayerAndAnchorSelectionTellTheGlyph) {
    TGlyphContainer& glyph = Glyph("a");
    TGlyphContainer& layer = Glyph("a.layer");
    glyph.ResetStates();
    // Calls through the const reference take the const accessors, which must answer with empty
    // lists before anything has been added.
    const TGlyphContainer& reader = glyph;
    EXPECT_EQ(reader.ColorGlyphs().Count(), 0);
    EXPECT_TRUE(reader.AnchorSelection().Items().empty());
    EXPECT_FALSE(glyph.UsesColor(0));
    glyph.ColorGlyphs().Add(&layer, 3);
    EXPECT_TRUE(glyph.States().Contains(gsPropertyChanged));
    EXPECT_TRUE(glyph.UsesColor(3));
    EXPECT_EQ(reader.ColorGlyphs().Count(), 1);
    glyph.ColorGlyphs().ColorGlyphSelection().AddSelection(0);
    EXPECT_TRUE(glyph.ColorSelectionChanged());
    // The selection of colour layers also shows in the combined states, as the layers' selection
    // bit, but must not pass for a change of the anchor selection.
    EXPECT_NE(glyph.CalcCombinedStates() & LayerStateBit(lsSelectionChanged), 0);
    EXPECT_FALSE(glyph.States().Contains(gsAnchorSelectionChanged));
    glyph.AnchorSelection().AddSelection(0, true, -1);
    EXPECT_TRUE(glyph.States().Contains(gsAnchorSelectionChanged));
    EXPECT_EQ(reader.AnchorSelection().Count(), 1);
    glyph.ResetStates();
    // The reset reaches the selection kept by the colour layers too, not just the glyph's own
    // states.
    EXPECT_FALSE(glyph.ColorSelectionChanged());
}

TEST_F(GlyphContainer, MemoisedDependencyTests) {
    TGlyphContainer& glyph = Glyph("a");
    EXPECT_FALSE(glyph.HasMemberChanges());
    // The question itself leaves this state behind, even though its answer was no: it records that
    // the outline test has been made. ResetStates drops it along with the rest, so the next
    // question is worked out afresh.
    EXPECT_TRUE(glyph.States().Contains(gsProcessedOutlineChanged));
    glyph.DoStateChange({gsChanged}, {});
    EXPECT_TRUE(glyph.HasChangedDependancy());
    glyph.ResetStates();
    EXPECT_TRUE(glyph.States().Empty());
}

// ---- Glyph lists ---------------------------------------------------------------------------------

TEST_F(GlyphContainer, ListSortsFallBackToTheGlyphIndex) {
    for (int i = 0; i < 10; ++i)
        Glyph("g" + std::to_string(i));
    // The arguments are a code point and a glyph index. Glyph 2 stays unmapped and sorts first by
    // code point, followed by 9 with 32 and 5 with 65.
    font.AddCharacter(65, 5);
    font.AddCharacter(32, 9);
    TGlyphContainerList list;
    for (int i : {5, 2, 9})
        list.Add(&font.Glyph(i));
    list.SortByCodePoint();
    EXPECT_EQ(list[0]->GlyphIndex(), 2);
    EXPECT_EQ(list[1]->GlyphIndex(), 9);
    EXPECT_EQ(list[2]->GlyphIndex(), 5);

    for (int i : {5, 2, 9})
        font.Glyph(i).DefaultMetrics()->InitMetrics(0, i == 2 ? 700 : 500);
    list.SortByAdvanceWidth();
    // Glyphs 5 and 9 are both 500 wide, so the lower index goes first; glyph 2 with 700 comes
    // last.
    EXPECT_EQ(list[0]->GlyphIndex(), 5);
    EXPECT_EQ(list[1]->GlyphIndex(), 9);
    EXPECT_EQ(list[2]->GlyphIndex(), 2);

    // The recommended keys: the space first, an unmapped glyph of no known name last.
    list.SortByGlyphName(font);
    // The key is compared as text, so its leading "10" comes before "90". It closes with the name
    // and the glyph index, which keeps keys of equal rank apart.
    EXPECT_EQ(list[0]->SortName(), u"10-4--0-1-g9-9_");
    EXPECT_EQ(list[1]->GlyphIndex(), 5);
    EXPECT_EQ(list[2]->SortName(), u"90-000002-1-g2-2_");
    // Glyph 0 was not in the sorted list, so it was given no key.
    EXPECT_TRUE(font.Glyph(0).SortName().empty());
}

TEST_F(GlyphContainer, ListUniquenessAndReferences) {
    TGlyphContainer& a = Glyph("a");
    TGlyphContainer& b = Glyph("b");
    TGlyphContainerList list;
    list.AddUnique(&b);
    list.AddUnique(&b);
    EXPECT_EQ(list.Count(), 1);
    TGlyphContainerList more;
    more.Add(&a);
    more.Add(&b);
    more.Add(&a);
    // The range holds a, b, a. The list already has b, so just one a is appended, behind b.
    list.AddUniqueRange(more);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1], &a);
    more.ReferenceGlyphs();
    // Counted per entry, not per glyph: a stands in the list twice. The counts live in the glyphs,
    // so the other list, which holds the same two, can clear them.
    EXPECT_EQ(a.ReferenceCount(), 2);
    list.ClearReferences();
    EXPECT_FALSE(list.IsReferenced());
    EXPECT_THROW(list.Items(2), EArgumentOutOfRangeException);
}

TEST_F(GlyphContainer, IdentitySet) {
    TGlyphContainer& a = Glyph("a");
    TGlyphContainer& b = Glyph("b");
    TGlyphContainer& c = Glyph("c");
    TGlyphListEx set(false);
    EXPECT_TRUE(set.AddUnique(&c));
    EXPECT_TRUE(set.AddUnique(&a));
    EXPECT_TRUE(set.AddUnique(&b));
    EXPECT_FALSE(set.AddUnique(&a));
    EXPECT_EQ(set.Count(), 3);
    // The set is ordered by address, not by order of addition. std::less is needed because plain <
    // gives no dependable order for pointers to unrelated objects.
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end(), std::less<TGlyphContainer*>()));
    int index = -1;
    EXPECT_TRUE(set.Find(&b, index));
    EXPECT_EQ(set.Items(index), &b);
    TGlyphListEx empty(false);
    EXPECT_FALSE(empty.Find(&a, index));
    // A failed search still sets the index, overwriting the one left by the search for b; in an
    // empty set it becomes 0.
    EXPECT_EQ(index, 0);
    // A plain addition unsorts the set; the next search sorts it again.
    TGlyphContainer& d = Glyph("d");
    set.Add(&d);
    EXPECT_TRUE(set.ExistsEx(&d));
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end(), std::less<TGlyphContainer*>()));
}

// The glyph's code-point list keeps one code point inside itself and more on the heap: every step
// across that edge (grow, erase back to one or none, copy either way) must keep what a vector keeps.
TEST(GlyphCodePoints, KeepWhatAVectorKeepsAcrossTheInlineEdge) {
    // The copy outlives the single checks, so the assignment in there meets a target that is
    // longer or shorter than the source, as well as an equal one.
    TGlyphCodePoints list, copy;
    std::vector<int32_t> expected;
    const auto check = [&](const char* aStep) {
        EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), expected) << aStep;
        EXPECT_EQ(list.Count(), int(expected.size())) << aStep;
        copy = list;
        EXPECT_TRUE(copy == list) << aStep;
        const TGlyphCodePoints constructed(list);
        EXPECT_EQ(std::vector<int32_t>(constructed.begin(), constructed.end()), expected) << aStep;
    };
    check("empty");
    // The second addition is the one that leaves the inline place. The -1 must be kept like any
    // other value and not be taken for an empty slot.
    for (int32_t code : {0x41, -1, 0x10FFFF, 0x42, 0x43}) {
        list.Add(code);
        expected.push_back(code);
        check("add");
    }
    // Erase the first, a middle and the last, down to none.
    for (size_t at : {size_t(0), size_t(1), size_t(2), size_t(0), size_t(0)}) {
        // From five items, positions 0, 1 and 2 remove the first, a middle one and the last; the
        // two further zeros go from two items to one and from one to none.
        list.erase(list.begin() + at);
        expected.erase(expected.begin() + long(at));
        check("erase");
    }
    list.Add(7);
    // With two items the list is on the heap when it is cleared, and the next addition must start
    // again from nothing.
    list.Add(8);
    list.clear();
    expected.clear();
    check("clear");
    list.Add(9);
    expected.push_back(9);
    check("add after clear");
    // A copy onto a list that holds more, and onto one that holds its items on the heap.
    TGlyphCodePoints many;
    for (int32_t code = 0; code < 5; ++code)
        many.Add(code);
    // Five items give way to one, and none of the former four may remain behind it.
    many = list;
    EXPECT_EQ(std::vector<int32_t>(many.begin(), many.end()), expected);
    EXPECT_FALSE(many == TGlyphCodePoints());
}

// A mapped glyph deleted at once takes its character entries with it: none names freed memory.
TEST_F(GlyphContainer, AGlyphDeletedAtOnceLeavesNoCharacterEntry) {
    // Two code points lead to this glyph, so its deletion has to remove both entries, not just the
    // first one found.
    Glyph("A", {0x41, 0x391});
    TGlyphContainer& b = Glyph("B", {0x42});
    font.Delete(0);
    EXPECT_EQ(font.CharacterByCodepoint(0x41), nullptr);
    EXPECT_EQ(font.CharacterByCodepoint(0x391), nullptr);
    // The entry of the glyph that remains must survive and still lead to it. The assertion ends
    // the test here if the entry is gone, before the next line dereferences it.
    ASSERT_NE(font.CharacterByCodepoint(0x42), nullptr);
    EXPECT_EQ(font.CharacterByCodepoint(0x42)->Glyph(), &b);
}
