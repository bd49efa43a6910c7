/*
 * Exercises the font container through its public calls: update brackets and the notifications
 * they send, characters, lookups, palettes and font-wide switches. Most state changes sit between
 * BeginUpdate and EndUpdate, whose argument says whether listeners are told; the outermost end is
 * where marked glyphs really go. TRecorder turns notifications into lines of text, so a test can
 * compare their order as well as their content. Each test has its own font, while the Unicode
 * database is set up once for the suite.
 */
#include "fontengine/charmap/unicodedatabase.h"
#include "fonttestutil.h"
#include "foundation/exceptions.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

class FontContainer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitializeUnicodeDatabase(); }

    TGlyphContainer& Glyph(const std::string& aName, std::initializer_list<int32_t> aCodepoints = {},
                           TGlyphType aType = TGlyphType::gtSimple) {
        return testutil::AddNamedGlyph(font, aName, aCodepoints, aType);
    }

    TFontContainer font;
};

// Writes every notification as a line, with the listener's name.
class TRecorder : public IFontContainerEventListener {
public:
    // Keeps a reference to the log, so the log must outlive the recorder. The tests declare it
    // first and take the listener off before they end.
    TRecorder(std::string aName, std::vector<std::string>& aLog) : fName(std::move(aName)), fLog(aLog) {}
    void NotifyBeginDispatch(TFontContainerEventManager&) override { Log("begin"); }
    void NotifyEndDispatch(TFontContainerEventManager&) override { Log("end"); }
    void NotifyGlyphsInserted(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("inserted", g);
    }
    void NotifyGlyphsChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("changed", g);
    }
    void NotifyGlyphsDeleted(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("deleted", g);
    }
    void NotifyGlyphPropertiesChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("properties", g);
    }
    void NotifyGlyphOutlineSelectionChanged(TFontContainerEventManager&, const TGlyphListEx& g) override {
        Log("selection", g);
    }
    void NotifyFontChanged(TFontContainerEventManager&, TFontChangeStates aStates) override {
        Log("font " + std::to_string(aStates.Bits()));
        // The line is logged before the raise, so the log shows that the listener was reached.
        if (RaiseOnFontChange) throw FontException("listener failed");
    }
    void NotifyGlyphSyncSelection(TFontContainerEventManager&) override { Log("sync"); }
    bool RaiseOnFontChange = false;

private:
    void Log(const std::string& aWhat) { fLog.push_back(fName + " " + aWhat); }
    // Writes the number of glyphs and not their names: two new glyphs give "A inserted 2".
    void Log(const std::string& aWhat, const TGlyphListEx& aGlyphs) {
        Log(aWhat + " " + std::to_string(aGlyphs.Count()));
    }
    std::string fName;
    std::vector<std::string>& fLog;
};

} // namespace

TEST_F(FontContainer, FreshContainer) {
    EXPECT_EQ(font.Count(), 0);
    EXPECT_FALSE(font.ValidGlyphId(0));
    EXPECT_EQ(font.ColorPaletteIndex(), 0);
    EXPECT_EQ(font.PaletteColorsCount(), 0);
    // 65535 means the text colour and needs no palette, so it is valid even in an empty font,
    // where entry 0 is not.
    EXPECT_TRUE(font.ValidPaletteId(65535));
    EXPECT_FALSE(font.ValidPaletteId(0));
    EXPECT_EQ(font.DisplayName(), "Font");
    EXPECT_EQ(font.DeletedGlyphList(), nullptr);
}

TEST_F(FontContainer, NestedBracketsHandDeletionsOverOnlyAtTheOutermostEnd) {
    font.BeginUpdate();
    Glyph("a", {'a'});
    TGlyphContainer& b = Glyph("b", {'b'});
    Glyph("c");
    // Closes the setup without telling listeners, so that the next bracket starts with three
    // settled glyphs.
    font.EndUpdate(false);
    font.BeginUpdate();
    font.BeginUpdate();
    b.MarkForDeletion();
    // This end only lowers the nesting level, even though it asks for a dispatch: b is still
    // counted, and the list of deleted glyphs exists but is empty.
    font.EndUpdate(true);
    EXPECT_EQ(font.Count(), 3);
    ASSERT_NE(font.DeletedGlyphList(), nullptr);
    EXPECT_EQ(font.DeletedGlyphList()->Count(), 0);
    EXPECT_TRUE(font.IsUpdating());
    // Now b leaves the font, and the list, which lives only as long as the update, goes with it.
    // Glyph c moves up from index 2 to 1, and the character of b disappears, leaving only 'a'.
    font.EndUpdate(true);
    EXPECT_EQ(font.Count(), 2);
    EXPECT_EQ(font.DeletedGlyphList(), nullptr);
    EXPECT_FALSE(font.IsUpdating());
    EXPECT_EQ(font.Glyph(1).Name(), "c");
    EXPECT_EQ(font.Glyph(1).GlyphIndex(), 1);
    EXPECT_EQ(font.GlyphIndexByCodepoint('b'), -1);
    EXPECT_EQ(font.Characters().Count(), 1);
}

