#!/usr/bin/python3
"""Shapes texts of every script each installed face covers with the engine (the sample panel's
shaping, through fontengine_shaping_sweep) and with hb-shape, and compares every glyph id,
cluster, advance and offset.

  shapingsweep.py BUILD_DIR [--faces N] [--match REGEX] [--all-styles] [--like-defaults] [--out FILE]

Prints the figures and writes every differing line (font, features, text, both runs) to FILE.
"""
import argparse
import collections
import re
import functools
import subprocess
import sys
import unicodedata

from fontTools.ttLib import TTFont

# Texts per script; a text is shaped with a face only when its cmap maps every character.
TEXTS = {
    "latin": ["office AVATAR", "Tofu fly", "q\u0323\u0301 fi", "a\u0300\u0301 \u1EC7"],
    "greek": ["\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", "\u03B1\u0313\u0301"],
    "cyrillic": ["\u0420\u0443\u0441\u0441\u043A\u0438\u0439", "\u0438\u0306 \u0431\u0435\u0301"],
    "arabic": ["\u0628\u0628 \u06D2", "\u0644\u0644\u0647\u064F", "\u0644\u0644\u0647",
               "\u0606\u064B", "\u0606\u0651", "\u0628\u0633\u0645 \u0627\u0644\u0644\u0647",
               "\u0643\u062A\u0627\u0628", "\u0641\u064A\u0651\u064E", "\u0628\u064E\u062D\u0644\u0627\u062D\u0628\u0647",
               "\u0646\u0633\u062A\u0639\u0644\u06CC\u0642", "\u0644\u0627 \u0644\u0623"],
    "hebrew": ["\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD", "\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u05D9\u05EA"],
    "syriac": ["\u0723\u0718\u072A\u071D\u071D\u0710"],
    "thaana": ["\u078B\u07A8\u0788\u07AC\u0780\u07A8"],
    "nko": ["\u07D2\u07DE\u07CF"],
    "devanagari": ["\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F", "\u0939\u093F\u0928\u094D\u0926\u0940",
                   "\u0930\u094D\u0915\u093F", "\u0926\u094D\u0927"],
    "bengali": ["\u0995\u09CD\u09B7 \u09AC\u09BE\u0982\u09B2\u09BE", "\u09B0\u09CD\u0995\u09BF"],
    "gurmukhi": ["\u0A2A\u0A70\u0A1C\u0A3E\u0A2C\u0A40"],
    "gujarati": ["\u0A97\u0AC1\u0A9C\u0AB0\u0ABE\u0AA4\u0AC0"],
    "oriya": ["\u0B13\u0B21\u0B3C\u0B3F\u0B06"],
    "tamil": ["\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD", "\u0B95\u0BCA"],
    "telugu": ["\u0C24\u0C46\u0C32\u0C41\u0C17\u0C41"],
    "kannada": ["\u0C95\u0CA8\u0CCD\u0CA8\u0CA1"],
    "malayalam": ["\u0D2E\u0D32\u0D2F\u0D3E\u0D33\u0D02"],
    "sinhala": ["\u0DC3\u0DD2\u0D82\u0DC4\u0DBD"],
    "thai": ["\u0E17\u0E35\u0E48\u0E19\u0E35\u0E48", "\u0E01\u0E33\u0E25\u0E31\u0E07", "\u0E1B\u0E39\u0E48"],
    "lao": ["\u0E9E\u0EB2\u0EAA\u0EB2\u0EA5\u0EB2\u0EA7"],
    "khmer": ["\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A"],
    "myanmar": ["\u1019\u103C\u1014\u103A\u1019\u102C"],
    "tibetan": ["\u0F56\u0F7C\u0F51\u0F0B\u0F66\u0F90\u0F51"],
    "georgian": ["\u10E5\u10D0\u10E0\u10D7\u10E3\u10DA\u10D8"],
    "armenian": ["\u0540\u0561\u0575\u0565\u0580\u0565\u0576"],
    "ethiopic": ["\u12A0\u121B\u122D\u129B"],
    "cherokee": ["\u13E3\u13B3\u13A9"],
    "mongolian": ["\u182E\u1823\u1829\u182D\u1823\u182F"],
    "javanese": ["\uA997\uA9AE"],
    "tifinagh": ["\u2D5C\u2D49\u2D3C\u2D49\u2D4F\u2D30\u2D56"],
}
# Duployan chains, also with the right-to-left and left-to-right cursive features.
DUPLOYAN = ["\U0001BC02\U0001BC03\U0001BC04", "\U0001BC1B\U0001BC1C\U0001BC1D\U0001BC02"]


def faces(limit, match, all_styles=False):
    out = subprocess.run(["fc-list", ":", "file"], capture_output=True, text=True).stdout
    paths = sorted({l.split(":")[0].strip() for l in out.splitlines()})
    styled = re.compile(r"(Bold|Light|Thin|Black|Medium|Italic|Condensed|Semi|Extra|Oblique)", re.I)
    picked = [p for p in paths if re.search(r"\.(ttf|otf)$", p) and
              (all_styles or "Regular" in p or not styled.search(p.rsplit("/", 1)[-1]))]
    if match:
        picked = [p for p in picked if re.search(match, p)]
    return picked[:limit] if limit else picked


