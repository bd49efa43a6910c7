// The stream forms of outlines, members, metrics and layers: what each form keeps, the older
// versions the readers still take, the copy between kinds, the universal form's scaling and glyph
// names, and the production names of glyphs.
#include "fontengine/base/streamhelpers.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/model/glyphnamedata.h"
#include "fontengine/outlines/fuzz/outlinestreamsfuzzinput.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/outlinecff.h"
#include "fontengine/outlines/outlineempty.h"

#include <gtest/gtest.h>

using namespace fontengine;

namespace {

// Outlines are compared through the bytes of their precise form, so equality here covers what that
// form writes and nothing else. A property outside it needs a check of its own.
std::string Precise(const TOutlineBase& aOutline) {
    foundation::TMemoryStream out;
    aOutline.PreciseSaveToStream(out);
    return std::string(out.AsBytes());
}

// The shared sample covers both curve kinds in one outline: contour 0 is built with the default
// kind, and contour 1 is cubic and open with a fractional first point. Tests below rely on that
// order and on the coordinate 10.25.
std::unique_ptr<TOutlineSimple> TwoContours() {
    auto simple = std::make_unique<TOutlineSimple>();
    auto quadratic = std::make_unique<TContour>();
    quadratic->AddNewPoint(0, 0, true);
    quadratic->AddNewPoint(0, 100, false);
    quadratic->AddNewPoint(100, 100, true);
    simple->AddContour(std::move(quadratic));
    auto cubic = std::make_unique<TContour>(bcCubicCFF);
    // 10.25 and 20.5 are exact in binary floating point, so a lossless form must return them bit
    // for bit, and a form that rounds to whole units is caught.
    cubic->AddNewPointDouble(10.25, 20.5, true);
    cubic->AddNewPoint(30, 40, false);
    cubic->AddNewPoint(50, 40, false);
    cubic->AddNewPoint(70, 20, true);
    cubic->SetClosed(false);
    simple->AddContour(std::move(cubic));
    // The length is given because the last byte is zero: a string built from the bare literal
    // would end before it and hold two bytes instead of three.
    simple->InstructionStream().WriteBytes(std::string("\x40\x01\x00", 3));
    // A definite answer is set because a stream without one leaves hoUnknown, as the project form
    // 3 case shows. Losing the answer therefore becomes visible.
    simple->SetHasOverlap(THasOverlap::hoYes);
    return simple;
}

} // namespace

// Each form of a simple outline keeps the contours (kinds, open ends, fractions), the
// instructions and the overlap answer.
TEST(OutlineStreams, SimpleOutlinesComeBackFromEachForm) {
    auto source = TwoContours();
    // Each row ties a writer to its reader and fixes the version or scale the reader is given, so
    // the loop can treat the three forms alike.
    struct TForm {
        const char* Name;
        std::function<void(const TOutlineSimple&, foundation::TStream&)> Save;
        std::function<void(TOutlineSimple&, foundation::TStream&)> Load;
    };
    // Precise is read as version 18 and project as version 19, while the universal reader takes a
    // scale. The scale 1.00005 is deliberately not quite 1: multiplied through, 10.25 would become
    // 10.2505125 and the byte comparison would fail. The reader must therefore take a scale this
    // close to 1 as no scaling.
    const std::vector<TForm> forms{
        {"precise", [](auto& o, auto& s) { o.PreciseSaveToStream(s); },
         [](auto& o, auto& s) { o.PreciseLoadFromStream(s, 18); }},
        {"project", [](auto& o, auto& s) { o.SaveToProjectStream(s); },
         [](auto& o, auto& s) { o.LoadFromProjectStream(s, 19); }},
        {"universal", [](auto& o, auto& s) { o.SaveToUniversalStream(s); },
         [](auto& o, auto& s) { o.LoadFromUniversalStream(s, 1.00005); }},
    };
    for (const TForm& form : forms) {
        SCOPED_TRACE(form.Name);
        foundation::TMemoryStream stream;
        form.Save(*source, stream);
        // Writing leaves the position at the end, so without this step the reader would start
        // where there is nothing left.
        stream.SetPosition(0);
        TOutlineSimple read;
        form.Load(read, stream);
        // Ending exactly at the end shows that reader and writer agree on the length. A field
        // skipped by the reader would leave bytes over, even if the outline looked right.
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(Precise(read), Precise(*source));
        // These direct checks back up the byte comparison, which puts both outlines through the
        // same writer and would miss a property that writer leaves out.
        EXPECT_EQ(read.Contour(1).BezierCurve(), bcCubicCFF);
        EXPECT_FALSE(read.Contour(1).Closed());
        EXPECT_EQ(read.Contour(1).Get(0).Coordinate.X, 10.25);
    }
}

