// A read-only import decodes a glyph's points at their first read. Seen from outside, the font it
// makes must be the one the eager import makes: every glyph, layer, point, box, bearing and master,
// and the project form of the whole font.
#include "importertestutil.h"

#include "fontengine/base/blockallocated.h"
#include "fontengine/geometry/coordinatelist.h"
#include "fontengine/layout/model/featureset.h"
#include "fontengine/layout/model/fontanchors.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlinesimple.h"
#include "fontengine/outlines/varglyphdatatypes.h"
#include "fontengine/shaping/featureapply.h"
#include "fontengine/shaping/glyphrun.h"
#include "fontengine/shaping/shapetext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

using namespace fontengine;

namespace {

struct TImport {
    TFontContainer Font;
    std::vector<std::string> Warnings;
};

std::unique_ptr<TImport> ImportReadOnly(const std::string& aBytes, bool aDeferred) {
    auto result = std::make_unique<TImport>();
    TWarningCapture capture;
    foundation::TMemoryStream stream(aBytes);
    result->Font.BeginUpdate();
    TOpenTypeImporter importer(result->Font);
    importer.IsReadOnly = true;
    importer.DeferOutlineDecoding = aDeferred;
    importer.FixGlyphNames = fgnNever;
    importer.ImportFromStream(stream, false);
    result->Font.EndUpdate();
    result->Warnings = capture.Warnings();
    return result;
}

int PendingOutlines(const TFontContainer& aFont) {
    int pending = 0;
    for (int g = 0; g < aFont.Count(); ++g) {
        const TGlyphLayers& layers = aFont.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l)
            if (const TOutlineSimple* simple = layers.Get(l).GetOutlineSimple())
                pending += simple->DecodePending();
    }
    return pending;
}

// The layers of masters other than the default whose outline waits to be built.
int PendingMasterLayers(const TFontContainer& aFont) {
    int pending = 0;
    for (int g = 0; g < aFont.Count(); ++g) {
        const TGlyphLayers& layers = aFont.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l)
            if (const TOutlineSimple* simple = layers.Get(l).GetOutlineSimple())
                pending += simple->DecodePending() && &layers.Get(l) != layers.DefaultMaster();
    }
    return pending;
}

// The glyphs whose master layers are still to be built, counted without building them.
int GlyphsWaitingForMasterLayers(const TFontContainer& aFont) {
    int count = 0;
    for (int g = 0; g < aFont.Count(); ++g)
        count += aFont.Glyph(g).Layers().MasterLayersPending();
    return count;
}

// The simple outlines of those layers.
int SimpleMasterLayers(const TFontContainer& aFont) {
    int count = 0;
    for (int g = 0; g < aFont.Count(); ++g) {
        const TGlyphLayers& layers = aFont.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l)
            count += layers.Get(l).GetOutlineSimple() && &layers.Get(l) != layers.DefaultMaster();
    }
    return count;
}

// The glyphs with master layers other than the default, all of them still to be built.
int GlyphsWithOnlyPendingMasterLayers(const TFontContainer& aFont) {
    int count = 0;
    for (int g = 0; g < aFont.Count(); ++g) {
        const TGlyphLayers& layers = aFont.Glyph(g).Layers();
        int pending = 0, others = 0;
        for (int l = 0; l < layers.Count(); ++l) {
            if (&layers.Get(l) == layers.DefaultMaster()) continue;
            ++others;
            const TOutlineSimple* simple = layers.Get(l).GetOutlineSimple();
            pending += simple && simple->DecodePending();
        }
        count += others > 0 && pending == others;
    }
    return count;
}

void Put(std::string& aText, double aValue) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %.17g", aValue);
    aText += buffer;
}

void Put(std::string& aText, const TDoubleRect& aBox) {
    for (double value : {aBox.Left, aBox.Top, aBox.Right, aBox.Bottom})
        Put(aText, value);
}

