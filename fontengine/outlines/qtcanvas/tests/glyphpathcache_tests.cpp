#include "fontengine/importer/testing/readonlyimport.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"
#include "fontengine/outlines/qtcanvas/glyphpathcache.h"
#include "fontengine/outlines/qtcanvas/qtcanvas.h"
#include "fontengine/shaping/glyphrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

using namespace fontengine;

namespace {

struct TPointSpec {
    double X, Y;
    bool OnCurve;
};

std::unique_ptr<TContour> MakeContour(TBezierCurve aCurve, std::initializer_list<TPointSpec> aPoints) {
    auto contour = std::make_unique<TContour>(aCurve);
    for (const TPointSpec& point : aPoints)
        contour->AddNewPointDouble(point.X, point.Y, point.OnCurve);
    return contour;
}

// Outlines whose walk takes every turn of the drawer: each start rule of both flavours, runs of
// off-curve points, one-point and empty contours, fractional, huge and non-finite coordinates.
// Hostile coordinates only where no picture is drawn: a path a million pixels wide is slow to fill.
void FillAwkwardOutline(TOutlineSimple& aOutline, bool aHostile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TBezierCurve q = bcQuadraticTTF, c = bcCubicCFF;
    aOutline.AddContour(MakeContour(q, {{0, 0, true}, {0, 700, true}, {500, 700, false}, {500, 0, true}}));
    aOutline.AddContour(MakeContour(q, {{10.25, 3, false}, {200, 1.0 / 3, true}, {90.7, 400, false}}));
    aOutline.AddContour(MakeContour(q, {{5, 5, false}, {300, 5, false}, {300, 300, false}, {5, 300, false}}));
    aOutline.AddContour(MakeContour(q, {{123.456, 789.012, true}}));
    aOutline.AddContour(MakeContour(q, {}));
    if (aHostile) aOutline.AddContour(MakeContour(q, {{1e12, -1e12, true}, {nan, 4, true}, {7, 8, false}}));
    aOutline.AddContour(MakeContour(c, {{0, 0, true}, {10, 50, false}, {60, 50.5, false}, {70, 0, true}}));
    aOutline.AddContour(MakeContour(
        c, {{0.1, 0, false}, {20, 0, true}, {20, 20, false}, {0, 20, false}, {0, 10, true}, {5, 5, false}}));
    aOutline.AddContour(MakeContour(c, {{1, 1, false}, {2, 9, false}, {9, 9, false}}));
}

// A font of units per em 1000 with a box, an awkward outline and a composite of the box.
class TCacheFont {
public:
    TCacheFont() {
        Font.GlobalMetrics().fUnitsPerEm = 1000;
        Font.AddGlyph(TGlyphType::gtEmpty);
        Box = &Font.AddGlyph(TGlyphType::gtSimple);
        Box->SetOTType(gotBase);
        Box->Layers().DefaultMaster()->Metrics().InitMetrics(0, 600);
        Box->Layers().DefaultMaster()->GetOutlineSimple()->AddContour(
            MakeContour(bcQuadraticTTF, {{50, 0, true}, {50, 700, true}, {550, 700, false}, {550, 0, true}}));
        Awkward = &Font.AddGlyph(TGlyphType::gtSimple);
        Awkward->SetOTType(gotBase);
        Awkward->Layers().DefaultMaster()->Metrics().InitMetrics(0, 700);
        FillAwkwardOutline(*Awkward->Layers().DefaultMaster()->GetOutlineSimple(), false);
        Hostile = &Font.AddGlyph(TGlyphType::gtSimple);
        FillAwkwardOutline(*Hostile->Layers().DefaultMaster()->GetOutlineSimple(), true);
        Composite = &Font.AddGlyph(TGlyphType::gtComposite);
        Composite->Layers().DefaultMaster()->Metrics().InitMetrics(0, 600);
        TOutlineComposite& composite = Composite->Layers().DefaultMaster()->CreateOutlineComposite();
        TCompositeMember& member = composite.Members().Add();
        member.GlyphIndexOrg = Box->GlyphIndex();
        member.offsetX = 30;
    }
    TFontContainer Font;
    TGlyphContainer* Box;
    TGlyphContainer* Awkward;
    TGlyphContainer* Hostile;
    TGlyphContainer* Composite;
};

TOutlineDrawOptions FillOptions() {
    TOutlineDrawOptions options;
    options.InitEx(96);
    options.GlyphOutlineMode = TGlyphOutlineMode::gomFMX_Winding;
    options.DrawLine = false;
    options.FillOutline = true;
    options.FillColor = 0xFF000000;
    options.FillBackground = true;
    options.BackgroundColor = 0xFFFFFFFF;
    return options;
}

// Places the glyphs at fractional positions over a few lines.
void PlaceRun(TGlyphRun& aRun, const std::vector<TGlyphContainer*>& aGlyphs) {
    std::mt19937 random(53);
    std::uniform_real_distribution<double> fraction(0, 1);
    double left = 2;
    for (int i = 0; i < 40; ++i) {
        TGlyphPositioning* glyph = aRun.AddGlyph(aGlyphs[size_t(i) % aGlyphs.size()], nullptr, -1, false);
        glyph->Left = left + fraction(random);
        glyph->Base = 30 + 40 * (i / 10) + fraction(random);
        left = i % 10 == 9 ? 2 : left + 23;
    }
}

// The run as every glyph's layer draws itself, the way runs were drawn before the cache.
QImage ReferenceRun(const TGlyphRun& aRun, int aWidth, int aHeight, double aScale) {
    TQtCanvasBitmap bitmap(aWidth, aHeight);
    TOutlineDrawOptions options = FillOptions();
    TCanvasScene scene(bitmap.Canvas());
    DrawBackgroundFMX(bitmap, options);
    options.FillBackground = false;
    TOutlinePositionScaleTransformData transform;
    transform.Scale = aScale;
    for (const auto& segment : aRun)
        for (const auto& glyph : *segment) {
            options.AdvanceWidth = glyph->PenAdvance();
            const TCoordinatePoint position = glyph->GetGlyphDrawPos();
            transform.Origin = {float(position.X), float(position.Y)};
            transform.Layer = segment->Layer();
            if (glyph->Layer()) glyph->Layer()->DrawOnBitmap(bitmap, options, transform, glyph->Glyph());
        }
    return bitmap.Image().copy();
}

QImage CachedRun(const TGlyphRun& aRun, int aWidth, int aHeight, double aScale) {
    QImage image(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    DrawGlyphRun(image, aRun, nullptr, {}, aScale, FillOptions(), TGlyphRunColors{});
    return image;
}

} // namespace

// The cached path placed at an origin is the drawer's own path there, point for point.
TEST(GlyphPathCache, PlacedPathIsTheDrawersPathExactly) {
    TCacheFont font;
    const TOutlineSimple& outline = *font.Hostile->Layers().DefaultMaster()->GetOutlineSimple();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-500, 3000);
    for (const double scale : {0.021, 1.0 / 3, 0.5, 7.25}) {
        auto cache = TGlyphPathCache::Of(font.Font);
        std::lock_guard<std::mutex> guard(cache->Lock());
        cache->SelectSlot(scale, nullptr);
        for (int i = 0; i < 25; ++i) {
            TOutlineDrawOptions options = FillOptions();
            TOutlinePositionScaleTransformData transform;
            transform.Scale = scale;
            transform.Origin = {place(random), place(random)};
            const TOutlineDrawContext context{options, transform, nullptr, &outline.Contours(), nullptr};
            TCanvasPath expected, placed;
            BuildOutlinePath(expected, context);
            cache->AppendPath(placed, font.Hostile->GlyphIndex(), outline, transform.Origin);
            ASSERT_EQ(placed.Elements().size(), expected.Elements().size());
            for (size_t e = 0; e < expected.Elements().size(); ++e) {
                const TCanvasPath::TElement &a = expected.Elements()[e], &b = placed.Elements()[e];
                ASSERT_EQ(int(a.Kind), int(b.Kind)) << e;
                ASSERT_TRUE(a.P1 == b.P1 && a.P2 == b.P2 && a.P3 == b.P3)
                    << "scale " << scale << " element " << e << ": " << a.P1.X << "," << a.P1.Y << " vs "
                    << b.P1.X << "," << b.P1.Y;
            }
        }
    }
}

