#!/usr/bin/python3
"""Builds small fonts where the engine once parted from hb-shape, with fontTools
(python3-fonttools):

cursive-chains.ttf  cursive chains: a right-to-left lookup that skips marks and ligatures, and
                    two lookups of other directions (features ltr1, rtl1, ltr2, rtl2) joining
                    the same glyphs;
cmap-legacy.ttf     only a (0,0) Unicode, a (1,0) Macintosh and a (3,0) symbol character map, the
                    symbol one with plain ASCII codes;
round-deltas.ttf    a weight axis whose GPOS deltas are odd, so that halfway locations scale them
                    to halves of both signs.

Run it from this folder; the fonts are committed beside it.
"""
import os

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

HERE = os.path.dirname(os.path.abspath(__file__))


def box(advance):
    pen = TTGlyphPen(None)
    if advance:
        pen.moveTo((0, 0)); pen.lineTo((0, 600)); pen.lineTo((advance, 600)); pen.lineTo((advance, 0))
    else:
        pen.moveTo((-200, 500)); pen.lineTo((-200, 650)); pen.lineTo((-50, 650)); pen.lineTo((-50, 500))
    pen.closePath()
    return pen.glyph()


def make(glyphs, fea, family):
    """glyphs: (name, code point or None, advance)."""
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([g[0] for g in glyphs])
    fb.setupCharacterMap({g[1]: g[0] for g in glyphs if g[1] is not None})
    fb.setupGlyf({g[0]: box(g[2]) for g in glyphs})
    fb.setupHorizontalMetrics({g[0]: (g[2], 0) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if fea:
        addOpenTypeFeaturesFromString(fb.font, fea)
    return fb.font


CURSIVE_GLYPHS = [
    (".notdef", None, 500), ("space", 0x20, 250),
    ("beh", 0x628, 320), ("hah", 0x62D, 484), ("seen", 0x633, 610), ("heh", 0x647, 180),
    ("lam", 0x644, 300), ("alef", 0x627, 200), ("lam_alef", None, 420), ("fatha", 0x64E, 0),
    ("a", 0x61, 400), ("b", 0x62, 420), ("c", 0x63, 380), ("d", 0x64, 440),
]
CURSIVE_FEA = """
languagesystem DFLT dflt;
languagesystem arab dflt;
languagesystem latn dflt;
table GDEF {
  GlyphClassDef [beh hah seen heh lam alef a b c d space], [lam_alef], [fatha], ;
} GDEF;
feature rlig { sub lam alef by lam_alef; } rlig;
feature curs {
  lookup NASTALIQ {
    lookupflag RightToLeft IgnoreLigatures IgnoreMarks;
    pos cursive beh <anchor 111 0> <anchor -40 200>;
    pos cursive hah <anchor 484 150> <anchor 30 -250>;
    pos cursive seen <anchor 610 -120> <anchor 90 400>;
    pos cursive heh <anchor 180 40> <anchor NULL>;
    pos cursive lam_alef <anchor 420 0> <anchor 0 0>;
  } NASTALIQ;
} curs;
feature mark {
  markClass fatha <anchor -100 600> @TOP;
  pos base [beh hah seen heh] <anchor 150 700> mark @TOP;
} mark;
lookup JOIN_FIRST_PAIR {
  lookupflag RightToLeft;
  pos cursive a <anchor NULL> <anchor 400 100>;
  pos cursive b <anchor 10 250> <anchor NULL>;
} JOIN_FIRST_PAIR;
lookup JOIN_RTL {
  lookupflag RightToLeft;
  pos cursive a <anchor 0 0> <anchor 400 100>;
  pos cursive b <anchor 10 250> <anchor 420 -200>;
  pos cursive c <anchor 0 -432> <anchor 380 60>;
  pos cursive d <anchor 20 120> <anchor NULL>;
} JOIN_RTL;
lookup JOIN_LTR {
  pos cursive a <anchor 0 0> <anchor 400 100>;
  pos cursive b <anchor 10 250> <anchor 420 -200>;
  pos cursive c <anchor 0 -432> <anchor 380 60>;
  pos cursive d <anchor 20 120> <anchor NULL>;
} JOIN_LTR;
lookup JOIN_LAST_PAIR {
  lookupflag RightToLeft;
  pos cursive c <anchor NULL> <anchor 380 60>;
  pos cursive d <anchor 20 120> <anchor NULL>;
} JOIN_LAST_PAIR;
feature ltr1 { lookup JOIN_FIRST_PAIR; } ltr1;
feature rtl1 { lookup JOIN_RTL; } rtl1;
feature ltr2 { lookup JOIN_LTR; } ltr2;
feature rtl2 { lookup JOIN_LAST_PAIR; } rtl2;
"""

def cmap_legacy_font():
    glyphs = [(".notdef", None, 500), ("space", 0x20, 250), ("A", 0x41, 600), ("B", 0x42, 620),
              ("a", 0x61, 500), ("eacute", 0xE9, 500)]
    font = make(glyphs, None, "CmapLegacy")
    mapping = {g[1]: g[0] for g in glyphs if g[1] is not None}
    cmap = newTable("cmap"); cmap.tableVersion = 0; cmap.tables = []
    unicode = CmapSubtable.newSubtable(4); unicode.platformID, unicode.platEncID, unicode.language = 0, 0, 0
    unicode.cmap = dict(mapping)
    mac = CmapSubtable.newSubtable(6); mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {0x20: "space", 0x41: "A", 0x42: "B", 0x61: "a", 0x8E: "eacute"}
    symbol = CmapSubtable.newSubtable(4); symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
    symbol.cmap = {0x20: "space", 0x41: "A", 0x42: "B"}
    cmap.tables = [unicode, mac, symbol]
    font["cmap"] = cmap
    return font


def rounding_font():
    glyphs = [(".notdef", None, 500), ("space", 0x20, 250), ("A", 0x41, 500), ("V", 0x56, 520),
              ("acutecomb", 0x301, 0)]
    fea = """
languagesystem DFLT dflt;
languagesystem latn dflt;
table GDEF {{ GlyphClassDef [A V space], , [acutecomb], ; }} GDEF;
feature kern {{ pos A V {kern}; pos V A <{x} 0 {adv} 0>; }} kern;
markClass acutecomb <anchor -250 {top}> @TOP;
feature mark {{ pos base [A V] <anchor {x} 700> mark @TOP; }} mark;
"""
    def master(kern, top, x, adv):
        return make(glyphs, fea.format(kern=kern, top=top, x=x, adv=adv), "RoundDeltas")
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 100, 400, 900
    doc.addAxis(axis)
    # Odd deltas, so that a location halfway to a master lands on halves of both signs.
    for weight, font in ((400, master(-80, 520, 300, 20)), (900, master(-143, 561, 313, 61)),
                         (100, master(-61, 509, 289, 33))):
        source = SourceDescriptor()
        source.font, source.location = font, {"Weight": weight}
        doc.addSource(source)
    variable, _, _ = varLib.build(doc, exclude=["MVAR", "STAT", "HVAR"])
    return variable


def main():
    make(CURSIVE_GLYPHS, CURSIVE_FEA, "CursiveChains").save(os.path.join(HERE, "cursive-chains.ttf"))
    cmap_legacy_font().save(os.path.join(HERE, "cmap-legacy.ttf"))
    rounding_font().save(os.path.join(HERE, "round-deltas.ttf"))


if __name__ == "__main__":
    main()
