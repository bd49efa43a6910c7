// The contour knife, and the simpler selection of rings by direction and containment.
#include "fontengine/geometry/contoursmsi.h"

#include "fontengine/geometry/contoursmsiwork.h"
#include "fontengine/geometry/curvehelpers.h"

#include <algorithm>
#include <cmath>

namespace fontengine {

namespace {

// A ring of unknown direction fails this test and CounterClockwise as well, so "not clockwise"
// must not be read as counter-clockwise.
bool Clockwise(TContourMSI& aRing) {
    return aRing.GetContourDirection() == TContourDirection::cdClockwise;
}

bool CounterClockwise(TContourMSI& aRing) {
    return aRing.GetContourDirection() == TContourDirection::cdCounterClockwise;
}

// Two rings whose direction is unknown do not count as alike.
bool Alike(TContourMSI& a, TContourMSI& b) {
    return (Clockwise(a) && Clockwise(b)) || (CounterClockwise(a) && CounterClockwise(b));
}

// The link is recorded on both points, so a walk can change rings at this place from either side.
void Connect(TContourMSI& aRingA, TTrueTypePointMSI* aPointA, TContourMSI& aRingB,
             TTrueTypePointMSI* aPointB) {
    aPointA->ConnectToOtherContour(&aRingB, aPointB);
    aPointB->ConnectToOtherContour(&aRingA, aPointA);
}

bool HasCrossingWith(const TContourMSI& aRing, const TContourMSI& aOther) {
    return aRing.NumberOfConnectionsWithContour(aOther) > 0;
}

} // namespace

// ---- Manager ------------------------------------------------------------------------------------

bool TContourMSIManager::CutThroughContour(TContour& aSource, const TLineDouble& aCutLine) {
    if (aSource.Count() <= 1) return false;
    // Every point is checked before anything is changed. A bad contour throws, while a bad cut
    // line further down merely returns false with aSource still as it came in.
    for (int i = 0; i < aSource.Count(); ++i) {
        const TCoordinatePoint& p = aSource.Get(i).Coordinate;
        if (!std::isfinite(p.X) || !std::isfinite(p.Y) || std::fabs(p.X) > 1e7 || std::fabs(p.Y) > 1e7)
            throw EContoursMSIException("Operation failed: a contour has unusable coordinates.");
    }
    if (!std::isfinite(aCutLine.P1.X) || !std::isfinite(aCutLine.P1.Y) || !std::isfinite(aCutLine.P2.X) ||
        !std::isfinite(aCutLine.P2.Y))
        return false;
    msi::TActiveWorkScope scope(*fClock, fStartTime, fTimeout);
    // This edits the caller's contour in place and may remove points, which is why the count is
    // tested a second time.
    aSource.RemoveRedundantPoints(false, false, 0, 0);
    if (aSource.Count() <= 1) return false;
    TContourMSIList list(int(fTimeout), fClock);
    auto* ring = new TContourMSI;
    list.Add(ring);
    ring->Assign(aSource);
    TContourMSIList pieces(int(fTimeout), fClock);
    list.PerformCutThroughContours(aCutLine, pieces);
    // Pieces are appended behind what OutlineContours already holds. The index of the first new
    // one limits the clean-up below, so earlier contours of fewer than three points are not
    // deleted by that loop.
    const int first = OutlineContours.Count();
    pieces.AddToContours(OutlineContours);
    // The crossing items point at the knife and at rings of this call, so they are cleared before
    // the local lists go out of scope.
    for (TContourMSI* r : list.ContourList)
        r->ClearConnections();
    OutlineContours.RemoveRedundantPoints(false, false, 0, 0);
    // Running from the back keeps the indexes still to be visited valid after a deletion.
    for (int i = OutlineContours.Count() - 1; i >= first; --i)
        if (OutlineContours.Get(i).Count() < 3) OutlineContours.Delete(i);
    return true;
}

// ---- The knife ----------------------------------------------------------------------------------

int TContourMSIList::GetLocationUnitedDirection(const TCoordinatePoint& aLocation) const {
    // The winding number of a location: +1 for each clockwise ring around it, -1 for each
    // counter-clockwise one. Inside a clockwise ring but also inside its counter-clockwise hole it
    // is 1 - 1 = 0, which the cutter treats as empty.
    int sum = 0;
    for (TContourMSI* ring : ContourList) {
        if (!ring->LocationInside(aLocation)) continue;
        if (Clockwise(*ring))
            ++sum;
        else if (CounterClockwise(*ring))
            --sum;
    }
    return sum;
}

void TContourMSIList::PerformCutThroughContours(const TLineDouble& aCutLine,
                                                TContourMSIList& aNewContourMSIList) {
    // The knife is an open line of points, not a closed ring. It starts with the two ends of the
    // cut line and gains a point for every crossing found inside one of its segments. The hold
    // list keeps it alive for this call, also when an exception leaves early.
    auto* knife = new TContourMSI;
    TContourMSIList hold(0);
    hold.Add(knife);
    TContourMSI& K = *knife;
    K.Add(new TTrueTypePointMSI(aCutLine.P1, true));
    K.Add(new TTrueTypePointMSI(aCutLine.P2, true));
    for (int r = Count() - 1; r >= 0; --r) {
        TContourMSI& R = Get(r);
        int i = 0;
        while (i < K.Count() - 1) {
            CheckTimeout();
            TTrueTypePointMSI* k0 = &K.Get(i);
            TTrueTypePointMSI* k1 = &K.Get(i + 1);
            // The index advances only when the segment reports no crossing. After an insertion the
            // same index stands for the shorter part from k0 to the new point, and the part behind
            // it is tested later. The loop therefore depends on IntersectingWithLine not reporting
            // a crossing again once it is connected.
            const TIntersectingWithLineRecord x = R.IntersectingWithLine(k0, k1);
            if (!x.Intersecting) {
                ++i;
                continue;
            }
            if (x.IntersectsWithFirstPoint)
                Connect(K, k0, R, x.IntersectingPoint);
            else if (x.IntersectsWithSecondPoint)
                Connect(K, k1, R, x.IntersectingPoint);
            else {
                // The knife point takes over the ring's own coordinate, so that Equals can match
                // the two when a piece is closed.
                auto* point = new TTrueTypePointMSI(x.IntersectingPoint->Coordinate, true);
                Connect(K, point, R, x.IntersectingPoint);
                K.Insert(i + 1, point);
            }
        }
    }
    for (int a = 0; a < Count(); ++a)
        for (int b = a + 1; b < Count(); ++b) {
            // Only pairs that the knife crosses both of are compared. Overlapping rings of which
            // it misses at least one do not stop the cut.
            if (!HasCrossingWith(Get(a), K) || !HasCrossingWith(Get(b), K)) continue;
            if (Get(a).OverlapStatus(Get(b)) == osOverlapping) {
                // The connections are taken down before throwing, because the rings outlive the
                // knife they refer to.
                K.ClearConnections();
                for (TContourMSI* ring : ContourList)
                    ring->ClearConnections();
                throw EContoursMSIException("This operation is not allowed on intersecting contours. Please "
                                            "change the contours so they "
                                            "no longer overlap, and try again. [Error E8138]");
            }
        }
    // Loose ends beyond the outermost crossings are trimmed, so that index 0 and the last index
    // are crossings themselves. A line running P1, a, b, P2 through a square becomes a, b. The
    // last point goes first, and the count is tested again since it may have dropped to one.
    if (K.Count() > 1) {
        if (!K.Get(K.Count() - 1).HasCrossings()) K.Delete(K.Count() - 1);
        if (K.Count() > 1 && !K.Get(0).HasCrossings()) K.Delete(0);
    }
    for (int r = Count() - 1; r >= 0; --r)
        CutThroughContour(r, K, aNewContourMSIList);
    K.ClearConnections();
}

// Collects the pieces of one ring. Each walk starts at a crossing, follows the ring forwards,
// turns onto the knife where the knife runs through filled area, and returns to a ring at the next
// suitable crossing until it meets its first point again.
void TContourMSIList::CutThroughContour(int aIndex, TContourMSI& aCutContour,
                                        TContourMSIList& aNewContourMSIList) {
    TContourMSI& C = Get(aIndex);
    TContourMSI& K = aCutContour;
    bool anyCrossing = false;
    for (const TTrueTypePointMSI* p : C.TrueTypePointsList)
        anyCrossing |= p->HasCrossings();
    // A ring the knife did not touch is passed on whole, as a copy.
    if (!anyCrossing) {
        auto* copy = new TContourMSI;
        aNewContourMSIList.Add(copy);
        copy->ListCopy(C);
        return;
    }
    const int lastK = K.Count() - 1;
    // The middle of a knife segment stands for the whole segment when asking whether it runs
    // through filled area. That works because the segments have already been split at every
    // crossing.
    auto midK = [&](int a, int b) { return MidPoint(K.Get(a).Coordinate, K.Get(b).Coordinate); };
    int searchFrom = 0;
    for (;;) {
        int start = -1;
        for (int i = searchFrom; i < C.Count() && start < 0; ++i) {
            const TTrueTypePointMSI& p = C.Get(i);
            // A crossing with one connection borders two pieces, so it may start a walk until it
            // has been passed twice: 0 or 1 passes qualify, 2 do not. The counts include passes by
            // walks that began on other rings.
            if (p.HasCrossings() && p.AlreadyWalked < 2 * p.CrossContourPointList.Count()) start = i;
        }
        if (start < 0) return;
        // The search resumes behind the last start, so a point starts at most one piece and the
        // outer loop must end, even when pieces are dropped.
        searchFrom = start + 1;
        auto* piece = new TContourMSI;
        aNewContourMSIList.Add(piece);
        TContourMSI& V = *piece;
        TContourMSI* current = &C;
        int idx = start, direction = 1, crossings = 0, failures = 0, previousCut = -1;
        bool dropped = false;
        for (int step = 0;; ++step) {
            CheckTimeout();
            TTrueTypePointMSI& p = current->Get(idx);
            if (V.Count() == 0 || !p.Equals(V.Get(V.Count() - 1))) V.Add(&p);
            ++p.AlreadyWalked;
            // A walk that does not close is given up at this size, and its piece is removed after
            // the loop.
            if (V.Count() > cMSIMaxTracePoints) {
                dropped = true;
                break;
            }
            TContourMSI* next = current;
            int nextIndex = idx, nextDirection = direction;
            bool ended = false;
            // The starting crossing is ignored on the first step; otherwise the walk would turn
            // onto the knife before following any of the ring.
            if (step > 0 && p.HasCrossings()) {
                // A knife point may be linked to several rings. The link to the ring being cut is
                // preferred, and the last link recorded is used when there is none.
                TCrossContourPointItem item = p.CrossContourPointList.TheList.back();
                for (const auto& candidate : p.CrossContourPointList.TheList)
                    if (candidate.TheContour == &C) {
                        item = candidate;
                        break;
                    }
                const int d = item.TheContour ? item.TheContour->IndexOf(item.ThePoint) : -1;
                ++crossings;
                if (d < 0) {
                    ++failures;
                } else if (current != &K && item.TheContour == &K) {
                    const bool end = d == 0 || d == lastK;
                    // At the third, fifth or later odd crossing, a knife end directly beside the
                    // previous cut does not turn the walk. With previousCut 1 and d 0, for
                    // example, it carries on along the ring.
                    const bool closing = crossings > 1 && crossings % 2 == 1 && previousCut >= 0 &&
                                         std::abs(previousCut - d) == 1 && end;
                    if (V.Get(0).Equals(p)) {
                        ended = true;
                    } else if (!closing) {
                        // Looks at the knife on both sides of crossing d; beyond either end it
                        // counts as empty. With before 1 and after 0 the walk goes backwards along
                        // the knife. If both sides are filled, the side lying inside the ring
                        // itself is taken, forwards first. If neither is, the walk stays on the
                        // ring.
                        const int before = d == 0 ? 0 : GetLocationUnitedDirection(midK(d - 1, d));
                        const int after = d == lastK ? 0 : GetLocationUnitedDirection(midK(d, d + 1));
                        int choice = 0;
                        if (before != 0 && after != 0) {
                            if (C.LocationInside(midK(d, d + 1)))
                                choice = 1;
                            else if (C.LocationInside(midK(d - 1, d)))
                                choice = -1;
                        } else if (before != 0)
                            choice = -1;
                        else if (after != 0)
                            choice = 1;
                        if (choice != 0) {
                            if (d == 0)
                                choice = 1;
                            else if (d == lastK)
                                choice = -1;
                            next = &K;
                            nextIndex = d;
                            nextDirection = choice;
                            previousCut = d;
                        }
                    }
                } else if (current != &C && item.TheContour == &C) {
                    // The knife index where the walk left is remembered for the closing test at
                    // the next crossing.
                    if (current == &K) previousCut = idx;
                    next = &C;
                    nextIndex = d;
                    nextDirection = 1;
                } else if (current == &K) {
                    // Here the knife meets a different ring. Inside the ring being cut the walk
                    // passes straight over it, and a second such point drops the piece. Take a
                    // clockwise ring with a counter-clockwise hole and knife points a, h1, h2, b:
                    // from b, both h2 and h1 fail. The pieces around the hole come from cutting
                    // the hole ring, whose walk changes to the outer ring at the knife's ends.
                    if (C.LocationInside(p.Coordinate) && idx != 0 && idx != lastK)
                        ++failures;
                    else {
                        next = item.TheContour;
                        nextIndex = d;
                        nextDirection = 1;
                    }
                }
            }
            if (failures >= 2) {
                dropped = true;
                break;
            }
            if (ended) break;
            if (next != current || nextIndex != idx) {
                // The increment at the top of the loop counts only the point being left. Its
                // partner on the other line has to be counted here, or it could start the same
                // piece again.
                ++next->Get(nextIndex).AlreadyWalked;
                current = next;
                idx = nextIndex;
                // The start may be met as the same point object or as another one in the same
                // place, so both are accepted.
                if (current == &C && (&C.Get(idx) == &V.Get(0) || C.Get(idx).Equals(V.Get(0)))) break;
            }
            direction = nextDirection;
            if (current == &K) {
                // The knife is an open line: its ends do not lead on to each other.
                if ((direction > 0 && idx == lastK) || (direction < 0 && idx == 0)) {
                    // The first time, the walk turns round and goes back along the knife. The
                    // count is shared with the failed crossings above, so any second failure drops
                    // the piece.
                    ++failures;
                    if (failures >= 2) {
                        dropped = true;
                        break;
                    }
                    direction = -direction;
                }
            }
            idx = direction > 0 ? current->NextIndex(idx) : current->PreviousIndex(idx);
            if (current == &C && (&current->Get(idx) == &V.Get(0) || current->Get(idx).Equals(V.Get(0))))
                break;
        }
        // The piece is removed only now, because V refers to it throughout the walk.
        if (dropped) aNewContourMSIList.Delete(aNewContourMSIList.IndexOf(piece));
    }
}

// ---- Selection by direction and containment -------------------------------------------------------

bool TContourMSI::IsPartOf(const TContourMSI& aOtherContour) const {
    // Each edge must either be shared with the other ring, in whichever direction, or have its
    // middle inside it. One sample stands for the whole edge, so the answer suits rings that have
    // points where they cross. A ring without points counts as part of any other.
    const int n = Count();
    const int m = aOtherContour.Count();
    for (int i = 0; i < n; ++i) {
        const TTrueTypePointMSI& a = Get(i);
        const TTrueTypePointMSI& b = Get(NextIndex(i));
        bool shared = false;
        for (int j = 0; j < m && !shared; ++j) {
            if (!aOtherContour.Get(j).Equals(a)) continue;
            shared = aOtherContour.Get(aOtherContour.NextIndex(j)).Equals(b) ||
                     aOtherContour.Get(aOtherContour.PreviousIndex(j)).Equals(b);
        }
        if (shared) continue;
        // An off-curve b is a control point, so the sample is taken on the curve at 0.5 and not on
        // the straight line to b. For (0,0), (10,20), (20,0) that gives (10,10).
        const TCoordinatePoint location =
            b.OnCurve
                ? MidPoint(a.Coordinate, b.Coordinate)
                : QuadraticPointAt(a.Coordinate, b.Coordinate, Get(NextIndex(NextIndex(i))).Coordinate, 0.5);
        if (!aOtherContour.LocationInside(location)) return false;
    }
    return true;
}

// Settles what it can in one round and repeats on the remainder. The rings move to a local list,
// this list is emptied, and the settled ones come back in the order free rings, remaining rings,
// results of later rounds. The operation is handed down but decides nothing here.
void TContourMSIList::PerformOperation(const TContourMSIList& aInitialContourMSIList,
                                       TMSIOperation aOperation) {
    TContourMSIList rings(int(fTimeout), fClock);
    rings.Append(*this);
    Clear();
    const int startCount = rings.Count();
    TContourMSIList freeRings(0), rest(0);
    for (int i = rings.Count() - 1; i >= 0; --i) {
        TContourMSI& ring = rings[i];
        if (!Clockwise(ring)) continue;
        bool partOfAny = false;
        // Clockwise rings that are part of no other ring still in the list are kept as they are.
        // They leave the list at once, so rings visited afterwards are not compared with them.
        for (int j = 0; j < rings.Count() && !partOfAny; ++j)
            partOfAny = j != i && ring.IsPartOf(rings[j]);
        CheckTimeout();
        if (!partOfAny) {
            freeRings.Insert(0, &ring);
            rings.Delete(i);
        }
    }
    // The free rings have already left and escape this test. Angles of exactly 180 or -180 stay.
    rings.DeleteWhere([](const TContourMSI& c) {
        const double angle = c.TurningAngle();
        return angle > -180 && angle < 180;
    });
    for (int i = rings.Count() - 1; i >= 0; --i) {
        TContourMSI& ring = rings[i];
        if (!Clockwise(ring)) continue;
        bool partOfCounter = false;
        // A clockwise ring left at this point needs a counter-clockwise ring around it, or it is
        // discarded.
        for (int j = 0; j < rings.Count() && !partOfCounter; ++j)
            partOfCounter = j != i && CounterClockwise(rings[j]) && ring.IsPartOf(rings[j]);
        if (!partOfCounter) rings.Delete(i);
    }
    for (int i = rings.Count() - 1; i >= 0; --i) {
        TContourMSI& ring = rings[i];
        if (!CounterClockwise(ring)) continue;
        bool partOfClockwise = false;
        // Counter-clockwise rings inside a clockwise one are put off to the next round, together
        // with the clockwise rings that are left. What then remains in the list is settled.
        for (int j = 0; j < rings.Count() && !partOfClockwise; ++j)
            partOfClockwise = j != i && Clockwise(rings[j]) && ring.IsPartOf(rings[j]);
        if (partOfClockwise) {
            rest.Insert(0, &ring);
            rings.Delete(i);
        }
    }
    for (int i = rings.Count() - 1; i >= 0; --i)
        if (Clockwise(rings[i])) {
            rest.Add(&rings[i]);
            rings.Delete(i);
        }
    Append(freeRings);
    Append(rings);
    if (rest.Count() == 0) return;
    // A further round must begin with fewer rings than this one, which bounds the recursion: 5
    // rings leaving 4 go on, 5 leaving 5 stop.
    if (rest.Count() >= startCount) {
        // Nothing was settled in this round: another one would see the same rings.
        Append(rest);
        return;
    }
    TContourMSIList initial(0);
    initial.Append(aInitialContourMSIList);
    TContourMSIList sub(int(fTimeout), fClock);
    sub.Append(rest);
    sub.PerformOperation(initial, aOperation);
    Append(sub);
}

// Keeps the rings that overlap no input and stores their winding number. Passes repeat as long as
// one validates something, because a ring can wait for an input that is matched later. The flags
// of the input rings are written too, although their list is const.
void TContourMSIList::PerformActualOperation(const TContourMSIList& aInitialContourMSIList, TMSIOperation) {
    for (TContourMSI* ring : ContourList)
        ring->IsValidElementaryContour = false;
    std::vector<bool> invalid(size_t(Count()), false);
    for (;;) {
        bool validated = false;
        for (int r = 0; r < Count(); ++r) {
            TContourMSI& ring = Get(r);
            if (ring.IsValidElementaryContour || invalid[size_t(r)]) continue;
            if (ring.GetContourDirection() == TContourDirection::cdUnknown) {
                invalid[size_t(r)] = true;
                continue;
            }
            int sum = 0;
            bool overlapping = false, related = false, unrelated = true, blocked = false;
            for (int i = 0; i < aInitialContourMSIList.Count(); ++i) {
                TContourMSI& input = aInitialContourMSIList[i];
                const TOverlapStatus status = ring.OverlapStatus(input);
                CheckTimeout();
                if (status == osOverlapping) {
                    overlapping = true;
                    unrelated = false;
                } else if (status == osEqual || status == osInside) {
                    if (status == osEqual) input.IsValidElementaryContour = true;
                    sum += Clockwise(input) ? 1 : CounterClockwise(input) ? -1 : 0;
                    related = true;
                    unrelated = false;
                } else if (status == osOutside) {
                    unrelated = false;
                    // A ring outside an input waits until some ring equal to that input has been
                    // seen; a later ring or pass can lift the block.
                    if (!input.IsValidElementaryContour) blocked = true;
                }
            }
            if (overlapping) {
                invalid[size_t(r)] = true;
                continue;
            }
            // A ring lying outside some input and inside or equal to none is not validated. It
            // stays unmarked and is deleted at the end.
            if (!blocked && (unrelated || related)) {
                ring.IsValidElementaryContour = true;
                ring.UnitedDirection = sum;
                validated = true;
            }
        }
        if (!validated) break;
    }
    DeleteWhere([](const TContourMSI& c) { return !c.IsValidElementaryContour; });
}

void TContourMSIList::RemoveUnwantedContours(TContourMSI& aContourMSIA, TContourMSI& aContourMSIB,
                                             TMSIOperation) {
    TContourMSI& A = aContourMSIA;
    TContourMSI& B = aContourMSIB;
    TContourMSIList candidates(0);
    // Rings that contain both A and B stay in the list as holders; all others become candidates.
    // Going backwards and inserting at the front preserves their order.
    for (int i = Count() - 1; i >= 0; --i) {
        TContourMSI& ring = Get(i);
        if (A.IsPartOf(ring) && B.IsPartOf(ring)) continue;
        candidates.Insert(0, &ring);
        Delete(i);
    }
    const bool alikeAB = Alike(A, B);
    for (int h = 0; h < Count(); ++h) {
        TContourMSI& H = Get(h);
        for (int x = candidates.Count() - 1; x >= 0; --x) {
            TContourMSI& X = candidates[x];
            if (!X.IsPartOf(H)) continue;
            CheckTimeout();
            const bool aInX = A.IsPartOf(X), bInX = B.IsPartOf(X);
            const bool xInA = X.IsPartOf(A), xInB = X.IsPartOf(B);
            bool drop = false;
            if (aInX && bInX)
                drop = true;
            else if (aInX != bInX)
                drop = !(xInA && xInB) || alikeAB;
            else if (xInA && xInB) {
                if (alikeAB)
                    drop = true;
                else if (Alike(H, X))
                    X.ReversePoints();
            } else if (xInA != xInB)
                drop = true;
            if (drop) candidates.Delete(x);
        }
    }
    Append(candidates);
}

void TContourMSIList::RemoveOverlappingContours() {
    for (int i = 0; i < Count(); ++i)
        for (int j = i + 1; j < Count(); ++j) {
            TContourMSI& a = Get(i);
            TContourMSI& b = Get(j);
            const bool opposite =
                (Clockwise(a) && CounterClockwise(b)) || (CounterClockwise(a) && Clockwise(b));
            // Rings are only marked here and deleted afterwards, so one ring can rule out several
            // partners. Overlapping rings of the same direction are left alone.
            if (opposite && a.OverlapStatus(b) == osOverlapping) a.IsWanted = b.IsWanted = false;
        }
    DeleteWhere([](const TContourMSI& c) { return !c.IsWanted; });
}

void TContourMSIList::MarkUnwantedContours() {
    for (int i = 0; i < Count(); ++i)
        for (int j = 0; j < Count() && Get(i).IsWanted; ++j) {
            if (i == j) continue;
            // A single connection is a mere touch and is allowed; from two on, both rings are
            // marked. Nothing is deleted here.
            if (Get(i).NumberOfConnectionsWithContour(Get(j)) > 1) Get(i).IsWanted = Get(j).IsWanted = false;
        }
}

void TContourMSIList::RemoveUnwantedOriginals(const TContourMSIList& aInitialContourMSIList) {
    for (const TContourMSI* unwanted : aInitialContourMSIList.ContourList) {
        // The flags come from the input list, while the deletions happen in this one, by comparing
        // shapes.
        if (unwanted->IsWanted) continue;
        DeleteWhere([&](const TContourMSI& c) { return c.IsSameContour(*unwanted); });
    }
}

void TContourMSIList::RemoveDuplicates() {
    for (int i = Count() - 1; i >= 1; --i)
        for (int j = i - 1; j >= 0; --j) {
            if (i >= Count()) break;
            // The later copy survives. Deleting j moves it down one place, so i follows: with i =
            // 3 and j = 1 the ring is at 2 afterwards.
            if (Get(j).IsSameContourForward(Get(i))) {
                Delete(j);
                --i;
            }
        }
}

void TContourMSIList::Split(int aContourIndex, int aPointIndex1, int aPointIndex2) {
    TContourMSI& ring = Get(aContourIndex);
    const int n = ring.Count();
    if (aPointIndex1 < 0 || aPointIndex1 >= n) RaiseListIndexError(aPointIndex1);
    if (aPointIndex2 < 0 || aPointIndex2 >= n) RaiseListIndexError(aPointIndex2);
    auto* first = new TContourMSI;
    auto* second = new TContourMSI;
    Add(first);
    Add(second);
    first->fBezierCurve = second->fBezierCurve = ring.fBezierCurve;
    // Both split points end up in both rings. With 6 points, splitting at 1 and 4 gives 1, 2, 3, 4
    // and 4, 5, 0, 1.
    for (int i = aPointIndex1;; i = (i + 1) % n) {
        first->Add(&ring.Get(i));
        if (i == aPointIndex2) break;
    }
    for (int i = aPointIndex2;; i = (i + 1) % n) {
        second->Add(&ring.Get(i));
        if (i == aPointIndex1) break;
    }
    // The new rings were appended at the end, so the index still names the original, which had to
    // last until its points were handed over.
    Delete(aContourIndex);
}

} // namespace fontengine
