#!/usr/bin/python3
"""The effective glyph variations of a font as fontTools reads them, for the gvar writer tests.

  effective FONT [GVARFILE]  one line per glyph variation: glyph name, the region of every axis
                             ("tag:start,peak,end"), then every point's "dx,dy" after fontTools'
                             inference of untouched points (rounded, halves to even); with
                             GVARFILE the gvar table is read from that file's bytes
"""
import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.varLib.iup import iup_delta


def effective(font_path, gvar_file):
    font = TTFont(font_path)
    gvar = font["gvar"]
    if gvar_file:
        gvar = newTable("gvar")
        with open(gvar_file, "rb") as f:
            gvar.decompile(f.read(), font)
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.isComposite():
            coords = [(c.x, c.y) for c in glyph.components]
            ends = list(range(len(coords)))
        else:
            c, e, _ = glyph.getCoordinates(glyf)
            coords, ends = list(c), list(e)
        # fontTools adds the four phantom points to the contour ends itself.
        coords += [(0, 0)] * 4
        for var in gvar.variations.get(name, []):
            deltas = var.coordinates
            if None in deltas:
                deltas = iup_delta(deltas, coords, ends)
            region = " ".join("%s:%.4f,%.4f,%.4f" % (tag, *var.axes[tag]) for tag in sorted(var.axes))
            points = " ".join("%d,%d" % (round(x), round(y)) for x, y in deltas)
            print(name, region, points)


if __name__ == "__main__":
    effective(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
