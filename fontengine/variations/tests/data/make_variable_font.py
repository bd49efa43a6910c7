#!/usr/bin/python3
"""Builds variable.ttf: a small variable font on wght 100..400..900 (avar map 250 -> 325) and
wdth 75..100..125, with a corner master, so that HVAR and MVAR carry item variation stores with
several regions. Run from this folder: /usr/bin/python3 make_variable_font.py"""
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools import varLib


def master(width, bar, metrics):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A", "B"])
    fb.setupCharacterMap({0x41: "A", 0x42: "B"})
    glyphs = {}
    for name, scale in ((".notdef", 1), ("A", 2), ("B", 3)):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((0, 700))
        pen.lineTo((bar * scale, 700))
        pen.lineTo((bar * scale, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (width * s + 40, 0) for n, s in ((".notdef", 1), ("A", 2), ("B", 3))})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Varfix", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=metrics[0], sTypoDescender=-200, sxHeight=metrics[1], sCapHeight=metrics[2],
                usWinAscent=900, usWinDescent=250)
    fb.setupPost(underlinePosition=-100, underlineThickness=metrics[3])
    return fb.font


def build():
    doc = DesignSpaceDocument()
    for tag, name, lo, de, hi, mapping in (
            ("wght", "Weight", 100, 400, 900, [(100, 100), (250, 325), (400, 400), (900, 900)]),
            ("wdth", "Width", 75, 100, 125, [])):
        axis = AxisDescriptor()
        axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = tag, name, lo, de, hi
        axis.map = mapping
        doc.addAxis(axis)
    masters = (
        ({"Weight": 400, "Width": 100}, master(200, 60, (800, 500, 700, 50))),
        ({"Weight": 100, "Width": 100}, master(180, 20, (780, 480, 690, 30))),
        ({"Weight": 900, "Width": 100}, master(260, 150, (830, 520, 720, 90))),
        ({"Weight": 400, "Width": 75}, master(150, 60, (800, 505, 700, 50))),
        ({"Weight": 400, "Width": 125}, master(250, 60, (800, 495, 700, 50))),
        ({"Weight": 900, "Width": 75}, master(205, 150, (837, 530, 733, 97))),
    )
    for i, (location, font) in enumerate(masters):
        source = SourceDescriptor()
        source.font = font
        source.location = location
        source.name = "master%d" % i
        doc.addSource(source)
    vf, _, _ = varLib.build(doc, exclude=["STAT"])
    vf.save("variable.ttf")


if __name__ == "__main__":
    build()
