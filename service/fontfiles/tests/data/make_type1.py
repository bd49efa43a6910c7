#!/usr/bin/python3
"""Builds the Type 1 fixture: testtypeone.pfb from the hand-written font program testtypeone.t1a
(with t1asm), and testtypeone.pfm, a PFM header whose names match it. For the files Linux ships
without a PFM: testtypeone.t1 (the same program, as Debian names it), testtypeone.pfa (its plain form) and testtypeone.afm, its text
metrics.

Run from this folder: ./make_type1.py  (the results are committed).
"""
import struct
import subprocess

subprocess.run(["t1asm", "--pfb", "testtypeone.t1a", "testtypeone.pfb"], check=True)
subprocess.run(["t1asm", "--pfb", "testtypeone.t1a", "testtypeone.t1"], check=True)
subprocess.run(["t1asm", "--pfa", "testtypeone.t1a", "testtypeone.pfa"], check=True)

with open("testtypeone.afm", "w") as f:
    f.write(
        "StartFontMetrics 4.1\n"
        "FontName TestTypeOne\n"
        "FullName Test Type One\n"
        "FamilyName Test Type One\n"
        "Weight Regular\n"
        "ItalicAngle 0\n"
        "IsFixedPitch false\n"
        "FontBBox 0 0 500 700\n"
        "EncodingScheme AdobeStandardEncoding\n"
        "StartCharMetrics 1\n"
        "C 32 ; WX 250 ; N space ; B 0 0 0 0 ;\n"
        "EndCharMetrics\n"
        "EndFontMetrics\n"
    )

windows_name = b"Test Type One\0"
postscript_name = b"TestTypeOne\0"
copyright_text = b"Copyright (c) 2026 Corvane tests."
header_size = 147
face_offset = header_size
driver_offset = face_offset + len(windows_name)
size = driver_offset + len(postscript_name)

header = struct.pack(
    "<HI60sHHHHHHHBBBHBHHBHHBBBBHIIIIHIIIIIII",
    0x0100,               # dfVersion
    size,                 # dfSize
    copyright_text,       # dfCopyright
    0x0081,               # dfType
    10, 300, 300,         # dfPoints, dfVertRes, dfHorizRes
    700, 0, 0,            # dfAscent, dfInternalLeading, dfExternalLeading
    0, 0, 0,              # dfItalic, dfUnderline, dfStrikeOut
    400,                  # dfWeight
    0,                    # dfCharSet
    0, 1000,              # dfPixWidth, dfPixHeight
    0x31,                 # dfPitchAndFamily
    500, 500,             # dfAvgWidth, dfMaxWidth
    32, 255, 149, 0,      # dfFirstChar, dfLastChar, dfDefaultChar, dfBreakChar
    0,                    # dfWidthBytes
    0, face_offset, 0, 0, # dfDevice, dfFace, dfBitsPointer, dfBitsOffset
    30,                   # dfSizeFields
    0, 0, 0, 0, 0,        # dfExtMetricsOffset, dfExtentTable, dfOriginTable, dfPairKernTable, dfTrackKernTable
    driver_offset,        # dfDriverInfo
    0,                    # dfReserved
)
assert len(header) == header_size
with open("testtypeone.pfm", "wb") as f:
    f.write(header + windows_name + postscript_name)