// The instructions travel as a sized block: the kinds with instructions take them back, the kinds
// without pass the block over whole, and a cut block raises and keeps the instructions there were.
TEST(OutlineStreams, HintingDataTravelsAsASizedBlock) {
    // These are the same three bytes that TwoContours stores, so the simple and the composite
    // outline are expected to write identical blocks.
    const std::string hints("\x40\x01\x00", 3);
    auto simple = TwoContours();
    TOutlineComposite composite;
    composite.InstructionStream().WriteBytes(hints);
    TOutlineEmpty empty;
    TOutlineCFF cff;
    auto bytesOf = [](const TOutlineBase& aOutline) {
        foundation::TMemoryStream out;
        aOutline.SaveHintingDataToStream(out);
        return std::string(out.AsBytes());
    };
    // The block is a four-byte length, high byte first, followed by the instructions: 4 + 3 = 7
    // bytes.
    const std::string block = std::string("\0\0\0\x03", 4) + hints;
    EXPECT_EQ(bytesOf(*simple), block);
    EXPECT_EQ(bytesOf(composite), block);
    // A kind without instructions still writes a length of zero. A reader therefore finds a block
    // whatever kind wrote it, and the data after it stays aligned.
    EXPECT_EQ(bytesOf(empty), std::string(4, '\0'));
    EXPECT_EQ(bytesOf(cff), std::string(4, '\0'));

    // The instruction stream belongs to the two concrete kinds and is reached by a cast. Other
    // kinds answer with an empty text, which is what their rows expect.
    auto instructions = [](TOutlineBase& aOutline) -> std::string {
        if (auto* s = dynamic_cast<TOutlineSimple*>(&aOutline))
            return std::string(s->InstructionStream().AsBytes());
        if (auto* c = dynamic_cast<TOutlineComposite*>(&aOutline))
            return std::string(c->InstructionStream().AsBytes());
        return "";
    };
    TOutlineSimple readSimple;
    TOutlineComposite readComposite;
    TOutlineEmpty readEmpty;
    TOutlineCFF readCFF;
    // Target is a reference, so the loads in the loop act on the outlines declared above and their
    // state lasts. That is why readSimple still holds instructions when the empty block is tried
    // at the end.
    struct TCase {
        const char* Name;
        TOutlineBase& Target;
        std::string Want;
    } cases[] = {{"simple", readSimple, hints},
                 {"composite", readComposite, hints},
                 {"empty", readEmpty, ""},
                 {"CFF", readCFF, ""}};
    for (TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Two blocks in a row: each reader ends where the next block begins.
        foundation::TMemoryStream in(block + block);
        c.Target.LoadHintingDataFromStream(in);
        // After the first load the position must be 7 of 14. A reader that ran to the end of the
        // stream would swallow the second block.
        EXPECT_EQ(in.Position(), int64_t(block.size()));
        c.Target.LoadHintingDataFromStream(in);
        EXPECT_EQ(in.Position(), in.Size());
        EXPECT_EQ(instructions(c.Target), c.Want);
        // Lengths 0 to 3 cut the size field and 4 to 6 cut the instructions it announces. Kinds
        // that merely pass over the block must notice the second sort too, instead of seeking past
        // the end.
        for (size_t length = 0; length < block.size(); ++length) {
            foundation::TMemoryStream cut(block.substr(0, length));
            EXPECT_THROW(c.Target.LoadHintingDataFromStream(cut), FontException) << length;
            // The outline was loaded before the cuts, so this shows that a failed read does not
            // clear or partly replace the old instructions.
            EXPECT_EQ(instructions(c.Target), c.Want);
        }
    }
    // An empty block clears what was there.
    foundation::TMemoryStream none(std::string(4, '\0'));
    readSimple.LoadHintingDataFromStream(none);
    EXPECT_EQ(readSimple.SizeOfInstructions(), 0);
}

