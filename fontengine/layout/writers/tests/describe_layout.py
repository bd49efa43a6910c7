"""Prints what fontTools reads in a GSUB or GPOS table file: per lookup its type, the inner type of
extension lookups and the subtable count, then for lookup N its mapping when it is a single
substitution. describe_layout.py FONT TAG FILE"""
import sys
from fontTools.ttLib import TTFont, newTable

font = TTFont(sys.argv[1])
table = newTable(sys.argv[2])
table.decompile(open(sys.argv[3], "rb").read(), font)
for lookup in table.table.LookupList.Lookup:
    inner = lookup.SubTable[0].ExtensionLookupType if lookup.LookupType in (7, 9) else 0
    print(lookup.LookupType, inner, lookup.SubTableCount)
    for sub in lookup.SubTable:
        sub = sub.ExtSubTable if lookup.LookupType in (7, 9) else sub
        if hasattr(sub, "mapping"):
            names = font.getGlyphOrder()
            print(" ".join("%d>%d" % (font.getGlyphID(a), font.getGlyphID(b)) for a, b in sorted(sub.mapping.items(), key=lambda kv: font.getGlyphID(kv[0]))[:3]))