// Everything a reader of the model sees of the glyphs, layer by layer: counts first (answered
// without decoding), then the boxes and bearings (measured at the first query), then the points.
std::string GlyphDump(TFontContainer& aFont) {
    std::string text;
    for (int g = 0; g < aFont.Count(); ++g) {
        TGlyphContainer& glyph = aFont.Glyph(g);
        text += "glyph " + std::to_string(g) + ' ' + glyph.Name() + '\n';
        const TGlyphLayers& layers = glyph.Layers();
        for (int l = 0; l < layers.Count(); ++l) {
            const TGlyphLayerMaster& layer = layers.Get(l);
            const TOutlineBase* outline = layer.Outline();
            text += " layer " + (layer.Master() ? layer.Master()->GetName() : std::string("-"));
            if (!outline) {
                text += " none\n";
                continue;
            }
            text += " kind " + std::to_string(int(outline->GlyphType())) + " has " +
                    std::to_string(outline->GetHasOutlines()) + " points " +
                    std::to_string(outline->NumberOfPoints()) + " contours " +
                    std::to_string(outline->NumberOfContours()) + " composite " +
                    std::to_string(outline->NumberOfCompositePoints()) + '/' +
                    std::to_string(outline->NumberOfCompositeContours()) + " instructions " +
                    std::to_string(outline->SizeOfInstructions()) + " overlap " +
                    std::to_string(int(outline->HasOverlap())) + "\n  stored";
            Put(text, outline->BoundingBoxPoint());
            text += "\n  boxes";
            Put(text, outline->BoundingBox());
            Put(text, outline->BoundingBoxInk());
            Put(text, outline->BoundingBoxOn());
            Put(text, outline->BoundingBoxRevSlanted());
            const TOutlineMetrics& metrics = layer.Metrics();
            text += "\n  metrics";
            for (double value :
                 {metrics.AW(), metrics.AH(), metrics.HorizontalOffset(), metrics.VerticalOffset(),
                  metrics.ValueLSB(), metrics.ValueRSB(), metrics.ValueLSBSlanted(),
                  metrics.ValueRSBSlanted(), metrics.ValueTSB(), metrics.ValueBSB(),
                  double(metrics.IntValueHmtxLSB()), double(metrics.IntValueHmtxRSB())})
                Put(text, value);
            if (const TOutlineSimple* simple = layer.GetOutlineSimple())
                for (int c = 0; c < simple->ContourCount(); ++c) {
                    const TContour& contour = simple->Contour(c);
                    text += "\n  contour " + std::to_string(int(contour.BezierCurve()));
                    for (int p = 0; p < contour.Count(); ++p) {
                        const TTrueTypePoint& point = contour.Get(p);
                        Put(text, point.Coordinate.X);
                        Put(text, point.Coordinate.Y);
                        text += point.OnCurve ? 'o' : 'f';
                    }
                }
            if (const TOutlineComposite* composite = layer.GetOutlineComposite())
                for (int m = 0; m < composite->Members().Count(); ++m) {
                    const TCompositeMember& member = composite->Members().Get(m);
                    text += "\n  member " + std::to_string(member.GlyphIndexOrg);
                    for (double value : {member.offsetX, member.offsetY, member.xScale, member.yScale,
                                         member.scale01, member.scale10})
                        Put(text, value);
                }
            text += '\n';
        }
    }
    return text;
}

std::string FontDump(TFontContainer& aFont) {
    std::string text;
    TFontMasters& masters = aFont.FontMasters();
    for (int m = 0; m < masters.Count(); ++m) {
        TFontMaster& master = masters.Get(m);
        text += "master " + master.GetName() + ' ' + std::to_string(int(master.LayerType()));
        for (double value : master.GetTuple())
            Put(text, value);
        text += '\n';
    }
    const TVariationMetrics& metrics = aFont.DefaultMetrics();
    text += "metrics " + std::to_string(metrics.xHeight()) + ' ' + std::to_string(metrics.CapHeight()) + '\n';
    return text;
}

// The first line where two dumps part, for the failure message.
std::string FirstDifference(const std::string& aExpected, const std::string& aActual) {
    std::istringstream expected(aExpected), actual(aActual);
    std::string a, b, context;
    while (true) {
        const bool moreA = bool(std::getline(expected, a)), moreB = bool(std::getline(actual, b));
        if (!moreA && !moreB) return "none";
        if (!moreA || !moreB || a != b) return context + "\n eager:    " + a + "\n deferred: " + b;
        if (a.starts_with("glyph")) context = a;
    }
}

// The project form of the whole font, without the font's own id (bytes 4 to 7).
std::string ProjectForm(TFontContainer& aFont) {
    foundation::TMemoryStream stream;
    aFont.SaveToProjectStreamEx(stream);
    std::string bytes = stream.AsBytes();
    if (bytes.size() >= 8) bytes.replace(4, 4, 4, '\0');
    return bytes;
}

// Where two byte strings part.
size_t FirstByteDifference(const std::string& aExpected, const std::string& aActual) {
    const auto [at, _] = std::mismatch(aExpected.begin(), aExpected.end(), aActual.begin(), aActual.end());
    return size_t(at - aExpected.begin());
}

