// The layout model's project, undo and masters streams on fonts read by the importer: a round trip
// keeps the content (EqualContent), writes the same bytes again and shapes alike; every cut of a
// stream, and a version the reader does not know, raise and leave the model as it was.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureparams.h"
#include "fontengine/layout/model/featurescripts.h"
#include "fontengine/layout/model/featurevariations.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/layout/model/glyphclass.h"
#include "fontengine/layout/writers/featuresetsave.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/shaping/basecontext.h"
#include "fontengine/shaping/explorernodes.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/gsubsimple.h"
#include "fontengine/shaping/marktobase.h"
#include "fontengine/shaping/pair.h"
#include "fontengine/variations/variationaxes.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace fontengine;

namespace streamtest {

// The system fonts may be missing, and the tests that read them skip in that case. The variable
// font lies in the source tree, so its absence is a failure.
const std::string cDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string cArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const std::string cDevanagari = "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
const std::string cVariable = FONTENGINE_SHAPING_DIR "/tests/data/gpos-variable.ttf";

// A file that cannot be opened gives an empty string and no error, so the font tests check that
// the path exists before they come here.
std::string FileBytes(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A font read as the desktop program reads it.
class TImportedFont {
public:
    explicit TImportedFont(const std::string& aPath) {
        // The Unicode database is global to the process; this check keeps every font after the
        // first from loading it again.
        if (!UnicodeNames) InitializeUnicodeDatabase();
        TOpenTypeImporter importer(Font);
        foundation::TMemoryStream stream(FileBytes(aPath));
        Font.BeginUpdate();
        importer.ImportFromStream(stream, false);
        Font.EndUpdate();
    }
    TOpenTypeFeatureSet& Set() { return *Font.FeatureSet(); }

    // Every feature of the font on; per glyph its id, advances, placements and what it hangs on.
    std::string Shape(const std::u16string& aText) {
        TOpenTypeFeatureTagRecList tags;
        // Several features can carry the same tag, for example one per script. The set lets each
        // tag into the list once.
        std::set<std::string> seen;
        for (auto* feature : Set().Features())
            if (seen.insert(feature->Tag.ToString()).second) tags.AddFeature(feature->Tag);
        TGlyphRun run(&Font);
        run.ClearAndInit(false);
        run.AddString(aText);
        run.Prepare(0);
        std::ostringstream out;
        for (auto& segment : run) {
            ApplyToRun(Set(), *segment, tags, 0, false);
            // Glyph links are pointers, which differ between two runs of the same text. Turning
            // them into positions within the segment makes the output of separate runs comparable,
            // with -1 for no link.
            std::map<const TGlyphPositioning*, int> index;
            int i = 0;
            // The positions are filled in by a loop of their own because a glyph may hang on one
            // that comes later in the segment.
            for (auto& glyph : *segment)
                index[glyph.get()] = i++;
            for (auto& glyph : *segment) {
                auto at = [&](const TGlyphPositioning* aOther) { return aOther ? index[aOther] : -1; };
                out << glyph->Glyph()->GlyphIndex() << ' ' << glyph->AdvanceWidth() << ' ' << glyph->XAdvance
                    << ' ' << glyph->YAdvance << ' ' << glyph->XPlacementVal << ' ' << glyph->XPlacementMrk
                    << ' ' << glyph->YPlacement << ' ' << at(glyph->PlacementGlyphMarkPos) << ' '
                    << at(glyph->ConnectGlyphCursPrev) << '\n';
            }
            out << "|\n";
        }
        return out.str();
    }

    // Ready is declared before Font, so PrepareLayoutImport has run by the time the font container
    // is built. Swapping the two members would reverse that.
    struct TLayoutReady {
        TLayoutReady() { PrepareLayoutImport(); }
    } Ready;
    TFontContainer Font;
};

// The written bytes serve most tests here as the yardstick for an unchanged model: two states
// count as the same when they write the same stream.
std::string ProjectBytes(TOpenTypeFeatureSet& aSet) {
    foundation::TMemoryStream stream;
    aSet.SaveToProjectStreamEx(stream);
    return stream.AsBytes();
}

void LoadProject(TOpenTypeFeatureSet& aSet, const std::string& aBytes) {
    foundation::TMemoryStream stream(aBytes);
    aSet.LoadFromProjectStreamEx(stream);
}

// Where two streams first differ; "same" when they do not.
std::string FirstDifference(const std::string& aA, const std::string& aB) {
    // The result is short enough for a failure message: "abc" against "abd" gives "differ at 2 of
    // 3/3". When one string is the start of the other, the position is the shorter length, as in
    // "differ at 2 of 2/3".
    if (aA == aB) return "same";
    size_t at = 0;
    while (at < aA.size() && at < aB.size() && aA[at] == aB[at])
        ++at;
    return "differ at " + std::to_string(at) + " of " + std::to_string(aA.size()) + "/" +
           std::to_string(aB.size());
}

// Turns a raised error into text that can be compared. The parenthesised answer stands for a call
// that returned normally. Anything not derived from std::exception passes through to the test.
template <class F> std::string ExceptionText(F aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace streamtest

using namespace streamtest;

namespace {

struct TFontCase {
    // Becomes part of the test's name, so it must be unique among the cases and hold only letters,
    // digits and underscores, as GoogleTest demands.
    std::string Name;
    std::string Path;
    std::u16string Lines[3];
};

class ProjectStreamRealFont : public ::testing::TestWithParam<TFontCase> {};

TEST_P(ProjectStreamRealFont, RoundTripKeepsContentBytesAndShaping) {
    const TFontCase& c = GetParam();
    if (!std::filesystem::exists(c.Path)) GTEST_SKIP() << c.Path << " is not installed";
    TImportedFont font(c.Path);
    TOpenTypeFeatureSet& set = font.Set();
    ASSERT_GT(set.Lookups().Count(), 0);
    std::vector<std::string> before;
    // Shaped before anything is loaded, because the font's own model is replaced further down and
    // these results are what it is measured against.
    for (const auto& line : c.Lines)
        before.push_back(font.Shape(line));

    const std::string first = ProjectBytes(set);
    // The copy is made for the same font container, so what it reads refers to the same glyphs as
    // the original model and the two can be compared directly.
    TOpenTypeFeatureSet copy(&font.Font);
    LoadProject(copy, first);
    EXPECT_EQ(copy.Version, 11u);
    EXPECT_TRUE(copy.EqualContent(set));
    EXPECT_TRUE(set.EqualContent(copy));
    EXPECT_EQ(copy.Lookups().Count(), set.Lookups().Count());
    EXPECT_EQ(copy.Anchors().Count(), set.Anchors().Count());
    // Writing the copy again covers stored values that EqualContent might not look at.
    EXPECT_EQ(FirstDifference(ProjectBytes(copy), first), "same");

    // The font's own model replaced by what it wrote shapes every line as before.
    LoadProject(set, first);
    EXPECT_EQ(FirstDifference(ProjectBytes(set), first), "same");
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(font.Shape(c.Lines[i]), before[i]) << "line " << i;

    // A copy made by assignment compares equal; a renamed lookup does not.
    TOpenTypeFeatureSet assigned(&font.Font);
    assigned.AssignInk14(set);
    EXPECT_TRUE(assigned.EqualContent(set));
    // The comparison must now fail, which also shows that the assigned set has lookups of its own:
    // with shared ones, the new name would appear on both sides and they would still be equal.
    assigned.Lookups()[0]->Name += "x";
    EXPECT_FALSE(assigned.EqualContent(set));
}

// A group per lookup and per subtable, each subtable with the action nodes of the first glyph of a
// class it uses, found both by the glyph and by the class.
TEST_P(ProjectStreamRealFont, ExplorerBuildsNodesForEverySubtable) {
    const TFontCase& c = GetParam();
    if (!std::filesystem::exists(c.Path)) GTEST_SKIP() << c.Path << " is not installed";
    TImportedFont font(c.Path);
    TOpenTypeFeatureSet& set = font.Set();
    TOTLFExplorerGroup root(nullptr);
    // The final check asks for nine tenths in whole numbers: of 20 subtables at least 18 need
    // nodes, since 180 >= 180 holds and 170 >= 180 does not.
    int subtables = 0, withNodes = 0;
    for (auto* lookup : set.Lookups()) {
        // The tree owns its groups through unique_ptr, so this reference stays good when more
        // nodes are added to the root.
        auto& lookupGroup = static_cast<TOTLFExplorerGroup&>(
            *root.Nodes.emplace_back(std::make_unique<TOTLFExplorerGroup>(&root)));
        lookupGroup.Caption = lookup->Name;
        for (auto* sub : lookup->SubTables()) {
            ++subtables;
            // Counts are cleared and then raised by this one subtable, so a count above zero below
            // means that this subtable uses the class. Without the reset, classes of earlier
            // subtables would be picked up.
            set.GlyphClasses().ClearReferences();
            sub->ReferenceClasses(true);
            TGlyphClass* used = nullptr;
            // Empty classes are passed over because the first glyph of the chosen class is read
            // below.
            for (auto* cls : set.GlyphClasses())
                if (cls->RefCount() > 0 && cls != set.GlyphClasses().Class0() && !cls->Glyphs().empty()) {
                    used = cls;
                    break;
                }
            // Such a subtable has already been counted in subtables, so it uses up part of the
            // tenth that may go without nodes.
            if (!used) continue;
            auto& byGlyph = static_cast<TOTLFExplorerGroup&>(
                *lookupGroup.Nodes.emplace_back(std::make_unique<TOTLFExplorerGroup>(&lookupGroup)));
            sub->BuildExplorer(&byGlyph, used->Glyphs()[0], nullptr);
            // Unlike byGlyph, this group is not put into the tree; it lives for one round of the
            // loop and takes its nodes with it.
            TOTLFExplorerGroup byClass(&lookupGroup);
            sub->BuildExplorer(&byClass, nullptr, used);
            if (byGlyph.Nodes.empty() && byClass.Nodes.empty()) continue;
            ++withNodes;
            for (auto* group : {&byGlyph, &byClass})
                for (const auto& node : group->Nodes) {
                    EXPECT_NE(dynamic_cast<TOTLFExplorerAction*>(node.get()), nullptr);
                    EXPECT_FALSE(node->DisplayName().empty()) << lookup->Name;
                    EXPECT_EQ(node->GetIcon(), -1);
                    EXPECT_EQ(node->Parent(), group);
                }
        }
    }
    EXPECT_GT(subtables, 0);
    // Subtables whose classes are all class 0 or empty have no entry to show.
    EXPECT_GE(withNodes * 10, subtables * 9) << withNodes << " of " << subtables;
}

// The lines bring ligatures, kerning and combining marks for DejaVu, joined letters with vowel
// marks for Arabic, and conjuncts and a reordered vowel sign for Devanagari. The lambda at the end
// names each case after its font, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(
    Fonts, ProjectStreamRealFont,
    ::testing::Values(
        TFontCase{"DejaVu",
                  cDejaVu,
                  {u"office affluent fjord", u"AVATAR Tr. Wa Yo", u"e\u0301 a\u0323\u0301 n\u0303"}},
        TFontCase{"Arabic",
                  cArabic,
                  {u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u0670\u0647\u0650",
                   u"\u0644\u0627 \u0643\u062A\u0627\u0628",
                   u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645"}},
        TFontCase{"Devanagari",
                  cDevanagari,
                  {u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0939\u093F\u0928\u094D\u0926\u0940",
                   u"\u0936\u094D\u0930\u0940 \u0926\u094D\u0935\u093E\u0930",
                   u"\u0930\u094D\u0915 \u0915\u0943\u0937\u094D\u0923"}}),
    [](const ::testing::TestParamInfo<TFontCase>& aInfo) { return aInfo.param.Name; });

// The small variable fixture, with feature parameters and a feature variation added, so that
// every part of the stream holds something.
class SmallModel : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use font without
    // checking it.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(cVariable));
        font = std::make_unique<TImportedFont>(cVariable);
        TOpenTypeFeatureSet& set = font->Set();
        ASSERT_GT(font->Font.VariationAxes().Count(), 0);
        // The variation added below replaces the first feature by the second, so both must exist.
        ASSERT_GE(set.Features().Count(), 2);
        auto& params = set.FeatureParams();
        // The values set from here on (design size 120, stylistic set 3, character variant 4) are
        // looked for again by the tests, so a change here has to be made there too.
        params.OpticalSize().DesignSize = 120;
        params.OpticalSize().Names().AddName(0x409, 0, "Text");
        params.StylisticSets().AddNaming(0x409, 3, "Open forms");
        params.CharacterVariants().Items(4).Names().AddName(0x409, 1, "Tail");
        params.CharacterVariants().Items(4).Characters().Add(0x61);
        auto* variation = set.FeatureVariations().AddVariation();
        variation->AddCondition(&font->Font.VariationAxes().Get(0), 0.5, 1.0);
        variation->Substitutions().AddSubstitution(set.Features()[0], set.Features()[1]);
    }
    // Held by pointer so that the import happens in SetUp, after the check that the file exists.
    std::unique_ptr<TImportedFont> font;
};

TEST_F(SmallModel, EveryPartRoundTripsAndEveryCutRaisesLeavingTheModelAsItWas) {
    TOpenTypeFeatureSet& set = font->Set();
    const std::string bytes = ProjectBytes(set);
    TOpenTypeFeatureSet copy(&font->Font);
    LoadProject(copy, bytes);
    EXPECT_TRUE(copy.EqualContent(set));
    ASSERT_EQ(copy.FeatureVariations().Count(), 1);
    EXPECT_EQ(copy.FeatureVariations()[0]->Conditions().Count(), 1);
    EXPECT_NEAR(copy.FeatureVariations()[0]->Conditions()[0]->NormalizedMinValue(), 0.5, 1e-4);
    // Compared as a pointer: the substitution must refer to a feature of the copy, not to the one
    // in the model that wrote the stream.
    EXPECT_EQ(copy.FeatureVariations()[0]->Substitutions()[0]->FeatureTo, copy.Features()[1]);
    EXPECT_EQ(copy.FeatureParams().OpticalSize().DesignSize, 120);
    EXPECT_TRUE(copy.FeatureParams().StylisticSets().IncludesStylisticSet(3));
    EXPECT_TRUE(copy.FeatureParams().CharacterVariants().IncludesCharacterVariant(4));
    EXPECT_GT(copy.Anchors().Count(), 0);

    // Every cut: an error, never a crash, and the model it was read into unchanged.
    for (size_t cut = 4; cut < bytes.size(); ++cut) {
        EXPECT_NE(ExceptionText([&] { LoadProject(copy, bytes.substr(0, cut)); }), "(no exception)") << cut;
        // Writing the model after each failed load shows a partly applied one at the cut that
        // caused it. The loop stops there, because later cuts would start from a changed model.
        // The whole model is written once per cut, so a larger fixture slows this test quickly.
        ASSERT_EQ(FirstDifference(ProjectBytes(copy), bytes), "same") << "cut at " << cut;
    }
}

TEST_F(SmallModel, UnknownVersionsRaiseAndKeepTheModel) {
    TOpenTypeFeatureSet& set = font->Set();
    const std::string bytes = ProjectBytes(set);
    // 12 lies just above the current version 11; the others lie below the oldest form that is
    // read, down to a negative number.
    for (int32_t version : {12, 1, 0, -1}) {
        foundation::TMemoryStream stream;
        WriteInteger(stream, version);
        // Only the leading version number is exchanged; the rest is a valid stream, so the error
        // can come from nothing but the version.
        stream.WriteBuffer(bytes.data() + 4, int64_t(bytes.size()) - 4);
        stream.SetPosition(0);
        // The number appears as eight hexadecimal digits: 12 gives 0000000c, and -1, taken as
        // unsigned, gives ffffffff.
        char expected[64];
        std::snprintf(expected, sizeof expected, "Unsupported OpenType feature format %.8x",
                      unsigned(version));
        EXPECT_EQ(ExceptionText([&] { set.LoadFromProjectStreamEx(stream); }), expected);
        EXPECT_EQ(set.Version, uint32_t(version));
        // The refused load leaves the number it read in Version while the rest of the model is
        // kept, so the field is set back by hand before the bytes are compared and the next
        // version is tried.
        set.Version = 11;
        EXPECT_EQ(FirstDifference(ProjectBytes(set), bytes), "same");
    }
}

// The older forms: classes, lookups, features and scripts, then from version 9 the parameters
// with their marker; anchors and variations stay as they were.
TEST_F(SmallModel, OlderVersionsReadParametersFromNineOn) {
    TOpenTypeFeatureSet& set = font->Set();
    // The parts are saved one by one below and not through the whole-model call, so the ids are
    // brought up to date here first.
    set.UpdateIds();
    // Writes a stream of an older version by hand. The order of the writes is the format: classes,
    // lookups, features, scripts and, from version 9 on, the parameters. aMarker is used only in
    // that last part.
    auto older = [&](int32_t aVersion, uint16_t aMarker) {
        foundation::TMemoryStream stream;
        WriteInteger(stream, aVersion);
        set.GlyphClasses().SaveToProjectStream(stream);
        // No lookups: their subtable records differ before version 10. Features of the older
        // forms carry their parameter bytes from version 9 on only.
        WriteInteger(stream, 0);
        WriteInteger(stream, set.Features().Count());
        for (auto* feature : set.Features()) {
            WriteProjectString(stream, feature->Name);
            WriteProjectString(stream, feature->Comment);
            stream.WriteBuffer(feature->Tag.Tag.data(), 4);
            WriteInteger(stream, 0);
            if (aVersion >= 9) WriteUInt32BE(stream, 0);
        }
        set.Scripts().SaveToProjectStream(stream);
        if (aVersion >= 9) {
            TFeatureParams params;
            params.OpticalSize().DesignSize = 90;
            params.StylisticSets().AddNaming(0x409, 7, "Seven");
            params.CharacterVariants().Items(1).Characters().Add(0x62);
            // The parameters are first written in today's form and then cut into three pieces,
            // because the older form puts extra bytes between them.
            foundation::TMemoryStream current;
            params.SaveToProjectStream(current);
            const std::string body = current.AsBytes();
            // Size part (8 bytes of values and the names), set names, then the variants.
            TNameInfoList probe;
            // The ends of the pieces are found by reading: after skipping the 8 value bytes, one
            // name list ends the size part and the next ends the set names. Only the reader's
            // position matters; what lands in probe is not used.
            foundation::TMemoryStream reader(body);
            reader.SetPosition(8);
            probe.LoadFromStream(reader);
            const int64_t sizeEnd = reader.Position();
            probe.LoadFromStream(reader);
            const int64_t setsEnd = reader.Position();
            // The older layout puts a zero byte ahead of each of the three pieces, and the 16-bit
            // marker between the last zero byte and the variants.
            WriteByte(stream, 0);
            stream.WriteBuffer(body.data(), sizeEnd);
            WriteByte(stream, 0);
            stream.WriteBuffer(body.data() + sizeEnd, setsEnd - sizeEnd);
            WriteByte(stream, 0);
            WriteUInt16BE(stream, aMarker);
            stream.WriteBuffer(body.data() + setsEnd, int64_t(body.size()) - setsEnd);
        }
        return stream.AsBytes();
    };
    // The older streams carry no anchors, so the count has to survive the load.
    const int anchors = set.Anchors().Count();

    // At version 8 the marker is never written, so its value has no effect on this call.
    LoadProject(set, older(8, 1244));
    // The stream says 8, but the model in memory is at the current version once the load is
    // through.
    EXPECT_EQ(set.Version, 11u);
    EXPECT_EQ(set.Lookups().Count(), 0);
    EXPECT_EQ(set.FeatureParams().OpticalSize().DesignSize, 120) << "version 8 has no parameters";
    EXPECT_EQ(set.Anchors().Count(), anchors);
    ASSERT_EQ(set.FeatureVariations().Count(), 1);
    // The variation is not part of the stream and stays, so its substitution must point at the
    // feature that is first in the list after the load.
    EXPECT_EQ(set.FeatureVariations()[0]->Substitutions()[0]->FeatureFrom, set.Features()[0]);

    LoadProject(set, older(9, 1244));
    EXPECT_EQ(set.FeatureParams().OpticalSize().DesignSize, 90);
    EXPECT_TRUE(set.FeatureParams().StylisticSets().IncludesStylisticSet(7));
    EXPECT_TRUE(set.FeatureParams().CharacterVariants().IncludesCharacterVariant(1));

    // Another marker: the variants stay as they were.
    set.FeatureParams().CharacterVariants().Items(1).Clear();
    // The stream brings variant 1 while the model now holds variant 6. With a marker other than
    // 1244 the variants are not taken over, so 6 must remain and 1 must not appear.
    set.FeatureParams().CharacterVariants().Items(6).Characters().Add(0x63);
    LoadProject(set, older(10, 1000));
    EXPECT_FALSE(set.FeatureParams().CharacterVariants().IncludesCharacterVariant(1));
    EXPECT_TRUE(set.FeatureParams().CharacterVariants().IncludesCharacterVariant(6));
}

// The anchors' share of the masters stream (the value layers of the positioning lookups keep
// their own undo forms).
TEST_F(SmallModel, MastersUndoStreamBringsBackDeletedMasterAnchors) {
    TOpenTypeFeatureSet& set = font->Set();
    // With a single master there would be nothing to delete, and the test would prove nothing.
    ASSERT_GT(font->Font.FontMasters().Count(), 1);
    auto anchorBytes = [&] {
        foundation::TMemoryStream stream;
        set.Anchors().SaveToProjectStream(stream);
        return stream.AsBytes();
    };
    const std::string bytes = anchorBytes();
    const int anchors = set.Anchors().Count();
    foundation::TMemoryStream undo;
    // Saved while the anchors are still there; the deletion that follows is what this stream has
    // to make good.
    set.SaveToUndoStreamMasters(undo);
    for (int i = 0; i < font->Font.FontMasters().Count(); ++i)
        if (&font->Font.FontMasters().Get(i) != font->Font.FontMasters().DefaultMaster())
            set.DeleteMaster(&font->Font.FontMasters().Get(i));
    EXPECT_LT(set.Anchors().Count(), anchors);
    // Writing leaves the position at the end of the stream, so it has to go back to the start
    // before reading.
    undo.SetPosition(0);
    set.LoadFromUndoStreamMasters(undo);
    EXPECT_EQ(FirstDifference(anchorBytes(), bytes), "same");

    // Removing the variable layers also removes the feature variation that the fixture added.
    set.DeleteVarLayers();
    EXPECT_EQ(set.FeatureVariations().Count(), 0);
}

// Deleting every glyph of a mark class drops its pair; the undo stream brings the pair, the class
// and the glyphs' anchors back.
TEST_F(SmallModel, UndoStreamRestoresMarkPairsOfDeletedClasses) {
    TOpenTypeFeatureSet& set = font->Set();
    // Both lookup types keep their pairs in the same subtable class, so one body serves the two.
    for (TLookupTypeCode type : {TLookupTypeCode(3), TLookupTypeCode(4)}) {
        SCOPED_TRACE(int(type));
        const std::string bytes = ProjectBytes(set);
        TGPOSMarkToXXXLookupSub* sub = nullptr;
        // The search does not stop at a match, so sub ends up as the first subtable of the last
        // lookup of this type.
        for (auto* lookup : set.Lookups())
            if (lookup->GetLookupType() == type && lookup->SubTables().Count() > 0)
                sub = dynamic_cast<TGPOSMarkToXXXLookupSub*>(lookup->SubTables()[0]);
        ASSERT_NE(sub, nullptr);
        ASSERT_GT(sub->Pairs().Count(), 0);
        const int pairs = sub->Pairs().Count();
        // Every glyph of the class is marked, since the pair goes only when the class has nothing
        // left.
        for (TGlyphContainer* glyph : sub->Pairs()[0]->MarkClass()->Glyphs())
            glyph->MarkForDeletion();
        foundation::TMemoryStream undo;
        // The order matters: the stream is written after the glyphs are marked, so that it knows
        // which ones are going, and before they are deleted, while their data still exists.
        set.SaveToUndoStream(undo);
        set.DeleteMarkedGlyphs();
        EXPECT_EQ(sub->Pairs().Count(), pairs - 1);
        undo.SetPosition(0);
        set.LoadFromUndoStream(undo);
        // Read through the same pointer as before, which relies on the undo refilling the subtable
        // in place and not putting a new one in its stead.
        EXPECT_EQ(sub->Pairs().Count(), pairs);
        EXPECT_EQ(FirstDifference(ProjectBytes(set), bytes), "same");
        // Clears the deletion marks; otherwise the second lookup type would start with the glyphs
        // of the first still marked and delete those as well.
        for (int g = 0; g < font->Font.Count(); ++g)
            font->Font.Glyph(g).ResetStates();
    }
}

TEST_F(SmallModel, CursiveLookupsReferenceTheirEntryAndExitAnchors) {
    TOpenTypeFeatureSet& set = font->Set();
    // The counts read below are not kept current by themselves in this test; this call works them
    // out from the lookups.
    set.UpdateReferenceAnchorCounters();
    TAnchorClass* entryExit = set.AnchorClasses().EntryExitClass();
    EXPECT_GT(entryExit->RefCount(), 0);
    int entries = 0, exits = 0;
    for (int g = 0; g < font->Font.Count(); ++g) {
        // For the entry and exit class, the flag that tells marks from bases elsewhere selects the
        // entry anchor when true and the exit anchor when false.
        if (auto* anchor = set.Anchors().FindAnchor(&font->Font.Glyph(g), entryExit, true, 0))
            entries += anchor->RefCount();
        if (auto* anchor = set.Anchors().FindAnchor(&font->Font.Glyph(g), entryExit, false, 0))
            exits += anchor->RefCount();
    }
    EXPECT_GT(entries, 0);
    EXPECT_GT(exits, 0);
}

TEST_F(SmallModel, UndoStreamRestoresTheAnchorsOfDeletedGlyphs) {
    TOpenTypeFeatureSet& set = font->Set();
    const std::string bytes = ProjectBytes(set);
    // The first glyph that has anchors.
    TGlyphContainer* glyph = nullptr;
    // The loops end through the test of glyph in their conditions, as a break would leave only the
    // innermost one. Glyph 0 is not considered.
    for (int g = 1; g < font->Font.Count() && !glyph; ++g)
        for (int k = -1; k < set.AnchorClasses().Count() && !glyph; ++k) {
            // The entry and exit class is not reached by index in the class list, so -1 stands for
            // it and the list follows from 0.
            TAnchorClass* cls = k < 0 ? set.AnchorClasses().EntryExitClass() : set.AnchorClasses().Get(k);
            for (bool mark : {false, true})
                if (set.Anchors().Anchors(&font->Font.Glyph(g), cls, mark)) glyph = &font->Font.Glyph(g);
        }
    ASSERT_NE(glyph, nullptr);
    glyph->MarkForDeletion();
    foundation::TMemoryStream undo;
    set.SaveToUndoStream(undo);
    set.DeleteMarkedGlyphs();
    // The deletion must show in the bytes; otherwise the comparison after the undo would hold
    // without any undo.
    EXPECT_NE(FirstDifference(ProjectBytes(set), bytes), "same");
    undo.SetPosition(0);
    set.LoadFromUndoStream(undo);
    EXPECT_EQ(FirstDifference(ProjectBytes(set), bytes), "same");
}

} // namespace

#include "fontengine/layout/model/fuzz/projectstreamfuzzinput.h"

namespace {

TEST(ProjectStreamFuzzCorpus, EveryInputReadsWithoutAFault) {
    // Nothing is asserted about the result: an input fails by crashing or by letting an exception
    // out of the entry point.
    auto replay = [](const std::string& aBytes) {
        ProjectStreamFuzzOneInput(cVariable, reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
    };
    int seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(FONTENGINE_LAYOUT_MODEL_DIR "/fuzz/projectcorpus")) {
        const std::string bytes = FileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        replay(bytes);
        // Every shorter beginning of the seed is tried, including the empty one.
        for (size_t length = 0; length < bytes.size(); ++length)
            replay(bytes.substr(0, length));
        // Each byte is overwritten in turn. With the prefixes, a seed of n bytes gives 2n + 1
        // runs, so 100 bytes make 201; large seeds are costly here.
        for (size_t at = 0; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            replay(damaged);
        }
        ++seeds;
    }
    // Without this, an empty corpus folder would pass.
    EXPECT_GE(seeds, 2);
}

} // namespace

// ---- Set-level editing on a real font's model ------------------------------------------------------

#include "foundation/testing/childoutput.h"

namespace {

const std::string cSplice = FONTENGINE_SHAPING_DIR "/../layout/writers/tests/splice_tables.py";

struct TTempFolder {
    TTempFolder() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array and not a literal.
        char pattern[] = "/tmp/fsedit-XXXXXX";
        Path = mkdtemp(pattern);
    }
    // The folder goes with the object, so paths handed out by File are of use only while it lives.
    ~TTempFolder() { std::filesystem::remove_all(Path); }
    std::string File(const std::string& aName, const std::string& aBytes) const {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before the path goes into a command line.
        std::ofstream(Path + "/" + aName, std::ios::binary) << aBytes;
        return Path + "/" + aName;
    }
    std::string Path;
};

// GSUB, GPOS and GDEF written from copies of the model that hold one table's lookups each.
struct TWrittenTables {
    std::string GSUB, GPOS, GDEF;
};

TWrittenTables WriteTables(TImportedFont& aFont) {
    TWrittenTables tables;
    // The first round keeps the substitution lookups and gives GSUB; the second keeps the
    // positioning lookups and gives GPOS and, from the same copy, GDEF.
    for (bool gpos : {false, true}) {
        TOpenTypeFeatureSet copy(&aFont.Font);
        // Lookups are deleted below, so the work is done on a copy and the caller's model stays
        // whole.
        copy.AssignInk14(aFont.Set());
        // Counts down because a deletion moves the later lookups forward. With substitution,
        // positioning, substitution and gpos true, indices 2 and 0 go and index 1 is still the one
        // meant.
        for (int i = copy.Lookups().Count() - 1; i >= 0; --i)
            if (copy.Lookups()[i]->IsGPOS() != gpos) copy.DeleteLookup(copy.Lookups()[i]);
        foundation::TMemoryStream stream;
        SaveToFontStream(copy, stream);
        (gpos ? tables.GPOS : tables.GSUB) = stream.AsBytes();
        if (gpos) {
            foundation::TMemoryStream gdef;
            SaveToFontGDEFStream(copy, gdef);
            tables.GDEF = gdef.AsBytes();
        }
    }
    return tables;
}

// fontTools reads the tables into the font and ots-sanitize accepts it; answers the number of mark
// classes over the mark attachment subtables, or a message.
std::string CheckTables(const std::string& aFontPath, const TWrittenTables& aTables) {
    // Must live until the last command has run, since the commands exchange their files through
    // this folder.
    TTempFolder folder;
    const std::string out = folder.Path + "/edited.ttf";
    // The closing word is printed only when the script ends with success, and error output is
    // merged in, so a failure returns the script's own message.
    const std::string splice =
        testutil::RunShell("/usr/bin/python3 " + cSplice + " '" + aFontPath + "' " + out + " GSUB=" +
                           folder.File("GSUB", aTables.GSUB) + " GPOS=" + folder.File("GPOS", aTables.GPOS) +
                           " GDEF=" + folder.File("GDEF", aTables.GDEF) + " 2>&1 && echo spliced");
    if (splice.find("spliced") == std::string::npos) return "splice: " + splice;
    // The exit status is appended to the output as text, because RunShell hands back only what was
    // printed.
    const std::string ots =
        testutil::RunShell("/usr/bin/ots-sanitize " + out + " /dev/null 2>&1; echo rc=$?");
    if (ots.find("rc=0") == std::string::npos) return "ots: " + ots;
    // Prints, for example, "classes 7". Extension lookups, type 9, are unwrapped first, as the
    // count sits in the inner subtable; subtables without such a count add 0.
    return testutil::RunShell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont\n"
                              "f=TTFont('" +
                              out +
                              "')\n"
                              "n=0\n"
                              "for l in f['GPOS'].table.LookupList.Lookup:\n"
                              "  for s in l.SubTable:\n"
                              "    s=s.ExtSubTable if l.LookupType==9 else s\n"
                              "    n+=getattr(s,'ClassCount',0)\n"
                              "print('classes', n)\"");
}

bool HaveTools() {
    return std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") == 0 &&
           std::filesystem::exists("/usr/bin/ots-sanitize");
}

int FlaggedGlyphs(TFontContainer& aFont, TGlyphContainerFlag aFlag) {
    int count = 0;
    for (int g = 0; g < aFont.Count(); ++g)
        count += aFont.Glyph(g).Flags().Contains(aFlag) ? 1 : 0;
    return count;
}

// The anchor class the first mark-to-base pair attaches through.
TAnchorClass* FirstMarkClass(TOpenTypeFeatureSet& aSet) {
    // Answers null when no such pair exists. The result depends on the current lookups, so after a
    // class is deleted the same call gives another one.
    for (auto* lookup : aSet.Lookups())
        if (lookup->GetLookupType() == 3)
            for (auto* sub : lookup->SubTables())
                if (auto* marks = dynamic_cast<TGPOSMarkToXXXLookupSub*>(sub);
                    marks && marks->Pairs().Count() > 0)
                    return marks->Pairs()[0]->AnchorClass();
    return nullptr;
}

class EditingRealFont : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing font skips the test, while missing tools fail it, so a machine without them
        // does not pass unnoticed.
        if (!std::filesystem::exists(cArabic)) GTEST_SKIP() << cArabic << " is not installed";
        ASSERT_TRUE(HaveTools()) << "fontTools and ots-sanitize are needed";
        font = std::make_unique<TImportedFont>(cArabic);
    }
    std::unique_ptr<TImportedFont> font;
};

