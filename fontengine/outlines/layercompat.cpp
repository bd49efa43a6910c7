// Bringing a layer into the structure of a main layer so that the two interpolate: members in the
// main's order, contours in its order with its start points and directions, and one curve
// flavour with the same segments in every compatible layer.
#include "fontengine/outlines/glyphlayers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fontengine {

namespace {

// Only the two offsets count here, so members that differ in other ways but share an offset are at
// distance 0.
double OffsetDistance(const TCompositeMember& a, const TCompositeMember& b) {
    return std::hypot(a.offsetX - b.offsetX, a.offsetY - b.offsetY);
}

// Works in two passes: the first settles glyph order and count, the second pairs repeated glyphs
// by offset. The second reads positions 0 to n - 1 of both lists, so it needs the first to have
// filled them with the main's glyphs.
void MatchComponents(const TCompositeGlyph& aMain, TCompositeGlyph& aLayer) {
    const int n = aMain.Count();
    // Order and presence: each of the main's members finds its glyph at its own position.
    for (int i = 0; i < n; ++i) {
        const int32_t glyph = aMain.Get(i).GlyphIndexOrg;
        int found = -1;
        for (int p = i; p < aLayer.Count() && found < 0; ++p) {
            if (aLayer.Get(p).GlyphIndexOrg != glyph) continue;
            // A member already standing where the main has the same glyph is kept for that
            // position. With main A B B and layer A C B, position 1 passes over the B at 2 and
            // gets a copy of the main's B, giving A B C B; position 2 then takes the B now at 3,
            // and the leftover C is cut from the end.
            const bool inPlace = p != i && p < n && aMain.Get(p).GlyphIndexOrg == aLayer.Get(p).GlyphIndexOrg;
            if (!inPlace) found = p;
        }
        if (found >= 0)
            aLayer.ChangeGlyphOrder(found, i);
        else
            aLayer.Insert(i, aMain.Get(i));
    }
    while (aLayer.Count() > n)
        aLayer.Delete(aLayer.Count() - 1);
    // Members of one glyph pair up by their offsets: a member far from its partner that lies
    // near another's moves over.
    for (int i = 0; i < n; ++i) {
        int best = -1;
        double bestScore = -1;
        for (int j = i + 1; j < n; ++j) {
            if (aMain.Get(j).GlyphIndexOrg != aMain.Get(i).GlyphIndexOrg) continue;
            const double d = OffsetDistance(aMain.Get(i), aLayer.Get(i));
            const double e = OffsetDistance(aMain.Get(i), aLayer.Get(j));
            const double f = OffsetDistance(aMain.Get(j), aLayer.Get(i));
            // A move needs d to exceed twice both crossed distances. With main offsets x = 0 and
            // 100 and layer offsets 100 and 0, d is 100 while e and f are 0, so the order changes;
            // with layer offsets 10 and 100, d is 10 and e is 100, so it stays.
            if (d > 2 * e && d > 2 * f && e + f > bestScore) {
                best = j;
                bestScore = e + f;
            }
        }
        if (best >= 0) aLayer.ChangeGlyphOrder(best, i);
    }
}

TCoordinatePoint MidPointOf(const TCoordinatePoint& a, const TCoordinatePoint& b) {
    return {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
}

// Settles the positions from the front, and a lower score means a better match. Contours are only
// reordered, restarted or reversed, so a layer with more or fewer contours than the main keeps its
// count.
void MatchContours(const TOutlineContours& aMain, TOutlineContours& aLayer) {
    const int m = aMain.Count();
    for (int i = 0; i < m && i < aLayer.Count(); ++i) {
        // A contour that has left a position never comes back to it: on the scores alone two
        // contours could take each other's place without end.
        std::vector<const TContour*> left;
        // Each round either swaps another contour into position i and compares again, or settles
        // the position and leaves. A swap adds one contour to the list of those barred from
        // returning, so the rounds run out at the latest when no candidate remains.
        for (;;) {
            const TContour& mi = aMain.Get(i);
            const TComparedContours a = mi.CompareEx(aLayer.Get(i));
            TComparedContours chosen = a;
            int best = -1;
            double bestScore = -1;
            for (int j = i + 1; j < aLayer.Count(); ++j) {
                const TContour& tj = aLayer.Get(j);
                // Contours are recognised by address, which works only as long as SwapContours
                // leaves the contour objects where they are and exchanges their positions.
                if (std::find(left.begin(), left.end(), &tj) != left.end()) continue;
                const TComparedContours b = mi.CompareEx(tj);
                if (!b.Valid) continue;
                // When the present contour cannot be compared with the main's at all, a valid
                // candidate is taken whatever its score.
                if (!a.Valid) {
                    best = j;
                    bestScore = -1;
                    chosen = b;
                } else if (j >= m) {
                    // Positions from m on have no counterpart in the main, so only the fit to mi
                    // is weighed: with a score of 10 at i, a candidate at 19 qualifies and one at
                    // 20 does not.
                    if (2 * a.Score > b.Score) {
                        best = j;
                        bestScore = -1;
                        chosen = b;
                    }
                } else {
                    const TContour& mj = aMain.Get(j);
                    const TContour& ti = aLayer.Get(i);
                    const TComparedContours c = mj.CompareEx(ti);
                    const TComparedContours d = mj.CompareEx(tj);
                    // A first sieve on the plain scores: the exchange is considered only if the
                    // crossed pairs total less than twice the present pairs. Present scores 5 and
                    // 5 let crossed scores totalling 19 through, but not 20.
                    if (!c.Valid || !d.Valid || (a.Score + d.Score) * 2 <= b.Score + c.Score) continue;
                    const TCoordinatePoint cm = MidPointOf(mi.CalcCenter(), mj.CalcCenter());
                    const TCoordinatePoint ct = MidPointOf(ti.CalcCenter(), tj.CalcCenter());
                    // The four pairings are scored again relative to the common centre of each
                    // pair of contours, so that the position of one contour against the other
                    // counts. Both present pairings must then be worse than the mean of the
                    // crossed ones.
                    const double e = TContour::CalcContourMatchScore(a, mi, ti, cm, ct);
                    const double g = TContour::CalcContourMatchScore(d, mj, tj, cm, ct);
                    const double l = TContour::CalcContourMatchScore(b, mi, tj, cm, ct);
                    const double t = TContour::CalcContourMatchScore(c, mj, ti, cm, ct);
                    const double u = (l + t) / 2;
                    if (e > u && g > u && (best < 0 || bestScore > l)) {
                        best = j;
                        bestScore = l;
                        chosen = b;
                    }
                }
            }
            if (best >= 0) {
                left.push_back(&aLayer.Get(i));
                aLayer.SwapContours(i, best);
                continue;
            }
            // Reached only when no swap was made, so the comparison describes the contour now at
            // i. The start index refers to the points in their present order, so it is applied
            // before the direction changes.
            if (chosen.Valid) {
                TContour& ti = aLayer.Get(i);
                if (chosen.StartIndex != 0) ti.SetFirstPoint(chosen.StartIndex);
                if (!chosen.SameDirection) ti.ChangeDirection();
            }
            break;
        }
    }
}

} // namespace

// Without an argument the default master serves as the model, and a layer is never matched to
// itself. A composite model turns the layer into a composite even if it held contours, and an
// empty model empties it. A simple model changes only a simple layer, but the owner's caches are
// invalidated in that case too.
void TGlyphLayerNew::MakeCompatible(TGlyphLayerNew* aMain) {
    if (!aMain && Owner()) aMain = Owner()->DefaultMaster();
    if (!aMain || aMain == this) return;
    if (const TOutlineComposite* main = aMain->GetOutlineComposite()) {
        TOutlineComposite& own = OutlineIsComposite() ? *GetOutlineComposite() : CreateOutlineComposite();
        MatchComponents(main->Members(), own.Members());
        own.Changed();
    } else if (aMain->OutlineIsSimple() && OutlineIsSimple()) {
        TOutlineSimple& own = *GetOutlineSimple();
        MatchContours(aMain->GetOutlineSimple()->Contours(), own.Contours());
        own.Changed();
    } else if (aMain->OutlineIsEmpty()) {
        CreateOutlineEmpty();
    }
    if (Owner()) {
        Owner()->InvalidateInstance();
        Owner()->InvalidateCompatibility();
    }
}

// Layers compatible with the default master are converted as a group, contour by contour, and the
// others independently. Without a simple outline in the default master nothing is converted.
void TGlyphLayers::ForceCompatibleQuadraticCurves(double aTolerance) {
    TGlyphLayerMaster* defaultLayer = DefaultMaster();
    const TOutlineSimple* main = defaultLayer ? defaultLayer->GetOutlineSimple() : nullptr;
    if (!main) return;
    std::vector<TOutlineSimple*> together, alone;
    for (auto& layer : List()) {
        TOutlineSimple* simple = layer->GetOutlineSimple();
        if (!simple) continue;
        if (layer.get() == defaultLayer || layer->CompatibleOutlines())
            together.push_back(simple);
        else
            alone.push_back(simple);
    }
    std::vector<TOutlineSimple*> converted;
    for (int index = 0; index < main->ContourCount(); ++index) {
        if (main->Contour(index).BezierCurve() != bcCubicCFF) continue;
        TIntegerList maxSegments;
        // The segment list is gathered from the whole group before any contour is converted;
        // applying it earlier would give the first layers a division that later ones had not yet
        // contributed to.
        for (TOutlineSimple* simple : together)
            if (index < simple->ContourCount())
                simple->Contours().Get(index).CompatConvertToQuadraticInit(maxSegments, aTolerance);
        for (TOutlineSimple* simple : together)
            if (index < simple->ContourCount()) {
                simple->Contours().Get(index).CompatConvertToQuadraticApply(maxSegments, aTolerance);
                if (std::find(converted.begin(), converted.end(), simple) == converted.end())
                    converted.push_back(simple);
            }
        InvalidateInstance();
    }
    for (TOutlineSimple* simple : alone)
        for (int i = 0; i < simple->ContourCount(); ++i) {
            TContour& contour = simple->Contours().Get(i);
            if (contour.BezierCurve() != bcCubicCFF) continue;
            contour.SetBezierCurve(bcQuadraticTTF, aTolerance);
            contour.OptimizeContour(0.5);
            // An outline enters the list once however many of its contours were converted, so it
            // is notified once below.
            if (std::find(converted.begin(), converted.end(), simple) == converted.end())
                converted.push_back(simple);
        }
    if (converted.empty()) return;
    // The points moved: each outline's boxes and check results follow.
    for (TOutlineSimple* simple : converted)
        simple->Changed();
    Changed();
    GetInterpolationIssues();
}

void TGlyphLayers::ForceCompatibleCubicCurves(double aTolerance) {
    for (auto& layer : List())
        if (TOutlineSimple* simple = layer->GetOutlineSimple()) {
            simple->Contours().SetAllBezierCurves(bcCubicCFF, aTolerance);
            // The points are new: the outline's boxes and check results must not outlive them.
            simple->Changed();
        }
}

} // namespace fontengine