std::string ContoursText(const TOutlineContours& aContours) {
    std::string text;
    for (int c = 0; c < aContours.Count(); ++c) {
        text += '|';
        for (int p = 0; p < aContours.Get(c).Count(); ++p) {
            Put(text, aContours.Get(c).Get(p).Coordinate.X);
            Put(text, aContours.Get(c).Get(p).Coordinate.Y);
        }
    }
    return text;
}

// The readers of a simple outline, each giving what it read as text. A reader that reached the
// points around the accessor would read no points from an outline still to be decoded.
const std::vector<std::function<std::string(TOutlineSimple&)>>& Readers() {
    static const std::vector<std::function<std::string(TOutlineSimple&)>> readers = {
        [](TOutlineSimple& aOutline) {
            foundation::TMemoryStream stream;
            aOutline.PreciseSaveToStream(stream);
            return stream.AsBytes();
        },
        [](TOutlineSimple& aOutline) {
            foundation::TMemoryStream stream;
            aOutline.SaveToProjectStream(stream);
            return stream.AsBytes();
        },
        [](TOutlineSimple& aOutline) {
            foundation::TMemoryStream stream;
            try {
                aOutline.SaveToStreamTTF(stream, true);
            } catch (const FontException& e) {
                return std::string(e.what());
            }
            return stream.AsBytes();
        },
        [](TOutlineSimple& aOutline) {
            TOutlineContours target;
            aOutline.ConvertToSimple(target, 3, 5, 2, 1, 0, 0, false);
            return ContoursText(target);
        },
        [](TOutlineSimple& aOutline) {
            std::string text;
            Put(text, aOutline.PointBoxNow());
            return text;
        },
        // The instructions first, copied from the record's bytes before its points are decoded.
        [](TOutlineSimple& aOutline) {
            const std::string instructions = std::as_const(aOutline).InstructionStream().AsBytes();
            return instructions + ' ' + std::to_string(aOutline.SizeOfInstructions()) + ' ' +
                   ContoursText(aOutline.Contours());
        },
        // A master's layer still to be built has the default record's counts but not its box.
        [](TOutlineSimple& aOutline) {
            std::string text;
            Put(text, aOutline.PointBoxWithoutDecoding());
            return text + ' ' + std::to_string(aOutline.NumberOfPoints()) + ' ' +
                   std::to_string(aOutline.ContourCount());
        },
        [](TOutlineSimple& aOutline) {
            std::string text;
            Put(text, aOutline.BoundingBoxInk());
            Put(text, aOutline.BoundingBoxRevSlanted());
            return text;
        },
        [](TOutlineSimple& aOutline) { return ContoursText(std::as_const(aOutline).Contours()); },
        [](TOutlineSimple& aOutline) {
            TContour line;
            line.AddNewPoint(-10000, 300, true);
            line.AddNewPoint(10000, 300, true);
            TCoordinateList crossings;
            return std::to_string(aOutline.IntersectsWithContour(line, &crossings)) + ' ' +
                   std::to_string(crossings.Count());
        },
    };
    return readers;
}

// Glyph g's outlines are read first by reader g modulo the readers' count.
std::string FirstReads(TFontContainer& aFont) {
    std::string text;
    for (int g = 0; g < aFont.Count(); ++g) {
        TGlyphLayers& layers = aFont.Glyph(g).Layers();
        for (int l = 0; l < layers.Count(); ++l)
            if (TOutlineSimple* simple = layers.Get(l).GetOutlineSimple())
                text += std::to_string(g) + ' ' + Readers()[size_t(g) % Readers().size()](*simple) + '\n';
    }
    return text;
}

class DeferredOutlines : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { PrepareLayoutImport(); }
};

} // namespace

// A CFF font has no glyf records to defer: it stands for the fonts the deferral must leave alone.
INSTANTIATE_TEST_SUITE_P(
    Fonts, DeferredOutlines,
    ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      "/usr/share/fonts/truetype/dejavu/DejaVuSerifCondensed-BoldItalic.ttf",
                      "/usr/share/fonts/opentype/freefont/FreeSerif.otf",
                      "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"));

