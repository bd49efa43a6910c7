// The model's own streams: every installed TrueType and CFF font goes through the project stream
// and comes back equal, field by field; undo streams put back what a change took; every cut of
// every stream of a small font raises and changes nothing; and the fuzz corpus replays cleanly.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/model/featuresetlink.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/fuzz/outlinestreamsfuzzinput.h"
#include "fontengine/outlines/glyphlayers.h"
#include "foundation/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

using namespace fontengine;

namespace {

std::string ReadFileBytes(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

std::unique_ptr<TFontContainer> ImportFont(const std::string& aPath) {
    auto font = std::make_unique<TFontContainer>();
    TOpenTypeImporter importer(*font);
    importer.IsReadOnly = true;
    importer.FixGlyphNames = fgnNever;
    foundation::TMemoryStream stream(ReadFileBytes(aPath));
    font->BeginUpdate();
    importer.ImportFromStream(stream, false);
    font->EndUpdate();
    return font;
}

std::string ProjectBytes(TFontContainer& aFont) {
    foundation::TMemoryStream out;
    aFont.SaveToProjectStreamEx(out);
    return std::string(out.AsBytes());
}

template <class F> std::string BytesOf(F aWrite) {
    foundation::TMemoryStream out;
    aWrite(out);
    return std::string(out.AsBytes());
}

// Collects the differences between two fonts, field by field; the parts that other parts of the
// model own (names, metrics tables, palettes, layout) are compared in their own stream forms.
class TFontDiff {
public:
    std::vector<std::string> Differences;

    void Compare(TFontContainer& a, TFontContainer& b) {
        Check(a.Count() == b.Count(), "glyph count");
        Check(a.IsSymbol() == b.IsSymbol() && a.IncludesVertical() == b.IncludesVertical(), "font flags");
        CompareAxes(a, b);
        Check(a.FontMasters().Count() == b.FontMasters().Count(), "master count");
        for (int i = 0; i < std::min(a.FontMasters().Count(), b.FontMasters().Count()); ++i) {
            const TFontMaster& ma = a.FontMasters().Get(i);
            const TFontMaster& mb = b.FontMasters().Get(i);
            Check(ma.GetName() == mb.GetName() && ma.fTuple == mb.fTuple &&
                      ma.fCoordinates == mb.fCoordinates && ma.IsDefault() == mb.IsDefault(),
                  "master " + std::to_string(i));
        }
        Check(a.VarInstances().Count() == b.VarInstances().Count(), "instance count");
        Same(
            "instances", [&](auto& s) { a.VarInstances().SaveToProjectStream(s); },
            [&](auto& s) { b.VarInstances().SaveToProjectStream(s); });
        Same(
            "style attributes", [&](auto& s) { a.StyleAttributes().SaveToProjectStream(s); },
            [&](auto& s) { b.StyleAttributes().SaveToProjectStream(s); });
        Same(
            "global metrics and names", [&](auto& s) { a.GlobalMetrics().SaveToStream(s); },
            [&](auto& s) { b.GlobalMetrics().SaveToStream(s); });
        Same(
            "palettes", [&](auto& s) { a.Palettes().SaveToStream(s); },
            [&](auto& s) { b.Palettes().SaveToStream(s); });
        Same(
            "tags", [&](auto& s) { a.Tags().SaveToStream(s); }, [&](auto& s) { b.Tags().SaveToStream(s); });
        Same(
            "gasp", [&](auto& s) { a.GaspRanges().SaveToStream(s); },
            [&](auto& s) { b.GaspRanges().SaveToStream(s); });
        Same(
            "raw tables", [&](auto& s) { a.UnknownTables().SaveToStream(s); },
            [&](auto& s) { b.UnknownTables().SaveToStream(s); });
        Same(
            "hinting tables", [&](auto& s) { a.HintingTables().SaveToStream(s); },
            [&](auto& s) { b.HintingTables().SaveToStream(s); });
        Check(a.UniVarSequences().EqualsBinary(b.UniVarSequences()), "variation sequences");
        Check((a.FeatureSet() != nullptr) == (b.FeatureSet() != nullptr), "layout model presence");
        if (a.FeatureSet() && b.FeatureSet())
            Same(
                "layout model and anchors",
                [&](auto& s) { FeatureSetLink().SaveToProjectStream(*a.FeatureSet(), s); },
                [&](auto& s) { FeatureSetLink().SaveToProjectStream(*b.FeatureSet(), s); });
        CompareCharacters(a, b);
        for (int i = 0; i < std::min(a.Count(), b.Count()) && Differences.size() < 20; ++i)
            CompareGlyph(a.Glyph(i), b.Glyph(i), "glyph " + std::to_string(i) + " ");
    }

private:
    void Check(bool aSame, const std::string& aWhat) {
        if (!aSame && Differences.size() < 20) Differences.push_back(aWhat);
    }
    template <class FA, class FB> void Same(const std::string& aWhat, FA aA, FB aB) {
        Check(BytesOf(aA) == BytesOf(aB), aWhat);
    }

    void CompareAxes(TFontContainer& a, TFontContainer& b) {
        Check(a.VariationAxes().Count() == b.VariationAxes().Count(), "axis count");
        Same(
            "axes", [&](auto& s) { a.VariationAxes().SaveToProjectStream(s); },
            [&](auto& s) { b.VariationAxes().SaveToProjectStream(s); });
        for (int i = 0; i < std::min(a.VariationAxes().Count(), b.VariationAxes().Count()); ++i) {
            const TVariationAxis& x = a.VariationAxes().Get(i);
            const TVariationAxis& y = b.VariationAxes().Get(i);
            Check(x.AxisTag == y.AxisTag && x.DesignSpaceMin() == y.DesignSpaceMin() &&
                      x.DesignSpaceMax() == y.DesignSpaceMax(),
                  "axis " + std::to_string(i));
        }
    }

    void CompareCharacters(TFontContainer& a, TFontContainer& b) {
        Check(a.Characters().Count() == b.Characters().Count(), "character count");
        for (int i = 0; i < std::min(a.Characters().Count(), b.Characters().Count()); ++i) {
            const TCharacterContainer& x = a.Characters().Items(i);
            const TCharacterContainer& y = b.Characters().Items(i);
            Check(x.Codepoint() == y.Codepoint() && x.Glyph() && y.Glyph() &&
                      x.Glyph()->GlyphIndex() == y.Glyph()->GlyphIndex(),
                  "character " + std::to_string(i));
        }
    }

    void CompareOutline(const TOutlineBase* x, const TOutlineBase* y, const std::string& aWhere) {
        Check((x != nullptr) == (y != nullptr), aWhere + "outline presence");
        if (!x || !y) return;
        Check(x->GlyphType() == y->GlyphType(), aWhere + "outline kind");
        Check(x->HasOverlap() == y->HasOverlap(), aWhere + "overlap");
        Check(x->BoundingBox() == y->BoundingBox() && x->BoundingBoxInk() == y->BoundingBoxInk(),
              aWhere + "boxes");
        if (x->GlyphType() != y->GlyphType()) return;
        if (x->GlyphType() == TGlyphType::gtSimple) {
            const auto& sx = static_cast<const TOutlineSimple&>(*x);
            const auto& sy = static_cast<const TOutlineSimple&>(*y);
            Check(sx.ContourCount() == sy.ContourCount(), aWhere + "contour count");
            for (int c = 0; c < std::min(sx.ContourCount(), sy.ContourCount()); ++c) {
                const TContour& cx = sx.Contour(c);
                const TContour& cy = sy.Contour(c);
                bool same = cx.Count() == cy.Count() && cx.Closed() == cy.Closed() &&
                            cx.BezierCurve() == cy.BezierCurve();
                for (int p = 0; same && p < cx.Count(); ++p)
                    same = cx.Get(p).Coordinate == cy.Get(p).Coordinate &&
                           cx.Get(p).OnCurve == cy.Get(p).OnCurve;
                Check(same, aWhere + "contour " + std::to_string(c));
            }
            Check(sx.InstructionStream().AsBytes() == sy.InstructionStream().AsBytes(),
                  aWhere + "instructions");
        } else if (x->GlyphType() == TGlyphType::gtComposite) {
            const auto& cx = static_cast<const TOutlineComposite&>(*x);
            const auto& cy = static_cast<const TOutlineComposite&>(*y);
            Check(cx.Members().Count() == cy.Members().Count(), aWhere + "member count");
            for (int m = 0; m < std::min(cx.Members().Count(), cy.Members().Count()); ++m) {
                const TCompositeMember& mx = cx.Members().Get(m);
                const TCompositeMember& my = cy.Members().Get(m);
                Check(mx.GlyphIndexOrg == my.GlyphIndexOrg && mx.AreXYValues == my.AreXYValues &&
                          mx.UseRound == my.UseRound && mx.UseMetrics == my.UseMetrics &&
                          mx.Matrix() == my.Matrix() && mx.Match1 == my.Match1 && mx.Match2 == my.Match2 &&
                          mx.OverlapCompound == my.OverlapCompound &&
                          mx.ScaledComponentOffset == my.ScaledComponentOffset &&
                          mx.UnscaledComponentOffset == my.UnscaledComponentOffset,
                      aWhere + "member " + std::to_string(m));
            }
            Check(cx.InstructionStream().AsBytes() == cy.InstructionStream().AsBytes(),
                  aWhere + "instructions");
        }
    }

    void CompareGlyph(TGlyphContainer& x, TGlyphContainer& y, const std::string& aWhere) {
        Check(x.Name() == y.Name() && x.GlyphNote == y.GlyphNote, aWhere + "name or note");
        Check(std::fabs(x.LastChange - y.LastChange) < 0.5 / 86400, aWhere + "last change");
        Check(x.TagObject().TagType() == y.TagObject().TagType() &&
                  x.TagObject().TagColor() == y.TagObject().TagColor(),
              aWhere + "tag");
        Check(x.OTType() == y.OTType() && x.LigaCompCount() == y.LigaCompCount(), aWhere + "class");
        Check(x.ExportOptions().Bits() == y.ExportOptions().Bits() && x.AutoAttach() == y.AutoAttach(),
              aWhere + "export or auto-attach");
        Check(x.ExpressionLSB() == y.ExpressionLSB() && x.ExpressionRSB() == y.ExpressionRSB() &&
                  x.ExpressionAW() == y.ExpressionAW() && x.ExpressionTSB() == y.ExpressionTSB() &&
                  x.ExpressionBSB() == y.ExpressionBSB() && x.ExpressionAH() == y.ExpressionAH(),
              aWhere + "expressions");
        std::vector<int32_t> cx(x.CodePoints().begin(), x.CodePoints().end());
        std::vector<int32_t> cy(y.CodePoints().begin(), y.CodePoints().end());
        std::sort(cx.begin(), cx.end());
        std::sort(cy.begin(), cy.end());
        Check(cx == cy, aWhere + "code points");
        Check(x.ColorGlyphs().Count() == y.ColorGlyphs().Count(), aWhere + "colour layer count");
        for (int i = 0; i < std::min(x.ColorGlyphs().Count(), y.ColorGlyphs().Count()); ++i)
            Check(x.ColorGlyphs().Items(i).Glyph()->GlyphIndex() ==
                          y.ColorGlyphs().Items(i).Glyph()->GlyphIndex() &&
                      x.ColorGlyphs().Items(i).PaletteEntryIndex() ==
                          y.ColorGlyphs().Items(i).PaletteEntryIndex(),
                  aWhere + "colour layer " + std::to_string(i));
        Check(x.ColorSVGDocument.AsBytes() == y.ColorSVGDocument.AsBytes(), aWhere + "SVG document");
        Check(x.Layers().Count() == y.Layers().Count(), aWhere + "layer count");
        for (int i = 0; i < std::min(x.Layers().Count(), y.Layers().Count()); ++i) {
            const TGlyphLayerMaster& lx = x.Layers().Get(i);
            const TGlyphLayerMaster& ly = y.Layers().Get(i);
            const std::string where = aWhere + "layer " + std::to_string(i) + " ";
            Check((lx.Master() ? lx.Master()->ItemIndex() : -1) ==
                      (ly.Master() ? ly.Master()->ItemIndex() : -1),
                  where + "master");
            Check(lx.TagObject().TagType() == ly.TagObject().TagType(), where + "tag");
            CompareOutline(lx.Outline(), ly.Outline(), where);
            const TOutlineMetrics& mx = lx.Metrics();
            const TOutlineMetrics& my = ly.Metrics();
            Check(mx.HorizontalOffset() == my.HorizontalOffset() && mx.AW() == my.AW() &&
                      mx.LSB() == my.LSB() && mx.RSB() == my.RSB() &&
                      mx.VerticalOffset() == my.VerticalOffset() && mx.AH() == my.AH(),
                  where + "metrics");
            Check(mx.Expressions().Targets == my.Expressions().Targets &&
                      mx.Expressions().LayerExpressions == my.Expressions().LayerExpressions,
                  where + "layer expressions");
        }
    }
};

std::vector<std::string> Differences(TFontContainer& a, TFontContainer& b) {
    TFontDiff diff;
    diff.Compare(a, b);
    return diff.Differences;
}

std::string Join(const std::vector<std::string>& aItems) {
    std::string text;
    for (const std::string& item : aItems)
        text += item + "; ";
    return text;
}

std::vector<std::string> InstalledFonts() {
    std::vector<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (it->is_regular_file() && (ext == ".ttf" || ext == ".otf")) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class ProjectStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

} // namespace

// Every font of the system's font folder (the fonts the fontTools comparison reads): imported,
// written, read back into a new font, it equals the import, and the second save is the first.
TEST_F(ProjectStreams, EveryInstalledFontComesBackEqualAndSavesTheSameBytes) {
    const std::vector<std::string> files = InstalledFonts();
    ASSERT_FALSE(files.empty()) << "no fonts in /usr/share/fonts";
    int compared = 0;
    int64_t glyphs = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<TFontContainer> imported;
        try {
            imported = ImportFont(file);
        } catch (const std::exception&) {
            continue; // a font the importer refuses has nothing to save
        }
        const std::string first = ProjectBytes(*imported);
        TFontContainer read;
        foundation::TMemoryStream in(first);
        read.LoadFromProjectStreamEx(in);
        EXPECT_EQ(in.Position(), in.Size());
        const std::vector<std::string> differences = Differences(*imported, read);
        EXPECT_TRUE(differences.empty()) << Join(differences);
        EXPECT_TRUE(ProjectBytes(read) == first) << "the second save differs";
        ++compared;
        glyphs += read.Count();
    }
    std::cout << compared << " of " << files.size() << " fonts, " << glyphs << " glyphs compared\n";
    EXPECT_GT(compared, int(files.size()) / 2);
}

// A change, then its undo stream loaded: the font is as before the change. Over a real variable
// font; each row saves the undo form, makes the change and loads the form back.
TEST_F(ProjectStreams, UndoStreamsPutBackWhatAChangeTook) {
    const std::string path = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
    ASSERT_TRUE(std::filesystem::exists(path)) << "the variable Inter font is missing";
    std::unique_ptr<TFontContainer> font = ImportFont(path);
    ASSERT_GT(font->FontMasters().Count(), 1);
    TFontMaster* master = &font->FontMasters().Get(1);
    ASSERT_FALSE(master->IsDefault());
    TGlyphContainer& glyph = font->Glyph(font->Count() / 2);
    struct TRow {
        const char* Name;
        std::function<void(foundation::TStream&)> Save, Change, Load;
    };
    const std::vector<TRow> rows{
        {"masters: a master's layers deleted",
         [&](auto& s) {
             master->MarkForDeletion();
             font->SaveToUndoStreamMasters(s);
         },
         [&](auto&) {
             for (int i = 0; i < font->Count(); ++i)
                 font->Glyph(i).Layers().DeleteMaster(master);
         },
         [&](auto& s) { font->LoadFromUndoStreamMasters(s); }},
        {"characters: glyphs' code points removed",
         [&](auto& s) {
             for (int i = 0; i < 40; ++i)
                 font->Glyph(i).DoStateChange({gsStoreDataForUndo}, {});
             font->SaveCharactersMarkedForDeletion(s);
         },
         [&](auto&) {
             for (int i = 0; i < 40; ++i)
                 font->DeleteByGlyph(font->Glyph(i));
         },
         [&](auto& s) { font->LoadChararactersUndo(s); }},
        {"outline block: contours moved and cut",
         [&](auto& s) { glyph.Layers().Get(1).SaveOutlineToStream(s); },
         [&](auto&) {
             TOutlineSimple* simple = glyph.Layers().Get(1).GetOutlineSimple();
             ASSERT_TRUE(simple && simple->ContourCount() > 0);
             simple->Contours().Move(17, -3);
             simple->Contours().Delete(0);
         },
         [&](auto& s) { glyph.Layers().Get(1).LoadOutlineFromStream(s, 18); }},
        {"glyph record: renamed, re-classed and emptied", [&](auto& s) { glyph.SaveGlyphToStreamInk14(s); },
         [&](auto&) {
             glyph.SetName("changed");
             glyph.SetOTType(gotMark);
             glyph.SetExpressionAW("=100");
             glyph.Layers().Get(0).CreateOutlineEmpty();
         },
         [&](auto& s) { glyph.LoadGlyphFromStreamInk14(s, cProjectStreamVersion); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string before = ProjectBytes(*font);
        TFontContainer reference;
        {
            foundation::TMemoryStream in(before);
            reference.LoadFromProjectStreamEx(in);
        }
        foundation::TMemoryStream undo;
        row.Save(undo);
        font->BeginUpdate();
        row.Change(undo);
        font->EndUpdate(false);
        EXPECT_NE(ProjectBytes(*font), before) << "the change changed nothing";
        undo.SetPosition(0);
        font->BeginUpdate();
        row.Load(undo);
        font->EndUpdate(false);
        for (int i = 0; i < font->Count(); ++i)
            font->Glyph(i).DoStateChange({}, {gsStoreDataForUndo});
        master = &font->FontMasters().Get(1);
        const std::vector<std::string> differences = Differences(reference, *font);
        EXPECT_TRUE(differences.empty()) << Join(differences);
    }
}

// Every stream of the small font, cut at every byte: the reader raises the model's exception
// and the font is as it was; the whole stream reads back.
TEST(StreamCuts, EveryCutOfEveryStreamRaisesAndChangesNothing) {
    const TBareModelScope bare;
    for (int reader = 0; reader < sfrReaderCount; ++reader) {
        const std::string seed = StreamFixtureSeed(TStreamFuzzReader(reader)).substr(1);
        SCOPED_TRACE("reader " + std::to_string(reader));
        ASSERT_FALSE(seed.empty());
        auto read = [&](TFontContainer& aFont, const std::string& aBytes) {
            foundation::TMemoryStream in(aBytes);
            TGlyphContainer& a = aFont.Glyph(1);
            switch (TStreamFuzzReader(reader)) {
            case sfrProject:
                aFont.LoadFromProjectStreamEx(in);
                break;
            case sfrMastersUndo:
                aFont.LoadFromUndoStreamMasters(in);
                break;
            case sfrLayers:
                a.Layers().LoadGlyphFromStreamInk14(in, cProjectStreamVersion);
                break;
            case sfrGlyphRecord:
                aFont.Glyph(2).LoadGlyphFromStreamInk14(in, cProjectStreamVersion);
                break;
            case sfrOutlineBlock:
                aFont.Glyph(2).Layers().Get(0).LoadOutlineFromStream(in, 18);
                a.Layers().Get(0).LoadOutlineFromStream(in, 18);
                break;
            case sfrMask:
                a.Layers().Get(0).LoadMaskFromStream(in);
                break;
            case sfrUniversal: {
                TOutlineComposite composite(&aFont.Glyph(2).Layers().Get(0));
                composite.LoadFromUniversalStream(in, 1);
                TOutlineSimple simple(&a.Layers().Get(0));
                simple.LoadFromUniversalStream(in, 1);
                break;
            }
            case sfrCharactersUndo:
                aFont.LoadChararactersUndo(in);
                break;
            case sfrLayerUniversal:
                a.Layers().Get(0).LoadFromUniversalStream(in, true, 1, 0xFFFF, 0xFF);
                break;
            case sfrLayerSetUniversal:
                aFont.Glyph(0).Layers().LoadFromUniversalStream(in, true, 1, 0xFFFF, 0xFF);
                break;
            case sfrGlyphData:
                aFont.Glyph(0).LoadGlyphDataFromStream(in, 0xFFFF, 0xFF, cpfOverrule);
                break;
            default:
                aFont.Glyph(0).LoadInstanceFromUniversalStream(in, &aFont.FontMasters().Get(1), true, 1,
                                                               0xFFFF, 0xFF);
                break;
            }
            return in.Position() == in.Size();
        };
        int raised = 0;
        for (size_t cut = 0; cut < seed.size(); ++cut) {
            auto font = MakeStreamFixtureFont();
            const std::string before = ProjectBytes(*font);
            bool threw = false;
            try {
                read(*font, seed.substr(0, cut));
            } catch (const FontException&) {
                threw = true;
            }
            EXPECT_TRUE(threw) << "a cut at " << cut << " of " << seed.size() << " bytes read";
            const std::string after = ProjectBytes(*font);
            size_t first = 0;
            while (first < std::min(after.size(), before.size()) && after[first] == before[first])
                ++first;
            EXPECT_TRUE(after == before) << "a cut at " << cut << " changed the font from byte " << first;
            raised += threw;
            if (!threw) break;
        }
        EXPECT_EQ(raised, int(seed.size()));
        auto font = MakeStreamFixtureFont();
        EXPECT_TRUE(read(*font, seed)) << "the whole stream does not read to its end";
    }
}

// The fixture's project stream reads into a new font equal to the fixture, and the fixture's
// layers come back from the masters undo stream after their master was deleted.
TEST(StreamCuts, TheFixtureRoundTrips) {
    auto font = MakeStreamFixtureFont();
    const std::string bytes = ProjectBytes(*font);
    TFontContainer read;
    foundation::TMemoryStream in(bytes);
    read.LoadFromProjectStreamEx(in);
    EXPECT_TRUE(Differences(*font, read).empty()) << Join(Differences(*font, read));
    const std::string second = ProjectBytes(read);
    size_t first = 0;
    while (first < std::min(second.size(), bytes.size()) && second[first] == bytes[first])
        ++first;
    EXPECT_TRUE(second == bytes) << "the second save differs from byte " << first << " of " << bytes.size();

    // The header: the version, and the two sections this writer leaves out stay at 0.
    ASSERT_GE(bytes.size(), 80u);
    int32_t version, names, note;
    std::memcpy(&version, bytes.data(), 4);
    std::memcpy(&names, bytes.data() + 32, 4);
    std::memcpy(&note, bytes.data() + 72, 4);
    EXPECT_EQ(version, cProjectStreamVersion);
    EXPECT_EQ(names, 0);
    EXPECT_EQ(note, 0);
}

TEST(StreamCuts, ANewerProjectVersionIsRefusedAndChangesNothing) {
    auto font = MakeStreamFixtureFont();
    std::string bytes = ProjectBytes(*font);
    const int32_t newer = cProjectStreamVersion + 1;
    std::memcpy(bytes.data(), &newer, 4);
    TFontContainer target;
    const std::string before = ProjectBytes(target);
    foundation::TMemoryStream in(bytes);
    EXPECT_THROW(target.LoadFromProjectStreamEx(in), FontException);
    EXPECT_TRUE(ProjectBytes(target) == before);
}

TEST(StreamFuzzCorpus, EveryInputReadsWithoutAFault) {
    const std::string folder = FONTENGINE_OUTLINES_DIR "/fuzz/streamcorpus";
    if (std::getenv("FONTENGINE_WRITE_STREAM_SEEDS")) {
        for (int reader = 0; reader < sfrReaderCount; ++reader) {
            std::ofstream out(folder + "/seed-" + std::to_string(reader) + ".bin", std::ios::binary);
            out << StreamFixtureSeed(TStreamFuzzReader(reader));
        }
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string bytes = ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().filename().string());
        auto replay = [](const std::string& aBytes) {
            OutlineStreamsFuzzOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
        };
        replay(bytes);
        for (size_t length = 0; length < bytes.size(); ++length)
            replay(bytes.substr(0, length));
        for (size_t at = 1; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            replay(damaged);
        }
        ++files;
    }
    EXPECT_GE(files, int(sfrReaderCount));
}
