"""Compares the size of written layout tables with fontTools' compilation of the same lookups:
compare_sizes.py FONT TAG=FILE ...

For each table it prints "TAG file/fonttools/ours" (the font's own table, fontTools' compile of
the table it decompiled from the font, and FILE), then per lookup type the bytes fontTools gives
each lookup compiled alone, of the font's lookups and of FILE's (so a lookup FILE splits or
rewrites shows). It exits 1 when FILE is larger than fontTools' compile or
cannot be read."""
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
        print("%s %d/%d/%d" % (tag, len(original), compiled, len(data)))
        a, b = by_type(font, tag, theirs), by_type(font, tag, ours)
        for kind in sorted(set(a) | set(b)):
            print("  type %d: font %d file %d" % (kind, a[kind], b[kind]))
        failed |= len(data) > compiled
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
