// The boolean operations against booleanOperations (Debian's python3-booleanoperations): random
// polygon and curve pairs from a fixed seed, and the overlapping glyphs of real fonts. The
// reference areas come from data/make_boolean_cases.py, run here; a missing peer fails.
#include "fontengine/geometry/contoursmsi.h"

#include "fontengine/geometry/tests/msitestsupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

using namespace fontengine;
using namespace geometrytest;

namespace {

// The arguments are pasted into a shell command line, so spaces separate them. Only standard
// output is collected. A pipe that can't be opened and a script that exits with an error both give
// an empty string, and partial output is dropped, which lets callers test for emptiness alone.
std::string RunScript(const std::string& aArguments) {
    const std::string command =
        "/usr/bin/python3 " + std::string(CORVANE_TEST_DATA) + "/make_boolean_cases.py " + aArguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[65536];
    size_t n;
    // Reading until fread returns 0 drains the pipe before pclose. Closing earlier could break the
    // script's writes and turn a good run into a failed one.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return status == 0 ? out : std::string();
}

// "x,y,on x,y,on / x,y,on ..." into contours, appended to aOut.
void ParseContours(std::istringstream& aIn, std::vector<std::unique_ptr<TContour>>& aOut,
                   std::string& aWord) {
    // Contours are always built as quadratic. The word that ends the list has already been taken
    // from the stream and stays in aWord, so the caller carries on right behind it.
    auto contour = std::make_unique<TContour>(bcQuadraticTTF);
    while (aIn >> aWord) {
        if (aWord == "/") {
            aOut.push_back(std::move(contour));
            contour = std::make_unique<TContour>(bcQuadraticTTF);
            continue;
        }
        double x, y;
        int on;
        // A word that isn't a full triple is the end marker, such as "B" or "|".
        if (sscanf(aWord.c_str(), "%lf,%lf,%d", &x, &y, &on) != 3) break;
        contour->AddNewPointDouble(x, y, on != 0);
    }
    // No "/" follows the last contour, so it is added here. An empty list adds nothing.
    if (contour->Count() > 0) aOut.push_back(std::move(contour));
}

// Winding number at a location of flattened contours, clockwise positive.
int Winding(const std::vector<const TContour*>& aContours, const TCoordinatePoint& aAt) {
    int w = 0;
    for (const TContour* c : aContours) {
        std::vector<TCoordinatePoint> poly;
        const int n = c->Count();
        for (int i = 0; i < n; ++i) {
            const auto& p = c->Get(i);
            if (p.OnCurve) {
                poly.push_back(p.Coordinate);
                continue;
            }
            // Adding n before subtracting 1 keeps the index from going negative at i = 0.
            const auto& a = c->Get((i + n - 1) % n);
            const auto& b = c->Get((i + 1) % n);
            // Two neighbouring off-curve points imply an on-curve point halfway between them,
            // which serves as the start or end of this quadratic piece.
            const TCoordinatePoint s = a.OnCurve ? a.Coordinate : MidPoint(a.Coordinate, p.Coordinate);
            const TCoordinatePoint e = b.OnCurve ? b.Coordinate : MidPoint(b.Coordinate, p.Coordinate);
            // Only the 63 inner locations are added. The start is already in poly or comes in with
            // the on-curve point before it, and an on-curve end is added on its own turn.
            for (int k = 1; k < 64; ++k) {
                const double t = k / 64.0;
                poly.push_back({(1 - t) * (1 - t) * s.X + 2 * t * (1 - t) * p.Coordinate.X + t * t * e.X,
                                (1 - t) * (1 - t) * s.Y + 2 * t * (1 - t) * p.Coordinate.Y + t * t * e.Y});
            }
            // An implied end point has no turn of its own in the loop, so it must be added here.
            if (!b.OnCurve) poly.push_back(e);
        }
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto& a = poly[i];
            const auto& b = poly[(i + 1) % poly.size()];
            // An edge counts only if one end is at or below the location and the other above it. A
            // vertex exactly at that height is thus not counted twice, and horizontal edges drop
            // out before the division by b.Y - a.Y.
            if ((a.Y <= aAt.Y) == (b.Y <= aAt.Y)) continue;
            const double x = a.X + (aAt.Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
            // The ray runs towards larger x. For the square (0,0) (0,10) (10,10) (10,0) and the
            // location (5,5), only the right edge lies ahead. It runs downwards, so the result is
            // 1.
            if (x > aAt.X) w += b.Y > a.Y ? -1 : 1;
        }
    }
    return w;
}

// Failed counts misses against booleanOperations, FailedExact those that miss the exact area as
// well. A raised operation is also a failure. The font checks leave FailedExact and the winding
// counts at zero.
struct TTally {
    int Cases = 0, Failed = 0, FailedExact = 0, Raised = 0, Samples = 0, WrongWinding = 0;
    double WorstRelative = 0;
};

// A case agrees within 0.1 % of the reference area, or within 2 units² (slivers, where a relative
// bound is too tight): the figures printed below count by this rule.
bool Agrees(double aOurs, double aReference, TTally& aTally) {
    // The floor of 1 avoids dividing by a zero reference. Ours 1001.5 against 1000 is 0.15 % off,
    // yet passes because it differs by only 1.5 units². WorstRelative records such accepted cases
    // too, so the printed worst can exceed 0.1 % with no failure.
    const double relative = std::fabs(aOurs - aReference) / std::max(aReference, 1.0);
    aTally.WorstRelative = std::max(aTally.WorstRelative, relative);
    return relative <= 0.001 || std::fabs(aOurs - aReference) <= 2;
}

// Runs one operation; false when the engine raised (the caller keeps nothing).
bool Operate(const std::vector<std::unique_ptr<TContour>>& aContours, TMSIOperation aOperation,
             TOutlineContours& aOut) {
    // Both operands go in as one flat list with no mark of where the second begins. Cloning leaves
    // the caller's contours as they were for the next operation and the later checks.
    TOutlineContours source;
    for (const auto& c : aContours)
        source.Add(c->Clone());
    TContourMSIManager manager(0);
    try {
        manager.OverlapAdd(source, aOperation);
    } catch (const EContoursMSIException&) {
        return false;
    }
    // The manager ends with this function, so its result is handed over first. After a raise aOut
    // is left untouched.
    aOut.Assign(manager.OutlineContours);
    return true;
}

// Tests the result at 20 random locations against what the inputs say there. The winding must be
// exactly 1 or 0, so a leftover overlap (2) or a reversed contour (-1) is wrong even where the ink
// looks right. aA must not be empty. The generator is passed by reference, so successive calls
// draw different locations.
void CheckWinding(const std::vector<std::unique_ptr<TContour>>& aA,
                  const std::vector<std::unique_ptr<TContour>>& aB, TMSIOperation aOperation,
                  const TOutlineContours& aResult, std::mt19937& aRandom, TTally& aTally) {
    TDoubleRect box = aA[0]->CalculateBoundingBoxOn();
    std::vector<const TContour*> a, b, r;
    for (const auto& c : aA) {
        a.push_back(c.get());
        box = UnionDoubleRect(box, c->CalculateFullBoundingBox());
    }
    for (const auto& c : aB) {
        b.push_back(c.get());
        box = UnionDoubleRect(box, c->CalculateFullBoundingBox());
    }
    for (int i = 0; i < aResult.Count(); ++i)
        r.push_back(&aResult.Get(i));
    // The distribution needs its lower limit first, so this relies on Top being the smaller y.
    std::uniform_real_distribution<double> x(box.Left, box.Right), y(box.Top, box.Bottom);
    for (int s = 0; s < 20; ++s) {
        // The offsets can push a location just past the box. That is still a valid sample, since
        // the inputs have winding 0 there and the result must too.
        const TCoordinatePoint at{x(aRandom) + 0.37, y(aRandom) + 0.29};
        const bool inA = Winding(a, at) != 0, inB = Winding(b, at) != 0;
        const bool want = aOperation == opUnion          ? inA || inB
                          : aOperation == opIntersection ? inA && inB
                                                         : inA != inB;
        const int w = Winding(r, at);
        ++aTally.Samples;
        if (w != (want ? 1 : 0)) ++aTally.WrongWinding;
    }
}

} // namespace

