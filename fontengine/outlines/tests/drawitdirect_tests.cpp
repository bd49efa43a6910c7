/*
 * Checks outline drawing, bitmap pooling and the cubic carrier outline without touching a real
 * canvas. Outlines built from literal points go through BuildOutlinePath, DrawOutlineFMX or
 * DrawOnBitmap into a recording bitmap, whose canvas turns each logged call into a line of text
 * that the tests compare with an expected string. Expected coordinates are device ones, so a font
 * y is subtracted from the origin's y. The pool tests use the same recording bitmap, which counts
 * its resizes, to tell a new entry from a reused or resized one. The last tests convert simple and
 * composite outlines into a carrier that holds cubic contours but reports itself as empty.
 */
#include "fontengine/geometry/selectionlists.h"
#include "fontengine/outlines/drawitdirect.h"
#include "fontengine/outlines/outlinecff.h"
#include "fontengine/outlines/outlinecomposite.h"
#include "fontengine/outlines/outlineempty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace fontengine;

namespace {

// A canvas that writes down what it is asked to draw.
class TRecordingCanvas : public TOutlineCanvas {
public:
    // Depth rises even when the scene is refused, so it counts calls to BeginScene less calls to
    // EndScene, not successful scenes.
    bool BeginScene() override {
        ++Depth;
        return CanBegin;
    }
    void EndScene() override { --Depth; }
    void Clear(TAlphaColor) override { Log.push_back("clear"); }
    void SetStrokeStyle(TCanvasCap, TCanvasJoin) override {}
    // Colour and opacity are dropped, so a logged fill tells its rule and geometry but not how it
    // was tinted.
    void FillPath(const TCanvasPath& aPath, TAlphaColor, double, TCanvasFillRule aRule) override {
        Log.push_back(std::string(aRule == TCanvasFillRule::cfrWinding ? "fill winding " : "fill evenodd ") +
                      Text(aPath));
    }
    void StrokePath(const TCanvasPath& aPath, TAlphaColor, double aWidth, double) override {
        // The width is kept in a member this class does not declare itself but inherits, because
        // drawing with rounding on offsets points by half the last stroke.
        fStrokeThickness = aWidth;
        std::ostringstream out;
        out << "stroke " << aWidth << " " << Text(aPath);
        Log.push_back(out.str());
    }
    void FillRect(const TRectF& aRect, TAlphaColor, double) override {
        std::ostringstream out;
        out << "rect " << aRect.Left << "," << aRect.Top << "," << aRect.Right << "," << aRect.Bottom;
        Log.push_back(out.str());
    }
    void FillEllipse(const TRectF&, TAlphaColor, double) override { Log.push_back("ellipse"); }
    void DrawLine(TPointF, TPointF, TAlphaColor, double, double) override { Log.push_back("line"); }
    bool DrawSVGDocument(const std::string&, double, double, TPointF) override { return true; }

    // "M x,y L x,y Q cx,cy x,y C ... Z".
    static std::string Text(const TCanvasPath& aPath) {
        // Writes coordinates in the order the path stores them: control points first, end point
        // last. The text is what the tests compare, so a change of spacing or rounding here breaks
        // their expected strings.
        std::ostringstream out;
        // Rounded to three decimals, without negative zeros.
        auto number = [](float aValue) { return std::round(double(aValue) * 1000) / 1000 + 0.0; };
        auto point = [&](TPointF aPoint) { out << number(aPoint.X) << "," << number(aPoint.Y); };
        for (const auto& element : aPath.Elements()) {
            // Nothing has been written before the first element, so the separating space goes
            // before the later ones and the text has none at either end.
            if (out.tellp() > 0) out << " ";
            switch (element.Kind) {
            case TCanvasPath::TKind::pkMoveTo:
                out << "M ";
                point(element.P1);
                break;
            case TCanvasPath::TKind::pkLineTo:
                out << "L ";
                point(element.P1);
                break;
            case TCanvasPath::TKind::pkQuadTo:
                out << "Q ";
                point(element.P1);
                out << " ";
                point(element.P2);
                break;
            case TCanvasPath::TKind::pkCubicTo:
                out << "C ";
                point(element.P1);
                out << " ";
                point(element.P2);
                out << " ";
                point(element.P3);
                break;
            case TCanvasPath::TKind::pkClose:
                out << "Z";
                break;
            }
        }
        return out.str();
    }

