#!/usr/bin/env bash
# Builds the plug-in fixtures: small PE images with version blocks (an installer, a host program,
# a plug-in file, an installer without a version block), a test root and a code-signing
# certificate issued by it, and the installers signed with that certificate. Needs openssl,
# osslsigncode and python3. Run it here; commit what it writes.
set -euo pipefail
cd "$(dirname "$0")"
rm -f installer.exe installer-unsigned.exe noversion.exe noversion-unsigned.exe host.exe plugin.dll root.pem
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - <<'PY'
import struct

def pad4(b):
    return b + b"\0" * ((4 - len(b) % 4) % 4)

def block(key, value, wtype, children=(), value_len=None):
    head = pad4(struct.pack("<HHH", 0, 0, wtype) + key.encode("utf-16-le") + b"\0\0")
    body = head + value
    for c in children:
        body = pad4(body) + c
    if value_len is None:
        value_len = len(value) // 2 if wtype == 1 else len(value)
    return struct.pack("<HHH", len(body), value_len, wtype) + body[6:]

def text(key, val):
    return block(key, (val + "\0").encode("utf-16-le"), 1)

def version_block(file_ver, prod_ver):
    def ms_ls(v):
        return (v[0] << 16 | v[1], v[2] << 16 | v[3])
    fms, fls = ms_ls(file_ver)
    pms, pls = ms_ls(prod_ver)
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, fms, fls, pms, pls, 0x3F, 0, 0x40004, 1, 0, 0, 0)
    strings = block("040904B0", b"", 1, [
        text("CompanyName", "Corvane Test"),
        text("FileVersion", ".".join(map(str, file_ver))),
        text("ProductName", "Test Program"),
        text("ProductVersion", ".".join(map(str, prod_ver))),
    ])
    sfi = block("StringFileInfo", b"", 1, [strings])
    vfi = block("VarFileInfo", b"", 1, [block("Translation", struct.pack("<HH", 0x0409, 0x04B0), 0)])
    return block("VS_VERSION_INFO", fixed, 0, [sfi, vfi])

def resources(data, va):
    # root (type 16) -> name 1 -> language 0x409 -> data entry -> data
    d = struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1)
    root = d + struct.pack("<II", 16, 0x80000000 | 0x18)
    names = d + struct.pack("<II", 1, 0x80000000 | 0x30)
    langs = d + struct.pack("<II", 0x409, 0x48)
    entry = struct.pack("<IIII", va + 0x58, len(data), 0, 0)
    return root + names + langs + entry + data

def image(path, version=None):
    sections = [(b".text\0\0\0", b"\xC3", 0x60000020)]
    if version:
        rsrc = resources(version_block(*version), 0x2000)
        sections.append((b".rsrc\0\0\0", rsrc, 0x40000040))
    dirs = [(0, 0)] * 16
    if version:
        dirs[2] = (0x2000, len(sections[1][1]))
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40)
    coff = struct.pack("<HHIIIHH", 0x14C, len(sections), 0, 0, 0, 0xE0, 0x0102)
    size_of_image = 0x1000 * (1 + len(sections))
    opt = struct.pack("<HBBIIIIIII", 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x1000, 0x400000)
    opt += struct.pack("<IIHHHHHHIIIIHHIIIIII", 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0, size_of_image, 0x200, 0, 3, 0,
                       0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
    opt += b"".join(struct.pack("<II", *d) for d in dirs)
    table = b""
    raw = 0x200
    bodies = b""
    for i, (name, data, flags) in enumerate(sections):
        rawsize = (len(data) + 0x1FF) & ~0x1FF
        table += name + struct.pack("<IIIIIIHHI", len(data), 0x1000 * (i + 1), rawsize, raw, 0, 0, 0, 0, flags)
        bodies += data + b"\0" * (rawsize - len(data))
        raw += rawsize
    head = dos + b"PE\0\0" + coff + opt + table
    open(path, "wb").write(head + b"\0" * (0x200 - len(head)) + bodies)

image("installer-unsigned.exe", ((1, 0, 1, 0), (1, 0, 1, 0)))
image("noversion-unsigned.exe")
image("host.exe", ((17, 0, 3, 12), (17, 2, 0, 0)))
image("plugin.dll", ((1, 0, 2, 5), (1, 0, 2, 5)))
PY

cat > "$work/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF

days=36500
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/root.key" -out root.pem -days $days \
  -subj "/O=Corvane Test/CN=Corvane Plug-in Test Root" -config "$work/ca.cnf" -extensions ca
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
  -subj "/O=Corvane Test/CN=Corvane Plug-in Publisher" -config "$work/ca.cnf"
openssl x509 -req -in "$work/signer.csr" -CA root.pem -CAkey "$work/root.key" -CAserial "$work/root.srl" -CAcreateserial \
  -out "$work/signer.pem" -days $days -extfile "$work/ca.cnf" -extensions signer
for name in installer noversion; do
  osslsigncode sign -certs "$work/signer.pem" -key "$work/signer.key" -h sha256 \
    -in "$name-unsigned.exe" -out "$name.exe"
done
rm -f noversion-unsigned.exe
