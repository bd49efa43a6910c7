#!/usr/bin/python3
"""Draws every CFF glyph of one face with fontTools' Type 2 outline extractor into a recording
pen, as the engine's benchmark does with its charstring interpreter.

Usage: fonttools_t2_draw.py FILE FACE
Prints the number of glyphs and the seconds the drawing took (reading the table excluded).
"""
import sys
import time

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def main(path, face):
    font = TTFont(path, fontNumber=face)
    top = font['CFF '].cff.topDictIndex[0]
    charstrings = top.CharStrings
    names = list(top.charset)
    start = time.perf_counter()
    for name in names:
        charstrings[name].draw(RecordingPen())
    print(len(names), time.perf_counter() - start)


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]))
