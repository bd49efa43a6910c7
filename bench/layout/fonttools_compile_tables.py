#!/usr/bin/python3
"""Compiles one layout table of a font with fontTools, as the engine's save benchmark writes it:
the table is decompiled once, then compiled COUNT times; prints the seconds per compile.

Usage: fonttools_compile_tables.py FILE TAG[+TAG...] COUNT
       fonttools_compile_tables.py --make-large-cff FILE   (a 65,535-glyph CFF font, empty GPOS)
"""
import sys
import time

from fontTools.ttLib import TTFont


def make_large_cff(path):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables import otTables as ot
    from fontTools.cffLib import cffStandardStrings
    # The standard strings take no string ids: with them 65,535 glyph names fit the ids there are,
    # and the font's own names reuse a glyph's.
    standard = list(dict.fromkeys(cffStandardStrings))
    names = standard + ["g%05d" % i for i in range(65535 - len(standard))]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x20 + i: names[i + 1] for i in range(200)})
    pen = T2CharStringPen(500, None)
    pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 500)); pen.closePath()
    box = pen.getCharString()
    fb.setupCFF("g00000", {"FullName": "g00000", "FamilyName": "g00000", "Weight": "Regular",
                            "Notice": "g00000", "Copyright": "g00000"}, {name: box for name in names}, {})
    fb.setupHorizontalMetrics({name: (500, 0) for name in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "LargeCff", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    for tag in ("GSUB", "GPOS"):
        table = newTable(tag)
        t = (ot.GSUB if tag == "GSUB" else ot.GPOS)()
        t.Version = 0x00010000
        t.ScriptList = ot.ScriptList(); t.ScriptList.ScriptRecord = []; t.ScriptList.ScriptCount = 0
        t.FeatureList = ot.FeatureList(); t.FeatureList.FeatureRecord = []; t.FeatureList.FeatureCount = 0
        t.LookupList = ot.LookupList(); t.LookupList.Lookup = []; t.LookupList.LookupCount = 0
        table.table = t
        fb.font[tag] = table
    gdef = newTable("GDEF")
    gdef.table = ot.GDEF()
    gdef.table.Version = 0x00010000
    gdef.table.GlyphClassDef = ot.GlyphClassDef()
    # Every glyph a base glyph, as the engine's GDEF writer classes glyphs that no lookup marks.
    gdef.table.GlyphClassDef.classDefs = {name: 1 for name in names}
    gdef.table.AttachList = gdef.table.LigCaretList = gdef.table.MarkAttachClassDef = None
    fb.font["GDEF"] = gdef
    fb.font.save(path)


def main(args):
    if args[0] == "--make-large-cff":
        make_large_cff(args[1])
        return
    path, tags, count = args[0], args[1].split("+"), int(args[2])
    font = TTFont(path, lazy=False)
    tables = [font[tag] for tag in tags]
    for table in tables:
        table.compile(font)
    start = time.perf_counter()
    for _ in range(count):
        for table in tables:
            table.compile(font)
    print((time.perf_counter() - start) / count)


if __name__ == "__main__":
    main(sys.argv[1:])
