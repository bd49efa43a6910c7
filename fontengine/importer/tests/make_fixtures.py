#!/usr/bin/python3
"""Builds the importer's test fonts (tests/data) and the fuzz target's seeds (fuzz/corpus).

    python3 make_fixtures.py        # from fontengine/importer/tests; the results are committed

- var.ttf: a variable TrueType font with fvar (a hidden wdth axis, instances with PostScript
  names), avar, gvar (a master at wght 700 and an intermediate one), STAT (a width value only)
  and MVAR (xhgt).
- var-near-regions.ttf: two glyphs whose first gvar regions start one F2Dot14 step apart.
- cff2.otf: a CFF2-flavoured font, which the importer refuses.
- kern-only.ttf: a static font whose kerning (A x -50) is a kern table only; kern-gpos.ttf: the
  same with GPOS kerning of its own (A x -80).
- the seeds: a small static TrueType and CFF font, the variable font, a cut and a damaged copy of
  the TrueType one, and a cut and a damaged copy of a real font (Noto Sans Ogham of
  fonts-noto-core, SIL Open Font License).
"""
import os

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import otTables as ot
from fontTools.ttLib.tables.TupleVariation import TupleVariation
from fontTools.varLib import builder

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "data")
CORPUS = os.path.join(HERE, "..", "fuzz", "corpus")

NAMES = {"familyName": "Fixture", "styleName": "Regular", "psName": "Fixture-Regular"}


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def truetype_glyphs():
    glyphs = {}
    for name, shape in ((".notdef", (50, 0, 450, 700)), ("A", (40, 0, 560, 700)), ("x", (30, 0, 470, 500))):
        pen = TTGlyphPen(None)
        box(pen, *shape)
        glyphs[name] = pen.glyph()
    pen = TTGlyphPen(glyphs)
    pen.addComponent("A", (1, 0, 0, 1, 0, 0))
    glyphs["Aacute"] = pen.glyph()
    glyphs["space"] = TTGlyphPen(None).glyph()
    return glyphs


ORDER = [".notdef", "A", "x", "Aacute", "space"]
CMAP = {0x41: "A", 0x78: "x", 0xC1: "Aacute", 0x20: "space"}
METRICS = {".notdef": (500, 50), "A": (600, 40), "x": (500, 30), "Aacute": (600, 40), "space": (250, 0)}


def static_truetype():
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap(CMAP)
    fb.setupGlyf(truetype_glyphs())
    fb.setupHorizontalMetrics(METRICS)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(NAMES)
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb


def variable_truetype():
    fb = static_truetype()
    fb.setupNameTable({"familyName": "VarFixture", "styleName": "Regular"})
    fb.setupFvar(
        axes=[("wght", 400, 400, 700, "Weight"), ("wdth", 75, 100, 100, "Width")],
        instances=[
            {"location": {"wght": 400, "wdth": 100}, "stylename": "Regular", "postscriptfontname": "VarFixture-Regular"},
            {"location": {"wght": 700, "wdth": 100}, "stylename": "Bold", "postscriptfontname": "VarFixture-Bold"},
        ],
    )
    fb.font["fvar"].axes[1].flags = 1
    avar = newTable("avar")
    avar.segments = {"wght": {-1.0: -1.0, 0.0: 0.0, 1.0: 1.0}, "wdth": {-1.0: -1.0, 0.0: 0.0, 1.0: 1.0}}
    fb.font["avar"] = avar
    # Point deltas of A's four points and the four phantom points.
    bold = [(20, 0), (20, 0), (-20, 0), (-20, 0), (0, 0), (40, 0), (0, 0), (0, 0)]
    half = [(10, 0), (10, 0), (-10, 0), (-10, 0), (0, 0), (20, 0), (0, 0), (0, 0)]
    fb.setupGvar({
        "A": [TupleVariation({"wght": (0, 1, 1)}, bold), TupleVariation({"wght": (0, 0.70783, 1)}, half)],
    })
    fb.setupStat([
        # No weight values: masters between the instances are named by their location.
        {"tag": "wght", "name": "Weight", "values": []},
        {"tag": "wdth", "name": "Width", "values": [{"value": 100, "name": "Normal", "flags": 0x2}]},
    ])
    regions = builder.buildVarRegionList([{"wght": (0, 1, 1)}], ["wght", "wdth"])
    store = builder.buildVarStore(regions, [builder.buildVarData([0], [[30]])])
    mvar = newTable("MVAR")
    mvar.table = ot.MVAR()
    mvar.table.Version = 0x00010000
    mvar.table.Reserved = 0
    mvar.table.ValueRecordSize = 8
    record = ot.MetricsValueRecord()
    record.ValueTag = "xhgt"
    record.VarIdx = 0
    mvar.table.ValueRecord = [record]
    mvar.table.ValueRecordCount = 1
    mvar.table.VarStore = store
    fb.font["MVAR"] = mvar
    return fb


def near_regions_truetype():
    fb = static_truetype()
    fb.setupNameTable({"familyName": "NearFixture", "styleName": "Regular"})
    fb.setupFvar(axes=[("wght", 400, 400, 700, "Weight")], instances=[])
    # A's and x's first regions start one F2Dot14 step apart, closer than masters are told
    # apart: the same masters, but at the peak of their second region each is moved by its own.
    across = [(100, 0)] * 4 + [(0, 0)] * 4
    up = [(0, 100)] * 4 + [(0, 0)] * 4
    fb.setupGvar({
        "A": [TupleVariation({"wght": (0, 0.5, 1)}, across), TupleVariation({"wght": (0, 0.25, 1)}, up)],
        "x": [TupleVariation({"wght": (1 / 16384, 0.5, 1)}, across), TupleVariation({"wght": (0, 0.25, 1)}, up)],
    })
    return fb


