#!/usr/bin/python3
"""Builds var-cff2.otf: a CFF2 variable font on a weight axis with three named instances, whose
letters thicken and widen with the weight, for the tests that draw a named instance of a CFF2
font. Run with Debian's python3-fonttools; the result is committed."""
import os
import tempfile

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, InstanceDescriptor, SourceDescriptor
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

here = os.path.dirname(os.path.abspath(__file__))
LETTERS = "Hamgiv"


def letter(pen, code, stem):
    """A letter of boxes and one curve: each letter's own shape, the stems stem units wide."""
    k = code % 7
    pen.moveTo((50, 0))
    pen.lineTo((50 + stem, 0))
    pen.lineTo((50 + stem, 300 + 40 * k))
    pen.curveTo((150 + stem, 420 + 30 * k), (300, 420 + 30 * k), (350 + 10 * k, 300))
    pen.lineTo((350 + 10 * k, 0))
    pen.lineTo((350 + 10 * k + stem, 0))
    pen.lineTo((350 + 10 * k + stem, 700 - 20 * k))
    pen.lineTo((50, 700 - 20 * k))
    pen.closePath()


def master(weight, path):
    stem = 40 + int(weight * 0.2)
    order = [".notdef"] + ["g%d" % ord(c) for c in LETTERS]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): "g%d" % ord(c) for c in LETTERS})
    glyphs, metrics = {}, {}
    for name in order:
        code = int(name[1:]) if name != ".notdef" else 0
        pen = T2CharStringPen(500 + stem, None)
        letter(pen, code, stem)
        glyphs[name] = pen.getCharString()
        metrics[name] = (500 + stem, 50)
    fb.setupCFF("VarCFF2-Regular", {"FullName": "VarCFF2 Regular"}, glyphs, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "VarCFF2", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)


def main():
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 100, 400, 900
    doc.addAxis(axis)
    with tempfile.TemporaryDirectory() as tmp:
        for weight in (100, 400, 900):
            path = os.path.join(tmp, "m%d.otf" % weight)
            master(weight, path)
            source = SourceDescriptor()
            source.path = path
            source.location = {"Weight": weight}
            doc.addSource(source)
        for weight, style in ((100, "Thin"), (400, "Regular"), (900, "Black")):
            instance = InstanceDescriptor()
            instance.familyName, instance.styleName = "VarCFF2", style
            instance.location = {"Weight": weight}
            doc.addInstance(instance)
        font, _, _ = varLib.build(doc)
        font.save(os.path.join(here, "var-cff2.otf"))


if __name__ == "__main__":
    main()