// A run drawn from the cache has every pixel of the run drawn glyph by glyph, on the first draw
// and on the next, which builds nothing new; a composite glyph draws its decomposed outline.
TEST(GlyphPathCache, RunPicturesAreUnchangedAndTheSecondDrawBuildsNothing) {
    TCacheFont font;
    TGlyphRun run(&font.Font);
    PlaceRun(run, {font.Box, font.Awkward, font.Composite});
    for (const double scale : {0.021, 0.037}) {
        SCOPED_TRACE(scale);
        const QImage expected = ReferenceRun(run, 240, 170, scale);
        EXPECT_EQ(CachedRun(run, 240, 170, scale), expected);
        const uint64_t builds = TGlyphPathCache::Of(font.Font)->BuildCount();
        EXPECT_EQ(CachedRun(run, 240, 170, scale), expected);
        EXPECT_EQ(TGlyphPathCache::Of(font.Font)->BuildCount(), builds);
    }
}

// Sizes are bounded, a changed outline is drawn anew once the font says so, and the cache goes
// with its font.
TEST(GlyphPathCache, BoundedFollowsChangesAndGoesWithTheFont) {
    std::weak_ptr<TGlyphPathCache> gone;
    {
        TCacheFont font;
        TGlyphRun run(&font.Font);
        PlaceRun(run, {font.Box});
        for (int size = 1; size <= 7; ++size)
            CachedRun(run, 240, 170, 0.01 * size);
        auto cache = TGlyphPathCache::Of(font.Font);
        EXPECT_EQ(cache->SlotCount(), TGlyphPathCache::cMaxSlots);
        const QImage before = CachedRun(run, 240, 170, 0.03);
        // The box becomes a thin bar in place: same outline object, other points.
        TOutlineSimple& box = *font.Box->Layers().DefaultMaster()->GetOutlineSimple();
        box.Contours().Get(0).Get(2).Coordinate.X = 100;
        TGlyphListEx changed(false);
        changed.Add(font.Box);
        font.Font.Events().DispatchGlyphsChanged(changed);
        EXPECT_EQ(cache->SlotCount(), 0);
        const QImage after = CachedRun(run, 240, 170, 0.03);
        EXPECT_NE(after, before);
        EXPECT_EQ(after, ReferenceRun(run, 240, 170, 0.03));
        gone = cache;
    }
    EXPECT_TRUE(gone.expired());
}

