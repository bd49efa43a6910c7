#include "fontengine/outlines/fuzz/outlinestreamsfuzzinput.h"

#include "fontengine/outlines/glyphlayers.h"

namespace fontengine {

namespace {

void AddSquare(TOutlineSimple& aOutline, int aX, int aY, int aSize) {
    auto contour = std::make_unique<TContour>();
    contour->AddNewPoint(aX, aY, true);
    contour->AddNewPoint(aX, aY + aSize, true);
    contour->AddNewPoint(aX + aSize, aY + aSize, false);
    contour->AddNewPoint(aX + aSize, aY, true);
    aOutline.AddContour(std::move(contour));
}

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

} // namespace

std::unique_ptr<TFontContainer> MakeStreamFixtureFont() {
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
    a.Layers().AddMaster(&bold);
    FillGlyph(*font, a, 0);
    a.SetExpressionRSB("=A+10");
    a.GlyphNote = u"note";
    font->AddCharacter(0x41, a.GlyphIndex());
    TGlyphContainer& acute = font->AddGlyph(TGlyphType::gtComposite);
    acute.SetName("Aacute");
    acute.Layers().AddMaster(&bold);
    for (int i = 0; i < acute.Layers().Count(); ++i) {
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
    font->UniVarSequences().AddSequence(0x41, 0xFE00, &acute);
    font->EndUpdate(false);
    bold.MarkForDeletion();
    return font;
}

std::string StreamFixtureSeed(TStreamFuzzReader aReader) {
    const TBareModelScope bare;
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
        a.Layers().Get(0).CopyToMask(false);
        a.Layers().Get(0).SaveMaskToStream(out);
        break;
    case sfrUniversal:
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
    default:
        break;
    }
    return std::string(1, char(aReader)) + std::string(out.AsBytes());
}

int OutlineStreamsFuzzOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize < 1) return 0;
    const TBareModelScope bare;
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
            target.SaveToProjectStreamEx(again);
            break;
        }
        case sfrMastersUndo: {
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
            layer.LoadOutlineFromStream(in, 7 + aData[0] / sfrReaderCount % 12);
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
            a.Layers().Get(0).LoadFromUniversalStream(in, aData[0] & 0x80, 0.5, 0xFFFF, 0xFF);
            break;
        case sfrLayerSetUniversal:
            font->Glyph(0).Layers().LoadFromUniversalStream(in, false, 1, 0xFFFF, 0xFF);
            break;
        case sfrGlyphData:
            font->Glyph(0).LoadGlyphDataFromStream(in, 0xFFFF, 0xFF,
                                                   TCharacterPropertyFlag(aData[0] / sfrReaderCount % 4));
            break;
        case sfrInstance:
            font->Glyph(0).LoadInstanceFromUniversalStream(in, &font->FontMasters().Get(1), false, 2, 0xFFFF,
                                                           0xFF);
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
