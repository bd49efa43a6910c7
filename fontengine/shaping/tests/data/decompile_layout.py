#!/usr/bin/python3
# Puts a GSUB or GPOS table written by the tests into a copy of a fixture font, lets fontTools
# decompile every lookup of it and prints one line per subtable: the lookup type and the format.
#   /usr/bin/python3 decompile_layout.py font.ttf GSUB table.bin
import sys
from fontTools.ttLib import TTFont, newTable

font = TTFont(sys.argv[1])
tag = sys.argv[2]
table = newTable(tag)
table.decompile(open(sys.argv[3], "rb").read(), font)
for index, lookup in enumerate(table.table.LookupList.Lookup):
    for sub in lookup.SubTable:
        sub.ensureDecompiled(recurse=True) if hasattr(sub, "ensureDecompiled") else None
        print(index, lookup.LookupType, getattr(sub, "Format", 0))
