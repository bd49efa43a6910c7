#!/usr/bin/python3
"""The advance-width deltas fontTools reads from a variable font's HVAR, for the HVAR tests.

  hvar_fonttools.py FONT OUTFILE unmapped|mapped LOC...

Writes the font's HVAR table to OUTFILE (with "mapped" first given an advance-width mapping that
reverses the glyph order, so every glyph reads another glyph's row) and prints one line
"glyph location delta" per glyph and location; LOC is "x,y" in normalised coordinates.
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.varLib.varStore import VarStoreInstancer

font_path, out_path, kind, locations = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
font = TTFont(font_path)
hvar = font["HVAR"].table
order = font.getGlyphOrder()
if kind == "mapped":
    mapping = otTables.VarIdxMap()
    items = hvar.VarStore.VarData[0].ItemCount
    mapping.mapping = {name: (len(order) - 1 - i) % items for i, name in enumerate(order)}
    hvar.AdvWidthMap = mapping
with open(out_path, "wb") as f:
    f.write(font["HVAR"].compile(font))
font = TTFont(font_path)
font["HVAR"].table = hvar
axes = font["fvar"].axes
for index, text in enumerate(locations):
    # The instancer takes normalised coordinates.
    location = {axis.axisTag: float(v) for axis, v in zip(axes, text.split(","))}
    instancer = VarStoreInstancer(hvar.VarStore, axes, location)
    for i, name in enumerate(order):
        var_idx = hvar.AdvWidthMap.mapping[name] if hvar.AdvWidthMap else i
        print(name, index, repr(instancer[var_idx]))