TEST_F(EditingRealFont, AnchorClassesAreDeletedAndReplacedAndTheTablesStayValid) {
    TOpenTypeFeatureSet& set = font->Set();
    const TWrittenTables original = WriteTables(*font);
    const std::string before = CheckTables(cArabic, original);
    // rfind with position 0 can match only at the start, so this tests for the prefix. Any other
    // text is the message of the step that failed and is printed.
    ASSERT_EQ(before.rfind("classes ", 0), 0u) << before;

    // A class replaced by a new one that takes over its anchors writes the same tables.
    TAnchorClass* used = FirstMarkClass(set);
    ASSERT_NE(used, nullptr);
    TAnchorClass* renamed = set.AnchorClasses().ForceClass("Renamed");
    // The replacement takes two calls, one on the set and one on its anchor list; the tables are
    // written after both. They come out byte for byte the same because the class name is not
    // stored in the font.
    set.ReplaceAnchorClass(used, renamed);
    set.Anchors().ReplaceAnchorClass(used, renamed);
    const TWrittenTables replaced = WriteTables(*font);
    EXPECT_EQ(replaced.GPOS, original.GPOS);
    EXPECT_EQ(replaced.GDEF, original.GDEF);

    // Deleting it drops its pairs, marks and anchors: one mark class fewer, still valid.
    const int classes = set.AnchorClasses().Count();
    set.DeleteAnchorClass(renamed);
    EXPECT_EQ(set.AnchorClasses().Count(), classes - 1);
    EXPECT_EQ(set.AnchorClasses().IndexOf(renamed), -1);
    // Ids must run without a gap after a removal: when the class at 2 goes, the one that had id 3
    // has to become 2.
    for (int i = 0; i < set.AnchorClasses().Count(); ++i)
        EXPECT_EQ(set.AnchorClasses().Get(i)->Id(), i);
    set.DeleteAnchorClass(set.AnchorClasses().EntryExitClass());
    const std::string after = CheckTables(cArabic, WriteTables(*font));
    ASSERT_EQ(after.rfind("classes ", 0), 0u) << after;
    // The number starts at character 8, right after "classes ". Both strings have passed the
    // prefix check by now, so stoi finds digits.
    EXPECT_LT(std::stoi(after.substr(8)), std::stoi(before.substr(8)));

    // Reference counts reach the classes the lookups still use and their anchors.
    set.UpdateReferenceAnchorCounters();
    // The class found at the start has been replaced and its replacement deleted, so this is a
    // different one that the lookups still use.
    TAnchorClass* still = FirstMarkClass(set);
    ASSERT_NE(still, nullptr);
    EXPECT_GT(still->RefCount(), 0);
    int referenced = 0;
    for (int g = 0; g < font->Font.Count(); ++g)
        if (const TOTGPOSAnchor* anchor = set.Anchors().FindAnchor(&font->Font.Glyph(g), still, true, 0))
            referenced += anchor->RefCount() > 0 ? 1 : 0;
    EXPECT_GT(referenced, 0);
}

