#!/usr/bin/python3
"""Prints fontTools' reading of font files as JSON: one entry per face (every face of a collection).

Usage: fonttools_dump.py FILE...
"""
import json
import sys

from fontTools.ttLib import TTFont, TTCollection


def name_of(font, name_id):
    table = font["name"]
    for platform, encoding in ((3, 1), (3, 0), (3, 10)):
        record = table.getName(name_id, platform, encoding, 0x409)
        if record is not None:
            return record.toUnicode()
    return table.getDebugName(name_id)


def feature_tags(font, tag):
    if tag not in font:
        return None
    table = font[tag].table
    if table.FeatureList is None:
        return []
    return [record.FeatureTag for record in table.FeatureList.FeatureRecord]


def face(path, index, font):
    entries = font.reader.tables
    return {
        "file": path,
        "index": index,
        "tables": [
            {"tag": tag, "checksum": entry.checkSum, "offset": entry.offset, "length": entry.length}
            for tag, entry in sorted(entries.items(), key=lambda item: item[1].offset)
        ],
        "numGlyphs": font["maxp"].numGlyphs,
        "family": name_of(font, 1),
        "style": name_of(font, 2),
        "weight": font["OS/2"].usWeightClass if "OS/2" in font else None,
        "width": font["OS/2"].usWidthClass if "OS/2" in font else None,
        "gsub": feature_tags(font, "GSUB"),
        "gpos": feature_tags(font, "GPOS"),
    }


def main(paths):
    faces = []
    for path in paths:
        with open(path, "rb") as f:
            collection = f.read(4) == b"ttcf"
        if collection:
            ttc = TTCollection(path, lazy=True)
            for i in range(len(ttc.fonts)):
                faces.append(face(path, i, TTFont(path, fontNumber=i, lazy=True)))
        else:
            faces.append(face(path, 0, TTFont(path, lazy=True)))
    json.dump(faces, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main(sys.argv[1:])
