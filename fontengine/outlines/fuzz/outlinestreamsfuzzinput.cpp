/*
 * Builds a small fixture font, turns parts of it into seed inputs for the stream readers, and
 * feeds arbitrary bytes back into those readers. An input is one byte that picks the reader,
 * followed by the stream that reader gets; the seed maker and the fuzz entry share this layout and
 * the same reader values, so the two switches have to change together. The Ink13 writers produce
 * the older project form by hand, as whole projects or single blocks. Both sides start from the
 * same fixture and address its glyphs and masters by number, so the order in which it adds them
 * matters. Loaded data is often measured or saved again, but the results are never compared: only
 * an escaping exception, a crash or a hang tells of trouble.
 */
#include "fontengine/outlines/fuzz/outlinestreamsfuzzinput.h"

#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/outlines/glyphlayers.h"
#include "foundation/strings.h"

#include <array>
#include <cmath>

namespace fontengine {

namespace {

// Adds four points, of which the corner diagonally across from the start is off the curve, so that
// both point kinds occur. With 200, 50, 30 they are (200,50), (200,80), (230,80) off the curve,
// and (230,50). The outline takes ownership of the contour.
void AddSquare(TOutlineSimple& aOutline, int aX, int aY, int aSize) {
    auto contour = std::make_unique<TContour>();
    contour->AddNewPoint(aX, aY, true);
    contour->AddNewPoint(aX, aY + aSize, true);
    contour->AddNewPoint(aX + aSize, aY + aSize, false);
    contour->AddNewPoint(aX + aSize, aY, true);
    aOutline.AddContour(std::move(contour));
}

// Fills the layers the glyph has at the time of the call, so masters have to be added before it.
// The layer number goes into the coordinates and metrics to make the masters differ: with a shift
// of 0 the first square starts at x 10 in layer 0 and at 11 in layer 1, and the second argument of
// the metrics is 300 and then 301.
void FillGlyph(TFontContainer& aFont, TGlyphContainer& aGlyph, int aShift) {
    for (int i = 0; i < aGlyph.Layers().Count(); ++i) {
        TGlyphLayerMaster& layer = aGlyph.Layers().Get(i);
        TOutlineSimple& simple = layer.CreateOutlineSimple();
        AddSquare(simple, 10 + aShift + i, 0, 100);
        AddSquare(simple, 200, 50 + i, 30);
        simple.InstructionStream().WriteBytes(std::string("\xB0\x01\x2B", 3));
        layer.Metrics().InitMetrics(10 + aShift + i, 300 + i, 220);
        layer.Metrics().Expressions().LayerExpressions[2] = "=A";
        layer.Metrics().Expressions().Targets[2] = etLayer;
        layer.TagObject().SetTagColor(0xFF00FF00);
    }
    (void)aFont;
}

void WriteNameBE(foundation::TStream& aStream, const std::string& aText) {
    WriteUTF16BEStringWithLength(aStream, foundation::Utf8ToUtf16(aText));
}

} // namespace

// Writes the version, the glyph count, a table with one end offset per glyph, then the glyph
// records. The ends are known only after the records are out, so the table is first written as
// zeros and filled in afterwards; the stream must therefore be seekable. Offsets count from the
// start of this block and not of the stream, which lets the block stand alone as a seed or sit
// inside a project.
void WriteInk13GlyphOutlines(foundation::TStream& aStream, TFontContainer& aFont) {
    const int64_t start = aStream.Position();
    WriteInt32BE(aStream, cInk13OutlineVersion);
    WriteUInt32BE(aStream, uint32_t(aFont.Count()));
    const int64_t endsAt = aStream.Position();
    for (int i = 0; i < aFont.Count(); ++i)
        WriteUInt32BE(aStream, 0);
    std::vector<uint32_t> ends;
    for (int i = 0; i < aFont.Count(); ++i) {
        const TGlyphLayerMaster* layer = aFont.Glyph(i).Layers().DefaultMaster();
        const TOutlineBase* outline = layer ? layer->Outline() : nullptr;
        const uint16_t kind = outline ? uint16_t(outline->GlyphType()) : 0;
        // Only kinds 1 and 2 carry outline data; a missing outline or another kind becomes a bare
        // 0. With three glyphs the header takes 4 + 4 + 12 = 20 bytes, so a first glyph of kind 0
        // ends at 22.
        WriteUInt16BE(aStream, kind == 1 || kind == 2 ? kind : 0);
        if (outline && (kind == 1 || kind == 2)) outline->SaveToProjectStream(aStream);
        ends.push_back(uint32_t(aStream.Position() - start));
    }
    const int64_t end = aStream.Position();
    aStream.SetPosition(endsAt);
    for (uint32_t e : ends)
        WriteUInt32BE(aStream, e);
    // Back behind the last record: without this the next block would be written over the records,
    // since the position is still at the end of the table.
    aStream.SetPosition(end);
}

// Writes one property record per glyph of the font, in glyph order. The block holds no glyph
// count, so whoever reads it has to be told the number. The shift is added to the stored left side
// bearing alone, which makes it disagree with the layer's own metrics: a bearing of 10 with a
// shift of 7 is stored as 17.
void WriteInk13GlyphProps(foundation::TStream& aStream, TFontContainer& aFont, int aShiftLSB) {
    WriteInteger(aStream, 1);
    WriteInteger(aStream, cInk13PropsVersion);
    for (int i = 0; i < aFont.Count(); ++i) {
        TGlyphContainer& glyph = aFont.Glyph(i);
        WriteNameBE(aStream, glyph.Name());
        WriteInteger(aStream, glyph.TagObject().TagIndex() + 1);
        WriteInteger(aStream, int32_t(glyph.OTType()));
        WriteInteger(aStream, glyph.LigaCompCount());
        const TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster();
        // A glyph without a default master still gets all four metric values, as zeros before the
        // shift, because the record has no mark for missing metrics.
        const double lsb = layer ? layer->Metrics().ValueLSB() : 0, aw = layer ? layer->Metrics().AW() : 0;
        const double tsb = layer ? layer->Metrics().ValueTSB() : 0, ah = layer ? layer->Metrics().AH() : 0;
        for (double value : {lsb + aShiftLSB, aw, tsb, ah})
            WriteInt32BE(aStream, int32_t(std::lround(value)));
        WriteUInt16BE(aStream, uint16_t(glyph.ExportOptions().Bits()));
        WriteBoolean(aStream, glyph.AutoAttach());
        for (const std::string* e : {&glyph.ExpressionLSB(), &glyph.ExpressionRSB(), &glyph.ExpressionAW()})
            WriteNameBE(aStream, *e);
    }
}

// Writes a fixed names block that does not depend on any font. Its strings carry no ids, so their
// order and number are the format: after the custom name come the three listed texts and then 22
// more, 25 in all.
void WriteInk13FontNames(foundation::TStream& aStream) {
    WriteInteger(aStream, 7);
    // One custom name: the family in German.
    WriteInteger(aStream, 1);
    WriteInteger(aStream, 0x0407);
    WriteInteger(aStream, 1);
    WriteUnicodeString(aStream, u"Prüfschrift");
    WriteBoolean(aStream, false);
    const std::pair<int, const char16_t*> names[] = {
        {4, u"Fixture Regular"}, {1, u"Fixture"}, {0, u"(c) Tests"}};
    for (const auto& [id, text] : names)
        WriteUnicodeString(aStream, text);
    for (int i = 0; i < 19 + 3; ++i)
        WriteUnicodeString(aStream, i == 0 ? u"Regular" : u"");
}

// Assembles a whole project of the older form in memory: room for a header, the sections one after
// another, and last the header with the section offsets. The shift is passed on to the glyph
// properties.
std::string WriteInk13Project(TFontContainer& aFont, int aShiftLSB) {
    foundation::TMemoryStream out;
    // Holds the place of the header, which needs offsets not known yet. The first section starts
    // right after these 20 integers, so a header that outgrew them would overwrite it.
    for (int i = 0; i < 20; ++i)
        WriteInteger(out, 0);
    // One offset per section, counted from the start of the project. Slots 0 to 14 are set below
    // and slot 15 stays zero. A slot has to be marked directly before its section is written, as
    // the mark takes the current position.
    std::array<int32_t, 16> offsets{};
    auto mark = [&](int aSlot) { offsets[size_t(aSlot)] = int32_t(out.Position()); };
    mark(0);
    aFont.VariationAxes().SaveToProjectStream(out);
    mark(1);
    aFont.FontMasters().SaveToProjectStream(out);
    mark(2);
    aFont.VarInstances().SaveToProjectStream(out);
    mark(3);
    aFont.StyleAttributes().SaveToProjectStream(out);
    // The global metrics of the older form: no version, a Double revision, reserved runs, and no
    // names (they have a section of their own).
    mark(4);
    const TGlobalMetrics& metrics = aFont.GlobalMetrics();
    WriteDouble(out, 2.5);
    WriteInteger(out, metrics.fUnitsPerEm);
    WriteLongDateTime(out, metrics.fCreated);
    WriteLongDateTime(out, metrics.fModified);
    WriteInteger(out, metrics.fLowestRecPPEM);
    WriteInteger(out, metrics.fFlags);
    out.WriteBytes(std::string(12, '\0'));
    WriteNameBE(out, metrics.fDataDlng);
    WriteNameBE(out, metrics.fDataSlng);
    out.WriteBytes(std::string(22, '\0'));
    WriteInteger(out, metrics.fFontEmbedding);
    out.WriteBytes(std::string(4, '\0'));
    for (uint32_t value : {metrics.fCodePageRange1, metrics.fCodePageRange2, metrics.fUnicodeRange1,
                           metrics.fUnicodeRange2, metrics.fUnicodeRange3, metrics.fUnicodeRange4})
        WriteCardinal(out, value);
    WriteTag(out, "TEST");
    WriteInteger(out, metrics.fLowerOpticalPointSize);
    WriteInteger(out, metrics.fUpperOpticalPointSize);
    mark(5);
    WriteInk13FontNames(out);
    mark(6);
    aFont.SavePalettesToStream(out);
    mark(7);
    aFont.Tags().SaveToStream(out);
    mark(8);
    // Section 8 holds six parts behind a single offset: the count, names, outlines, properties,
    // colour layers and SVG documents. They have no offsets of their own in the header, so their
    // order is fixed.
    WriteInteger(out, aFont.Count());
    aFont.SaveGlyphNamesToStream(out);
    WriteInk13GlyphOutlines(out, aFont);
    WriteInk13GlyphProps(out, aFont, aShiftLSB);
    aFont.SaveGlyphColorToStream(out);
    aFont.SaveGlyphColorSVGToStream(out);
    mark(9);
    aFont.SaveCharactersToStream(out);
    mark(10);
    // Without a feature set the section is empty, and slots 10 and 11 then hold the same offset.
    if (aFont.FeatureSet()) aFont.FeatureSet()->SaveToProjectStreamEx(out);
    mark(11);
    aFont.UniVarSequences().SaveToStream(out);
    mark(12);
    aFont.GaspRanges().SaveToStream(out);
    mark(13);
    aFont.UnknownTables().SaveToStream(out);
    mark(14);
    aFont.HintingTables().SaveToStream(out);
    const int64_t end = out.Position();
    // The header goes over the reserved integers at the front. The version comes first and the
    // font id directly after it, at byte 4, where the seed maker later replaces the id.
    out.SetPosition(0);
    WriteInteger(out, cLastInk13ProjectVersion);
    WriteCardinal(out, aFont.FontId());
    WriteBoolean(out, false);
    WriteBoolean(out, false);
    WriteByte(out, 0);
    WriteByte(out, 0);
    for (int32_t offset : offsets)
        WriteInteger(out, offset);
    out.SetPosition(end);
    return std::string(out.AsBytes());
}

// Makes a font with two masters, Regular (0) and Bold (1), and three glyphs: .notdef (0), A (1)
// and Aacute (2), a composite that uses A twice. The seed maker and the fuzz entry rely on these
// numbers, so anything new belongs after them.
std::unique_ptr<TFontContainer> MakeStreamFixtureFont() {
    // The layout model is linked in, so that the font has a feature set and anchors.
    PrepareLayoutImport();
    auto font = std::make_unique<TFontContainer>();
    TFontMaster& master = font->FontMasters().AddDefault();
    master.SetName("Regular");
    TFontMaster& bold = font->FontMasters().AddMaster();
    bold.SetName("Bold");
    font->BeginUpdate();
    TGlyphContainer& notdef = font->AddGlyph(TGlyphType::gtEmpty);
    notdef.SetName(".notdef");
    TGlyphContainer& a = font->AddGlyph(TGlyphType::gtSimple);
    a.SetName("A");
    // Comes before the fill, which only reaches layers that already exist; added later, the Bold
    // layer would stay without squares and metrics.
    a.Layers().AddMaster(&bold);
    FillGlyph(*font, a, 0);
    a.SetExpressionRSB("=A+10");
    a.GlyphNote = u"note";
    font->AddCharacter(0x41, a.GlyphIndex());
    TGlyphContainer& acute = font->AddGlyph(TGlyphType::gtComposite);
    acute.SetName("Aacute");
    acute.Layers().AddMaster(&bold);
    for (int i = 0; i < acute.Layers().Count(); ++i) {
        // Both layers get the same two members, but the first one's offset is 5 in layer 0 and 6
        // in layer 1. The second member adds a scale and a skewing term, so the seeds also hold a
        // member with more than an offset.
        TOutlineComposite& composite = acute.Layers().Get(i).CreateOutlineComposite();
        TCompositeMember& member = composite.Members().Add();
        member.GlyphIndexOrg = a.GlyphIndex();
        member.offsetX = 5 + i;
        member.OverlapCompound = true;
        TCompositeMember& second = composite.Members().Add();
        second.GlyphIndexOrg = a.GlyphIndex();
        second.xScale = 0.5;
        second.scale01 = 0.25;
        second.Match1 = 300;
        // As a glyf record gives it: the first member's overlap bit stands for the glyph.
        composite.SetHasOverlap(THasOverlap::hoYes);
    }
    font->AddCharacter(0xC1, acute.GlyphIndex());
    acute.ColorGlyphs().Add(&a, cForegroundPaletteEntry);
    font->AddDefaultPalette();
    acute.ColorSVGDocument.WriteBytes(std::string("<svg/>"));
    // Writing leaves the position at the end of the document; rewinding lets a read from the
    // current position find it.
    acute.ColorSVGDocument.SetPosition(0);
    font->UniVarSequences().AddSequence(0x41, 0xFE00, &acute);
    // Anchors: A's top base anchor in both masters and its cursive exit, and the composite's own
    // top anchor, in the default master only.
    if (TOpenTypeFeatureSet* set = font->FeatureSet()) {
        TAnchorClass* top = set->AnchorClasses().CreateClass("top");
        set->Anchors().ForceAnchor(&a, top, false, 0, &master)->SetCoords(250, 700);
        set->Anchors().ForceAnchor(&a, top, false, 0, &bold)->SetCoords(270, 720);
        set->Anchors()
            .ForceAnchor(&a, set->AnchorClasses().EntryExitClass(), false, 0, &master)
            ->SetCoords(600, 0);
        set->Anchors().ForceAnchor(&acute, top, false, 1, &master)->SetCoords(255, 900);
    }
    font->EndUpdate(false);
    // Done last, when the glyph layers and anchors of this master are in place. The mark stays on
    // in the returned font, so seeds are saved and inputs are read with a second master that is
    // marked.
    bold.MarkForDeletion();
    return font;
}

constexpr uint32_t cSeedFontId = 0x53454544;

// Saves the part of a new fixture that the chosen reader expects and puts the reader's value in
// front as one byte. That is the input layout of the fuzz entry, so a seed leads straight back to
// its own reader.
std::string StreamFixtureSeed(TStreamFuzzReader aReader) {
    auto font = MakeStreamFixtureFont();
    foundation::TMemoryStream out;
    TGlyphContainer& a = font->Glyph(1);
    switch (aReader) {
    case sfrProject:
        font->SaveToProjectStreamEx(out);
        break;
    case sfrMastersUndo:
        font->SaveToUndoStreamMasters(out);
        break;
    case sfrLayers:
        a.Layers().SaveToStreamInk14(out);
        break;
    case sfrGlyphRecord:
        font->Glyph(2).SaveGlyphToStreamInk14(out);
        break;
    case sfrOutlineBlock:
        font->Glyph(2).Layers().Get(0).SaveOutlineToStream(out);
        a.Layers().Get(0).SaveOutlineToStream(out);
        break;
    case sfrMask:
        // The fixture gives no layer a mask, so one is made from the outline before there is
        // anything to save.
        a.Layers().Get(0).CopyToMask(false);
        a.Layers().Get(0).SaveMaskToStream(out);
        break;
    case sfrUniversal:
        // Composite first, then simple: the reader takes both from one stream in this order.
        font->Glyph(2).Layers().Get(0).Outline()->SaveToUniversalStream(out);
        a.Layers().Get(0).Outline()->SaveToUniversalStream(out);
        break;
    case sfrCharactersUndo:
        a.DoStateChange({gsStoreDataForUndo}, {});
        font->Glyph(2).DoStateChange({gsStoreDataForUndo}, {});
        font->SaveCharactersMarkedForDeletion(out);
        break;
    case sfrLayerUniversal:
        font->Glyph(2).Layers().Get(0).SaveToUniversalStream(out);
        break;
    case sfrLayerSetUniversal:
        font->Glyph(2).Layers().SaveToUniversalStream(out);
        break;
    case sfrGlyphData:
        font->Glyph(2).SaveGlyphDataToStream(out);
        break;
    case sfrInstance:
        a.SaveInstanceToUniversalStream(out, &font->FontMasters().Get(1));
        break;
    case sfrAnchorsUniversal:
        font->FeatureSet()->Anchors().SaveToUniversalStream(out, &a);
        break;
    case sfrProjectInk13:
        out.WriteBytes(WriteInk13Project(*font, 7));
        break;
    case sfrGlyphOutlinesInk13:
        WriteInk13GlyphOutlines(out, *font);
        break;
    case sfrGlyphPropsInk13:
        WriteInk13GlyphProps(out, *font, 7);
        break;
    case sfrFontNames:
        WriteInk13FontNames(out);
        break;
    case sfrAnchorClassesInk13:
        WriteInteger(out, 3);
        for (const char16_t* name : {u"Cursive", u"top", u"bottom"})
            WriteUnicodeString(out, name);
        break;
    case sfrHintingData:
        a.Layers().Get(0).Outline()->SaveHintingDataToStream(out);
        break;
    case sfrPalettes:
        font->SavePalettesToStream(out);
        font->SaveGlyphColorToStream(out);
        font->SaveGlyphColorSVGToStream(out);
        break;
    // A value without a case gives a seed of just its own byte, which the fuzz entry turns into an
    // empty stream.
    default:
        break;
    }
    // A font's id is made from the clock; the seeds state a fixed one, so that writing them again
    // gives the same bytes.
    if ((aReader == sfrProject || aReader == sfrProjectInk13) && out.Size() >= 8) {
        // The id is the second 32-bit value in both project forms, bytes 4 to 7, hence the test
        // for at least eight bytes.
        out.SetPosition(4);
        WriteCardinal(out, cSeedFontId);
    }
    return std::string(1, char(aReader)) + std::string(out.AsBytes());
}

// Runs one input through one reader. The first byte modulo the number of readers makes the choice,
// so no byte value is wasted, and for some readers the same byte also sets a version or flag. Font
// and stream exceptions count as a normal answer to bad data and end the run with 0; any other
// exception goes on to the caller. An empty input returns before its first byte is looked at.
int OutlineStreamsFuzzOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 1) return 0;
    // A fresh font for every input: what one input reads must not make the next one slower.
    const std::unique_ptr<TFontContainer> font = MakeStreamFixtureFont();
    foundation::TMemoryStream in(std::string_view(reinterpret_cast<const char*>(aData) + 1, aSize - 1));
    TGlyphContainer& a = font->Glyph(1);
    try {
        switch (TStreamFuzzReader(aData[0] % sfrReaderCount)) {
        case sfrProject: {
            TFontContainer target;
            target.LoadFromProjectStreamEx(in);
            foundation::TMemoryStream again;
            // Saving walks everything that was just loaded, so data that was accepted but cannot
            // be written shows up here.
            target.SaveToProjectStreamEx(again);
            break;
        }
        case sfrMastersUndo: {
            // The undo block was saved while the glyphs had their Bold layers. Taking these away
            // first makes the load work on a font in the state after a deletion; the master itself
            // remains in the font.
            for (int i = 0; i < font->Count(); ++i)
                font->Glyph(i).Layers().DeleteMaster(&font->FontMasters().Get(1));
            font->LoadFromUndoStreamMasters(in);
            break;
        }
        case sfrLayers: {
            a.Layers().LoadGlyphFromStreamInk14(in, cProjectStreamVersion);
            foundation::TMemoryStream again;
            a.Layers().SaveToStreamInk14(again);
            break;
        }
        case sfrGlyphRecord: {
            font->Glyph(2).LoadGlyphFromStreamInk14(in, cProjectStreamVersion);
            font->Glyph(2).ReleaseName();
            break;
        }
        case sfrOutlineBlock: {
            TGlyphLayerMaster& layer = a.Layers().Get(0);
            // The version comes from what the reader choice leaves of the byte, and stays between
            // 7 and 18. A byte that holds the reader count three times plus this reader's value
            // gives 7 + 3 = 10.
            layer.LoadOutlineFromStream(in, 7 + aData[0] / sfrReaderCount % 12);
            // The box is not used; asking for it makes the geometry code go over the points just
            // read.
            layer.Outline()->BoundingBoxInk();
            foundation::TMemoryStream again;
            layer.SaveOutlineToStream(again);
            break;
        }
        case sfrMask:
            a.Layers().Get(0).LoadMaskFromStream(in);
            break;
        case sfrUniversal: {
            TOutlineComposite composite(&font->Glyph(2).Layers().Get(0));
            // The simple outline is read from wherever this load stops, so its input depends on
            // how much the composite consumed. The two scales differ, 0.5 here and 2 below, to
            // cover shrinking as well as enlarging.
            composite.LoadFromUniversalStream(in, 0.5);
            TOutlineSimple simple(&a.Layers().Get(0));
            simple.LoadFromUniversalStream(in, 2);
            simple.BoundingBoxInk();
            break;
        }
        case sfrCharactersUndo:
            font->LoadChararactersUndo(in);
            break;
        case sfrLayerUniversal:
            // The flag is the top bit of the byte that also chose the reader: bytes below 128 load
            // with false, the others with true.
            a.Layers().Get(0).LoadFromUniversalStream(in, aData[0] & 0x80, 0.5, 0xFFFF, 0xFF);
            break;
        case sfrLayerSetUniversal:
            // The target is glyph 0, for which the fixture adds no Bold layer itself, while the
            // seed was saved from glyph 2, which has one.
            font->Glyph(0).Layers().LoadFromUniversalStream(in, false, 1, 0xFFFF, 0xFF);
            break;
        case sfrGlyphData:
            // The last argument takes a value from 0 to 3 out of what the reader choice leaves of
            // the byte.
            font->Glyph(0).LoadGlyphDataFromStream(in, 0xFFFF, 0xFF,
                                                   TCharacterPropertyFlag(aData[0] / sfrReaderCount % 4));
            break;
        case sfrInstance:
            // Once without the anchors, which walks past them, then with everything.
            font->Glyph(2).LoadInstanceFromUniversalStream(in, &font->FontMasters().Get(1), false, 2,
                                                           0xFFFF & ~GlyphPropertyBit(gpAnchors), 0xFF);
            // The second load reads the same bytes again from the start. It runs only if the first
            // one raised nothing, since an exception leaves the whole switch.
            in.SetPosition(0);
            font->Glyph(0).LoadInstanceFromUniversalStream(in, &font->FontMasters().Get(1), false, 2, 0xFFFF,
                                                           0xFF);
            break;
        case sfrAnchorsUniversal:
            font->FeatureSet()->Anchors().LoadFromUniversalStream(in, &font->Glyph(2));
            break;
        case sfrProjectInk13: {
            TFontContainer target;
            // The same loader takes both project forms; the older one starts with its own version
            // number. The save below then writes the current form, so this also covers the
            // conversion.
            target.LoadFromProjectStreamEx(in);
            foundation::TMemoryStream again;
            target.SaveToProjectStreamEx(again);
            break;
        }
        case sfrGlyphOutlinesInk13:
            font->LoadGlyphOutlinesFromStreamInk13(in, aData[0] & 0x80);
            // A loaded glyph may lack a default master or an outline, so both are tested before
            // the box is asked for.
            for (int i = 0; i < font->Count(); ++i)
                if (TGlyphLayerMaster* layer = font->Glyph(i).Layers().DefaultMaster();
                    layer && layer->Outline())
                    layer->Outline()->BoundingBoxInk();
            break;
        case sfrGlyphPropsInk13:
            // The block states no glyph count, so the fixture's own is passed. Seeds carry
            // bearings shifted by 7, which gives the correction on the next line a difference to
            // deal with.
            font->LoadGlyphPropsFromStreamInk13(in, font->Count());
            font->FixLSB();
            break;
        case sfrFontNames:
            font->LoadFontNamesFromStream(in);
            break;
        case sfrAnchorClassesInk13:
            font->FeatureSet()->AnchorClasses().LoadFromStreamInk13(in);
            font->FeatureSet()->AnchorClasses().CreateUniqueClass();
            break;
        case sfrPalettes:
            // Three blocks from one stream, in the order the seed writes them. The two colour
            // loads get the glyph count from the font.
            font->LoadPalettesFromStream(in);
            font->LoadGlyphColorFromStream(in, font->Count());
            font->LoadGlyphColorSVGFromStream(in, font->Count());
            break;
        case sfrHintingData:
            // The same block into each kind: simple, composite and empty.
            for (int glyph : {1, 2, 0}) {
                // Each outline starts at the first byte again. An exception from one ends the
                // loop, so input refused by the simple outline does not reach the composite and
                // the empty one.
                in.SetPosition(0);
                font->Glyph(glyph).Layers().Get(0).Outline()->LoadHintingDataFromStream(in);
            }
            break;
        default:
            break;
        }
    } catch (const FontException&) {
    } catch (const foundation::EStreamError&) {
    }
    return 0;
}

} // namespace fontengine
