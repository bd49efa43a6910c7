#!/usr/bin/python3
"""Debian's own checks on the package this build tree makes: lintian with no error and no warning
that the package does not override with its reason, the AppStream metadata and the desktop entries
valid, and a manual page for each program that man reads without a warning.

Usage: debian_checks.py <CPackConfig.cmake>. A missing checker is a failure.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["corvane", "pellmor", "lettrix", "quorlane"]
failures = []


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAILED:", message)


def build_package(config, folder):
    result = run(["cpack", "--config", config, "-G", "DEB", "-B", folder])
    if result.returncode != 0:
        sys.exit("FAILED: cpack\n" + result.stdout + result.stderr)
    debs = glob.glob(os.path.join(folder, "*.deb"))
    if len(debs) != 1:
        sys.exit("FAILED: cpack made %d packages" % len(debs))
    return debs[0]


def main():
    for tool in ["lintian", "appstreamcli", "desktop-file-validate", "man", "dpkg-deb"]:
        if not shutil.which(tool):
            sys.exit("FAILED: %s is not installed (scripts/install-deps installs it)" % tool)
    with tempfile.TemporaryDirectory() as folder:
        deb = build_package(sys.argv[1], os.path.join(folder, "out"))

        # Overridden tags are left out; any other error or warning fails.
        lint = run(["lintian", "--fail-on", "error,warning", "--display-level", ">=warning", deb])
        print(lint.stdout + lint.stderr)
        check(lint.returncode == 0, "lintian reports errors or warnings")

        root = os.path.join(folder, "root")
        check(run(["dpkg-deb", "-x", deb, root]).returncode == 0, "dpkg-deb -x")
        metainfo = glob.glob(os.path.join(root, "usr/share/metainfo/*.metainfo.xml"))
        check(len(metainfo) == 1, "one AppStream metainfo file")
        for path in metainfo:
            result = run(["appstreamcli", "validate", "--no-net", "--pedantic", path])
            check(result.returncode == 0, "appstreamcli validate:\n" + result.stdout + result.stderr)
        desktop = glob.glob(os.path.join(root, "usr/share/applications/*.desktop")) + glob.glob(
            os.path.join(root, "etc/xdg/autostart/*.desktop"))
        check(len(desktop) == 2, "the desktop entry and the autostart entry")
        for path in desktop:
            result = run(["desktop-file-validate", path])
            # It passes with hints; a hint is a finding too (two main menus, say).
            check(result.returncode == 0 and not result.stdout.strip(),
                  "desktop-file-validate %s:\n%s%s" % (path, result.stdout, result.stderr))
        for program in PROGRAMS:
            page = os.path.join(root, "usr/share/man/man1/%s.1.gz" % program)
            if not os.path.exists(page):
                check(False, "no manual page for " + program)
                continue
            result = run(["man", "--warnings", "-E", "UTF-8", "-l", page],
                         env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
            check(result.returncode == 0 and not result.stderr.strip(),
                  "man %s: %s" % (program, result.stderr))
    if failures:
        sys.exit(1)
    print("All checks passed")


main()
