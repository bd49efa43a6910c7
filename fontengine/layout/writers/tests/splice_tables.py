"""Puts table files into a font: splice_tables.py FONT OUT TAG=FILE ... (an empty FILE drops the table)."""
import sys
from fontTools.ttLib import TTFont, newTable

font = TTFont(sys.argv[1])
for arg in sys.argv[3:]:
    tag, path = arg.split("=", 1)
    data = open(path, "rb").read()
    if not data:
        if tag in font:
            del font[tag]
        continue
    table = newTable(tag)
    table.decompile(data, font)
    font[tag] = table
font.save(sys.argv[2])