TEST_P(DeferredOutlines, ImportGivesWhatTheEagerImportGives) {
    const std::string bytes = importertest::ReadFile(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam() << " is missing";
    const long listsBefore = TTupleVariationHeaders::PendingDeltaLists();
    std::unique_ptr<TImport> eager = ImportReadOnly(bytes, false);
    EXPECT_EQ(TTupleVariationHeaders::PendingDeltaLists(), listsBefore)
        << "the eager import reads every delta";
    std::unique_ptr<TImport> deferred = ImportReadOnly(bytes, true);
    const long pendingLists = TTupleVariationHeaders::PendingDeltaLists() - listsBefore;
    EXPECT_EQ(PendingOutlines(eager->Font), 0);
    const bool glyf = std::string(GetParam()).ends_with(".ttf");
    // The static TrueType fonts keep nearly all their outlines undecoded through the import.
    if (glyf && deferred->Font.FontMasters().Count() <= 1) {
        EXPECT_GT(PendingOutlines(deferred->Font), deferred->Font.Count() / 2);
    }
    // The variable font's simple master layers wait too, but for those the load measures (the
    // members of composites whose bearings are linked).
    if (glyf && deferred->Font.FontMasters().Count() > 1) {
        // The load builds no master layer: the glyphs that vary keep only their default layer
        // until something asks for the others.
        EXPECT_GT(GlyphsWaitingForMasterLayers(deferred->Font), deferred->Font.Count() * 8 / 10);
        EXPECT_GT(PendingMasterLayers(deferred->Font), SimpleMasterLayers(deferred->Font) / 2);
        // The glyphs none of whose master layers is built yet have not read their deltas either.
        const int onlyPending = GlyphsWithOnlyPendingMasterLayers(deferred->Font);
        EXPECT_EQ(TTupleVariationHeaders::PendingDeltaLists() - listsBefore, onlyPending);
        EXPECT_GT(pendingLists, deferred->Font.Count() / 4);
    } else {
        EXPECT_EQ(pendingLists, 0);
    }
    EXPECT_EQ(deferred->Warnings, eager->Warnings);
    EXPECT_EQ(FontDump(deferred->Font), FontDump(eager->Font));
    const std::string eagerGlyphs = GlyphDump(eager->Font), deferredGlyphs = GlyphDump(deferred->Font);
    EXPECT_EQ(deferredGlyphs.size(), eagerGlyphs.size());
    EXPECT_TRUE(deferredGlyphs == eagerGlyphs) << FirstDifference(eagerGlyphs, deferredGlyphs);
    EXPECT_EQ(PendingOutlines(deferred->Font), 0) << "a full read decodes every outline";
    EXPECT_EQ(TTupleVariationHeaders::PendingDeltaLists(), listsBefore) << "and reads every glyph's deltas";
    const std::string eagerProject = ProjectForm(eager->Font), deferredProject = ProjectForm(deferred->Font);
    EXPECT_TRUE(eagerProject == deferredProject)
        << "the project forms differ at byte " << FirstByteDifference(eagerProject, deferredProject) << " of "
        << eagerProject.size();
}

TEST_P(DeferredOutlines, EachReaderReadsThePointsOfAnUndecodedOutline) {
    const std::string bytes = importertest::ReadFile(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam() << " is missing";
    std::unique_ptr<TImport> eager = ImportReadOnly(bytes, false);
    std::unique_ptr<TImport> deferred = ImportReadOnly(bytes, true);
    const std::string eagerReads = FirstReads(eager->Font), deferredReads = FirstReads(deferred->Font);
    EXPECT_TRUE(eagerReads == deferredReads) << FirstDifference(eagerReads, deferredReads).substr(0, 600);
}

// A font first read by its project form decodes as it is written: the writer goes through the
// same accessor as every reader, so nothing undecoded can be written as empty.
TEST_P(DeferredOutlines, ProjectFormOfAnUntouchedImportIsTheEagerOne) {
    const std::string bytes = importertest::ReadFile(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam() << " is missing";
    std::unique_ptr<TImport> eager = ImportReadOnly(bytes, false);
    std::unique_ptr<TImport> deferred = ImportReadOnly(bytes, true);
    const std::string eagerProject = ProjectForm(eager->Font), deferredProject = ProjectForm(deferred->Font);
    EXPECT_TRUE(eagerProject == deferredProject)
        << "the project forms differ at byte " << FirstByteDifference(eagerProject, deferredProject) << " of "
        << eagerProject.size();
}

// Readers on several threads may meet an outline still to be decoded at the same time: each sees
// the points once decoded, and the counts they read before agree with them. In the variable font
// the threads also build master layers whose deltas they share with other masters of the glyph.
class DeferredOutlineThreads : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Fonts, DeferredOutlineThreads,
                         ::testing::Values("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                           "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"));

TEST_P(DeferredOutlineThreads, ThreadsReadingOneFontAtOnceSeeTheSamePoints) {
    PrepareLayoutImport();
    const std::string bytes = importertest::ReadFile(GetParam());
    ASSERT_FALSE(bytes.empty()) << GetParam() << " is missing";
    std::unique_ptr<TImport> eager = ImportReadOnly(bytes, false);
    std::unique_ptr<TImport> deferred = ImportReadOnly(bytes, true);
    ASSERT_GT(PendingOutlines(deferred->Font), 0);
    if (deferred->Font.FontMasters().Count() > 1) {
        ASSERT_GT(PendingMasterLayers(deferred->Font), 0);
    }
    const auto read = [](const TFontContainer& aFont) {
        std::string text;
        for (int g = 0; g < aFont.Count(); ++g) {
            const TGlyphLayers& layers = aFont.Glyph(g).Layers();
            for (int l = 0; l < layers.Count(); ++l)
                if (const TOutlineSimple* simple = layers.Get(l).GetOutlineSimple())
                    text += std::to_string(simple->ContourCount()) + ' ' +
                            std::to_string(simple->NumberOfPoints()) + ContoursText(simple->Contours()) +
                            '\n';
        }
        return text;
    };
    const std::string expected = read(eager->Font);
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::string& text : seen)
        threads.emplace_back([&, out = &text] { *out = read(deferred->Font); });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& text : seen)
        EXPECT_TRUE(text == expected) << FirstDifference(expected, text);
    EXPECT_EQ(PendingOutlines(deferred->Font), 0);
}

// The import's glyphs, layers and outlines share blocks: freeing the font, after glyphs were
// deleted from it and its outlines replaced, gives every block back.
TEST(ImportBlocks, AFreedFontKeepsNoBlock) {
    const std::string bytes = importertest::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(bytes.empty());
    const long before = TBlockAllocationScope::LiveBlocks();
    std::unique_ptr<TImport> import = ImportReadOnly(bytes, true);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_GT(TBlockAllocationScope::LiveBlocks(), before);
#endif
    TFontContainer& font = import->Font;
    font.BeginUpdate();
    for (int g = font.Count() - 1; g >= 0; g -= 3)
        font.Delete(g);
    for (int g = 0; g < font.Count(); g += 2)
        if (TGlyphLayerMaster* layer = font.Glyph(g).Layers().DefaultMaster())
            layer->OutlineConvertToSimple();
    font.EndUpdate();
    import.reset();
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks(), before);
}

// Kerning pairs, mark anchors and the value layers of a variable font's masters come from the
// import's blocks too; a font freed whole gives them all back.
TEST(ImportBlocks, LayoutObjectsOfAVariableFontGiveTheirBlocksBack) {
    PrepareLayoutImport();
    const std::string bytes = importertest::ReadFile("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf");
    ASSERT_FALSE(bytes.empty());
    const long before = TBlockAllocationScope::LiveBlocks();
    std::unique_ptr<TImport> import = ImportReadOnly(bytes, true);
    ASSERT_NE(import->Font.FeatureSet(), nullptr);
    EXPECT_GT(import->Font.FeatureSet()->Anchors().Count(), 0);
    EXPECT_GT(import->Font.FontMasters().Count(), 1);
    import.reset();
    EXPECT_EQ(TBlockAllocationScope::LiveBlocks(), before);
}

namespace {

// The warnings the engine logs, besides those it collects for the import's report.
class TLoggedWarnings final : public foundation::ILogSink {
public:
    TLoggedWarnings() : fOuter(foundation::GetLogSink()) { foundation::SetLogSink(this); }
    ~TLoggedWarnings() override { foundation::SetLogSink(fOuter); }
    int RegLogTag(const std::string&) override { return 0; }
    void LogWarning(const std::string& aText) override { Lines.push_back(aText); }
    void LogError(const std::string&) override {}
    void LogFatal(const std::string&) override {}
    void LogCommand(const std::string&, int) override {}
    std::vector<std::string> Lines;

private:
    foundation::ILogSink* fOuter;
};

// What a read-only import of aBytes gives: its refusal, or every layer with its warnings.
std::string ImportOutcome(const std::string& aBytes, bool aDeferred) {
    TLoggedWarnings logged;
    std::string text;
    try {
        std::unique_ptr<TImport> import = ImportReadOnly(aBytes, aDeferred);
        for (const std::string& warning : import->Warnings)
            text += "warning " + warning + '\n';
        for (const std::string& line : logged.Lines)
            text += "logged " + line + '\n';
        logged.Lines.clear();
        text += GlyphDump(import->Font);
    } catch (const foundation::Exception& e) {
        text += std::string("refused: ") + e.what() + '\n';
    }
    for (const std::string& line : logged.Lines)
        text += "logged at read " + line + '\n';
    return text;
}

uint32_t BigEndian(const std::string& aBytes, size_t aAt, int aSize) {
    uint32_t value = 0;
    for (int i = 0; i < aSize; ++i)
        value = value << 8 | uint8_t(aBytes[aAt + size_t(i)]);
    return value;
}

} // namespace

// The panel's import checks a glyph's variation data at once but reads its deltas only when a
// master's outline is first read. Every byte of the glyph's data, damaged in several ways, gives
// the same refusal, warnings, points and metrics as the import that reads the deltas at once.
TEST(DeferredDeltas, DamagedGlyphVariationDataReadsAsTheEagerImportReadsIt) {
    PrepareLayoutImport();
    const std::string font = importertest::ReadFile(FONTENGINE_IMPORTER_DIR "/tests/data/var.ttf");
    ASSERT_FALSE(font.empty());
    size_t gvar = 0;
    for (size_t i = 0; i < importertest::TableRecordCount(font); ++i)
        if (font.compare(12 + 16 * i, 4, "gvar") == 0) gvar = BigEndian(font, 12 + 16 * i + 8, 4);
    ASSERT_GT(gvar, 0u);
    ASSERT_EQ(BigEndian(font, gvar + 14, 2) & 1, 0u) << "short offsets";
    const size_t data = gvar + BigEndian(font, gvar + 16, 4);
    // Glyph 1 (A) has the font's glyph variation data.
    const size_t from = data + 2 * BigEndian(font, gvar + 20 + 2, 2);
    const size_t to = data + 2 * BigEndian(font, gvar + 20 + 4, 2);
    ASSERT_GT(to, from + 8);
    {
        const long before = TTupleVariationHeaders::PendingDeltaLists();
        std::unique_ptr<TImport> import = ImportReadOnly(font, true);
        ASSERT_EQ(TTupleVariationHeaders::PendingDeltaLists(), before + 1) << "A's deltas wait for a read";
    }
    int refused = 0, cases = 0;
    for (size_t at = from; at < to; ++at)
        for (int value :
             {0x00, 0x01, 0x7F, 0x80, 0xFF, (uint8_t(font[at]) + 1) & 0xFF, (uint8_t(font[at]) + 4) & 0xFF}) {
            std::string damaged = font;
            damaged[at] = char(value);
            const std::string eager = ImportOutcome(damaged, false), deferred = ImportOutcome(damaged, true);
            ASSERT_TRUE(eager == deferred)
                << "byte " << at - from << " set to " << value << ": " << FirstDifference(eager, deferred);
            refused += eager.starts_with("refused");
            ++cases;
        }
    // The damage reaches both answers: refusals and fonts read with other points.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, cases);
}

// Outlines copied out of a font made in the import's blocks, a share of an undecoded record and a
// decoded copy, keep working once the font is freed: their points are the eager import's.
TEST(ImportBlocks, OutlinesCopiedOutOfAFontOutliveIt) {
    const std::string bytes = importertest::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<TImport> eager = ImportReadOnly(bytes, false);
    std::unique_ptr<TImport> deferred = ImportReadOnly(bytes, true);
    std::vector<std::pair<int, std::unique_ptr<TOutlineSimple>>> shares, decoded;
    for (int g = 0; g < deferred->Font.Count(); g += 7) {
        const TGlyphLayerMaster* layer = deferred->Font.Glyph(g).Layers().DefaultMaster();
        const TOutlineSimple* source = layer ? layer->GetOutlineSimple() : nullptr;
        if (!source || !source->DecodePending()) continue;
        auto share = std::make_unique<TOutlineSimple>();
        ASSERT_TRUE(share->DeferCopyOf(*source, nullptr)) << g;
        shares.emplace_back(g, std::move(share));
        auto copy = std::make_unique<TOutlineSimple>();
        copy->Contours().Assign(source->Contours());
        decoded.emplace_back(g, std::move(copy));
    }
    ASSERT_GT(shares.size(), 100u);
    deferred.reset();
    for (const auto* list : {&shares, &decoded})
        for (const auto& [g, outline] : *list) {
            const TOutlineSimple* expected =
                eager->Font.Glyph(g).Layers().DefaultMaster()->GetOutlineSimple();
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(ContoursText(std::as_const(*outline).Contours()), ContoursText(expected->Contours()))
                << g;
        }
}

namespace {

std::unique_ptr<TImport> ImportEditable(const std::string& aBytes) {
    auto result = std::make_unique<TImport>();
    foundation::TMemoryStream stream(aBytes);
    result->Font.BeginUpdate();
    TOpenTypeImporter importer(result->Font);
    importer.FixGlyphNames = fgnNever;
    importer.ImportFromStream(stream, false);
    result->Font.EndUpdate();
    return result;
}

} // namespace

namespace {

// Inter read eagerly and with its master layers waiting, for the tests that compare the two; the
// deferred one is checked to leave most glyphs waiting.
struct TInterBothWays {
    std::unique_ptr<TImport> Eager, Deferred;
    // A location between the masters: aOdd on the odd axes, aEven on the others.
    TVarTuple Between(double aEven, double aOdd) const {
        TVarTuple location;
        for (int a = 0; a < Deferred->Font.VariationAxes().Count(); ++a)
            location.push_back(a % 2 ? aOdd : aEven);
        return location;
    }
};

TInterBothWays ReadInterBothWays() {
    PrepareLayoutImport();
    const std::string bytes = importertest::ReadFile("/usr/share/fonts/truetype/inter-vf/Inter.var.ttf");
    TInterBothWays both;
    EXPECT_FALSE(bytes.empty()) << "Inter is missing";
    if (bytes.empty()) return both;
    both.Eager = ImportReadOnly(bytes, false);
    both.Deferred = ImportReadOnly(bytes, true);
    EXPECT_GT(GlyphsWaitingForMasterLayers(both.Deferred->Font), both.Deferred->Font.Count() / 2);
    return both;
}

} // namespace

// A read-only import measures as an editable one: every layer of every glyph at every master,
// with the composites whose metrics follow their base (at masters other than the default Inter's
// file gives some of them metrics of their own, which the link overrides).
TEST(ReadOnlyImport, MetricsOfEveryLayerAreTheEditableImports) {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/inter-vf/Inter.var.ttf"}) {
        SCOPED_TRACE(path);
        const std::string bytes = importertest::ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << path << " is missing";
        const std::unique_ptr<TImport> viewed = ImportReadOnly(bytes, true);
        const std::unique_ptr<TImport> edited = ImportEditable(bytes);
        ASSERT_EQ(viewed->Font.Count(), edited->Font.Count());
        int layers = 0;
        for (int g = 0; g < edited->Font.Count(); ++g) {
            const TGlyphLayers& a = viewed->Font.Glyph(g).Layers();
            const TGlyphLayers& b = edited->Font.Glyph(g).Layers();
            ASSERT_EQ(a.Count(), b.Count()) << "glyph " << g;
            for (int l = 0; l < b.Count(); ++l, ++layers) {
                EXPECT_EQ(a.Get(l).Metrics().GetIntValueAW(), b.Get(l).Metrics().GetIntValueAW())
                    << "glyph " << g << " layer " << l;
                EXPECT_EQ(a.Get(l).Metrics().GetIntValueLSB(), b.Get(l).Metrics().GetIntValueLSB())
                    << "glyph " << g << " layer " << l;
            }
        }
        EXPECT_GE(layers, edited->Font.Count());
    }
}

