#!/usr/bin/python3
# Builds cmap-formats.ttf, a small font with one cmap subtable of every format the engine reads,
# and cmap-formats.expected, the mappings fontTools reads back from it.
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
import os

here = os.path.dirname(os.path.abspath(__file__))
names = ['.notdef'] + ['g%d' % i for i in range(1, 301)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({0x41: 'g1'})
pen = TTGlyphPen(None)
empty = pen.glyph()
fb.setupGlyf({n: empty for n in names})
fb.setupHorizontalMetrics({n: (500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Cmap Fixture', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
font = fb.font


def sub(fmt, pid, eid, mapping, language=0):
    st = CmapSubtable.newSubtable(fmt)
    st.platformID, st.platEncID, st.language = pid, eid, language
    st.cmap = {c: names[g] for c, g in mapping.items()}
    return st


f0 = {c: (c * 7) % 256 for c in range(256)}
f2 = {c: 1 + c % 50 for c in range(0x20, 0x7F)}
f2.update({0x8140 + i: 100 + i for i in range(20)})
f2.update({0x8240 + i: 150 + i for i in range(20)})  # the same run shifted: a shared run
f2.update({0x8350 + i: 10 + i for i in range(5)})
f4 = {c: 10 + c - 0x41 for c in range(0x41, 0x5B)}
f4.update({0x20: 5, 0x21: 9, 0x22: 2})
f4.update({0x400 + i: (i * 37) % 299 + 1 for i in range(40)})
f4.update({0x3000 + i: 200 + i for i in range(12)})
f6 = {c: c - 0x30 + 1 for c in range(0x30, 0x3A)}
f12 = {0x1F600 + i: 40 + i for i in range(3)}
f12[0x1F604] = 43
f12.update({0x41 + i: 10 + i for i in range(26)})
f13 = {c: 7 for c in range(0x10000, 0x10010)}
f13.update({c: 8 for c in range(0x20, 0x30)})
tables = [
    sub(4, 0, 3, f4),
    sub(14, 0, 5, {}),
    sub(6, 1, 0, f6),
    sub(0, 1, 1, f0, language=2),
    sub(2, 3, 3, f2),
    sub(4, 3, 1, f4),
    sub(12, 3, 10, f12),
    sub(13, 0, 6, f13),
]
uvs = tables[1]
uvs.cmap = {}
uvs.uvsDict = {
    0xFE00: [(0x845B, None), (0x845C, None), (0x845D, None), (0x8460, None), (0x41, 'g3')],
    0xE0100: [(0x4E00, 'g200'), (0x4E01, 'g201')],
}
font['cmap'].tables = tables
path = os.path.join(here, 'cmap-formats.ttf')
font.save(path)

with open(os.path.join(here, 'cmap-formats.expected'), 'w') as out:
    for st in TTFont(path)['cmap'].tables:
        out.write('%d %d %d\n' % (st.platformID, st.platEncID, st.format))
        if st.format == 14:
            for sel in sorted(st.uvsDict):
                for base, name in sorted(st.uvsDict[sel]):
                    out.write('%d %d %d\n' % (sel, base, -1 if name is None else names.index(name)))
        else:
            for code in sorted(st.cmap):
                out.write('%d %d\n' % (code, names.index(st.cmap[code])))
        out.write('\n')