TEST(ContoursMSIPeer, RandomPairsAgreeWithBooleanOperations) {
    const std::string table = RunScript("random 48 2000 1000");
    ASSERT_FALSE(table.empty()) << "make_boolean_cases.py (python3-booleanoperations) failed";
    std::istringstream lines(table);
    std::string line;
    // The first index is 1 for "curve" and 0 for any other kind, the second is the operation. The
    // same number op also picks the enum value, the script's column and the printed name, so those
    // orders must stay in step.
    TTally tally[2][3];
    std::mt19937 random(48);
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word, kind;
        in >> word >> kind >> word; // case <kind> A
        std::vector<std::unique_ptr<TContour>> a, b;
        ParseContours(in, a, word); // stops at "B"
        ParseContours(in, b, word); // stops at "|"
        double reference[3], exact[3];
        in >> reference[0] >> reference[1] >> reference[2] >> word >> exact[0] >> exact[1] >> exact[2];
        std::vector<std::unique_ptr<TContour>> both;
        for (const auto& c : a)
            both.push_back(c->Clone());
        for (const auto& c : b)
            both.push_back(c->Clone());
        for (int op = 0; op < 3; ++op) {
            TTally& t = tally[kind == "curve"][op];
            ++t.Cases;
            TOutlineContours out;
            if (!Operate(both, TMSIOperation(op), out)) {
                // A raise counts against both measures and skips the winding samples, as there is
                // no result to probe.
                ++t.Raised;
                ++t.Failed;
                ++t.FailedExact;
                continue;
            }
            // Takes the WorstRelative updates of the extra comparisons, so that the printed worst
            // figure covers booleanOperations only.
            TTally unused;
            if (!Agrees(OutlineArea(out), reference[op], unused) &&
                !Agrees(OutlineArea(out), exact[op], unused))
                ++t.FailedExact;
            if (!Agrees(OutlineArea(out), reference[op], t)) {
                // Failed is tested before it is raised, so details are printed only among the
                // first three misses of a kind and operation, and only if the exact area is missed
                // too.
                if (t.Failed < 3 && !Agrees(OutlineArea(out), exact[op], unused))
                    printf("%s: ours %.3f, booleanOperations %.3f, exact %.3f: %.300s\n", kind.c_str(),
                           OutlineArea(out), reference[op], exact[op], line.c_str());
                ++t.Failed;
            }
            CheckWinding(a, b, TMSIOperation(op), out, random, t);
        }
    }
    const char* names[3] = {"union", "intersection", "exclusion"};
    for (int kind = 0; kind < 2; ++kind)
        for (int op = 0; op < 3; ++op) {
            const TTally& t = tally[kind][op];
            printf("%s %s: %d cases, %d outside 0.1%% or 2 units² of booleanOperations (%d raised), worst "
                   "%.4f%%; "
                   "%d also outside 0.1%% or 2 units² of the exact area; winding wrong at %d of %d samples\n",
                   kind ? "curve" : "polygon", names[op], t.Cases, t.Failed, t.Raised, t.WorstRelative * 100,
                   t.FailedExact, t.WrongWinding, t.Samples);
            EXPECT_GT(t.Cases, 900);
            // Every case agrees with the exact area, and every polygon case with booleanOperations.
            // booleanOperations fits curves to its flattened answer again, which costs it up to 0.7 %
            // of a small region's area, and more on slivers: some curve cases miss it, never the exact
            // area.
            EXPECT_EQ(t.FailedExact, 0) << names[op];
            if (kind == 0)
                EXPECT_EQ(t.Failed, 0) << names[op];
            else
                EXPECT_LE(t.Failed, t.Cases * 3 / 100) << names[op];
            // Each operation that returns adds 20 samples, so 1000 cases give 20000 and allow 40
            // wrong ones.
            EXPECT_LE(t.WrongWinding, t.Samples / 500) << names[op];
        }
}

