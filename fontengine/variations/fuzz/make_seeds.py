#!/usr/bin/python3
"""Cuts the seed corpus out of tests/data/variable.ttf: its HVAR and MVAR item variation stores
and its avar segment maps. Run from this folder: /usr/bin/python3 make_seeds.py"""
import struct

from fontTools.ttLib import TTFont

font = TTFont("../tests/data/variable.ttf")
hvar, mvar, avar = font.reader["HVAR"], font.reader["MVAR"], font.reader["avar"]
with open("corpus/hvar-store.bin", "wb") as f:
    f.write(hvar[struct.unpack(">I", hvar[4:8])[0]:])
with open("corpus/mvar-store.bin", "wb") as f:
    f.write(mvar[struct.unpack(">H", mvar[10:12])[0]:])
with open("corpus/avar-segment.bin", "wb") as f:
    f.write(avar[8:])