TEST_F(FontContainer, UnbalancedEndIsRefused) {
    EXPECT_THROW(font.EndUpdate(true), EFontContainerException);
    font.BeginUpdate();
    font.EndUpdate(true);
    // A balanced pair must not leave a level behind that a further end could use up.
    EXPECT_THROW(font.EndUpdate(true), EFontContainerException);
}

TEST_F(FontContainer, ListenersHearOneBracketLastListenerFirst) {
    std::vector<std::string> log;
    auto a = std::make_shared<TRecorder>("A", log);
    auto b = std::make_shared<TRecorder>("B", log);
    font.AddListener(a);
    font.AddListener(b);
    font.BeginUpdate();
    Glyph("x");
    Glyph("y");
    font.EndUpdate(false);
    log.clear();

    font.BeginUpdate();
    font.Glyph(1).MarkForDeletion();
    font.FontSettingsChanged();
    font.EndUpdate(true);
    // B was added last and hears each event first. The log has no "inserted" line: x and y came in
    // a bracket closed without dispatch, and they are not announced later. The 1 after "font" is
    // the settings flag.
    EXPECT_EQ(log, (std::vector<std::string>{"B begin", "A begin", "B deleted 1", "A deleted 1", "B font 1",
                                             "A font 1", "B end", "A end"}));
    font.RemoveListener(a);
    font.RemoveListener(b);
}

TEST_F(FontContainer, DispatchOrderAndFlags) {
    std::vector<std::string> log;
    auto a = std::make_shared<TRecorder>("A", log);
    font.AddListener(a);
    font.BeginUpdate();
    Glyph("x");
    TGlyphContainer& y = Glyph("y");
    font.EndUpdate(true);
    EXPECT_EQ(log, (std::vector<std::string>{"A begin", "A inserted 2", "A end"}));

    log.clear();
    font.BeginUpdate();
    // A rename counts as a property change, not as a changed glyph. In the log it follows the font
    // flags, and the selection sync comes last whatever the order of the calls here.
    y.SetName("z");
    font.MastersChanged();
    font.ForceSyncSelection();
    font.EndUpdate(true);
    // fsMasters (bit 6) with fsSettings (bit 0).
    EXPECT_EQ(log, (std::vector<std::string>{"A begin", "A font 65", "A properties 1", "A sync", "A end"}));

    // Without dispatch the flags wait for the next dispatch.
    log.clear();
    font.BeginUpdate();
    // Sets only the flag of value 4; unlike a masters change it does not bring the settings flag
    // along.
    font.EncodingChanged();
    font.EndUpdate(false);
    EXPECT_TRUE(log.empty());
    font.BeginUpdate();
    font.EndUpdate(true);
    EXPECT_EQ(log, (std::vector<std::string>{"A begin", "A font 4", "A end"}));

    // A layout change is an axis change too.
    log.clear();
    font.BeginUpdate();
    font.OpenTypeFeaturesChanged();
    font.EndUpdate(true);
    const TFontChangeStates layout{fsOpenTypeFeatures, fsAxes, fsSettings};
    EXPECT_EQ(log, (std::vector<std::string>{"A begin", "A font " + std::to_string(layout.Bits()), "A end"}));
    font.RemoveListener(a);
}

// A dispatch that nobody hears (a fresh import's) still settles the glyphs: a listener added
// afterwards hears only what changed since, not the earlier insertions.
TEST_F(FontContainer, AnUnheardDispatchLeavesTheNextOnlyItsOwnChanges) {
    font.BeginUpdate();
    Glyph("x");
    TGlyphContainer& y = Glyph("y");
    font.EndUpdate(true);

    std::vector<std::string> log;
    auto a = std::make_shared<TRecorder>("A", log);
    font.AddListener(a);
    font.BeginUpdate();
    y.SetName("z");
    Glyph("w");
    font.EndUpdate(true);
    EXPECT_EQ(log, (std::vector<std::string>{"A begin", "A inserted 1", "A properties 1", "A end"}));
    font.RemoveListener(a);
}

TEST_F(FontContainer, ARaisingDispatchStillClosesTheUpdate) {
    std::vector<std::string> log;
    auto a = std::make_shared<TRecorder>("A", log);
    a->RaiseOnFontChange = true;
    font.AddListener(a);
    font.BeginUpdate();
    Glyph("x");
    TGlyphContainer& y = Glyph("y");
    // Closed without dispatch, so the raising listener is not reached yet and both glyphs are
    // settled.
    font.EndUpdate(false);
    font.BeginUpdate();
    y.MarkForDeletion();
    font.Glyph(0).SetName("w");
    font.FontSettingsChanged();
    // The listener's exception reaches the caller, but only after the bracket has been wound up:
    // the count is back at 0, y is gone, the states of the remaining glyph are cleared and the
    // closing notification has been sent.
    EXPECT_THROW(font.EndUpdate(true), FontException);
    EXPECT_FALSE(font.IsUpdating());
    EXPECT_EQ(font.UpdateCount(), 0u);
    EXPECT_EQ(font.DeletedGlyphList(), nullptr);
    EXPECT_EQ(font.Events().DispatchDepth(), 0);
    EXPECT_EQ(font.Count(), 1);
    EXPECT_TRUE(font.Glyph(0).States().Empty());
    EXPECT_EQ(log.back(), "A end");
    font.RemoveListener(a);
    // The next bracket starts clean.
    font.BeginUpdate();
    font.EndUpdate(true);
}