    // Set to false to play a canvas that refuses to start a scene.
    bool CanBegin = true;
    // Back at 0 after drawing when BeginScene and EndScene calls are paired.
    int Depth = 0;
    std::vector<std::string> Log;
};

class TRecordingBitmap : public TCanvasBitmap {
public:
    TRecordingBitmap(int aWidth, int aHeight) : fWidth(aWidth), fHeight(aHeight) {}
    int Width() const override { return fWidth; }
    int Height() const override { return fHeight; }
    // Counts calls here but not the size given at construction, so Resizes stays 0 for a bitmap
    // the pool made and never resized.
    void SetSize(int aWidth, int aHeight) override {
        fWidth = aWidth;
        fHeight = aHeight;
        ++Resizes;
    }
    TOutlineCanvas& Canvas() override { return Recorder; }
    // There are no pixels behind this bitmap, so code under test that writes to scan lines cannot
    // use it.
    uint8_t* ScanLine(int) override { return nullptr; }
    TRecordingCanvas Recorder;
    int Resizes = 0;

private:
    int fWidth, fHeight;
};

std::unique_ptr<TContour> MakeContour(TBezierCurve aCurve,
                                      std::initializer_list<std::tuple<int, int, bool>> aPoints) {
    // Points keep the order of the list, on which the start point and direction of the path
    // depend. The contour comes out closed, as the open contour test shows by having to call
    // SetClosed(false) for the other case.
    auto contour = std::make_unique<TContour>(aCurve);
    for (auto [x, y, on] : aPoints)
        contour->AddNewPoint(x, y, on);
    return contour;
}

TOutlineDrawOptions FillOnly(TGlyphOutlineMode aMode = TGlyphOutlineMode::gomFMX_Winding) {
    TOutlineDrawOptions options;
    // InitEx comes first so that the mode and DrawLine set below are not overwritten by its
    // defaults.
    options.InitEx(96);
    options.GlyphOutlineMode = aMode;
    options.DrawLine = false;
    return options;
}

// The path one contour gives with scale 1 and the origin at (0, 100).
std::string PathOf(std::unique_ptr<TContour> aContour, TOutlineDrawOptions aOptions = FillOnly()) {
    TOutlineContours contours;
    contours.Add(std::move(aContour));
    TRecordingBitmap bitmap(100, 100);
    TOutlinePositionScaleTransformData transform;
    // With this origin and scale 1, the font point (3, 4) lands at (3, 100 - 4) = (3, 96). The
    // offset of 100 keeps the expected y values positive.
    transform.Origin = {0, 100};
    // The context points at the local bitmap and contours, so the path must be built and turned to
    // text before this function returns.
    TOutlineDrawContext context{aOptions, transform, &bitmap, &contours, nullptr};
    TCanvasPath path;
    BuildOutlinePath(path, context);
    return TRecordingCanvas::Text(path);
}

} // namespace

