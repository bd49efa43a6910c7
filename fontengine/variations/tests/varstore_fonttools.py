#!/usr/bin/python3
"""What fontTools makes of a variable font, for the variation tests.

  deltas FONT TABLE [STOREFILE] -- LOC...  one line "outer inner location delta" per row and
                                             location; LOC is "x,y" in normalised coordinates; with
                                             STOREFILE the store is read from that file's bytes
  normalize FONT TAG VALUE...              the normalised value of each user value (avar applied)
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableReader
from fontTools.varLib.models import normalizeValue, piecewiseLinearMap
from fontTools.varLib.varStore import VarStoreInstancer


def deltas(font_path, table, args):
    font = TTFont(font_path)
    split = args.index("--")
    store_file, locations = args[:split], args[split + 1:]
    if store_file:
        with open(store_file[0], "rb") as f:
            store = otTables.VarStore()
            store.decompile(OTTableReader(f.read()), font)
    else:
        store = font[table].table.VarStore
    axes = font["fvar"].axes
    for index, text in enumerate(locations):
        location = {axis.axisTag: float(v) for axis, v in zip(axes, text.split(","))}
        instancer = VarStoreInstancer(store, axes, location)
        for outer, data in enumerate(store.VarData):
            for inner in range(data.ItemCount):
                print(outer, inner, index, repr(instancer[(outer << 16) + inner]))


def normalize(font_path, tag, values):
    font = TTFont(font_path)
    axis = next(a for a in font["fvar"].axes if a.axisTag == tag)
    segments = font["avar"].segments.get(tag, {}) if "avar" in font else {}
    for value in values:
        v = normalizeValue(float(value), (axis.minValue, axis.defaultValue, axis.maxValue))
        print(repr(piecewiseLinearMap(v, segments) if segments else v))


if __name__ == "__main__":
    if sys.argv[1] == "deltas":
        deltas(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        normalize(sys.argv[2], sys.argv[3], sys.argv[4:])
