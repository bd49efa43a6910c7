// The boolean operations proper: tracing the elementary rings, their winding numbers, the choice
// the operation makes, and joining and orienting what is kept.
#include "fontengine/geometry/contoursmsi.h"

#include "fontengine/geometry/contoursmsiwork.h"
#include "fontengine/geometry/curvehelpers.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace fontengine {

using msi::Charge;

namespace {

[[noreturn]] void RaiseTooComplex(const char* aCode) {
    throw EContoursMSIException(std::string("Operation failed: too many or too complex contours. [Error ") +
                                aCode + "]");
}

// What a ring adds to the winding number of everything inside it; an unknown direction adds
// nothing.
int DirectionValue(TContourMSI& aRing) {
    switch (aRing.GetContourDirection()) {
    case TContourDirection::cdClockwise:
        return 1;
    case TContourDirection::cdCounterClockwise:
        return -1;
    default:
        return 0;
    }
}

// Where a ring touching the traced ring C from inside is followed from its point j. Both of its edges
// there lie inside C; the face being traced lies on C's inner side of the walk, so the walk takes the
// edge that turns furthest to that side (right for a clockwise C, left for a counter-clockwise one).
// The nearer neighbour decides when C has no direction, and where the turns cannot tell.
int TouchDirection(TContourMSI& aC, const TContourMSI& aO, int aJ, const TContourMSI& aR) {
    // The touching point has already been added to the traced ring, so the place the walk came
    // from is the last point but one. With a single point, that one is used.
    const TCoordinatePoint before = aR.Get(std::max(aR.Count() - 2, 0)).Coordinate;
    const TCoordinatePoint at = aO.Get(aJ).Coordinate;
    const TCoordinatePoint back = aO.CurvePosition(aO.PreviousIndex(aJ));
    const TCoordinatePoint ahead = aO.CurvePosition(aO.NextIndex(aJ));
    const TContourDirection d = aC.GetContourDirection();
    // A turn has no meaning when one of its legs has no length, so these cases fall through to the
    // distances.
    if (d != TContourDirection::cdUnknown && !(before == at) && !(back == at) && !(ahead == at)) {
        const double turnBack = TurnAngle(before, at, back), turnAhead = TurnAngle(before, at, ahead);
        if (std::fabs(turnBack - turnAhead) > 1e-9) {
            // For a clockwise ring the larger turn wins: with 60 back and -30 ahead the walk goes
            // back.
            const bool backFurther =
                d == TContourDirection::cdClockwise ? turnBack > turnAhead : turnBack < turnAhead;
            return backFurther ? -1 : 1;
        }
    }
    const double dPrev = PointDistance(before, aO.Get(aO.PreviousIndex(aJ)).Coordinate);
    const double dNext = PointDistance(before, aO.Get(aO.NextIndex(aJ)).Coordinate);
    return dPrev < dNext ? -1 : 1;
}

// Coordinates a quadratic ring can be made of: finite and far inside the rounding range.
bool UsableContour(const TContour& aContour) {
    for (int i = 0; i < aContour.Count(); ++i) {
        const TCoordinatePoint& p = aContour.Get(i).Coordinate;
        if (!std::isfinite(p.X) || !std::isfinite(p.Y) || std::fabs(p.X) > 1e7 || std::fabs(p.Y) > 1e7)
            return false;
    }
    return true;
}

// Two rings whose curves run between the same two points and nearly coincide bound only a sliver
// between them; the curves are made one shape, so that the edge counts as shared by both.
void UnifyNearEdges(TContourMSI& aA, TContourMSI& aB) {
    struct TPiece {
        int Index;
        bool Quad;
    };
    // Lists the edges of a ring by their first point. A curve takes up two points, its start and
    // its control point: on, off, on, on gives a curve at 0 and lines at 2 and 3.
    auto pieces = [](const TContourMSI& r) {
        std::vector<TPiece> list;
        int k = 0;
        while (k < r.Count()) {
            const bool quad = r.Get(k).OnCurve && !r.Get(r.NextIndex(k)).OnCurve;
            list.push_back({k, quad});
            k += quad ? 2 : 1;
        }
        return list;
    };
    auto middle = [](const TContourMSI& r, const TPiece& p) {
        const TCoordinatePoint a = r.Get(p.Index).Coordinate;
        const TCoordinatePoint b = r.Get(r.NextIndex(p.Index)).Coordinate;
        if (!p.Quad) return MidPoint(a, b);
        return QuadraticPointAt(a, b, r.Get(r.NextIndex(r.NextIndex(p.Index))).Coordinate, 0.5);
    };
    auto end = [](const TContourMSI& r, const TPiece& p) -> const TTrueTypePointMSI& {
        return r.Get(p.Quad ? r.NextIndex(r.NextIndex(p.Index)) : r.NextIndex(p.Index));
    };
    bool changed = true;
    // A change makes the edge lists stale, so both loops are left and the lists rebuilt. Each
    // round makes at most one change, hence at most four per call.
    for (int round = 0; changed && round < 4; ++round) {
        changed = false;
        const std::vector<TPiece> pa = pieces(aA), pb = pieces(aB);
        Charge(static_cast<long long>(pa.size() * pb.size()) + 1);
        for (const TPiece& x : pa) {
            // Only curves of the first ring are altered, never the second ring. The caller
            // therefore runs each pair in both orders.
            if (!x.Quad) continue;
            const TTrueTypePointMSI& x0 = aA.Get(x.Index);
            const TTrueTypePointMSI& x1 = end(aA, x);
            for (const TPiece& y : pb) {
                const TTrueTypePointMSI& y0 = aB.Get(y.Index);
                const TTrueTypePointMSI& y1 = end(aB, y);
                // The edges may run in the same or in opposite directions. One that returns to its
                // own start is skipped.
                const bool same = (x0.Equals(y0) && x1.Equals(y1)) || (x0.Equals(y1) && x1.Equals(y0));
                if (!same || x0.Equals(x1)) continue;
                // Only the middles are compared. A control point 0.08 above the centre of a
                // straight edge puts the curve's middle 0.04 away, which is close enough.
                if (PointDistance(middle(aA, x), middle(aB, y)) >= 0.05) continue;
                TTrueTypePointMSI& control = aA.Get(aA.NextIndex(x.Index));
                if (y.Quad) {
                    const TCoordinatePoint target = aB.Get(aB.NextIndex(y.Index)).Coordinate;
                    // Without this test an edge that already matches would count as a change and
                    // use up the rounds.
                    if (control.Coordinate == target) continue;
                    control.Coordinate = target;
                } else {
                    // The other ring is straight here, so removing the control point turns this
                    // curve into the same line.
                    aA.Delete(aA.NextIndex(x.Index));
                }
                changed = true;
                break;
            }
            if (changed) break;
        }
    }
}

void DropSmallContours(TOutlineContours& aContours, int aFrom) {
    for (int i = aContours.Count() - 1; i >= aFrom; --i)
        if (aContours.Get(i).Count() < 3) aContours.Delete(i);
}

} // namespace