TEST_F(FontContainer, DisplayNames) {
    struct Case {
        const char* family;
        const char* style;
        bool variable;
        const char* expected;
    } cases[] = {
        {"Sans", "Bold", false, "Sans Bold"},
        {"Sans", "Regular", false, "Sans"},
        {"Sans", "Bold", true, "Sans"},
        {"", "Regular", false, "Font"},
    };
    // The style is added to the family unless it is "Regular" or the font has an axis. With no
    // family name either, the name falls back to "Font".
    for (auto& c : cases) {
        TFontContainer f;
        f.GlobalMetrics().fFontName.SetDefaultName(c.family);
        if (c.variable) {
            TVariationAxis& axis = f.VariationAxes().AddVariationAxis();
            axis.AxisTag = "wght", axis.defaultValue = 400;
        }
        f.ForceDefaultInstance();
        // The second call must find the first one's instance instead of adding another, which the
        // count of 1 confirms.
        f.ForceDefaultInstance();
        EXPECT_EQ(f.VarInstances().Count(), 1);
        f.GetDefaultVarInstance().fStyleName.SetDefaultName(c.style);
        EXPECT_EQ(f.GetDisplayName(), c.expected) << c.family << "/" << c.style;
    }
}

TEST_F(FontContainer, PaletteIndexesAreRepairedAndSettingDispatches) {
    std::vector<std::string> log;
    auto a = std::make_shared<TRecorder>("A", log);
    font.AddListener(a);
    font.AddDefaultPalette();
    EXPECT_EQ(font.PaletteColorsCount(), 19);
    EXPECT_EQ(font.Palettes().Items(0).Items(18).Color(), 0xFFFF67B2u);
    // The palette has 19 colours, so 30 is out of range and reads back as 0; 0xFFFF is kept
    // because it stands for the text colour.
    font.SetColorPaletteEntryIndex(30);
    EXPECT_EQ(font.ColorPaletteEntryIndex(), 0);
    font.SetColorPaletteEntryIndex(0xFFFF);
    EXPECT_EQ(font.ColorPaletteEntryIndex(), 0xFFFF);
    // Palette 0 is already current, so nothing is dispatched; the log stays empty up to here.
    font.SetColorPaletteIndex(0);
    EXPECT_TRUE(log.empty());
    font.Palettes().Add();
    font.SetColorPaletteIndex(1);
    EXPECT_EQ(log, (std::vector<std::string>{"A begin", "A font 1", "A end"}));
    // Removes the palette that is current. The index must not go on pointing at it and falls back
    // to 0.
    font.Palettes().Delete(1);
    EXPECT_EQ(font.ColorPaletteIndex(), 0);
    font.RemoveListener(a);
}

TEST_F(FontContainer, InitMakesATwoGlyphFont) {
    font.Init(false, 0);
    ASSERT_EQ(font.Count(), 2);
    EXPECT_EQ(font.Glyph(0).Name(), ".notdef");
    EXPECT_EQ(font.Glyph(1).Name(), "space");
    // .notdef draws the missing-glyph frame: outer and inner contour, 180 units either side.
    const TGlyphLayerMaster* notdef = font.Glyph(0).Layers().DefaultMaster();
    ASSERT_TRUE(notdef && notdef->OutlineIsSimple());
    EXPECT_EQ(notdef->GetOutlineSimple()->ContourCount(), 2);
    EXPECT_DOUBLE_EQ(notdef->Outline()->BoundingBox().Left, 180);
    EXPECT_DOUBLE_EQ(notdef->Outline()->BoundingBox().Bottom, 1280);
    // The frame is 1024 units wide with 180 on each side, 1384 in all.
    EXPECT_EQ(notdef->Metrics().GetIntValueAW(), 180 + 1024 + 180);
    // The two characters are the space and the no-break space 0xA0, and both lead to glyph 1.
    EXPECT_EQ(font.Characters().Count(), 2);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0xA0), 1);
    EXPECT_EQ(font.GlobalMetrics().fUnitsPerEm, 2048);
    EXPECT_EQ(font.GlobalMetrics().fVendID, "VQ  ");
    EXPECT_EQ(font.GaspRanges().Count(), 1);
    TFontContainer symbol;
    symbol.Init(true, 0);
    // A symbol font gets its space at 0xF020 and no second character for the no-break space.
    EXPECT_EQ(symbol.Characters().Count(), 1);
    EXPECT_EQ(symbol.GlyphIndexByCodepoint(0xF020), 1);
    EXPECT_EQ(symbol.GlobalMetrics().fCodePageRange1, 0x80000000u);
}

