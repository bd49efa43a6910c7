#!/usr/bin/python3
"""Builds the positioning fixtures of the shaping tests with fontTools (python3-fonttools):

gpos-fixture.ttf   single adjustment, glyph and class kerning, mark-to-base, mark-to-mark,
                   mark-to-ligature and a right-to-left cursive chain;
gpos-variable.ttf  two masters on a weight axis whose kerning and mark anchors differ, so that
                   the GPOS table carries VariationIndex device tables.

Run it from this folder; the fonts are committed beside it.
"""
import os

from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools import varLib

GLYPHS = [
    (".notdef", None, 500, "base"),
    ("space", 0x20, 250, "base"),
    ("period", 0x2E, 250, "base"),
    ("A", 0x41, 600, "base"),
    ("T", 0x54, 560, "base"),
    ("V", 0x56, 600, "base"),
    ("f", 0x66, 300, "base"),
    ("i", 0x69, 260, "base"),
    ("o", 0x6F, 520, "base"),
    ("x", 0x78, 500, "base"),
    ("f_i", None, 560, "ligature"),
    ("gravecomb", 0x300, 0, "mark"),
    ("acutecomb", 0x301, 0, "mark"),
    ("dotbelowcomb", 0x323, 0, "mark"),
    ("kaf", 0x643, 500, "base"),
    ("meem", 0x645, 400, "base"),
    ("heh", 0x647, 450, "base"),
]


def features(kern, top):
    return f"""
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem arab dflt;

table GDEF {{
  GlyphClassDef [space period A T V f i o x kaf meem heh], [f_i], [gravecomb acutecomb dotbelowcomb], ;
}} GDEF;

feature liga {{ sub f i by f_i; }} liga;

feature cpsp {{
  pos period <20 0 40 0>;
  pos [A T V] 10;
}} cpsp;

feature kern {{
  pos A V {kern};
  pos T o -70;
  pos V period -90;
  lookup KERNCLASSES {{
    pos [T V] [x i] -40;
  }} KERNCLASSES;
}} kern;

markClass acutecomb <anchor -250 {top}> @TOP;
markClass gravecomb <anchor -250 {top}> @TOP;
markClass dotbelowcomb <anchor -240 0> @BOTTOM;

feature mark {{
  pos base [A T V o x] <anchor 300 700> mark @TOP <anchor 280 -30> mark @BOTTOM;
  pos base i <anchor 130 760> mark @TOP;
  pos ligature f_i <anchor 150 760> mark @TOP <anchor 140 -20> mark @BOTTOM
    ligComponent <anchor 430 770> mark @TOP <anchor NULL> mark @BOTTOM;
}} mark;

feature mkmk {{
  pos mark [acutecomb gravecomb] <anchor -250 900> mark @TOP;
}} mkmk;

feature curs {{
  lookup CURSIVE {{
    lookupflag RightToLeft IgnoreMarks;
    pos cursive kaf <anchor 500 100> <anchor 0 300>;
    pos cursive meem <anchor 400 220> <anchor 0 -60>;
    pos cursive heh <anchor 450 0> <anchor NULL>;
  }} CURSIVE;
}} curs;
"""


def build(kern=-80, top=520):
    fb = FontBuilder(1000, isTTF=True)
    names = [g[0] for g in GLYPHS]
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({g[1]: g[0] for g in GLYPHS if g[1] is not None})
    glyphs = {}
    for name, _, advance, kind in GLYPHS:
        pen = TTGlyphPen(None)
        if advance:
            pen.moveTo((0, 0)); pen.lineTo((0, 700)); pen.lineTo((advance, 700)); pen.lineTo((advance, 0))
            pen.closePath()
        else:
            pen.moveTo((-200, 500)); pen.lineTo((-200, 650)); pen.lineTo((-50, 650)); pen.lineTo((-50, 500))
            pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g[0]: (g[2], 0) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "GposFixture", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, features(kern, top))
    return fb.font


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build().save(os.path.join(here, "gpos-fixture.ttf"))

    # Two masters: the bold one kerns A V tighter and sets accents higher.
    light, bold = build(-80, 520), build(-140, 560)
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 400, 400, 700
    doc.addAxis(axis)
    for font, weight, name in ((light, 400, "Light"), (bold, 700, "Bold")):
        source = SourceDescriptor()
        source.font, source.location, source.styleName = font, {"Weight": weight}, name
        doc.addSource(source)
    variable, _, _ = varLib.build(doc, exclude=["MVAR", "STAT"])
    variable.save(os.path.join(here, "gpos-variable.ttf"))


if __name__ == "__main__":
    main()
