#!/usr/bin/python3
# Prints the single, multiple, alternate and ligature lookups of a font's GSUB as fontTools decodes
# them, one line per mapping, so that two tables can be compared. With a second argument that
# file's bytes replace the font's GSUB first (a table our writer produced); with a third, the font
# with those bytes as they are is saved there too (for ots-sanitize).
import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable

font = TTFont(sys.argv[1])
if len(sys.argv) > 3:
    raw = TTFont(sys.argv[1])
    table = DefaultTable('GSUB')
    with open(sys.argv[2], 'rb') as data:
        table.data = data.read()
    raw['GSUB'] = table
    raw.save(sys.argv[3])
if len(sys.argv) > 2:
    table = newTable('GSUB')
    with open(sys.argv[2], 'rb') as data:
        table.decompile(data.read(), font)
    font['GSUB'] = table
order = {name: i for i, name in enumerate(font.getGlyphOrder())}
lines = []
index = 0
for lookup in font['GSUB'].table.LookupList.Lookup:
    if lookup.LookupType not in (1, 2, 3, 4):
        continue
    lines.append('lookup %d type %d flag %d subtables %d' % (index, lookup.LookupType, lookup.LookupFlag,
                                                           len(lookup.SubTable)))
    index += 1
    for n, sub in enumerate(lookup.SubTable):
        entries = []
        if lookup.LookupType == 1:
            entries = ['%d>%d' % (order[a], order[b]) for a, b in sub.mapping.items()]
        elif lookup.LookupType in (2, 3):
            table = sub.mapping if lookup.LookupType == 2 else sub.alternates
            entries = ['%d>%s' % (order[a], ','.join(str(order[g]) for g in b)) for a, b in table.items()]
        else:
            for first, ligs in sub.ligatures.items():
                entries += ['%s>%d' % (','.join(str(order[g]) for g in [first] + lig.Component), order[lig.LigGlyph])
                            for lig in ligs]
        lines.append('  %d: %s' % (n, ' '.join(sorted(entries))))
print('\n'.join(lines))
