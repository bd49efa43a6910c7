#include "shapingfixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fontengine/outlines/smarttext.h"
#include "fontengine/shaping/shapingrandom.h"

using namespace fontengine;
using namespace shapingtest;

namespace {

class GlyphRun : public ::testing::Test {
protected:
    GlyphRun() {
        for (char c = 'A'; c <= 'C'; ++c)
            font.AddGlyph(std::string(1, c), c);
        font.AddGlyph("space", ' ', 250);
        font.AddGlyph("one", '1');
        font.AddGlyph("two", '2');
        font.AddGlyph("period", '.');
        font.AddGlyph("slash", '/');
        font.AddGlyph("alef", 0x0627);
        font.AddGlyph("beh", 0x0628);
        font.AddGlyph("arabicone", 0x0661);
        font.AddGlyph("alefhebrew", 0x05D0);
        font.AddGlyph("gothicahsa", 0x10330);
        font.AddGlyph("unmapped", -1);
    }

    // "script:direction:glyphs" per segment, "|" between segments.
    std::string Segments() {
        std::string out;
        for (auto& segment : run) {
            if (!out.empty()) out += " | ";
            out += ScriptTagToTrimmedString(segment->Script()) + ":" + std::to_string(int(segment->BidiClass())) +
                   ":" + Names(*segment);
        }
        return out;
    }

