// The crossing searches over a contour's segments. Pairs whose boxes are apart cannot cross, so
// only pairs whose boxes meet are tested, in the order the full pairwise walk would test them:
// lists, their order and every reported crossing stay those of that walk. The pairwise walks are
// kept beside them for comparison.
#pragma once

#include "fontengine/geometry/contour.h"
#include "fontengine/geometry/coordinatelist.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace fontengine {

class TOutlineContours;
class TContourSelection;

// The crossings a search reports for display stop at this many: a hostile contour can cross
// itself billions of times.
constexpr int cMaxReportedCrossings = 1 << 16;

// Appends a point unless the list already holds it, as TCoordinateList::AddCoordinateUnique does,
// but looks it up in a hash instead of the list. Points added to the list by others in between
// are hashed on the next add.
class TUniquePointAdder {
public:
    explicit TUniquePointAdder(TCoordinateList* aList) : fList(aList) {}
    // Nothing is added once the list holds aLimit points.
    void Add(const TCoordinatePoint& aPoint, int aLimit);
    TCoordinateList* List() const { return fList; }

private:
    struct TKeyHash {
        size_t operator()(const std::pair<uint64_t, uint64_t>& k) const {
            return size_t(k.first * 0x9E3779B97F4A7C15ull ^
                          (k.second + 0x632BE59BD9B4E019ull + (k.first << 6)));
        }
    };
    void CatchUp();
    TCoordinateList* fList;
    size_t fHashed = 0;
    std::unordered_set<std::pair<uint64_t, uint64_t>, TKeyHash> fSeen;
};

// The segments of one walk with their boxes, and the pairs whose boxes meet.
class TSegmentBoxes {
public:
    explicit TSegmentBoxes(std::vector<TContourSegment> aSegments);
    const std::vector<TContourSegment>& Segments() const { return fSegments; }
    // Positions p >= aFrom whose boxes meet aBox, ascending.
    void Meeting(const TDoubleRect& aBox, int aFrom, std::vector<int>& aOut) const;
    const TDoubleRect& Box(int aPosition) const { return fBoxes[size_t(aPosition)]; }
    // How many pairs of aSegment with the positions in [aFrom, aTo) would each take one unit of a
    // shared search budget in TestSegmentPair: the curve searches take one before their box test.
    long long BudgetUnits(const TContourSegment& aSegment, int aFrom, int aTo) const;
    static int BudgetUnitsOfPair(const TContourSegment& aS1, const TContourSegment& aS2);

private:
    void Collect(int aNode, int aLo, int aHi, int aEnd, double aMin, const TDoubleRect& aBox, int aFrom,
                 std::vector<int>& aOut) const;
    std::vector<TContourSegment> fSegments;
    std::vector<TDoubleRect> fBoxes;
    bool fAlongX = true;
    std::vector<int> fOrder;      // positions sorted by their boxes' low end on the sweep axis
    std::vector<double> fLow;     // that low end, in fOrder's order
    std::vector<double> fMaxHigh; // segment tree: the highest high end under each node
    std::vector<int> fKinds[3];   // prefix counts of lines, quadratics and cubics that are not points
};

// A segment's control box, widened so that any crossing the pair tests can report lies inside.
TDoubleRect SegmentSearchBox(const TContourSegment& aSegment);
std::vector<TContourSegment> WalkSegments(const TContour& aContour, int aFirst, int aLast);

// The self-crossing search of TContour::FindFirstSelfIntersectingEx. With aSettledStops it ends
// once nothing further can change its found flag or the reported points (found, and the list
// absent or full); the crossing data it returns is then the last one found so far.
TIntersectionData SearchSelfCrossings(const TContour& aContour, TCoordinateList* aIntersectingPoints,
                                      bool aFindAllIntersections, bool aSettledStops);
bool SearchContourOverlaps(const TContour& aContour, const TContour& aOther, bool aFindAllIntersections,
                           TCoordinateList* aIntersectingPoints, TCoordinateList* aTouchingPoints);
bool SearchEqualCoordinates(const TContour& aContour, TCoordinateList* aIntersectingPoints);

// The curve work a direction test's self-crossing split may do: this floor plus this many per point.
// Pairs the split's index passes over are not charged, so the budget follows the pairs whose boxes
// meet. Real contours need at most a few thousand visits in all and under fifty per point once they
// have hundreds of points; a contour that crosses itself at nearly every pair spends it in a tenth
// of a second and takes the direction of its signed area.
constexpr long long cDirectionWorkFloor = 200000;
constexpr long long cDirectionWorkPerPoint = 100;
TSearchBudget DirectionSplitBudget(const TContour& aContour);
// The direction the split pieces of aContour give; a spent split gives its signed area's.
TContourDirection DirectionOfPieces(const TContour& aContour, TContourList& aPieces, bool aSpent);

// For each contour, the first earlier one it equals (TContour::Equals: the same points from any
// start, either way round), else -1. Contours are grouped by a hash of their points that neither
// start nor direction changes, and each is compared only with one contour of every group of equal
// ones its hash already holds.
std::vector<int> FirstEqualContours(const TOutlineContours& aContours);

// The pairwise walks the searches above replace, for comparison.
std::vector<int> PairwiseFirstEqualContours(const TOutlineContours& aContours);
bool PairwiseDuplicateContours(const TOutlineContours& aContours, TContourSelection& aDuplicates);
TIntersectionData PairwiseSelfCrossings(const TContour& aContour, TCoordinateList* aIntersectingPoints,
                                        bool aFindAllIntersections);
bool PairwiseContourOverlaps(const TContour& aContour, const TContour& aOther, bool aFindAllIntersections,
                             TCoordinateList* aIntersectingPoints, TCoordinateList* aTouchingPoints);
bool PairwiseEqualCoordinates(const TContour& aContour, TCoordinateList* aIntersectingPoints);
void PairwiseSplitSelfIntersecting(TContourList& aPieces, const TContour& aContour, TSearchBudget* aBudget);

} // namespace fontengine
