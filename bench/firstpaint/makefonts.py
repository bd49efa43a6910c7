#!/usr/bin/python3
"""Fills a folder with N real font files made distinct by name: copies of this machine's TrueType and
OpenType files (collections and Type 1 left out) whose family, full, unique and PostScript names carry
a number of their own, so that fontconfig, Qt and the catalogue each see N families.

Only files of at most 64 KB are copied, so that 50,000 of them fit in under 2 GB.

Usage: makefonts.py FOLDER N
"""
import os
import struct
import subprocess
import sys

# The names a font is told apart by: unique id, family, full name, PostScript name, typographic family.
RENAMED = {1, 3, 4, 6, 16}


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def tables(font):
    """The table directory as (tag, bytes), or None for what is not a plain sfnt."""
    if len(font) < 12 or font[:4] not in (b"\0\1\0\0", b"OTTO", b"true"):
        return None
    count, = struct.unpack(">H", font[4:6])
    if 12 + 16 * count > len(font):
        return None
    out = []
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        if offset + length > len(font):
            return None
        out.append((tag, font[offset:offset + length]))
    return out


def renamed_name_table(name, number):
    """The name table with the number appended to the names that tell a font apart."""
    if len(name) < 6:
        return None
    _, count, storage = struct.unpack(">HHH", name[:6])
    if 6 + 12 * count > len(name):
        return None
    records, strings = [], b""
    for i in range(count):
        platform, encoding, language, name_id, length, offset = struct.unpack(
            ">HHHHHH", name[6 + 12 * i:18 + 12 * i])
        text = name[storage + offset:storage + offset + length]
        if name_id in RENAMED:
            suffix = ("N%d" if name_id == 6 else " N%d") % number
            wide = platform == 0 or (platform == 3 and encoding in (0, 1, 10))
            text += suffix.encode("utf-16-be") if wide else suffix.encode("latin-1")
        records.append((platform, encoding, language, name_id, len(text), len(strings)))
        strings += text
    head = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    return head + b"".join(struct.pack(">HHHHHH", *r) for r in records) + strings


def build(parts):
    count = len(parts)
    power = 1
    while power * 2 <= count:
        power *= 2
    header = struct.pack(">4sHHHH", b"\0\1\0\0", count, power * 16, power.bit_length() - 1, count * 16 - power * 16)
    offset = 12 + 16 * count
    directory, body = b"", b""
    for tag, data in sorted(parts):
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return header + directory + body


def distinct(font, number):
    parts = tables(font)
    if not parts:
        return None
    flavour = font[:4]
    out = []
    for tag, data in parts:
        if tag == b"name":
            data = renamed_name_table(data, number)
            if data is None:
                return None
        elif tag == b"head" and len(data) >= 12:
            data = data[:8] + b"\0\0\0\0" + data[12:]
        out.append((tag, data))
    whole = bytearray(flavour + build(out)[4:])
    # The whole file's check adjustment, in its head table.
    for i in range(len(out)):
        tag, _, offset, length = struct.unpack(">4sIII", whole[12 + 16 * i:28 + 16 * i])
        if tag == b"head" and length >= 12:
            whole[offset + 8:offset + 12] = struct.pack(">I", (0xB1B0AFBA - checksum(bytes(whole))) & 0xFFFFFFFF)
    return bytes(whole)


def machine_fonts():
    listed = subprocess.run(["fc-list", "--format", "%{file}\\n"], capture_output=True, text=True).stdout
    return sorted({p for p in listed.split("\n") if p.lower().endswith((".ttf", ".otf"))})


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    folder, wanted = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    sources = []
    for path in machine_fonts():
        with open(path, "rb") as f:
            data = f.read()
        if len(data) <= 65536 and tables(data) and any(tag == b"name" for tag, _ in tables(data)):
            sources.append((path, data))
    if not sources:
        print("no font files to copy")
        return 1
    made = 0
    number = 0
    while made < wanted and number < wanted * 10:
        path, data = sources[number % len(sources)]
        number += 1
        copy = distinct(data, number)
        if copy is None:
            continue
        stem, ext = os.path.splitext(os.path.basename(path))
        with open(os.path.join(folder, "%s-N%d%s" % (stem, number, ext)), "wb") as f:
            f.write(copy)
        made += 1
    print("%d fonts in %s" % (made, folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
