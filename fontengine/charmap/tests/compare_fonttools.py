#!/usr/bin/python3
"""Compares what the engine reads from fonts with what fontTools reads.

  compare_fonttools.py <charmapdump> [--fonts DIR] [--cff-glyphs N]

For every font file under DIR (default /usr/share/fonts) and every face: each cmap subtable's
mappings and variation sequences, the cmap table as the engine writes it back (decompiled by
fontTools), the best names of IDs 0 to 25, and for fonts with a CFF table every glyph's name and
points (at most N glyphs a face when given). Prints the counts compared and every difference;
exits 1 when there is a difference.
"""
import argparse
import os
import subprocess
import sys
import tempfile

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont, TTCollection
from fontTools.ttLib.tables._c_m_a_p import table__c_m_a_p

counts = {'faces': 0, 'subtables': 0, 'codes': 0, 'sequences': 0, 'written subtables': 0,
          'names': 0, 'cff faces': 0, 'glyphs': 0, 'points': 0}
differences = []


def differ(where, what):
    differences.append('%s: %s' % (where, what))


def run(dump, *args):
    out = subprocess.run([dump] + [str(a) for a in args], capture_output=True, text=True,
                         errors='replace')
    return out.stdout.splitlines()


def ours_cmap(dump, path, face):
    records = []
    for line in run(dump, 'cmap', path, face):
        f = line.split(' ')
        if f[0] == 'R':
            records.append({'pid': int(f[1]), 'eid': int(f[2]), 'format': f[3], 'map': {}, 'uvs': set()})
        elif f[0] == 'M':
            records[-1]['map'].setdefault(int(f[1]), int(f[2]))
        elif f[0] == 'V':
            records[-1]['uvs'].add((int(f[1]), int(f[2]), int(f[3])))
    return records


def their_map(font, st):
    return {c: font.getGlyphID(n) for c, n in st.cmap.items()}


def their_uvs(font, st):
    return {(sel, base, -1 if n is None else font.getGlyphID(n))
            for sel, items in st.uvsDict.items() for base, n in items}


def comparable(mapping, fmt):
    # fontTools keeps no mappings to glyph 0; the engine's format 4 writer leaves U+FFFF to the
    # terminator segment.
    return {c: g for c, g in mapping.items() if g != 0}


def compare_cmap(dump, path, face, font):
    where = '%s#%d cmap' % (path, face)
    ours = ours_cmap(dump, path, face)
    theirs = font['cmap'].tables
    if len(ours) != len(theirs):
        differ(where, 'records %d vs %d' % (len(ours), len(theirs)))
        return
    for o, t in zip(ours, theirs):
        counts['subtables'] += 1
        w = '%s (%d,%d) format %d' % (where, t.platformID, t.platEncID, t.format)
        if t.format == 14:
            want = their_uvs(font, t)
            counts['sequences'] += len(want)
            if o['uvs'] != want:
                differ(w, 'sequences differ: %d vs %d' % (len(o['uvs']), len(want)))
            continue
        want = comparable(their_map(font, t), t.format)
        got = comparable(o['map'], t.format)
        counts['codes'] += len(want)
        if got != want:
            missing = [c for c in want if got.get(c) != want[c]][:5]
            extra = [c for c in got if c not in want][:5]
            differ(w, 'mappings differ (%d vs %d), first: %s / %s' % (len(got), len(want), missing, extra))
    # What the engine writes back decompiles to the same mappings (East Asian records are
    # converted through code pages and are left out here).
    with tempfile.NamedTemporaryFile(suffix='.cmap') as tmp:
        run(dump, 'cmapwrite', path, face, tmp.name)
        data = open(tmp.name, 'rb').read()
    table = table__c_m_a_p()
    try:
        table.decompile(data, font)
    except Exception as e:
        differ(where, 'written table does not decompile: %s' % e)
        return
    for t, w in zip(theirs, table.tables):
        if t.platformID == 3 and t.platEncID in (3, 4, 5):
            continue
        counts['written subtables'] += 1
        if t.format == 14:
            if their_uvs(font, t) != their_uvs(font, w):
                differ(where, 'written (%d,%d) sequences differ' % (t.platformID, t.platEncID))
            continue
        want = comparable(their_map(font, t), t.format)
        if t.format in (2, 4):
            want = {c: g for c, g in want.items() if c < 0xFFFF}
        if t.format in (0, 6):
            want = {c: g for c, g in want.items() if c < 256}
        got = comparable(their_map(font, w), w.format)
        if got != want:
            differ(where, 'written (%d,%d) format %d mappings differ (%d vs %d)'
                   % (t.platformID, t.platEncID, t.format, len(got), len(want)))


