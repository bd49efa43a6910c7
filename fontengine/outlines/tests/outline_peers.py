#!/usr/bin/python3
"""Prints, for every glyph of a font, what fontTools and FreeType make of its outline, in font
units and with composites decomposed:

  glyph <index> shift <fontTools dx> <FreeType dx> ink <xMin yMin xMax yMax> ctrl <xMin yMin xMax yMax> ftink <...>
        ftctrl <...> ftpoints <n> ftcontours <n> points <x,y,on ...> ends <e ...>

ink: fontTools BoundsPen; ctrl: fontTools ControlBoundsPen; ftink/ftctrl: FreeType's
FT_Outline_Get_BBox and FT_Outline_Get_CBox of the unhinted outline, loaded at one pixel per font
unit so that its 26.6 arithmetic keeps 1/64 of a unit (unscaled, its boxes of curves are whole
units only); points: the
decomposed glyph drawn into a point pen (on 1, off 0), ends: the last point of each contour.
shift: how far each peer moved a glyf glyph to put its box at the hmtx side bearing (hmtx lsb
minus the record's xMin); FreeType moves every glyph, fontTools' glyph set only simple ones.
Everything printed includes the peer's own shift.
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


class RawMembers:
    """The glyph set composites are decomposed over: a glyf member at its own coordinates, as
    the TrueType rasterizer places it (fontTools' glyph set would move it to its hmtx side
    bearing first)."""

    def __init__(self, font):
        self.glyphset = font.getGlyphSet()
        self.glyf = font["glyf"] if "glyf" in font else None

    def __getitem__(self, name):
        if self.glyf is None:
            return self.glyphset[name]
        return RawGlyph(self.glyf, name)


class RawGlyph:
    def __init__(self, glyf, name):
        self.glyf = glyf
        self.name = name

    def draw(self, pen):
        self.glyf[self.name].draw(pen, self.glyf, 0)

    def drawPoints(self, pen):
        self.glyf[self.name].drawPoints(pen, self.glyf, 0)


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
    members = RawMembers(font)
    order = font.getGlyphOrder()
    face = freetype.Face(path)
    face.set_pixel_sizes(face.units_per_EM, face.units_per_EM)
    flags = freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP
    for index, name in enumerate(order):
        glyph = glyphset[name]
        ink = BoundsPen(members)
        glyph.draw(ink)
        ctrl = ControlBoundsPen(members)
        glyph.draw(ctrl)
        points = Points(members)
        glyph.drawPoints(points)
        face.load_glyph(index, flags)
        outline = face.glyph.outline
        ftink = ftctrl = None
        if outline.n_points > 0:
            b = outline.get_bbox()
            ftink = (b.xMin / 64, b.yMin / 64, b.xMax / 64, b.yMax / 64)
            c = outline.get_cbox()
            ftctrl = (c.xMin / 64, c.yMin / 64, c.xMax / 64, c.yMax / 64)
        ftshift = ttshift = 0
        if "glyf" in font:
            record = font["glyf"][name]
            if hasattr(record, "xMin"):
                ftshift = font["hmtx"][name][1] - record.xMin
                ttshift = 0 if record.isComposite() else ftshift
        print("glyph", index, "shift", ttshift, ftshift, "ink", box(ink.bounds), "ctrl", box(ctrl.bounds), "ftink", box(ftink),
              "ftctrl", box(ftctrl), "ftpoints", outline.n_points, "ftcontours", outline.n_contours,
              "points", " ".join("%s,%s,%d" % (fmt(x), fmt(y), on) for x, y, on in points.points) or "-",
              "ends", " ".join(str(e) for e in points.ends) or "-")


main()