TEST(OutlineStreams, OlderFormsStillRead) {
    // Precise form 6: count, the point box, the contours, a 16-bit instruction length.
    foundation::TMemoryStream old;
    // The old layout is written by hand, field by field, because the order and widths are
    // themselves under test. Reusing the current writer would produce the current form.
    WriteInt16BE(old, 1);
    WriteDoubleRect(old, TDoubleRect{1, 2, 3, 4});
    TContour contour;
    contour.AddNewPoint(5, 6, true);
    contour.AddNewPoint(7, 8, true);
    contour.SaveToStream(old);
    // The length takes two bytes here, against four in the sized hinting block. Reading it with
    // the wrong width would take the instruction bytes for part of the length.
    WriteUInt16BE(old, 2);
    old.WriteBytes(std::string("\xB0\x00", 2));
    old.SetPosition(0);
    TOutlineSimple read;
    // The version argument alone tells the reader which layout to expect, as the hand-written data
    // holds no version number.
    read.PreciseLoadFromStream(old, 6);
    EXPECT_EQ(old.Position(), old.Size());
    ASSERT_EQ(read.ContourCount(), 1);
    EXPECT_EQ(read.Contour(0).Get(1).Coordinate.Y, 8);
    EXPECT_EQ(read.InstructionStream().AsBytes(), std::string("\xB0\x00", 2));

    // Project form 3 has no overlap byte.
    auto source = TwoContours();
    foundation::TMemoryStream project;
    source->SaveToProjectStream(project);
    // The overlap answer is the last byte of the project form, so dropping one byte from a current
    // stream yields the older layout. Anything added after that byte would break this shortcut.
    project.SetSize(project.Size() - 1);
    project.SetPosition(0);
    TOutlineSimple three;
    three.LoadFromProjectStream(project, 3);
    EXPECT_EQ(project.Position(), project.Size());
    // The source says hoYes, so hoUnknown shows that the reader did not invent or carry over an
    // answer the stream lacks.
    EXPECT_EQ(three.HasOverlap(), THasOverlap::hoUnknown);
    EXPECT_EQ(three.ContourCount(), 2);

    // Metrics form 5 has no expressions: the layer's stay; form 18 has Singles and no stored
    // side bearings.
    TOutlineMetrics metrics;
    // The text is set before loading so that a reader which resets expressions it cannot find in
    // the stream would be caught.
    metrics.Expressions().LayerExpressions[0] = "=kept";
    foundation::TMemoryStream five;
    // The four values differ from one another, so a mix-up of fields shows: the second, 500, must
    // arrive as AW and the fourth, 1000, as AH.
    for (float v : {0.f, 500.f, 800.f, 1000.f})
        WriteSingle(five, v);
    five.SetPosition(0);
    EXPECT_FALSE(metrics.LoadFromStreamInk14(five, 5));
    EXPECT_EQ(metrics.AW(), 500);
    EXPECT_EQ(metrics.AH(), 1000);
    EXPECT_EQ(metrics.Expressions().LayerExpressions[0], "=kept");
}

