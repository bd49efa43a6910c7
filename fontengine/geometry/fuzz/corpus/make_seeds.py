#!/usr/bin/python3
"""Writes the seed inputs of streams_fuzz: a selector byte, a version byte, then a stream."""
import struct


def plain(flavour, closed, points):
    out = struct.pack(">HBH", flavour, closed, len(points))
    for x, y, on in points:
        out += struct.pack("<ddB", x, y, on)
    return out


def project(flavour, closed, points):
    out = struct.pack(">HBI", flavour, closed, len(points))
    for x, y, on in points:
        out += struct.pack(">H", on) + struct.pack("<dd", x, y)
    return out


square = [(0, 0, 1), (0, 100, 1), (100, 100, 1), (100, 0, 1)]
curve = [(0, 0, 1), (0, 100, 0), (100, 100, 0), (100, 0, 1)]
seeds = {
    "plain-square": b"\x00\x00" + plain(0, 1, square),
    "plain-cubic": b"\x00\x00" + plain(1, 1, curve),
    "project-curve": b"\x01\x03" + project(0, 0, curve),
    "outline-two": b"\x02\x00" + struct.pack(">H", 2) + plain(0, 1, square) + plain(1, 1, curve),
    "points": b"\x03\x00" + struct.pack("<Bi", 2, 2) + struct.pack("<iiii", 0, 1, 3, 4),
    "contours": b"\x04\x00" + struct.pack("<Bi", 1, 2) + struct.pack("<ii", 0, 5),
    "glyphs": b"\x05\x00" + struct.pack("<i", 1) + struct.pack("<i", 7),
    "anchors": b"\x06\x00" + struct.pack("<i", 1) + struct.pack("<iBi", -1, 1, 0),
    "nan-huge": b"\x00\x00" + plain(1, 1, [(0, 0, 1), (float("nan"), 1e300, 0), (1e300, float("inf"), 0), (5, 5, 1)]),
}
for name, data in seeds.items():
    with open(name, "wb") as f:
        f.write(data)
