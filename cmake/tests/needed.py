#!/usr/bin/env python3
"""Fails when a program records any of the named shared libraries as needed."""

import argparse
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("program")
    parser.add_argument("--without", nargs="+", required=True)
    args = parser.parse_args()
    dynamic = subprocess.run(["readelf", "-d", args.program], check=True, capture_output=True, text=True).stdout
    needed = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]
    print("needed:", " ".join(needed))
    found = [lib for lib in needed if any(lib.startswith(name + ".") for name in args.without)]
    if found:
        print("must not be needed:", " ".join(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