namespace {

// Winding fill makes overlapping contours of the same direction solid, so a glyph before the union
// can be compared with its merged outline.
QPainterPath PathOf(const std::vector<const TContour*>& aContours) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const TContour* c : aContours) {
        const int n = c->Count();
        int start = -1;
        // The path has to begin at a point on the curve. A contour that has none is left out of
        // the picture.
        for (int i = 0; i < n && start < 0; ++i)
            if (c->Get(i).OnCurve) start = i;
        if (start < 0) continue;
        auto at = [&](int i) -> const TTrueTypePoint& { return c->Get((start + i) % n); };
        path.moveTo(at(0).Coordinate.X, at(0).Coordinate.Y);
        // Running up to n, which wraps to the start, draws the closing piece too. With on, off,
        // on, off, the last step is i = 3, whose curve ends at the start point.
        for (int i = 1; i <= n; ++i) {
            const TTrueTypePoint& p = at(i);
            if (p.OnCurve) {
                path.lineTo(p.Coordinate.X, p.Coordinate.Y);
                continue;
            }
            const TTrueTypePoint& q = at(i + 1);
            const TCoordinatePoint end = q.OnCurve ? q.Coordinate : MidPoint(p.Coordinate, q.Coordinate);
            path.quadTo(p.Coordinate.X, p.Coordinate.Y, end.X, end.Y);
            // The curve has already reached this on-curve point, so it is skipped. After an
            // implied midpoint nothing is skipped, because the next off-curve point still needs
            // its own curve.
            if (q.OnCurve) ++i;
        }
        path.closeSubpath();
    }
    return path;
}

