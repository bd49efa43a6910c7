#!/usr/bin/python3
"""fontTools' bezierTools over the benchmark's cases: prints the seconds one pass takes.

Usage: fonttools_geometry.py CASES (crossings|bounds) PASSES
"""
import sys
import time

from fontTools.misc.bezierTools import calcCubicBounds, calcQuadraticBounds, curveCurveIntersections


def main():
    path, kind, passes = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pairs, quads, cubics = [], [], []
    for line in open(path):
        if line.startswith("#"):
            continue
        words = line.split()
        numbers = [float(w) for w in words[1:words.index("|")]]
        pts = list(zip(numbers[0::2], numbers[1::2]))
        if words[0] == "cc":
            pairs.append((pts[:4], pts[4:8]))
            cubics.extend([pts[:4], pts[4:8]])
        elif words[0] == "qb":
            quads.append(pts)
        elif words[0] == "cb":
            cubics.append(pts)
    start = time.perf_counter()
    for _ in range(passes):
        if kind == "crossings":
            for a, b in pairs:
                curveCurveIntersections(a, b)
        else:
            for q in quads:
                calcQuadraticBounds(*q)
            for c in cubics:
                calcCubicBounds(*c)
    print((time.perf_counter() - start) / passes)


main()