// ---- Manager ------------------------------------------------------------------------------------

TContourMSIManager::TContourMSIManager(int aTimeout, TMSIClock* aClock)
    : fTimeout(msi::EffectiveTimeout(aTimeout)), fClock(aClock) {
    if (!fClock) {
        // A clock passed in is only borrowed; without one the manager creates and owns its own.
        // The start time can be read only after one of them is in place.
        fOwnClock = std::make_unique<TMSIClock>();
        fClock = fOwnClock.get();
    }
    fStartTime = fClock->Now();
}

void TContourMSIManager::CheckTimeout() {
    fClock->Spend(1);
    // Using exactly the permitted time is still accepted.
    if (fClock->Now() - fStartTime > fTimeout) RaiseMSITimeout();
}

// Appends the result of the operation to OutlineContours and returns false only for an empty
// source. The steps build on each other: split, connect, unify edges, trace, remove equal rings,
// number, then choose and join. The source itself is tidied in place.
bool TContourMSIManager::OverlapAdd(TOutlineContours& aSource, TMSIOperation aOperation) {
    if (aSource.Count() == 0) return false;
    msi::TActiveWorkScope scope(*fClock, fStartTime, fTimeout);
    for (int i = 0; i < aSource.Count(); ++i)
        if (!UsableContour(aSource.Get(i)))
            throw EContoursMSIException("Operation failed: a contour has unusable coordinates.");
    aSource.RemoveRedundantPoints(false, false, 0, 0);
    const int timeout = int(fTimeout);
    TContourMSIList inputs(timeout, fClock);
    for (int i = 0; i < aSource.Count(); ++i) {
        const TContour& contour = aSource.Get(i);
        if (contour.Count() < 1) continue;
        auto* ring = new TContourMSI;
        inputs.Add(ring);
        ring->Assign(contour);
    }
    // Rings that cross themselves are split before the pair loop, so that every resulting loop
    // gets its own crossings with the others.
    inputs.SplitSelfIntersectingContours();
    // Loops of fewer than three points enclose nothing.
    for (int i = inputs.Count() - 1; i >= 0; --i)
        if (inputs[i].Count() < 3) inputs.Delete(i);
    for (int a = 0; a < inputs.Count(); ++a)
        for (int b = a + 1; b < inputs.Count(); ++b)
            inputs.PrepairConnectionsBetweenTwoContours(inputs[a], inputs[b]);
    // Ordered pairs, unlike the loop above, because UnifyNearEdges adapts only its first argument.
    // It comes before tracing so that slivers are gone by then.
    for (int a = 0; a < inputs.Count(); ++a)
        for (int b = 0; b < inputs.Count(); ++b)
            if (a != b) UnifyNearEdges(inputs[a], inputs[b]);
    TContourMSIList elementary(timeout, fClock);
    TraceElementaryContours(inputs, elementary);
    elementary.RemoveEqualContours();
    elementary.AssignWindingNumbers(inputs);
    elementary.ApplyOperation(inputs, aOperation);
    // Crossing items name rings and points of this operation only; nothing may outlive it.
    for (TContourMSI* ring : inputs.ContourList)
        ring->ClearConnections();
    const int first = OutlineContours.Count();
    TOutlineContours result;
    elementary.AddToContours(result);
    // Exact positions: a crossing less than a unit from a corner is not that corner.
    result.RemoveExactlyRedundantPoints();
    DropSmallContours(result, 0);
    while (result.Count() > 0) {
        // Clones are handed over, since the local result deletes its own contours.
        OutlineContours.Add(result.Get(0).Clone());
        result.Delete(0);
    }
    DropSmallContours(OutlineContours, first);
    return true;
}