// The mark subtables a feature reaches flag their base and mark glyphs for GPOS, and their marks
// are calculated as marks whatever the glyph's own class says.
TEST_F(EditingRealFont, MarkAttachmentFlagsItsBasesAndMarks) {
    TOpenTypeFeatureSet& set = font->Set();
    // Every glyph is declared a base first, so a glyph calculated as a mark below can owe that
    // only to the lookup that attaches it.
    for (int g = 0; g < font->Font.Count(); ++g)
        font->Font.Glyph(g).SetOTType(gotBase);
    set.MarkGlyphFlags();
    int bases = 0, marks = 0;
    for (auto* lookup : set.Lookups()) {
        // Lookups that no feature reaches are left out, because their glyphs need not carry the
        // flag.
        if (lookup->RefCount() == 0 || !lookup->IsGPOS()) continue;
        for (auto* sub : lookup->SubTables()) {
            auto* attach = dynamic_cast<TGPOSMarkToXXXLookupSub*>(sub);
            if (!attach) continue;
            for (TGlyphClass* cls : attach->Bases())
                for (TGlyphContainer* glyph : cls->Glyphs()) {
                    EXPECT_TRUE(glyph->Flags().Contains(gfOTLFGPOS)) << glyph->DisplayName();
                    ++bases;
                }
            for (TGlyphClass* cls : attach->Marks())
                for (TGlyphContainer* glyph : cls->Glyphs()) {
                    EXPECT_TRUE(glyph->Flags().Contains(gfOTLFGPOS)) << glyph->DisplayName();
                    EXPECT_EQ(glyph->OTTypeCalc(), gotMark) << glyph->DisplayName();
                    ++marks;
                }
        }
    }
    // The counts make sure the loops above met some glyphs; with none, their checks would pass
    // without testing anything.
    EXPECT_GT(bases, 0);
    EXPECT_GT(marks, 0);
}