// The box's longer side fills aSize pixels, with a margin of 2 all round. Points pass through the
// transforms in reverse order of the calls: shift to the origin, scale with y flipped, then move
// into the image. For a box of 1000 by 700 at size 96 the scale is 0.096, and the corner with the
// largest x and y lands at (98, 30.8).
QImage Rasterise(const QPainterPath& aPath, const QRectF& aBox, int aSize) {
    QImage image(aSize + 4, aSize + 4, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = aSize / std::max(aBox.width(), aBox.height());
    painter.translate(2, aSize + 2);
    painter.scale(scale, -scale);
    painter.translate(-aBox.left(), -aBox.top());
    painter.fillPath(aPath, Qt::white);
    return image;
}

// Pixels whose coverage changes by more than a quarter although they are fully inside or outside
// in both pictures: ink that moved by more than a pixel's edge.
int InkChanges(const std::vector<const TContour*>& aBefore, const std::vector<const TContour*>& aAfter) {
    const QPainterPath before = PathOf(aBefore), after = PathOf(aAfter);
    const QRectF box = before.boundingRect();
    if (box.width() <= 0 || box.height() <= 0) return 0;
    // Both pictures use the box of the outline before the operation. With a box each, a result of
    // another size would be scaled differently and pixels would no longer correspond.
    const QImage a = Rasterise(before, box, 96), b = Rasterise(after, box, 96);
    // Grey values between 0 and 255 come from antialiasing, so a pixel with one in its 3 by 3
    // neighbourhood lies near an outline. Neighbours beyond the image are skipped.
    auto edge = [](const QImage& i, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= i.width() || yy >= i.height()) continue;
                const int v = i.constScanLine(yy)[xx];
                if (v > 0 && v < 255) return true;
            }
        return false;
    };
    int changes = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int va = a.constScanLine(y)[x], vb = b.constScanLine(y)[x];
            // The neighbourhood includes the pixel itself, so what remains is plain 0 or 255 in
            // both pictures, and a counted change is a full flip.
            if (std::abs(va - vb) > 64 && !edge(a, x, y) && !edge(b, x, y)) ++changes;
        }
    return changes;
}

void CheckFont(const std::string& aArguments, int aMinimumGlyphs) {
    const std::string table = RunScript(aArguments);
    // ASSERT_FALSE returns from this function only, which is why it has to return void.
    ASSERT_FALSE(table.empty()) << "make_boolean_cases.py " << aArguments << " failed";
    std::istringstream lines(table);
    std::string line;
    TTally t;
    int inkChanged = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string word, name;
        in >> word >> name;
        std::vector<std::unique_ptr<TContour>> contours;
        ParseContours(in, contours, word);
        double reference = 0;
        in >> reference;
        ++t.Cases;
        TOutlineContours out;
        if (!Operate(contours, opUnion, out)) {
            printf("%s: the engine raised\n", name.c_str());
            ++t.Raised;
            ++t.Failed;
            continue;
        }
        if (!Agrees(OutlineArea(out), reference, t)) {
            printf("%s: ours %.2f, booleanOperations %.2f\n", name.c_str(), OutlineArea(out), reference);
            ++t.Failed;
        }
        // These are borrowed pointers into contours and out, good for this pass of the loop only.
        std::vector<const TContour*> before, after;
        for (const auto& c : contours)
            before.push_back(c.get());
        for (int i = 0; i < out.Count(); ++i)
            after.push_back(&out.Get(i));
        if (InkChanges(before, after) > 0) {
            printf("%s: ink changed\n", name.c_str());
            ++inkChanged;
        }
    }
    printf("%s: ink changed beyond a pixel's edge in %d of %d glyphs (96 px)\n", aArguments.c_str(),
           inkChanged, t.Cases);
    // The division is whole-number: 250 glyphs allow 2 changes, and fewer than 100 allow none. The
    // limit on Failed below works the same way.
    EXPECT_LE(inkChanged, t.Cases / 100);
    printf("%s: %d overlapping glyphs, %d outside 0.1%% or 2 units² (%d raised), worst %.4f%%\n",
           aArguments.c_str(), t.Cases, t.Failed, t.Raised, t.WorstRelative * 100);
    EXPECT_GE(t.Cases, aMinimumGlyphs);
    EXPECT_LE(t.Failed, t.Cases / 100);
}

} // namespace

TEST(ContoursMSIPeer, DejaVuCompositesAgreeWithBooleanOperations) {
    CheckFont("font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 50);
}

TEST(ContoursMSIPeer, VariableFontBoldInstanceAgreesWithBooleanOperations) {
    // With at least 500 glyphs demanded, at least 5 may miss the area or change ink before the
    // test fails.
    CheckFont("font /usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf wght=700", 500);
}