namespace {

// Qt's elements of two paths, exactly.
void ExpectSameElements(const QPainterPath& aPlaced, const QPainterPath& aBuilt, const std::string& aWhat) {
    ASSERT_EQ(aPlaced.elementCount(), aBuilt.elementCount()) << aWhat;
    for (int e = 0; e < aBuilt.elementCount(); ++e) {
        const QPainterPath::Element a = aPlaced.elementAt(e), b = aBuilt.elementAt(e);
        ASSERT_TRUE(a.type == b.type && a.x == b.x && a.y == b.y)
            << aWhat << " element " << e << ": " << a.type << " " << a.x << "," << a.y << " vs " << b.type
            << " " << b.x << "," << b.y;
    }
}

std::unique_ptr<TFontContainer> LoadReadOnly(const std::string& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file || bytes.str().empty()) return nullptr;
    PrepareLayoutImport();
    return fontengine::testing::ImportReadOnly(bytes.str());
}

} // namespace

// A glyph's Qt path is written in place when it is placed again: at every new origin it has the
// very elements Qt builds of the same placement (points Qt drops as repeats, quadratic curves
// made cubic, the closing line or snap), over every glyph of a real font, the awkward outlines
// and points that only Qt's fuzzy comparison calls the same.
TEST(GlyphPathCache, PathsWrittenInPlaceAreTheOnesQtBuilds) {
    std::unique_ptr<TFontContainer> dejavu = LoadReadOnly("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(dejavu) << "DejaVu Sans (fonts-dejavu-core) is needed";
    TCacheFont small;
    TGlyphContainer& fuzzy = small.Font.AddGlyph(TGlyphType::gtSimple);
    fuzzy.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(MakeContour(
        bcQuadraticTTF,
        {{0, 0, true}, {1e-12, 0, true}, {100, 1e-12, true}, {100, 100, false}, {1e-12, 1e-12, true}}));
    fuzzy.Layers().DefaultMaster()->GetOutlineSimple()->AddContour(
        MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 0, false}, {1e-12, 0, true}, {0, 50, true}}));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-300, 2500);
    for (TFontContainer* font : {dejavu.get(), &small.Font}) {
        auto cache = TGlyphPathCache::Of(*font);
        std::lock_guard<std::mutex> guard(cache->Lock());
        for (const double scale : {21.0 / 2048, 0.021, 0.5}) {
            cache->SelectSlot(scale, nullptr);
            int placed = 0;
            for (TGlyphContainer* glyph : *font) {
                const TOutlineSimple* outline = glyph->Layers().DefaultMaster()->GetOutlineSimple();
                if (!outline || glyph == small.Hostile) continue;
                for (int k = 0; k < 4; ++k) {
                    const TPointF origin = k == 0 ? TPointF{0, 0} : TPointF{place(random), place(random)};
                    QPainterPath* path = cache->PlacedPath(glyph->GlyphIndex(), *outline, origin);
                    ASSERT_TRUE(path);
                    QPainterPath built;
                    cache->AppendPath(built, glyph->GlyphIndex(), *outline, origin);
                    ExpectSameElements(*path, built,
                                       "glyph " + std::to_string(glyph->GlyphIndex()) + " scale " +
                                           std::to_string(scale) + " at " + std::to_string(origin.X) + "," +
                                           std::to_string(origin.Y));
                    ++placed;
                }
            }
            EXPECT_GT(placed, font == dejavu.get() ? 10000 : 8);
        }
    }
}