TEST_F(EditingRealFont, GlyphsReachedOnlyThroughAFeatureVariationAreMarked) {
    TOpenTypeFeatureSet& set = font->Set();
    // No language system reaches a lookup any more; one feature, named only by a variation, has
    // every substitution lookup.
    for (auto* feature : set.Features())
        feature->Lookups().Clear();
    TOpenTypeFeature* alternate = set.AddFeature(TOpenTypeFeatureTagRec("rclt"), false);
    for (auto* lookup : set.Lookups())
        if (lookup->IsGSUB()) alternate->Lookups().Add(lookup);
    set.MarkGlyphFlags();
    // The new feature holds lookups but belongs to no language system and no variation yet, so its
    // glyphs must stay unflagged.
    EXPECT_EQ(FlaggedGlyphs(font->Font, gfOTLFGSUB), 0);

    auto* variation = set.FeatureVariations().AddVariation();
    // The feature being replaced has been emptied above, so any flag set now comes through the
    // alternate.
    variation->Substitutions().AddSubstitution(set.Features()[0], alternate);
    set.MarkGlyphFlags();
    EXPECT_GT(FlaggedGlyphs(font->Font, gfOTLFGSUB), 0);

    set.DeleteVariation(variation);
    EXPECT_EQ(set.FeatureVariations().Count(), 0);
    // A null variation is accepted and does nothing.
    set.DeleteVariation(nullptr);
    // The flags are worked out afresh by this call, so those set while the variation existed have
    // to disappear.
    set.MarkGlyphFlags();
    EXPECT_EQ(FlaggedGlyphs(font->Font, gfOTLFGSUB), 0);
    const std::string check = CheckTables(cArabic, WriteTables(*font));
    EXPECT_EQ(check.rfind("classes ", 0), 0u) << check;
}

