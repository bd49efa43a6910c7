#!/usr/bin/python3
"""Builds glyphvariations.ttf, a small variable TrueType font on wght 100..400..900 and
wdth 75..100..125 whose glyph variations need every kind of header: masters at both ends of wght,
an intermediate master at wght 650 (normalised 0.5, so the tuples have intermediate regions), a
wdth master and a corner master. Glyph "A" has two contours with points on the edges that varLib
leaves out of the deltas (they are inferred), "B" is a composite of "A" whose offset varies.

It then records in glyphvariations_expected.txt what fontTools' instancer makes of the font at
several locations: one "loc" line (user and normalised coordinates) followed by one line per glyph
with the advance width and the point (or component offset) coordinates after rounding.
The engine rounds each inferred delta to a whole unit (halves to even) where fontTools keeps the
fraction, so the masters' sizes are chosen to make every inferred delta whole.
Run from this folder: /usr/bin/python3 make_glyph_variations_font.py"""
import io

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools.varLib.models import normalizeValue

AXES = (("wght", "Weight", 100, 400, 900), ("wdth", "Width", 75, 100, 125))
LOCATIONS = ((400, 100), (900, 100), (100, 100), (650, 100), (525, 100), (775, 110), (250, 80),
             (900, 125), (700, 120), (400, 125), (150, 90))


def rectangle(pen, x0, y0, x1, y1, middles):
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if middles:
        points = [(x0, y0), (x0, (y0 + y1) // 2), (x0, y1), ((x0 + x1) // 2, y1), (x1, y1),
                  (x1, (y0 + y1) // 2), (x1, y0), ((x0 + x1) // 2, y0)]
    pen.moveTo(points[0])
    for point in points[1:]:
        pen.lineTo(point)
    pen.closePath()


def master(bar, width, height, offset, advance):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A", "B"])
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    pen = TTGlyphPen(None)
    rectangle(pen, 50, 0, 50 + bar, 700, False)
    notdef = pen.glyph()
    pen = TTGlyphPen(None)
    rectangle(pen, 40, 0, 40 + width, height, True)
    # The counter runs the other way round.
    pen.moveTo((40 + bar, bar))
    pen.lineTo((40 + width - bar, bar))
    pen.lineTo((40 + width - bar, height - bar))
    pen.lineTo((40 + (width // 2), height - bar + 3))
    pen.lineTo((40 + bar, height - bar))
    pen.closePath()
    a = pen.glyph()
    pen = TTGlyphPen({"A": a})
    pen.addComponent("A", (1, 0, 0, 1, offset, 20))
    b = pen.glyph()
    fb.setupGlyf({".notdef": notdef, "A": a, "B": b})
    fb.setupHorizontalMetrics({".notdef": (bar + 100, 50), "A": (width + 80, 40), "B": (advance, offset + 40)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Glyphvar", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    return fb.font


def build():
    doc = DesignSpaceDocument()
    for tag, name, lo, de, hi in AXES:
        axis = AxisDescriptor()
        axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = tag, name, lo, de, hi
        doc.addAxis(axis)
    masters = (
        ({"Weight": 400, "Width": 100}, master(60, 400, 700, 100, 600)),
        ({"Weight": 900, "Width": 100}, master(160, 520, 710, 130, 760)),
        ({"Weight": 100, "Width": 100}, master(20, 360, 696, 90, 541)),
        ({"Weight": 650, "Width": 100}, master(140, 470, 706, 121, 703)),
        ({"Weight": 400, "Width": 125}, master(60, 500, 700, 150, 700)),
        ({"Weight": 900, "Width": 125}, master(170, 660, 716, 181, 921)),
    )
    for i, (location, font) in enumerate(masters):
        source = SourceDescriptor()
        source.font = font
        source.location = location
        source.name = "master%d" % i
        doc.addSource(source)
    vf, _, _ = varLib.build(doc, exclude=["STAT", "HVAR", "MVAR"])
    vf.save("glyphvariations.ttf")


def record():
    lines = []
    for wght, wdth in LOCATIONS:
        font = TTFont("glyphvariations.ttf")
        normalised = [normalizeValue(v, (lo, de, hi)) for v, (_, _, lo, de, hi) in zip((wght, wdth), AXES)]
        static = instancer.instantiateVariableFont(font, {"wght": wght, "wdth": wdth})
        data = io.BytesIO()
        static.save(data)
        data.seek(0)
        static = TTFont(data)
        lines.append("loc %d %d %r %r" % (wght, wdth, normalised[0], normalised[1]))
        glyf, hmtx = static["glyf"], static["hmtx"]
        for name in static.getGlyphOrder():
            glyph = glyf[name]
            if glyph.isComposite():
                points = [(c.x, c.y) for c in glyph.components]
            else:
                points = list(glyph.getCoordinates(glyf)[0]) if glyph.numberOfContours else []
            lines.append("glyph %s %d %s" % (name, hmtx[name][0], " ".join("%d,%d" % p for p in points)))
    with open("glyphvariations_expected.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    build()
    record()