// Breaks each input down into rings that need no further division. Crossings with the other inputs
// give a first set of rings, and each of these is traced again against the inputs it has not been
// divided by yet. A derived ring's list of processed contours is one longer than its source's, so
// this comes to an end.
void TContourMSIManager::TraceElementaryContours(TContourMSIList& aInputs, TContourMSIList& aElementary) {
    for (int c = 0; c < aInputs.Count(); ++c) {
        TContourMSI& C = aInputs[c];
        TContourMSIList pending(int(fTimeout), fClock);
        bool traced = false;
        for (int idx = 0; idx < C.Count(); ++idx) {
            CheckTimeout();
            const std::vector<TCrossContourPointItem> items = C.Get(idx).CrossContourPointList.TheList;
            for (const auto& item : items) {
                TContourMSI* O = item.TheContour;
                if (!O || O == &C || C.TheProcessedContours.Includes(O)) continue;
                // TraceFrom takes charge of the new ring: it goes to pending on success and is let
                // go otherwise. The flag says that the walk begins on the crossing itself.
                if (TraceFrom(C, *O, new TContourMSI, idx, true, pending)) traced = true;
            }
        }
        while (pending.Count() > 0) {
            if (pending.Count() > cMSIMaxPendingRings) RaiseTooComplex("E8131");
            TContourMSI* R = &pending[0];
            // The extra hold keeps R alive while pending grows and shrinks around it.
            TContourMSIList holdR(0);
            holdR.Add(R);
            bool any = false;
            for (int idx = 0; idx < R->Count(); ++idx) {
                const TTrueTypePointMSI& p = R->Get(idx);
                if (p.HasCrossings()) {
                    // For a derived ring only the first crossing item of a point is considered,
                    // whereas the loop over the input tried all of them.
                    TContourMSI* O = p.CrossContourPointList.Get(0).TheContour;
                    if (O && O != R && !R->TheProcessedContours.Includes(O))
                        if (TraceFrom(*R, *O, new TContourMSI, idx, true, pending)) any = true;
                }
                CheckTimeout();
            }
            // No remaining contour divides this ring, so it is elementary.
            if (!any) aElementary.Add(R);
            pending.Delete(pending.IndexOf(R));
            // Different starting points can lead to the same ring. Removing repeats here saves
            // tracing each of them again and keeps pending below its limit.
            pending.RemoveEqualContours();
        }
        // An input that nothing divides is elementary as a whole. It goes in as a separate ring,
        // because later steps reverse elementary rings and change their UnitedDirection while the
        // inputs must still give the right winding numbers.
        if (!traced) {
            auto* copy = new TContourMSI;
            aElementary.Add(copy);
            copy->ListCopy(C);
            copy->UnitedDirection = C.UnitedDirection;
        }
    }
}

