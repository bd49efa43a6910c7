#!/usr/bin/env bash
# Builds the signing fixtures: a tiny PE image, a test root and a code-signing certificate issued
# by it, the image signed with that certificate, and the image signed by a certificate no trusted
# root issued. Needs openssl, osslsigncode and python3. Run it here; commit what it writes.
set -euo pipefail
cd "$(dirname "$0")"
rm -f unsigned.exe signed.exe untrusted.exe root.pem
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - unsigned.exe <<'PY'
import struct, sys
dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 0x40)
coff = struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, 0xE0, 0x0102)
opt = struct.pack("<HBBIIIIIII", 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x1000, 0x400000)
opt += struct.pack("<IIHHHHHHIIIIHHIIIIII", 0x1000, 0x200, 4, 0, 0, 0, 4, 0, 0, 0x2000, 0x200, 0, 3, 0,
                   0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
opt += b"\0" * (16 * 8)
section = b".text\0\0\0" + struct.pack("<IIIIIIHHI", 0x200, 0x1000, 0x200, 0x200, 0, 0, 0, 0, 0x60000020)
head = dos + b"PE\0\0" + coff + opt + section
image = head + b"\0" * (0x200 - len(head)) + b"\xC3" + b"\0" * 0x1FF
open(sys.argv[1], "wb").write(image)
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
  -subj "/O=Corvane Test/CN=Corvane Test Root" -config "$work/ca.cnf" -extensions ca
openssl req -newkey rsa:2048 -nodes -keyout "$work/signer.key" -out "$work/signer.csr" \
  -subj "/O=Corvane Test/CN=Corvane Testing" -config "$work/ca.cnf"
openssl x509 -req -in "$work/signer.csr" -CA root.pem -CAkey "$work/root.key" -CAserial "$work/root.srl" -CAcreateserial \
  -out "$work/signer.pem" -days $days -extfile "$work/ca.cnf" -extensions signer
osslsigncode sign -certs "$work/signer.pem" -key "$work/signer.key" -h sha256 \
  -in unsigned.exe -out signed.exe

# A signer that no trusted root vouches for.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/stranger.key" -out "$work/stranger.pem" -days $days \
  -subj "/CN=Corvane Stranger" -config "$work/ca.cnf" -extensions signer
osslsigncode sign -certs "$work/stranger.pem" -key "$work/stranger.key" -h sha256 \
  -in unsigned.exe -out untrusted.exe
