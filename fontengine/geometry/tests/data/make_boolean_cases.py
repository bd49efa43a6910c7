#!/usr/bin/python3
"""Reference answers of booleanOperations for the boolean-operation tests.

  make_boolean_cases.py random SEED POLYGONS CURVES
      random pairs of clockwise star-shaped contours (integer points, TrueType flavour), each line
      "case <kind> A <points> B <points> | <union> <intersection> <exclusion> | <same, exact>" with
      the areas of booleanOperations' union, intersection and xor of the pair, then the areas
      pyclipper (the clipper booleanOperations runs) gives for the curves flattened finely: the
      peer's own answer before it fits curves to it again, which is where its error comes from.
  make_boolean_cases.py font PATH [AXIS=VALUE ...]
      every glyph of the font (an instance when axes are given; composites decomposed) whose
      contours overlap, as "glyph <name> <contours> | <union area>".
  make_boolean_cases.py glyphs PATH [AXIS=VALUE ...]
      every glyph with contours, as "glyph <name> <contours>", for the benchmark.
  make_boolean_cases.py time PATH [AXIS=VALUE ...]
      seconds booleanOperations takes to unite the contours of every glyph (the benchmark's peer).

Points are written "x,y,on" with on 1 or 0, contours separated by "/".
"""
import random
import sys

from booleanOperations import BooleanOperationManager as BOM
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.pointPen import PointToSegmentPen
from fontTools.ttLib import TTFont


class Contour:
    """A closed TrueType contour that can draw itself to a point pen."""

    def __init__(self, points):
        self.points = points  # [(x, y, on)]

    def __len__(self):
        return len(self.points)

    def drawPoints(self, pen):
        # Quadratic pieces go out as their exact cubic elevations, which the peer reads.
        pts = list(self.points)
        full = []
        for i, p in enumerate(pts):
            q = pts[(i + 1) % len(pts)]
            full.append(p)
            if not p[2] and not q[2]:
                full.append(((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 1))
        if not any(p[2] for p in full):
            return
        first = next(i for i, p in enumerate(full) if p[2])
        full = full[first:] + full[:first]
        pen.beginPath()
        n = len(full)
        i = 0
        segments = []
        while i < n:
            p0 = full[i]
            p1 = full[(i + 1) % n]
            if p1[2]:
                segments.append(("line", p1, None))
                i += 1
            else:
                p2 = full[(i + 2) % n]
                c1 = (p0[0] + 2 * (p1[0] - p0[0]) / 3, p0[1] + 2 * (p1[1] - p0[1]) / 3)
                c2 = (p2[0] + 2 * (p1[0] - p2[0]) / 3, p2[1] + 2 * (p1[1] - p2[1]) / 3)
                segments.append(("curve", p2, (c1, c2)))
                i += 2
        for kind, end, controls in segments:
            if controls:
                pen.addPoint(controls[0], None)
                pen.addPoint(controls[1], None)
            pen.addPoint((end[0], end[1]), kind)
        pen.endPath()


class Collect:
    """A point pen that keeps what the operation draws."""

    def __init__(self):
        self.contours = []

    def beginPath(self, **kw):
        self.current = []

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, **kw):
        self.current.append((pt, segmentType))

    def endPath(self):
        self.contours.append(self.current)

    def area(self):
        total = 0.0
        for c in self.contours:
            pen = AreaPen()
            seg = PointToSegmentPen(pen)
            seg.beginPath()
            for pt, st in c:
                seg.addPoint(pt, st)
            seg.endPath()
            total += pen.value
        return abs(total)


def area(op, a, b):
    out = Collect()
    if op == "union":
        BOM.union(a + b, out)
    elif op == "intersection":
        BOM.intersection(a, b, out)
    else:
        BOM.xor(a, b, out)
    return out.area()