TEST_F(EditingRealFont, ClearKeepsAnchorsUnlessFullAndEmptinessCountsAnchorClasses) {
    TOpenTypeFeatureSet& set = font->Set();
    const std::string bytes = ProjectBytes(set);
    // The base kind reads no font stream: nothing changes.
    foundation::TMemoryStream stream(std::string(64, '\0'));
    set.LoadFromFontStream(stream);
    EXPECT_EQ(FirstDifference(ProjectBytes(set), bytes), "same");

    ASSERT_GT(set.Anchors().Count(), 0);
    set.Clear(false);
    EXPECT_EQ(set.Lookups().Count(), 0);
    EXPECT_GT(set.Anchors().Count(), 0);
    EXPECT_GT(set.AnchorClasses().Count(), 0);
    EXPECT_FALSE(set.IsEmpty());
    set.Clear(true);
    EXPECT_EQ(set.Anchors().Count(), 0);
    EXPECT_TRUE(set.IsEmpty());
    // Emptiness is a matter of the set alone: a new one is empty although its font has glyphs.
    EXPECT_TRUE(TOpenTypeFeatureSet(&font->Font).IsEmpty());
}

} // namespace

// ---- Axis undo, masters and suffixes ----------------------------------------------------------------

namespace {

TEST_F(SmallModel, AxisUndoStreamPutsConditionsBackInTheirOrder) {
    TOpenTypeFeatureSet& set = font->Set();
    TVariationAxis& axis = font->Font.VariationAxes().Get(0);
    TOpenTypeFeatureVariation* variation = set.FeatureVariations()[0];
    // The full-range condition goes in front of the 0.5 to 1.0 one from the fixture. With two
    // conditions on the same axis, an undo that restored them in the wrong order would change the
    // bytes.
    variation->Conditions().Insert(0, new TVarCondition(&set, &axis, axis.minValue, axis.maxValue));
    const std::string bytes = ProjectBytes(set);
    // Marked before the stream is written and deleted only after, the same order as for glyphs:
    // mark, save, delete.
    axis.MarkForDeletion();
    foundation::TMemoryStream undo;
    set.FeatureVariations().SaveToUndoStreamAxis(undo);
    set.FeatureVariations().DeleteVariationAxis(axis.LocationIndex());
    // Both conditions depend on the deleted axis, so none is left; the variation itself remains.
    EXPECT_EQ(variation->Conditions().Count(), 0);
    undo.SetPosition(0);
    set.FeatureVariations().LoadFromUndoStreamAxis(undo);
    EXPECT_EQ(FirstDifference(ProjectBytes(set), bytes), "same");

    // A position beyond the list raises and inserts nothing.
    foundation::TMemoryStream bad;
    // A hand-made stream with one entry for position 5, while the list holds two conditions.
    WriteInteger(bad, 1);
    WriteInteger(bad, 5);
    WriteInteger(bad, 0);
    WriteDouble(bad, 0);
    WriteDouble(bad, 1);
    bad.SetPosition(0);
    EXPECT_NE(ExceptionText([&] { variation->Conditions().LoadFromUndoStreamAxis(bad); }), "(no exception)");
    EXPECT_EQ(variation->Conditions().Count(), 2);
}

// The anchors of the first glyph that has its own anchors in a master other than the default.
struct TMasterAnchor {
    // A null Glyph means that nothing was found. Class belongs to the model that was searched, so
    // another model has to look up its own class of that name.
    TGlyphContainer* Glyph = nullptr;
    const TAnchorClass* Class = nullptr;
    bool Mark = false;
    TFontMaster* Master = nullptr;
};

TMasterAnchor FindMasterAnchor(TImportedFont& aFont) {
    TOpenTypeFeatureSet& set = aFont.Set();
    TFontMasters& masters = aFont.Font.FontMasters();
    for (int m = 0; m < masters.Count(); ++m) {
        // Asking for the default master gives the default anchors, so it would match at once
        // without showing an anchor that belongs to another master.
        if (&masters.Get(m) == masters.DefaultMaster()) continue;
        for (int g = 0; g < aFont.Font.Count(); ++g)
            for (int k = -1; k < set.AnchorClasses().Count(); ++k) {
                const TAnchorClass* cls =
                    k < 0 ? set.AnchorClasses().EntryExitClass() : set.AnchorClasses().Get(k);
                for (bool mark : {false, true})
                    if (set.Anchors().FindAnchor(&aFont.Font.Glyph(g), cls, mark, 0, &masters.Get(m)))
                        return {&aFont.Font.Glyph(g), cls, mark, &masters.Get(m)};
            }
    }
    return {};
}

TEST_F(SmallModel, MasterOperationsMoveAnchorsBetweenMastersAndModels) {
    TOpenTypeFeatureSet& set = font->Set();
    const TMasterAnchor at = FindMasterAnchor(*font);
    ASSERT_NE(at.Glyph, nullptr);
    TOTGPOSAnchor* own = set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, at.Master);

