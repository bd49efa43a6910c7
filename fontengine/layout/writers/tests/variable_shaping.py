"""Shapes a variable font and its rewritten copy alike: variable_shaping.py ORIGINAL REWRITTEN TEXTS.

For every line of TEXTS and each of five locations, hb-shape --variations on both fonts and
hb-shape on fontTools' instance of each at that location must print the same glyphs, clusters and
positions before and after, and the instances' ligature carets (GDEF) must be the same. Any
difference, or a tool's failure, exits 1.
"""
import os
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

LOCATIONS = ["default", "min", "max", "mixed", "between"]


def locations(font):
    axes = font["fvar"].axes
    result = []
    for kind in LOCATIONS:
        loc = {}
        for i, axis in enumerate(axes):
            if kind == "default":
                loc[axis.axisTag] = axis.defaultValue
            elif kind == "min":
                loc[axis.axisTag] = axis.minValue
            elif kind == "max":
                loc[axis.axisTag] = axis.maxValue
            elif kind == "mixed":
                loc[axis.axisTag] = axis.maxValue if i % 2 == 0 else axis.minValue
            else:
                loc[axis.axisTag] = round(axis.defaultValue + 0.37 * (axis.maxValue - axis.defaultValue), 2)
        result.append(loc)
    return result


def shape(path, text, variations=None):
    args = ["hb-shape", path, text]
    if variations:
        args.append("--variations=" + ",".join("%s=%g" % kv for kv in variations.items()))
    run = subprocess.run(args, capture_output=True, text=True)
    if run.returncode != 0 or not run.stdout.strip():
        raise RuntimeError("hb-shape failed on %s: %s" % (path, run.stderr.strip()))
    return run.stdout.strip()


def carets(path):
    font = TTFont(path)
    if "GDEF" not in font or not font["GDEF"].table.LigCaretList:
        return None
    table = font["GDEF"].table.LigCaretList
    return list(zip(table.Coverage.glyphs, [[cv.Coordinate for cv in lig.CaretValue] for lig in table.LigGlyph]))


def main(original, rewritten, texts):
    lines = [line for line in open(texts, encoding="utf-8").read().split("\n") if line]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for n, loc in enumerate(locations(TTFont(original))):
            statics = []
            for k, path in enumerate((original, rewritten)):
                static = os.path.join(tmp, "instance%d-%d.ttf" % (n, k))
                instancer.instantiateVariableFont(TTFont(path), dict(loc)).save(static)
                statics.append(static)
            if carets(statics[0]) != carets(statics[1]):
                failures.append("carets at %s: before %s, after %s" % (loc, carets(statics[0]), carets(statics[1])))
            for line in lines:
                for how, a, b in (("hb-shape --variations", shape(original, line, loc), shape(rewritten, line, loc)),
                                  ("instancer", shape(statics[0], line), shape(statics[1], line))):
                    if a != b:
                        failures.append("%s at %s, %r:\n  before %s\n  after  %s" % (how, loc, line, a, b))
    for failure in failures[:20]:
        print(failure)
    print("%d differences" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