// Walks C from aStart and detours along the part of O that lies inside C. For clockwise squares C
// (0,0)-(10,10) and O (5,5)-(15,15), a start at (5,10) gives (5,10), (10,10), (10,5), (5,5), the
// overlap. A start at (10,5) goes round the other corners of C and returns over (5,5), the
// remainder.
bool TContourMSIManager::TraceFrom(TContourMSI& aContour, TContourMSI& aOther, TContourMSI* aNew, int aStart,
                                   bool aFirst, TContourMSIList& aPending) {
    TContourMSI& C = aContour;
    TContourMSI& O = aOther;
    // The new ring is held here until it is handed on or dropped.
    TContourMSIList hold(0);
    hold.Add(aNew);
    TContourMSI& R = *aNew;
    R.TheProcessedContours.ListCopy(C.TheProcessedContours);
    R.TheProcessedContours.Add(&O);
    auto addPoint = [&](TTrueTypePointMSI& p) {
        if (R.Count() == 0 || !p.Equals(R.Get(R.Count() - 1))) R.Add(&p);
    };
    const int n = C.Count();
    if (n == 0) return false;
    int pos = aStart;
    bool firstStep = aFirst;
    std::set<int> turnsTaken;
    bool turned = false;
    long long steps = 0;
    // Points equal to the last one are not added, so the size of the ring alone would not stop
    // every endless walk; the step count does.
    const long long maxSteps = 4LL * cMSIMaxTracePoints + 4LL * (n + O.Count());
    for (;;) {
        if (++steps > maxSteps) return false;
        Charge(1);
        TTrueTypePointMSI& p = C.Get(pos);
        addPoint(p);
        if (R.Count() > cMSIMaxTracePoints) return false;
        int turnAt = -1, direction = 0;
        // The start is a crossing by choice. Turning there would skip the stretch of C that this
        // walk is meant to follow.
        if (!firstStep && p.HasCrossings()) {
            for (const auto& item : p.CrossContourPointList.TheList) {
                if (item.TheContour != &O) continue;
                const int j = O.IndexOf(item.ThePoint);
                if (j < 0) continue;
                // An edge status of 0 means that this edge of O runs inside C. Comparing the edges
                // before and after the crossing shows on which side O enters.
                const int arriving = C.EdgeStatus(O, O.PreviousIndex(j));
                const int leaving = C.EdgeStatus(O, j);
                if (arriving == 0 && leaving == 0) {
                    // A touch combined with another turn already found at the same point leaves no
                    // clear way on, so the operation is given up.
                    if (turnAt >= 0) RaiseTooComplex("E8132");
                    turnAt = j;
                    direction = TouchDirection(C, O, j, R);
                } else if (arriving == 0 && turnAt < 0) {
                    turnAt = j;
                    direction = -1;
                } else if (leaving == 0 && turnAt < 0) {
                    turnAt = j;
                    direction = 1;
                }
            }
        }
        firstStep = false;
        if (turnAt >= 0) {
            // A walk that turns at the same place the same way again goes round in a circle.
            if (!turnsTaken.insert(2 * turnAt + (direction > 0)).second) return false;
            turned = true;
            int k = turnAt;
            int returnTo = -1;
            for (;;) {
                if (++steps > maxSteps) return false;
                Charge(1);
                k = direction > 0 ? O.NextIndex(k) : O.PreviousIndex(k);
                TTrueTypePointMSI& v = O.Get(k);
                // The start can be reached on O as well as on C. It is not added a second time,
                // since rings close implicitly.
                if (R.Count() > 0 && v.Equals(R.Get(0))) {
                    aPending.Add(&R);
                    return true;
                }
                if (v.HasCrossings()) {
                    for (const auto& item : v.CrossContourPointList.TheList) {
                        if (!item.TheContour || !item.ThePoint) continue;
                        // An item may name a third contour, so the way back is found by looking
                        // for an equal point on C. The walk leaves O only where O passes from one
                        // side of that contour to the other. Where both edges, or neither, are
                        // inside, it is a mere touch and the walk stays on O.
                        const int c = C.IndexOfEqualPoint(*item.ThePoint);
                        if (c < 0) continue;
                        const TContourMSI& X = *item.TheContour;
                        const int before = X.EdgeStatus(O, O.PreviousIndex(k));
                        const int after = X.EdgeStatus(O, k);
                        if ((before == 0) != (after == 0)) {
                            returnTo = c;
                            break;
                        }
                    }
                }
                // The crossing is added before O is left. The walk then resumes one point further
                // along C, so it does not turn again at the place where it has just returned.
                addPoint(v);
                if (R.Count() > cMSIMaxTracePoints) return false;
                if (returnTo >= 0) break;
            }
            pos = returnTo;
        }
        pos = C.NextIndex(pos);
        if (R.Count() > 0 && C.Get(pos).Equals(R.Get(0))) {
            // Coming back without a turn would merely repeat C, so nothing is reported.
            if (!turned) return false;
            aPending.Add(&R);
            return true;
        }
    }
}

// ---- Lists: equal rings, winding numbers, the operation ------------------------------------------