// A glyph's master layers first reached through an instance between the masters (a moved
// variation slider) are built and linked as the eager import built and linked them: the
// instance's metrics and points are the eager font's, glyph after glyph in an order that
// starts with the composites.
TEST(ReadOnlyImport, InstancesBetweenMastersAreTheEagerImports) {
    const TInterBothWays both = ReadInterBothWays();
    ASSERT_TRUE(both.Deferred);
    const std::unique_ptr<TImport>& eager = both.Eager;
    const std::unique_ptr<TImport>& deferred = both.Deferred;
    ASSERT_EQ(eager->Font.VariationAxes().Count(), deferred->Font.VariationAxes().Count());
    const TLayerInterpolated at(both.Between(0.6, -0.35));
    const auto instance = [&](TFontContainer& aFont, int aGlyph) {
        std::unique_ptr<TLayerInstance> layer = aFont.Glyph(aGlyph).Layers().InstanceNeededEx(&at);
        std::string text = std::to_string(aGlyph) + ' ' + layer->Layer()->OutlineTypeString();
        Put(text, layer->Layer()->Metrics().ValueAW());
        Put(text, layer->Layer()->Metrics().ValueLSB());
        if (const TOutlineSimple* simple = layer->Layer()->GetOutlineSimple()) text += ContoursText(simple->Contours());
        if (const TOutlineComposite* composite = layer->Layer()->GetOutlineComposite())
            for (int m = 0; m < composite->Members().Count(); ++m) {
                Put(text, composite->Members().Get(m).offsetX);
                Put(text, composite->Members().Get(m).offsetY);
            }
        return text;
    };
    std::vector<int> order;
    for (int g = 0; g < deferred->Font.Count(); ++g)
        if (deferred->Font.Glyph(g).Layers().DefaultMaster() &&
            deferred->Font.Glyph(g).Layers().DefaultMaster()->OutlineIsComposite())
            order.push_back(g);
    ASSERT_GT(order.size(), 100u);
    for (int g = deferred->Font.Count() - 1; g >= 0; --g)
        if (std::find(order.begin(), order.end(), g) == order.end()) order.push_back(g);
    int differences = 0;
    for (int g : order) {
        const std::string expected = instance(eager->Font, g), actual = instance(deferred->Font, g);
        if (expected != actual && differences++ < 5) ADD_FAILURE() << FirstDifference(expected, actual);
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(GlyphsWaitingForMasterLayers(deferred->Font), 0);
}

// Text shaped at an instance between the masters straight after a read-only load, before any of its
// glyphs' master layers was asked for, is placed as the eager import places it: the marks' anchors
// at the masters are where the linked metrics left them.
TEST(ReadOnlyImport, TextShapedAwayFromTheDefaultFirstIsPlacedAsTheEagerImportPlacesIt) {
    const TInterBothWays both = ReadInterBothWays();
    ASSERT_TRUE(both.Deferred);
    const std::unique_ptr<TImport>& eager = both.Eager;
    const std::unique_ptr<TImport>& deferred = both.Deferred;
    const TLayerInterpolated at(both.Between(-0.7, 0.4));
    const auto placed = [&](TFontContainer& aFont) {
        TOpenTypeFeatureTagRecList tags;
        for (const char* tag : {"ccmp", "kern", "mark", "mkmk"})
            tags.AddFeature(tag);
        TShapeRequest request;
        request.Text = u"a\u0301e\u0308o\u0323 A\u030AQ\u0327 i\u0302j\u0303 Tyo";
        request.FeatureSet = aFont.FeatureSet();
        request.Features = &tags;
        request.Layer = &at;
        TGlyphRun run(&aFont);
        EXPECT_TRUE(ShapeText(run, request).Shaped());
        std::string text;
        for (const auto& segment : run)
            for (const auto& glyph : *segment) {
                text += std::to_string(glyph->Glyph() ? glyph->Glyph()->GlyphIndex() : -1);
                for (const double value : {double(glyph->XAdvance), double(glyph->XPlacementVal),
                                           double(glyph->XPlacementMrk), double(glyph->YPlacement)})
                    text += ' ' + std::to_string(value);
                text += '\n';
            }
        return text;
    };
    const std::string expected = placed(eager->Font);
    EXPECT_EQ(placed(deferred->Font), expected);
    EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 10);
}

