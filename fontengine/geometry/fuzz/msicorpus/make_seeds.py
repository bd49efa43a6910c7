#!/usr/bin/python3
"""Writes the seed inputs of the boolean-operation fuzz target beside this script."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def contour(points, cubic=False):
    out = b""
    for i, (x, y, on) in enumerate(points):
        flags = (1 if on else 0) | (2 if i == len(points) - 1 else 0) | (4 if cubic else 0)
        out += struct.pack("<hhB", x, y, flags)
    return out


def square(x, y, s):
    return [(x, y, 1), (x, y + s, 1), (x + s, y + s, 1), (x + s, y, 1)]


seeds = {
    "union-squares": b"\x00" + contour(square(0, 0, 100)) + contour(square(50, 50, 100)),
    "intersection-curves": b"\x01" + contour([(0, 0, 1), (0, 100, 0), (100, 100, 1), (100, 0, 0)])
    + contour([(50, 50, 1), (50, 150, 0), (150, 150, 1), (150, 50, 0)]),
    "exclusion-shared-edge": b"\x02" + contour(square(0, 0, 100)) + contour(square(100, 0, 100)),
    "union-coincident": b"\x03" + contour(square(0, 0, 100)) + contour(list(reversed(square(0, 0, 100)))),
    "union-figure-eight": b"\x00" + contour([(0, 0, 1), (0, 100, 1), (100, 0, 1), (100, 100, 1)]),
    "union-cubic": b"\x00" + contour([(0, 0, 1), (0, 50, 0), (50, 100, 0), (100, 100, 1), (100, 0, 1)], True)
    + contour(square(40, 40, 100)),
    "knife-square": b"\xf0" + contour(square(0, 0, 800)),
    "union-touching": b"\x00" + contour(square(0, 0, 100)) + contour([(100, 50, 1), (150, 100, 1), (200, 50, 1), (150, 0, 1)]),
}
for name, data in seeds.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
