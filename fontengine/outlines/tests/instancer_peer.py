#!/usr/bin/python3
"""Prints the points fontTools' instancer (fontTools.varLib.instancer) gives glyphs of a variable
font at one location (user coordinates), in glyf order, composites decomposed:

  glyph <index> <x,y,on ...>     (whole units, as the instancer stores them)

The instanced font is written and read back: until then its glyphs hold the unrounded sums of
the scaled deltas, which the glyf table rounds only when it is written.

usage: instancer_peer.py FONT AXIS=VALUE[,AXIS=VALUE...] GLYPH-INDEX..."""
import io
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer


def main():
    font = TTFont(sys.argv[1])
    location = {}
    for item in sys.argv[2].split(","):
        tag, value = item.split("=")
        location[tag] = float(value)
    buffer = io.BytesIO()
    instancer.instantiateVariableFont(font, location).save(buffer)
    buffer.seek(0)
    static = TTFont(buffer)
    glyf = static["glyf"]
    order = static.getGlyphOrder()
    for index in sys.argv[3:]:
        coords, _ends, flags = glyf[order[int(index)]].getCoordinates(glyf)
        print("glyph", index, *("%d,%d,%d" % (x, y, f & 1) for (x, y), f in zip(coords, flags)))


main()