def cff_charstrings(cff2):
    strings = {}
    for name in ORDER:
        pen = T2CharStringPen(None if cff2 else METRICS[name][0], None, CFF2=cff2)
        if name != "space":
            box(pen, 50, 0, 450, 700)
        strings[name] = pen.getCharString()
    return strings


def cff_font(cff2):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(ORDER)
    fb.setupCharacterMap(CMAP)
    if cff2:
        fb.setupCFF2(cff_charstrings(True))
    else:
        fb.setupCFF("FixtureCFF", {"FullName": "Fixture CFF"}, cff_charstrings(False), {})
    fb.setupHorizontalMetrics(METRICS)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(NAMES)
    fb.setupOS2()
    fb.setupPost()
    return fb


def with_cmap(subtables):
    """The static font with these (platform, encoding, format, mapping) subtables only."""
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    fb = static_truetype()
    fb.setupGlyphOrder(ORDER + ["g%d" % i for i in range(5, 10)])
    glyphs = truetype_glyphs()
    for i in range(5, 10):
        glyphs["g%d" % i] = TTGlyphPen(None).glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({**METRICS, **{"g%d" % i: (100, 0) for i in range(5, 10)}})
    tables = []
    for platform, encoding, fmt, mapping in subtables:
        table = CmapSubtable.newSubtable(fmt)
        table.platformID, table.platEncID, table.language = platform, encoding, 0
        table.cmap = mapping
        tables.append(table)
    fb.font["cmap"].tables = tables
    return fb


def color_truetype():
    """One SVG document for glyphs 1 to 3 whose root names glyph 2; COLR layers for A and x; two
    CPAL palettes."""
    fb = static_truetype()
    fb.setupCPAL([[(1, 0, 0, 1), (0, 0, 1, 1)], [(0, 1, 0, 1), (1, 1, 0, 1)]])
    fb.setupCOLR({"A": [("x", 0), ("Aacute", 1)], "x": [("A", 1)]})
    svg = newTable("SVG ")
    svg.docList = [('<svg xmlns="http://www.w3.org/2000/svg" id="glyph2"><path d="M0 0"/></svg>', 1, 3)]
    fb.font["SVG "] = svg
    return fb


def with_kerning(gpos):
    fb = static_truetype()
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
    kern = newTable("kern")
    kern.version = 0
    table = KernTable_format_0()
    table.version, table.coverage, table.format = 0, 1, 0
    table.kernTable = {("A", "x"): -50}
    kern.kernTables = [table]
    fb.font["kern"] = kern
    if gpos:
        from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
        addOpenTypeFeaturesFromString(fb.font, "languagesystem latn dflt; feature kern { pos A x -80; } kern;")
    return fb


def save(fb, path):
    fb.save(path)
    with open(path, "rb") as f:
        return f.read()


def main():
    os.makedirs(DATA, exist_ok=True)
    os.makedirs(CORPUS, exist_ok=True)
    var = save(variable_truetype(), os.path.join(DATA, "var.ttf"))
    save(near_regions_truetype(), os.path.join(DATA, "var-near-regions.ttf"))
    save(cff_font(True), os.path.join(DATA, "cff2.otf"))
    save(with_kerning(False), os.path.join(DATA, "kern-only.ttf"))
    save(with_kerning(True), os.path.join(DATA, "kern-gpos.ttf"))
    # (3,1) and (3,10) disagree about A; the Macintosh subtable adds only its control codes.
    save(with_cmap([(3, 1, 4, {0x41: "g5", 0x42: "g6"}), (3, 10, 12, {0x41: "g9", 0x1F600: "g7"}),
                    (1, 0, 6, {0x41: "g8", 0x0D: "space", 0xA5: "g8"})]),
         os.path.join(DATA, "cmap-priority.ttf"))
    save(color_truetype(), os.path.join(DATA, "color.ttf"))
    # Only a Macintosh Roman subtable: its codes become Unicode, 0xA5 the bullet U+2022.
    save(with_cmap([(1, 0, 6, {0x41: "A", 0xA5: "g5", 0x09: "g6"})]), os.path.join(DATA, "cmap-mac.ttf"))
    static = save(static_truetype(), os.path.join(CORPUS, "static.ttf"))
    save(cff_font(False), os.path.join(CORPUS, "cff.otf"))
    with open(os.path.join(CORPUS, "var.ttf"), "wb") as f:
        f.write(var)
    with open(os.path.join(CORPUS, "static-cut.ttf"), "wb") as f:
        f.write(static[: len(static) * 3 // 5])
    damaged = bytearray(static)
    for at in range(13, len(damaged), 37):
        damaged[at] ^= 0xA5
    with open(os.path.join(CORPUS, "static-damaged.ttf"), "wb") as f:
        f.write(bytes(damaged))
    with open("/usr/share/fonts/truetype/noto/NotoSansOgham-Regular.ttf", "rb") as f:
        real = f.read()
    with open(os.path.join(CORPUS, "noto-ogham-cut.ttf"), "wb") as f:
        f.write(real[: len(real) // 2])
    damaged = bytearray(real)
    for at in range(29, len(damaged), 53):
        damaged[at] ^= 0x5A
    with open(os.path.join(CORPUS, "noto-ogham-damaged.ttf"), "wb") as f:
        f.write(bytes(damaged))


if __name__ == "__main__":
    main()