TEST(OutlineStreams, AnOutlineWithoutContoursIsReadBackAndALayerMakesItEmpty) {
    // A simple outline left without contours (an empty outline converted to simple) is written
    // with a count of 0; reading it back must not refuse what the writer wrote.
    TOutlineSimple none;
    foundation::TMemoryStream stream;
    none.PreciseSaveToStream(stream);
    stream.SetPosition(0);
    TOutlineSimple read;
    EXPECT_NO_THROW(read.PreciseLoadFromStream(stream, 18));
    EXPECT_EQ(read.ContourCount(), 0);

    auto font = MakeStreamFixtureFont();
    TGlyphLayerMaster& layer = font->Glyph(1).Layers().Get(0);
    // The new simple outline has no contours, so the block written from it holds the simple kind
    // with a count of 0.
    layer.CreateOutlineSimple();
    foundation::TMemoryStream block;
    layer.SaveOutlineToStream(block);
    // The layer is switched to another kind before loading, so the empty outline found afterwards
    // can only come from the load, not from what the layer held before.
    layer.CreateOutlineComposite();
    block.SetPosition(0);
    layer.LoadOutlineFromStream(block, 18);
    EXPECT_TRUE(layer.OutlineIsEmpty());

    // A negative count is refused.
    foundation::TMemoryStream negative;
    TOutlineSimple().PreciseSaveToStream(negative);
    // In the precise form of a simple outline the contour count sits at byte 130, and the write
    // replaces it in place. The offset depends on what is written ahead of the count, so a change
    // there must move it.
    negative.SetPosition(130);
    WriteInt16BE(negative, -2);
    negative.SetPosition(0);
    EXPECT_THROW(read.PreciseLoadFromStream(negative, 18), FontException);
}

TEST(OutlineStreams, CompositeMembersKeepEveryFieldAndIndexesAreChecked) {
    auto font = MakeStreamFixtureFont();
    TGlyphLayerMaster& layer = font->Glyph(2).Layers().Get(0);
    TOutlineComposite& composite = *layer.GetOutlineComposite();
    TCompositeMember& second = composite.Members().Get(1);
    // 1000 needs more than eight bits: stored in one byte it would come back as 232, just as the
    // 300 in Match1 would come back as 44.
    second.Match2 = 1000;
    second.AreXYValues = false;
    second.UseMetrics = true;
    second.UnscaledComponentOffset = true;
    foundation::TMemoryStream precise;
    composite.PreciseSaveToStream(precise);
    precise.SetPosition(0);
    // The outline is built on a layer of the fixture font, which is its link to the glyphs that
    // member indexes are checked against.
    TOutlineComposite read(&layer);
    read.PreciseLoadFromStream(precise, 18);
    ASSERT_EQ(read.Members().Count(), 2);
    // Match points keep all 16 bits.
    EXPECT_EQ(read.Members().Get(1).Match1, 300);
    EXPECT_TRUE(read.Members().Get(1).Equals(second));
    EXPECT_EQ(read.HasOverlap(), THasOverlap::hoYes);

    // A member index past the font's glyphs is refused, and the outline keeps its members.
    std::string bytes(precise.AsBytes());
    // The offset skips 2 + 32 + 2 = 36 bytes to reach a member's glyph index, and 0x7F there lifts
    // the index beyond the font's glyphs. It follows the layout of the precise form and must
    // change with it.
    bytes[2 + 32 + 2] = char(0x7F);
    foundation::TMemoryStream bad(bytes);
    EXPECT_THROW(read.PreciseLoadFromStream(bad, 18), FontException);
    // The earlier good load left two members. Finding them again shows that the failed load did
    // not empty the list before it met the bad index.
    EXPECT_EQ(read.Members().Count(), 2);

    TOutlineSimple simple;
    // CopyFromEx refuses a source of another kind instead of converting it. Between two composites
    // it copies everything the precise form records.
    EXPECT_THROW(simple.CopyFromEx(composite), FontException);
    TOutlineComposite copy(&layer);
    copy.CopyFromEx(composite);
    EXPECT_EQ(Precise(copy), Precise(composite));
}