def lines_for(path):
    try:
        cmap = TTFont(path, lazy=True).getBestCmap() or {}
    except Exception:
        return []
    out = []
    for texts in TEXTS.values():
        for t in texts:
            if all(ord(c) in cmap for c in t if c != " "):
                out.append(("-", t))
    # The face's own script: its largest block of characters past Latin, as a run of neighbours and
    # as a spread over the block.
    blocks = collections.Counter(c >> 7 for c in cmap if c > 0x2FF and not 0xE000 <= c < 0xF900 and c < 0xF0000)
    if blocks:
        block = blocks.most_common(1)[0][0]
        chars = sorted(c for c in cmap if c >> 7 == block)
        step = max(1, len(chars) // 8)
        out.append(("-", "".join(chr(c) for c in chars[:6])))
        out.append(("-", "".join(chr(c) for c in chars[::step][:8])))
    for t in DUPLOYAN:
        if all(ord(c) in cmap for c in t):
            out += [("-", t), ("rtl1,ltr2", t)]
    return out


def parse(run):
    items = []
    run = run.split(" segments=")[0].strip()
    if not run.startswith("["):
        return None
    body = run[1:-1]
    for item in body.split("|") if body else []:
        m = re.fullmatch(r"(-?\d+)=(-?\d+)(?:@(-?\d+),(-?\d+))?\+(-?\d+)", item)
        if not m:
            return None
        items.append([int(m[1]), int(m[2]), int(m[3] or 0), int(m[4] or 0), int(m[5])])
    return items


def rtl_shift(items, text):
    """As the engine's tests read hb-shape: a right-to-left run's leftmost ink starts the line."""
    first = text[0] if text else " "
    rtl_letter = 0x0590 <= ord(first) <= 0x07FF
    if len(items) > 1 and items[0][1] != items[-1][1]:
        rtl = items[0][1] > items[-1][1]
    else:
        rtl = rtl_letter
    if rtl and items:
        pen, left = 0, None
        for it in items:
            left = pen + it[2] if left is None else min(left, pen + it[2])
            pen += it[4]
        for it in items:
            it[2] -= left
    return items


# Scripts whose syllables a syllable shaper reorders (the engine does not), as code ranges.
SYLLABIC = [(0x0900, 0x0DFF), (0x0E00, 0x0EFF), (0x0F00, 0x0FFF), (0x1000, 0x109F), (0x1700, 0x17FF),
            (0x1900, 0x1AFF), (0x1B00, 0x1BFF), (0x1C00, 0x1C4F), (0xA800, 0xA8FF), (0xA900, 0xA9FF),
            (0xAA00, 0xAAFF), (0xABC0, 0xABFF), (0x10A00, 0x10A5F), (0x11000, 0x11DFF)]


@functools.lru_cache(maxsize=None)
def has_mark_feature(path):
    try:
        gpos = TTFont(path, lazy=True).get("GPOS")
        records = gpos.table.FeatureList.FeatureRecord if gpos and gpos.table.FeatureList else []
        return any(r.FeatureTag in ("mark", "mkmk") for r in records)
    except Exception:
        return False


def cause(job, hb, ours):
    """The mismatch's class: a limit the engine keeps on purpose, the comparison's own reading, or
    the kind of difference left."""
    text = job[2]
    if ours is None:
        return "font not read by the engine"
    if " segments=" in ours and int(ours.split(" segments=")[1]) > 1:
        return "several segments in one line (read back per segment)"
    if any(lo <= ord(c) <= hi for c in text for lo, hi in SYLLABIC):
        return "syllable shaping (limit)"
    if any(0x1800 <= ord(c) <= 0x18AF for c in text):
        return "joining forms of a left-to-right joining script (limit)"
    if any(0x10C80 <= ord(c) <= 0x10CFF or 0x1EC70 <= ord(c) <= 0x1ECBF for c in text):
        return "a right-to-left script hb-shape lays out left to right"
    h, o = rtl_shift(parse(hb) or [], text), parse(ours)
    marks = any(unicodedata.category(c) == "Mn" for c in text)
    if any(g[1] == -1 for g in o) and not any(g[1] == -1 for g in h):
        return "dotted circle before a mark with no base (limit)"
    if marks and not has_mark_feature(job[0]):
        return "hb-shape's own mark placement where the font has no mark lookups"
    if marks and len(h) == len(o) and any(a[4] == 0 and b[4] != 0 for a, b in zip(h, o)):
        return "a mark's advance: zeroed before positioning, the font's own adjustment kept (limit)"
    if sum(1 for c in text if unicodedata.bidirectional(c) in ("AN", "EN")) > 1 and \
            any(unicodedata.bidirectional(c) in ("R", "AL") for c in text) or \
            all(unicodedata.bidirectional(c) == "AN" for c in text[:2]):
        return "a number in right-to-left text laid out left to right (hb-shape does no bidi)"
    if len(o) < len(h) and any(0x0591 <= ord(c) <= 0x05C7 for c in text):
        return "a Hebrew presentation form composed (canonical compositions, exclusions not kept)"
    if len(h) != len(o):
        return "glyph count"
    if sorted(g[0] for g in h) == sorted(g[0] for g in o) and [g[0] for g in h] != [g[0] for g in o]:
        return "mark order (limit)" if any(0x0591 <= ord(c) <= 0x05C7 for c in text) else "glyph order"
    if [g[0] for g in h] != [g[0] for g in o]:
        return "glyph ids"
    if [g[4] for g in h] != [g[4] for g in o]:
        return "advance"
    if [g[2:4] for g in h] != [g[2:4] for g in o]:
        return "offset"
    if marks and sorted(g[1] for g in h) != sorted(g[1] for g in o):
        return "the clusters of marks put in canonical order (limit)"
    return "cluster"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--faces", type=int, default=0)
    ap.add_argument("--match", default="")
    # Every style of each family, not its regular face only.
    ap.add_argument("--all-styles", action="store_true")
    ap.add_argument("--out", default="/tmp/shapingsweep.txt")
    # hb-shape's features set as the engine's default list has them, so that the comparison is of
    # shaping, not of which features are on.
    ap.add_argument("--like-defaults", action="store_true")
    args = ap.parse_args()
    probe = args.build + "/fontengine/shaping/fontengine_shaping_sweep"
    jobs = []
    for path in faces(args.faces, args.match, args.all_styles):
        for features, text in lines_for(path):
            jobs.append((path, features, text))
    facecount = len({j[0] for j in jobs})
    # hb-shape: one run per face and feature list, each line of its text file shaped apart.
    hb = {}
    groups = collections.OrderedDict()
    for j in jobs:
        groups.setdefault((j[0], j[1]), []).append(j[2])
    for (path, features), texts in groups.items():
        cmd = ["hb-shape", "--no-glyph-names", "--cluster-level=1", "--text-file=/dev/stdin", path]
        extra = ["cpsp", "palt", "-dist", "-rclt"] if args.like_defaults else []
        if features != "-":
            extra.append(features)
        if extra:
            cmd.insert(1, "--features=" + ",".join(extra))
        res = subprocess.run(cmd, input="\n".join(texts) + "\n", capture_output=True, text=True)
        for t, l in zip(texts, res.stdout.splitlines()):
            hb[(path, features, t)] = l
    src = "".join(f"{p}\t{f}\t{t}\n" for p, f, t in jobs)
    res = subprocess.run([probe], input=src, capture_output=True, text=True, timeout=3600)
    ours = [l[3:] for l in res.stdout.splitlines() if l.startswith("=> ")]
    exact, failed, diffs = 0, 0, []
    for j, o in zip(jobs, ours):
        h = hb.get(j, "")
        ho, oo = parse(h), parse(o)
        if oo is None:
            failed += 1
            diffs.append((j, h, o))
            continue
        if ho is not None and rtl_shift(ho, j[2]) == oo:
            exact += 1
        else:
            diffs.append((j, h, o))
    if len(ours) < len(jobs):
        print(f"probe stopped after {len(ours)} lines: {res.stderr[-400:]}", file=sys.stderr)
    def like_defaults_match(job, ours):
        """hb-shape with the features set as the engine's default list sets them agrees."""
        features = ["cpsp", "palt", "-dist", "-rclt"] + ([job[1]] if job[1] != "-" else [])
        res = subprocess.run(["hb-shape", "--no-glyph-names", "--cluster-level=1",
                              "--features=" + ",".join(features), job[0], job[2]],
                             capture_output=True, text=True)
        h = parse(res.stdout.strip())
        return h is not None and rtl_shift(h, job[2]) == parse(ours)

    def why(job, h, o):
        if parse(o) is None:
            return cause(job, h, None)
        if not args.like_defaults and like_defaults_match(job, o):
            return "the default feature list: cpsp and palt on, dist and rclt off (limit)"
        return cause(job, h, o)

    named = {id(d): why(*d) for d in diffs}
    causes = collections.Counter(named.values())
    with open(args.out, "w") as f:
        for d in diffs:
            (p, feat, t), h, o = d
            hs = parse(h)
            hs = "[" + "|".join(f"{a}={b}@{c},{d}+{e}" for a, b, c, d, e in rtl_shift(hs, t)) + "]" if hs else h
            f.write(f"[{named[id(d)]}] ")
            f.write(f"{p}\t{feat}\t{t}\t{' '.join('U+%04X' % ord(c) for c in t)}\n  hb:   {hs}\n  ours: {o}\n")
    print(f"faces {facecount} lines {len(jobs)} exact {exact} differ {len(jobs) - exact - failed} "
          f"failed {failed}")
    for name, count in causes.most_common():
        print(f"  {count:5d}  {name}")


if __name__ == "__main__":
    main()
