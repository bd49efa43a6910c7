/*
 * Draws outlines, SVG documents and glyph runs into small white images and reads single pixels
 * back to check where ink landed. A typical test builds contours or a font in code, takes its
 * options and transform from the shared helpers, calls one drawing function and measures the
 * result with Ink or InkBox. A second group renders glyphs of installed fonts twice, once by Qt
 * and once by the engine's own outlines, and compares coverage with a tolerance. The glyph run
 * tests work at scale 0.1, so ten font units make one pixel and the expected edges can be worked
 * out by hand. Tests that need Qt's fonts or SVG text call EnsureApplication first.
 */
#include "fontengine/base/streamhelpers.h"
#include "fontengine/charmap/tablecff.h"
#include "fontengine/model/fontcontainer.h"
#include "fontengine/outlines/glyphlayerpen.h"
#include "fontengine/outlines/glyphlayers.h"
#include "fontengine/outlines/qtcanvas/glyphbitmaps.h"
#include "fontengine/outlines/qtcanvas/qtcanvas.h"
#include "fontengine/shaping/glyphrun.h"

#include "fontengine/outlines/qtcanvas/tests/guiapp.h"
#include <QDir>
#include <QGlyphRun>

#include <QGuiApplication>
#include <QRawFont>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace fontengine;
using fontengine::testing::EnsureApplication;

namespace {

// Opaque white in the premultiplied format the canvas draws on, so a pixel nothing touched reads
// as zero ink.
QImage WhiteImage(int aWidth, int aHeight) {
    QImage image(aWidth, aHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Ink of black on white: 0 (paper) to 255 (full).
int Ink(const QImage& aImage, int aX, int aY) {
    // Only the red channel is read, so pure blue or green counts as full ink and pure red as none;
    // tests of red pixels compare colours instead.
    return 255 - qRed(aImage.pixel(aX, aY));
}

// Left and Top start above any real coordinate and Right and Bottom below, so the first inked
// pixel sets all four. Right stays -1 when nothing was found, which is what Empty asks.
struct TInkBox {
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    bool Empty() const { return Right < 0; }
};

// Right and Bottom are the last inked pixels, not one past them: a box of 20 pixels starting at 10
// gives Left 10 and Right 29. Pixels fainter than the threshold, such as thin antialiased edges,
// are left out.
TInkBox InkBox(const QImage& aImage, int aThreshold = 32) {
    TInkBox box;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x)
            if (Ink(aImage, x, y) >= aThreshold) {
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y);
            }
    return box;
}

// The result is relative to the area's corner, not to the image. The area has to lie within the
// image, as QImage::copy fills anything beyond it with transparent black, which Ink would read as
// 255.
TInkBox InkBoxIn(const QImage& aImage, QRect aArea) {
    return InkBox(aImage.copy(aArea));
}

// The points run up the left side, across the top and down the right, so rectangles with ordered
// sides all wind the same way. The fill rule test depends on that: where two of them overlap the
// winding adds up to 2 and does not cancel.
std::unique_ptr<TContour> Rectangle(int aLeft, int aBottom, int aRight, int aTop) {
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    contour->AddNewPoint(aLeft, aBottom, true);
    contour->AddNewPoint(aLeft, aTop, true);
    contour->AddNewPoint(aRight, aTop, true);
    contour->AddNewPoint(aRight, aBottom, true);
    return contour;
}

// The outline stroke is off, so ink comes from fills unless a test turns DrawLine on or picks the
// open contour mode. Box edges can then be checked without allowing for a pen width.
TOutlineDrawOptions BlackOnWhite(TGlyphOutlineMode aMode = TGlyphOutlineMode::gomFMX_Winding) {
    TOutlineDrawOptions options;
    options.InitEx(96);
    options.GlyphOutlineMode = aMode;
    options.DrawLine = false;
    options.FillBackground = true;
    options.BackgroundColor = 0xFFFFFFFF;
    return options;
}

// Scale 1, the font-unit origin at the image's bottom left.
TOutlinePositionScaleTransformData BottomLeft(int aHeight) {
    TOutlinePositionScaleTransformData transform;
    // Font units grow upwards and image rows downwards, so a point (x, y) lands at (x, aHeight -
    // y). At height 100 the font point (20, 20) is pixel (20, 80).
    transform.Origin = {0, float(aHeight)};
    return transform;
}

} // namespace

// The squares share 40 to 60 both ways, and pixel (50, 50) lies in that part. Its winding number
// is 2, which the winding rule fills and the alternate rule leaves as paper.
TEST(QtCanvasDrawing, OverlapOfSameDirectionSquaresFollowsTheFillRule) {
    TOutlineContours squares;
    squares.Add(Rectangle(10, 10, 60, 60));
    squares.Add(Rectangle(40, 40, 90, 90));
    for (auto [mode, overlap] : {std::pair{TGlyphOutlineMode::gomFMX_Winding, 255},
                                 std::pair{TGlyphOutlineMode::gomFMX_Alternate, 0}}) {
        QImage image = WhiteImage(100, 100);
        EXPECT_EQ(DrawContoursVCL(image, &squares, nullptr, BlackOnWhite(mode), BottomLeft(100)), 1);
        EXPECT_EQ(Ink(image, 50, 50), overlap) << int(mode);
        EXPECT_EQ(Ink(image, 20, 80), 255) << int(mode); // only the first square
        EXPECT_EQ(Ink(image, 80, 20), 255) << int(mode); // only the second
        // This pixel is font point (80, 20), inside the bounds of the two squares together but in
        // neither of them.
        EXPECT_EQ(Ink(image, 80, 80), 0) << int(mode);
    }
}