    // Another model's anchors of that master replace this model's; lookups of the same name but
    // another type are left alone.
    TOpenTypeFeatureSet source(&font->Font);
    // Made from the same model, so after the edits below the two differ only in one anchor and two
    // lookup names.
    source.AssignInk14(set);
    // The anchor is looked up with the source's own class, found by name; the entry and exit class
    // has a call of its own.
    source.Anchors()
        .FindAnchor(at.Glyph,
                    source.AnchorClasses().Count() > 0 && !at.Class->IsCursive()
                        ? source.AnchorClasses().FindByName(at.Class->Name())
                        : source.AnchorClasses().EntryExitClass(),
                    at.Mark, 0, at.Master)
        ->SetCoords(own->XCoord() + 7, own->YCoord() - 3);
    // The copy's own namesake moves away, so that only one of another type is left.
    source.Lookups()[1]->Name = "Elsewhere";
    // Lookups are paired by name on import, so the first lookup of the source now carries the name
    // of the second one here.
    source.Lookups()[0]->Name = set.Lookups()[1]->Name;
    const std::string lookupBefore = [&] {
        foundation::TMemoryStream stream;
        set.Lookups()[1]->SaveToProjectStreamInk14(stream);
        return stream.AsBytes();
    }();
    // Kept as numbers, since the import may replace the anchor object. An anchor at 100, 200 must
    // come back as 107, 197.
    const int16_t x = own->XCoord(), y = own->YCoord();
    set.ImportMaster(source, at.Master);
    // Looked up again, because the pointer from before the import need not be valid any longer.
    own = set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, at.Master);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->XCoord(), x + 7);
    EXPECT_EQ(own->YCoord(), y - 3);
    foundation::TMemoryStream lookupAfter;
    set.Lookups()[1]->SaveToProjectStreamInk14(lookupAfter);
    EXPECT_EQ(lookupAfter.AsBytes(), lookupBefore);

    // The master's anchors become the default ones.
    set.ForceDefault(at.Master);
    // A null master asks for the default anchors, which must now hold the coordinates imported
    // above.
    const TOTGPOSAnchor* now = set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, nullptr);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->XCoord(), x + 7);
    EXPECT_EQ(set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, at.Master), nullptr);

    // Only the default lists are left; the font's default master names them too.
    set.DeleteVarLayers();
    for (int m = 0; m < font->Font.FontMasters().Count(); ++m) {
        TFontMaster* master = &font->Font.FontMasters().Get(m);
        const bool isDefault = master == font->Font.FontMasters().DefaultMaster();
        EXPECT_EQ(set.Anchors().Anchors(at.Glyph, at.Class, at.Mark, master),
                  isDefault ? set.Anchors().Anchors(at.Glyph, at.Class, at.Mark, nullptr) : nullptr);
    }
}

