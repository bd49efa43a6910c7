#!/usr/bin/python3
"""Decodes one GPOS subtable with fontTools and prints what it means, one line per fact, sorted:
"pair FIRST SECOND XPLA,YPLA,XADV,YADV XPLA,..." for pair adjustment (class pairs expanded to
glyphs), "single GLYPH XPLA,YPLA,XADV,YADV" for single adjustment, "mark GLYPH CLASS X Y" and
"base GLYPH CLASS X Y" for mark-to-base and mark-to-mark.

Usage: decode_gpos_subtable.py FONT LOOKUPTYPE HEXBYTES
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables
from fontTools.ttLib.tables.otBase import OTTableReader


def value(record):
    if record is None:
        return "0,0,0,0"
    return ",".join(str(getattr(record, f, 0) or 0) for f in ("XPlacement", "YPlacement", "XAdvance", "YAdvance"))


def main():
    font = TTFont(sys.argv[1])
    kind = int(sys.argv[2])
    data = bytes.fromhex(sys.argv[3])
    cls = {1: otTables.SinglePos, 2: otTables.PairPos, 4: otTables.MarkBasePos, 6: otTables.MarkMarkPos}[kind]
    table = cls()
    table.decompile(OTTableReader(data, tableTag="GPOS"), font)
    lines = []
    if kind == 1:
        glyphs = table.Coverage.glyphs
        for k, glyph in enumerate(glyphs):
            lines.append(f"single {glyph} {value(table.Value if table.Format == 1 else table.Value[k])}")
    elif kind == 2 and table.Format == 1:
        for glyph, pairset in zip(table.Coverage.glyphs, table.PairSet):
            for record in pairset.PairValueRecord:
                lines.append(f"pair {glyph} {record.SecondGlyph} {value(record.Value1)} {value(record.Value2)}")
    elif kind == 2:
        defs1, defs2 = table.ClassDef1.classDefs, table.ClassDef2.classDefs
        for first in table.Coverage.glyphs:
            c1 = defs1.get(first, 0)
            for second, c2 in sorted(defs2.items()):
                record = table.Class1Record[c1].Class2Record[c2]
                v1, v2 = value(record.Value1), value(getattr(record, "Value2", None))
                if v1 != "0,0,0,0" or v2 != "0,0,0,0":
                    lines.append(f"pair {first} {second} {v1} {v2}")
    else:
        marks = table.MarkCoverage.glyphs
        for glyph, record in zip(marks, table.MarkArray.MarkRecord):
            lines.append(f"mark {glyph} {record.Class} {record.MarkAnchor.XCoordinate} {record.MarkAnchor.YCoordinate}")
        bases = table.BaseCoverage.glyphs if kind == 4 else table.Mark2Coverage.glyphs
        array = table.BaseArray.BaseRecord if kind == 4 else table.Mark2Array.Mark2Record
        for glyph, record in zip(bases, array):
            anchors = record.BaseAnchor if kind == 4 else record.Mark2Anchor
            for c, anchor in enumerate(anchors):
                if anchor is not None:
                    lines.append(f"base {glyph} {c} {anchor.XCoordinate} {anchor.YCoordinate}")
    print("\n".join(sorted(lines)))


if __name__ == "__main__":
    main()