// A run of a real font's glyphs, simple and composite, each drawn at many fractional positions so
// that most are written in place: every pixel is the one the glyphs' own drawing gives, and the
// second draw builds nothing.
TEST(GlyphPathCache, RealFontRunPicturesAreUnchanged) {
    std::unique_ptr<TFontContainer> dejavu = LoadReadOnly("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(dejavu) << "DejaVu Sans (fonts-dejavu-core) is needed";
    // Simple and composite glyphs (accented letters) in turn.
    std::vector<TGlyphContainer*> simple, composite;
    for (TGlyphContainer* glyph : *dejavu)
        (glyph->Layers().DefaultMaster()->OutlineIsComposite() ? composite : simple).push_back(glyph);
    ASSERT_GT(composite.size(), 200u);
    TGlyphRun run(dejavu.get());
    std::mt19937 random(5);
    std::uniform_real_distribution<double> fraction(0, 1);
    for (int i = 0; i < 1200; ++i) {
        const std::vector<TGlyphContainer*>& kind = i % 2 ? composite : simple;
        TGlyphPositioning* glyph = run.AddGlyph(kind[size_t(i * 7) % 300 % kind.size()], nullptr, -1, false);
        glyph->Left = 4 + 19 * (i % 40) + fraction(random);
        glyph->Base = 20 + 19 * (i / 40) + fraction(random);
    }
    const double scale = 21.0 / 2048;
    const QImage expected = ReferenceRun(run, 780, 600, scale);
    EXPECT_EQ(CachedRun(run, 780, 600, scale), expected);
    const uint64_t builds = TGlyphPathCache::Of(*dejavu)->BuildCount();
    EXPECT_EQ(CachedRun(run, 780, 600, scale), expected);
    EXPECT_EQ(TGlyphPathCache::Of(*dejavu)->BuildCount(), builds);
}

// Glyphs at a few fractions of a pixel, each at many whole-pixel shifts: across the powers of two
// where float rounding of the points changes step, partly off every edge of the image and at
// negative coordinates. Each shift reuses a kept mask only where it gives the fill's own pixels,
// and most shifts do reuse one.
TEST(GlyphPathCache, MasksReusedAtWholePixelShiftsGiveTheFillsOwnPixels) {
    std::unique_ptr<TFontContainer> dejavu = LoadReadOnly("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(dejavu) << "DejaVu Sans (fonts-dejavu-core) is needed";
    std::vector<TGlyphContainer*> glyphs;
    for (TGlyphContainer* glyph : *dejavu)
        if (const TOutlineSimple* outline = glyph->Layers().DefaultMaster()->GetOutlineSimple())
            if (outline->Contours().Count() > 1 && glyphs.size() < 12) glyphs.push_back(glyph);
    ASSERT_EQ(glyphs.size(), 12u);
    TGlyphRun run(dejavu.get());
    int placed = 0;
    for (const double fraction : {0.3125, 0.71875, 0.1})
        for (double y = -9; y < 620; y += 18.5)
            for (double x = -11; x < 790; x += 29) {
                TGlyphPositioning* glyph =
                    run.AddGlyph(glyphs[size_t(placed++) % glyphs.size()], nullptr, -1, false);
                glyph->Left = x + fraction;
                glyph->Base = y + fraction / 2;
            }
    const double scale = 21.0 / 2048;
    auto cache = TGlyphPathCache::Of(*dejavu);
    const uint64_t masks = cache->MaskBuildCount();
    const QImage drawn = CachedRun(run, 780, 600, scale), expected = ReferenceRun(run, 780, 600, scale);
    int differ = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 780; ++x)
            if (drawn.pixel(x, y) != expected.pixel(x, y) && differ++ < 5)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << drawn.pixel(x, y) << " vs "
                              << expected.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(cache->MaskBytes(), 0u);
    // A position met once is filled as a path; the second draw makes the masks of those, and
    // the third blends masks alone.
    EXPECT_EQ(CachedRun(run, 780, 600, scale), expected);
    EXPECT_LT(cache->MaskBuildCount() - masks, uint64_t(placed) * 2 / 3);
    const uint64_t built = cache->MaskBuildCount();
    EXPECT_EQ(CachedRun(run, 780, 600, scale), expected);
    EXPECT_EQ(cache->MaskBuildCount(), built);
}