void TContourMSIList::RemoveEqualContours() {
    for (int i = Count() - 1; i >= 1; --i) {
        for (int j = i - 1; j >= 0; --j) {
            if (i >= Count()) break;
            // Direction plays no part in this comparison. The later ring survives, and i moves
            // down with it when an earlier one is deleted.
            if (Get(j).IsSameContour(Get(i))) {
                Delete(j);
                --i;
            }
        }
    }
}

// Gives each ring the sum of the directions of all inputs that contain or equal it: inside two
// clockwise inputs it is 2, inside one of each direction 0. Rings that still overlap an input are
// removed, as are those outside some input and within none.
void TContourMSIList::AssignWindingNumbers(const TContourMSIList& aInputs) {
    for (TContourMSI* ring : ContourList)
        ring->IsValidElementaryContour = false;
    std::vector<bool> invalid(size_t(Count()), false);
    for (int pass = 1;; ++pass) {
        bool validated = false;
        for (int r = 0; r < Count(); ++r) {
            TContourMSI& ring = Get(r);
            if (ring.IsValidElementaryContour || invalid[size_t(r)]) continue;
            int sum = 0;
            bool overlapping = false, related = false, unrelated = true;
            for (int i = 0; i < aInputs.Count(); ++i) {
                TContourMSI& input = aInputs[i];
                const TOverlapStatus status = ring.OverlapStatus(input);
                CheckTimeout();
                switch (status) {
                case osOverlapping:
                    overlapping = true;
                    unrelated = false;
                    break;
                case osEqual:
                    // The input is marked as well, with the pass in which a ring equal to it was
                    // met.
                    input.IsValidElementaryContour = true;
                    input.ElementDepth = pass;
                    [[fallthrough]];
                case osInside:
                    sum += DirectionValue(input);
                    related = true;
                    unrelated = false;
                    break;
                case osOutside:
                    unrelated = false;
                    break;
                default:
                    break;
                }
            }
            if (overlapping) {
                invalid[size_t(r)] = true;
                continue;
            }
            if (unrelated || related) {
                ring.IsValidElementaryContour = true;
                ring.UnitedDirection = sum;
                ring.ElementDepth = pass;
                validated = true;
            }
        }
        if (!validated) break;
    }
    DeleteWhere([](const TContourMSI& c) { return !c.IsValidElementaryContour; });
}

// Counts the other rings that contain or equal each one: an outer ring has 0, its hole 1, an
// island in the hole 2. Two equal rings count each other, so each is one deeper than it would be
// alone.
void TContourMSIList::CalculateElementDepth2() {
    for (int i = 0; i < Count(); ++i) {
        int depth = 0;
        for (int j = 0; j < Count(); ++j) {
            if (i == j) continue;
            const TOverlapStatus s = Get(i).OverlapStatus(Get(j));
            if (s == osEqual || s == osInside) ++depth;
        }
        CheckTimeout();
        Get(i).ElementDepth2 = depth;
    }
}

// Finds the innermost ring around aContour, or null. A candidate replaces the current choice only
// when it lies inside it, so the list order does not matter for nested rings. Equal rings are not
// parents.
TContourMSI* TContourMSIList::GetParentContour(const TContourMSI& aContour) const {
    TContourMSI* current = nullptr;
    for (int i = Count() - 1; i >= 0; --i) {
        TContourMSI* candidate = ContourList[size_t(i)];
        if (candidate == &aContour) continue;
        if (aContour.OverlapStatus(*candidate) != osInside) continue;
        if (!current || candidate->OverlapStatus(*current) == osInside) current = candidate;
    }
    return current;
}

namespace {

// Orients a ring that has no holder, or a holder of winding 0; false when it is to be dropped.
bool OrientFree(TContourMSI& aRing) {
    if (aRing.UnitedDirection == 0) return false;
    const TContourDirection d = aRing.GetContourDirection();
    // Positive winding ends up clockwise, negative counter-clockwise. A ring of unknown direction
    // stays as it is but is kept.
    if (aRing.UnitedDirection > 0 && d == TContourDirection::cdCounterClockwise) aRing.ReversePoints();
    if (aRing.UnitedDirection < 0 && d == TContourDirection::cdClockwise) aRing.ReversePoints();
    return true;
}

} // namespace

