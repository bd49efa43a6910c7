"""Builds var-anchors.ttf: a variable font on two axes (wght 100..900, wdth 50..100) whose mark
anchors (mark to base and mark to ligature) and GDEF ligature carets vary, with a corner master so
that one region spans both axes. Run with Debian's python3-fonttools; the result is committed.
"""
import os
import tempfile

from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools import varLib

here = os.path.dirname(os.path.abspath(__file__))
ORDER = [".notdef", "a", "f", "i", "f_i", "acutecomb", "dotbelowcomb"]
CMAP = {0x61: "a", 0x66: "f", 0x69: "i", 0x301: "acutecomb", 0x323: "dotbelowcomb"}


def box(width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((10, 0))
    pen.lineTo((10, height))
    pen.lineTo((width - 10, height))
    pen.lineTo((width - 10, 0))
    pen.closePath()
    return pen.glyph()


def master(weight, width):
    """One master: weight moves the anchors up and right, width narrows the glyphs."""
    w = weight / 900.0
    n = width / 100.0
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap(CMAP)
    adv = {"a": int(500 * n), "f": int(300 * n), "i": int(250 * n), "f_i": int(550 * n),
           "acutecomb": 0, "dotbelowcomb": 0, ".notdef": 500}
    glyphs = {name: box(max(adv[name], 100), 500 + int(200 * w)) for name in ORDER}
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (adv[name], 10) for name in ORDER})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "VarAnchors", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    top = 700 + int(150 * w)
    fea = f"""
languagesystem DFLT dflt;
languagesystem latn dflt;
markClass acutecomb <anchor {int(40 * n)} {500 + int(60 * w)}> @TOP;
markClass dotbelowcomb <anchor {int(30 * n)} {-20 - int(30 * w)}> @BOTTOM;
feature liga {{ sub f i by f_i; }} liga;
feature mark {{
    pos base a <anchor {int(250 * n) + int(40 * w)} {top}> mark @TOP
               <anchor {int(240 * n)} {-10 - int(40 * w)}> mark @BOTTOM;
    pos ligature f_i <anchor {int(150 * n)} {top}> mark @TOP
                 ligComponent <anchor {int(420 * n) + int(30 * w)} {top - 20}> mark @TOP;
}} mark;
table GDEF {{
    GlyphClassDef [a f i], [f_i], [acutecomb dotbelowcomb], ;
    LigatureCaretByPos f_i {int(300 * n) + int(20 * w)};
}} GDEF;
"""
    addOpenTypeFeaturesFromString(fb.font, fea)
    return fb.font


def main():
    doc = DesignSpaceDocument()
    for tag, name, lo, default, hi in (("wght", "Weight", 100, 400, 900), ("wdth", "Width", 50, 100, 100)):
        axis = AxisDescriptor()
        axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = tag, name, lo, default, hi
        doc.addAxis(axis)
    with tempfile.TemporaryDirectory() as tmp:
        for i, (weight, width) in enumerate(((400, 100), (100, 100), (900, 100), (400, 50), (900, 50))):
            path = os.path.join(tmp, "m%d.ttf" % i)
            master(weight, width).save(path)
            source = SourceDescriptor()
            source.path = path
            source.location = {"Weight": weight, "Width": width}
            doc.addSource(source)
        font, _, _ = varLib.build(doc)
        font.save(os.path.join(here, "var-anchors.ttf"))


if __name__ == "__main__":
    main()
