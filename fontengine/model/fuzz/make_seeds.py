#!/usr/bin/python3
"""Builds the seed corpus of the table fuzz target: small subsets of Debian fonts (TrueType with
kern, gasp and post format 2; CFF with maxp 0.5) and a font made with fontBuilder that has OS/2
version 0, post format 3, meta, vhea and vmtx.

Usage: make_seeds.py CORPUS_FOLDER
"""
import os
import sys

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable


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


def built_font(target):
    names = [".notdef", "A", "B"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x41: "A", 0x42: "B"})
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    glyph = pen.glyph()
    builder.setupGlyf({name: glyph for name in names})
    builder.setupHorizontalMetrics({name: (600, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupOS2(version=0, usWeightClass=0)
    builder.setupPost(keepGlyphNames=False)
    builder.setupVerticalMetrics({name: (1000, 100) for name in names})
    builder.setupVerticalHeader(ascent=500, descent=-500)
    meta = newTable("meta")
    meta.data = {"dlng": "Latn", "slng": "Latn,Grek"}
    builder.font["meta"] = meta
    builder.save(target)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    subset_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", os.path.join(folder, "dejavu-kern.ttf"),
                "AVWTo.,")
    subset_font("/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                os.path.join(folder, "cantarell-cff.otf"), "Ab")
    built_font(os.path.join(folder, "built-os2v0-meta.ttf"))


if __name__ == "__main__":
    main(sys.argv[1])