def compare_names(dump, path, face, font):
    ours = {}
    for line in run(dump, 'names', path, face):
        f = line.split(' ', 2)
        if f[0] == 'N':
            text = f[2] if len(f) > 2 else ''
            ours[int(f[1])] = text.replace('\\\\', '\0').replace('\\n', '\n').replace('\\r', '\r').replace('\0', '\\')
    name = font['name']
    for nid in range(26):
        theirs = name.getDebugName(nid)
        if theirs is None:
            continue
        counts['names'] += 1
        if ours.get(nid, '').rstrip('\0') != theirs.split('\0')[0]:
            differ('%s#%d name %d' % (path, face, nid), '%r vs %r' % (ours.get(nid), theirs))


def their_contours(glyph):
    pen = RecordingPen()
    glyph.draw(pen)
    contours, current, composite = [], None, False
    for op, args in pen.value:
        if op == 'moveTo':
            current = [(args[0][0], args[0][1], 1)]
            contours.append(current)
        elif op == 'lineTo':
            current.append((args[0][0], args[0][1], 1))
        elif op == 'curveTo':
            current.extend([(args[0][0], args[0][1], 0), (args[1][0], args[1][1], 0), (args[2][0], args[2][1], 1)])
        elif op in ('closePath', 'endPath'):
            if current and len(current) > 1 and current[-1] == current[0]:
                current.pop()
        elif op == 'addComponent':
            composite = True
    return contours, composite


def compare_cff(dump, path, face, font, limit):
    where = '%s#%d CFF' % (path, face)
    top = font['CFF '].cff.topDictIndex[0]
    charset = top.charset
    glyphs, current = [], None
    for line in run(dump, 'cff', path, face):
        f = line.split(' ')
        if f[0] == 'F' and len(glyphs) == 0 and not f[1].isdigit():
            differ(where, 'not read: %s' % line)
            return
        if f[0] == 'G':
            current = {'name': f[2] if len(f) > 2 else '', 'contours': [], 'error': None}
            glyphs.append(current)
        elif f[0] == 'C':
            current['contours'].append([])
        elif f[0] == 'P':
            current['contours'][-1].append((float(f[1]), float(f[2]), int(f[3])))
        elif f[0] == 'E':
            current['error'] = line[2:]
    counts['cff faces'] += 1
    if len(glyphs) != len(charset):
        differ(where, 'glyph count %d vs %d' % (len(glyphs), len(charset)))
        return
    cid = hasattr(top, 'ROS')
    for i, name in enumerate(charset[:limit] if limit else charset):
        ours = glyphs[i]
        want_name = 'cid%d' % int(name[3:]) if cid and name.startswith('cid') else name
        if ours['name'] != want_name and not (cid and i == 0):
            differ('%s glyph %d' % (where, i), 'name %r vs %r' % (ours['name'], want_name))
        contours, composite = their_contours(top.CharStrings[name])
        if composite:
            continue
        counts['glyphs'] += 1
        if ours['error']:
            differ('%s glyph %d' % (where, i), 'error %s' % ours['error'])
            continue
        if len(ours['contours']) != len(contours):
            differ('%s glyph %d' % (where, i), 'contours %d vs %d' % (len(ours['contours']), len(contours)))
            continue
        for a, b in zip(ours['contours'], contours):
            counts['points'] += len(b)
            if len(a) != len(b) or any(abs(p[0] - q[0]) > 1e-6 or abs(p[1] - q[1]) > 1e-6 or p[2] != q[2]
                                       for p, q in zip(a, b)):
                differ('%s glyph %d' % (where, i), 'points differ')
                break


def faces(path):
    with open(path, 'rb') as f:
        if f.read(4) == b'ttcf':
            return len(TTCollection(path).fonts)
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('dump')
    parser.add_argument('--fonts', default='/usr/share/fonts')
    parser.add_argument('--cff-glyphs', type=int, default=0)
    parser.add_argument('--skip-cff', action='store_true')
    args = parser.parse_args()
    for root, _, files in sorted(os.walk(args.fonts)):
        for fn in sorted(files):
            if not fn.lower().endswith(('.ttf', '.otf', '.ttc', '.otc')):
                continue
            path = os.path.join(root, fn)
            for face in range(faces(path)):
                font = TTFont(path, fontNumber=face, lazy=True)
                counts['faces'] += 1
                if 'cmap' in font:
                    compare_cmap(args.dump, path, face, font)
                if 'name' in font:
                    compare_names(args.dump, path, face, font)
                if 'CFF ' in font and not args.skip_cff:
                    compare_cff(args.dump, path, face, font, args.cff_glyphs)
    print(', '.join('%s %d' % kv for kv in counts.items()))
    for d in differences[:200]:
        print(d)
    print('%d differences' % len(differences))
    return 1 if differences else 0


if __name__ == '__main__':
    sys.exit(main())
