#!/usr/bin/env python3
"""Writes a copy of a font whose pair kerning holds ten times the pairs: manykerns.py in.ttf out.ttf

The added pairs start with glyphs of Greek, Cyrillic and later scripts, so Latin text shapes exactly
as with the original font and only the size of the kerning differs."""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables

FACTOR = 10


def pair_subtables(gpos):
    for lookup in gpos.LookupList.Lookup:
        for sub in lookup.SubTable:
            sub = getattr(sub, "ExtSubTable", sub)
            if getattr(sub, "LookupType", lookup.LookupType) == 2:
                yield sub


def pairs(sub):
    if sub.Format == 1:
        return sum(len(s.PairValueRecord) for s in sub.PairSet)
    return len(sub.Coverage.glyphs) * sub.Class2Count


def main():
    font = TTFont(sys.argv[1])
    order = font.getGlyphOrder()
    gid = {name: i for i, name in enumerate(order)}
    # Glyphs that Latin text never reaches: characters from Greek on, in glyph order.
    pool = sorted({name for code, name in font.getBestCmap().items() if code >= 0x370}, key=gid.get)
    for sub in pair_subtables(font["GPOS"].table):
        wanted = pairs(sub) * FACTOR
        covered = set(sub.Coverage.glyphs)
        firsts = [g for g in pool if g not in covered]
        if sub.Format == 1:
            fmt = sub.ValueFormat1
            seconds = pool[: max(1, min(len(pool), 64))]
            records = {g: ps for g, ps in zip(sub.Coverage.glyphs, sub.PairSet)}
            total = pairs(sub)
            for first in firsts:
                if total >= wanted:
                    break
                ps = otTables.PairSet()
                ps.PairValueRecord = []
                for second in seconds:
                    rec = otTables.PairValueRecord()
                    rec.SecondGlyph = second
                    rec.Value1 = otTables.ValueRecord(fmt)
                    if fmt & 4:
                        rec.Value1.XAdvance = -7
                    rec.Value2 = None
                    ps.PairValueRecord.append(rec)
                ps.PairValueCount = len(ps.PairValueRecord)
                records[first] = ps
                total += ps.PairValueCount
            glyphs = sorted(records, key=gid.get)
            sub.Coverage.glyphs = glyphs
            sub.PairSet = [records[g] for g in glyphs]
            sub.PairSetCount = len(glyphs)
        else:
            # Each new first glyph gets a class row of its own.
            fmt = sub.ValueFormat1
            classes = sub.ClassDef1.classDefs
            total = pairs(sub)
            for first in firsts:
                if total >= wanted:
                    break
                row = otTables.Class1Record()
                row.Class2Record = []
                for _ in range(sub.Class2Count):
                    rec = otTables.Class2Record()
                    rec.Value1 = otTables.ValueRecord(fmt)
                    if fmt & 4:
                        rec.Value1.XAdvance = -5
                    rec.Value2 = None
                    row.Class2Record.append(rec)
                classes[first] = sub.Class1Count
                sub.Class1Record.append(row)
                sub.Class1Count += 1
                sub.Coverage.glyphs.append(first)
                total += sub.Class2Count
            sub.Coverage.glyphs = sorted(set(sub.Coverage.glyphs), key=gid.get)
    font.save(sys.argv[2])


if __name__ == "__main__":
    main()
