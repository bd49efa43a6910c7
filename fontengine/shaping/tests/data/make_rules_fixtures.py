#!/usr/bin/python3
"""Builds the fixtures of the OpenType-rule tests of the shaping engine, with fontTools:

  featvar.ttf  a variable font on wght 400..700 whose rvrn feature variation swaps a for the wider
               a.alt from wght 550 (normalised 0.5) up, and whose line metrics (usWinAscent,
               usWinDescent and the typographic ones, so MVAR) grow from master to master;
  rules.ttf    a static font with one lookup per rule: lookup flags tested on the glyph at the
               current position (single and multiple substitution, single adjustment), a
               ligature of glyphs GDEF leaves without a class under IgnoreBaseGlyphs, a
               contextual rule whose input overlaps itself, a class-based (format 2) context whose
               class 0 must not match glyphs of other classes, nested lookups with their own mark
               filtering sets, mark attachment to the second ligature component and cursive
               attachment left to right;
  masters3.ttf a variable font of three masters on wght (400, 550, 700) whose mark anchor and
               advance take shares of two regions between 550 and 700;
  halves.ttf   a variable font whose mark and base anchors move by one unit from master to
               master, so that half way their deltas are halves;
  sametag.ttf  a variable font of two axes that share the tag wght, with a master on each;
  budget.ttf   24 lookups that each double every a, so that a short line grows past any
               budget inside a single lookup's walk.

Run it from this folder with /usr/bin/python3; the fonts are committed beside it.
"""
import os

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, SourceDescriptor
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import otTables as ot
from fontTools.varLib.featureVars import addFeatureVariations

HERE = os.path.dirname(os.path.abspath(__file__))


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()
    return pen.glyph()


