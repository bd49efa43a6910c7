#!/usr/bin/python3
"""Measures quadratic outlines converted by the engine against the cubic outlines of the font.

Usage: quadratic_peer.py FONT CONVERTED TOLERANCE LIMIT

CONVERTED holds, per glyph, a line "g INDEX CONTOURS" and per contour a line
"c N x0 y0 on0 x1 y1 on1 ...". For every cubic segment of the font (read with fontTools) the
engine's quadratic pieces between the same two on-curve points are sampled and their distance to
the cubic measured, both ways. fontTools' cu2qu converts the same segment at the same tolerance
for comparison, and its pieces are measured the same way. A segment that comes within 0.05 of the
tolerance is measured again with eight times the samples, so that the sampling itself does not
put it over. Prints one line:
"glyphs G segments S pieces P cu2qu Q maxerror E over O bad B cu2qumaxerror F cu2quover R": O
segments lie farther than TOLERANCE from the cubic, B farther than LIMIT or could not be matched,
R of cu2qu's farther than TOLERANCE; then the worst of ours.
"""
import sys

import numpy as np
from fontTools.cu2qu import curve_to_quadratic
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def read_converted(path):
    glyphs = {}
    with open(path) as f:
        current = None
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "g":
                current = glyphs.setdefault(int(parts[1]), [])
            else:
                n = int(parts[1])
                vals = parts[2:]
                current.append([(float(vals[3 * i]), float(vals[3 * i + 1]), vals[3 * i + 2] == "1") for i in range(n)])
    return glyphs


def font_contours(glyphset, name):
    pen = RecordingPen()
    glyphset[name].draw(pen)
    contours, current = [], None
    for op, args in pen.value:
        if op == "moveTo":
            current = {"start": args[0], "segs": []}
            last = args[0]
        elif op == "lineTo":
            current["segs"].append(("l", last, args[0]))
            last = args[0]
        elif op == "curveTo":
            current["segs"].append(("c", last, args[0], args[1], args[2]))
            last = args[2]
        elif op == "qCurveTo":
            raise SystemExit("the font already has quadratic curves")
        elif op in ("closePath", "endPath"):
            if last != current["start"]:
                current["segs"].append(("l", last, current["start"]))
            contours.append(current)
    return contours


def expand_quadratic(points):
    """Explicit on-curve nodes with the quadratic pieces between them: [(node, [(p0, p1, p2)...])]."""
    n = len(points)
    start = next((i for i in range(n) if points[i][2]), None)
    if start is None:
        return None
    pts = points[start:] + points[:start] + [points[start]]
    nodes = []
    i = 0
    while i < len(pts) - 1:
        node = pts[i][:2]
        pieces = []
        j = i + 1
        prev = node
        while not pts[j][2]:
            ctrl = pts[j][:2]
            nxt = pts[j + 1]
            end = nxt[:2] if nxt[2] else ((ctrl[0] + nxt[0]) / 2, (ctrl[1] + nxt[1]) / 2)
            pieces.append((prev, ctrl, end))
            prev = end
            j += 1
        if not pieces:
            pieces.append((node, None, pts[j][:2]))
        nodes.append((node, pieces))
        i = j
    return nodes


def key(p):
    return (round(p[0], 2), round(p[1], 2))


def sample_cubic(p0, p1, p2, p3, n=96):
    t = np.linspace(0, 1, n)[:, None]
    a, b, c, d = (np.array(p, float) for p in (p0, p1, p2, p3))
    return ((1 - t) ** 3) * a + 3 * ((1 - t) ** 2) * t * b + 3 * (1 - t) * t * t * c + t ** 3 * d


def sample_pieces(pieces, n=24):
    out = []
    t = np.linspace(0, 1, n)[:, None]
    for p0, p1, p2 in pieces:
        a, c = np.array(p0, float), np.array(p2, float)
        b = (a + c) / 2 if p1 is None else np.array(p1, float)
        out.append(((1 - t) ** 2) * a + 2 * (1 - t) * t * b + t * t * c)
    return np.vstack(out)


def spline_pieces(points):
    """The quadratic pieces of a cu2qu spline: its on-curve ends and the implied points between."""
    ctrls = points[1:-1]
    pieces, start = [], points[0]
    for i, c in enumerate(ctrls):
        end = points[-1] if i == len(ctrls) - 1 else ((c[0] + ctrls[i + 1][0]) / 2, (c[1] + ctrls[i + 1][1]) / 2)
        pieces.append((start, c, end))
        start = end
    return pieces


