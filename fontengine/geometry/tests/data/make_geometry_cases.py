#!/usr/bin/python3
"""Writes geometry_cases.txt: random segments and contours (fixed seed) with fontTools' answers.

Each line is a record: a kind, its input numbers, '|', and the expected numbers.
  cc  cubic pair (16 numbers) | crossings as x y ...
  cl  cubic and line (12)     | crossings as x y ...
  qb  quadratic (6)           | xMin yMin xMax yMax (calcQuadraticBounds)
  cb  cubic (8)               | xMin yMin xMax yMax (calcCubicBounds)
  ct  contour: flavour (0 quadratic, 1 cubic), point count, x y on ... | area (AreaPen),
      xMin yMin xMax yMax (BoundsPen), then probes as x y inside(nonzero) ...
fontTools reports a crossing as the point of the first curve at the middle of a small parameter
range, which can lie 0.01 or more from where the curves meet; each crossing is polished with a few
Newton steps on both curves from fontTools' parameters before it is stored.
Crossing lists leave out pairs whose crossings are close to tangent or to each other, where
subdivision methods legitimately differ; those are counted and skipped, never hidden.
"""
import math
import random

from fontTools.misc.bezierTools import (calcCubicBounds, calcQuadraticBounds,
                                        curveCurveIntersections, curveLineIntersections)
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.pointInsidePen import PointInsidePen

SEED = 20261218
rng = random.Random(SEED)


def pt():
    return (rng.randint(0, 1000), rng.randint(0, 1000))


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def cubic_at(c, t):
    u = 1 - t
    return tuple(u ** 3 * c[0][i] + 3 * u * u * t * c[1][i] + 3 * u * t * t * c[2][i] + t ** 3 * c[3][i]
                 for i in range(2))


def cubic_tangent(c, t):
    u = 1 - t
    return tuple(3 * u * u * (c[1][i] - c[0][i]) + 6 * u * t * (c[2][i] - c[1][i]) + 3 * t * t * (c[3][i] - c[2][i])
                 for i in range(2))


def polish(c1, c2, t1, t2, tangent2=None):
    """Newton steps on c1(t1) = c2(t2), from fontTools' parameters; c2 may be a line."""
    u, v = t1, t2
    for _ in range(20):
        p = cubic_at(c1, u)
        if tangent2 is None:
            q, d2 = cubic_at(c2, v), cubic_tangent(c2, v)
        else:
            q = (c2[0][0] + v * tangent2[0], c2[0][1] + v * tangent2[1])
            d2 = tangent2
        d1 = cubic_tangent(c1, u)
        fx, fy = p[0] - q[0], p[1] - q[1]
        det = -d1[0] * d2[1] + d2[0] * d1[1]
        if det == 0:
            break
        u -= (-d2[1] * fx + d2[0] * fy) / det
        v -= (-d1[1] * fx + d1[0] * fy) / det
    p = cubic_at(c1, u)
    if tangent2 is None:
        q = cubic_at(c2, v)
    else:
        q = (c2[0][0] + v * tangent2[0], c2[0][1] + v * tangent2[1])
    # Steps that wander off to another crossing mark the pair as ill-conditioned.
    return p if math.dist(p, q) < 1e-6 and math.dist(p, cubic_at(c1, t1)) < 0.1 else None


def angle_between(a, b):
    na, nb = math.hypot(*a), math.hypot(*b)
    if na == 0 or nb == 0:
        return 0
    cos = max(-1, min(1, (a[0] * b[0] + a[1] * b[1]) / (na * nb)))
    ang = math.degrees(math.acos(cos))
    return min(ang, 180 - ang)


def well_conditioned(points, tangents_pairs, ts):
    for (a, b) in tangents_pairs:
        if angle_between(a, b) < 5:
            return False
    for i in range(len(points)):
        for j in range(i + 1, len(points)):
            if math.dist(points[i], points[j]) < 2:
                return False
    return all(0.01 < t < 0.99 for t in ts)


lines = []
skipped = 0
while sum(1 for l in lines if l.startswith("cc")) < 1500:
    c1 = [pt() for _ in range(4)]
    c2 = [pt() for _ in range(4)]
    found = curveCurveIntersections(c1, c2)
    pts = [polish(c1, c2, i.t1, i.t2) for i in found]
    if None in pts:
        skipped += 1
        continue
    pairs = [(cubic_tangent(c1, i.t1), cubic_tangent(c2, i.t2)) for i in found]
    ts = [i.t1 for i in found] + [i.t2 for i in found]
    if not well_conditioned(pts, pairs, ts):
        skipped += 1
        continue
    lines.append("cc " + fmt(sum(map(list, c1 + c2), [])) + " | " + fmt(sum(map(list, pts), [])))