def static_font(order, cmap, advances, family, marks=(), ascent=800, descent=200):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    glyphs = {}
    for name in order:
        if name in marks:
            glyphs[name] = box(-200, 500, -50, 650)
        else:
            glyphs[name] = box(20, 0, max(advances[name] - 20, 40), 700)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    metrics = {}
    for name in order:
        glyf[name].recalcBounds(glyf)
        metrics[name] = (advances[name], getattr(glyf[name], "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, usWinAscent=ascent, usWinDescent=descent)
    fb.setupPost()
    return fb


# ---- featvar.ttf ---------------------------------------------------------------------------------

def featvar_master(bold):
    order = [".notdef", "a", "a.alt", "b", "space"]
    cmap = {ord("a"): "a", ord("b"): "b", 0x20: "space"}
    advances = {".notdef": 500, "a": 500 + 40 * bold, "a.alt": 800 + 60 * bold, "b": 550 + 50 * bold, "space": 250}
    fb = static_font(order, cmap, advances, "FeatVarFixture", ascent=800 + 200 * bold, descent=200 + 100 * bold)
    fb.font["name"].setName("Bold" if bold else "Regular", 2, 3, 1, 0x409)
    return fb.font


def build_featvar():
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 400, 400, 700
    doc.addAxis(axis)
    for bold, weight in ((0, 400), (1, 700)):
        source = SourceDescriptor()
        source.font, source.location = featvar_master(bold), {"Weight": weight}
        doc.addSource(source)
    font, _, _ = varLib.build(doc, exclude=["STAT"])
    assert "MVAR" in font
    addFeatureVariations(font, [([{"wght": (0.5, 1.0)}], {"a": "a.alt"})], featureTag="rvrn")
    font.save(os.path.join(HERE, "featvar.ttf"))


# ---- rules.ttf -----------------------------------------------------------------------------------

RULES_ORDER = [".notdef", "b", "c", "d", "e", "x", "y", "k", "m", "acutecomb", "gravecomb", "dotbelowcomb",
               "b.alt", "c.alt", "d.alt", "e.alt", "x_y", "acutecomb.alt", "f", "i", "f_i", "tildecomb",
               "macroncomb", "space", "g", "g.alt", "brevecomb", "h", "h.alt", "n", "beh", "teh", "theh", "o", "p"]
RULES_CMAP = {ord(c): c for c in "bcdexykmfi"}
RULES_CMAP.update({0x301: "acutecomb", 0x300: "gravecomb", 0x323: "dotbelowcomb", 0x303: "tildecomb",
                   0x304: "macroncomb", 0x20: "space", ord("g"): "g", 0x306: "brevecomb", ord("h"): "h", ord("n"): "n",
                   0x628: "beh", 0x62A: "teh", 0x62B: "theh", ord("o"): "o", ord("p"): "p",
                   0xFB01: "f_i"})
RULES_MARKS = ("acutecomb", "gravecomb", "dotbelowcomb", "acutecomb.alt", "tildecomb", "macroncomb", "brevecomb")

RULES_FEA = """
languagesystem DFLT dflt;
languagesystem latn dflt;
languagesystem arab dflt;

# x and y have no class.
table GDEF {
  GlyphClassDef [b c d e k m f i b.alt c.alt d.alt e.alt space g g.alt h h.alt n beh teh theh o p], [x_y f_i],
                [acutecomb gravecomb dotbelowcomb acutecomb.alt tildecomb macroncomb brevecomb], ;
} GDEF;

# Flags hold for the glyph at the current position too.
lookup SINGLE_SKIPS_MARKS { lookupflag IgnoreMarks; sub [b acutecomb] by [b.alt acutecomb.alt]; } SINGLE_SKIPS_MARKS;
lookup MULTIPLE_SKIPS_MARKS { lookupflag IgnoreMarks; sub gravecomb by gravecomb gravecomb; } MULTIPLE_SKIPS_MARKS;

# Glyphs without a class are not base glyphs.
lookup LIGATURE_OVER_CLASS0 { lookupflag IgnoreBaseGlyphs; sub x y by x_y; } LIGATURE_OVER_CLASS0;

# The input c c overlaps itself in c c c.
lookup C_ALT { sub c by c.alt; } C_ALT;
lookup OVERLAP { sub c' lookup C_ALT c'; } OVERLAP;

# Nested lookups with filtering sets of their own: the outer rule sees only tildecomb among the
# marks, the nested one only macroncomb, so e with tilde then macron becomes e.alt only through
# the nested lookup's own set.
lookup E_ALT_FILTERED { lookupflag UseMarkFilteringSet [macroncomb]; sub e' macroncomb by e.alt; } E_ALT_FILTERED;
lookup NESTED_FILTER { lookupflag UseMarkFilteringSet [tildecomb]; sub e' lookup E_ALT_FILTERED tildecomb; } NESTED_FILTER;

lookup FI { sub f i by f_i; } FI;

# The outer rule sees g, then tildecomb (macroncomb is not in its set); the nested ligature sees
# macroncomb (in its own set) right after g, beyond what the outer rule matched as its input.
lookup G_MACRON { lookupflag UseMarkFilteringSet [macroncomb]; sub g macroncomb by g.alt; } G_MACRON;
lookup NESTED_OWN_SET { lookupflag UseMarkFilteringSet [tildecomb]; sub g' lookup G_MACRON tildecomb; } NESTED_OWN_SET;
# The nested ligature takes the mark the outer rule skips.
lookup H_BREVE { sub h brevecomb by h.alt; } H_BREVE;
lookup NESTED_SKIPPED { lookupflag IgnoreMarks; sub h' lookup H_BREVE c; } NESTED_SKIPPED;

feature calt {
  lookup SINGLE_SKIPS_MARKS;
  lookup MULTIPLE_SKIPS_MARKS;
  lookup OVERLAP;
  lookup NESTED_FILTER;
  lookup NESTED_OWN_SET;
  lookup NESTED_SKIPPED;
} calt;

feature liga {
  lookup LIGATURE_OVER_CLASS0;
  lookup FI;
} liga;

feature kern {
  lookup SINGLE_POS_SKIPS_MARKS { lookupflag IgnoreMarks; pos [dotbelowcomb e] <0 -50 0 0>; } SINGLE_POS_SKIPS_MARKS;
} kern;

markClass acutecomb <anchor -120 500> @TOP;
markClass brevecomb <anchor -120 520> @BREVE;
# o is a base glyph with an advance that mark attachment places over p.
markClass o <anchor 40 0> @OVER;
feature mark {
  # null_anchor_subtable puts a subtable without c's anchor before this one.
  lookup BREVE_IN_TWO {
    pos base c <anchor 260 710> mark @BREVE;
  } BREVE_IN_TWO;
  pos ligature f_i <anchor 150 760> mark @TOP ligComponent <anchor 420 780> mark @TOP;
  pos base [b e] <anchor 250 700> mark @TOP;
  pos base p <anchor 200 720> mark @OVER;
} mark;

feature curs {
  lookup CURSIVE_LTR {
    lookupflag IgnoreMarks;
    pos cursive k <anchor 0 100> <anchor 480 200>;
    pos cursive m <anchor 40 0> <anchor 560 300>;
  } CURSIVE_LTR;
  # The same chain goes on through a lookup with the RightToLeft flag: m hangs on n there.
  lookup CURSIVE_RTL_FLAG {
    lookupflag RightToLeft IgnoreMarks;
    pos cursive m <anchor 40 0> <anchor 560 300>;
    pos cursive n <anchor 20 120> <anchor 470 60>;
  } CURSIVE_RTL_FLAG;
  # Right-to-left text: beh to teh without the RightToLeft flag, teh to theh with it.
  lookup CURSIVE_ARABIC_PLAIN {
    lookupflag IgnoreMarks;
    pos cursive beh <anchor 480 80> <anchor 10 200>;
    pos cursive teh <anchor 470 40> <anchor 0 0>;
  } CURSIVE_ARABIC_PLAIN;
  lookup CURSIVE_ARABIC_FLAG {
    lookupflag RightToLeft IgnoreMarks;
    pos cursive teh <anchor 470 40> <anchor 30 150>;
    pos cursive theh <anchor 450 260> <anchor 0 0>;
  } CURSIVE_ARABIC_FLAG;
} curs;
"""


def class_context_lookup(font):
    """A format-2 chained context substitution over the input classes d (1) and e (2): d followed
    by a glyph of class 0 becomes d.alt, and so does a d after e. e belongs to another rule's
    class, so it is not in class 0."""
    gsub = font["GSUB"].table
    single = ot.SingleSubst()
    single.mapping = {"d": "d.alt"}
    alt = ot.Lookup()
    alt.LookupType, alt.LookupFlag, alt.SubTable, alt.SubTableCount = 1, 0, [single], 1
    gsub.LookupList.Lookup.append(alt)
    alt_index = len(gsub.LookupList.Lookup) - 1

    def rule(inputs, sequence):
        r = ot.ChainSubClassRule()
        r.Backtrack, r.LookAhead, r.Input = [], [], inputs
        record = ot.SubstLookupRecord()
        record.SequenceIndex, record.LookupListIndex = sequence, alt_index
        r.SubstLookupRecord = [record]
        r.BacktrackGlyphCount, r.InputGlyphCount, r.LookAheadGlyphCount, r.SubstCount = 0, len(inputs) + 1, 0, 1
        ruleset = ot.ChainSubClassSet()
        ruleset.ChainSubClassRule, ruleset.ChainSubClassRuleCount = [r], 1
        return ruleset

    sub = ot.ChainContextSubst()
    sub.Format = 2
    sub.Coverage = ot.Coverage()
    sub.Coverage.glyphs = ["d", "e"]
    for name in ("BacktrackClassDef", "InputClassDef", "LookAheadClassDef"):
        cd = ot.ClassDef()
        cd.classDefs = {"d": 1, "e": 2} if name == "InputClassDef" else {}
        setattr(sub, name, cd)
    # d then class 0 (d becomes d.alt); e then d (that d becomes d.alt).
    sub.ChainSubClassSet = [None, rule([0], 0), rule([1], 1)]
    sub.ChainSubClassSetCount = 3
    lookup = ot.Lookup()
    lookup.LookupType, lookup.LookupFlag, lookup.SubTable, lookup.SubTableCount = 6, 0, [sub], 1
    gsub.LookupList.Lookup.append(lookup)
    gsub.LookupList.LookupCount = len(gsub.LookupList.Lookup)
    for record in gsub.FeatureList.FeatureRecord:
        if record.FeatureTag == "calt":
            record.Feature.LookupListIndex.append(len(gsub.LookupList.Lookup) - 1)
            record.Feature.LookupCount += 1


def null_anchor_subtable(font):
    """Puts before the mark-to-base subtable of brevecomb a copy whose base anchor is NULL: the
    later subtable must still attach the mark."""
    import copy
    for lookup in font["GPOS"].table.LookupList.Lookup:
        sub = lookup.SubTable[0]
        if lookup.LookupType == 4 and sub.MarkCoverage.glyphs == ["brevecomb"]:
            first = copy.deepcopy(sub)
            first.BaseArray.BaseRecord[0].BaseAnchor[0] = None
            lookup.SubTable.insert(0, first)
            lookup.SubTableCount = len(lookup.SubTable)
            return
    raise AssertionError("no brevecomb lookup")


def build_rules():
    advances = {name: 500 for name in RULES_ORDER}
    advances.update({m: 0 for m in RULES_MARKS})
    advances.update({"o": 300, "p": 540, "x_y": 900, "f_i": 560, "b.alt": 620, "c.alt": 610, "d.alt": 630, "e.alt": 640,
                     "k": 520, "m": 600, "space": 250})
    fb = static_font(RULES_ORDER, RULES_CMAP, advances, "RulesFixture", marks=RULES_MARKS)
    addOpenTypeFeaturesFromString(fb.font, RULES_FEA)
    class_context_lookup(fb.font)
    null_anchor_subtable(fb.font)
    path = os.path.join(HERE, "rules.ttf")
    fb.font.save(path)
    # The written format survives compiling.
    check = TTFont(path)
    assert check["GSUB"].table.LookupList.Lookup[-1].SubTable[0].Format == 2


# ---- budget.ttf ----------------------------------------------------------------------------------

def build_budget():
    order = [".notdef", "a", "b"]
    fb = static_font(order, {ord("a"): "a", ord("b"): "b"}, {".notdef": 500, "a": 500, "b": 500}, "BudgetFixture")
    lookups = "\n".join("  lookup GROW%d { sub a by a a; } GROW%d;" % (i, i) for i in range(24))
    addOpenTypeFeaturesFromString(fb.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
feature calt {
%s
} calt;
""" % lookups)
    fb.font.save(os.path.join(HERE, "budget.ttf"))


# ---- masters3.ttf --------------------------------------------------------------------------------

def masters3_master(step):
    """step 0, 1, 2: wght 400, 550, 700. The base anchor's x and the advance move by amounts whose
    shares between the masters have fractions that round differently one by one than summed."""
    order = [".notdef", "A", "acutecomb"]
    advance = (600, 618, 647)[step]
    fb = static_font(order, {0x41: "A", 0x301: "acutecomb"}, {".notdef": 500, "A": advance, "acutecomb": 0},
                     "Masters3Fixture", marks=("acutecomb",))
    anchor_x = (300, 318, 347)[step]
    anchor_y = (700, 709, 733)[step]
    mark_x, mark_y = ((-120, 500), (-109, 507), (-93, 520))[step]
    addOpenTypeFeaturesFromString(fb.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
table GDEF { GlyphClassDef [A], , [acutecomb], ; } GDEF;
markClass acutecomb <anchor %d %d> @TOP;
feature mark { pos base A <anchor %d %d> mark @TOP; } mark;
""" % (mark_x, mark_y, anchor_x, anchor_y))
    return fb.font


def build_masters3():
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 400, 400, 700
    doc.addAxis(axis)
    for step, weight in ((0, 400), (1, 550), (2, 700)):
        source = SourceDescriptor()
        source.font, source.location = masters3_master(step), {"Weight": weight}
        doc.addSource(source)
    font, _, _ = varLib.build(doc, exclude=["STAT", "MVAR"])
    font.save(os.path.join(HERE, "masters3.ttf"))


# ---- halves.ttf ----------------------------------------------------------------------------------

def halves_master(bold):
    """Anchors one unit apart between the masters, so that half way their deltas are -0.5."""
    order = [".notdef", "A", "acutecomb"]
    fb = static_font(order, {0x41: "A", 0x301: "acutecomb"}, {".notdef": 500, "A": 600, "acutecomb": 0},
                     "HalvesFixture", marks=("acutecomb",))
    addOpenTypeFeaturesFromString(fb.font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
table GDEF { GlyphClassDef [A], , [acutecomb], ; } GDEF;
markClass acutecomb <anchor %d %d> @TOP;
feature mark { pos base A <anchor %d %d> mark @TOP; } mark;
""" % (-120 - bold, 500 - bold, 300 - bold, 700 + bold))
    return fb.font


def build_halves():
    doc = DesignSpaceDocument()
    axis = AxisDescriptor()
    axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = "wght", "Weight", 400, 400, 700
    doc.addAxis(axis)
    for bold, weight in ((0, 400), (1, 700)):
        source = SourceDescriptor()
        source.font, source.location = halves_master(bold), {"Weight": weight}
        doc.addSource(source)
    font, _, _ = varLib.build(doc, exclude=["STAT", "MVAR"])
    font.save(os.path.join(HERE, "halves.ttf"))


# ---- sametag.ttf ---------------------------------------------------------------------------------

def sametag_master(wide, tall):
    order = [".notdef", "a", "b"]
    advances = {".notdef": 500, "a": 500 + 60 * wide + 120 * tall, "b": 550 + 30 * wide - 50 * tall}
    return static_font(order, {ord("a"): "a", ord("b"): "b"}, advances, "SameTagFixture").font


def build_sametag():
    """Two axes, wght 400..700 and a second one 100..900 (default 400), each with its own master;
    the second axis is given the tag wght too once the font is built (gvar and HVAR know axes by
    their position only), so that one weight setting moves both."""
    doc = DesignSpaceDocument()
    for tag, name, low, high in (("wght", "Weight", 400, 700), ("wgh2", "Weight Two", 100, 900)):
        axis = AxisDescriptor()
        axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = tag, name, low, 400, high
        doc.addAxis(axis)
    for wide, tall, location in ((0, 0, (400, 400)), (1, 0, (700, 400)), (0, 1, (400, 900))):
        source = SourceDescriptor()
        source.font = sametag_master(wide, tall)
        source.location = {"Weight": location[0], "Weight Two": location[1]}
        doc.addSource(source)
    font, _, _ = varLib.build(doc, exclude=["STAT", "MVAR"])
    path = os.path.join(HERE, "sametag.ttf")
    font.save(path)
    font = TTFont(path)
    font["fvar"].axes[1].axisTag = "wght"
    font.save(path)


build_featvar()
build_rules()
build_budget()
build_masters3()
build_halves()
build_sametag()
