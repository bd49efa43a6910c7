#!/usr/bin/python3
"""Runs fontTools' interpolation checker (fontTools.varLib.interpolatable) over sets of glyph
masters that a test wrote out, and prints what it finds.

Input (the file named on the command line), one item a line:
  set <name>                   starts a set of masters
  master <name>                starts a master of the current set
  glyph <name> <x,y,on ...> - <x,y,on ...> - ...   a glyph's contours (quadratic, on 1/0)

Output: "problem <set> <glyph> <type>" for every kind of problem found in a glyph (each kind
once, sorted), then "checked <set> <glyph count>" for every set.

usage: compat_peer.py FILE"""
import sys

from fontTools.pens.pointPen import PointToSegmentPen
from fontTools.varLib import interpolatable


class Glyph:
    def __init__(self, contours):
        self.contours = contours

    def draw(self, pen, outputImpliedClosingLine=False):
        pp = PointToSegmentPen(pen, outputImpliedClosingLine=outputImpliedClosingLine)
        for contour in self.contours:
            pp.beginPath()
            for i, (x, y, on) in enumerate(contour):
                if not on:
                    pp.addPoint((x, y), None)
                else:
                    prev = contour[i - 1]
                    pp.addPoint((x, y), "line" if prev[2] else "qcurve")
            pp.endPath()


def main():
    sets = {}
    order = []
    current = None
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        if words[0] == "set":
            current = sets.setdefault(words[1], {})
            order.append(words[1])
            masters = current
        elif words[0] == "master":
            glyphs = masters.setdefault(words[1], {})
        elif words[0] == "glyph":
            contours, contour = [], []
            for w in words[2:]:
                if w == "-":
                    contours.append(contour)
                    contour = []
                else:
                    x, y, on = w.split(",")
                    contour.append((float(x), float(y), on == "1"))
            if contour:
                contours.append(contour)
            glyphs[words[1]] = Glyph(contours)
    for name in order:
        masters = sets[name]
        names = list(masters)
        glyphsets = [masters[m] for m in names]
        problems = interpolatable.test(glyphsets, glyphs=list(glyphsets[0].keys()), names=names)
        for glyph in sorted(problems):
            for kind in sorted({p["type"] for p in problems[glyph]}):
                print("problem", name, glyph, kind)
        print("checked", name, len(glyphsets[0]))


main()
