#!/usr/bin/python3
"""Prints, for every glyph of a font, what fontTools and FreeType make of its outline, in font
units and with composites decomposed:

  glyph <index> ink <xMin yMin xMax yMax> ctrl <xMin yMin xMax yMax> ftink <...> ftctrl <...>
        ftpoints <n> ftcontours <n> points <x,y,on ...> ends <e ...>

ink: fontTools BoundsPen; ctrl: fontTools ControlBoundsPen; ftink/ftctrl: FreeType's
FT_Outline_Get_BBox and FT_Outline_Get_CBox of the unscaled, unhinted outline; points: the
decomposed glyph drawn into a point pen (on 1, off 0), ends: the last point of each contour.
A glyph without ink prints "none" for its boxes. With a face index the collection's face is
first written to OUT (a single-font file the engine can read) and that file is measured.

usage: outline_peers.py FONT [FACE OUT]"""
import sys

import freetype
from fontTools.pens.boundsPen import BoundsPen, ControlBoundsPen
from fontTools.pens.pointPen import AbstractPointPen, SegmentToPointPen
from fontTools.pens.transformPen import TransformPointPen
from fontTools.ttLib import TTCollection, TTFont


class Points(AbstractPointPen):
    """Collects the points of every contour, composites placed by their transforms."""

    def __init__(self, glyphset):
        self.glyphset = glyphset
        self.points = []
        self.ends = []

    def beginPath(self, identifier=None, **kwargs):
        pass

    def endPath(self):
        self.ends.append(len(self.points) - 1)

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        self.points.append((pt[0], pt[1], 0 if segmentType is None else 1))

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        self.glyphset[baseGlyphName].drawPoints(TransformPointPen(self, transformation))


def box(values):
    return "none" if values is None else " ".join(fmt(v) for v in values)


def fmt(value):
    return ("%.3f" % value).rstrip("0").rstrip(".")


def main():
    path = sys.argv[1]
    if len(sys.argv) > 3:
        collection = TTCollection(path)
        collection.fonts[int(sys.argv[2])].save(sys.argv[3])
        path = sys.argv[3]
    font = TTFont(path)
    glyphset = font.getGlyphSet()
    order = font.getGlyphOrder()
    face = freetype.Face(path)
    flags = freetype.FT_LOAD_NO_SCALE | freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP
    for index, name in enumerate(order):
        glyph = glyphset[name]
        ink = BoundsPen(glyphset)
        glyph.draw(ink)
        ctrl = ControlBoundsPen(glyphset)
        glyph.draw(ctrl)
        points = Points(glyphset)
        glyph.drawPoints(points)
        face.load_glyph(index, flags)
        outline = face.glyph.outline
        ftink = ftctrl = None
        if outline.n_points > 0:
            b = outline.get_bbox()
            ftink = (b.xMin, b.yMin, b.xMax, b.yMax)
            c = outline.get_cbox()
            ftctrl = (c.xMin, c.yMin, c.xMax, c.yMax)
        print("glyph", index, "ink", box(ink.bounds), "ctrl", box(ctrl.bounds), "ftink", box(ftink),
              "ftctrl", box(ftctrl), "ftpoints", outline.n_points, "ftcontours", outline.n_contours,
              "points", " ".join("%s,%s,%d" % (fmt(x), fmt(y), on) for x, y, on in points.points) or "-",
              "ends", " ".join(str(e) for e in points.ends) or "-")


main()
