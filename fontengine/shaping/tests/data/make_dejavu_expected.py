#!/usr/bin/python3
# Writes dejavu-sans.expected: for a table of texts and features, the glyph ids DejaVu Sans maps the
# text to and the glyph ids hb-shape answers with only those features on. The features chosen use
# only single, alternate and ligature lookups. Lines: "features|text|input ids|output ids".
import os
import subprocess

from fontTools.ttLib import TTFont

here = os.path.dirname(os.path.abspath(__file__))
path = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
font = TTFont(path)
cmap = font.getBestCmap()
order = font.getGlyphOrder()
off = '-ccmp,-locl,-calt,-clig,-rlig,-liga,-rand,-kern,-mark,-mkmk,-rclt,-curs,-dist,-abvm,-blwm'
cases = [('liga', 'fi fl'), ('liga', 'office waffle'), ('liga', 'ffi ffl ff'), ('liga', 'fffi'),
         ('dlig', 'fi ffi st'), ('hlig', 'st ct'), ('case', '(H) [x] {y}'), ('salt', 'agi'),
         ('aalt', 'agy'), ('liga,salt', 'final gift')]
with open(os.path.join(here, 'dejavu-sans.expected'), 'w') as out:
    for features, text in cases:
        on = ','.join('+' + f for f in features.split(','))
        result = subprocess.run(['hb-shape', path, '--script=latn', '--features=' + off + ',' + on,
                                 '--no-glyph-names', '--no-positions', '--no-clusters', '--no-advances'],
                                input=text, capture_output=True, text=True, check=True).stdout.strip()
        ids = ' '.join(result.strip('[]').split('|'))
        inputs = ' '.join(str(order.index(cmap[ord(c)])) for c in text)
        out.write('%s|%s|%s|%s\n' % (features, text, inputs, ids))