TEST(OutlineStreams, UniversalCompositesFindTheirGlyphsByNameAndScale) {
    auto font = MakeStreamFixtureFont();
    TGlyphContainer& acute = font->Glyph(2);
    foundation::TMemoryStream stream;
    acute.Layers().Get(0).Outline()->SaveToUniversalStream(stream);

    // Into a font whose glyph A is renamed: the members name a glyph the font lacks and are
    // skipped, and the layer is tagged red.
    auto other = MakeStreamFixtureFont();
    TGlyphLayerMaster& target = other->Glyph(2).Layers().Get(0);
    // Names are looked up while loading, so the rename has to come before the load. Both fonts
    // come from the same fixture, and the index alone would still have found a glyph.
    other->Glyph(1).SetName("B");
    stream.SetPosition(0);
    TOutlineComposite missing(&target);
    missing.LoadFromUniversalStream(stream, 1);
    EXPECT_EQ(missing.Members().Count(), 0);
    EXPECT_EQ(target.TagObject().TagColor(), 0xFFFF0000u);

    // Giving the name back makes the same stream resolve, so the difference between the two loads
    // comes from the name alone.
    other->Glyph(1).SetName("A");
    stream.SetPosition(0);
    TOutlineComposite found(&target);
    // The offset is a distance in font units and goes with the scale of 2, while xScale is a ratio
    // and must not be multiplied by it.
    found.LoadFromUniversalStream(stream, 2);
    ASSERT_EQ(found.Members().Count(), 2);
    EXPECT_EQ(found.Members().Get(0).GlyphIndexOrg, 1);
    EXPECT_EQ(found.Members().Get(0).offsetX, 10);
    EXPECT_EQ(found.Members().Get(1).xScale, 0.5);
}

// The outline blocks of all of a glyph's layers put each layer's outline back and leave the set of
// layers as it is; a cut anywhere raises before any layer has changed.
TEST(OutlineStreams, TheLayersOutlineBlocksPutEveryOutlineBack) {
    auto font = MakeStreamFixtureFont();
    TGlyphLayers& layers = font->Glyph(1).Layers();
    ASSERT_EQ(layers.Count(), 2);
    // The layers are captured by reference, so each call describes their present state. The kind
    // number goes in front of the bytes to keep outlines of different kinds apart even if their
    // precise bytes agree.
    auto outlines = [&] {
        std::string all;
        for (int i = 0; i < layers.Count(); ++i)
            all += std::to_string(int(layers.Get(i).Outline()->GlyphType())) + ":" +
                   Precise(*layers.Get(i).Outline());
        return all;
    };
    const std::string before = outlines();
    foundation::TMemoryStream saved;
    layers.OutlinesSaveToStream(saved);
    const std::string bytes(saved.AsBytes());
    for (int i = 0; i < layers.Count(); ++i)
        layers.Get(i).CreateOutlineEmpty();
    const std::string emptied = outlines();
    // This guards the rest of the test: if emptying changed nothing, the comparisons with emptied
    // and before could not tell a restored layer from an untouched one.
    ASSERT_NE(emptied, before);
    for (size_t length = 0; length < bytes.size(); ++length) {
        foundation::TMemoryStream cut(bytes.substr(0, length));
        EXPECT_THROW(layers.OutlinesLoadFromStream(cut), FontException) << length;
        // The comparison spans both layers, so a cut inside the second block must not leave the
        // first already restored. The reader has to take in the whole stream before it touches a
        // layer.
        EXPECT_EQ(outlines(), emptied) << length;
    }
    foundation::TMemoryStream in(bytes);
    layers.OutlinesLoadFromStream(in);
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_EQ(layers.Count(), 2);
    EXPECT_EQ(outlines(), before);
}