while sum(1 for l in lines if l.startswith("cl")) < 1500:
    c = [pt() for _ in range(4)]
    ln = [pt(), pt()]
    found = curveLineIntersections(c, ln)
    d = (ln[1][0] - ln[0][0], ln[1][1] - ln[0][1])
    pts = [polish(c, ln, i.t1, i.t2, d) for i in found]
    if None in pts:
        skipped += 1
        continue
    pairs = [(cubic_tangent(c, i.t1), d) for i in found]
    ts = [i.t1 for i in found] + [i.t2 for i in found]
    if not well_conditioned(pts, pairs, ts):
        skipped += 1
        continue
    lines.append("cl " + fmt(sum(map(list, c + ln), [])) + " | " + fmt(sum(map(list, pts), [])))

for _ in range(1000):
    q = [pt() for _ in range(3)]
    lines.append("qb " + fmt(sum(map(list, q), [])) + " | " + fmt(calcQuadraticBounds(*q)))
for _ in range(1000):
    c = [pt() for _ in range(4)]
    lines.append("cb " + fmt(sum(map(list, c), [])) + " | " + fmt(calcCubicBounds(*c)))


def star_contour(cubic):
    """A star-shaped closed contour around (500, 500), with curves between on-curve points.

    Controls stay near the radius between their knots, so no curve doubles back along its
    neighbour: the contour is simple and its direction well defined."""
    n = rng.randint(3, 8)
    # Every sector between neighbouring knots stays below 170 degrees, so the centre lies inside
    # and each curve keeps to its own sector: the contour cannot cross itself.
    while True:
        angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
        gaps = [angles[(k + 1) % n] - angles[k] + (2 * math.pi if k == n - 1 else 0) for k in range(n)]
        if max(gaps) < math.radians(170):
            break
    if rng.random() < 0.5:
        angles.reverse()
    pts = []
    radii = [rng.uniform(150, 400) for _ in angles]
    for k, a in enumerate(angles):
        r = radii[k]
        on = (round(500 + r * math.cos(a)), round(500 + r * math.sin(a)))
        pts.append((on, True))
        b = angles[(k + 1) % n]
        if (k + 1) % n == 0:
            b += 2 * math.pi if angles[0] < angles[-1] else -2 * math.pi
        offs = 2 if cubic else rng.randint(0, 2)
        if rng.random() < 0.2:
            offs = 0
        for j in range(offs):
            t = (j + 1) / (offs + 1)
            ang = a + (b - a) * t
            rr = (r + (radii[(k + 1) % n] - r) * t) * rng.uniform(0.85, 1.15)
            pts.append(((round(500 + rr * math.cos(ang)), round(500 + rr * math.sin(ang))), False))
    return pts


def draw(pen, pts, cubic):
    n = len(pts)
    start = next(i for i, (_, on) in enumerate(pts) if on)
    seq = pts[start:] + pts[:start]
    pen.moveTo(seq[0][0])
    i = 1
    offs = []
    while i <= n:
        p, on = seq[i % n]
        if on:
            if not offs:
                pen.lineTo(p)
            elif cubic:
                pen.curveTo(*[o for o in offs], p)
            else:
                pen.qCurveTo(*offs, p)
            offs = []
        else:
            offs.append(p)
        i += 1
    pen.closePath()


def has_spike(pts):
    """A knot where the outline turns back on itself (within 15 degrees): its direction rests on
    sub-unit detail that rounding may flip, so such contours are left out and counted."""
    n = len(pts)
    for i, (p, on) in enumerate(pts):
        if not on:
            continue
        a, b = pts[i - 1][0], pts[(i + 1) % n][0]
        d_in = (p[0] - a[0], p[1] - a[1])
        d_out = (b[0] - p[0], b[1] - p[1])
        if math.hypot(*d_in) == 0 or math.hypot(*d_out) == 0:
            return True
        cos = (d_in[0] * d_out[0] + d_in[1] * d_out[1]) / (math.hypot(*d_in) * math.hypot(*d_out))
        if cos < -math.cos(math.radians(15)):
            return True
    return False


spiky = 0
while sum(1 for l in lines if l.startswith("ct")) < 1000:
    cubic = rng.random() < 0.5
    pts = star_contour(cubic)
    if has_spike(pts):
        spiky += 1
        continue
    area = AreaPen()
    draw(area, pts, cubic)
    bounds = BoundsPen(None)
    draw(bounds, pts, cubic)
    probes = []
    for _ in range(8):
        p = (rng.uniform(80, 920), rng.uniform(80, 920))
        inside = PointInsidePen(None, p, evenOdd=False)
        draw(inside, pts, cubic)
        probes.append((p, inside.getResult()))
    numbers = [1 if cubic else 0, len(pts)] + sum([[x, y, 1 if on else 0] for (x, y), on in pts], [])
    expected = [area.value] + list(bounds.bounds) + sum([[x, y, 1 if r else 0] for (x, y), r in probes], [])
    lines.append("ct " + fmt(numbers) + " | " + fmt(expected))

with open("geometry_cases.txt", "w") as f:
    f.write("# seed %d; generated by make_geometry_cases.py; %d ill-conditioned crossing pairs and %d spiky "
            "contours skipped\n" % (SEED, skipped, spiky))
    f.write("\n".join(lines) + "\n")
