#!/usr/bin/python3
"""Reads the simple sfnt tables of the given font files with fontTools, as the engine's benchmark
does with the model: every table decompiled, nothing written.

Usage: fonttools_read_tables.py FILE...
"""
import sys

from fontTools.ttLib import TTFont

TAGS = ("head", "hhea", "maxp", "hmtx", "OS/2", "post", "loca", "gasp", "kern", "vhea", "vmtx", "meta")


def main(paths):
    tables = 0
    for path in paths:
        font = TTFont(path, lazy=False)
        for tag in TAGS:
            if tag in font.reader.tables:
                font[tag]
                tables += 1
        font.close()
    print(tables)


if __name__ == "__main__":
    main(sys.argv[1:])
