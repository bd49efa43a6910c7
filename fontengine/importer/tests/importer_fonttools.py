#!/usr/bin/python3
"""Dumps what an import of a font should give, as fontTools reads it: the glyph count, the
character map (Windows BMP first, then Windows UCS-4, then the Macintosh control codes; nothing
that maps to glyph 0), the advance widths and the directory's tables."""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], lazy=True)
print("glyphs", font["maxp"].numGlyphs)
order = {name: i for i, name in enumerate(font.getGlyphOrder())}
mapping = {}
for platform, encoding in ((3, 1), (3, 10)):
    table = font["cmap"].getcmap(platform, encoding)
    if table:
        for code, name in table.cmap.items():
            mapping.setdefault(code, order[name])
mac = font["cmap"].getcmap(1, 0)
if mac:
    for code, name in mac.cmap.items():
        if code in (0, 8, 9, 13, 29):
            mapping.setdefault(code, order[name])
for code in sorted(mapping):
    if mapping[code] != 0:
        print("cmap", code, mapping[code])
for name, (width, _lsb) in sorted(font["hmtx"].metrics.items(), key=lambda item: order[item[0]]):
    print("aw", order[name], width)
print("tables", " ".join(sorted(tag for tag in font.reader.keys())))