TEST(OutlineStreams, TheLayerUniversalBlockAppliesWhatTheFlagsAsk) {
    auto font = MakeStreamFixtureFont();
    TGlyphLayerMaster& source = font->Glyph(1).Layers().Get(0);
    foundation::TMemoryStream stream;
    source.SaveToUniversalStream(stream);
    struct TRow {
        TGlyphPropertyFlags Flags;
        TMetricsPropertyFlags Metrics;
        bool Outline, Advance, Expressions;
    };
    // The metrics bits refine gpMetrics and do not replace it: the last row asks for mpAW without
    // gpMetrics and expects no change. The other rows each switch on one section and expect the
    // remaining two to stay as they were.
    const TRow rows[] = {
        {GlyphPropertyBit(gpOutline), 0, true, false, false},
        {GlyphPropertyBit(gpMetrics), MetricsPropertyBit(mpAW), false, true, false},
        {GlyphPropertyBit(gpExpressions), 0, false, false, true},
        {0, MetricsPropertyBit(mpAW), false, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Flags);
        // A fresh font for each row keeps what one row applied from counting as the result of the
        // next.
        auto other = MakeStreamFixtureFont();
        TGlyphLayerMaster& target = other->Glyph(0).Layers().Get(0);
        stream.SetPosition(0);
        target.LoadFromUniversalStream(stream, true, 1, row.Flags, row.Metrics);
        // The position must reach the end whatever the flags say, so sections that are not wanted
        // are still read over.
        EXPECT_EQ(stream.Position(), stream.Size());
        // The expected value is false in three rows, so this also checks that the target, which
        // does not start as a simple outline, is left alone there.
        EXPECT_EQ(target.OutlineIsSimple(), row.Outline);
        EXPECT_EQ(target.Metrics().AW() == source.Metrics().AW(), row.Advance);
        EXPECT_EQ(target.Metrics().Expressions().LayerExpressions[2] == "=A", row.Expressions);
    }
}

// A glyph's layers pasted into another glyph: with the outline flag the target ends with exactly
// the layers the stream names, each with its master's outline; without it no layer is made.
TEST(OutlineStreams, ALayerSetPastesItsMastersLayers) {
    auto font = MakeStreamFixtureFont();
    foundation::TMemoryStream stream;
    font->Glyph(1).Layers().SaveToUniversalStream(stream);
    {
        auto other = MakeStreamFixtureFont();
        TGlyphLayers& target = other->Glyph(0).Layers();
        stream.SetPosition(0);
        target.LoadFromUniversalStream(stream, true, 1, GlyphPropertyBit(gpOutline), 0);
        EXPECT_EQ(stream.Position(), stream.Size());
        // The target glyph begins with one layer, as the metrics case below shows, so the second
        // is made by the paste.
        ASSERT_EQ(target.Count(), 2);
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(target.Get(i).OutlineIsSimple());
            // Comparing layer by layer ties each outline to its own place. Pasting the first
            // outline into both layers would pass the kind check above but not this one if their
            // starting points differ.
            EXPECT_EQ(target.Get(i).GetOutlineSimple()->Contour(0).Get(0).Coordinate.X,
                      font->Glyph(1).Layers().Get(i).GetOutlineSimple()->Contour(0).Get(0).Coordinate.X);
        }
        // The pasted layers have to find the masters the font already has. Adding a master for
        // each layer would raise this count.
        EXPECT_EQ(other->FontMasters().Count(), 2);
    }
    {
        auto other = MakeStreamFixtureFont();
        TGlyphLayers& target = other->Glyph(0).Layers();
        stream.SetPosition(0);
        target.LoadFromUniversalStream(stream, true, 1, GlyphPropertyBit(gpMetrics),
                                       MetricsPropertyBit(mpAW));
        // Two layers are in the stream, but without gpOutline the one that has no counterpart in
        // the target is passed over, and the existing one takes just its advance width.
        ASSERT_EQ(target.Count(), 1);
        EXPECT_TRUE(target.Get(0).OutlineIsEmpty());
        EXPECT_EQ(target.Get(0).Metrics().AW(), font->Glyph(1).Layers().Get(0).Metrics().AW());
    }
}