TEST(QtCanvasDrawing, InvalidModeRaisesLeavesTheImageAndReturnsThePoolBitmap) {
    TOutlineContours squares;
    squares.Add(Rectangle(10, 10, 60, 60));
    QImage image = WhiteImage(33, 17);
    const QImage before = image.copy();
    TOutlineDrawOptions options = BlackOnWhite(TGlyphOutlineMode::gomNotInitialized);
    EXPECT_THROW(
        {
            try {
                DrawContoursVCL(image, &squares, nullptr, options, BottomLeft(17));
            } catch (const EGlyphDrawException& e) {
                EXPECT_STREQ(e.what(), "Invalid GlyphOutlineMode");
                // Thrown again because EXPECT_THROW has to see the exception too; the inner catch
                // is there only to compare the text.
                throw;
            }
        },
        EGlyphDrawException);
    // The image is compared whole, so a background painted before the mode was rejected would show
    // here as well.
    EXPECT_EQ(image, before);
    // The bitmap went back unlocked: the same one serves the next drawing of that size.
    TCanvasBitmap* again = BitmapPool().LockBitmapBySize(33, 17);
    // Taken while the first bitmap is still locked, so the pool has to hand out a second one of
    // the same size.
    TCanvasBitmap* other = BitmapPool().LockBitmapBySize(33, 17);
    EXPECT_NE(again, other);
    // Both go back because BitmapPool is shared, and a bitmap left locked would stay out of reach
    // of later drawings.
    BitmapPool().UnlockBitmap(again);
    BitmapPool().UnlockBitmap(other);
    QImage none;
    // An image without pixels is no error: the call reports 0, where a finished drawing reports 1.
    EXPECT_EQ(DrawContoursVCL(none, &squares, nullptr, BlackOnWhite(), BottomLeft(0)), 0);
}

TEST(QtCanvasDrawing, OnePointContourDrawsADotWhenStroked) {
    TOutlineContours dot;
    dot.Add(std::make_unique<TContour>(bcQuadraticTTF));
    dot.Get(0).AddNewPoint(20, 20, true);
    struct TCase {
        TGlyphOutlineMode Mode;
        bool FillOutline, DrawLine;
        // Zero asks for a blank image; any other value is the least ink wanted at the dot's
        // centre.
        int Ink;
    };
    // Filling a zero-area figure paints nothing; the stroke with round caps paints the dot.
    for (const TCase& c : {TCase{TGlyphOutlineMode::gomFMX_Winding, true, false, 0},
                           TCase{TGlyphOutlineMode::gomFMX_Winding, true, true, 200},
                           TCase{TGlyphOutlineMode::gomFMX_OpenContours, true, false, 200}}) {
        TOutlineDrawOptions options = BlackOnWhite(c.Mode);
        options.FillOutline = c.FillOutline;
        options.DrawLine = c.DrawLine;
        // Both widths get the same value, so one size limit serves the filled mode's line and the
        // open contour mode's stroke.
        options.PenWidth = 4;
        options.StrokeWidth = 4;
        QImage image = WhiteImage(40, 40);
        DrawContoursVCL(image, &dot, nullptr, options, BottomLeft(40));
        if (c.Ink == 0) {
            EXPECT_TRUE(InkBox(image).Empty());
        } else {
            EXPECT_GE(Ink(image, 20, 20), c.Ink) << int(c.Mode);
            const TInkBox box = InkBox(image);
            // A dot 4 pixels wide may touch a partly covered pixel at each side, so a difference
            // of 5, six columns in all, is the most allowed.
            EXPECT_LE(box.Right - box.Left, 5);
            EXPECT_LE(box.Bottom - box.Top, 5);
        }
    }
}

// In the image the contour runs from (10, 90) up to (10, 10) and right to (90, 10). The way back
// to the start is the diagonal through (50, 50), so that pixel tells whether the closing segment
// was stroked.
TEST(QtCanvasDrawing, OpenContoursAreStrokedWithoutTheirClosingSegment) {
    for (bool closed : {false, true}) {
        TOutlineContours corner;
        auto contour = std::make_unique<TContour>(bcQuadraticTTF);
        contour->AddNewPoint(10, 10, true);
        contour->AddNewPoint(10, 90, true);
        contour->AddNewPoint(90, 90, true);
        contour->SetClosed(closed);
        corner.Add(std::move(contour));
        TOutlineDrawOptions options = BlackOnWhite(TGlyphOutlineMode::gomFMX_OpenContours);
        options.StrokeWidth = 3;
        QImage image = WhiteImage(100, 100);
        DrawContoursVCL(image, &corner, nullptr, options, BottomLeft(100));
        EXPECT_GE(Ink(image, 10, 50), 200);
        EXPECT_GE(Ink(image, 50, 10), 200);
        EXPECT_EQ(Ink(image, 50, 50) >= 200, closed); // on the diagonal back to the start
        EXPECT_EQ(Ink(image, 70, 70), 0);             // never filled
    }
}