TEST_F(FontContainer, AddCharacterEx) {
    font.Init(false, 0);
    font.BeginUpdate();
    TGlyphContainer& mark = font.AddCharacterEx(0x301);
    TGlyphContainer& a = font.AddCharacterEx(0x41);
    font.EndUpdate(true);
    // U+0301 is a combining accent, so it becomes a mark with no advance, while the letter becomes
    // a base glyph with a width of its own.
    EXPECT_EQ(mark.OTType(), gotMark);
    EXPECT_EQ(mark.DefaultMetrics()->GetIntValueAW(), 0);
    EXPECT_EQ(a.OTType(), gotBase);
    EXPECT_EQ(a.DefaultMetrics()->GetIntValueAW(), 819);
    TFontContainer symbol;
    symbol.Init(true, 0);
    EXPECT_EQ(symbol.AddCharacterEx(0xF041).Name(), "uF041");
}

TEST_F(FontContainer, InsertingAtTheFrontRenumbers) {
    font.BeginUpdate();
    Glyph("a");
    Glyph("b");
    font.EndUpdate(false);
    EXPECT_FALSE(font.DirtyGlyphIndexes());
    font.InsertGlyph(0, TGlyphType::gtEmpty).SetNameDirect("first");
    // Outside an update the indexes are renumbered at once.
    EXPECT_FALSE(font.DirtyGlyphIndexes());
    EXPECT_EQ(font.Glyph(2).GlyphIndex(), 2);
    // The font holds three glyphs by now, so 5 lies beyond the place where one could be appended.
    EXPECT_THROW(font.InsertGlyph(5, TGlyphType::gtEmpty), EArgumentOutOfRangeException);
    // Lookups by index outside the glyphs raise rather than read past the list.
    for (int index : {-1, font.Count(), font.Count() + 1000})
        EXPECT_THROW(font.Items(index), EArgumentOutOfRangeException) << index;
    EXPECT_EQ(font.Items(font.Count() - 1), &font.Glyph(font.Count() - 1));
}

TEST_F(FontContainer, MoveMarkedGlyphsBehindTheOthers) {
    font.BeginUpdate();
    for (int i = 0; i < 8; ++i)
        Glyph(std::to_string(i));
    font.Glyph(2).MarkForDeletion();
    font.Glyph(5).MarkForDeletion();
    font.MoveGlyphsMarkedForDeletion();
    std::string order;
    for (TGlyphContainer* glyph : font)
        order += glyph->Name();
    // The unmarked glyphs keep their order. The marked ones end up behind them in reverse, 5
    // before 2.
    EXPECT_EQ(order, "01346752");
    font.ResetGlyphStates();
    font.EndUpdate(false);
}

TEST_F(FontContainer, GlyphOrderStreamRoundTripAndShortStream) {
    font.BeginUpdate();
    for (int i = 0; i < 3; ++i)
        Glyph(std::to_string(i));
    font.EndUpdate(false);
    TMemoryStream stream;
    font.SaveGlyphOrderToStream(stream);
    // Three glyphs at 4 bytes each.
    EXPECT_EQ(stream.GetSize(), 12);
    // Sets each reorder index to the glyph's position plus a large constant, so a value that a
    // restore has not touched is easy to recognise.
    font.InitGlyphReordering();
    EXPECT_EQ(font.Glyph(1).GlyphReorderIndex, 1 + 0x3C17DEB4);
    stream.SetPosition(0);
    font.RestoreGlyphOrderFromStream(stream);
    EXPECT_EQ(font.Glyph(2).GlyphReorderIndex, 2);
    // Eight bytes hold the order of two glyphs, but the font has three. The restore raises before
    // it assigns anything, so even glyph 0 still has its starting value.
    TMemoryStream shortStream(std::string(8, '\0'));
    font.InitGlyphReordering();
    EXPECT_THROW(font.RestoreGlyphOrderFromStream(shortStream), FontException);
    EXPECT_EQ(font.Glyph(0).GlyphReorderIndex, 0x3C17DEB4);
}

// ---- Characters ----------------------------------------------------------------------------------

