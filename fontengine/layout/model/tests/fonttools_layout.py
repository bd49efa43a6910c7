#!/usr/bin/python3
"""Compiles Coverage and ClassDef tables with fontTools and decompiles given bytes, for the layout
model's byte tests. One request per input line, one answer per output line:

    coverage <id> ...                        -> <hex bytes of fontTools' compiled table>
    classdef <class>:<id>,<id> ...           -> <hex>
    readcoverage <hex>                       -> <id> ... (as fontTools reads it)
    readclassdef <hex>                       -> <id>:<class> ... (sorted by id)
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otBase, otTables

font = TTFont()
font.setGlyphOrder(["g%d" % i for i in range(300)])


def compiled(table):
    writer = otBase.OTTableWriter()
    table.compile(writer, font)
    return " ".join("%02X" % b for b in writer.getAllData())


def read(table, hexbytes):
    table.decompile(otBase.OTTableReader(bytes.fromhex(hexbytes)), font)
    return table


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    kind, args = words[0], words[1:]
    if kind == "coverage":
        cov = otTables.Coverage()
        cov.glyphs = ["g" + a for a in args]
        print(compiled(cov))
    elif kind == "classdef":
        cd = otTables.ClassDef()
        cd.classDefs = {}
        for item in args:
            cls, ids = item.split(":")
            for i in ids.split(","):
                cd.classDefs["g" + i] = int(cls)
        print(compiled(cd))
    elif kind == "readcoverage":
        print(" ".join(g[1:] for g in read(otTables.Coverage(), "".join(args)).glyphs))
    elif kind == "readclassdef":
        defs = read(otTables.ClassDef(), "".join(args)).classDefs
        print(" ".join("%s:%d" % (g[1:], c) for g, c in sorted(defs.items(), key=lambda kv: int(kv[0][1:]))))
    sys.stdout.flush()
