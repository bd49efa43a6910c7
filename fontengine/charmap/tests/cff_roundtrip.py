"""Checks a CFF table the engine wrote back for a font.

cff_roundtrip.py extract FONT FACE OUT    writes face FACE of FONT (a font or a collection) to OUT
cff_roundtrip.py check FONT WRITTEN OUT   compares WRITTEN (a CFF table) with FONT's own table

check draws every glyph of both tables with fontTools' Type 2 interpreter and compares the points
(composites decomposed; a closing line back to the contour's start, lines of no length and
contours of a lone move are dropped, since they draw nothing; the writer stores whole units, so the original's points are
rounded) and each charstring's width with the font's advance width. It then puts the table into
the font, saves OUT and runs ots-sanitize on it. Any difference or a checker's failure exits 1.
"""
import subprocess
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def extract(path, face, out):
    if open(path, "rb").read(4) == b"ttcf":
        font = TTCollection(path).fonts[int(face)]
    else:
        font = TTFont(path)
    font.save(out)


def contours(recording):
    """The recording as closed contours of rounded points, what draws nothing dropped."""
    result, contour, start, current = [], [], None, None
    for op, args in recording:
        pts = [(round(x), round(y)) for x, y in args]
        if op == "moveTo":
            contour, start, current = [("moveTo", pts)], pts[0], pts[0]
        elif op == "lineTo":
            if pts[0] != current:
                contour.append(("lineTo", pts))
            current = pts[0]
        elif op == "curveTo":
            contour.append(("curveTo", pts))
            current = pts[-1]
        elif op in ("closePath", "endPath"):
            if len(contour) > 1 and contour[-1] == ("lineTo", [start]):
                contour.pop()
            if len(contour) > 1:
                result.append(contour)
            contour = []
        else:
            raise ValueError("unexpected pen operation " + op)
    if len(contour) > 1:
        result.append(contour)
    return result


def draw_all(top):
    glyphs = {}
    names = list(top.charset)
    strings = top.CharStrings
    glyph_set = {name: strings[name] for name in names}
    for name in names:
        pen = DecomposingRecordingPen(glyph_set)
        cs = strings[name]
        cs.draw(pen)
        glyphs[name] = (contours(pen.value), cs.width)
    return names, glyphs


def check(path, written, out):
    font = TTFont(path)
    original = font["CFF "].cff
    names, before = draw_all(original.topDictIndex[0])
    table = newTable("CFF ")
    table.decompile(open(written, "rb").read(), font)
    new_names, after = draw_all(table.cff.topDictIndex[0])
    failures = []
    if len(names) != len(new_names):
        failures.append("glyph count %d, written %d" % (len(names), len(new_names)))
    hmtx = font["hmtx"].metrics
    order = font.getGlyphOrder()
    for index, (old, new) in enumerate(zip(names, new_names)):
        if before[old][0] != after[new][0]:
            failures.append("glyph %d (%s): points differ" % (index, old))
        advance = hmtx[order[index]][0]
        if after[new][1] != advance:
            failures.append("glyph %d (%s): width %s, advance %d" % (index, old, after[new][1], advance))
    # The other tables go in as they were: the written charset carries the font model's names,
    # which need not be the ones the original table had.
    spliced = TTFont(sfntVersion=font.sfntVersion)
    for tag in font.reader.keys():
        raw = DefaultTable(tag)
        raw.data = open(written, "rb").read() if tag == "CFF " else font.reader[tag]
        spliced[tag] = raw
    spliced.save(out)
    ots = subprocess.run(["ots-sanitize", out], capture_output=True, text=True)
    if ots.returncode != 0:
        failures.append("ots-sanitize: " + (ots.stdout + ots.stderr).strip())
    for failure in failures[:20]:
        print(failure)
    print("%d glyphs compared, %d differences" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "extract":
        extract(*sys.argv[2:5])
        sys.exit(0)
    sys.exit(check(*sys.argv[2:5]))
