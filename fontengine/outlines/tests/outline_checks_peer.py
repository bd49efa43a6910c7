#!/usr/bin/python3
"""Prints, for every glyph of a TrueType font, what an independent reading of its glyf data says
the outline checks must find, from fontTools' glyph records:

  glyph <index> small <c ...> - dupcontours <c ...> - dupglyphs <m ...> - emptycomps <m ...> -
        direction <c ...|skip> - extremes <clear|near|none> - crossing <c ...> -
        components <m ...> - selfcrossing <c ...> - knots <c.p ...> -

small: contours of one or two points; dupcontours: each contour equal to an earlier one (same
points and on-curve flags, from any start, either way round; coordinates rounded); dupglyphs:
each component placing the same glyph in exactly the same way as an earlier one; emptycomps:
components whose glyph has no contours; extremes: "clear" when a curve of a simple glyph
reaches more than half a unit beyond the box of the glyph's on-curve points in x or y (at an
inner point of a curve, or at an implied point whose tangent runs along an axis), or when the
glyph has curves but no on-curve point; "none" when no curve comes within a unit of that box's
edge from inside; "near" between. direction: contours of three or more points that run the wrong
way for TrueType (clockwise at even nesting depth, counter-clockwise at odd depth, no area is
wrong), or "skip" when contours cross each other or themselves. crossing: the contours
whose edges cross another contour's or lie along one for some length (meeting at a point only is
no crossing). components: the components of a composite, as fontTools places them, whose
contours cross another component's in that way, components repeating an earlier one left out.
selfcrossing: contours two of whose edges that do not follow each other cross in that way.
knots: off-curve points on the spot of a neighbour (see duplicate_knots).
Curves are flattened for the area, the nesting and the crossing tests.

usage: outline_checks_peer.py FONT"""
import sys

from fontTools.ttLib import TTFont


def flatten(points):
    """points: [(x, y, on)] of one closed quadratic contour -> polygon [(x, y)]."""
    n = len(points)
    if n == 0:
        return []
    # Start at an on-curve point; a contour of only off-curve points starts at a midpoint.
    start = next((i for i, p in enumerate(points) if p[2]), None)
    pts = points[start:] + points[:start] if start is not None else points
    if start is None:
        a, b = pts[-1], pts[0]
        pts = [((a[0] + b[0]) / 2, (a[1] + b[1]) / 2, 1)] + pts
    poly = [(pts[0][0], pts[0][1])]
    i = 1
    cur = (pts[0][0], pts[0][1])
    m = len(pts)
    while i <= m:
        p = pts[i % m]
        if p[2]:
            cur = (p[0], p[1])
            poly.append(cur)
            i += 1
            continue
        q = pts[(i + 1) % m]
        end = (q[0], q[1]) if q[2] else ((p[0] + q[0]) / 2, (p[1] + q[1]) / 2)
        for k in range(1, 9):
            t = k / 8
            poly.append(((1 - t) ** 2 * cur[0] + 2 * t * (1 - t) * p[0] + t * t * end[0],
                         (1 - t) ** 2 * cur[1] + 2 * t * (1 - t) * p[1] + t * t * end[1]))
        cur = end
        i += 1 if not q[2] else 2
    if len(poly) > 1 and poly[-1] == poly[0]:
        poly.pop()
    return poly


def area(poly):
    return sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
               for i in range(len(poly))) / 2


def inside(pt, poly):
    x, y = pt
    c = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[i - 1]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def cross(a, b, c, d, strict=False):
    def orient(p, q, r):
        v = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
        return (v > 1e-9) - (v < -1e-9)
    o1, o2, o3, o4 = orient(a, b, c), orient(a, b, d), orient(c, d, a), orient(c, d, b)
    if strict:
        # A crossing, or edges lying along each other for some length; meeting at a point is not.
        if o1 == 0 and o2 == 0:
            k = 0 if abs(b[0] - a[0]) >= abs(b[1] - a[1]) else 1
            return min(max(a[k], b[k]), max(c[k], d[k])) - max(min(a[k], b[k]), min(c[k], d[k])) > 1e-9
        return o1 * o2 < 0 and o3 * o4 < 0
    # Any meeting counts, touching included: such glyphs are left out of the direction check.
    if o1 == 0 and o2 == 0:
        return (min(a[0], b[0]) <= max(c[0], d[0]) and min(c[0], d[0]) <= max(a[0], b[0]) and
                min(a[1], b[1]) <= max(c[1], d[1]) and min(c[1], d[1]) <= max(a[1], b[1]))
    return o1 * o2 <= 0 and o3 * o4 <= 0