// The first edit of a read-only font links what the load left waiting, as the eager import had
// linked it, before the edit's own pass: moving a base glyph's bearing then gives every layer of
// every glyph the eager font's points and metrics. The layers' states after the load are the
// eager font's too, though built later.
TEST(ReadOnlyImport, AnEditAfterTheLoadGivesWhatItGivesTheEagerImport) {
    const TInterBothWays both = ReadInterBothWays();
    ASSERT_TRUE(both.Deferred);
    const std::unique_ptr<TImport>& eager = both.Eager;
    const std::unique_ptr<TImport>& deferred = both.Deferred;
    const auto states = [](TFontContainer& aFont) {
        std::string text;
        for (int g = 0; g < aFont.Count(); ++g) {
            const TGlyphLayers& layers = aFont.Glyph(g).Layers();
            text += std::to_string(aFont.Glyph(g).CalcCombinedStates()) + ':';
            for (int l = 0; l < layers.Count(); ++l)
                text += std::to_string(layers.Get(l).States()) + ' ';
            text += '\n';
        }
        return text;
    };
    // Read from the end: a glyph's layers are built before those of the glyphs it measures.
    for (int g = deferred->Font.Count() - 1; g >= 0; g -= 97)
        EXPECT_EQ(deferred->Font.Glyph(g).CalcCombinedStates(), eager->Font.Glyph(g).CalcCombinedStates()) << g;
    const std::string eagerStates = states(eager->Font), deferredStates = states(deferred->Font);
    EXPECT_TRUE(deferredStates == eagerStates) << FirstDifference(eagerStates, deferredStates).substr(0, 300);
    TGlyphContainer* base = nullptr;
    ASSERT_TRUE(deferred->Font.GlyphByCodepoint('A', base) && base);
    const int index = base->GlyphIndex();
    for (TFontContainer* font : {&eager->Font, &deferred->Font}) {
        font->BeginUpdate();
        TGlyphLayerMaster* layer = font->Glyph(index).Layers().DefaultMaster();
        layer->SetLSBValueInk14(layer->Metrics().GetIntValueLSB() + 37);
        font->EndUpdate();
    }
    const std::string eagerGlyphs = GlyphDump(eager->Font), deferredGlyphs = GlyphDump(deferred->Font);
    EXPECT_TRUE(deferredGlyphs == eagerGlyphs) << FirstDifference(eagerGlyphs, deferredGlyphs);
}