// The using line makes the method callable from the test, and the second one takes over the
// constructors.
struct TSuffixes : TOpenTypeFeatureSet {
    using TOpenTypeFeatureSet::PickPreferredSuffix;
    using TOpenTypeFeatureSet::TOpenTypeFeatureSet;
};

TEST(FeatureSetSuffixes, PreferredListThenStylisticSetsThenCharacterVariants) {
    // No font is needed, as the choice rests on the two tags alone.
    TSuffixes set(nullptr);
    // In five of the eight pairs the expected tag stands second, so it cannot win merely as the
    // fallback. When neither tag is known, as with abcd and wxyz, the first is returned.
    const struct {
        const char *A, *B, *Expected;
    } cases[] = {
        {"salt", "smcp", "smcp"}, {"ss01", "locl", "locl"}, {"zzzz", "ss07", "ss07"},
        {"ss03", "cv10", "ss03"}, {"cv99", "ss00", "ss00"}, {"zzzz", "cv01", "cv01"},
        {"cv00", "abcd", "cv00"}, {"abcd", "wxyz", "abcd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(set.PickPreferredSuffix(c.A, c.B), c.Expected) << c.A << " " << c.B;
    EXPECT_EQ(set.PickPreferredSuffix("smcp", "zzzz"), "smcp");
}

} // namespace

namespace {

TEST_F(SmallModel, ExplorerNodeTextsFollowTheirEntries) {
    TOpenTypeFeatureSet& set = font->Set();
    auto& classes = set.GlyphClasses();
    // The rule below takes three different classes, by index.
    ASSERT_GE(classes.Count(), 3);
    TContextRule rule(&set);
    rule.Name = "R";
    rule.BackTrack().Add(classes[0]);
    rule.BackTrack().Add(classes[1]);
    rule.Input().Add(classes[2]);
    TOTLFExplorerContextRule node(nullptr);
    // The node only points at the rule, so the rule has to outlive it.
    node.ContextRule = &rule;
    EXPECT_EQ(node.DisplayName(), "R -> Backtrack: " + rule.BackTrack().DescriptionRev() +
                                      " Input: " + rule.Input().Description() + " Lookahead: ");
    // classes[1] was added last but must come first in the text, because the backtrack is
    // described in reverse.
    EXPECT_EQ(rule.BackTrack().DescriptionRev().find(classes[1]->DisplayName()), 0u);

    // The pair has no value changes, so the text says "no change" once for each of its two glyphs.
    TGPOSPair pair(&set, classes[0], classes[1]);
    TOTLFExplorerGPOSPair pairNode(nullptr);
    pairNode.GPOSPair = &pair;
    EXPECT_EQ(pairNode.DisplayName(),
              classes[0]->DisplayName() + " " + classes[1]->DisplayName() + " - no change no change");
    EXPECT_EQ(pairNode.GetIcon(), -1);
}

} // namespace

namespace {

// The output glyph of a single substitution gets its input glyph and, as suffix, the tag of a
// feature that holds the lookup.
TEST(FeatureSetSuffixes, SingleSubstitutionOutputsAreNamedAfterTheirFeature) {
    if (!std::filesystem::exists(cDejaVu)) GTEST_SKIP() << cDejaVu << " is not installed";
    TImportedFont font(cDejaVu);
    TOpenTypeFeatureSet& set = font.Set();
    for (auto* lookup : set.Lookups()) {
        if (lookup->GetLookupType() != 11 || lookup->SubTables().Count() == 0) continue;
        auto* sub = dynamic_cast<TAbstractGSUBSimpleLookupSub*>(lookup->SubTables()[0]);
        if (!sub || sub->Items().Count() == 0 || sub->Items()[0]->Output().Count() == 0) continue;
        // More than one feature may hold the lookup, and the suffix may be the tag of any of them,
        // so all are collected.
        std::set<std::string> tags;
        for (auto* feature : set.Features())
            if (feature->Lookups().Contains(lookup)) tags.insert(feature->Tag.ToString());
        // A lookup that no feature holds offers no tag for a suffix, so the search goes on.
        if (tags.empty()) continue;
        TGlyphContainer* output = sub->Items()[0]->Output()[0]->Glyphs()[0];
        TGlyphNameData data(nullptr);
        data.Glyph = output;
        ASSERT_TRUE(set.GetSuggestedGlyphNameInfo(&data)) << lookup->Name;
        ASSERT_GE(data.Count(), 1);
        EXPECT_EQ(data.Items(0).Glyphs.size(), 1u);
        EXPECT_EQ(tags.count(data.Items(0).Suffix), 1u) << data.Items(0).Suffix;
        // The first suitable lookup is enough. Coming out of the loop means that the font offered
        // none, and that counts as a failure.
        return;
    }
    FAIL() << "no single substitution with an output";
}

} // namespace

namespace {

// Reinterpolation ignores what the master had: its anchors follow the other masters.
TEST_F(SmallModel, ReinterpolatedMasterAnchorsFollowTheOtherMasters) {
    TOpenTypeFeatureSet& set = font->Set();
    const TMasterAnchor at = FindMasterAnchor(*font);
    ASSERT_NE(at.Glyph, nullptr);
    // Each call works on a fresh copy, so the shift of one call cannot reach the next. It returns
    // the coordinates after reinterpolation.
    auto reinterpolated = [&](int aShift) {
        TOpenTypeFeatureSet copy(&font->Font);
        copy.AssignInk14(set);
        const TAnchorClass* cls = at.Class->IsCursive() ? copy.AnchorClasses().EntryExitClass()
                                                        : copy.AnchorClasses().FindByName(at.Class->Name());
        TOTGPOSAnchor* own = copy.Anchors().FindAnchor(at.Glyph, cls, at.Mark, 0, at.Master);
        own->SetCoords(own->XCoord() + aShift, own->YCoord() - aShift);
        copy.Reinterpolate(at.Master);
        own = copy.Anchors().FindAnchor(at.Glyph, cls, at.Mark, 0, at.Master);
        // The coordinates are 16-bit values, so -99999 cannot be mistaken for a real position when
        // the anchor is gone.
        return own ? std::pair<int, int>(own->XCoord(), own->YCoord()) : std::pair<int, int>(-99999, -99999);
    };
    const auto plain = reinterpolated(0);
    EXPECT_EQ(reinterpolated(50), plain);
    // With two masters only the default one is left to interpolate from, so the result must be
    // exactly its coordinates.
    if (font->Font.FontMasters().Count() == 2) {
        const TOTGPOSAnchor* base = set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, nullptr);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(plain, std::make_pair(int(base->XCoord()), int(base->YCoord())));
    }
}

// The font's reinterpolation of a master reaches its layout model: a master's anchor moved by
// hand comes back where the other masters put it.
TEST_F(SmallModel, TheFontsReinterpolationReachesTheLayoutModel) {
    TOpenTypeFeatureSet& set = font->Set();
    const TMasterAnchor at = FindMasterAnchor(*font);
    ASSERT_NE(at.Glyph, nullptr);
    // Finds the anchor anew each time, because reinterpolation may have put another object in its
    // place.
    auto coords = [&] {
        const TOTGPOSAnchor* own = set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, at.Master);
        return own ? std::pair<int, int>(own->XCoord(), own->YCoord()) : std::pair<int, int>(-99999, -99999);
    };
    // The imported anchor need not lie where the other masters would put it, so the reference
    // position is taken after a first reinterpolation.
    font->Font.Reinterpolate(at.Master);
    const auto settled = coords();
    TOTGPOSAnchor* own = set.Anchors().FindAnchor(at.Glyph, at.Class, at.Mark, 0, at.Master);
    ASSERT_NE(own, nullptr);
    own->SetCoords(own->XCoord() + 50, own->YCoord() - 50);
    // The move by hand must be visible first, or the final comparison would hold without the
    // second reinterpolation having done anything.
    ASSERT_NE(coords(), settled);
    font->Font.Reinterpolate(at.Master);
    EXPECT_EQ(coords(), settled);
}

} // namespace
