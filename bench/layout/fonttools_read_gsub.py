#!/usr/bin/python3
"""Decompiles the GSUB table of the given font files with fontTools, as the engine's benchmark
reads it with the layout readers: every lookup and subtable, nothing written.

Usage: fonttools_read_gsub.py FILE...
"""
import sys

from fontTools.ttLib import TTFont


def main(paths):
    lookups = 0
    for path in paths:
        font = TTFont(path, lazy=False)
        if "GSUB" in font:
            table = font["GSUB"].table
            if table.LookupList:
                lookups += len(table.LookupList.Lookup)
        font.close()
    print(lookups)


if __name__ == "__main__":
    main(sys.argv[1:])
