#!/usr/bin/python3
"""Distinct user fonts made from the machine's own: each copy of a TrueType or OpenType file gets a
family, full and PostScript name of its own (a suffix), so that neither program can fold copies into
one font, and the file is written again with its tables' checksums right. The scale and frozen-window
benches both make their fonts here.

Usage: userfonts.py FOLDER N [--largest BYTES]
"""
import argparse
import os
import struct
import subprocess
import sys

SUFFIXED = {1, 3, 4, 16, 18, 21}  # family, unique id, full name, typographic and compatible family
POSTSCRIPT = {6, 20, 25}  # names that allow no space


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def tables(font):
    """The sfnt's tables as {tag: bytes}, or None where it is no single-font sfnt."""
    if len(font) < 12 or font[:4] not in (b"\0\1\0\0", b"OTTO", b"true"):
        return None
    count, = struct.unpack(">H", font[4:6])
    if 12 + 16 * count > len(font):
        return None
    result = {}
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
        if offset + length > len(font):
            return None
        result[tag] = font[offset:offset + length]
    return result


def renamed(name, suffix):
    """The name table with the suffix added to each family, full and PostScript name."""
    if len(name) < 6:
        return None
    version, count, storage = struct.unpack(">HHH", name[:6])
    records, strings = [], []
    at = 6
    for _ in range(count):
        if at + 12 > len(name):
            return None
        platform, encoding, language, name_id, length, offset = struct.unpack(">6H", name[at:at + 12])
        at += 12
        text = name[storage + offset:storage + offset + length]
        wide = platform in (0, 3)
        if name_id in SUFFIXED or name_id in POSTSCRIPT:
            add = ("-" if name_id in POSTSCRIPT else " ") + suffix
            text += add.encode("utf-16-be" if wide else "latin-1")
        records.append((platform, encoding, language, name_id))
        strings.append(text)
    tags = []
    if version == 1 and at + 2 <= len(name):
        tag_count, = struct.unpack(">H", name[at:at + 2])
        at += 2
        for _ in range(tag_count):
            length, offset = struct.unpack(">HH", name[at:at + 4])
            at += 4
            tags.append(name[storage + offset:storage + offset + length])
    else:
        version = 0
    header_size = 6 + 12 * len(records) + (2 + 4 * len(tags) if version == 1 else 0)
    out, pool = [struct.pack(">HHH", version, len(records), header_size)], b""
    for (platform, encoding, language, name_id), text in zip(records, strings):
        out.append(struct.pack(">6H", platform, encoding, language, name_id, len(text), len(pool)))
        pool += text
    if version == 1:
        out.append(struct.pack(">H", len(tags)))
        for text in tags:
            out.append(struct.pack(">HH", len(text), len(pool)))
            pool += text
    return b"".join(out) + pool


def build(font_tables, sfnt_version):
    tags = sorted(font_tables)
    count = len(tags)
    power = 1
    while power * 2 <= count:
        power *= 2
    entry_selector = power.bit_length() - 1
    header = struct.pack(">4sHHHH", sfnt_version, count, power * 16, entry_selector, count * 16 - power * 16)
    offset = 12 + 16 * count
    directory, body = [], []
    head_at = None
    for tag in tags:
        data = font_tables[tag]
        if tag == b"head" and len(data) >= 12:
            data = data[:8] + b"\0\0\0\0" + data[12:]
            head_at = offset
        directory.append(struct.pack(">4sIII", tag, checksum(data), offset, len(data)))
        padded = data + b"\0" * (-len(data) % 4)
        body.append(padded)
        offset += len(padded)
    font = bytearray(header + b"".join(directory) + b"".join(body))
    if head_at is not None:
        struct.pack_into(">I", font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def sources(largest=300_000):
    """The machine's single-font TrueType and OpenType files up to a size (so that 50,000 copies fit)."""
    listed = subprocess.run(["fc-list", "--format", "%{file}\n"], capture_output=True, text=True).stdout
    result = []
    for path in sorted(set(listed.split())):
        if not path.lower().endswith((".ttf", ".otf")) or os.path.getsize(path) > largest:
            continue
        with open(path, "rb") as f:
            font = f.read()
        found = tables(font)
        if found and b"name" in found and renamed(found[b"name"], "X") is not None:
            result.append((path, font[:4], found))
    return result


def make(folder, count, prefix="S", largest=300_000):
    """Writes count distinct fonts into folder (made with the machine's fonts in turn)."""
    os.makedirs(folder, exist_ok=True)
    machine = sources(largest)
    if not machine:
        raise RuntimeError("the machine has no TrueType or OpenType fonts to copy")
    for i in range(count):
        path, version, found = machine[i % len(machine)]
        suffix = "%s%d" % (prefix, i)
        copy = dict(found)
        copy[b"name"] = renamed(found[b"name"], suffix)
        base, extension = os.path.splitext(os.path.basename(path))
        sub = os.path.join(folder, "%03d" % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, "%s-%s%s" % (base, suffix, extension)), "wb") as f:
            f.write(build(copy, version))


def count(folder):
    """How many fonts make() left in folder (0 where there is none)."""
    if not os.path.isdir(folder):
        return 0
    return sum(len(files) for _, _, files in os.walk(folder))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("count", type=int)
    parser.add_argument("--largest", type=int, default=300_000, help="largest machine font copied, in bytes")
    args = parser.parse_args()
    make(args.folder, args.count, largest=args.largest)
    print("%d fonts in %s" % (count(args.folder), args.folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
