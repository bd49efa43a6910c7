#!/usr/bin/python3
"""Writes the glyf fixture of the outline tests: the raw records of a few DejaVu Sans glyphs
(simple ones, and composites with accents) with the points fontTools reads from them, each
composite also decomposed.

Line forms: "R gid hexbytes", "K gid x,y,on x,y,on ..." (one line per contour, in order), and
"D gid x,y x,y ..." (all points of the decomposed glyph).

Usage: make_glyf_fixture.py OUTPUT
"""
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

options = subset.Options()
options.layout_features = []
options.glyph_names = True
options.notdef_outline = True
font = subset.load_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", options)
subsetter = subset.Subsetter(options)
subsetter.populate(text="Ao\u00e9\u00c5\u01fa%")
subsetter.subset(font)
buffer = io.BytesIO()
font.save(buffer)
buffer.seek(0)
font = TTFont(buffer)
glyf = font["glyf"]
order = font.getGlyphOrder()
# Raw records first: decomposing a composite expands its members' records.
raw = {name: getattr(glyf.glyphs[name], "data", b"") for name in order}
lines = []
for gid, name in enumerate(order):
    data = raw[name]
    if not data:
        continue
    glyph = glyf[name]
    lines.append("R %d %s" % (gid, data.hex()))
    if glyph.isComposite():
        coords, _, _ = glyph.getCoordinates(glyf)
        lines.append("D %d %s" % (gid, " ".join("%d,%d" % tuple(p) for p in coords)))
    else:
        start = 0
        for end in glyph.endPtsOfContours:
            pts = ["%d,%d,%d" % (glyph.coordinates[i][0], glyph.coordinates[i][1], glyph.flags[i] & 1)
                   for i in range(start, end + 1)]
            lines.append("K %d %s" % (gid, " ".join(pts)))
            start = end + 1
with open(sys.argv[1], "w") as out:
    out.write("\n".join(lines) + "\n")