// The glyph-data block applies the sections its flags choose, and the code points as the
// character flag says.
TEST(GlyphStreams, TheGlyphDataBlockAppliesWhatTheFlagsChoose) {
    auto font = MakeStreamFixtureFont();
    foundation::TMemoryStream stream;
    font->Glyph(2).SaveGlyphDataToStream(stream);
    struct TRow {
        TGlyphPropertyFlags Flags;
        TCharacterPropertyFlag Characters;
        const char* Name;
        bool Colour;
        std::vector<int32_t> Target, Source;
    };
    // Target and Source are the code points expected afterwards on glyph 0 and glyph 2 of the
    // receiving font. Code 0xC1 starts on glyph 2, so cpfNone and cpfKeep leave it there. With
    // cpfOverrule and cpfAdd it moves to glyph 0, and glyph 2 loses it, since it may not stay with
    // both.
    const TRow rows[] = {
        {0, cpfNone, ".notdef", false, {}, {0xC1}},
        {GlyphPropertyBit(gpfName), cpfKeep, "Aacute.", false, {}, {0xC1}},
        {GlyphPropertyBit(gpOutlineColor), cpfOverrule, ".notdef", true, {0xC1}, {}},
        {GlyphPropertyBit(gpType), cpfAdd, ".notdef", false, {0xC1}, {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        auto other = MakeStreamFixtureFont();
        TGlyphContainer& target = other->Glyph(0);
        stream.SetPosition(0);
        target.LoadGlyphDataFromStream(stream, row.Flags, 0, row.Characters);
        EXPECT_EQ(stream.Position(), stream.Size());
        // Only the beginning is compared because the receiving font already has an Aacute: the
        // pasted name gets a dot and a suffix, and the exact suffix is not pinned down here.
        EXPECT_EQ(target.Name().substr(0, std::string(row.Name).size()), row.Name);
        EXPECT_EQ(target.ColorGlyphs().Count() == 1, row.Colour);
        EXPECT_EQ(std::vector<int32_t>(target.CodePoints().begin(), target.CodePoints().end()), row.Target);
        // This looks at glyph 2 of the receiving font, not at the glyph that was saved.
        EXPECT_EQ(
            std::vector<int32_t>(other->Glyph(2).CodePoints().begin(), other->Glyph(2).CodePoints().end()),
            row.Source);
    }
}

namespace {

// A tiny name list whose two lookups are inverses for three characters. An unknown code gives an
// empty name and an unknown name gives -1, which lets the test reach the names built from code
// numbers.
class TShortNames : public IGlyphNameCodepointList {
public:
    std::string NameForCodepoint(int32_t aCode) const override {
        return aCode == 'f' ? "f" : aCode == 'i' ? "i" : aCode == 0xE9 ? "eacute" : std::string();
    }
    int32_t CodepointForName(std::string_view aName) const override {
        return aName == "f" ? 'f' : aName == "i" ? 'i' : aName == "eacute" ? 0xE9 : -1;
    }
};

} // namespace

TEST(ReleaseNames, TheDocumentedExamples) {
    TShortNames names;
    // The lists are global and hold a plain pointer to this local object, so the pointer must be
    // reset before the test returns. The checks in between use EXPECT, which carries on after a
    // failure and so still reaches the reset.
    GlyphNameLists().First = &names;
    TFontContainer font;
    // The master comes before the glyphs because the composite helper goes straight to the first
    // layer of each glyph it adds.
    font.FontMasters().AddDefault();
    auto glyph = [&](const std::string& aName, std::initializer_list<int32_t> aCodes) -> TGlyphContainer& {
        TGlyphContainer& g = font.AddGlyph(TGlyphType::gtEmpty);
        g.SetName(aName);
        for (int32_t code : aCodes)
            font.AddCharacter(code, g.GlyphIndex());
        return g;
    };
    auto composite = [&](const std::string& aName,
                         std::initializer_list<int32_t> aMembers) -> TGlyphContainer& {
        TGlyphContainer& g = font.AddGlyph(TGlyphType::gtComposite);
        g.SetName(aName);
        for (int32_t member : aMembers)
            g.Layers().Get(0).GetOutlineComposite()->Members().Add().GlyphIndexOrg = member;
        return g;
    };
    TGlyphContainer& a = glyph("A", {0x41});
    TGlyphContainer& b = glyph("B", {0x42});
    TGlyphContainer& c = glyph("C", {0x43});
    TGlyphContainer& smile = glyph("smile", {0x1F600});
    // A listed code gives its listed name and an unlisted one its number, as with u20AC. Without a
    // code, the glyph's own name or its members supply the parts: B and C join as uni00420043, but
    // 1F600 has five digits, so that pair is written u1F600_u0042. A single member gets .alt,
    // which keeps Aalt apart from A. The rows hold addresses while later calls add glyphs, so the
    // font must not move glyphs as it grows.
    const std::vector<std::pair<TGlyphContainer*, std::string>> rows{
        {&glyph("eacute.x", {0xE9}), "eacute"},
        {&glyph("something", {0x20AC}), "u20AC"},
        {&glyph("f_i.sc", {}), "f_i.sc"},
        {&glyph("uni0041_uni0042", {}), "uni00410042"},
        {&composite("BC", {b.GlyphIndex(), c.GlyphIndex()}), "uni00420043"},
        {&composite("smileB", {smile.GlyphIndex(), b.GlyphIndex()}), "u1F600_u0042"},
        {&composite("Aalt", {a.GlyphIndex()}), "u0041.alt"},
        {&glyph("uniE000", {}), "uniE000"},
    };
    for (const auto& [g, expected] : rows)
        EXPECT_EQ(g->ReleaseName(), expected) << g->Name();
    GlyphNameLists().First = nullptr;
}

// A layer keeps its expression texts only once one is set. Without them it must read, copy,
// compare, notify and write as a layer with six empty texts.
TEST(OutlineStreams, LayerExpressionsNeverSetActAsSixEmptyTexts) {
    // The override counts change notices, which makes visible whether a call on the layer's
    // metrics reported a change.
    struct TCountingLayer : TGlyphLayerMaster {
        TCountingLayer() : TGlyphLayerMaster(nullptr) {}
        int Changes = 0;
        void MetricsChanged() override { ++Changes; }
    } layer;
    TOutlineMetrics& fresh = layer.Metrics();
    TOutlineMetrics set;
    const int& changes = layer.Changes;
    // Surrounding blanks are stripped before comparing, as with " =B " further down, so two spaces
    // amount to an empty text and must not trigger a notice.
    fresh.SetExpression(3, "  ");
    EXPECT_EQ(changes, 0) << "an empty text is no change of an empty one";
    // Setting a text and clearing it again leaves metrics that have held texts but are now empty,
    // the counterpart to fresh, which never had one.
    set.SetExpression(3, "=A");
    set.SetExpression(3, "");
    EXPECT_TRUE(fresh.Expressions().LayerExpressions == set.Expressions().LayerExpressions);
    const auto block = [](const TOutlineMetrics& aMetrics) {
        foundation::TMemoryStream stream;
        aMetrics.SaveExpressionBlock(stream);
        return stream.AsBytes();
    };
    EXPECT_EQ(block(fresh), block(set));
    // Index 5 is the last of the six texts, so reading it without stored texts must give an empty
    // answer rather than reach into storage that does not exist.
    EXPECT_EQ(fresh.Expression(5), "");

    set.SetExpression(1, " =B ");
    TOutlineMetrics copy;
    copy = set;
    EXPECT_EQ(copy.Expression(1), "=B");
    // Clearing the source after the assignment would empty the copy as well if the two shared
    // their texts.
    set.ClearExpressions();
    EXPECT_EQ(copy.Expression(1), "=B") << "a copy keeps texts of its own";
    EXPECT_EQ(block(set), block(fresh));
    foundation::TMemoryStream stream;
    copy.SaveExpressionBlock(stream);
    stream.SetPosition(0);
    // Loading is another way in which texts first arrive: fresh has none so far and must make room
    // for them, just as setting one would.
    fresh.LoadExpressionBlock(stream);
    EXPECT_TRUE(fresh.Expressions().LayerExpressions == copy.Expressions().LayerExpressions);
    EXPECT_EQ(block(fresh), block(copy));
}
