#!/usr/bin/python3
"""Checks a renamed font independently of the reader: names, name table checksum and padding,
whole-file checksum. Prints the problems found; exit status 0 when there are none."""
import struct
import sys

from fontTools.ttLib import TTFont

path, name = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
problems = []


def checksum(block):
    block += b"\0" * (-len(block) % 4)
    return sum(struct.unpack(">%dL" % (len(block) // 4), block)) & 0xFFFFFFFF


num = struct.unpack(">H", data[4:6])[0]
for i in range(num):
    tag, check, offset, length = struct.unpack(">4sLLL", data[12 + 16 * i:28 + 16 * i])
    if offset % 4:
        problems.append("%s not aligned" % tag)
    if tag == b"name":
        if length % 4:
            problems.append("name length %d not padded" % length)
        if checksum(data[offset:offset + length]) != check:
            problems.append("name checksum wrong")
    elif tag != b"head" and checksum(data[offset:offset + length]) != check:
        problems.append("%s checksum wrong" % tag)
if checksum(data) != 0xB1B0AFBA:
    problems.append("whole-file checksum wrong")

font = TTFont(path)
table = font["name"]
pairs = {(n.platformID, n.platEncID) for n in table.names}
for platform, encoding in pairs:
    language = 1033 if platform == 3 else 0
    for name_id, want in ((1, name), (2, "Regular"), (3, "UNIQUE" + name), (4, name), (5, "V1"), (6, name)):
        record = table.getName(name_id, platform, encoding, language)
        if record is None or record.toUnicode() != want:
            problems.append("name %d on (%d, %d) is %r" % (name_id, platform, encoding, record and record.toUnicode()))
font["glyf" if "glyf" in font else "CFF "]  # the outlines still parse
print("\n".join(problems))
sys.exit(1 if problems else 0)
