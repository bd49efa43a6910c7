#!/usr/bin/python3
# Cuts cjk-subset.otf (a CID-keyed CFF font with FDArray and FDSelect) from Debian's Noto Sans CJK
# and writes cjk-subset.expected: every glyph's name and points as fontTools draws them.
import os
import subprocess
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, 'cjk-subset.otf')
subprocess.run(['/usr/bin/python3', '-m', 'fontTools.subset', '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc',
                '--font-number=0', '--unicodes=U+0041-0043,U+00C5,U+4E00-4E07,U+845B,U+9F8D',
                '--layout-features=', '--output-file=' + out], check=True)
font = TTFont(out)
top = font['CFF '].cff.topDictIndex[0]
with open(os.path.join(here, 'cjk-subset.expected'), 'w') as f:
    for name in top.charset:
        pen = RecordingPen()
        top.CharStrings[name].draw(pen)
        f.write('G %s\n' % name)
        contour = None
        for op, args in pen.value:
            if op == 'moveTo':
                contour = [(args[0], 1)]
            elif op == 'lineTo':
                contour.append((args[0], 1))
            elif op == 'curveTo':
                contour += [(args[0], 0), (args[1], 0), (args[2], 1)]
            elif op == 'closePath':
                if len(contour) > 1 and contour[-1] == contour[0]:
                    contour.pop()
                f.write('C %s\n' % ' '.join('%g,%g,%d' % (p[0], p[1], on) for p, on in contour))
