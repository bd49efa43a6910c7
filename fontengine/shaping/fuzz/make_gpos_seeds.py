#!/usr/bin/python3
"""Writes the GPOS seeds of the shaping fuzz corpus (python3-fonttools): each seed is an options
byte, a UTF-16LE text, U+0000 and a GPOS table whose glyph ids are those of the fuzz font, so that
single, pair (both formats), cursive, mark-to-base, mark-to-ligature and mark-to-mark subtables
are read and applied. Run it from this folder; the seeds are committed in shapingcorpus/.
"""
import os
import struct

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder

# The fuzz font's glyphs, in its order.
GLYPHS = [".notdef"] + [chr(c) for c in range(ord("a"), ord("z") + 1)] + [
    "space", "f_i", "eacute", "acutecomb", "gravecomb", "beh", "beh.init", "lam", "alef", "lam_alef",
    "fatha", "kasra", "shadda", "dottedcircle", "alefhebrew", "qamats", "parenleft", "parenright"]

FEATURES = """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem arab dflt;
table GDEF {
  GlyphClassDef , [f_i lam_alef], [acutecomb gravecomb fatha kasra shadda qamats], ;
} GDEF;
feature cpsp { pos [a e o] <10 0 20 0>; pos x -5; } cpsp;
feature kern {
  pos a v -40; pos v a -40; pos t o -30;
  lookup KERNCLASS { pos [v w y] [a e o] -25; pos [t f] [i j] -10; } KERNCLASS;
} kern;
markClass [acutecomb gravecomb] <anchor -100 500> @TOP;
markClass [fatha kasra] <anchor -80 -20> @ARAB;
feature mark {
  pos base [a e o x] <anchor 250 600> mark @TOP;
  pos base [beh lam alef] <anchor 200 -30> mark @ARAB;
  pos ligature f_i <anchor 200 700> mark @TOP ligComponent <anchor 650 720> mark @TOP;
  pos ligature lam_alef <anchor 150 -20> mark @ARAB ligComponent <anchor 500 -20> mark @ARAB;
} mark;
feature mkmk { pos mark [acutecomb gravecomb] <anchor -100 800> mark @TOP; } mkmk;
feature curs {
  lookup CURS {
    lookupflag RightToLeft IgnoreMarks;
    pos cursive beh <anchor 500 50> <anchor 0 100>;
    pos cursive lam <anchor 450 0> <anchor 0 -40>;
    pos cursive alef <anchor 300 0> <anchor NULL>;
  } CURS;
} curs;
"""

SEEDS = {
    "gpos-latin.bin": (0, "ava toy vie fi\u0301 e\u0301\u0300 x"),
    "gpos-arabic.bin": (0, "\u0628\u0650\u0644\u064e\u0627 \u0628\u0644"),
    "gpos-layout.bin": (4, "wave tije o\u0301"),
}


def main():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    fb.setupCharacterMap({})
    fb.setupGlyf({name: _empty() for name in GLYPHS})
    fb.setupHorizontalMetrics({name: (500, 0) for name in GLYPHS})
    fb.setupHorizontalHeader()
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, FEATURES)
    gpos = fb.font["GPOS"].compile(fb.font)
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shapingcorpus")
    for name, (flags, text) in SEEDS.items():
        with open(os.path.join(here, name), "wb") as out:
            out.write(struct.pack("B", flags) + text.encode("utf-16-le") + b"\0\0" + gpos)


def _empty():
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    return TTGlyphPen(None).glyph()


if __name__ == "__main__":
    main()
