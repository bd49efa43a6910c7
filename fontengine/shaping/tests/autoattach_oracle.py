#!/usr/bin/python3
"""Prints, for every composite of a font made of one base and one combining mark, where the font's
mark-to-base attachment puts the mark: one line per composite,
    composite base mark dx dy composite-dx composite-dy
with (dx, dy) the base anchor minus the mark anchor of the first mark-to-base subtable (in lookup
order) that covers both glyphs, and the composite's own offset of the mark for comparison.

Usage: autoattach_oracle.py FONT
"""
import sys

from fontTools.ttLib import TTFont


def mark_to_base_subtables(font):
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                if sub.ExtensionLookupType != 4:
                    continue
                sub = sub.ExtSubTable
            elif lookup.LookupType != 4:
                continue
            yield sub


def attachment(subtables, base, mark):
    for sub in subtables:
        marks = sub.MarkCoverage.glyphs
        bases = sub.BaseCoverage.glyphs
        if mark not in marks or base not in bases:
            continue
        record = sub.MarkArray.MarkRecord[marks.index(mark)]
        anchor = sub.BaseArray.BaseRecord[bases.index(base)].BaseAnchor[record.Class]
        if anchor is None:
            continue
        return anchor.XCoordinate - record.MarkAnchor.XCoordinate, anchor.YCoordinate - record.MarkAnchor.YCoordinate
    return None


def main():
    font = TTFont(sys.argv[1])
    classes = font["GDEF"].table.GlyphClassDef.classDefs
    subtables = list(mark_to_base_subtables(font))
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if not glyph.isComposite() or len(glyph.components) != 2:
            continue
        base, mark = glyph.components
        if classes.get(mark.glyphName) != 3 or classes.get(base.glyphName) == 3:
            continue
        if (base.x, base.y) != (0, 0) or glyf[base.glyphName].isComposite() or glyf[mark.glyphName].isComposite():
            continue
        found = attachment(subtables, base.glyphName, mark.glyphName)
        if found is None:
            continue
        print(name, base.glyphName, mark.glyphName, found[0], found[1], mark.x, mark.y)


if __name__ == "__main__":
    main()
