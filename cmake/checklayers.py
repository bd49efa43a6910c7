#!/usr/bin/env python3
"""Checks the folder include graph of the sources against the allow-list (cmake/layers.txt).

Every quoted #include is resolved to the folder of the file it names; an include from one folder
into another must be allowed by the including folder's row. A folder's tests/, fuzz/ and testing/
subfolders count as test code of the folder: they may include what the folder may include, the
folder itself, the test support of those folders, and what a row "<folder>/tests" adds. The
benchmarks count as test code too. A folder without a row fails, so that a new
folder says where it stands before its first include lands.

A row "<file> -> <included file>  # reason" lets one include break its folder's row: an upward
include that must stay. The reason is required, and a row that no include uses any more fails, so
the list of exceptions only shrinks with the code.

    checklayers.py [--root DIR] [--allow FILE]     exit 0 when every edge is allowed
"""

import argparse
import fnmatch
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
TEST_PARTS = ("tests", "fuzz", "testing")
# Benchmarks use the tests' fixtures, as test code does.
TEST_TOPS = ("bench",)
SKIPPED_TOP = {"cmake", "scripts", ".git"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


class AllowListError(Exception):
    pass


def read_allow_list_and_exceptions(path):
    """Rows 'folder  allowed...' ('#' starts a comment; patterns may use shell wildcards), and the
    exception rows as {(file, included file): line number}."""
    rows = []
    exceptions = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text, _, reason = line.partition("#")
            text = text.strip()
            if not text:
                continue
            if "->" in text:
                source, _, target = (part.strip() for part in text.partition("->"))
                if not source or not target or len(source.split()) != 1 or len(target.split()) != 1:
                    raise AllowListError("%s:%d: an exception row names one file and one included file" % (path, number))
                if not reason.strip():
                    raise AllowListError("%s:%d: the exception %s -> %s gives no reason" % (path, number, source, target))
                exceptions[(source, target)] = number
                continue
            fields = text.split()
            rows.append((fields[0], fields[1:], number))
    return rows, exceptions


def row_for(folder, rows):
    """The row of a folder: an exact row before a pattern, the longest pattern first."""
    for pattern, allowed, _ in rows:
        if pattern == folder:
            return pattern, allowed
    matches = [(pattern, allowed) for pattern, allowed, _ in rows if fnmatch.fnmatchcase(folder, pattern)]
    if not matches:
        return None
    return max(matches, key=lambda m: len(m[0]))


def split_folder(folder):
    """(owning folder, is test code): 'service/db/tests/data' gives ('service/db', True)."""
    parts = folder.split("/")
    if parts[0] in TEST_TOPS:
        return folder, True
    for i, part in enumerate(parts):
        if part in TEST_PARTS and i > 0:
            return "/".join(parts[:i]), True
    return folder, False


def is_build_dir(name):
    return name == "build" or name.startswith("build-")


def source_files(root):
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if not os.path.isdir(path) or top in SKIPPED_TOP or top.startswith(".") or is_build_dir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith(".") and d != "data" and d != "corpus")
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(dirpath, name)


def resolve(root, source, target):
    """The root-relative path an include names, or None for a system or generated header."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), target))
    if os.path.isfile(beside):
        return os.path.relpath(beside, root)
    if os.path.isfile(os.path.join(root, target)):
        return os.path.normpath(target)
    return None


def edges(root):
    """(source file, including folder, included folder) for every include between folders."""
    for source in source_files(root):
        with open(source, encoding="utf-8", errors="replace") as f:
            text = f.read()
        from_folder = os.path.dirname(os.path.relpath(source, root))
        for target in INCLUDE.findall(text):
            resolved = resolve(root, source, target)
            if resolved is None:
                continue
            to_folder = os.path.dirname(resolved)
            if to_folder != from_folder:
                yield os.path.relpath(source, root), from_folder, to_folder, target


def allowed(from_folder, to_folder, rows):
    """None when the edge is allowed, else why not."""
    owner, is_test = split_folder(from_folder)
    target_owner, target_is_test = split_folder(to_folder)
    row = row_for(owner, rows)
    if row is None:
        return "folder %s has no row in the allow-list" % owner
    may = [owner] + row[1]
    if is_test:
        # A row "<folder>/tests" names what the folder's test code may include besides.
        test_row = row_for(owner + "/tests", rows)
        if test_row is not None:
            may += test_row[1]
    if not any(fnmatch.fnmatchcase(target_owner, pattern) for pattern in may):
        return "%s may not include %s" % (owner, target_owner)
    if target_is_test and not is_test:
        return "%s includes test code of %s" % (from_folder, target_owner)
    return None


def check(root, allow_path, unused_exceptions_fail=True):
    """The faults of the tree; a small tree may leave the real list's exceptions unused."""
    try:
        rows, exceptions = read_allow_list_and_exceptions(allow_path)
    except AllowListError as e:
        return [str(e)]
    faults = []
    used = set()
    for source, from_folder, to_folder, target in edges(root):
        why = allowed(from_folder, to_folder, rows)
        if why:
            key = (source, resolve(root, os.path.join(root, source), target))
            if key in exceptions:
                used.add(key)
                continue
            faults.append('%s: #include "%s": %s' % (source, target, why))
    for (source, target), number in sorted(exceptions.items(), key=lambda e: e[1]):
        if unused_exceptions_fail and (source, target) not in used:
            faults.append("%s:%d: the exception %s -> %s matches no upward include" % (allow_path, number, source, target))
    return faults


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.dirname(here))
    parser.add_argument("--allow", default=os.path.join(here, "layers.txt"))
    args = parser.parse_args(argv)
    faults = check(args.root, args.allow)
    for fault in faults:
        print(fault)
    if faults:
        print("%d include(s) break the layers of %s" % (len(faults), args.allow))
        return 1
    print("The include graph keeps to %s" % args.allow)
    return 0


if __name__ == "__main__":
    sys.exit(main())
