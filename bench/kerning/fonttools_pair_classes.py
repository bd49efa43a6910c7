#!/usr/bin/python3
"""Builds the GPOS kerning lookup of a list of glyph pairs and class pairs with fontTools' otlLib
(PairPosBuilder: glyph pairs in format 1, class pairs through ClassPairPosSubtableBuilder) and
compiles the table, as the engine's benchmark does with its own converter and writer.

Usage: fonttools_pair_classes.py FONT PAIRS
PAIRS lines: "G first second value" or "C first,ids second,ids value" (glyph ids, x advance).
Prints the compiled GPOS size in bytes and the seconds building and compiling took.
"""
import sys
import time

from fontTools.otlLib import builder as otl
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables


def main(path, pairs_path):
    font = TTFont(path)
    order = font.getGlyphOrder()
    rows = [line.split() for line in open(pairs_path) if line.strip()]
    start = time.perf_counter()
    pairs = otl.PairPosBuilder(font, None)
    for kind, first, second, value in rows:
        record = otl.buildValue({"XAdvance": int(value)})
        if kind == "G":
            pairs.addGlyphPair(None, order[int(first)], record, order[int(second)], None)
        else:
            pairs.addClassPair(None, tuple(order[int(g)] for g in first.split(",")), record,
                               tuple(order[int(g)] for g in second.split(",")), None)
    lookup = pairs.build()
    gpos = otTables.GPOS()
    gpos.Version = 0x00010000
    gpos.ScriptList = otTables.ScriptList()
    gpos.ScriptList.ScriptRecord = []
    for tag in ("DFLT", "latn"):
        record = otTables.ScriptRecord()
        record.ScriptTag = tag
        record.Script = otTables.Script()
        record.Script.DefaultLangSys = otTables.LangSys()
        record.Script.DefaultLangSys.ReqFeatureIndex = 0xFFFF
        record.Script.DefaultLangSys.FeatureIndex = [0]
        record.Script.LangSysRecord = []
        gpos.ScriptList.ScriptRecord.append(record)
    gpos.FeatureList = otTables.FeatureList()
    feature = otTables.FeatureRecord()
    feature.FeatureTag = "kern"
    feature.Feature = otTables.Feature()
    feature.Feature.LookupListIndex = [0]
    gpos.FeatureList.FeatureRecord = [feature]
    gpos.LookupList = otTables.LookupList()
    gpos.LookupList.Lookup = [lookup]
    table = newTable("GPOS")
    table.table = gpos
    data = table.compile(font)
    print(len(data), time.perf_counter() - start)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
