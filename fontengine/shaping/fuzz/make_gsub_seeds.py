#!/usr/bin/python3
# Writes the substitution seeds of the shaping corpus: for each lookup of tests/data/gsub-simple.ttf,
# an option byte, a text, the U+FFFF end mark, the lookup type byte and the subtable's bytes (to
# the table's end: its offsets count from its start).
import os
import struct

from fontTools.ttLib import TTFont

here = os.path.dirname(os.path.abspath(__file__))
font = TTFont(os.path.join(here, '..', 'tests', 'data', 'gsub-simple.ttf'))
gsub = font.getTableData('GSUB')
u16 = lambda at: struct.unpack('>H', gsub[at:at + 2])[0]
lookups = u16(8)
text = 'abcdefg eef e\u0301f ggg'.encode('utf-16-le')
names = {1: 'gsub-single', 2: 'gsub-multiple', 3: 'gsub-alternate', 4: 'gsub-ligature'}
for i in range(u16(lookups)):
    lookup = lookups + u16(lookups + 2 + 2 * i)
    kind, flag = u16(lookup), u16(lookup + 2)
    sub = lookup + u16(lookup + 6)
    options = 0x20 if kind == 3 else 0  # alternate index 1
    data = bytes([options]) + text + b'\xff\xff' + bytes([(kind - 1) | (flag & 0x0E)]) + gsub[sub:]
    with open(os.path.join(here, 'shapingcorpus', names[kind] + '.bin'), 'wb') as out:
        out.write(data)
