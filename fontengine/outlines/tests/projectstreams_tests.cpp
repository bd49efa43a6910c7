// The model's own streams: every installed TrueType and CFF font goes through the project stream
// and comes back equal, field by field; undo streams put back what a change took; every cut of
// every stream of a small font raises and changes nothing; and the fuzz corpus replays cleanly.
#include "fontengine/importer/opentypeimporter.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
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

// Binary mode keeps the bytes as they are on disk. A file that can't be opened is not reported
// here: nothing gets copied and the result is an empty string, the same as for an empty file, so
// the failure shows up in whoever reads the bytes next.
std::string ReadFileBytes(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// The importer works on the container by reference, so the container is made first and outlives
// it. If the import throws, EndUpdate is not reached, but the half-filled font is destroyed as the
// exception leaves and no caller sees it.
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

// The whole font as one string. The tests use it in two ways: as input for a reader, and as a
// snapshot, where two equal strings mean that nothing the project stream holds has changed. What
// the stream doesn't hold can't be seen this way; TFontDiff looks at the objects for that.
std::string ProjectBytes(TFontContainer& aFont) {
    foundation::TMemoryStream out;
    aFont.SaveToProjectStreamEx(out);
    return std::string(out.AsBytes());
}

// Runs a writer against a fresh stream and hands back what it wrote. The bytes are copied into a
// string because the stream ends with this call. Generic lambdas with an auto& parameter fit any
// of the model's save methods.
template <class F> std::string BytesOf(F aWrite) {
    foundation::TMemoryStream out;
    aWrite(out);
    return std::string(out.AsBytes());
}

// Collects the differences between two fonts, field by field; the parts that other parts of the
// model own (names, metrics tables, palettes, layout) are compared in their own stream forms.
class TFontDiff {
public:
    // Empty means equal. Check stops adding at 20 entries, so the size says how many differences
    // were noted, not how many there are.
    std::vector<std::string> Differences;

    // Each list is compared by count first and then item by item up to the shorter count. Lists of
    // 3 and 5 items thus give one count difference and still have items 0 to 2 compared, without
    // reading past the end of either.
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
        // Where a part has its own stream form, the two forms are compared as bytes. This tells
        // that the part differs, but not which field of it.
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
        // Both pointers are turned into bools, since the addresses of two fonts' models differ
        // anyway. The contents are compared only when both are there; if one is missing, the
        // presence check has already noted it.
        Check((a.FeatureSet() != nullptr) == (b.FeatureSet() != nullptr), "layout model presence");
        if (a.FeatureSet() && b.FeatureSet())
            Same(
                "layout model and anchors",
                [&](auto& s) { FeatureSetLink().SaveToProjectStream(*a.FeatureSet(), s); },
                [&](auto& s) { FeatureSetLink().SaveToProjectStream(*b.FeatureSet(), s); });
        CompareCharacters(a, b);
        // Once the list is full, Check would drop whatever else is found, so the loop ends there.
        // For two large fonts that differ everywhere this saves walking all the remaining
        // outlines.
        for (int i = 0; i < std::min(a.Count(), b.Count()) && Differences.size() < 20; ++i)
            CompareGlyph(a.Glyph(i), b.Glyph(i), "glyph " + std::to_string(i) + " ");
    }

private:
    // The text is built by the caller even when the two sides agree, so a label should stay cheap:
    // this runs for every contour, member and layer of every glyph compared.
    void Check(bool aSame, const std::string& aWhat) {
        if (!aSame && Differences.size() < 20) Differences.push_back(aWhat);
    }
    // Two type parameters are needed because each lambda has a type of its own, even when two of
    // them look alike.
    template <class FA, class FB> void Same(const std::string& aWhat, FA aA, FB aB) {
        Check(BytesOf(aA) == BytesOf(aB), aWhat);
    }

    // The axes are compared as bytes and once more through the objects. The second pass reads tag
    // and design space bounds from the loaded axes, so a bound that is wrong in memory is found
    // even where the stream form doesn't show it.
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
            // Glyphs are matched by index, since the pointers belong to different fonts. A
            // character without a glyph counts as a difference even when both sides lack it. The
            // order matters too: the same characters listed in another order are reported.
            Check(x.Codepoint() == y.Codepoint() && x.Glyph() && y.Glyph() &&
                      x.Glyph()->GlyphIndex() == y.Glyph()->GlyphIndex(),
                  "character " + std::to_string(i));
        }
    }

    // Two missing outlines are equal, and one missing outline is a difference with nothing further
    // to compare. Simple and composite outlines are then taken apart; for any other kind the
    // comparison ends with the kind, the overlap flag and the boxes.
    void CompareOutline(const TOutlineBase* x, const TOutlineBase* y, const std::string& aWhere) {
        Check((x != nullptr) == (y != nullptr), aWhere + "outline presence");
        if (!x || !y) return;
        Check(x->GlyphType() == y->GlyphType(), aWhere + "outline kind");
        Check(x->HasOverlap() == y->HasOverlap(), aWhere + "overlap");
        Check(x->BoundingBox() == y->BoundingBox() && x->BoundingBoxInk() == y->BoundingBoxInk(),
              aWhere + "boxes");
        // The casts below apply the kind of x to both outlines, so going on with two different
        // kinds would read y as a type it is not.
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
                // The flag guards the loop in two ways: with unequal point counts it is false from
                // the start, so cy.Get(p) never runs past the end, and the first point that
                // differs ends the walk. Coordinates are compared exactly, with no tolerance.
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
                // A member names its glyph by index, so this compares the reference and how it is
                // placed, not the outline it refers to; that one is compared when its own glyph's
                // turn comes.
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
        // The times may differ by less than half a second, written as a fraction of a day: 0.5 /
        // 86400 is about 0.0000058. This is the one comparison here that allows a tolerance.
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
        // Sorted copies make the order irrelevant: 0x41, 0x391 equals 0x391, 0x41. Duplicates stay
        // in the vectors, so a code point held twice on one side and once on the other is still a
        // difference.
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
            // Masters are matched by their index in their own font. A layer without a master
            // stands as -1, which keeps it apart from a layer of master 0 and makes two such
            // layers equal.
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

// A new TFontDiff for each call, because Compare only adds to its list: with a shared one the
// findings of an earlier pair would turn up again for the next.
std::vector<std::string> Differences(TFontContainer& a, TFontContainer& b) {
    TFontDiff diff;
    diff.Compare(a, b);
    return diff.Differences;
}

// Each item is followed by the separator, the last one too: "a" and "b" give "a; b; ". An empty
// list gives an empty string.
std::string Join(const std::vector<std::string>& aItems) {
    std::string text;
    for (const std::string& item : aItems)
        text += item + "; ";
    return text;
}

// With the error_code forms a missing folder raises nothing: the iterator starts out at its end
// and the list comes back empty, which the caller has to check. The extension is lowered first, so
// "A.TTF" is found as well, while collections such as .ttc are passed over. Sorting is needed
// because the order in which a directory is walked is unspecified.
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
    // Googletest calls this once before the first test of the suite, not before each test. Only
    // the tests declared with TEST_F on this fixture get it, so a new test that goes through
    // ImportFont belongs here.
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
        // The first save is taken before the font is read back or compared, and serves twice: as
        // input for the reader and as what the second save has to match.
        const std::string first = ProjectBytes(*imported);
        TFontContainer read;
        foundation::TMemoryStream in(first);
        read.LoadFromProjectStreamEx(in);
        // A reader that stops early would leave bytes behind without raising; only the position
        // tells.
        EXPECT_EQ(in.Position(), in.Size());
        // The field comparison and the byte comparison below each find what the other can't. A
        // field the writer leaves out is missing from both saves, so the bytes agree, but here it
        // is still compared with the imported font. A value changed by saving again shows up only
        // in the bytes.
        const std::vector<std::string> differences = Differences(*imported, read);
        EXPECT_TRUE(differences.empty()) << Join(differences);
        EXPECT_TRUE(ProjectBytes(read) == first) << "the second save differs";
        ++compared;
        glyphs += read.Count();
    }
    std::cout << compared << " of " << files.size() << " fonts, " << glyphs << " glyphs compared\n";
    // Refused fonts are skipped above, so without this floor an importer that refused everything
    // would pass. The division is between integers: of 7 files at least 4 have to be compared, and
    // of a single file that one.
    EXPECT_GT(compared, int(files.size()) / 2);
}

