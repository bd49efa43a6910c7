#!/usr/bin/python3
"""Builds the small font fixtures of the font reader tests from Debian's fonts and fontTools.

Run from this folder: ./make_fixtures.py  (the results are committed).
"""
import subprocess

from fontTools.fontBuilder import FontBuilder
from fontTools.otlLib.builder import buildStatTable
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CANTARELL = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf"
SUBSET = ["/usr/bin/python3", "-m", "fontTools.subset", "--text=AVWafil", "--layout-features=*"]


def subsets():
    subprocess.run(SUBSET + [DEJAVU, "--output-file=dejavu-subset.ttf"], check=True)
    subprocess.run(SUBSET + ["--name-IDs=*", CANTARELL, "--output-file=cantarell-subset.otf"], check=True)


def collection():
    # A TrueType face, a CFF face and the TrueType face again, whose tables are all shared.
    ttc = TTCollection()
    ttc.fonts = [TTFont("dejavu-subset.ttf"), TTFont("cantarell-subset.otf"), TTFont("dejavu-subset.ttf")]
    ttc.save("collection.ttc", shareTables=True)


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    return pen.glyph()


def variable(path, with_stat):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    fb.setupGlyf({".notdef": square(), "A": square()})
    fb.setupHorizontalMetrics({".notdef": (600, 100), "A": (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Varia Sans", "styleName": "Regular", "uniqueFontIdentifier": "Varia Sans test",
                       "fullName": "Varia Sans Regular", "psName": "VariaSans-Regular", "version": "Version 1.000"})
    fb.setupOS2(usWeightClass=400, achVendID="TEST", usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    axes = [("wght", 100, 400, 900, "Weight"), ("wdth", 75, 100, 100, "Width")]
    instances = [
        dict(location=dict(wght=400, wdth=100), stylename="Regular"),
        dict(location=dict(wght=700, wdth=100), stylename="Bold"),
        dict(location=dict(wght=300, wdth=75), stylename="Light Condensed"),
    ]
    fb.setupFvar(axes, instances)
    if with_stat:
        buildStatTable(
            fb.font,
            [
                dict(tag="wght", name="Weight", values=[
                    dict(value=300, name="Light"),
                    dict(value=400, name="Regular", flags=0x2),
                    dict(value=700, name="Bold"),
                ]),
                dict(tag="wdth", name="Width", values=[
                    dict(value=75, name="Condensed"),
                    dict(value=100, name="Normal", flags=0x2),
                ]),
            ],
        )
    fb.save(path)


if __name__ == "__main__":
    subsets()
    collection()
    variable("variable.ttf", True)
    variable("variable-nostat.ttf", False)