    TShapingFont font;
    TGlyphRun run{&font.Font};
};

TEST_F(GlyphRun, CharactersBecomeGlyphsInScriptSegments) {
    const std::string ltr = std::to_string(int(foundation::bcLeftToRight));
    const std::string al = std::to_string(int(foundation::bcArabicLetter));
    const std::string rtl = std::to_string(int(foundation::bcRightToLeft));
    struct Case {
        std::u16string Text;
        std::string Expected;
    } cases[] = {
        // CR LF is one newline (glyph 0, code point 10); a newline ends its segment.
        {u"A\r\nB", "latn:" + ltr + ":A newline | latn:" + ltr + ":B"},
        // A lone CR is looked up as a character: the font lacks it.
        {u"A\rB", "latn:" + ltr + ":A .notdef B"},
        // Digits are left to right, so they leave an Arabic segment.
        {u"\u0627\u0628 12", "arab:" + al + ":alef beh space | latn:" + ltr + ":one two"},
        // Spaces first: the neutral segment takes over the first Hebrew letter's script.
        {u"  \u05D0", "hebr:" + rtl + ":space space alefhebrew"},
        // Neutral only: the default script after Prepare.
        {u"12.", "latn:" + ltr + ":one two period"},
        // An Arabic-Indic digit opens an arab segment without direction; Prepare fixes it.
        {u"\u0661", "arab:" + al + ":arabicone"},
        // A surrogate pair is one glyph.
        {u"\U00010330", "goth:" + ltr + ":gothicahsa"},
        // Tab becomes a space.
        {u"A\tB", "latn:" + ltr + ":A space B"},
    };
    for (const auto& c : cases) {
        run.ClearAndInit(false);
        run.AddString(c.Text);
        run.Prepare(0);
        EXPECT_EQ(Segments(), c.Expected) << foundation::Utf16ToUtf8(c.Text);
    }
}

// A glyph's metrics are read once per run building, so an edit of them between two shapings
// shows in the second; the glyph substituted into the run takes them too.
TEST_F(GlyphRun, AMetricsEditBetweenShapingsIsFollowed) {
    const auto advances = [&](const std::u16string& aText) {
        run.ClearAndInit(false);
        run.AddString(aText);
        run.Prepare(0);
        std::string out;
        for (const auto& glyph : *run[0])
            out += std::to_string(glyph->LayerAdvanceWidth()) + " ";
        return out;
    };
    EXPECT_EQ(advances(u"ABA"), "500 500 500 ");
    font.Glyph("A")->Layers().DefaultMaster()->Metrics().InitMetrics(0, 640);
    EXPECT_EQ(advances(u"ABA"), "640 500 640 ");
    run[0]->Get(1)->ReplaceGlyph(font.Glyph("A"), nullptr);
    EXPECT_EQ(run[0]->Get(1)->LayerAdvanceWidth(), 640);
    font.Glyph("A")->Layers().DefaultMaster()->Metrics().InitMetrics(0, 300);
    EXPECT_EQ(advances(u"AB"), "300 500 ");
}

TEST_F(GlyphRun, NewlineAndMissingCharacters) {
    run.AddString(u"A\r\nB");
    ASSERT_EQ(run.GlyphCount(), 3);
    const TGlyphPositioning* newline = run[0]->Get(1);
    EXPECT_EQ(newline->Glyph()->GlyphIndex(), 0);
    EXPECT_EQ(newline->OriginalCodepoint(), 10);
    EXPECT_TRUE(newline->IsNewLine());
    EXPECT_EQ(newline->AdvanceWidth(), 0);
    EXPECT_FALSE(newline->IncludeGSUB);
    EXPECT_TRUE(run.MissingChars().empty());

    // A missing character used three times is listed once; a variation selector is a character.
    run.ClearAndInit(false, true);
    run.AddString(u"x\uFE00xx");
    EXPECT_EQ(run.MissingChars(), (TIntegerList{'x', 0xFE00}));
    EXPECT_EQ(run.GlyphCount(), 4);
    run.AddMissingCharsToDebug();
    EXPECT_EQ(run.DebugRoot()->Child(0)->DisplayName(), "Missing characters: /x/uniFE00");
}

// A string's characters are looked up once each while it is added: repeated characters and
// missing ones still get their own glyphs (AStringGivesWhatItsCharactersGiveOneByOne makes them
// share places of that lookup).
TEST_F(GlyphRun, RepeatedAndCollidingCharactersKeepTheirGlyphs) {
    run.AddString(u"1q1qA\u0081A\u0081 \u0627\u0628\u0627\u0667");
    std::string names;
    for (auto& segment : run)
        names += (names.empty() ? "" : " | ") + Names(*segment);
    EXPECT_EQ(names, "one .notdef one .notdef A .notdef A .notdef space | alef beh alef .notdef");
    EXPECT_EQ(run.MissingChars(), (TIntegerList{'q', 0x81, 0x0667}));
    // A later string looks the characters up again: the font may have changed in between.
    font.AddGlyph("q", 'q');
    run.ClearAndInit(false);
    run.AddString(u"1q");
    EXPECT_EQ(Names(*run[0]), "one q");
}

// AddString finds each distinct character once; adding the characters one by one finds them
// afresh. Both must give the same segments and positionings, also for characters that share a
// place of the string's lookup and for characters the font lacks.
TEST_F(GlyphRun, AStringGivesWhatItsCharactersGiveOneByOne) {
    std::u16string text = u"AB 12. \u0627\u0628\u0661 \u05D0 /C\u0301 ";
    // Over a thousand distinct characters, most of them missing, and the mapped ones again.
    for (char16_t c = 0x4E00; c < 0x4E00 + 1200; ++c)
        text += c;
    text += u"\u0628\u0627 BA \U00010330 \u05D0 21";
    const auto describe = [](const TGlyphRun& aRun) {
        std::string out;
        for (auto& segment : aRun) {
            out += ScriptTagToTrimmedString(segment->Script()) + ":" +
                   std::to_string(int(segment->BidiClass())) + "\n";
            for (auto& glyph : *segment)
                out += glyph->GlyphName() + " " + std::to_string(glyph->OriginalCodepoint()) + " " +
                       std::to_string(reinterpret_cast<uintptr_t>(glyph->UnicodeMapping())) + " " +
                       std::to_string(int(glyph->BidiClass())) + " " +
                       std::to_string(int(glyph->JoiningType())) + " " +
                       std::to_string(int(glyph->OriginalGeneralCategory())) + " " +
                       std::to_string(glyph->XPlacementVal) + " " +
                       std::to_string(glyph->LayerAdvanceWidth()) + " " + std::to_string(glyph->IncludeGSUB) +
                       "\n";
        }
        return out;
    };
    run.AddString(text);
    run.Prepare(0);
    TGlyphRun single(&font.Font);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        single.AddChar(c, nullptr);
    }
    single.Prepare(0);
    EXPECT_GT(run.Count(), 6);
    EXPECT_EQ(describe(run), describe(single));
    EXPECT_EQ(run.MissingChars(), single.MissingChars());
}