void TContourMSIList::ApplyOperation(const TContourMSIList& aInputs, TMSIOperation aOperation) {
    (void)aInputs;
    TContourMSIList work(int(fTimeout), fClock);
    // The rings are shared with this list, not copied, so the changes to winding and direction
    // below affect both.
    work.Append(*this);
    if (aOperation == opIntersection)
        work.DeleteWhere(
            [](const TContourMSI& c) { return c.UnitedDirection >= -1 && c.UnitedDirection <= 1; });
    else if (aOperation == opExclusion)
        // A region covered twice or more is empty: its ring stays as the edge of that emptiness, so
        // a contour inside another one becomes a hole instead of leaving its holder whole.
        for (TContourMSI* ring : work.ContourList)
            if (ring->UnitedDirection >= 2 || ring->UnitedDirection <= -2) ring->UnitedDirection = 0;
    work.CalculateElementDepth2();
    // Two neighbours that both run clockwise pass along their common edge in opposite directions,
    // and that is how JoinContours recognises it.
    for (TContourMSI* ring : work.ContourList)
        if (ring->GetContourDirection() == TContourDirection::cdCounterClockwise) ring->ReversePoints();
    int maxDepth = 0;
    for (const TContourMSI* ring : work.ContourList)
        maxDepth = std::max(maxDepth, ring->ElementDepth2);
    for (int depth = maxDepth; depth >= 0; --depth) {
        for (int sign = -1; sign <= 1; ++sign) {
            // Only rings of the same depth and the same sign are merged, the deepest first, so
            // filled regions do not run into empty ones. Merged rings return to the work list with
            // their depth. Holes split off while merging sign 1 get winding 0, whose turn at this
            // depth is already past.
            TContourMSIList group(int(fTimeout), fClock);
            for (int i = work.Count() - 1; i >= 0; --i) {
                TContourMSI& ring = work[i];
                const int s = ring.UnitedDirection < 0 ? -1 : ring.UnitedDirection > 0 ? 1 : 0;
                if (ring.ElementDepth2 == depth && s == sign) {
                    group.Insert(0, &ring);
                    work.Delete(i);
                }
            }
            if (group.Count() == 0) continue;
            group.JoinContours();
            work.Append(group);
        }
    }
    for (int i = 0; i < work.Count(); ++i) {
        for (int j = i + 1; j < work.Count(); ++j) {
            TContourMSI& a = work[i];
            TContourMSI& b = work[j];
            if (a.ElementDepth2 < 0 || b.ElementDepth2 < 0) continue;
            if (!a.IsSameContour(b)) continue;
            // Of two equal rings the deeper one remains, and at equal depth the later one. A depth
            // of -1 marks the ring for deletion.
            if (b.ElementDepth2 < a.ElementDepth2)
                b.ElementDepth2 = -1;
            else
                a.ElementDepth2 = -1;
        }
        CheckTimeout();
    }
    work.DeleteWhere([](const TContourMSI& c) { return c.ElementDepth2 < 0; });
    // Joining has merged and removed rings, so the nesting must be counted afresh before holders
    // are looked up.
    work.CalculateElementDepth2();
    maxDepth = 0;
    for (TContourMSI* ring : work.ContourList) {
        maxDepth = std::max(maxDepth, ring->ElementDepth2);
        // Rings without a holder are settled first. An empty one at the outside bounds nothing and
        // goes.
        if (ring->ElementDepth2 == 0 && !OrientFree(*ring)) ring->IsWanted = false;
    }
    work.DeleteWhere([](const TContourMSI& c) { return !c.IsWanted; });
    // From the outside inwards, with deletions after each depth: a ring may ask for its parent
    // only once the parent has been kept or removed.
    for (int depth = 1; depth <= maxDepth; ++depth) {
        for (TContourMSI* ring : work.ContourList) {
            if (ring->ElementDepth2 != depth) continue;
            TContourMSI* parent = work.GetParentContour(*ring);
            CheckTimeout();
            if (!parent || parent->UnitedDirection == 0) {
                if (!OrientFree(*ring)) ring->IsWanted = false;
            } else if (ring->UnitedDirection != 0) {
                // Filled area inside filled area has no visible edge, so the inner ring is
                // superfluous.
                ring->IsWanted = false;
            } else {
                const TContourDirection d = ring->GetContourDirection();
                // A hole has to run against its holder: counter-clockwise in a clockwise ring of
                // positive winding, clockwise in a negative one.
                if (parent->UnitedDirection > 0 && d == TContourDirection::cdClockwise) ring->ReversePoints();
                if (parent->UnitedDirection < 0 && d == TContourDirection::cdCounterClockwise)
                    ring->ReversePoints();
            }
        }
        work.DeleteWhere([](const TContourMSI& c) { return !c.IsWanted; });
    }
    ListCopy(work);
}

// ---- Joining ------------------------------------------------------------------------------------