TEST_F(FontContainer, CharacterFindAndAdd) {
    TGlyphContainer& g = Glyph("g");
    int index = -1;
    EXPECT_FALSE(font.Characters().Find(65, index));
    // On a miss Find returns the place where the code would be inserted, which is 0 in an empty
    // list.
    EXPECT_EQ(index, 0);
    // Equal codes are both kept, giving 32, 65, 65, 97. So 65 is found at 1, and 66 would go in at
    // 3, before 97.
    for (int32_t code : {32, 65, 65, 97})
        font.AddCharacter(code, 0);
    EXPECT_TRUE(font.Characters().Find(65, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(font.Characters().Find(66, index));
    EXPECT_EQ(index, 3);
    // Only glyph 0 exists. The refused call must not leave an entry behind, so the count stays at
    // 4.
    EXPECT_THROW(font.AddCharacter(70, 1), EArgumentOutOfRangeException);
    EXPECT_EQ(font.Characters().Count(), 4);

    EXPECT_TRUE(font.Characters().RemoveDuplicates());
    EXPECT_EQ(font.Characters().Count(), 3);
    // The glyph keeps its own list of codes, which must lose the duplicate together with the
    // font's list.
    EXPECT_EQ(std::count(g.CodePoints().begin(), g.CodePoints().end(), 65), 1);

    font.Characters().Clear();
    EXPECT_TRUE(g.CodePoints().empty());
    for (int32_t code : {65, 65, 65})
        font.AddCharacter(code, 0);
    EXPECT_TRUE(font.Characters().Find(65, index));
    // Of three equal codes the middle one is reported, so the index marks a match and not the
    // start of a run.
    EXPECT_EQ(index, 1);
}

TEST_F(FontContainer, CharacterClassification) {
    Glyph("g");
    struct Case {
        int32_t code;
        bool nonVisual, invalid, undefined;
    } cases[] = {
        {0x20, true, false, false},    {0x41, false, false, false},  {0xD800, false, true, true},
        {0x10FFFF, false, true, true}, {0xFFFE, false, true, true},  {0x09, true, false, false},
        {0x07, true, false, true},     {0x2011, true, false, false},
    };
    for (auto& c : cases) {
        TCharacterContainer entry(c.code, &font.Glyph(0));
        EXPECT_EQ(entry.IsNonVisualChar(), c.nonVisual) << std::hex << c.code;
        EXPECT_EQ(entry.IsInvalid(), c.invalid) << std::hex << c.code;
        // For an invalid code the undefined column is not tested, so its value in those rows has
        // no effect.
        if (!c.invalid) {
            EXPECT_EQ(entry.IsUndefined(), c.undefined) << std::hex << c.code;
        }
    }
    font.SetIsSymbol(true);
    struct SymbolCase {
        int32_t code;
        // In a symbol font the ordinary 0x41 is invalid while 0xF041 is fine; 0xF100 is already
        // past the valid codes.
        bool nonVisual, invalid;
    } symbolCases[] = {
        {0xF041, false, false}, {0xF020, true, false}, {0x41, false, true}, {0xF100, false, true}};
    for (auto& c : symbolCases) {
        TCharacterContainer entry(c.code, &font.Glyph(0));
        EXPECT_EQ(entry.IsNonVisualChar(), c.nonVisual) << std::hex << c.code;
        EXPECT_EQ(entry.IsInvalid(), c.invalid) << std::hex << c.code;
        EXPECT_FALSE(entry.IsUndefined());
    }
}

TEST_F(FontContainer, CompletenessOfCharacters) {
    TGlyphContainer& empty = Glyph("a", {'a'}, TGlyphType::gtEmpty);
    TGlyphContainer& drawn = Glyph("space", {' '}, TGlyphType::gtComposite);
    // Gives the space a member to draw, which is what makes it overcomplete. The letter has the
    // opposite problem: a visible character on an empty glyph.
    drawn.Layers().DefaultMaster()->GetOutlineComposite()->Members().Add().GlyphIndexOrg = 0;
    TCharacterContainer* a = font.CharacterByCodepoint('a');
    TCharacterContainer* space = font.CharacterByCodepoint(' ');
    EXPECT_TRUE(a->IsIncomplete());
    EXPECT_FALSE(a->IsOvercomplete());
    EXPECT_TRUE(space->IsOvercomplete());
    EXPECT_TRUE(empty.IsIncomplete());
}

// A glyph marked changed outdates the boxes of the composites that place it, at the dispatch of an
// update that also brings a new glyph.
TEST_F(FontContainer, DispatchOutdatesTheCompositesOfAChangedMember) {
    font.BeginUpdate();
    TGlyphContainer& member = Glyph("a", {'a'});
    TGlyphContainer& composite = Glyph("aa", {}, TGlyphType::gtComposite);
    composite.Layers().DefaultMaster()->GetOutlineComposite()->Members().Add().GlyphIndexOrg =
        member.GlyphIndex();
    font.EndUpdate(true);
    const TOutlineBase* outline = composite.MainOutline();
    font.BeginUpdate();
    Glyph("b", {'b'});
    // Asking for the box computes it and so clears the outdated mark. Without this and the check
    // below, the last line could pass on a box that had never been computed.
    outline->BoundingBoxInk();
    ASSERT_FALSE(outline->BoundingBoxesOutdated());
    // Only the member is marked; the composite has to be found through its reference when the
    // update is dispatched.
    member.MarkChanged();
    font.EndUpdate(true);
    EXPECT_TRUE(outline->BoundingBoxesOutdated());
}

TEST_F(FontContainer, RemovingCharactersNeedsAnUpdate) {
    TGlyphContainer& g = Glyph("g", {65, 66, 67});
    // Removed characters are collected in a list that belongs to an update, so outside one the
    // call is refused.
    EXPECT_THROW(font.RemoveCharacter(*font.CharacterByCodepoint(65)), EFontContainerException);
    font.BeginUpdate();
    // 65 is removed. 68 has no character and is passed over without an error, so the deleted list
    // holds one entry.
    font.DeleteCharactersByCodepoint({65, 68});
    EXPECT_EQ(font.Characters().Count(), 2);
    EXPECT_EQ(font.DeletedCharacters()->Count(), 1);
    // Takes away the glyph's remaining characters, 66 and 67, but leaves the glyph itself in the
    // font.
    font.DeleteByGlyph(g);
    EXPECT_EQ(font.Characters().Count(), 0);
    EXPECT_TRUE(g.CodePoints().empty());
    font.EndUpdate(true);
    EXPECT_EQ(font.Count(), 1);
}

// ---- Lookups -------------------------------------------------------------------------------------

TEST_F(FontContainer, NameLookups) {
    // Glyphs 5 and 9 are both called "A", so the names "g5" and "g9" do not exist.
    for (int i = 0; i < 10; ++i)
        Glyph(i == 5 || i == 9 ? "A" : "g" + std::to_string(i));
    TGlyphContainer* glyph = nullptr;
    // Spaces around the name are ignored, and of two equal names the lower index is found.
    ASSERT_TRUE(font.GlyphByName("  A ", glyph));
    EXPECT_EQ(glyph->GlyphIndex(), 5);
    // Leaves out the glyph passed in, so the search reports the other one of the same name.
    ASSERT_TRUE(font.GlyphByNameEx("A", &font.Glyph(5), glyph));
    EXPECT_EQ(glyph->GlyphIndex(), 9);
    // A blank name finds nothing, and the result is set to null so that the glyph of the last
    // search does not linger.
    EXPECT_FALSE(font.GlyphByName("  ", glyph));
    EXPECT_EQ(glyph, nullptr);
    EXPECT_EQ(font.GlyphIndexByName("nothing"), -1);
    font.BeginFastGlyphNameSearch();
    EXPECT_EQ(font.GlyphIndexByName("g7"), 7);
    EXPECT_EQ(font.GlyphIndexByName("g5"), -1);
    // Of equal names the first; an inner bracket keeps the outer one's names.
    EXPECT_EQ(font.GlyphIndexByName("A"), 5);
    font.BeginFastGlyphNameSearch();
    EXPECT_EQ(font.GlyphIndexByName("g3"), 3);
    font.EndFastGlyphNameSearch();
    EXPECT_EQ(font.GlyphIndexByName("g8"), 8);
    font.EndFastGlyphNameSearch();
    // Outside the bracket the walk answers, and a new bracket sees the names of its time.
    Glyph("late");
    EXPECT_EQ(font.GlyphIndexByName("late"), 10);
    font.BeginFastGlyphNameSearch();
    EXPECT_EQ(font.GlyphIndexByName("late"), 10);
    EXPECT_EQ(font.GlyphIndexByName("g0"), 0);
}

TEST_F(FontContainer, GlyphFromDefinition) {
    // Takes index 0, so that a lookup wrongly ending at the first glyph would not pass for a match
    // on "A".
    Glyph("first");
    TGlyphContainer& a = Glyph("A", {0x41});
    // One glyph in six spellings: two code point names, its own name, a decimal number, and hex
    // with "$" or "0x", the last with spaces around it.
    for (const char* text : {"uni0041", "u0041", "A", "65", "$41", " 0x41 "}) {
        TGlyphContainer* glyph = nullptr;
        EXPECT_TRUE(font.GlyphFromDefinition(text, glyph)) << text;
        EXPECT_EQ(glyph, &a) << text;
    }
    // The first text names two code points, so it stands for no single glyph. The second is a
    // surrogate, the third is empty, and no glyph is called "B".
    for (const char* text : {"uni00410042", "uniD800", "", "B"}) {
        TGlyphContainer* glyph = nullptr;
        EXPECT_FALSE(font.GlyphFromDefinition(text, glyph)) << text;
    }
}

TEST_F(FontContainer, CharacterRangesAndIndexBounds) {
    Glyph(".notdef", {0x41});
    Glyph("tab", {9});
    Glyph("B", {0x42});
    Glyph("E", {0x45});
    TCharacterRange range;
    // Code 9 has a glyph, yet it does not count as defined in the control range.
    EXPECT_EQ(font.GetCharacterRangeEx(0, 31, nullptr).CountDefined, 0);
    EXPECT_EQ(font.GetCharacterRange(0x43, 0x44, nullptr), 0);
    // Both ends belong to the range, and 0x41, 0x42 and 0x45 lie within it.
    EXPECT_EQ(font.GetCharacterRange(0x40, 0x50, &range), 3);
    EXPECT_EQ(range.Count(), 3);
    int32_t first, last, firstGlyph, lastGlyph;
    font.GetMinMaxIndexValues(first, last, firstGlyph, lastGlyph);
    // Neither 0x41, which sits on .notdef, nor the tab at 9 counts, so the lowest code is 0x42 on
    // glyph 2.
    EXPECT_EQ(first, 0x42);
    EXPECT_EQ(firstGlyph, 2);
    EXPECT_EQ(last, 0x45);
    EXPECT_EQ(lastGlyph, 3);
    font.SetIsSymbol(true);
    // The switch moves the characters up, 0x41 to 0xF041, so nothing is left in the old range.
    EXPECT_EQ(font.GetCharacterRange(0x40, 0x50, nullptr), 0);
}

TEST_F(FontContainer, FontWideValues) {
    font.GlobalMetrics().fUnitsPerEm = 1000;
    TVariationMetrics metrics;
    metrics.f_hcla = 60, metrics.f_hcld = -20;
    // Ascent and descent add up to only 80 units in an em of 1000, so the em is used instead. The
    // second pair gives 1000 + 200 = 1200, which is taken as it is.
    EXPECT_EQ(font.GetSafeLineHeight(metrics), 1000);
    metrics.f_hcla = 1000, metrics.f_hcld = -200;
    EXPECT_EQ(font.GetSafeLineHeight(metrics), 1200);
    font.DefaultMetricsEx().fItalicAngle = -75;
    // An italic angle of -75 is cut to -60 for the slant.
    EXPECT_EQ(font.SlantData().SlantAngle, -60);
    EXPECT_THROW(font.GetBestColorIndex(0), EArgumentOutOfRangeException);
}

TEST_F(FontContainer, ValidPostScriptNames) {
    Glyph("a");
    Glyph("a");
    Glyph("1 a-b");
    Glyph("");
    // The encoded glyph has first claim to the plain name, although it comes last in the font.
    Glyph("a", {0x61});
    font.ForceValidPostScriptNames(false);
    std::vector<std::string> names;
    for (TGlyphContainer* glyph : font)
        names.push_back(glyph->Name());
    // The two unencoded glyphs give way with numbered suffixes. In "1 a-b" the leading digit gets
    // an underscore in front, the space becomes one and the hyphen is dropped. The empty name
    // becomes "_1".
    EXPECT_EQ(names, (std::vector<std::string>{"a.1", "a.2", "_1_ab", "_1", "a"}));
    EXPECT_TRUE(font.Glyph(0).States().Contains(gsNew));
}

TEST_F(FontContainer, PaletteColourDeletionShiftsLayers) {
    font.AddDefaultPalette();
    TGlyphContainer& base = Glyph("base");
    for (int32_t entry : {1, 2, 3, 0xFFFF})
        base.ColorGlyphs().Add(&base, entry);
    font.DeletePaletteColor(2);
    std::vector<int32_t> entries;
    for (int i = 0; i < base.ColorGlyphs().Count(); ++i)
        entries.push_back(base.ColorGlyphs().Items(i).PaletteEntryIndex());
    // The layer on the deleted entry 2 keeps its number and so takes the colour that moved up. The
    // layer on 3 follows its colour down to 2, and 0xFFFF is no entry, so it does not shift.
    EXPECT_EQ(entries, (std::vector<int32_t>{1, 2, 2, 0xFFFF}));
    EXPECT_EQ(font.PaletteColorsCount(), 18);
    TGlyphListEx list(false);
    list.Add(&base);
    EXPECT_TRUE(font.ColorInUse(7, list));
    EXPECT_EQ(font.GetBestColorIndex(base.GlyphIndex()), 1);
    // Neither glyph 5 nor glyph -1 exists, as layer or as base, and both calls are refused.
    EXPECT_THROW(font.AddColorLayer(0, 5, 0), EArgumentOutOfRangeException);
    EXPECT_THROW(font.AddColorLayer(-1, 0, 0), EArgumentOutOfRangeException);
}

// ---- Palettes, drawing options and font-wide switches -----------------------------------------

TEST_F(FontContainer, InitPaletteAndInsertedColours) {
    font.InitPalette();
    EXPECT_EQ(font.PaletteColorsCount(), 19);
    EXPECT_EQ(font.ColorPaletteIndex(), 0);
    EXPECT_EQ(font.ColorPaletteEntryIndex(), 14); // FF0040FF, the nearest to opaque blue

    TFontContainer two;
    for (int p = 0; p < 2; ++p) {
        TFontPalette& palette = two.InsertPalette(p);
        for (TAlphaColor c : {0xFF000001u, 0xFF000002u, 0xFF000003u})
            palette.Add(c);
    }
    two.BeginUpdate();
    TGlyphContainer& base = two.AddGlyph(TGlyphType::gtEmpty);
    base.ColorGlyphs().Add(&base, 2);
    base.ColorGlyphs().Add(&base, 0xFFFF);
    two.InsertPaletteColor(0, 0xFFABCDEF);
    two.EndUpdate(false);
    // A colour goes into every palette at the same place, as a layer's entry number has to mean
    // the same position in each of them.
    EXPECT_EQ(two.Palettes().Items(1).Count(), 4);
    EXPECT_EQ(two.Palettes().Items(1).Items(0).Color(), 0xFFABCDEFu);
    // The colour at entry 2 now sits at 3 and the layer follows it, while 0xFFFF stays.
    EXPECT_EQ(base.ColorGlyphs().Items(0).PaletteEntryIndex(), 3);
    EXPECT_EQ(base.ColorGlyphs().Items(1).PaletteEntryIndex(), 0xFFFF);
    EXPECT_THROW(two.InsertPaletteColor(9, 0), EArgumentOutOfRangeException);
}

TEST_F(FontContainer, StrokeWidthOfOpenContourDrawing) {
    struct Case {
        int32_t unitsPerEm;
        TGlyphOutlineMode mode;
        bool inEditor;
        float width;
    } cases[] = {
        {2048, TGlyphOutlineMode::gomFMX_OpenContours, false, 8},
        {2048, TGlyphOutlineMode::gomFMX_OpenContours, true, 32},
        {200, TGlyphOutlineMode::gomFMX_OpenContours, false, 1},
    };
    for (auto& c : cases) {
        font.GlobalMetrics().fUnitsPerEm = c.unitsPerEm;
        TOutlineDrawOptions options;
        font.InitOutlineDrawOptions(options, 96, TGlyphDrawMode::gdmColorCOLR, c.mode, true, c.inEditor);
        EXPECT_EQ(options.StrokeWidth, c.width) << c.unitsPerEm << " " << c.inEditor;
        EXPECT_EQ(options.GlyphDrawMode, TGlyphDrawMode::gdmColorCOLR);
        EXPECT_TRUE(options.FillOutline);
    }
    TOutlineDrawOptions plain, initialised;
    initialised.InitEx(96);
    font.InitOutlineDrawOptions(plain, 96, TGlyphDrawMode::gdmMonochrome, TGlyphOutlineMode::gomFMX_Winding,
                                false, false);
    // Outside the open-contour mode the width is what InitEx sets, so it is compared with that
    // instead of a number.
    EXPECT_EQ(plain.StrokeWidth, initialised.StrokeWidth);
}

TEST_F(FontContainer, SymbolSwitchReencodesTheCharacters) {
    font.BeginUpdate();
    TGlyphContainer& a = Glyph("A", {0x41});
    Glyph("euro", {0x20AC});
    Glyph("alpha", {0x3B1});
    font.SetIsSymbol(true);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0xF041), 0);
    // The euro moves to 0xF080, since 0x80 is its byte in the Windows Latin code page. The alpha
    // has no byte there and loses its character, which leaves two.
    EXPECT_EQ(font.GlyphIndexByCodepoint(0xF080), 1);
    EXPECT_EQ(font.Characters().Count(), 2);
    EXPECT_EQ(a.FirstCodePoint(), 0xF041);
    // Switching on a second time must not encode the codes again.
    font.SetIsSymbol(true);
    EXPECT_EQ(font.Characters().Count(), 2);
    font.SetIsSymbol(false);
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x41), 0);
    // The way back turns 0xF080 into the euro again, and not into 0x80.
    EXPECT_EQ(font.GlyphIndexByCodepoint(0x20AC), 1);
    font.EndUpdate(false);
}

