"""Compares the size of written layout tables with fontTools' compilation of the same lookups:
compare_sizes.py FONT TAG=FILE ...

For each table it prints "TAG file/fonttools/ours" (the font's own table, fontTools' compile of
the table it decompiled from the font, and FILE), the allowance below, then per lookup type the
bytes fontTools gives each lookup compiled alone, of the font's lookups and of FILE's (so a
lookup FILE splits or rewrites shows). It exits 1 when FILE is larger than fontTools' compile
plus the allowance, or cannot be read.

The allowance is what the writers' prescribed layout costs where fontTools' differs:
- context lookups are written as chained context lookups: 4 bytes more per rule (the empty
  backtrack and lookahead counts) and per format 2 or 3 subtable (two more offsets or counts);
- a mark attachment subtable holds its MarkArray inline, where fontTools stores an equal
  MarkArray of another subtable once: 2 + 4 per mark record of every repeated one."""
import sys
from collections import defaultdict

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables


def lookup_type(lookup):
    if lookup.LookupType in (7, 9):
        return lookup.SubTable[0].ExtensionLookupType
    return lookup.LookupType


def alone(font, tag, table, index):
    """The bytes of a table holding lookup index alone, less those of a table holding none."""
    def size(keep):
        copy = newTable(tag)
        copy.table = otTables.__dict__[tag]()
        copy.table.Version = 0x00010000
        copy.table.ScriptList = otTables.ScriptList()
        copy.table.ScriptList.ScriptRecord = []
        copy.table.FeatureList = otTables.FeatureList()
        copy.table.FeatureList.FeatureRecord = []
        copy.table.LookupList = otTables.LookupList()
        copy.table.LookupList.Lookup = keep
        return len(copy.compile(font))
    return size([table.table.LookupList.Lookup[index]]) - size([])


def by_type(font, tag, table):
    sizes = defaultdict(int)
    lookups = table.table.LookupList.Lookup if table.table.LookupList else []
    for i, lookup in enumerate(lookups):
        sizes[lookup_type(lookup)] += alone(font, tag, table, i)
    return sizes


def anchor_key(anchor):
    return None if anchor is None else (anchor.Format, anchor.XCoordinate, anchor.YCoordinate)


def allowance(table):
    extra = 0
    mark_arrays = set()
    context = 5 if table.tableTag == "GSUB" else 7
    for lookup in table.table.LookupList.Lookup if table.table.LookupList else []:
        kind = lookup_type(lookup)
        for sub in lookup.SubTable:
            sub = sub.ExtSubTable if lookup.LookupType in (7, 9) else sub
            if kind == context:
                if sub.Format in (2, 3):
                    extra += 4
                if sub.Format in (1, 2):
                    sets = [s for s in vars(sub).values() if isinstance(s, list)]
                    rules = [r for group in sets for s in group if s for r in vars(s).values()
                             if isinstance(r, list)]
                    extra += 4 * sum(len(r) for r in rules)
            marks = getattr(sub, "MarkArray", None) or getattr(sub, "Mark1Array", None)
            if table.tableTag == "GPOS" and kind in (4, 5, 6) and marks is not None:
                key = tuple((r.Class, anchor_key(r.MarkAnchor)) for r in marks.MarkRecord)
                if key in mark_arrays:
                    extra += 2 + 4 * len(marks.MarkRecord)
                mark_arrays.add(key)
    return extra


def main():
    font = TTFont(sys.argv[1])
    failed = False
    for arg in sys.argv[2:]:
        tag, path = arg.split("=", 1)
        data = open(path, "rb").read()
        original = font.reader[tag]
        theirs = newTable(tag)
        theirs.decompile(original, font)
        compiled = len(theirs.compile(font))
        ours = newTable(tag)
        ours.decompile(data, font)
        extra = allowance(theirs)
        print("%s %d/%d/%d allowance %d" % (tag, len(original), compiled, len(data), extra))
        a, b = by_type(font, tag, theirs), by_type(font, tag, ours)
        for kind in sorted(set(a) | set(b)):
            print("  type %d: font %d file %d" % (kind, a[kind], b[kind]))
        failed |= len(data) > compiled + extra
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