TEST_F(GlyphRun, FontWithoutGlyphsAddsNothing) {
    TFontContainer empty;
    TGlyphRun emptyRun(&empty);
    EXPECT_EQ(emptyRun.AddChar('A', nullptr), nullptr);
    emptyRun.AddString(u"AB\n");
    EXPECT_EQ(emptyRun.GlyphCount(), 0);
}

TEST_F(GlyphRun, MarkedUpText) {
    struct Case {
        std::u16string Text;
        std::string Glyphs;
    } cases[] = {
        {u"/A/B", "A B"},
        {u"/unmapped C", "unmapped space C"},
        {u"/unmapped\\C", "unmapped C"},
        {u"A/newline B", "A newline B"},
        {u"A//B", "A slash B"},
        {u"/?", "C"},               // the active glyph
        {u"/nosuchglyph", "slash"}, // then the name's letters, which the font lacks
        {u"a/", "slash"},
    };
    for (const auto& c : cases) {
        run.ClearAndInit(false);
        run.AddText(c.Text, font.Glyph("C"));
        std::string names;
        for (auto& segment : run)
            for (auto& glyph : *segment)
                if (glyph->Glyph()->GlyphIndex() != 0 || glyph->IsNewLine())
                    names += (names.empty() ? "" : " ") + glyph->GlyphName();
        EXPECT_EQ(names, c.Glyphs) << foundation::Utf16ToUtf8(c.Text);
    }
}

TEST_F(GlyphRun, FeatureDirectivesMakeASegmentOfTheirOwn) {
    run.AddText(u"A/otsettings=liga+kern-calt+normalize+toolong B", nullptr);
    ASSERT_EQ(run.Count(), 3);
    TScriptSegment* directives = run[1];
    EXPECT_TRUE(directives->FeatureTagsOnly);
    EXPECT_TRUE(directives->ClearCurrentFeatureTags);
    EXPECT_EQ(directives->Count(), 0);
    EXPECT_EQ(Names(*run[2]), "B"); // the space that ends the directive is consumed

    TOpenTypeFeatureTagRecList tags;
    tags.AddFeature("calt");
    tags.AddFeature("smcp");
    directives->OverrideFeatureSettings(tags);
    std::vector<std::string> texts;
    for (auto tag : tags.Items())
        texts.push_back(tag.ToString());
    EXPECT_EQ(texts, (std::vector<std::string>{"liga", "kern", "\x01\x01\x01\x01"}));
}