def fine_flat(contour, pieces=256, scale=1 << 16):
    pts = contour.points
    full = []
    for i, p in enumerate(pts):
        q = pts[(i + 1) % len(pts)]
        full.append(p)
        if not p[2] and not q[2]:
            full.append(((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 1))
    first = next(i for i, p in enumerate(full) if p[2])
    full = full[first:] + full[:first]
    out, i, m = [], 0, len(full)
    while i < m:
        a, b = full[i], full[(i + 1) % m]
        if b[2]:
            out.append((a[0], a[1]))
            i += 1
        else:
            c = full[(i + 2) % m]
            for k in range(pieces):
                t = k / pieces
                out.append(((1 - t) ** 2 * a[0] + 2 * t * (1 - t) * b[0] + t * t * c[0],
                            (1 - t) ** 2 * a[1] + 2 * t * (1 - t) * b[1] + t * t * c[1]))
            i += 2
    return [(int(round(x * scale)), int(round(y * scale))) for x, y in out]


def exact_area(op, a, b, scale=1 << 16):
    import pyclipper
    pc = pyclipper.Pyclipper()
    for c in a:
        pc.AddPath(fine_flat(c), pyclipper.PT_SUBJECT, True)
    for c in b:
        pc.AddPath(fine_flat(c), pyclipper.PT_CLIP, True)
    kind = {"union": pyclipper.CT_UNION, "intersection": pyclipper.CT_INTERSECTION, "xor": pyclipper.CT_XOR}[op]
    result = pc.Execute(kind, pyclipper.PFT_NONZERO, pyclipper.PFT_NONZERO)
    return abs(sum(pyclipper.Area(p) for p in result)) / scale / scale


def star(rng, curved):
    cx, cy = rng.randint(0, 300), rng.randint(0, 300)
    # Angles spread so that no gap reaches half a turn: the contour is simple and clockwise.
    n = rng.randint(4, 10)
    angles = [6.283185307179586 * (n - i - rng.uniform(0, 0.5)) / n for i in range(n)]
    pts = []
    import math
    for i, t in enumerate(angles):
        r = rng.uniform(60, 260)
        pts.append((round(cx + r * math.cos(t)), round(cy + r * math.sin(t)), 1))
        if curved:
            t2 = angles[(i + 1) % n] if i + 1 < n else angles[0] - 6.283185307179586
            m = (t + t2) / 2
            rc = rng.uniform(60, 300)
            pts.append((round(cx + rc * math.cos(m)), round(cy + rc * math.sin(m)), 0))
    return Contour(pts)


def fmt(contours):
    return " / ".join(" ".join("%d,%d,%d" % p for p in c.points) for c in contours)


def random_cases(seed, polygons, curves):
    rng = random.Random(seed)
    for k in range(polygons + curves):
        curved = k >= polygons
        a, b = [star(rng, curved)], [star(rng, curved)]
        ops = ("union", "intersection", "xor")
        areas = [area(op, a, b) for op in ops] + [exact_area(op, a, b) for op in ops]
        print("case %s A %s B %s | %.6f %.6f %.6f | %.6f %.6f %.6f" %
              ("curve" if curved else "polygon", fmt(a), fmt(b), *areas))


def glyph_contours(font, name):
    glyf = font["glyf"]
    g = glyf[name]
    if g.numberOfContours == 0:
        return []
    coords, ends, flags = g.getCoordinates(glyf)
    contours, start = [], 0
    for e in ends:
        contours.append(Contour([(int(round(x)), int(round(y)), flags[i] & 1)
                                 for i, (x, y) in enumerate(coords[start:e + 1], start)]))
        start = e + 1
    return [c for c in contours if len(c) > 1]


def load(path, axes):
    font = TTFont(path)
    if axes:
        from fontTools.varLib import instancer
        location = {k: float(v) for k, v in (a.split("=") for a in axes)}
        font = instancer.instantiateVariableFont(font, location)
    return font


def signed_sum(contours):
    total = 0.0
    for c in contours:
        pen = AreaPen()
        c.drawPoints(PointToSegmentPen(pen))
        total += pen.value
    return abs(total)


def font_cases(path, axes, all_glyphs):
    font = load(path, axes)
    for name in font.getGlyphOrder():
        contours = glyph_contours(font, name)
        if not contours:
            continue
        if all_glyphs:
            print("glyph %s %s" % (name, fmt(contours)))
            continue
        if len(contours) < 2 and font["glyf"][name].numberOfContours >= 0:
            continue
        out = Collect()
        BOM.union(contours, out)
        united = out.area()
        if abs(united - signed_sum(contours)) <= 1e-3 * max(united, 1):
            continue  # no overlap
        print("glyph %s %s | %.6f" % (name, fmt(contours), united))


def time_union(path, axes):
    import time
    font = load(path, axes)
    glyphs = [glyph_contours(font, name) for name in font.getGlyphOrder()]
    glyphs = [g for g in glyphs if g]
    start = time.perf_counter()
    for contours in glyphs:
        BOM.union(contours, Collect())
    print("%.6f %d" % (time.perf_counter() - start, len(glyphs)))


if __name__ == "__main__":
    if sys.argv[1] == "time":
        time_union(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "random":
        random_cases(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
    else:
        font_cases(sys.argv[2], sys.argv[3:], sys.argv[1] == "glyphs")