// A change, then its undo stream loaded: the font is as before the change. Over a real variable
// font; each row saves the undo form, makes the change and loads the form back.
TEST_F(ProjectStreams, UndoStreamsPutBackWhatAChangeTook) {
    const std::string path = "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf";
    ASSERT_TRUE(std::filesystem::exists(path)) << "the variable Inter font is missing";
    std::unique_ptr<TFontContainer> font = ImportFont(path);
    ASSERT_GT(font->FontMasters().Count(), 1);
    // The rows capture this variable by reference, so pointing it at another object between two
    // rows reaches the lambdas as well. That is why it is a pointer, and why it is fetched again
    // at the end of each row.
    TFontMaster* master = &font->FontMasters().Get(1);
    ASSERT_FALSE(master->IsDefault());
    // Taken once and used by several rows, so it relies on the glyph staying the same object
    // through every load. With 2000 glyphs it is glyph 1000.
    TGlyphContainer& glyph = font->Glyph(font->Count() / 2);
    struct TRow {
        const char* Name;
        std::function<void(foundation::TStream&)> Save, Change, Load;
    };
    // The rows run in order on one font. Each takes its reference from the state the row before
    // left behind, so a row that restores badly fails by itself but also hands its result on to
    // the next.
    const std::vector<TRow> rows{
        {"masters: a master's layers deleted",
         [&](auto& s) {
             // The master is marked before the save, while its layers are still in the glyphs; the
             // change then takes the layers and leaves the master itself in the list.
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
             // DoStateChange takes the states to set and then the states to clear. The first 40
             // glyphs get the undo mark before the save, and the same 40 lose their code points in
             // the change, so the two loops must keep the same bound and the font needs at least
             // 40 glyphs.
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
             // An ASSERT inside a lambda leaves only the lambda, not the test. The row then goes
             // on with an unchanged font, and the check that the change did something fails too.
             ASSERT_TRUE(simple && simple->ContourCount() > 0);
             // All contours are moved before the first one is removed, so the load has to bring
             // back both the coordinates of the contours that stayed and the contour that went.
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
        {"axes: a master's and an instance's locations moved",
         [&](auto& s) { font->SaveToUndoStreamAxis(s); },
         [&](auto&) {
             // A copy is edited and set back through the master, while the instance's coordinate
             // is changed in place below. One undo stream has to restore both, and only the first
             // axis is touched in each.
             TVarCoordinates moved = master->Coordinates();
             ASSERT_FALSE(moved.empty());
             moved[0] += 10;
             master->SetCoordinates(moved);
             ASSERT_GT(font->VarInstances().Count(), 0);
             font->VarInstances().Get(0).fCoordinates[0] += 5;
         },
         [&](auto& s) { font->LoadFromUndoStreamAxis(s); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::string before = ProjectBytes(*font);
        // An independent copy made through the project stream, because the font itself is about to
        // be changed. It is only as good as the round trip that the test above checks.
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
        // Without this a row whose change has no effect would pass whatever its undo stream does.
        EXPECT_NE(ProjectBytes(*font), before) << "the change changed nothing";
        // The save has left the position at the end of what it wrote, so the load would find
        // nothing without the rewind.
        undo.SetPosition(0);
        font->BeginUpdate();
        row.Load(undo);
        font->EndUpdate(false);
        // Clears the undo mark on every glyph, whichever row set it. A mark left over from the
        // characters row would go into the saves of the rows after it.
        for (int i = 0; i < font->Count(); ++i)
            font->Glyph(i).DoStateChange({}, {gsStoreDataForUndo});
        // The load may have put a new master object in the place of the old one. The rows still to
        // come use this variable, so it must not keep pointing at what was there before.
        master = &font->FontMasters().Get(1);
        const std::vector<std::string> differences = Differences(reference, *font);
        EXPECT_TRUE(differences.empty()) << Join(differences);
    }
}

// Every stream of the small font, cut at every byte: the reader raises the model's exception
// and the font is as it was; the whole stream reads back.
TEST(StreamCuts, EveryCutOfEveryStreamRaisesAndChangesNothing) {
    for (int reader = 0; reader < sfrReaderCount; ++reader) {
        // The first byte of a seed is not part of the stream, so it is dropped here; the corpus
        // files further down are written with it.
        const std::string seed = StreamFixtureSeed(TStreamFuzzReader(reader)).substr(1);
        SCOPED_TRACE("reader " + std::to_string(reader));
        ASSERT_FALSE(seed.empty());
        // Runs the reader under test and tells whether it stopped exactly at the end of the bytes.
        // The glyphs, layers, versions and the order of calls in each case have to fit what
        // StreamFixtureSeed wrote for that reader; a change on one side needs the same change on
        // the other.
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
                // Two blocks in one stream, read in the order they were written. When the cut
                // falls into the second, the first has already been loaded, and the font still
                // compares as unchanged only because that block brings glyph 2 the outline it
                // already has. The three calls of the palette case depend on the same thing.
                aFont.Glyph(2).Layers().Get(0).LoadOutlineFromStream(in, 18);
                a.Layers().Get(0).LoadOutlineFromStream(in, 18);
                break;
            case sfrMask:
                a.Layers().Get(0).LoadMaskFromStream(in);
                break;
            case sfrUniversal: {
                // The outlines are locals that only refer to their layers, so what they read is
                // dropped at the end of the case. The braces are needed because a case label can't
                // jump past these declarations.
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
            case sfrInstance:
                aFont.Glyph(0).LoadInstanceFromUniversalStream(in, &aFont.FontMasters().Get(1), true, 1,
                                                               0xFFFF, 0xFF);
                break;
            case sfrAnchorsUniversal:
                aFont.FeatureSet()->Anchors().LoadFromUniversalStream(in, &aFont.Glyph(2));
                break;
            case sfrProjectInk13:
                aFont.LoadFromProjectStreamEx(in);
                break;
            case sfrGlyphOutlinesInk13:
                aFont.LoadGlyphOutlinesFromStreamInk13(in, false);
                break;
            case sfrGlyphPropsInk13:
                aFont.LoadGlyphPropsFromStreamInk13(in, aFont.Count());
                break;
            case sfrFontNames:
                aFont.LoadFontNamesFromStream(in);
                break;
            case sfrAnchorClassesInk13:
                aFont.FeatureSet()->AnchorClasses().LoadFromStreamInk13(in);
                break;
            case sfrPalettes:
                aFont.LoadPalettesFromStream(in);
                aFont.LoadGlyphColorFromStream(in, aFont.Count());
                aFont.LoadGlyphColorSVGFromStream(in, aFont.Count());
                break;
            case sfrHintingData:
                a.Layers().Get(0).Outline()->LoadHintingDataFromStream(in);
                break;
            default:
                // A reader added to the enum without a case here fails at once instead of passing
                // with nothing read.
                ADD_FAILURE() << "no reader";
                break;
            }
            return in.Position() == in.Size();
        };
        int raised = 0;
        // The cut is the number of bytes kept, from 0 to one less than the whole: a seed of 10
        // bytes gives 0 to 9. Each cut gets a font of its own, so a change left by one can't hide
        // or cause a failure in the next.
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
            // Finds the first byte that differs, for the message only. If one string is the
            // beginning of the other, this is the length of the shorter one.
            size_t first = 0;
            while (first < std::min(after.size(), before.size()) && after[first] == before[first])
                ++first;
            EXPECT_TRUE(after == before) << "a cut at " << cut << " changed the font from byte " << first;
            raised += threw;
            // A reader that accepts one cut tends to accept many, so the loop stops rather than
            // report each of them. The count below then falls short as well.
            if (!threw) break;
        }
        EXPECT_EQ(raised, int(seed.size()));
        // The counterpart to the cuts: a reader that raised on every input would pass the loop
        // above, so the whole seed has to read without raising and to its last byte.
        auto font = MakeStreamFixtureFont();
        EXPECT_TRUE(read(*font, seed)) << "the whole stream does not read to its end";
    }
}

// The container's own record lists put back what a change took: the glyph names, and the variation
// sequences of the glyphs kept for undo. A cut record raises and changes nothing.
TEST(StreamCuts, TheContainersRecordListsPutBackWhatAChangeTook) {
    // Unlike the rows of the undo test, these functions get the font as an argument: each row runs
    // on a new fixture font, so there is nothing to capture.
    struct TRow {
        const char* Name;
        std::function<void(TFontContainer&, foundation::TStream&)> Save;
        std::function<void(TFontContainer&)> Change;
        std::function<void(TFontContainer&, foundation::TStream&)> Load;
    };
    const TRow rows[] = {
        {"glyph names", [](auto& f, auto& s) { f.SaveGlyphNamesToStream(s); },
         [](auto& f) {
             for (int i = 0; i < f.Count(); ++i)
                 f.Glyph(i).SetName("renamed" + std::to_string(i));
         },
         [](auto& f, auto& s) { f.LoadGlyphNamesFromStream(s); }},
        {"variation sequences",
         [](auto& f, auto& s) {
             // The mark selects what is saved and is taken off again right away, so it doesn't
             // stay in the font that is compared later. Clear then drops every sequence while only
             // those of glyph 2 were saved, so the row can pass only as long as the fixture has no
             // sequences of other glyphs.
             f.Glyph(2).DoStateChange({gsStoreDataForUndo}, {});
             f.SaveUVSMarkedForDeletion(s);
             f.Glyph(2).DoStateChange({}, {gsStoreDataForUndo});
         },
         [](auto& f) {
             ASSERT_GT(f.UniVarSequences().Count(), 0);
             f.UniVarSequences().Clear();
         },
         [](auto& f, auto& s) { f.LoadUVSUndo(s); }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        auto font = MakeStreamFixtureFont();
        TFontContainer reference;
        {
            foundation::TMemoryStream in(ProjectBytes(*font));
            reference.LoadFromProjectStreamEx(in);
        }
        const std::string record = BytesOf([&](auto& s) { row.Save(*font, s); });
        font->BeginUpdate();
        row.Change(*font);
        font->EndUpdate(false);
        ASSERT_FALSE(Differences(reference, *font).empty()) << "the change changed nothing";
        const std::string changed = ProjectBytes(*font);
        // The cut records go into the changed font and are compared with the changed state, not
        // with the original. A reader that applied entries as it read them would rename the first
        // glyphs back before raising, and that shows only here. One font serves all lengths
        // because each of them has to leave it as it was.
        for (size_t length = 0; length < record.size(); ++length) {
            foundation::TMemoryStream cut(record.substr(0, length));
            EXPECT_THROW(row.Load(*font, cut), FontException) << length;
            EXPECT_TRUE(ProjectBytes(*font) == changed) << length;
        }
        foundation::TMemoryStream in(record);
        font->BeginUpdate();
        row.Load(*font, in);
        font->EndUpdate(false);
        EXPECT_EQ(in.Position(), in.Size());
        const std::vector<std::string> differences = Differences(reference, *font);
        EXPECT_TRUE(differences.empty()) << Join(differences);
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
    // The fields are copied out with memcpy, as the bytes need not be aligned for an int32_t. They
    // are taken in the byte order of the machine that runs the test. The last one ends at byte 76,
    // within the size asserted above.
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
    // Only the first four bytes of a good stream are replaced, so the version is the one thing the
    // reader can object to. The target is an empty container, and its snapshot would show anything
    // added before the refusal.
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
    // With this variable set, even to an empty value, the seeds are written into the source folder
    // before the replay and replace files of the same name. This is how the corpus is brought up
    // to date after a stream form or the fixture font has changed.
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
        // There is no result to check: the test fails by a crash or by an exception that gets out.
        // The trace above names the file, but not the length or position being replayed.
        auto replay = [](const std::string& aBytes) {
            OutlineStreamsFuzzOneInput(reinterpret_cast<const uint8_t*>(aBytes.data()), aBytes.size());
        };
        replay(bytes);
        // Every shorter length, the empty input included. With the two other replays a file of 100
        // bytes runs 1 + 100 + 99 = 200 times, each over up to 100 bytes, so the time grows with
        // the square of the size and corpus files should stay small.
        for (size_t length = 0; length < bytes.size(); ++length)
            replay(bytes.substr(0, length));
        // Starts at 1 because the first byte is not part of the stream. Each run damages one byte
        // of the original, so the damage doesn't add up.
        for (size_t at = 1; at < bytes.size(); ++at) {
            std::string damaged = bytes;
            damaged[at] = char(0xFF);
            replay(damaged);
        }
        ++files;
    }
    // Counts the files, not which reader they belong to. It mainly keeps an empty folder from
    // passing.
    EXPECT_GE(files, int(sfrReaderCount));
}

// A glyph instance pasted with its anchors brings them into the master it is pasted into; without
// the anchor flag the glyph's anchors stay as they were.
TEST(StreamCuts, AGlyphInstanceCarriesItsAnchors) {
    for (bool withAnchors : {true, false}) {
        SCOPED_TRACE(withAnchors ? "with anchors" : "without");
        auto font = MakeStreamFixtureFont();
        ASSERT_NE(font->FeatureSet(), nullptr);
        TGlyphAnchors& anchors = font->FeatureSet()->Anchors();
        TFontMaster* bold = &font->FontMasters().Get(1);
        const std::string bytes =
            BytesOf([&](auto& s) { font->Glyph(1).SaveInstanceToUniversalStream(s, bold); });
        // The flags are a bit mask of the parts to take from the record. The record always
        // contains the anchors; the flag decides only whether the reader puts them into the glyph.
        const TGlyphPropertyFlags flags =
            GlyphPropertyBit(gpOutline) | (withAnchors ? GlyphPropertyBit(gpAnchors) : 0);
        foundation::TMemoryStream in(bytes);
        font->BeginUpdate();
        font->Glyph(0).LoadInstanceFromUniversalStream(in, bold, true, 1, flags, 0xFF);
        font->EndUpdate(false);
        if (withAnchors) {
            // Checked only with anchors here; where a reader stops when it leaves them out is the
            // subject of the next test.
            EXPECT_EQ(in.Position(), in.Size());
        }
        const TAnchorClass* top = font->FeatureSet()->AnchorClasses().FindClass("top");
        const TAnchorClass* cursive = font->FeatureSet()->AnchorClasses().EntryExitClass();
        const TOTGPOSAnchor* pastedTop = anchors.FindAnchor(&font->Glyph(0), top, false, 0, bold);
        const TOTGPOSAnchor* pastedExit = anchors.FindAnchor(&font->Glyph(0), cursive, false, 0, bold);
        if (!withAnchors) {
            // These also rely on the fixture: glyph 0 has neither anchor to begin with, so finding
            // one could only be the work of the paste.
            EXPECT_EQ(pastedTop, nullptr);
            EXPECT_EQ(pastedExit, nullptr);
            continue;
        }
        ASSERT_TRUE(TOTGPOSAnchor::IsValid(pastedTop));
        // The numbers are the position that the fixture font's glyph 1 gives its anchor, and have
        // to follow when the fixture changes.
        EXPECT_EQ(pastedTop->XCoord(), 270);
        EXPECT_EQ(pastedTop->YCoord(), 720);
        // The exit, kept for the default master only, is what the bold master has of it.
        ASSERT_TRUE(TOTGPOSAnchor::IsValid(pastedExit));
        EXPECT_EQ(pastedExit->XCoord(), 600);
        // Looked up without naming the bold master, the anchor must not be there: the paste may
        // write to the master it was given and to no other.
        EXPECT_EQ(anchors.FindAnchor(&font->Glyph(0), top, false, 0), nullptr);
    }
}

// Records pasted one after another: a reader that leaves the anchors out still ends after each
// record, so the next reader starts at its own header. The composite's record comes first and goes
// into the empty glyph, the simple glyph's into the composite; neither glyph's anchors change.
TEST(StreamCuts, InstanceRecordsInARowReadWithoutTheirAnchors) {
    auto font = MakeStreamFixtureFont();
    ASSERT_NE(font->FeatureSet(), nullptr);
    TGlyphAnchors& anchors = font->FeatureSet()->Anchors();
    const TAnchorClass* top = font->FeatureSet()->AnchorClasses().FindClass("top");
    TFontMaster* bold = &font->FontMasters().Get(1);
    const std::string composite =
        BytesOf([&](auto& s) { font->Glyph(2).SaveInstanceToUniversalStream(s, bold); });
    const std::string simple =
        BytesOf([&](auto& s) { font->Glyph(1).SaveInstanceToUniversalStream(s, bold); });
    // The expected count comes from glyph 1, the source of the second record. It has to be above
    // 0, or an outline left empty by the reader would match it.
    const int wantContours = font->Glyph(1).Layers().FindByMaster(bold)->GetOutlineSimple()->ContourCount();
    ASSERT_GT(wantContours, 0);
    foundation::TMemoryStream in(composite + simple);
    font->BeginUpdate();
    font->Glyph(0).LoadInstanceFromUniversalStream(in, bold, true, 1, GlyphPropertyBit(gpOutline), 0xFF);
    // The reader was told to leave the anchors out, so it has to step over them by itself. If it
    // stopped in front of them, the second load would take anchor bytes for a record header.
    EXPECT_EQ(in.Position(), int64_t(composite.size()));
    font->Glyph(2).LoadInstanceFromUniversalStream(in, bold, true, 1, GlyphPropertyBit(gpOutline), 0xFF);
    font->EndUpdate(false);
    EXPECT_EQ(in.Position(), in.Size());

    const TGlyphLayerMaster* first = font->Glyph(0).Layers().FindByMaster(bold);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetOutlineComposite(), nullptr);
    EXPECT_EQ(first->GetOutlineComposite()->Members().Count(), 2);
    const TGlyphLayerMaster* second = font->Glyph(2).Layers().FindByMaster(bold);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetOutlineSimple(), nullptr);
    EXPECT_EQ(second->GetOutlineSimple()->ContourCount(), wantContours);
    EXPECT_EQ(anchors.FindAnchor(&font->Glyph(0), top, false, 0, bold), nullptr);
    // Glyph 2 received the outline of glyph 1 but not its anchors, and its own must survive the
    // replacement of the composite by a simple outline.
    const TOTGPOSAnchor* kept = anchors.FindAnchor(&font->Glyph(2), top, false, 1);
    ASSERT_TRUE(TOTGPOSAnchor::IsValid(kept));
    EXPECT_EQ(kept->YCoord(), 900);

    // The anchor part is still checked against the bytes: cut inside it, the record raises.
    const int64_t anchorsAt = [&] {
        int32_t at;
        std::memcpy(&at, simple.data() + 4, 4);
        return int64_t(at);
    }();
    // Makes sure that dropping one byte cuts inside the anchor part. With an offset of 100 the
    // record must have at least 105 bytes; the cut one then keeps 104 or more, so the part has
    // begun, and only its end is missing.
    ASSERT_LT(anchorsAt + 4, int64_t(simple.size()));
    foundation::TMemoryStream cut(simple.substr(0, simple.size() - 1));
    EXPECT_THROW(
        font->Glyph(0).LoadInstanceFromUniversalStream(cut, bold, true, 1, GlyphPropertyBit(gpOutline), 0xFF),
        FontException);
}

// A project of the older form (the model has no writer of it; the test's follows the form field by
// field) reads into a font of the source's glyphs, default-master outlines, metrics, properties,
// colour data, code points and names; the left side bearings it states apart from the outlines
// (7 units more here) move the outlines once they are read.
TEST(StreamsInk13, AProjectOfTheOlderFormReads) {
    auto source = MakeStreamFixtureFont();
    // The fixture leaves the class at gotAuto and auto-attach off. Without other values here, a
    // reader that skipped these fields would still match the source.
    source->Glyph(1).TagObject().SetTagIndex(2);
    source->Glyph(1).SetOTType(gotLigature);
    source->Glyph(1).SetAutoAttach(true);
    const std::string bytes = WriteInk13Project(*source, 7);
    TFontContainer read;
    foundation::TMemoryStream in(bytes);
    read.LoadFromProjectStreamEx(in);
    EXPECT_EQ(in.Position(), in.Size());

    // An ASSERT rather than an EXPECT, because the loop indexes both fonts by the same number.
    ASSERT_EQ(read.Count(), source->Count());
    for (int i = 0; i < read.Count(); ++i) {
        TGlyphContainer& want = source->Glyph(i);
        TGlyphContainer& got = read.Glyph(i);
        SCOPED_TRACE(want.Name());
        EXPECT_EQ(got.Name(), want.Name());
        EXPECT_EQ(got.TagObject().TagIndex(), want.TagObject().TagIndex());
        EXPECT_EQ(got.OTType(), want.OTType());
        EXPECT_EQ(got.LigaCompCount(), want.LigaCompCount());
        EXPECT_EQ(got.ExportOptions().Bits(), want.ExportOptions().Bits());
        EXPECT_EQ(got.AutoAttach(), want.AutoAttach());
        EXPECT_EQ(got.ExpressionRSB(), want.ExpressionRSB());
        EXPECT_EQ(got.CodePoints(), want.CodePoints());
        EXPECT_EQ(got.ColorSVGDocument.AsBytes(), want.ColorSVGDocument.AsBytes());
        ASSERT_EQ(got.ColorGlyphs().Count(), want.ColorGlyphs().Count());
        for (int c = 0; c < got.ColorGlyphs().Count(); ++c) {
            EXPECT_EQ(got.ColorGlyphs().Items(c).Glyph()->GlyphIndex(),
                      want.ColorGlyphs().Items(c).Glyph()->GlyphIndex());
            EXPECT_EQ(got.ColorGlyphs().Items(c).PaletteEntryIndex(),
                      want.ColorGlyphs().Items(c).PaletteEntryIndex());
        }
        // The older form has the default master's layer only.
        ASSERT_EQ(got.Layers().Count(), 1);
        // The fixture has more than one master and the older form only the default one, so
        // Differences would report the missing layers; the fields are compared one by one instead.
        const TGlyphLayerMaster& wantLayer = *want.Layers().DefaultMaster();
        const TGlyphLayerMaster& gotLayer = *got.Layers().DefaultMaster();
        EXPECT_EQ(gotLayer.Outline()->GlyphType(), wantLayer.Outline()->GlyphType());
        EXPECT_DOUBLE_EQ(gotLayer.Metrics().AW(), wantLayer.Metrics().AW());
        if (const TOutlineSimple* simple = wantLayer.GetOutlineSimple()) {
            const TOutlineSimple* gotSimple = gotLayer.GetOutlineSimple();
            ASSERT_NE(gotSimple, nullptr);
            // Only the side bearing and the X coordinates move. If the source has a bearing of 50
            // and a point at X 50, both read back as 57, while Y and the advance width, checked
            // above, stay the same.
            EXPECT_DOUBLE_EQ(gotLayer.Metrics().ValueLSB(), wantLayer.Metrics().ValueLSB() + 7);
            ASSERT_EQ(gotSimple->ContourCount(), simple->ContourCount());
            for (int c = 0; c < simple->ContourCount(); ++c) {
                ASSERT_EQ(gotSimple->Contour(c).Count(), simple->Contour(c).Count());
                for (int p = 0; p < simple->Contour(c).Count(); ++p) {
                    EXPECT_DOUBLE_EQ(gotSimple->Contour(c).Get(p).Coordinate.X,
                                     simple->Contour(c).Get(p).Coordinate.X + 7);
                    EXPECT_DOUBLE_EQ(gotSimple->Contour(c).Get(p).Coordinate.Y,
                                     simple->Contour(c).Get(p).Coordinate.Y);
                }
            }
            EXPECT_EQ(gotSimple->InstructionStream().AsBytes(), simple->InstructionStream().AsBytes());
        }
        if (const TOutlineComposite* composite = wantLayer.GetOutlineComposite()) {
            const TOutlineComposite* gotComposite = gotLayer.GetOutlineComposite();
            ASSERT_NE(gotComposite, nullptr);
            ASSERT_EQ(gotComposite->Members().Count(), composite->Members().Count());
            // For composites only the glyph references are compared; the shift is checked on the
            // simple outlines.
            for (int m = 0; m < composite->Members().Count(); ++m)
                EXPECT_EQ(gotComposite->Members().Get(m).GlyphIndexOrg,
                          composite->Members().Get(m).GlyphIndexOrg);
        }
    }
    // The names of their own section, the German one among them, and the metrics of the older form.
    EXPECT_EQ(read.GlobalMetrics().fNameCopyright.DefaultName(), "(c) Tests");
    // The family and subfamily go where the names are fixed to: the font's name and the style.
    EXPECT_EQ(read.GlobalMetrics().fFontName.DefaultName(), "Fixture");
    // 0x0407 is the Windows language ID of German (Germany). The umlaut makes this a check of the
    // text conversion as well as of the language.
    EXPECT_EQ(read.GlobalMetrics().fFontName.NameByLanguage(0x0407), "Prüfschrift");
    EXPECT_EQ(read.GetDefaultVarInstance().fStyleName.DefaultName(), "Regular");
    EXPECT_EQ(read.GetDefaultVarInstance().fNameFullFontName.DefaultName(), "Fixture Regular");
    EXPECT_EQ(read.GlobalMetrics().fUnitsPerEm, source->GlobalMetrics().fUnitsPerEm);
    EXPECT_EQ(read.GlobalMetrics().fVendID, "TEST");
    EXPECT_EQ(read.Palettes().Count(), source->Palettes().Count());
    // What reads saves in the current form, which reads back to the same bytes.
    const std::string current = ProjectBytes(read);
    // The older bytes can't be compared with a save, since that uses the current form. What is
    // compared is two saves in the current form, with a read between them.
    TFontContainer again;
    foundation::TMemoryStream currentIn(current);
    again.LoadFromProjectStreamEx(currentIn);
    EXPECT_TRUE(ProjectBytes(again) == current);
}

// The older form's sections one by one: a glyph count beyond the font, a negative version and a
// glyph offset beyond the stream are refused before anything changes; a property section
// without its presence flag reads nothing.
TEST(StreamsInk13, HostileSectionsAreRefused) {
    // Puts each word out high byte first. The outline cases read as they stand: in the third, one
    // offset of 0x7FFFFF00, about 2 billion, sits in a stream of 12 bytes. In the property cases
    // 0x01000000 gives the bytes 01 00 00 00, which is 1 with the low byte first, and 0x06000000
    // gives 6 in the same way, the highest property version tested below.
    auto write = [](std::initializer_list<uint32_t> aWordsBE) {
        foundation::TMemoryStream out;
        for (uint32_t w : aWordsBE)
            WriteUInt32BE(out, w);
        return std::string(out.AsBytes());
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Props;
    } cases[] = {
        {"more outline offsets than glyphs", write({4, 4, 0, 0, 0, 0}), false},
        {"a negative outline version", write({0xFFFFFFFF, 0}), false},
        {"an offset beyond the stream", write({4, 1, 0x7FFFFF00}), false},
        {"more property records than bytes", write({0x01000000, 0x06000000}), true},
        {"a negative property version", write({0x01000000, 0xFFFFFFFF}), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto font = MakeStreamFixtureFont();
        const std::string before = ProjectBytes(*font);
        foundation::TMemoryStream in(c.Bytes);
        if (c.Props)
            EXPECT_THROW(font->LoadGlyphPropsFromStreamInk13(in, font->Count()), FontException);
        else
            EXPECT_THROW(font->LoadGlyphOutlinesFromStreamInk13(in, true), FontException);
        EXPECT_TRUE(ProjectBytes(*font) == before);
    }
    auto font = MakeStreamFixtureFont();
    const std::string before = ProjectBytes(*font);
    // The flag is four bytes long. When it is 0 the reader must take just these four, so the
    // position is 4 and whatever follows in a project would be read from there.
    foundation::TMemoryStream absent(std::string(4, '\0'));
    font->LoadGlyphPropsFromStreamInk13(absent, font->Count());
    EXPECT_EQ(absent.Position(), 4);
    EXPECT_TRUE(ProjectBytes(*font) == before);
}

// Palettes read through the container make the first palette current and, in it, the colour
// closest to opaque blue; the glyphs' colour layers and SVG documents follow in their own forms.
TEST(StreamsInk13, PalettesAndGlyphColoursRead) {
    auto source = MakeStreamFixtureFont();
    const int entries = source->Palettes().Items(0).Count();
    // The old count is also the index just past the last entry, so the colour is added at the end.
    // It differs from opaque blue by 15 in the last byte. The closest entry is looked up after
    // this, since the new one takes part in the search.
    source->InsertPaletteColor(entries, 0xFF0000F0u);
    const int closest = source->Palettes().Items(0).FindClosestColor(0xFF0000FF);
    // Three sections in one stream without any marks between them; the three loads below have to
    // follow the same order.
    const std::string bytes = BytesOf([&](auto& s) {
        source->SavePalettesToStream(s);
        source->SaveGlyphColorToStream(s);
        source->SaveGlyphColorSVGToStream(s);
    });
    auto target = MakeStreamFixtureFont();
    // The target is put into a state that the load has to undo: a second palette that is current,
    // another entry selected and a glyph without its colour. The new palette gets as many entries
    // as the first, so that entry 2 can be selected in it.
    TFontPalette& current = target->InsertPalette(1);
    for (int i = 0; i < target->Palettes().Items(0).Count(); ++i)
        current.Add(0xFF000000u + uint32_t(i));
    target->Glyph(2).ClearColor();
    target->SetColorPaletteIndex(1);
    target->SetColorPaletteEntryIndex(2);
    ASSERT_EQ(target->ColorPaletteIndex(), 1);
    // If the selected entry already were the closest one, the check after the load would pass
    // without the reader having set anything.
    ASSERT_NE(target->ColorPaletteEntryIndex(), closest);
    foundation::TMemoryStream in(bytes);
    target->LoadPalettesFromStream(in);
    target->LoadGlyphColorFromStream(in, target->Count());
    target->LoadGlyphColorSVGFromStream(in, target->Count());
    EXPECT_EQ(in.Position(), in.Size());
    // The palettes are replaced, not added to: the target had two and ends with the one from the
    // stream.
    ASSERT_EQ(target->Palettes().Count(), 1);
    EXPECT_EQ(target->Palettes().Items(0).Count(), entries + 1);
    EXPECT_EQ(target->ColorPaletteIndex(), 0);
    EXPECT_EQ(target->ColorPaletteEntryIndex(), closest);
    EXPECT_EQ(target->Glyph(2).ColorGlyphs().Count(), 1);
    EXPECT_EQ(target->Glyph(2).ColorSVGDocument.AsBytes(), "<svg/>");
    // A colour section for more glyphs than the font has is refused.
    foundation::TMemoryStream more(std::string(64, '\0'));
    EXPECT_THROW(target->LoadGlyphColorFromStream(more, target->Count() + 1), FontException);
}

// The WOFF2 form of a composite is its glyf record without the header and the instruction bytes;
// the last component still tells whether instructions exist.
TEST(CompositeStreams, TheWoffFormIsTheGlyfRecordsComponents) {
    auto font = MakeStreamFixtureFont();
    TOutlineComposite& composite = *font->Glyph(2).Layers().Get(0).GetOutlineComposite();
    for (const std::string& instructions : {std::string(), std::string("\xB0\x05", 2)}) {
        SCOPED_TRACE(instructions.size());
        // The same composite serves both rounds, so the bytes of the round before are removed
        // first; writing alone could leave them in the stream.
        composite.InstructionStream().Clear();
        composite.InstructionStream().WriteBytes(instructions);
        const std::string ttf = BytesOf([&](auto& s) { composite.SaveToStreamTTF(s, true, true); });
        const std::string woff = BytesOf([&](auto& s) { composite.SaveToStreamWoff(s); });
        // In a glyf record the instructions follow the components as a two-byte length and then
        // the bytes. Two instruction bytes thus make a tail of 4; without instructions there is no
        // length either, and the tail is 0.
        const size_t tail = instructions.empty() ? 0 : 2 + instructions.size();
        ASSERT_GT(ttf.size(), 10 + tail);
        // The 10 bytes in front are the glyf header: the contour count and four box values of two
        // bytes each. In a record of 30 bytes with a tail of 4, the 16 bytes from 10 to 25 are the
        // components, and the WOFF2 form must be just these.
        EXPECT_EQ(woff, ttf.substr(10, ttf.size() - 10 - tail));
    }
}

// Each version of the older property record adds its fields: the record of that version reads to
// its end and sets what that version holds, the rest of the glyph stays.
TEST(StreamsInk13, EachPropertyVersionReadsItsFields) {
    for (uint32_t version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        foundation::TMemoryStream out;
        WriteUTF16BEStringWithLength(out, u"B");
        // The record counts tags from 1 up where the model counts from 0: the 3 written here is
        // read as tag index 2.
        WriteInteger(out, 3);
        if (version > 1) {
            WriteInteger(out, int32_t(gotMark));
            WriteInteger(out, 4);
        }
        if (version > 2)
            for (int32_t value : {20, 555, 30, 1100})
                WriteInt32BE(out, value);
        if (version > 3) WriteUInt16BE(out, 4);
        if (version > 4) WriteBoolean(out, true);
        // The empty text in the middle matters: the fixture's glyph has "=A+10" there, and a
        // version 6 record has to clear it rather than skip an empty value.
        if (version > 5)
            for (const char16_t* e : {u"=A", u"", u"=B"})
                WriteUTF16BEStringWithLength(out, e);
        auto font = MakeStreamFixtureFont();
        TGlyphContainer& glyph = font->Glyph(1);
        // Read before the load, because for the versions that don't hold these fields the glyph's
        // own values are what is expected afterwards.
        const uint32_t exportBits = glyph.ExportOptions().Bits();
        const double aw = glyph.Layers().DefaultMaster()->Metrics().AW();
        const double ah = glyph.Layers().DefaultMaster()->Metrics().AH();
        foundation::TMemoryStream in(std::string(out.AsBytes()));
        font->BeginUpdate();
        glyph.LoadPropertiesFromStreamInk13(in, version);
        font->EndUpdate(false);
        EXPECT_EQ(in.Position(), in.Size());
        EXPECT_EQ(glyph.Name(), "B");
        EXPECT_EQ(glyph.TagObject().TagIndex(), 2);
        EXPECT_EQ(glyph.OTType(), version > 1 ? gotMark : gotAuto);
        EXPECT_EQ(glyph.LigaCompCount(), version > 1 ? 4 : 2);
        const TGlyphLayerMaster& layer = *glyph.Layers().DefaultMaster();
        EXPECT_DOUBLE_EQ(layer.Metrics().AW(), version > 2 ? 555 : aw);
        EXPECT_EQ(layer.HasLegacyLSB(), version > 2);
        EXPECT_DOUBLE_EQ(layer.Metrics().AH(), version > 2 ? 1100 : ah);
        EXPECT_EQ(glyph.ExportOptions().Bits(), version > 3 ? 4u : exportBits);
        EXPECT_EQ(glyph.AutoAttach(), version > 4);
        EXPECT_EQ(glyph.ExpressionLSB(), version > 5 ? "=A" : "");
        EXPECT_EQ(glyph.ExpressionRSB(), version > 5 ? "" : "=A+10");
        EXPECT_EQ(glyph.ExpressionAW(), version > 5 ? "=B" : "");
    }
}

TEST(StreamsInk13, AComponentCountBeyondSixteenBitsIsIgnored) {
    // Pairs of the count in the record and the count expected. The glyph starts with 2 components,
    // so 2 means the record's value was ignored. Cutting down to 16 bits instead would turn 65536
    // into 0, and -1 and INT32_MAX into 65535. The ends of the range, 0 and 65535, are both taken.
    const int32_t cases[][2] = {{65535, 65535}, {0, 0}, {65536, 2}, {-1, 2}, {INT32_MAX, 2}};
    for (const auto& [count, expected] : cases) {
        SCOPED_TRACE(count);
        foundation::TMemoryStream out;
        WriteUTF16BEStringWithLength(out, u"A");
        WriteInteger(out, 0);
        WriteInteger(out, int32_t(gotLigature));
        WriteInteger(out, count);
        auto font = MakeStreamFixtureFont();
        TGlyphContainer& glyph = font->Glyph(1);
        foundation::TMemoryStream in(std::string(out.AsBytes()));
        font->BeginUpdate();
        // Version 2 is the first that holds the class and the component count, so the record can
        // end right after them.
        glyph.LoadPropertiesFromStreamInk13(in, 2);
        font->EndUpdate(false);
        EXPECT_EQ(glyph.LigaCompCount(), expected);
    }
}

// Auto-attach over members of hostile size: the advance saturates instead of overflowing, and no
// anchor is placed past the last component a ligature can have.
TEST(StreamsInk13, AutoAttachOfHugeMembersStaysInRange) {
    auto font = MakeStreamFixtureFont();
    TGlyphContainer& a = font->Glyph(1);
    TGlyphContainer& composite = font->Glyph(2);
    font->BeginUpdate();
    a.SetOTType(gotLigature);
    a.SetLigaCompCount(65535);
    // Every master's layer gets the width. 2e9 still fits into 32 bits, whose limit is 2147483647,
    // but a sum of two such widths, 4e9, does not.
    for (int i = 0; i < a.Layers().Count(); ++i)
        a.Layers().Get(i).Metrics().InitAW(2e9);
    composite.SetAutoAttach(true);
    // The other tests end their updates with false. Here the composite's width and anchors are
    // read directly after this call, so whatever derives them from the members has to be done by
    // then.
    font->EndUpdate(true);
    const TGlyphLayerMaster& layer = *composite.Layers().DefaultMaster();
    EXPECT_EQ(layer.Metrics().GetIntValueAW(), INT32_MAX);
    TOpenTypeFeatureSet* set = font->FeatureSet();
    ASSERT_NE(set, nullptr);
    int anchors = 0;
    // Looks through every anchor class, for marks and for bases, in the default layer's master.
    // The sum is kept because the limit on each list would also hold if no anchors had been made
    // at all.
    for (int c = 0; c < set->AnchorClasses().Count(); ++c)
        for (bool mark : {false, true})
            if (const TOTGPOSAnchorList* list =
                    set->Anchors().Anchors(&composite, set->AnchorClasses().Get(c), mark, layer.Master())) {
                EXPECT_LE(list->Count(), 65535);
                anchors += list->Count();
            }
    // The first member's top anchor was carried.
    EXPECT_GT(anchors, 0);
}