namespace {

// Whether the edge from aIndex to the next point of aRing runs backwards along aOther.
bool SharedBackwards(const TContourMSI& aRing, int aIndex, const TContourMSI& aOther,
                     int* aOtherIndex = nullptr) {
    const TTrueTypePointMSI& p = aRing.Get(aIndex);
    const TTrueTypePointMSI& q = aRing.Get(aRing.NextIndex(aIndex));
    const int m = aOther.Count();
    Charge(m);
    for (int j = 0; j < m; ++j) {
        if (!aOther.Get(j).Equals(q)) continue;
        const int jn = aOther.NextIndex(j);
        if (jn == j) continue;
        // In a ring of two points compared with itself, this match would be the edge following on
        // the one being asked about, not a second shared edge.
        if (&aOther == &aRing && j == aRing.NextIndex(aIndex) && jn == aIndex) continue;
        if (aOther.Get(jn).Equals(p)) {
            // The index reported is that of the point equal to p. If aOther has q at 3 and p at 4,
            // the result is 4, so walking on from there leads away from the shared edge.
            if (aOtherIndex) *aOtherIndex = jn;
            return true;
        }
    }
    return false;
}

int SignOf(int aValue) {
    return aValue > 0 ? 1 : aValue < 0 ? -1 : 0;
}

// Splits a joined ring where it touches itself; every piece goes to aOut.
void SplitTouching(TContourMSI* aRing, TContourMSI& aFrom, TContourMSIList& aOut, int aDepth) {
    TContourMSIList hold(0);
    hold.Add(aRing);
    for (int guard = 0; guard < cMSIMaxJoinSteps; ++guard) {
        int s = -1, j = -1;
        for (int i = 0; i < aRing->Count() && s < 0; ++i) {
            // Looks for the first two positions holding equal points. The ring is cut there, and
            // the search starts over on what is left.
            for (int k = i + 1; k < aRing->Count(); ++k)
                if (aRing->Get(k).Equals(aRing->Get(i))) {
                    s = i;
                    j = k;
                    break;
                }
        }
        if (s < 0) break;
        auto* piece = new TContourMSI;
        TContourMSIList pieceHold(0);
        pieceHold.Add(piece);
        piece->UnitedDirection = aRing->UnitedDirection;
        piece->ElementDepth = aRing->ElementDepth;
        piece->ElementDepth2 = aRing->ElementDepth2;
        const int n = aRing->Count();
        // With 8 points, s = 2 and j = 5, the piece receives 5, 6, 7, 0, 1 and the ring keeps 2,
        // 3, 4. Each part has one copy of the touching point.
        for (int i = j; i != s; i = (i + 1) % n)
            piece->Add(&aRing->Get(i));
        std::vector<TTrueTypePointMSI*> rest;
        for (int i = s; i != j; i = (i + 1) % n)
            rest.push_back(&aRing->Get(i));
        // Clearing the ring gives up its references to the points. The additional one keeps them
        // alive until they have been added again, after which it is released.
        for (TTrueTypePointMSI* p : rest)
            ++p->RefCount;
        aRing->Clear();
        for (TTrueTypePointMSI* p : rest) {
            aRing->Add(p);
            ReleasePointMSI(p);
        }
        aRing->StartOnCurve();
        piece->StartOnCurve();
        // A part that runs against the ring it came from encloses the opposite of it: a hole (0)
        // in filled area, or filled area (1) where the source was empty.
        if (aFrom.GetContourDirection() != piece->GetContourDirection())
            piece->UnitedDirection = aFrom.UnitedDirection == 0 ? 1 : 0;
        // The piece may touch itself again and is split in turn. Beyond 64 levels it is passed on
        // unsplit to limit the stack.
        if (aDepth < 64)
            SplitTouching(piece, aFrom, aOut, aDepth + 1);
        else
            aOut.Add(piece);
    }
    const TContourDirection from = aFrom.GetContourDirection(), own = aRing->GetContourDirection();
    // If either direction is unknown, what is left of the ring keeps its winding.
    if (from != TContourDirection::cdUnknown && own != TContourDirection::cdUnknown && from != own)
        aRing->UnitedDirection = aFrom.UnitedDirection == 0 ? 1 : 0;
    aOut.Add(aRing);
}

// One direction of a join: from aA towards aB. True when a shared run was found.
bool JoinTowards(TContourMSI& aA, TContourMSI& aB, TContourMSIList& aOut) {
    bool found = false;
    const int n = aA.Count();
    for (int i = 0; i < n; ++i) {
        int bStart = -1;
        if (!SharedBackwards(aA, i, aB, &bStart)) continue;
        if (aB.Get(bStart).AlreadyWalked) continue;
        // Only the first edge of a shared run starts a walk: of shared edges 2, 3, 4 that is 2. If
        // the whole of A is shared there is no first edge, and nothing is found.
        if (SharedBackwards(aA, aA.PreviousIndex(i), aB)) continue;
        found = true;
        auto* ring = new TContourMSI;
        TContourMSIList hold(0);
        hold.Add(ring);
        ring->UnitedDirection = SignOf(aA.UnitedDirection);
        ring->ElementDepth = aA.ElementDepth;
        ring->ElementDepth2 = aA.ElementDepth2;
        TContourMSI* current = &aB;
        TContourMSI* other = &aA;
        int idx = bStart;
        int counter = 0;
        bool closed = false;
        for (;;) {
            TTrueTypePointMSI& v = current->Get(idx);
            ++counter;
            if (counter > cMSIMaxJoinSteps)
                throw EContoursMSIException("Operation failed, contours too complex. [Error E8137]");
            // Too many steps without new points mean that the walk is going in circles. It ends
            // unclosed and the ring is dropped.
            if (counter > ring->Count() + 100) break;
            if (ring->Count() < 2)
                ring->Add(&v);
            else if (v.Equals(ring->Get(0))) {
                closed = true;
                break;
            } else if (!v.Equals(ring->Get(ring->Count() - 1)))
                ring->Add(&v);
            // Marks the point as used, so that neither a later start in this call nor the call in
            // the other direction produces the same outline again.
            v.AlreadyWalked = 1;
            int otherIndex = -1;
            // The edge ahead is shared, so the walk changes to the other ring at this very point.
            // The next step finds an equal point, does not add it again, and continues from there.
            if (SharedBackwards(*current, idx, *other, &otherIndex)) {
                const int at = other->IndexOfEqualPoint(v);
                std::swap(current, other);
                idx = at >= 0 ? at : otherIndex;
            } else
                idx = current->NextIndex(idx);
        }
        // Rings that do not close or have too few points are dropped, yet the result remains true.
        // It reports a shared run, and aOut may still be empty.
        if (closed && ring->Count() >= 3) SplitTouching(ring, aA, aOut, 0);
    }
    return found;
}

bool JoinPair(TContourMSI& aA, TContourMSI& aB, TContourMSIList& aOut) {
    // The marks are reset once for both directions, not in between, because the second direction
    // relies on those left by the first.
    for (TTrueTypePointMSI* p : aA.TrueTypePointsList)
        p->AlreadyWalked = 0;
    for (TTrueTypePointMSI* p : aB.TrueTypePointsList)
        p->AlreadyWalked = 0;
    if (aA.Count() < 2 || aB.Count() < 2) return false;
    const bool ab = JoinTowards(aA, aB, aOut);
    const bool ba = &aA == &aB ? false : JoinTowards(aB, aA, aOut);
    return ab || ba;
}

} // namespace

