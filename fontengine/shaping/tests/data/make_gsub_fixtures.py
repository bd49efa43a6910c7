#!/usr/bin/python3
# Builds the substitution fixtures of the shaping tests with fontTools:
#   gsub-simple.ttf   a small font whose GSUB has single, multiple (one sequence empty), alternate
#                     and ligature lookups, with marks in GDEF;
#   gsub-ligorder.ttf the same with the ligatures f f, f f i, f i shortest first in the font;
#   single-wrap.gsub  a bare GSUB table over 40003 glyphs whose SingleSubst format 1 maps 40000-40002
#                     by deltaGlyphID 30536 (to 5000-5002);
#   gsub-simple.expected  the cmap's and hb-shape's glyph ids for a table of texts and features on gsub-simple.ttf.
import os
import subprocess

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import otTables as ot

here = os.path.dirname(os.path.abspath(__file__))

letters = 'abcdfiswxyz'
names = ['.notdef'] + list(letters) + ['f_f', 'f_f_i', 'f_i', 'acutecomb', 's.alt1', 's.alt2', 's.alt3',
                                       'a.sc', 'b.sc']
cmap = {ord(c): c for c in letters}
cmap[0x301] = 'acutecomb'

fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(names)
fb.setupCharacterMap(cmap)
pen = TTGlyphPen(None)
pen.moveTo((0, 0)); pen.lineTo((0, 500)); pen.lineTo((400, 500)); pen.closePath()
box = pen.glyph()
fb.setupGlyf({n: box for n in names})
fb.setupHorizontalMetrics({n: (0 if n == 'acutecomb' else 500, 0) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Gsub Fixture', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
font = fb.font

addOpenTypeFeaturesFromString(font, """
languagesystem DFLT dflt;
languagesystem latn dflt;
table GDEF {
  GlyphClassDef [a b c d f i s w x y z s.alt1 s.alt2 s.alt3 a.sc b.sc], [f_f f_f_i f_i], [acutecomb], ;
} GDEF;
lookup SMCP { sub [a b] by [a.sc b.sc]; } SMCP;
lookup CCMP { sub c by x y; sub d by z; } CCMP;
lookup SALT { sub s from [s.alt1 s.alt2 s.alt3]; } SALT;
lookup LIGA { lookupflag IgnoreMarks; sub f f by f_f; sub f f i by f_f_i; sub f i by f_i; } LIGA;
feature smcp { lookup SMCP; } smcp;
feature ccmp { lookup CCMP; } ccmp;
feature salt { lookup SALT; } salt;
feature rand { lookup SALT; } rand;
feature liga { lookup LIGA; } liga;
""")

gsub = font['GSUB'].table
for lookup in gsub.LookupList.Lookup:
    for sub in lookup.SubTable:
        if lookup.LookupType == 2:
            # A sequence of no glyphs: OpenType forbids it, shapers delete the glyph.
            sub.mapping['d'] = []
path = os.path.join(here, 'gsub-simple.ttf')
font.save(path)

for lookup in gsub.LookupList.Lookup:
    for sub in lookup.SubTable:
        if lookup.LookupType == 4:
            # Shortest first, so that only sorting after reading lets f f i win.
            for ligs in sub.ligatures.values():
                ligs.sort(key=lambda lig: len(lig.Component))
font.save(os.path.join(here, 'gsub-ligorder.ttf'))
# The written order survives compiling.
check = TTFont(os.path.join(here, 'gsub-ligorder.ttf'))
for lookup in check['GSUB'].table.LookupList.Lookup:
    if lookup.LookupType == 4:
        order = [len(l.Component) for l in lookup.SubTable[0].ligatures['f']]
        assert order == sorted(order), order

# A bare table over many glyphs.
big = TTFont()
big.setGlyphOrder(['.notdef'] + ['g%d' % i for i in range(1, 40003)])
single = ot.SingleSubst()
single.mapping = {'g%d' % g: 'g%d' % (g - 35000) for g in (40000, 40001, 40002)}
lookup = ot.Lookup()
lookup.LookupType, lookup.LookupFlag, lookup.SubTable = 1, 0, [single]
lookup.SubTableCount = 1
table = ot.GSUB()
table.Version = 0x00010000
table.ScriptList = ot.ScriptList(); table.ScriptList.ScriptRecord = []; table.ScriptList.ScriptCount = 0
table.FeatureList = ot.FeatureList(); table.FeatureList.FeatureRecord = []; table.FeatureList.FeatureCount = 0
table.LookupList = ot.LookupList(); table.LookupList.Lookup = [lookup]; table.LookupList.LookupCount = 1
big['GSUB'] = newTable('GSUB')
big['GSUB'].table = table
data = big['GSUB'].compile(big)
with open(os.path.join(here, 'single-wrap.gsub'), 'wb') as out:
    out.write(data)

# hb-shape's answers: "features|text|input glyph ids|output glyph ids".
off = '-ccmp,-locl,-calt,-clig,-rlig,-liga,-rand,-kern,-mark,-mkmk,-rclt,-curs,-dist,-abvm,-blwm'
cases = [('liga', 'ffi'), ('liga', 'ffx'), ('liga', 'fi'), ('liga', 'fff'), ('liga', 'f\u0301i'),
         ('liga', 'f\u0301fi'), ('liga', 'ffffi'), ('ccmp', 'cab'), ('ccmp', 'adb'), ('ccmp', 'da'),
         ('ccmp', 'cda'), ('smcp', 'abc'), ('salt', 's'), ('salt', 'ss'), ('smcp,liga', 'affib')]
with open(os.path.join(here, 'gsub-simple.expected'), 'w') as out:
    for features, text in cases:
        on = ','.join('+' + f for f in features.split(','))
        result = subprocess.run(['hb-shape', path, '--features=' + off + ',' + on, '--no-glyph-names',
                                 '--no-positions', '--no-clusters', '--no-advances'],
                                input=text, capture_output=True, text=True, check=True).stdout.strip()
        ids = ' '.join(result.strip('[]').split('|'))
        inputs = ' '.join(str(names.index(cmap[ord(c)])) for c in text)
        out.write('%s|%s|%s|%s\n' % (features, text.encode('unicode_escape').decode('ascii'), inputs, ids))
