#!/usr/bin/python3
"""Describes a font's GDEF, GSUB and GPOS as fontTools reads them, in the line form that the layout
readers' tests build from the model (one font model: GDEF, then GSUB, then GPOS merged into it):

    glyphs <count>
    glyphtype <gid> <type>                     types 1 to 4, by glyph id
    attachclass <value> <gid> ...              MarkAttachClassDef classes 1.., sorted ids
    markset <index> <gid> ...                  MarkGlyphSetsDef coverages, sorted ids
    caret <gid> <component>:<x> ...            LigCaretList, formats 1 and 3
    lookup <index> <code> <flags> <filter> <attach> <subtables>
    feature <index> <tag> <lookup index> ...
    language <script> <language or DFLT> <feature index> ...

Usage: layout_structure.py FONT [TABLE ...]  (tables default to GDEF GSUB GPOS)
"""
import sys

from fontTools.ttLib import TTFont

# The model's lookup type codes for the OpenType lookup types; 0 marks the extension type.
CODES = {"GSUB": [0, 11, 12, 13, 14, 15, 15, 0, 17], "GPOS": [0, 1, 2, 7, 3, 6, 4, 5, 5, 0]}
EXTENSION = {"GSUB": 7, "GPOS": 9}

path = sys.argv[1]
tables = sys.argv[2:] or ["GDEF", "GSUB", "GPOS"]
font = TTFont(path, lazy=False)
gid = font.getGlyphID
out = ["glyphs %d" % len(font.getGlyphOrder())]

attach_count = 0  # the placeholder and the classes, as the model's attach class list
mark_sets = 0
if "GDEF" in tables and "GDEF" in font:
    gdef = font["GDEF"].table
    if gdef.GlyphClassDef:
        types = sorted((gid(n), c) for n, c in gdef.GlyphClassDef.classDefs.items() if 1 <= c <= 4)
        out += ["glyphtype %d %d" % t for t in types]
    if gdef.MarkAttachClassDef:
        defs = gdef.MarkAttachClassDef.classDefs
        top = max(defs.values(), default=0)
        attach_count = top + 1
        for value in range(1, top + 1):
            ids = sorted(gid(n) for n, c in defs.items() if c == value)
            out.append(" ".join(["attachclass %d" % value] + [str(i) for i in ids]))
    sets = getattr(gdef, "MarkGlyphSetsDef", None)
    if sets:
        mark_sets = len(sets.Coverage)
        for index, cov in enumerate(sets.Coverage):
            out.append(" ".join(["markset %d" % index] + [str(i) for i in sorted(gid(n) for n in cov.glyphs)]))
    if gdef.LigCaretList:
        lcl = gdef.LigCaretList
        rows = []
        for name, lig in zip(lcl.Coverage.glyphs, lcl.LigGlyph):
            carets = ["%d:%d" % (k, cv.Coordinate) for k, cv in enumerate(lig.CaretValue) if cv.Format in (1, 3)]
            rows.append((gid(name), carets))
        for g, carets in sorted(rows):
            if carets:
                out.append(" ".join(["caret %d" % g] + carets))

lookup_base = 0
features = []  # (tag, lookup indices) in model order
languages = {}  # script -> language -> feature indices
for tag in ("GSUB", "GPOS"):
    if tag not in tables or tag not in font:
        continue
    table = font[tag].table
    feature_base = len(features)
    lookups = table.LookupList.Lookup if table.LookupList else []
    model_index = []
    for lookup in lookups:
        otype = lookup.LookupType
        subtables = lookup.SubTable
        if otype == EXTENSION[tag]:
            inner = subtables[0].ExtensionLookupType if subtables else None
            code = None if inner is None else (0 if inner == EXTENSION[tag] or inner >= len(CODES[tag]) else CODES[tag][inner])
            count = len(subtables) if code else 0
        else:
            code = CODES[tag][otype] if otype < len(CODES[tag]) else None
            count = len(subtables)
        if code is None:
            model_index.append(None)
            continue
        flags = lookup.LookupFlag
        mfs = -1
        if flags & 0x10:
            if lookup.MarkFilteringSet < mark_sets:
                mfs = lookup.MarkFilteringSet
            else:
                flags &= ~0x10
        attach = flags >> 8
        if not 0 < attach < attach_count:
            attach = 0
        model_index.append(lookup_base)
        out.append("lookup %d %d %d %d %d %d" % (lookup_base, code, flags, mfs, attach, count))
        lookup_base += 1
    for record in table.FeatureList.FeatureRecord if table.FeatureList else []:
        refs = [model_index[i] for i in record.Feature.LookupListIndex if model_index[i] is not None]
        features.append((record.FeatureTag, refs))
    merging = bool(languages)
    for srec in table.ScriptList.ScriptRecord if table.ScriptList else []:
        stag = srec.ScriptTag if srec.ScriptTag.strip() else "DFLT"
        script = srec.Script
        known = languages.setdefault(stag, {}) if merging else languages.setdefault(stag, {})
        others = [l for l in known if l != "DFLT"]
        from_default = merging and "DFLT" in known and not others and script.LangSysCount > 0
        to_all = merging and script.DefaultLangSys is not None and others and script.LangSysCount == 0

        def langsys(ls):
            refs = []
            if ls.ReqFeatureIndex != 0xFFFF and feature_base + ls.ReqFeatureIndex < len(features):
                refs.append(feature_base + ls.ReqFeatureIndex)
            refs += [feature_base + i for i in ls.FeatureIndex if feature_base + i < len(features)]
            return refs

        default_before = list(known.get("DFLT", []))
        for lrec in script.LangSysRecord:
            ltag = lrec.LangSysTag
            known.setdefault(ltag, []).extend(langsys(lrec.LangSys))
            if from_default:
                known[ltag].extend(default_before)
        if script.DefaultLangSys is not None:
            known.setdefault("DFLT", []).extend(langsys(script.DefaultLangSys))
            if to_all:
                for l in known:
                    if l != "DFLT":
                        known[l].extend(known["DFLT"])
    fv = getattr(table, "FeatureVariations", None)
    if fv:
        for record in fv.FeatureVariationRecord:
            for sub in record.FeatureTableSubstitution.SubstitutionRecord:
                refs = [model_index[i] for i in sub.Feature.LookupListIndex if model_index[i] is not None]
                features.append((features[feature_base + sub.FeatureIndex][0], refs))

for index, (tag, refs) in enumerate(features):
    out.append(" ".join(["feature %d %s" % (index, tag)] + [str(r) for r in refs]))
for stag in sorted(languages):
    for ltag in sorted(languages[stag]):
        out.append(" ".join(["language %s %s" % (stag, ltag)] + [str(f) for f in languages[stag][ltag]]))
print("\n".join(out))