def crosses_itself(poly):
    """Whether two edges of the polygon that do not follow each other cross as cross(strict) says."""
    n = len(poly)
    edges = [(poly[i - 1], poly[i]) for i in range(n)]
    active = []
    for i in sorted(range(n), key=lambda k: min(edges[k][0][0], edges[k][1][0])):
        a, b = edges[i]
        left = min(a[0], b[0])
        active = [j for j in active if max(edges[j][0][0], edges[j][1][0]) >= left]
        if any(abs(i - j) not in (1, n - 1) and cross(a, b, *edges[j], True) for j in active):
            return True
        active.append(i)
    return False


def duplicate_knots(index, c):
    """Off-curve points on the spot of a neighbour: of points on one spot all but one are
    duplicates, so a point is held against the closest earlier point not found a duplicate itself
    and against the next one; an off-curve point between two on-curve points is no knot."""
    if len(c) < 3:
        return []
    found, before = [], c[-1]
    for i, p in enumerate(c):
        after = c[(i + 1) % len(c)]
        if not p[2] and not (before[2] and after[2]) and p[:2] in (before[:2], after[:2]):
            found.append("%d.%d" % (index, i))
        else:
            before = p
    return found


def box(poly):
    xs, ys = [p[0] for p in poly], [p[1] for p in poly]
    return min(xs), min(ys), max(xs), max(ys)


def polys_meet(p, q, strict=False):
    bp, bq = box(p), box(q)
    if bp[2] < bq[0] or bq[2] < bp[0] or bp[3] < bq[1] or bq[3] < bp[1]:
        return False
    for i in range(len(p)):
        a, b = p[i - 1], p[i]
        if max(a[0], b[0]) < bq[0] or min(a[0], b[0]) > bq[2]:
            continue
        for j in range(len(q)):
            if cross(a, b, q[j - 1], q[j], strict):
                return True
    return False


def equal(a, b):
    if len(a) != len(b) or not a:
        return False
    n = len(a)
    for rev in (False, True):
        for s in range(n):
            if all(a[(s - i) % n if rev else (s + i) % n] == b[i] for i in range(n)):
                return True
    return False


def implied(a, b):
    """The on-curve point between two control points, or a itself when it is on the curve."""
    return (a[0], a[1]) if a[2] else ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)


def extremes(contours):
    """How far the curves reach beyond the on-curve box at most: "clear", "near" or "none"."""
    on = [p for c in contours for p in c if p[2]]
    if not on:
        # Curves of control points alone: no point of theirs is on the curve, every extreme is missing.
        return "clear" if any(len(c) >= 3 for c in contours) else "none"
    lo = (min(p[0] for p in on), min(p[1] for p in on))
    hi = (max(p[0] for p in on), max(p[1] for p in on))
    worst = float("-inf")
    for c in contours:
        n = len(c)
        if n < 3:
            continue
        for i, p in enumerate(c):
            if p[2]:
                continue
            a, b = implied(c[i - 1], p), implied(c[(i + 1) % n], p)
            for k in (0, 1):
                d = a[k] - 2 * p[k] + b[k]
                if d != 0 and 0 < (a[k] - p[k]) / d < 1:
                    t = (a[k] - p[k]) / d
                    v = (1 - t) ** 2 * a[k] + 2 * t * (1 - t) * p[k] + t * t * b[k]
                    worst = max(worst, lo[k] - v, v - hi[k])
                # An implied point between two controls level with it, the curve turning back there.
                q = c[(i + 1) % n]
                if not q[2] and p[k] == q[k]:
                    m = implied(p, q)[k]
                    before, after = a[k], implied(c[(i + 2) % n], q)[k]
                    if (before - m) * (after - m) > 0:
                        worst = max(worst, lo[k] - m, m - hi[k])
    return "clear" if worst > 0.5 else "none" if worst <= -1 else "near"