def segment_error(seg, pieces, tolerance, dense=False):
    """Both-way distance between a font segment and quadratic pieces, sampled."""
    k = 8 if dense else 1
    curve = sample_cubic(*seg[1:], n=96 * k) if seg[0] == "c" else np.array([seg[1], seg[-1]], float)
    mine = sample_pieces(pieces, n=24 * k)
    err = max(polyline_distance(mine, curve), polyline_distance(curve, mine))
    if not dense and err > tolerance - 0.05:
        return segment_error(seg, pieces, tolerance, True)
    return err


def polyline_distance(points, poly):
    """Largest distance of points to the polyline."""
    a, b = poly[:-1], poly[1:]
    ab = b - a
    len2 = np.maximum((ab ** 2).sum(1), 1e-12)
    ap = points[:, None, :] - a[None, :, :]
    t = np.clip((ap * ab[None]).sum(2) / len2[None], 0, 1)
    proj = a[None] + t[..., None] * ab[None]
    return np.sqrt(((points[:, None, :] - proj) ** 2).sum(2)).min(1).max()


def main():
    font = TTFont(sys.argv[1])
    converted = read_converted(sys.argv[2])
    tolerance = float(sys.argv[3])
    limit = float(sys.argv[4])
    over = 0
    glyphset = font.getGlyphSet()
    order = font.getGlyphOrder()
    segments = pieces_total = cu2qu_total = 0
    max_error = cu2qu_max = 0.0
    cu2qu_over = 0
    bad = []
    for index, ours in sorted(converted.items()):
        contours = font_contours(glyphset, order[index])
        if len(contours) != len(ours):
            bad.append((1e9, f"{index} contours {len(contours)} ours {len(ours)}"))
            continue
        for k, (theirs, mine) in enumerate(zip(contours, ours)):
            nodes = expand_quadratic(mine)
            if nodes is None:
                bad.append((1e9, f"{index} contour {k} has no on-curve point"))
                continue
            by_node = {}
            for i, ((x, y), _) in enumerate(nodes):
                by_node.setdefault(key((x, y)), []).append(i)
            segs = [s for s in theirs["segs"] if s[1] != s[-1] or s[0] == "c"]

            # The converted contour may run the other way round: the way most segments match.
            def pieces_from(a, z, reverse):
                if reverse:
                    a, z = z, a
                for i in by_node.get(key(a), []):
                    if key(nodes[i][1][-1][2]) == key(z):
                        found = nodes[i][1]
                        return [(p2, p1, p0) for (p0, p1, p2) in reversed(found)] if reverse else found
                return None

            # The converted contour may run the other way round: the signs of the areas tell.
            def area(poly):
                x, y = poly[:, 0], poly[:, 1]
                return float((x * np.roll(y, -1) - np.roll(x, -1) * y).sum())

            theirs_poly = np.vstack([sample_cubic(*seg[1:]) if seg[0] == "c" else np.array([seg[1], seg[2]], float)
                                     for seg in theirs["segs"]]) if theirs["segs"] else np.zeros((1, 2))
            mine_poly = sample_pieces([p for _, ps in nodes for p in ps])
            reverse = area(theirs_poly) * area(mine_poly) < 0
            for seg in segs:
                a, z = seg[1], seg[-1]
                sub = pieces_from(a, z, reverse)
                if sub is None:
                    bad.append((1e9, f"{index} contour {k}: no piece from {a} to {z}"))
                    continue
                if seg[0] == "c":
                    segments += 1
                    count = sum(1 for p in sub if p[1] is not None)
                    pieces_total += count
                    spline = curve_to_quadratic(seg[1:], tolerance)
                    cu2qu_total += len(spline) - 2
                    theirs_err = segment_error(seg, spline_pieces(spline), tolerance)
                    cu2qu_max = max(cu2qu_max, theirs_err)
                    if theirs_err > tolerance:
                        cu2qu_over += 1
                err = segment_error(seg, sub, tolerance)
                max_error = max(max_error, err)
                if err > tolerance:
                    over += 1
                if err > limit:
                    bad.append((err, f"{index} contour {k} segment {a}->{z} error {err:.3f}"))
    print(f"glyphs {len(converted)} segments {segments} pieces {pieces_total} cu2qu {cu2qu_total} "
          f"maxerror {max_error:.4f} over {over} bad {len(bad)} cu2qumaxerror {cu2qu_max:.4f} cu2quover {cu2qu_over}")
    for _, line in sorted(bad, key=lambda b: -b[0])[:20]:
        print(line)


if __name__ == "__main__":
    main()