// A run makes the segments of each text in those of the texts before: whatever a segment was
// left with (directives, a walk's state, a trace node) must not reach the next text's segments.
TEST_F(GlyphRun, SegmentsOfTheTextBeforeLeaveNothingBehind) {
    auto state = [](const TScriptSegment& aSegment) {
        std::string tags;
        for (auto tag : aSegment.FeatureTagsInclude.Items())
            tags += "+" + tag.ToString();
        for (auto tag : aSegment.FeatureTagsExclude.Items())
            tags += "-" + tag.ToString();
        return std::to_string(aSegment.FeatureTagsOnly) + std::to_string(aSegment.ClearCurrentFeatureTags) +
               tags + " run " + std::to_string(aSegment.RunIndex()) + std::to_string(aSegment.RunModeIsReverse()) +
               " depth " + std::to_string(aSegment.Depth) + " matches " + std::to_string(aSegment.ContextMatches) +
               " range " + std::to_string(aSegment.OperateRangeLength) + " ligature " +
               std::to_string(aSegment.CurrentLigatureIndex()) + " step " + std::to_string(aSegment.LayoutStep) +
               " max " + std::to_string(aSegment.MaxGlyphs) + " trace " + std::to_string(aSegment.DebugData() != nullptr) +
               " edits " + std::to_string(aSegment.GlyphsEdits()) + " tag " + aSegment.CurrentFeatureTag().ToString();
    };
    const std::u16string texts[] = {u"A/otsettings=liga+kern-calt B \u0628\u0627 C", u"B\u0628 1 A", u"AB",
                                    u"\u0627/otsettings=smcp C\r\nA"};
    for (const bool trace : {true, false})
        for (const std::u16string& before : texts)
            for (const std::u16string& text : texts) {
                run.ClearAndInit(false, trace);
                run.AddText(before, nullptr);
                run.Prepare(0);
                for (auto& segment : run) {
                    segment->SetRunMode(true);
                    segment->SetRunIndex(7);
                    segment->Depth = 3;
                    segment->ContextMatches = 9;
                    segment->OperateRangeLength = 2;
                    segment->IncLigatureIndex();
                    segment->LayoutStep = 5;
                    segment->MaxGlyphs = 1;
                    segment->BeginFeature(nullptr, nullptr);
                }
                run.ClearAndInit(false, !trace);
                run.AddText(text, nullptr);
                TGlyphRun fresh(&font.Font);
                fresh.ClearAndInit(false, !trace);
                fresh.AddText(text, nullptr);
                ASSERT_EQ(run.Count(), fresh.Count());
                for (int s = 0; s < fresh.Count(); ++s) {
                    EXPECT_EQ(state(*run[s]), state(*fresh[s])) << s;
                    EXPECT_EQ(Names(*run[s]), Names(*fresh[s])) << s;
                    EXPECT_EQ(run[s]->Script(), fresh[s]->Script()) << s;
                    EXPECT_EQ(run[s]->BidiClass(), fresh[s]->BidiClass()) << s;
                    for (auto& glyph : *run[s])
                        EXPECT_EQ(glyph->ScriptSegment(), run[s]);
                }
            }
}

TEST_F(GlyphRun, TimeBudgetAndSeed) {
    run.AddString(u"A");
    run.Prepare(0);
    EXPECT_FALSE(run.OutOfTime());
    run.Prepare(-5);
    EXPECT_FALSE(run.OutOfTime());

    const int first = ShapingRandom(1000);
    run.ClearAndInit(false);
    EXPECT_EQ(ShapingRandom(1000), first);
}

TEST_F(GlyphRun, SmartTextMarksTheEditPosition) {
    TSmartText text;
    text.AddChar('A', true);
    text.AddPlaceholder();
    text.AddChar('B', true);
    text.AddGlyph("unmapped", true);
    text.SetCurrent(2); // on "B"
    TGlyphPositioning* current = run.AddSmartText(text);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GlyphName(), "B");
    EXPECT_FALSE(current->IncludeGSUB);
    EXPECT_EQ(run.GetCurrent(), current);
    EXPECT_EQ(Names(*run[0]), "A B B unmapped"); // the placeholder shows the edit position's glyph
    EXPECT_TRUE(run[0]->Get(1)->IsPlaceholder());
    EXPECT_EQ(text.Get(2)->Destination(), current);
    EXPECT_EQ(run.ToText(), U"ABB/unmapped");
}

