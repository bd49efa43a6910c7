#!/usr/bin/python3
"""Installs the package this build tree makes into a throw-away Debian root with dpkg -i, runs
corvane --version there and finds every manual page with man -k, then removes and purges it and
finds nothing of it left behind.

The root is made by debootstrap from the package archive the machine itself uses. Usage:
chroot_install.py <CPackConfig.cmake>. Exits 77 (skipped) only where this machine cannot make a
chroot (not root); a missing debootstrap is a failure.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAMS = ["corvane", "pellmor", "lettrix", "quorlane"]
# What apt, dpkg and man-db keep about every package: not the package's own files.
BOOKKEEPING = re.compile(r"^/(proc|sys|dev|run|tmp)/|^/var/(cache|log|lib/apt|lib/dpkg|backups)/"
                         r"|^/var/cache/man/|^/etc/ld\.so\.cache$")


def fail(message):
    print("FAILED:", message)
    sys.exit(1)


def run(command, check=True, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if check and result.returncode != 0:
        fail("%s\n%s%s" % (" ".join(command), result.stdout[-4000:], result.stderr[-4000:]))
    return result


def archive():
    """The machine's own Debian archive and release, as its apt sources name them."""
    suite = None
    with open("/etc/os-release") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                suite = line.split("=", 1)[1].strip().strip('"')
    mirror = None
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*")):
        if not os.path.isfile(path):
            continue
        with open(path) as f:
            for line in f:
                found = re.search(r"(https?://\S+/debian)/?(\s|$)", line)
                if found and not line.lstrip().startswith("#") and "security" not in found.group(1):
                    mirror = mirror or found.group(1)
    if not suite or not mirror:
        fail("cannot tell the machine's Debian archive from /etc/os-release and the apt sources")
    return suite, mirror


def files_of(root):
    found = set()
    for folder, dirs, names in os.walk(root):
        for name in dirs + names:
            path = os.path.join(folder, name)[len(root):]
            if not BOOKKEEPING.search(path + ("/" if name in dirs else "")):
                found.add(path)
    return found


def in_root(root, *command, check=True):
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive", "LANG": "C.UTF-8",
           "HOME": "/root"}
    return run(["chroot", root] + list(command), check=check, env=env)


def main():
    if os.geteuid() != 0:
        print("SKIPPED: making a chroot needs root")
        sys.exit(77)
    if not shutil.which("debootstrap"):
        fail("debootstrap is not installed (scripts/install-deps installs it)")
    suite, mirror = archive()
    with tempfile.TemporaryDirectory(prefix="corvane_chroot_") as folder:
        out = os.path.join(folder, "out")
        run(["cpack", "--config", sys.argv[1], "-G", "DEB", "-B", out])
        debs = glob.glob(os.path.join(out, "*.deb"))
        if len(debs) != 1:
            fail("cpack made %d packages" % len(debs))
        root = os.path.join(folder, "root")
        run(["debootstrap", "--variant=minbase", suite, root, mirror])
        shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
        shutil.copy(debs[0], os.path.join(root, "tmp/corvane.deb"))

        # The package's dependencies first, so that what is left after the purge is the package's.
        depends = run(["dpkg-deb", "-f", debs[0], "Depends"]).stdout
        names = [re.split(r"[\s(]", d.split("|")[0].strip())[0] for d in depends.split(",") if d.strip()]
        in_root(root, "apt-get", "update", "-qq")
        in_root(root, "apt-get", "install", "-y", "-qq", "--no-install-recommends", "man-db", *names)
        before = files_of(root)

        in_root(root, "dpkg", "-i", "/tmp/corvane.deb")
        version = in_root(root, "corvane", "--version").stdout.strip()
        expected = run(["dpkg-deb", "-f", debs[0], "Version"]).stdout.strip()
        if version != "corvane " + expected:
            fail("corvane --version printed %r, the package is %s" % (version, expected))
        in_root(root, "mandb", "-q", check=False)
        apropos = in_root(root, "man", "-k", ".", check=False).stdout
        for program in PROGRAMS:
            if not re.search(r"^%s \(1\)" % program, apropos, re.M):
                fail("man -k does not list %s(1):\n%s" % (program, apropos[-3000:]))
        # The link is absolute: it names its target inside the root.
        link = os.path.join(root, "etc/fonts/conf.d/69-corvane.conf")
        if not os.path.islink(link) or not os.path.isfile(root + os.readlink(link)):
            fail("the fontconfig include is not switched on")

        in_root(root, "dpkg", "--remove", "corvane")
        in_root(root, "dpkg", "--purge", "corvane")
        status = in_root(root, "dpkg-query", "-W", "-f", "${Status}", "corvane", check=False).stdout
        if "installed" in status and "not-installed" not in status:
            fail("corvane is still known to dpkg: " + status)
        left = sorted(files_of(root) - before)
        if left:
            fail("left behind after the purge:\n" + "\n".join(left))
    print("Installed, ran, removed and purged; nothing left behind")


main()
