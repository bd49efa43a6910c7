#!/usr/bin/python3
"""Prints fontTools' reading of the simple sfnt tables of font files as JSON, one entry per file,
for the engine's comparison test. Collections are skipped: the engine reads one font per stream.

Each table entry also says whether the table is in canonical form, that is, in the form the
engine writes back byte for byte (the rules are beside each table below).

Usage: fonttools_tables.py FILE...
"""
import json
import sys

from fontTools.misc.textTools import tostr
from fontTools.ttLib import TTFont, TTLibError
from fontTools.ttLib.standardGlyphOrder import standardGlyphOrder
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0


def search_fields(count, unit):
    if count == 0:
        return 0, 0, 0
    selector = count.bit_length() - 1
    return unit << selector, selector, unit * count - (unit << selector)


def minimal_long_metrics(advances):
    count = len(advances)
    if count < 2:
        return count
    at = count - 1
    while at > 1 and advances[at - 1] == advances[-1]:
        at -= 1
    return at + 1


def head(font, raw):
    t = font["head"]
    fields = {k: getattr(t, k) for k in (
        "checkSumAdjustment", "magicNumber", "flags", "unitsPerEm", "created", "modified", "xMin", "yMin",
        "xMax", "yMax", "macStyle", "lowestRecPPEM", "fontDirectionHint", "indexToLocFormat",
        "glyphDataFormat")}
    fields["fontRevision"] = int.from_bytes(raw[4:8], "big")
    # The engine writes version 1.0, the magic number, direction hint 2 and glyph data format 0.
    canonical = (len(raw) == 54 and raw[0:4] == b"\0\1\0\0" and t.magicNumber == 0x5F0F3CF5
                 and t.fontDirectionHint == 2 and t.glyphDataFormat == 0)
    return fields, canonical


def hhea(font, raw):
    t = font["hhea"]
    fields = {k: getattr(t, k) for k in (
        "ascent", "descent", "lineGap", "advanceWidthMax", "minLeftSideBearing", "minRightSideBearing",
        "xMaxExtent", "caretSlopeRise", "caretSlopeRun", "caretOffset", "metricDataFormat",
        "numberOfHMetrics")}
    return fields, len(raw) == 36


def maxp(font, raw):
    t = font["maxp"]
    fields = {"version": t.tableVersion, "numGlyphs": t.numGlyphs}
    if t.tableVersion == 0x00010000:
        for k in ("maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours", "maxZones",
                  "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements", "maxComponentDepth"):
            fields[k] = getattr(t, k)
    # Version 0.5 is read as 1.0 and written in the long form.
    return fields, t.tableVersion == 0x00010000 and len(raw) == 32


def hmtx(font, raw):
    order = font.getGlyphOrder()
    metrics = [list(font["hmtx"][name]) for name in order]
    long_count = font["hhea"].numberOfHMetrics
    advances = [m[0] for m in metrics]
    expected = 4 * long_count + 2 * (len(order) - long_count)
    canonical = long_count == minimal_long_metrics(advances) and len(raw) == expected
    return {"metrics": metrics}, canonical


def os2(font, raw):
    t = font["OS/2"]
    names = ["version", "xAvgCharWidth", "usWeightClass", "usWidthClass", "fsType", "ySubscriptXSize",
             "ySubscriptYSize", "ySubscriptXOffset", "ySubscriptYOffset", "ySuperscriptXSize",
             "ySuperscriptYSize", "ySuperscriptXOffset", "ySuperscriptYOffset", "yStrikeoutSize",
             "yStrikeoutPosition", "sFamilyClass", "ulUnicodeRange1", "ulUnicodeRange2", "ulUnicodeRange3",
             "ulUnicodeRange4", "fsSelection", "usFirstCharIndex", "usLastCharIndex", "sTypoAscender",
             "sTypoDescender", "sTypoLineGap", "usWinAscent", "usWinDescent"]
    if t.version >= 1:
        names += ["ulCodePageRange1", "ulCodePageRange2"]
    if t.version >= 2:
        names += ["sxHeight", "sCapHeight", "usDefaultChar", "usBreakChar", "usMaxContext"]
    if t.version >= 5:
        names += ["usLowerOpticalPointSize", "usUpperOpticalPointSize"]
    fields = {k: getattr(t, k) for k in names}
    fields["achVendID"] = list(raw[58:62])
    fields["panose"] = list(raw[32:42])
    sizes = {0: 78, 1: 86, 2: 96, 3: 96, 4: 96, 5: 100}
    # Versions below 4 are written as 4; a weight outside 1..1000 is read as 400.
    canonical = t.version in (4, 5) and len(raw) == sizes[t.version] and 0 < t.usWeightClass <= 1000
    return fields, canonical