// The black mark at (30, 5) lies outside the square, which covers rows 10 to 19 on the left. It
// survives only if the drawing starts from the image's present pixels, and it goes once the
// background is filled.
TEST(QtCanvasDrawing, DrawingOverTheImageKeepsItsPixelsUnlessTheBackgroundIsFilled) {
    TOutlineContours square;
    square.Add(Rectangle(0, 0, 10, 10));
    QImage image = WhiteImage(40, 20);
    image.setPixel(30, 5, qRgb(0, 0, 0));
    TOutlineDrawOptions options = BlackOnWhite();
    options.FillBackground = false;
    DrawContoursVCL(image, &square, nullptr, options, BottomLeft(20));
    EXPECT_EQ(Ink(image, 30, 5), 255);
    EXPECT_EQ(Ink(image, 5, 15), 255);
    options.FillBackground = true;
    DrawContoursVCL(image, &square, nullptr, options, BottomLeft(20));
    EXPECT_EQ(Ink(image, 30, 5), 0);
    EXPECT_EQ(Ink(image, 5, 15), 255);
}

TEST(QtCanvasDrawing, HostileOutlinesDrawWithoutCrashOrHang) {
    TOutlineContours many;
    for (int i = 0; i < 5000; ++i)
        many.Add(Rectangle(i % 97, i % 89, i % 97 + 3000, i % 89 + 3000));
    // A cubic contour that opens with two off-curve points, has coordinates far beyond the range
    // of a float and ends in a point that is not a number.
    auto huge = std::make_unique<TContour>(bcCubicCFF);
    huge->AddNewPointDouble(1e300, -1e300, false);
    huge->AddNewPointDouble(-1e300, 1e300, false);
    huge->AddNewPointDouble(std::nan(""), 5, true);
    many.Add(std::move(huge));
    struct TCase {
        double Scale, Skew;
    };
    // The first case is an ordinary scale, at which the 5000 squares are 30 pixels wide and
    // overlap heavily. The others bring in overflow, an infinite skew and values that are not
    // numbers.
    for (const TCase& c : {TCase{0.01, 0}, TCase{1e300, 0}, TCase{1, std::numeric_limits<double>::infinity()},
                           TCase{std::nan(""), std::nan("")}}) {
        TOutlineDrawOptions options = BlackOnWhite(TGlyphOutlineMode::gomFMX_Alternate);
        options.DrawLine = true;
        // Nodes, metrics and lines are switched on so that the bad coordinates reach those parts
        // of the drawing as well as the fill.
        options.ShowNodes = true;
        options.NodeRadiusOn = options.NodeRadiusOff = 2;
        options.ShowMetrics = true;
        options.SlantAngle = 90;
        TOutlinePositionScaleTransformData transform = BottomLeft(50);
        transform.Scale = c.Scale;
        transform.Compscale01 = c.Skew;
        QImage image = WhiteImage(60, 50);
        const auto start = std::chrono::steady_clock::now();
        // Even with unusable numbers the call has to finish and report a drawing; what the picture
        // looks like is not checked.
        EXPECT_EQ(DrawContoursVCL(image, &many, nullptr, options, transform), 1);
        // Generous: a hang, not speed, is what this guards against.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// The three image elements name the same file as a file URL, as a bare path and through a plain
// href, since each spelling could be resolved in its own way.
TEST(QtCanvasDrawing, SVGDocumentsDrawButNeverReachOutside) {
    EnsureApplication();
    const std::string outsidePath = QDir::tempPath().toStdString() + "/qtcanvas_outside.png";
    {
        // The file has to exist and be black. If it were missing, the blank area checked below
        // would prove nothing, because a failed load looks just like a refused one.
        QImage outside(8, 8, QImage::Format_ARGB32);
        outside.fill(Qt::black);
        outside.save(QString::fromStdString(outsidePath));
    }
    // Units per em 100; the baseline at y 0, ink above it at negative y.
    const std::string square =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>"
        "<rect x='10' y='-50' width='30' height='40' fill='#000'/>"
        "<image x='60' y='-50' width='30' height='40' xlink:href='file://" +
        outsidePath + "'/><image x='60' y='-50' width='30' height='40' xlink:href='" + outsidePath +
        "'/><image x='60' y='-50' width='30' height='40' href='" + outsidePath + "'/></svg>";
    QImage image = WhiteImage(100, 100);
    TOutlinePositionScaleTransformData transform;
    // With the baseline at row 80 the rectangle, y from -50 to -10, fills rows 30 to 69 and
    // columns 10 to 39. The images would start at column 60, so pixel (75, 50) is inked only if
    // one of them loads.
    transform.Origin = {0, 80};
    EXPECT_TRUE(DrawSVGDocument(image, square, 100, BlackOnWhite(), transform));
    EXPECT_EQ(Ink(image, 25, 50), 255);
    EXPECT_EQ(Ink(image, 75, 50), 0) << "an outside image was loaded";

    // A document without content and one cut off inside its first tag both make the call return
    // false.
    EXPECT_FALSE(DrawSVGDocument(image, "", 100, BlackOnWhite(), transform));
    EXPECT_FALSE(DrawSVGDocument(image, "<svg", 100, BlackOnWhite(), transform));
    // One document holds each kind of reference: an external entity, a stylesheet instruction and
    // a web link that must go, a fragment and inline data that must stay.
    const std::string sanitized = SanitizeSVGDocument(
        "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><?xml-stylesheet href='a.css'?>"
        "<svg><use href='#g'/><image href='data:image/png;base64,AA'/><a "
        "xlink:href='http://x/'>&x;</a></svg>");
    EXPECT_EQ(sanitized.find("passwd"), std::string::npos);
    EXPECT_EQ(sanitized.find("a.css"), std::string::npos);
    EXPECT_EQ(sanitized.find("http://x/"), std::string::npos);
    // The input has single quotes and the expected text double ones, because the sanitised
    // document is written out anew.
    EXPECT_NE(sanitized.find("href=\"#g\""), std::string::npos);
    EXPECT_NE(sanitized.find("data:image/png"), std::string::npos);
}

// ---- Real glyphs against Qt's own rendering of the same font file --------------------------------

namespace {

// A fixed path of the installed font. The test using it asserts that the font loads, so a machine
// without it fails the test and does not skip it.
const char* const cDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The glyf records of a TrueType file, read through the outline readers.
class TGlyfFont {
public:
    // The file is kept twice: fBytes serves the direct reads of the table directory and offsets,
    // fStream the outline readers, which take a stream.
    explicit TGlyfFont(const std::string& aPath) {
        std::ifstream in(aPath, std::ios::binary);
        fBytes.assign(std::istreambuf_iterator<char>(in), {});
        fStream.WriteBytes(fBytes);
        const uint32_t tables = Word(4);
        for (uint32_t i = 0; i < tables; ++i) {
            // The directory starts at byte 12 with 16 bytes a table: tag, checksum, offset,
            // length. For i = 2 the record is at 44, its offset at 52 and its length at 56.
            const size_t record = 12 + 16 * size_t(i);
            fTables[fBytes.substr(record, 4)] = {Long(record + 8), Long(record + 12)};
        }
        UnitsPerEm = Word(fTables["head"].first + 18);
        // This field of the head table says how loca is stored: 0 for 16-bit entries, otherwise
        // 32-bit ones. Outline needs it to find any glyph.
        fLongLoca = Word(fTables["head"].first + 50) != 0;
    }

    // Loads a glyph on first request and keeps it. The map owns each outline through a pointer, so
    // one handed out earlier stays valid while drawing a composite asks for its members and adds
    // more entries.
    const TOutlineBase* Outline(int32_t aGlyph) {
        auto found = fOutlines.find(aGlyph);
        if (found != fOutlines.end()) return found->second.get();
        const uint32_t loca = fTables["loca"].first, glyf = fTables["glyf"].first;
        // Short entries hold half the byte offset, so a stored 100 means byte 200. A glyph's
        // record ends where the next one starts, which is why entry aGlyph + 1 is read as well.
        const uint32_t start =
            fLongLoca ? Long(loca + 4 * size_t(aGlyph)) : 2 * Word(loca + 2 * size_t(aGlyph));
        const uint32_t end =
            fLongLoca ? Long(loca + 4 * size_t(aGlyph) + 4) : 2 * Word(loca + 2 * size_t(aGlyph) + 2);
        std::unique_ptr<TOutlineBase> outline;
        if (end <= start) {
            // Two equal offsets mean a glyph without an outline, such as a space; there is no
            // record to read a contour count from.
            outline = std::make_unique<TOutlineEmpty>();
        } else if (int16_t(Word(glyf + start)) < 0) {
            // A record opens with its contour count as a signed 16-bit number. 0xFFFF reads as -1,
            // and a negative count marks a composite.
            auto composite = std::make_unique<TOutlineComposite>();
            composite->LoadFromStream(fStream, glyf + start, glyf + end);
            outline = std::move(composite);
        } else {
            auto simple = std::make_unique<TOutlineSimple>();
            simple->LoadFromStream(fStream, glyf + start, glyf + end);
            outline = std::move(simple);
        }
        return (fOutlines[aGlyph] = std::move(outline)).get();
    }
    std::string Table(const std::string& aTag) {
        // A tag the font lacks gets a new entry of {0, 0}, and the result is then an empty string.
        const auto [offset, length] = fTables[aTag];
        return fBytes.substr(offset, length);
    }
    TGlyphOutlineSource Source() {
        // The function holds a pointer to this object, so the font has to outlive every drawing
        // that uses it.
        return [this](int32_t aGlyph) { return Outline(aGlyph); };
    }
    uint32_t UnitsPerEm = 0;

private:
    // Font files are big-endian: bytes 08 00 give 2048. The casts to uint8_t matter where char is
    // signed, as a byte of 0x80 or more would otherwise spread ones over the upper bits.
    uint32_t Word(size_t aAt) const { return uint32_t(uint8_t(fBytes[aAt])) << 8 | uint8_t(fBytes[aAt + 1]); }
    uint32_t Long(size_t aAt) const { return Word(aAt) << 16 | Word(aAt + 2); }
    std::string fBytes;
    foundation::TMemoryStream fStream;
    std::map<std::string, std::pair<uint32_t, uint32_t>> fTables;
    bool fLongLoca = false;
    std::map<int32_t, std::unique_ptr<TOutlineBase>> fOutlines;
};

} // namespace

namespace {

// An em of 72 pixels on a 120 pixel square, with the baseline at row 90, leaves 20 pixels to the
// left of the origin and 30 below it for descenders.
constexpr int cPixels = 72, cSize = 120;
const QPointF cOrigin(20, 90);

// Qt's own rendering of one glyph of the font file, unhinted, black on white.
QImage QtRendering(const QRawFont& aFont, quint32 aGlyph) {
    QImage image = WhiteImage(cSize, cSize);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    QGlyphRun run;
    run.setRawFont(aFont);
    run.setGlyphIndexes({aGlyph});
    // The glyph sits at zero within the run, and drawGlyphRun adds cOrigin, so the baseline falls
    // where OurRendering puts its own.
    run.setPositions({QPointF(0, 0)});
    painter.drawGlyphRun(cOrigin, run);
    return image;
}

// Our rendering of an outline at the same size and place.
QImage OurRendering(const TOutlineBase& aOutline, double aUnitsPerEm, const TGlyphOutlineSource& aSource) {
    QImage image = WhiteImage(cSize, cSize);
    TOutlinePositionScaleTransformData transform;
    transform.Origin = {float(cOrigin.x()), float(cOrigin.y())};
    // For 2048 units per em this is 72 / 2048, about 0.035 pixels a unit, the size Qt gets from a
    // pixel size of 72.
    transform.Scale = cPixels / aUnitsPerEm;
    TPoolBitmapLock lock(BitmapPool(), cSize, cSize);
    aOutline.DrawOnBitmap(lock.Bitmap(), BlackOnWhite(), transform, aSource);
    // The pixels are copied out while the lock is still held; after it the pool may give the
    // bitmap to another drawing.
    CopyBitmapPixels(image, lock.Bitmap(), false);
    return image;
}

// Ink boxes within a pixel; every well-inked pixel of one has ink within a pixel in the other;
// the total coverage within 3 %.
void ExpectSameCoverage(const QImage& aExpected, const QImage& aDrawn, const std::string& aLabel) {
    SCOPED_TRACE(aLabel);
    const TInkBox a = InkBox(aExpected), b = InkBox(aDrawn);
    // Stops here on a blank reference, which would otherwise pass the neighbour check for its own
    // side and leave the ratio at the end without a divisor.
    ASSERT_FALSE(a.Empty());
    EXPECT_LE(std::abs(a.Left - b.Left), 1);
    EXPECT_LE(std::abs(a.Right - b.Right), 1);
    EXPECT_LE(std::abs(a.Top - b.Top), 1);
    EXPECT_LE(std::abs(a.Bottom - b.Bottom), 1);
    long totalA = 0, totalB = 0;
    int misses = 0;
    // The outermost pixels are left out so that the 3 by 3 search below stays inside the image.
    for (int y = 1; y < cSize - 1; ++y)
        for (int x = 1; x < cSize - 1; ++x) {
            totalA += Ink(aExpected, x, y);
            totalB += Ink(aDrawn, x, y);
            // Compared both ways round: the first pair finds ink the drawing lacks, the second ink
            // it has too much of.
            for (auto [one, other] : {std::pair{&aExpected, &aDrawn}, std::pair{&aDrawn, &aExpected}}) {
                if (Ink(*one, x, y) < 160) continue;
                int near = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = std::max(near, Ink(*other, x + dx, y + dy));
                // The limit here is lower than the 160 that made the pixel count. An edge shifted
                // by a fraction of a pixel spreads its ink over two pixels, and that should not be
                // a miss.
                if (near < 96) ++misses;
            }
        }
    EXPECT_EQ(misses, 0);
    EXPECT_NEAR(double(totalB) / double(totalA), 1.0, 0.03);
}

// Returns 0, the glyph shown for missing characters, unless the character maps to exactly one
// glyph; callers assert that the result is not 0.
quint32 GlyphOf(const QRawFont& aFont, char16_t aCharacter) {
    const QList<quint32> indexes = aFont.glyphIndexesForString(QString(QChar(aCharacter)));
    return indexes.size() == 1 ? indexes[0] : 0;
}

} // namespace

TEST(QtCanvasRealGlyphs, DejaVuGlyphsCoverThePixelsQtRendersForThem) {
    EnsureApplication();
    // Hinting is off because the engine's outlines are drawn as stored, and hinted edges would
    // move away from them.
    const QRawFont raw(QString::fromLatin1(cDejaVuSans), cPixels, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    TGlyfFont font(cDejaVuSans);
    ASSERT_EQ(font.UnitsPerEm, 2048u);
    for (const char16_t character : {u'a', u'g', u'\u00e9', u'%'}) {
        const quint32 glyph = GlyphOf(raw, character);
        ASSERT_NE(glyph, 0u);
        const TOutlineBase* outline = font.Outline(int32_t(glyph));
        ASSERT_TRUE(outline->GetHasOutlines());
        // The accented letter is the composite case: its parts are found through the source
        // function, which the plain letters do not need.
        if (character == u'\u00e9') {
            EXPECT_EQ(outline->GlyphType(), TGlyphType::gtComposite);
        }
        ExpectSameCoverage(QtRendering(raw, glyph), OurRendering(*outline, font.UnitsPerEm, font.Source()),
                           std::string(1, char(character)));
    }
}

// CFF glyphs are simple outlines of cubic contours read from the charstrings.
TEST(QtCanvasRealGlyphs, FreeSansCFFGlyphsCoverThePixelsQtRendersForThem) {
    EnsureApplication();
    const char* const path = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
    const QRawFont raw(QString::fromLatin1(path), cPixels, QFont::PreferNoHinting);
    ASSERT_TRUE(raw.isValid());
    // Used here only for the table directory and the units per em. Outline is not called, as the
    // contours come from the CFF table.
    TGlyfFont file(path);
    TTableCFF cff;
    foundation::TMemoryStream stream(file.Table("CFF "));
    cff.LoadFromStream(stream);
    for (const char16_t character : {u'a', u'g', u'&', u'O'}) {
        const quint32 glyph = GlyphOf(raw, character);
        ASSERT_NE(glyph, 0u);
        // A new layer for each character, so the pen's contours do not add to those of the one
        // before.
        TBaseGlyphLayer layer;
        cff.GetGlyphOutlines(glyph, nullptr, TGlyphLayerPen(layer));
        ASSERT_NE(layer.GetOutlineSimple(), nullptr);
        EXPECT_EQ(layer.GetOutlineSimple()->Contour(0).BezierCurve(), bcCubicCFF);
        // The source function is left empty because a simple outline has no members to look up.
        ExpectSameCoverage(QtRendering(raw, glyph), OurRendering(*layer.Outline(), file.UnitsPerEm, {}),
                           std::string(1, char(character)));
    }
}

// ---- Glyph runs -------------------------------------------------------------------------------

namespace {

// A font of units per em 1000 whose glyphs are boxes (0, 0)..(width, height) unless set otherwise.
class TRunFont {
public:
    TRunFont() {
        Font.GlobalMetrics().fUnitsPerEm = 1000;
        Font.AddGlyph(TGlyphType::gtEmpty); // .notdef
    }
    // A width of 0 leaves the outline without contours, which the tests use for a space and for a
    // glyph that shows only its colour layers. The advance is set in either case.
    TGlyphContainer& AddBox(int aWidth, int aHeight, int aAdvance) {
        TGlyphContainer& glyph = Font.AddGlyph(TGlyphType::gtSimple);
        glyph.SetOTType(gotBase);
        TGlyphLayerMaster* layer = glyph.Layers().DefaultMaster();
        layer->Metrics().InitMetrics(0, aAdvance);
        if (aWidth > 0) layer->GetOutlineSimple()->AddContour(Rectangle(0, 0, aWidth, aHeight));
        return glyph;
    }
    TFontContainer Font;
};

// Left and Base are in pixels of the image, not font units, and replace whatever position AddGlyph
// gave the glyph.
TGlyphPositioning* Place(TGlyphRun& aRun, TGlyphContainer& aGlyph, double aLeft, double aBase) {
    TGlyphPositioning* glyph = aRun.AddGlyph(&aGlyph, nullptr, -1, false);
    glyph->Left = aLeft;
    glyph->Base = aBase;
    return glyph;
}

TOutlineDrawOptions RunOptions() {
    TOutlineDrawOptions options = BlackOnWhite();
    return options;
}

} // namespace

TEST(QtCanvasGlyphRun, DrawsEveryGlyphAtItsPosition) {
    TRunFont font;
    TGlyphContainer& box = font.AddBox(200, 300, 250);
    TGlyphRun run(&font.Font);
    // Scale 0.1: a box is 20 by 30 pixels.
    Place(run, box, 10, 50);
    Place(run, box, 40, 60);
    Place(run, box, 75, 45);
    QImage image = WhiteImage(120, 80);
    TGlyphRunColors colors;
    EXPECT_EQ(DrawGlyphRun(image, run, nullptr, {}, 0.1, RunOptions(), colors), 3);
    // Each top is the glyph's base less the 30 pixels of its height: 50 gives 20, 60 gives 30 and
    // 45 gives 15.
    const struct { int Left, Top; } expected[] = {{10, 20}, {40, 30}, {75, 15}};
    const TInkBox whole = InkBox(image);
    EXPECT_EQ(whole.Left, 10);
    EXPECT_EQ(whole.Right, 94);
    for (const auto& e : expected) {
        // The window opens 3 pixels before the glyph and is 26 wide, so ink should run from 3 to
        // 22 and no neighbouring box comes into view.
        const TInkBox box = InkBoxIn(image, QRect(e.Left - 3, 0, 26, 80));
        EXPECT_EQ(box.Left, 3) << e.Left;
        EXPECT_EQ(box.Right, 22) << e.Left;
        EXPECT_EQ(box.Top, e.Top) << e.Left;
        EXPECT_EQ(box.Bottom, e.Top + 29) << e.Left;
    }
    QImage none;
    EXPECT_EQ(DrawGlyphRun(none, run, nullptr, {}, 0.1, RunOptions(), colors), 0);
}

TEST(QtCanvasGlyphRun, ColoursFollowSelectionThenTypeUnlessFillIsKept) {
    TRunFont font;
    TGlyphContainer& box = font.AddBox(100, 100, 100);
    TGlyphRun run(&font.Font);
    TGlyphPositioning* first = Place(run, box, 0, 20);
    Place(run, box, 20, 20);
    TGlyphPositioningList selected{first};
    TGlyphRunColors colors;
    colors.KeepFillColor = false;
    colors.ColorByType = true;
    colors.BaseColor = 0xFF0000FF;
    // Draws the run afresh for every question, always with the first glyph selected, and drops the
    // alpha byte. Column 5 is the selected glyph and column 25 the other.
    auto colourAt = [&](const TGlyphRunColors& aColors, int aX) {
        QImage image = WhiteImage(40, 20);
        DrawGlyphRun(image, run, &selected, {}, 0.1, RunOptions(), aColors);
        return image.pixel(aX, 15) & 0xFFFFFF;
    };
    EXPECT_EQ(colourAt(colors, 5), 0xFF0000u);  // selected wins over the type colour
    EXPECT_EQ(colourAt(colors, 25), 0x0000FFu); // a base glyph
    colors.ColorByType = false;
    colors.NormalColor = 0xFF00FF00;
    EXPECT_EQ(colourAt(colors, 25), 0x00FF00u);
    colors.KeepFillColor = true;
    // Keeping the fill colour overrides the selection too: the selected glyph turns from red to
    // the black of the options.
    EXPECT_EQ(colourAt(colors, 5), 0x000000u);
}

TEST(QtCanvasGlyphRun, UnderlinedSpaceKeepsItsBarOverItsAdvance) {
    TRunFont font;
    TGlyphContainer& space = font.AddBox(0, 0, 300);
    // The outline is replaced by an empty one, so the bar is the only ink the image can have.
    space.Layers().DefaultMaster()->CreateOutlineEmpty();
    font.Font.DefaultMetrics().f_unds = 50;
    font.Font.DefaultMetrics().f_undo = -100;
    TGlyphRun run(&font.Font);
    run.Underline = true;
    Place(run, space, 10, 30);
    QImage image = WhiteImage(60, 50);
    EXPECT_EQ(DrawGlyphRun(image, run, nullptr, {}, 0.1, RunOptions(), {}), 1);
    const TInkBox bar = InkBox(image);
    // The advance of 300 units makes the bar 30 pixels long, columns 10 to 39. An offset of -100
    // puts its top 10 pixels below the baseline at 30, and a size of 50 makes it 5 rows high.
    EXPECT_EQ(bar.Left, 10);
    EXPECT_EQ(bar.Right, 39);
    EXPECT_EQ(bar.Top, 40);
    EXPECT_EQ(bar.Bottom, 44);
}

TEST(QtCanvasGlyphRun, CompositeAndColourGlyphsDrawThroughTheirLayers) {
    TRunFont font;
    TGlyphContainer& box = font.AddBox(100, 100, 100);
    // A composite of the box twice, the second 200 units to the right.
    TGlyphContainer& pair = font.Font.AddGlyph(TGlyphType::gtComposite);
    pair.Layers().DefaultMaster()->Metrics().InitMetrics(0, 300);
    TOutlineComposite& composite = pair.Layers().DefaultMaster()->CreateOutlineComposite();
    composite.Members().Add().GlyphIndexOrg = box.GlyphIndex();
    TCompositeMember& moved = composite.Members().Add();
    moved.GlyphIndexOrg = box.GlyphIndex();
    moved.offsetX = 200;
    // A colour glyph: the box in entry 1 of palette 0 and, over it, the composite in entry 0.
    TGlyphContainer& colour = font.AddBox(0, 0, 300);
    TFontPalette& palette = font.Font.Palettes().Add();
    palette.Add(0xFF00FF00);
    palette.Add(0xFFFF0000);
    // Layers are painted in the order they are added: the red box first, then the green composite,
    // which covers it. Swapped, pixel (45, 15) would be red.
    colour.ColorGlyphs().Add(&box, 1);
    colour.ColorGlyphs().Add(&pair, 0);

    TGlyphRun run(&font.Font);
    Place(run, pair, 0, 20);
    Place(run, colour, 40, 20);
    TOutlineDrawOptions options = RunOptions();
    options.GlyphDrawMode = TGlyphDrawMode::gdmColorIfAvailable;
    QImage image = WhiteImage(80, 25);
    EXPECT_EQ(DrawGlyphRun(image, run, nullptr, {}, 0.1, options, {}), 2);
    // The composite glyph has no colour layers, so even in colour mode it falls back to its black
    // outline, with squares at columns 0 to 9 and 20 to 29.
    EXPECT_EQ(image.pixel(5, 15) & 0xFFFFFF, 0x000000u); // the monochrome composite's members
    EXPECT_EQ(image.pixel(25, 15) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(image.pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(45, 15) & 0xFFFFFF, 0x00FF00u); // the composite layer lies over the box
    EXPECT_EQ(image.pixel(65, 15) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(image.pixel(55, 15) & 0xFFFFFF, 0xFFFFFFu);

    // Without a valid palette a colour glyph draws nothing.
    options.Palette4567 = 3;
    QImage plain = WhiteImage(80, 25);
    DrawGlyphRun(plain, run, nullptr, {}, 0.1, options, {});
    // Only the colour glyph's half is examined, since the plain composite on the left does not
    // depend on a palette.
    EXPECT_TRUE(InkBoxIn(plain, QRect(40, 0, 40, 25)).Empty());
}

TEST(QtCanvasGlyphRun, LongRunStopsAfterTwoHundredGlyphsOnceASecondHasPassed) {
    TRunFont font;
    TGlyphContainer& box = font.AddBox(100, 100, 100);
    TGlyphRun run(&font.Font);
    // Three rows of 100 glyphs, a pixel apart, each glyph 10 pixels square.
    for (int i = 0; i < 300; ++i)
        Place(run, box, i % 100, 10 + i / 100 * 10);
    uint64_t now = 0;
    // Every reading of the clock advances it by 20 ms: past 200 glyphs, the 51st check is late.
    SetGlyphRunTickSource([&now] { return now += 20; });
    QImage image = WhiteImage(120, 30);
    const int count = DrawGlyphRun(image, run, nullptr, {}, 0.1, RunOptions(), {});
    // The clock function refers to the local variable now, so it has to be taken out before this
    // test returns.
    SetGlyphRunTickSource(nullptr);
    // Fifty checks after the start make exactly 1000 ms, which is not yet late; the 51st makes
    // 1020. With the first 200 glyphs unchecked, that gives 200 + 51.
    EXPECT_EQ(count, 251);
    EXPECT_GT(Ink(image, 5, 25), 0);
    // The last glyph drawn has index 250, placed at column 50 of the third row, so its ink ends at
    // column 59.
    EXPECT_GT(Ink(image, 59, 25), 0);
    EXPECT_TRUE(InkBoxIn(image, QRect(60, 20, 60, 10)).Empty()) << "glyphs after the stop were drawn";
    EXPECT_GT(Ink(image, 105, 15), 0);
}

TEST(QtCanvasDrawing, WindowCanvasBackgroundSplitsForTheLayerTagAndStretchFillsTheRectangle) {
    TOutlineDrawOptions options = BlackOnWhite();
    options.BackgroundColor = 0x20FF0000; // the alpha byte is dropped
    options.IncludeLayerTag = true;
    options.LayerTagColor = 0xFF0000FF;
    QImage canvas = WhiteImage(10, 4);
    {
        QPainter painter(&canvas);
        FillBackgroundVCL(painter, options);
        // The second call asks for green but with the fill switched off, so the colours of the
        // first call have to remain.
        options.FillBackground = false;
        options.BackgroundColor = 0xFF00FF00;
        FillBackgroundVCL(painter, options);
    }
    // The 10 pixel width is split in the middle: columns 0 to 4 take the background, 5 to 9 the
    // tag colour.
    EXPECT_EQ(canvas.pixel(4, 2), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(5, 2), qRgb(0, 0, 255));

    QImage small = WhiteImage(2, 2);
    small.setPixel(0, 0, qRgb(0, 0, 0));
    QImage target = WhiteImage(20, 20);
    {
        QPainter painter(&target);
        // The corners are left, top, right, bottom, so each source pixel becomes 5 by 5 and the
        // black one covers 10 to 14. The check allows 15 for smoothing at the edge.
        StretchBitmapToCanvas(painter, {10, 10, 20, 20}, small);
        // A rectangle without width paints nothing; ink from it would move the box's left edge to
        // 0.
        StretchBitmapToCanvas(painter, {0, 0, 0, 5}, small);
    }
    EXPECT_EQ(InkBox(target, 128).Left, 10);
    EXPECT_EQ(InkBox(target, 128).Top, 10);
    EXPECT_LE(InkBox(target, 128).Right, 15);
    EXPECT_EQ(Ink(target, 18, 18), 0);
}

TEST(QtCanvasDrawing, LayerDrawsItsOutlineThroughThePool) {
    TBaseGlyphLayer layer;
    layer.CreateOutlineSimple().AddContour(Rectangle(2, 2, 8, 8));
    QImage image = WhiteImage(10, 10);
    DrawLayerVCL(image, layer, nullptr, BlackOnWhite(), BottomLeft(10));
    // The square spans 2 to 8 units in an image 10 high, so its rows are 10 - 8 = 2 to 7, the same
    // as its columns.
    const TInkBox box = InkBox(image, 128);
    EXPECT_EQ(box.Left, 2);
    EXPECT_EQ(box.Right, 7);
    EXPECT_EQ(box.Top, 2);
    EXPECT_EQ(box.Bottom, 7);
}

TEST(QtCanvasGlyphRun, SVGGlyphsDrawTheirDocumentAtTheGlyphOrigin) {
    EnsureApplication();
    TRunFont font;
    // The glyph has both an outline and a document, at different places, so the position of the
    // ink tells which one was drawn.
    TGlyphContainer& glyph = font.AddBox(100, 100, 200);
    glyph.ColorSVGDocument.WriteBytes("<svg xmlns='http://www.w3.org/2000/svg'><rect x='100' y='-200' "
                                      "width='300' height='100' fill='#00f'/></svg>");
    TGlyphRun run(&font.Font);
    Place(run, glyph, 10, 40);
    TOutlineDrawOptions options = RunOptions();
    options.GlyphDrawMode = TGlyphDrawMode::gdmColorIfAvailable;
    QImage image = WhiteImage(60, 50);
    EXPECT_EQ(DrawGlyphRun(image, run, nullptr, {}, 0.1, options, {}), 1);
    // Document units at scale 0.1, y downwards from the baseline: x 20..49, y 20..29; the box
    // outline is not drawn.
    const TInkBox box = InkBox(image, 128);
    EXPECT_EQ(box.Left, 20);
    EXPECT_EQ(box.Right, 49);
    EXPECT_EQ(box.Top, 20);
    EXPECT_EQ(box.Bottom, 29);
    EXPECT_EQ(image.pixel(30, 25) & 0xFFFFFF, 0x0000FFu);
    options.GlyphDrawMode = TGlyphDrawMode::gdmMonochrome;
    QImage plain = WhiteImage(60, 50);
    DrawGlyphRun(plain, run, nullptr, {}, 0.1, options, {});
    // In monochrome mode the document is passed over and the outline box starts at the glyph's own
    // left edge, 10, where the document's rectangle began at 20.
    EXPECT_EQ(InkBox(plain, 128).Left, 10);
}