TEST(GlyphDrawPaths, QuadraticAndCubicContoursFollowTheirStartRules) {
    struct TCase {
        const char* Name;
        TBezierCurve Curve;
        std::initializer_list<std::tuple<int, int, bool>> Points;
        const char* Path;
    };
    const TCase cases[] = {
        // The stored order is walked backwards from the last on-curve point.
        {"quadratic last on",
         bcQuadraticTTF,
         {{0, 0, true}, {0, 10, true}, {10, 10, false}, {10, 0, true}},
         "M 10,100 Q 10,90 0,90 L 0,100 Z"},
        {"quadratic first on",
         bcQuadraticTTF,
         {{0, 0, true}, {0, 10, true}, {10, 10, false}},
         "M 0,100 Q 10,90 0,90 L 0,100 Z"},
        // All off-curve: start and end at the midpoint of the first and last point.
        {"quadratic all off",
         bcQuadraticTTF,
         {{0, 0, false}, {0, 10, false}, {10, 10, false}, {10, 0, false}},
         "M 5,100 Q 10,100 10,95 Q 10,90 5,90 Q 0,90 0,95 Q 0,100 5,100 Z"},
        {"cubic first on",
         bcCubicCFF,
         {{0, 0, true}, {0, 5, false}, {5, 10, false}, {10, 10, true}},
         "M 0,100 C 0,95 5,90 10,90 Z"},
        // The first two off-curve: start at the last point.
        {"cubic first two off",
         bcCubicCFF,
         {{0, 5, false}, {5, 10, false}, {10, 10, true}, {0, 0, true}},
         "M 0,100 C 0,95 5,90 10,90 L 0,100 Z"},
        {"one point", bcQuadraticTTF, {{3, 4, true}}, "M 3,96 L 3,96 Z"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(PathOf(MakeContour(c.Curve, c.Points)), c.Path) << c.Name;
    }
}

TEST(GlyphDrawPaths, OpenContourModeClosesOnlyClosedContours) {
    const TOutlineDrawOptions open = FillOnly(TGlyphOutlineMode::gomFMX_OpenContours);
    auto contour = MakeContour(bcQuadraticTTF, {{0, 0, true}, {10, 0, true}});
    // Dropping the closed flag removes the Z and nothing else: the same two points give the same
    // move and line in both checks.
    contour->SetClosed(false);
    EXPECT_EQ(PathOf(std::move(contour), open), "M 10,100 L 0,100");
    EXPECT_EQ(PathOf(MakeContour(bcQuadraticTTF, {{0, 0, true}, {10, 0, true}}), open), "M 10,100 L 0,100 Z");
}

TEST(GlyphDrawPaths, SelectionDrawsNamedContoursInSelectionOrderSkippingInvalidOnes) {
    TOutlineContours contours;
    contours.Add(MakeContour(bcQuadraticTTF, {{1, 0, true}}));
    contours.Add(MakeContour(bcQuadraticTTF, {{2, 0, true}}));
    TContourSelection selection;
    // Index 7 has no contour and must be passed over without ending the walk, so it stands between
    // two valid ones. Contour 1 is selected before contour 0, hence the path starts at x = 2.
    selection.AddSelection(1);
    selection.AddSelection(7);
    selection.AddSelection(0);
    TRecordingBitmap bitmap(10, 10);
    TOutlineDrawContext context{FillOnly(), {}, &bitmap, &contours, &selection};
    TCanvasPath path;
    BuildOutlinePath(path, context);
    EXPECT_EQ(TRecordingCanvas::Text(path), "M 2,0 L 2,0 Z M 1,0 L 1,0 Z");
}

TEST(GlyphDrawPaths, PointMappingAppliesCompositeMatrixOffsetAndFlippedScale) {
    // Every value differs from its default, and the two off-diagonal values differ from each
    // other, so swapping them or leaving out a term changes the result. Compscale01 carries x into
    // y and Compscale10 carries y into x.
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {10, 200};
    transform.Scale = 0.5;
    transform.CompOffsetX = 4;
    transform.CompOffsetY = 6;
    transform.Compxscale = 2;
    transform.Compyscale = 3;
    transform.Compscale01 = 0.5;
    transform.Compscale10 = 0.25;
    // x1 = 2*8 + 0.25*4 = 17, y1 = 3*4 + 0.5*8 = 16; plus offsets 21, 22.
    EXPECT_EQ(FontToDevicePoint(transform, {8, 4}), (TPointF{10 + 0.5f * 21, 200 - 0.5f * 22}));

    // Rounding snaps to whole pixels less half the last stroke.
    TRecordingBitmap bitmap(10, 10);
    TOutlineDrawOptions options = FillOnly();
    options.Round = true;
    TOutlineDrawContext context{options, {}, &bitmap, nullptr, nullptr};
    context.Transform.Origin = {0.3f, 0.6f};
    // The x sum 0.3 + 2.2 = 2.5 snaps to 3 and the y value 0.6 snaps to 1. Nothing has been
    // stroked on this canvas yet, and the expected results take off 0.5 from each, giving 2.5 and
    // 0.5.
    EXPECT_EQ(ToDevicePoint(context, {2.2, 0}), (TPointF{2.5f, 0.5f}));
}

TEST(GlyphDrawPaths, CompositeMatrixMapsPointsAsTheContourTransformDoes) {
    TOutlinePositionScaleTransformData transform;
    transform.Compxscale = 0.8;
    transform.Compyscale = 1.2;
    transform.Compscale01 = 0.3;
    transform.Compscale10 = -0.6;
    transform.CompOffsetX = 7;
    transform.CompOffsetY = -11;
    TTrueTypePoint point;
    for (auto [x, y] :
         {std::pair{0.0, 0.0}, std::pair{100.0, 0.0}, std::pair{0.0, 100.0}, std::pair{-37.0, 52.0}}) {
        // Transform changes the point in place, so the coordinate is set afresh for each pair. For
        // (100, 0) both ways give x = 80 + 7 = 87 and y = 30 - 11 = 19.
        point.Coordinate = {x, y};
        point.Transform(7, -11, 0.8, 1.2, 0.3, -0.6);
        const TPointF device = FontToDevicePoint(transform, {x, y});
        EXPECT_NEAR(device.X, point.Coordinate.X, 1e-4) << x << "," << y;
        // The origin is at zero, so the device y is just the font y with its sign turned. The
        // tolerance allows for device points being held in single precision.
        EXPECT_NEAR(-device.Y, point.Coordinate.Y, 1e-4) << x << "," << y;
    }
}

TEST(GlyphDrawPaths, StrokeWidthThinsBelowQuarterScaleButNeverUnderOnePixel) {
    EXPECT_DOUBLE_EQ(StrokeWidthFor(0.1, 2), 1.0); // 0.8 raised to 1
    // Below a scale of 0.25 the width is multiplied by four times the scale: 5 * 0.8 = 4. At 0.25
    // that factor reaches 1, so there is no jump where the thinning stops.
    EXPECT_DOUBLE_EQ(StrokeWidthFor(0.2, 5), 4.0);
    EXPECT_DOUBLE_EQ(StrokeWidthFor(0.25, 5), 5.0);
    EXPECT_DOUBLE_EQ(StrokeWidthFor(2, 0.3), 1.0);
}

TEST(GlyphDrawOutline, RefusesUnknownOutlineModesBeforeDrawing) {
    TRecordingBitmap bitmap(10, 10);
    TOutlineContours contours;
    contours.Add(MakeContour(bcQuadraticTTF, {{0, 0, true}}));
    for (int mode : {0, 4, 200}) {
        TOutlineDrawOptions options = FillOnly();
        options.GlyphOutlineMode = TGlyphOutlineMode(mode);
        // With the background on, a mode check made after drawing had begun would leave a "clear"
        // in the log, which the test requires to be empty.
        options.FillBackground = true;
        try {
            DrawOutlineFMX(bitmap, &contours, nullptr, options, {});
            ADD_FAILURE() << mode;
        } catch (const EGlyphDrawException& e) {
            EXPECT_STREQ(e.what(), "Invalid GlyphOutlineMode");
        }
    }
    EXPECT_TRUE(bitmap.Recorder.Log.empty());
}

TEST(GlyphDrawOutline, DrawsInOrderAndEndsEveryScene) {
    TRecordingBitmap bitmap(20, 10);
    TOutlineContours contours;
    contours.Add(MakeContour(bcQuadraticTTF, {{0, 0, true}, {10, 0, true}, {10, 10, true}}));
    TOutlineDrawOptions options = FillOnly(TGlyphOutlineMode::gomFMX_Alternate);
    options.DrawLine = true;
    options.FillBackground = true;
    options.ShowMetrics = true;
    options.AdvanceWidth = 10;
    options.ShowUnderline = true;
    options.UnderlinePosition = -1;
    options.UnderlineThickness = 2;
    options.ShowNodes = true;
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {0, 10};
    EXPECT_EQ(DrawOutlineFMX(bitmap, &contours, nullptr, options, transform), 1);
    // The metrics fill covers what lies outside the advance: left of x = 0 and right of x = 10,
    // reaching 50000 beyond the bitmap's sides, so 20 + 50000 on the right. The underline starts
    // at 10 + 1 = 11 and is 2 high. The three ellipses are the nodes, one per point, drawn last so
    // that they lie on top.
    const std::vector<std::string> expected = {
        "clear",
        "fill winding M -50000,0 L -50000,10 L 0,10 L 0,0 Z M 50020,0 L 50020,10 L 10,10 L 10,0 Z",
        "line",
        "fill evenodd M 10,0 L 10,10 L 0,10 Z",
        "stroke 1 M 10,0 L 10,10 L 0,10 Z",
        "rect 0,11,10,13",
        "ellipse",
        "ellipse",
        "ellipse"};
    EXPECT_EQ(bitmap.Recorder.Log, expected);
    EXPECT_EQ(bitmap.Recorder.Depth, 0);
}

TEST(GlyphDrawOutline, EmptyOutlineStillDrawsItsUnderlineAndNothingWithoutArea) {
    TOutlineDrawOptions options = FillOnly();
    options.ShowUnderline = true;
    options.AdvanceWidth = 250;
    options.UnderlinePosition = -100;
    options.UnderlineThickness = 50;
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {5, 50};
    transform.Scale = 0.1;
    TRecordingBitmap bitmap(40, 60);
    // The underline runs from 5 to 5 + 250 * 0.1 = 30. Its position of -100 puts the top at 50 +
    // 10 = 60, and the thickness of 50 adds 5 below that.
    TOutlineEmpty().DrawOnBitmap(bitmap, options, transform, {});
    EXPECT_EQ(bitmap.Recorder.Log, std::vector<std::string>{"rect 5,60,30,65"});

    // A bitmap without width gets no drawing calls, yet the call returns 1 as an ordinary draw
    // does. The contours may be null here.
    TRecordingBitmap none(0, 60);
    EXPECT_EQ(DrawOutlineFMX(none, nullptr, nullptr, options, transform), 1);
    EXPECT_TRUE(none.Recorder.Log.empty());
    TRecordingBitmap refused(10, 10);
    // When the canvas refuses the scene, drawing must stop there, so even the underline that the
    // first bitmap received is missing.
    refused.Recorder.CanBegin = false;
    TOutlineEmpty().DrawOnBitmap(refused, options, transform, {});
    EXPECT_TRUE(refused.Recorder.Log.empty());
}

TEST(GlyphDrawOutline, ZeroAdvanceGuidesTintTheBitmapAndStrokeTheSlantedOriginLine) {
    TOutlineDrawOptions options = FillOnly();
    options.ShowMetrics = true;
    options.SlantAngle = 45;
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {10, 10};
    TRecordingBitmap bitmap(20, 20);
    // With no advance there is no inside to leave uncovered, so the whole bitmap is tinted and the
    // region left of the origin is stroked rather than filled. Its right edge at x = 10 slants to
    // 10 - 10 = 0 at the top and 10 + 10 = 20 at the bottom.
    DrawGlyphBackground(bitmap, options, transform);
    // x' = x + (y - 10) * tan 45.
    const std::vector<std::string> expected = {"rect 0,0,20,20",
                                               "stroke 0.1 M -50010,0 L -49990,20 L 20,20 L 0,0 Z", "line"};
    EXPECT_EQ(bitmap.Recorder.Log, expected);
}

TEST(GlyphDrawOutline, HostileCoordinatesAndTransformsStayFiniteAndBounded) {
    TOutlineContours contours;
    contours.Add(MakeContour(bcQuadraticTTF, {{2000000000, -2000000000, false}, {0, 0, true}}));
    auto nan = std::make_unique<TContour>(bcCubicCFF);
    nan->AddNewPointDouble(std::nan(""), 1e308, false);
    nan->AddNewPointDouble(1, 2, false);
    contours.Add(std::move(nan));
    TOutlinePositionScaleTransformData transform;
    // 2e9 times this scale overflows a double to infinity, and the infinite matrix value times a
    // zero coordinate gives NaN. Both must be caught before the values reach the path.
    transform.Scale = 1e300;
    transform.Compscale01 = std::numeric_limits<double>::infinity();
    TRecordingBitmap bitmap(10, 10);
    TOutlineDrawContext context{FillOnly(), transform, &bitmap, &contours, nullptr};
    TCanvasPath path;
    BuildOutlinePath(path, context);
    // All three points of an element are checked whatever its kind, so points that a move or line
    // does not use must be finite and bounded too.
    for (const auto& element : path.Elements())
        for (TPointF point : {element.P1, element.P2, element.P3}) {
            EXPECT_TRUE(std::isfinite(point.X) && std::abs(point.X) <= 1e6f);
            EXPECT_TRUE(std::isfinite(point.Y) && std::abs(point.Y) <= 1e6f);
        }
}

TEST(BitmapPool, ReusesByExactSizeAndTrimsToBelowItsLimitWhenOverfull) {
    int made = 0;
    TBitmapPool pool([&made](int aWidth, int aHeight) {
        ++made;
        return std::make_unique<TRecordingBitmap>(aWidth, aHeight);
    });
    // The pool owns the bitmaps and these are plain pointers. After the trim below, those of the
    // freed entries dangle, so the test goes on to use just the last one, which is kept.
    std::vector<TCanvasBitmap*> locked;
    for (int i = 0; i < 40; ++i)
        locked.push_back(pool.LockBitmapBySize(10 + i, 10));
    EXPECT_EQ(pool.Count(), 40);
    EXPECT_EQ(made, 40);
    for (TCanvasBitmap* bitmap : locked)
        pool.UnlockBitmap(bitmap);
    // The trim frees unlocked entries from the back while 32 or more remain, then 10x10 (the
    // oldest, at the back) is gone: a new entry is made, since the list is below its limit.
    TCanvasBitmap* again = pool.LockBitmapBySize(49, 10);
    EXPECT_EQ(again, locked[39]);
    // The pool held 40 entries, above its limit of 32, so the trim went down to 31 and freed nine,
    // those with widths 10 to 18. The last one unlocked, 49 wide, survived and is handed out again
    // without a new one being made.
    EXPECT_EQ(pool.Count(), 31);
    pool.UnlockBitmap(again);
    TCanvasBitmap* fresh = pool.LockBitmapBySize(10, 10);
    EXPECT_EQ(made, 41);
    // The pool is now exactly at its limit. Trimming starts above the limit, not at it, which is
    // why the next request resizes an entry instead of freeing some.
    EXPECT_EQ(pool.Count(), 32);
    // Full and nothing of that size: the least recently used unlocked entry is resized.
    auto* resized = static_cast<TRecordingBitmap*>(pool.LockBitmapBySize(7, 7));
    EXPECT_EQ(made, 41);
    EXPECT_EQ(resized->Resizes, 1);
    EXPECT_EQ(resized->Width(), 7);
    pool.UnlockBitmap(fresh);
    pool.UnlockBitmap(resized);
    TRecordingBitmap stranger(1, 1);
    // Unlocking a bitmap the pool did not make must neither add it nor disturb the entries already
    // there.
    pool.UnlockBitmap(&stranger);
    EXPECT_EQ(pool.Count(), 32);
}

TEST(BitmapPool, AllLockedMakesNewEntriesBeyondTheLimit) {
    TBitmapPool pool(
        [](int aWidth, int aHeight) { return std::make_unique<TRecordingBitmap>(aWidth, aHeight); }, 2);
    // All three requests have the same size, so an entry would be shared here if a match by size
    // ignored the lock.
    TCanvasBitmap* a = pool.LockBitmapBySize(5, 5);
    TCanvasBitmap* b = pool.LockBitmapBySize(5, 5);
    TCanvasBitmap* c = pool.LockBitmapBySize(5, 5);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(pool.Count(), 3);
    // Overfull: the unlocked b is freed before the search, so a new entry takes its place.
    pool.UnlockBitmap(b);
    TCanvasBitmap* d = pool.LockBitmapBySize(5, 5);
    // The count went from 3 to 2 by freeing b and back to 3 with d, as a and c were still locked.
    // Comparing d with b would prove nothing, since the allocator may give the freed address out
    // again.
    EXPECT_EQ(pool.Count(), 3);
    for (TCanvasBitmap* bitmap : {a, c, d})
        pool.UnlockBitmap(bitmap);
    // Freed from the back while two or more remain: the most recent one is kept and reused.
    EXPECT_EQ(pool.LockBitmapBySize(5, 5), d);
    // Unlocking a, c and d left three entries over a limit of 2. The next request freed a and c,
    // which brought the count below the limit, and found d.
    EXPECT_EQ(pool.Count(), 1);
}

TEST(BitmapPool, ThreadsNeverShareALockedBitmap) {
    TBitmapPool pool(
        [](int aWidth, int aHeight) { return std::make_unique<TRecordingBitmap>(aWidth, aHeight); }, 4);
    std::mutex mutex;
    std::set<const TCanvasBitmap*> inUse;
    bool shared = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Five widths compete for a limit of four across six threads, so the loop keeps
                // the pool reusing, resizing and making entries.
                TPoolBitmapLock lock(pool, 1 + (i + t) % 5, 3);
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    // The insert fails if another thread has this bitmap marked as in use. Later
                    // rounds cannot reset the flag, because it is combined with its old value.
                    shared = shared || !inUse.insert(&lock.Bitmap()).second;
                }
                EXPECT_EQ(lock.Bitmap().Width(), 1 + (i + t) % 5);
                std::lock_guard<std::mutex> guard(mutex);
                // The mark must go before the bitmap does. The guard and then the pool lock are
                // destroyed at the end of the round, after this line, so no other thread can get
                // the bitmap while it is still marked.
                inUse.erase(&lock.Bitmap());
            }
        });
    // Joining comes first, so the flag can be read below without the mutex.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(shared);
    // Entries made while others are made outside the lock can overshoot by one per thread.
    EXPECT_LE(pool.Count(), 4 + 6);
}