TEST_F(GlyphRun, GlyphsOutliveTheSmartTextTheyStandFor) {
    {
        TSmartText text;
        text.AddChar('A', true);
        text.AddPlaceholder();
        text.SetCurrent(0);
        run.AddSmartText(text);
        ASSERT_TRUE(run[0]->Get(1)->IsPlaceholder());
    }
    // The text has gone: the glyphs no longer reach its elements, and freeing the run reads none.
    EXPECT_EQ(run[0]->Get(1)->SmartChar(), nullptr);
    EXPECT_FALSE(run[0]->Get(1)->IsPlaceholder());
    EXPECT_FALSE(run[0]->Get(0)->IsSelected());
}

} // namespace

namespace {

TEST(GlyphRunSymbolFont, CharactersMapIntoThePrivateArea) {
    TShapingFont font;
    font.Font.SetIsSymbol(true);
    font.AddGlyph("A", 0xF041);
    font.AddGlyph("euro", 0xF080); // the code page puts the euro sign at byte 0x80
    TGlyphRun run(&font.Font);
    run.AddString(u"A\u20AC\u0628");
    EXPECT_EQ(Names(*run[0]), "A euro .notdef");
    EXPECT_EQ(run[0]->Get(0)->OriginalCodepoint(), 0xF041);
    EXPECT_EQ(run.MissingChars(), (TIntegerList{-1})); // beh has no byte in the code page
}

} // namespace

namespace {

// A run's store hands a slot to one positioning at a time: a reset while a positioning is still
// live must not give its slot out again.
TEST(PositioningStore, ALiveSlotIsNeverHandedOutTwice) {
    TPositioningStore store;
    std::vector<void*> taken;
    for (int i = 0; i < 600; ++i)
        taken.push_back(store.Take());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());
    void* kept = taken[300];
    for (void* slot : taken)
        if (slot != kept) store.Give(slot);
    EXPECT_EQ(store.Live(), 1u);
    store.Reset();
    for (int i = 0; i < 1000; ++i)
        ASSERT_NE(store.Take(), kept) << i;
    EXPECT_EQ(store.Live(), 1001u);
}

// Positionings freed by substitutions and by clearing serve the next shapings of the same run:
// a run used for many texts gives each text what a new run gives it.
TEST(PositioningStore, AReusedRunShapesAsANewOne) {
    TShapingFont font;
    for (char c = 'a'; c <= 'f'; ++c)
        font.AddGlyph(std::string(1, c), c);
    TGlyphRun reused(&font.Font);
    const std::u16string texts[] = {u"abcabc", u"f", u"fedcba fedcba abc", u"", u"cab"};
    // The text added, glyphs replaced and deleted in place, as substitutions and ligatures do, and
    // the run prepared.
    auto shape = [&](TGlyphRun& aRun, const std::u16string& aText) {
        aRun.AddString(aText);
        if (aRun.Count() > 0 && aRun[0]->Count() > 2) {
            aRun[0]->ReplaceWithSubGlyph(0, font.Glyph("f"), [](auto*, auto*) {});
            aRun[0]->DeleteGlyph(1);
            aRun[0]->InsertSubGlyph(1, font.Glyph("e"), aRun[0]->Get(0));
        }
        aRun.Prepare(0);
    };
    for (int pass = 0; pass < 3; ++pass)
        for (const std::u16string& text : texts) {
            reused.ClearAndInit(false);
            shape(reused, text);
            TGlyphRun fresh(&font.Font);
            shape(fresh, text);
            ASSERT_EQ(reused.Count(), fresh.Count());
            for (int s = 0; s < fresh.Count(); ++s) {
                EXPECT_EQ(Names(*reused[s]), Names(*fresh[s]));
                for (int g = 0; g < fresh[s]->Count(); ++g) {
                    EXPECT_EQ(reused[s]->Get(g)->ScriptSegment(), reused[s]);
                    EXPECT_EQ(reused[s]->Get(g)->OriginalCodepoint(), fresh[s]->Get(g)->OriginalCodepoint());
                    EXPECT_EQ(reused[s]->Get(g)->XAdvance, 0);
                    EXPECT_EQ(reused[s]->Get(g)->PlacementGlyphMarkPos, nullptr);
                }
            }
        }
}

} // namespace
