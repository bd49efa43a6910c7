#!/usr/bin/python3
"""Builds instances.ttf, a variable font on wght 400..700 whose two masters differ in outlines,
advances, a composite's component offset, mark anchors and cursive anchors, with the named
instances Regular (400), SemiBold (550) and Bold (700); and instances_expected.txt, what
fontTools' instancer makes of it at several locations, coordinates rounded half up:

  loc <wght>
  glyph <name> <advance> <lsb> <x,y or component offset ...>
  anchor <glyph> <mark|base|entry|exit> <x> <y>

Run it from this folder with /usr/bin/python3; both files are committed beside it.
"""
import os

from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, InstanceDescriptor, SourceDescriptor
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.misc.roundTools import otRound
from fontTools.varLib import instancer
from fontTools import varLib

ORDER = [".notdef", "A", "acutecomb", "Aacute", "kaf", "meem"]
# Aacute has no character, so that a shaper does not compose A and the accent into it.
CMAP = {0x41: "A", 0x301: "acutecomb", 0x643: "kaf", 0x645: "meem"}
LOCATIONS = [400, 550, 620, 700]


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()


def master(bold):
    w = 1 if bold else 0
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap(CMAP)
    glyphs = {}
    pen = TTGlyphPen(None); box(pen, 50, 0, 450, 700); glyphs[".notdef"] = pen.glyph()
    # A: an outer triangle and a counter; the bold master is wider and its stems heavier.
    pen = TTGlyphPen(None)
    pen.moveTo((20, 0)); pen.lineTo((300 + 40 * w, 700)); pen.lineTo((580 + 100 * w, 0)); pen.closePath()
    pen.moveTo((200 + 30 * w, 150)); pen.lineTo((400 + 60 * w, 150)); pen.lineTo((300 + 45 * w, 450 - 50 * w))
    pen.closePath()
    glyphs["A"] = pen.glyph()
    pen = TTGlyphPen(None); box(pen, 100, 500, 220 + 40 * w, 650 + 30 * w); glyphs["acutecomb"] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("A", (1, 0, 0, 1, 0, 0))
    pen.addComponent("acutecomb", (1, 0, 0, 1, 150 + 40 * w, 100 + 20 * w))
    glyphs["Aacute"] = pen.glyph()
    pen = TTGlyphPen(None); box(pen, 0, 0, 500 + 60 * w, 200 + 40 * w); glyphs["kaf"] = pen.glyph()
    pen = TTGlyphPen(None); box(pen, 0, -100, 400 + 40 * w, 250); glyphs["meem"] = pen.glyph()
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name, advance in ((".notdef", 500), ("A", 600 + 100 * w), ("acutecomb", 0), ("Aacute", 600 + 100 * w),
                          ("kaf", 500 + 60 * w), ("meem", 400 + 40 * w)):
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (advance, glyph.xMin if hasattr(glyph, "xMin") else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=900, descent=-250)
    fb.setupNameTable({"familyName": "InstanceFixture", "styleName": "Bold" if bold else "Regular"})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-250, usWinAscent=900, usWinDescent=250)
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, f"""
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem arab dflt;
table GDEF {{
  GlyphClassDef [A Aacute kaf meem], , [acutecomb], ;
}} GDEF;
markClass acutecomb <anchor {160 + 20 * w} {500 + 40 * w}> @TOP;
feature mark {{
  pos base A <anchor {300 + 45 * w} {700 + 30 * w}> mark @TOP;
}} mark;
feature curs {{
  lookup CURSIVE {{
    lookupflag RightToLeft IgnoreMarks;
    pos cursive kaf <anchor {500 + 60 * w} {100 + 30 * w}> <anchor 0 {300 + 50 * w}>;
    pos cursive meem <anchor {400 + 40 * w} {220 - 40 * w}> <anchor 0 -60>;
  }} CURSIVE;
}} curs;
""")
    return fb.font


def build(path):
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 400, 400, 700
    doc.addAxis(axis)
    for bold, weight, name in ((False, 400, "Regular"), (True, 700, "Bold")):
        source = SourceDescriptor()
        source.font, source.location, source.styleName = master(bold), {"Weight": weight}, name
        doc.addSource(source)
    for weight, name in ((400, "Regular"), (550, "SemiBold"), (700, "Bold")):
        instance = InstanceDescriptor()
        instance.familyName, instance.styleName, instance.location = "InstanceFixture", name, {"Weight": weight}
        doc.addInstance(instance)
    variable, _, _ = varLib.build(doc, exclude=["MVAR", "STAT"])
    variable.save(path)


def anchors(font):
    """The anchors of the instanced GPOS: (glyph, role) -> (x, y)."""
    out = {}
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if lookup.LookupType == 4:
                marks, bases = sub.MarkCoverage.glyphs, sub.BaseCoverage.glyphs
                for glyph, record in zip(marks, sub.MarkArray.MarkRecord):
                    out[(glyph, "mark")] = (record.MarkAnchor.XCoordinate, record.MarkAnchor.YCoordinate)
                for glyph, record in zip(bases, sub.BaseArray.BaseRecord):
                    anchor = record.BaseAnchor[0]
                    out[(glyph, "base")] = (anchor.XCoordinate, anchor.YCoordinate)
            elif lookup.LookupType == 3:
                for glyph, record in zip(sub.Coverage.glyphs, sub.EntryExitRecord):
                    for role, anchor in (("entry", record.EntryAnchor), ("exit", record.ExitAnchor)):
                        if anchor is not None:
                            out[(glyph, role)] = (anchor.XCoordinate, anchor.YCoordinate)
    return out


def expected(path):
    from fontTools.ttLib import TTFont
    lines = []
    for weight in LOCATIONS:
        font = instancer.instantiateVariableFont(TTFont(path), {"wght": weight})
        glyf, hmtx = font["glyf"], font["hmtx"]
        lines.append(f"loc {weight}")
        for name in ORDER[1:]:
            glyph = glyf[name]
            advance, lsb = hmtx[name]
            if glyph.isComposite():
                points = [f"{otRound(c.x)},{otRound(c.y)}" for c in glyph.components]
            else:
                points = [f"{otRound(x)},{otRound(y)}" for x, y in glyph.getCoordinates(glyf)[0]]
            lines.append(" ".join(["glyph", name, str(advance), str(lsb)] + points))
        for (glyph, role), (x, y) in sorted(anchors(font).items()):
            lines.append(f"anchor {glyph} {role} {x} {y}")
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "instances.ttf")
    build(path)
    with open(os.path.join(here, "instances_expected.txt"), "w") as out:
        out.write(expected(path))


if __name__ == "__main__":
    main()