TEST_F(FontContainer, AutoAttachStillRecomputesLinkedMetrics) {
    font.BeginUpdate();
    TGlyphContainer& a = Glyph("a");
    font.ProcessAutoAttach();
    // The linked metrics are marked as processed, but the glyph does not keep the mark of the
    // auto-attach pass itself.
    EXPECT_TRUE(a.States().Contains(gsProcessedLinkedMetrics));
    EXPECT_FALSE(a.States().Contains(gsAutoAttachProcessed));
    font.EndUpdate(false);
}

TEST_F(FontContainer, DeletedGlyphsLeaveTheColourLayersThatPaintThem) {
    font.BeginUpdate();
    TGlyphContainer& base = Glyph("base");
    TGlyphContainer& layer = Glyph("layer");
    TGlyphContainer& kept = Glyph("kept");
    base.ColorGlyphs().Add(&layer, 0);
    base.ColorGlyphs().Add(&kept, 1);
    // A variation sequence also points at the glyph that is about to go.
    font.UniVarSequences().AddSequence(0x41, 0xFE00, &layer);
    font.EndUpdate(false);
    font.BeginUpdate();
    layer.MarkForDeletion();
    // The references to the deleted glyph go with it: its colour layer and its variation sequence
    // are removed, and the layer of the other glyph remains.
    font.EndUpdate(true);
    ASSERT_EQ(base.ColorGlyphs().Count(), 1);
    EXPECT_EQ(base.ColorGlyphs().Items(0).Glyph(), &kept);
    EXPECT_EQ(font.UniVarSequences().Count(), 0);
}