TEST(OutlineCFF, CarriesCubicCopiesOfContoursWithTwoOrMorePointsAndCountsAsEmpty) {
    TOutlineSimple simple;
    simple.AddContour(MakeContour(bcQuadraticTTF, {{0, 0, true}}));
    simple.AddContour(MakeContour(bcQuadraticTTF, {{0, 0, true}, {10, 0, true}}));
    simple.AddContour(MakeContour(
        bcQuadraticTTF, {{0, 0, true}, {0, 10, false}, {10, 10, true}, {10, 0, false}, {5, -5, true}}));
    TOutlineCFF carrier;
    carrier.Assign(simple);
    // The one-point contour is left out and the other two, with two and five points, are kept.
    // They come out cubic although the source contours were quadratic.
    ASSERT_EQ(carrier.OutlineContours().Count(), 2);
    EXPECT_EQ(carrier.OutlineContours().Get(0).BezierCurve(), bcCubicCFF);
    EXPECT_EQ(carrier.OutlineContours().Get(1).BezierCurve(), bcCubicCFF);
    // Holding contours does not change what the carrier reports: its type stays empty and it
    // claims no outlines.
    EXPECT_EQ(carrier.GlyphType(), TGlyphType::gtEmpty);
    EXPECT_FALSE(carrier.GetHasOutlines());

    // Members that are empty glyphs leave it empty; an unknown kind leaves it empty too.
    TOutlineEmpty empty;
    TOutlineComposite composite;
    composite.Members().Add().GlyphIndexOrg = 1;
    composite.Members().Add().GlyphIndexOrg = 2;
    carrier.Assign(composite, [&empty](int32_t) -> const TOutlineBase* { return &empty; });
    EXPECT_EQ(carrier.OutlineContours().Count(), 0);
    // The carrier is filled again first, so that the empty outline assigned next has contours to
    // clear.
    carrier.Assign(simple);
    carrier.Assign(empty);
    EXPECT_EQ(carrier.OutlineContours().Count(), 0);

    // It draws nothing.
    TRecordingBitmap bitmap(10, 10);
    TOutlineDrawOptions options = FillOnly();
    // The background is requested so that the check also covers the clear, which would show in the
    // log even if the contours were skipped.
    options.FillBackground = true;
    carrier.Assign(simple);
    carrier.DrawOnBitmap(bitmap, options, {}, {});
    EXPECT_TRUE(bitmap.Recorder.Log.empty());
}

TEST(OutlineCFF, DecomposesCompositesThroughTheirMembers) {
    TOutlineSimple square;
    square.AddContour(
        MakeContour(bcQuadraticTTF, {{0, 0, true}, {0, 10, true}, {10, 10, true}, {10, 0, true}}));
    TOutlineComposite composite;
    composite.Members().Add().GlyphIndexOrg = 1;
    TCompositeMember& moved = composite.Members().Add();
    moved.GlyphIndexOrg = 1;
    // The first member keeps its default offset and this one is moved, so the largest x of the
    // second contour must be 10 + 100 = 110. A lost offset would give 10.
    moved.offsetX = 100;
    TOutlineCFF carrier;
    carrier.Assign(composite, [&square](int32_t) -> const TOutlineBase* { return &square; });
    ASSERT_EQ(carrier.OutlineContours().Count(), 2);
    EXPECT_EQ(carrier.OutlineContours().Get(1).BezierCurve(), bcCubicCFF);
    double maxX = 0;
    for (int p = 0; p < carrier.OutlineContours().Get(1).Count(); ++p)
        maxX = std::max(maxX, carrier.OutlineContours().Get(1).Get(p).Coordinate.X);
    EXPECT_EQ(maxX, 110);
}