void TContourMSIList::JoinContours() {
    {
        TContourMSIList result(int(fTimeout), fClock);
        for (int i = 0; i < Count(); ++i) {
            CheckTimeout();
            TContourMSI& ring = Get(i);
            TContourMSIList joined(0);
            // A ring may run backwards along part of itself. It is joined with itself first, which
            // removes that doubled edge and may split the ring.
            if (JoinPair(ring, ring, joined))
                result.Append(joined);
            else
                result.Add(&ring);
        }
        ListCopy(result);
    }
    TContourMSIList finished(int(fTimeout), fClock);
    int rounds = 0;
    while (Count() > 1) {
        CheckTimeout();
        if (++rounds > cMSIMaxJoinSteps)
            throw EContoursMSIException("Operation failed, contours too complex. [Error E8137]");
        // The last ring is tried against the earlier ones, nearest first. A join replaces both
        // with the result, which is then tried again; a ring that joins with nothing is finished.
        TContourMSI* last = ContourList.back();
        bool done = false;
        for (int p = Count() - 2; p >= 0 && !done; --p) {
            TContourMSI* earlier = ContourList[size_t(p)];
            // The same outline in opposite directions cancels out, so both rings go without a
            // replacement.
            if (earlier->IsSameContour(*last) &&
                earlier->GetContourDirection() != last->GetContourDirection()) {
                Delete(Count() - 1);
                Delete(p);
                done = true;
                break;
            }
            TContourMSIList joined(0);
            if (JoinPair(*last, *earlier, joined)) {
                // The last ring goes first so that p still names the earlier one.
                Delete(Count() - 1);
                Delete(p);
                Append(joined);
                done = true;
            }
        }
        if (!done) {
            // The ring is handed to the finished list before this list lets go of it.
            finished.Add(last);
            Delete(Count() - 1);
        }
    }
    Append(finished);
}

} // namespace fontengine
