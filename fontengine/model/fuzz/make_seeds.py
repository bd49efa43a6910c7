#!/usr/bin/python3
"""Builds the seed corpus of the table fuzz target: small subsets of Debian fonts (TrueType with
kern, gasp and post format 2; CFF with maxp 0.5), a font made with fontBuilder that has OS/2
version 0, post format 3, meta, vhea and vmtx, and a colour font with COLR version 0, CPAL and an
SVG table holding one plain and one gzip-compressed document.

Usage: make_seeds.py CORPUS_FOLDER
"""
import os
import sys

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.S_V_G_ import SVGDocument


def subset_font(source, target, text):
    options = subset.Options()
    options.layout_features = []
    options.legacy_kern = True
    options.glyph_names = True
    options.drop_tables = ["FFTM", "MATH", "GSUB", "GPOS", "GDEF", "name"]
    options.name_IDs = []
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    font.save(target)


def triangle_font(names, cmap, contour):
    """A TrueType font builder with one outline for every glyph and the usual header tables."""
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap(cmap)
    pen = TTGlyphPen(None)
    pen.moveTo(contour[0])
    for point in contour[1:]:
        pen.lineTo(point)
    pen.closePath()
    glyph = pen.glyph()
    builder.setupGlyf({name: glyph for name in names})
    builder.setupHorizontalMetrics({name: (600, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    return builder


def built_font(target):
    names = [".notdef", "A", "B"]
    builder = triangle_font(names, {0x41: "A", 0x42: "B"}, [(0, 0), (500, 700), (500, 0)])
    builder.setupOS2(version=0, usWeightClass=0)
    builder.setupPost(keepGlyphNames=False)
    builder.setupVerticalMetrics({name: (1000, 100) for name in names})
    builder.setupVerticalHeader(ascent=500, descent=-500)
    meta = newTable("meta")
    meta.data = {"dlng": "Latn", "slng": "Latn,Grek"}
    builder.font["meta"] = meta
    builder.save(target)


def colour_font(target):
    names = [".notdef", "A", "red", "blue"]
    builder = triangle_font(names, {0x41: "A"}, [(0, 0), (0, 700), (500, 700)])
    builder.setupOS2()
    builder.setupPost()
    builder.setupCPAL([[(1, 0, 0, 1), (0, 0, 1, 0.5)]])
    builder.setupCOLR({"A": [("red", 0), ("blue", 1), ("red", 0xFFFF)]}, version=0)
    document = '<svg xmlns="http://www.w3.org/2000/svg" id="glyph1"><path d="M0 0L500 -700Z"/></svg>'
    svg = newTable("SVG ")
    # The second document is stored gzip-compressed (fontTools compresses only when that is shorter).
    svg.docList = [SVGDocument(document, 1, 1), SVGDocument(document.replace("glyph1", "glyph2").replace("L500", "L500 -700" * 12 + "L500"), 2, 2,
                                 True)]
    builder.font["SVG "] = svg
    builder.save(target)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    subset_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", os.path.join(folder, "dejavu-kern.ttf"),
                "AVWTo.,")
    subset_font("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                os.path.join(folder, "cantarell-cff.otf"), "Ab")
    built_font(os.path.join(folder, "built-os2v0-meta.ttf"))
    colour_font(os.path.join(folder, "colour-colr-cpal-svg.ttf"))


if __name__ == "__main__":
    main(sys.argv[1])