def main():
    font = TTFont(sys.argv[1])
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    for index, name in enumerate(order):
        g = glyf[name]
        small, dups, dupglyphs, empty, direction, reach = [], [], [], [], [], "none"
        crossed, selfcrossing, components, knots = [], [], [], []
        if g.numberOfContours > 0:
            coords, ends, flags = g.coordinates, g.endPtsOfContours, g.flags
            contours, first = [], 0
            for e in ends:
                contours.append([(round(coords[k][0]), round(coords[k][1]), flags[k] & 1) for k in range(first, e + 1)])
                first = e + 1
            small = [i for i, c in enumerate(contours) if len(c) <= 2]
            knots = [k for ci, c in enumerate(contours) for k in duplicate_knots(ci, c)]
            reach = extremes(contours)
            dups = sorted(i for i in range(1, len(contours)) if any(equal(contours[i], contours[j]) for j in range(i)))
            polys = [flatten(c) if len(c) > 2 else [] for c in contours]
            meeting = [(i, j) for i in range(len(polys)) for j in range(i + 1, len(polys))
                       if polys[i] and polys[j] and polys_meet(polys[i], polys[j])]
            crossing = bool(meeting)
            crossed = sorted({k for i, j in meeting if polys_meet(polys[i], polys[j], True) for k in (i, j)})
            selfcrossing = [i for i, p in enumerate(polys) if p and crosses_itself(p)]
            if crossing or selfcrossing:
                direction = None
            else:
                for i, p in enumerate(polys):
                    if not p:
                        continue
                    depth = sum(1 for j, q in enumerate(polys) if j != i and q and inside(p[0], q))
                    a = area(p)
                    clockwise = a < 0
                    if a == 0 or clockwise != (depth % 2 == 0):
                        direction.append(i)
        elif g.numberOfContours < 0:
            # The composite's contours as fontTools places them, shared out to the components.
            coords, ends, flags = g.getCoordinates(glyf)
            points, first = [], 0
            for e in ends:
                points.append([(coords[k][0], coords[k][1], flags[k] & 1) for k in range(first, e + 1)])
                first = e + 1
            owner = []
            for m, c in enumerate(g.components):
                member = glyf[c.glyphName]
                owner += [m] * (len(member.getCoordinates(glyf)[1]) if member.numberOfContours else 0)
            seen = []
            for m, c in enumerate(g.components):
                t = getattr(c, "transform", None)
                key = (c.glyphName, hasattr(c, "firstPt"), getattr(c, "x", None), getattr(c, "y", None),
                       getattr(c, "firstPt", None), getattr(c, "secondPt", None),
                       tuple(map(tuple, t)) if t else None)
                if key in seen:
                    dupglyphs.append(m)
                seen.append(key)
                if glyf[c.glyphName].numberOfContours == 0:
                    empty.append(m)
            # Components crossing another, a repeated one aside.
            polys = [flatten(c) if len(c) > 2 else [] for c in points]
            met = set()
            for i in range(len(polys)):
                for j in range(i + 1, len(polys)):
                    a, b = owner[i], owner[j]
                    if (a != b and a not in dupglyphs and b not in dupglyphs and polys[i] and polys[j]
                            and polys_meet(polys[i], polys[j], True)):
                        met |= {a, b}
            components = sorted(met)
        print("glyph", index, "small", *small, "- dupcontours", *dups, "- dupglyphs", *dupglyphs,
              "- emptycomps", *empty, "- direction", *(direction if direction is not None else ["skip"]), "- extremes", reach,
              "- crossing", *crossed, "- components", *components,
              "- selfcrossing", *selfcrossing, "- knots", *knots, "-")


main()
