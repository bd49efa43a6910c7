#!/usr/bin/python3
# Builds context.ttf, the contextual lookups fixture of the shaping tests: chained context
# substitution in formats 1, 2 and 3 (fontTools picks the smallest, so each lookup's rules are
# chosen to make one format win), mark skipping and mark filtering, reverse chaining, an extension
# lookup with two subtables and chained context positioning. Run with python3-fonttools:
#   /usr/bin/python3 make_context_fixture.py   (writes context.ttf beside this script)
import os
from fontTools.fontBuilder import FontBuilder
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString

GLYPHS = [".notdef", "a", "b", "c", "d", "e", "f", "i", "x", "y", "z",
          "a.alt", "b.alt", "c.alt", "d.alt", "f_i", "acute", "grave"]

FEATURES = """
languagesystem DFLT dflt;
languagesystem latn dflt;

@MARKS = [acute grave];
table GDEF { GlyphClassDef , [f_i], @MARKS, ; } GDEF;

lookup ALT { sub [a b c d] by [a.alt b.alt c.alt d.alt]; } ALT;
lookup LIG { sub f i by f_i; } LIG;

# Glyph sequences only: format 1.
lookup F1 {
    sub x a' lookup ALT b' lookup ALT;
    sub x a' lookup ALT;
    sub y b' lookup ALT c;
    sub c' lookup ALT d' lookup ALT e;
} F1;

# One rule of classes: format 3.
lookup F3 {
    sub [x y] [a b]' lookup ALT [c d]' lookup ALT [e z];
} F3;

# Many rules over shared classes: format 2.
@L = [a b c d];
@R = [x y z];
lookup F2 {
    sub @R @L' lookup ALT @R;
    sub @L' lookup ALT @R @R;
    sub @R @R @L' lookup ALT;
    sub e @L' lookup ALT;
    sub @L' lookup ALT e e;
} F2;

# Marks between the glyphs are skipped.
lookup SKIP {
    lookupflag IgnoreMarks;
    sub e a' lookup ALT b;
} SKIP;

# Only marks of the filtering set take part.
lookup FILTER {
    lookupflag UseMarkFilteringSet [grave];
    sub e b' lookup ALT c;
} FILTER;

# A ligature inside a chained rule.
lookup CLIG {
    sub z f' lookup LIG i' x;
} CLIG;

lookup REV {
    rsub [a b]' [x] by [a.alt b.alt];
} REV;

lookup EXT {
    sub z a' lookup ALT;
    subtable;
    sub z b' lookup ALT;
} EXT;

feature calt { lookup F1; lookup F3; lookup F2; lookup SKIP; lookup FILTER; lookup CLIG; } calt;
feature rclt { lookup REV; } rclt;
feature ss01 { lookup EXT; } ss01;

lookup KERN { pos a 50; } KERN;
lookup PCHAIN { pos x a' lookup KERN b; pos y [a b]' lookup KERN; } PCHAIN;
feature kern { lookup PCHAIN; } kern;
"""


def wrap_in_extension(lookup):
    # feaLib leaves useExtension lookups unwrapped here; wrap the subtables ourselves.
    from fontTools.ttLib.tables import otTables
    wrapped = []
    for sub in lookup.SubTable:
        ext = otTables.ExtensionSubst()
        ext.Format = 1
        ext.ExtensionLookupType = lookup.LookupType
        ext.ExtSubTable = sub
        wrapped.append(ext)
    lookup.SubTable = wrapped
    lookup.LookupType = 7


def main():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(GLYPHS)
    cmap = {ord(g): g for g in GLYPHS if len(g) == 1}
    cmap[0x0301] = "acute"
    cmap[0x0300] = "grave"
    fb.setupCharacterMap(cmap)
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    glyphs = {}
    for name in GLYPHS:
        pen = TTGlyphPen(None)
        if name not in ("acute", "grave"):
            pen.moveTo((0, 0)); pen.lineTo((0, 700)); pen.lineTo((400, 700)); pen.lineTo((400, 0)); pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (0 if g in ("acute", "grave") else 500, 0) for g in GLYPHS})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Context Fixture", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, FEATURES)
    wrap_in_extension(fb.font["GSUB"].table.LookupList.Lookup[-1])
    fb.save(os.path.join(os.path.dirname(os.path.abspath(__file__)), "context.ttf"))


if __name__ == "__main__":
    main()
