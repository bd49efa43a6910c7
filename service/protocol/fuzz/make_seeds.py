#!/usr/bin/env python3
"""Writes the seed frames of the packet reader's fuzz target into corpus/."""
import os, struct

HERE = os.path.dirname(os.path.abspath(__file__))
LIB_GUID = bytes([0x90, 0x2A, 0x1E, 0x7C, 0x43, 0x5D, 0x8E, 0x4B, 0x9F, 0x16, 0x3A, 0x0C, 0x8D, 0x52, 0xE7, 0xB4])

def tag(t):
    return t.encode('ascii')

def packet(cmd, payload):
    header = struct.pack('<9I', 0, 0, 0, 0, 0, 0, 1, 0, 0) + tag(cmd) + bytes(16) + struct.pack('<3I', len(payload), 0, 0)
    body = header + payload
    return struct.pack('<I', len(body)) + body

def ident(id4, major, guid):
    rec = bytes([1]) + id4.encode('utf-16-le') + struct.pack('<4H', major, 0, 0, 0)
    rec += 'Seed'.encode('utf-16-le').ljust(130, b'\0') + guid + bytes(range(16))
    assert len(rec) == 179
    return rec

init = struct.pack('<2I', 0x4947414D, 0x60000) + ident('KDXL', 1, LIB_GUID) + ident('LXCL', 11, bytes(16))
seeds = {
    'init': packet('INIT', init),
    'init_then_hand': packet('INIT', init) + packet('HAND', bytes(20)),
    'iden_chal_hsok': packet('IDEN', init) + packet('CHAL', bytes(108)) + packet('HSOK', b''),
    'hsfl': packet('HSFL', bytes([10]) + 'no'.encode('utf-16-le').ljust(4096, b'\0')),
    'stat': packet('STAT', struct.pack('<IIH', 3, 0, 2) + 'ok'.encode('utf-16-le').ljust(4096, b'\0')),
    'short': struct.pack('<I', 10) + bytes(10),
}
os.makedirs(os.path.join(HERE, 'corpus'), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, 'corpus', name), 'wb') as f:
        f.write(data)