def post(font, raw):
    t = font["post"]
    fields = {"formatType": int.from_bytes(raw[0:4], "big"), "italicAngle": int.from_bytes(raw[4:8], "big"),
              "underlinePosition": t.underlinePosition, "underlineThickness": t.underlineThickness,
              "isFixedPitch": t.isFixedPitch}
    version = fields["formatType"]
    canonical = False
    if version == 0x00020000:
        fields["names"] = list(t.glyphOrder) if hasattr(t, "glyphOrder") else font.getGlyphOrder()
        count = int.from_bytes(raw[32:34], "big")
        indexes = [int.from_bytes(raw[34 + 2 * i:36 + 2 * i], "big") for i in range(count)]
        fields["indexes"] = indexes
        canonical = post_format2_canonical(raw, indexes)
    elif version == 0x00030000:
        canonical = len(raw) == 32 and raw[16:32] == bytes(16)
    return fields, canonical


def valid_glyph_name(name):
    if name in (b".notdef", b".null", b"nonmarkingreturn"):
        return True
    allowed = b"._0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    return (0 < len(name) < 64 and name[:1] not in b".0123456789" and all(c in allowed for c in name))


def post_format2_canonical(raw, indexes):
    # The engine writes a standard name by its standard index and every other name as its own
    # string, in glyph order; names must survive the glyph-name cleaning unchanged.
    standard = {name.encode(): i for i, name in reversed(list(enumerate(standardGlyphOrder)))}
    at = 34 + 2 * len(indexes)
    strings = []
    while at < len(raw):
        length = raw[at]
        strings.append(raw[at + 1:at + 1 + length])
        at += 1 + length
    if at != len(raw):
        return False
    expected_next = 258
    for index in indexes:
        if index < 258:
            continue
        if index >= 32768 or index != expected_next or index - 258 >= len(strings):
            return False
        name = strings[index - 258]
        if name in standard or not valid_glyph_name(name):
            return False
        expected_next += 1
    return expected_next - 258 == len(strings)


def loca(font, raw):
    return {"offsets": list(font["loca"].locations)}, True


def gasp(font, raw):
    t = font["gasp"]
    ranges = sorted(t.gaspRange.items())
    stored = [int.from_bytes(raw[4 + 4 * i:6 + 4 * i], "big") for i in range(len(ranges))]
    symmetric = any(behaviour > 3 for _, behaviour in ranges)
    canonical = (stored == sorted(stored) and len(raw) == 4 + 4 * len(ranges)
                 and (t.version == 1 or not symmetric))
    return {"version": t.version, "ranges": [list(r) for r in ranges]}, canonical


def kern(font, raw):
    t = font["kern"]
    pairs = []
    for sub in t.kernTables:
        if isinstance(sub, KernTable_format_0) and sub.version == 0:
            ids = font.getReverseGlyphMap()
            pairs = sorted([ids[l], ids[r], v] for (l, r), v in sub.kernTable.items())
            break
    count = len(pairs)
    canonical = False
    if t.version == 0 and len(t.kernTables) == 1 and isinstance(t.kernTables[0], KernTable_format_0):
        header = [int.from_bytes(raw[i:i + 2], "big") for i in range(4, 18, 2)]
        stored = [tuple(int.from_bytes(raw[18 + 6 * i + k:20 + 6 * i + k], "big") for k in (0, 2))
                  for i in range(header[3])]
        canonical = (header[0] == 0 and header[1] == 6 * count + 14 and header[2] == 1 and header[3] == count
                     and tuple(header[4:7]) == search_fields(count, 6) and stored == sorted(set(stored))
                     and len(raw) == 18 + 6 * count)
    return {"pairs": pairs}, canonical


READERS = {"head": head, "hhea": hhea, "maxp": maxp, "hmtx": hmtx, "OS/2": os2, "post": post, "loca": loca,
           "gasp": gasp, "kern": kern}


def dump(path):
    font = TTFont(path, lazy=False)
    out = {"file": path, "numGlyphs": font["maxp"].numGlyphs, "tables": {}}
    for tag, reader in READERS.items():
        if tag not in font.reader.tables:
            continue
        entry = font.reader.tables[tag]
        raw = font.reader[tag]
        try:
            fields, canonical = reader(font, raw)
        except (TTLibError, AssertionError, KeyError, ValueError, struct_error) as error:
            fields, canonical = {"error": str(error)}, False
        out["tables"][tag] = {"offset": entry.offset, "length": entry.length, "canonical": canonical,
                              "fields": fields}
    return out


from struct import error as struct_error  # noqa: E402


def main(paths):
    faces = []
    for path in paths:
        try:
            faces.append(dump(path))
        except (TTLibError, AssertionError, KeyError) as error:
            print(f"{path}: {error}", file=sys.stderr)
    json.dump(faces, sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1:])
