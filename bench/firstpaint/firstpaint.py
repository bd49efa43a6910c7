#!/usr/bin/python3
"""Start to the first frame that shows a readable list of fonts: lettrix beside GNOME Font Manager
(Debian's font-manager), on this machine's fonts, with the service (corvane and pellmor) already running
as after a login.

Both programs are measured the same way, from outside: the Xvfb screen's framebuffer (its -fbdir
file, the pixels the screen shows) is read every 20 ms from the moment the program is started, and the
time is that of the first frame whose font list holds at least --rows rows of text (lines of ink on the
list's background, each of a text line's height). What either program paints later (a contrast change,
a waterfall filled in, previews replacing their placeholders) is not waited for: the user can read the
list from that frame on. A run ends once the picture has stayed unchanged for the settle period, so
that a program that never shows a list fails instead of being timed. Runs are interleaved (the order
alternates each round) after one warm-up run of each, so that both find their caches as a second start
would. Each program's first readable frame and its last frame are kept as PNGs to look at.

Usage: firstpaint.py [--build build] [--rounds 5] [--settle 1.5] [--rows 6] [--out folder]
Needs: xvfb (Xvfb), python3-numpy, font-manager.

The framebuffer is read rather than grabbed with xwd: xwd's root grab draws some mapped dialogs as black
boxes that the screen shows drawn, and its round trips load the X server the programs share.
"""
import argparse
import hashlib
import struct
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zlib

import numpy

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_display():
    for n in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise RuntimeError("no free display")


FRAMEBUFFER = None  # the Xvfb screen's XWD file
UNREADABLE = tempfile.gettempdir()  # where the last frame of a run without a readable list goes


def grab(env):
    with open(FRAMEBUFFER, "rb") as f:
        return f.read()


def gray(frame):
    """The XWD frame's pixels as a grey image (rows, columns)."""
    header_size, = struct.unpack(">I", frame[0:4])
    width, height = struct.unpack(">II", frame[16:24])
    bits, = struct.unpack(">I", frame[44:48])
    line, = struct.unpack(">I", frame[48:52])
    colours, = struct.unpack(">I", frame[76:80])
    if bits != 32:
        raise RuntimeError("the screen is not 32 bits a pixel")
    offset = header_size + colours * 12
    pixels = numpy.frombuffer(frame, dtype=numpy.uint8, count=line * height, offset=offset)
    pixels = pixels.reshape(height, line // 4, 4)[:, :width, :3].astype(numpy.int16)
    return pixels.sum(axis=2) // 3


# Where each program's list of fonts lies on the 1280x1024 screen (left, top, right, bottom), as the
# frames kept show it, away from what either shows before its list (side bars, previews, toolbars,
# the splash screen, a dialog over the list): lettrix's first columns (a row's state and the start of
# its preview), Font Manager's family names.
LIST_REGIONS = {"lettrix": (340, 200, 371, 690), "font-manager": (330, 88, 700, 285)}


def text_rows(image):
    """The lines of text in a list's area: runs of rows with ink on the area's background, each of
    a text line's height."""
    background = numpy.median(image)
    ink = numpy.abs(image - background) > 64
    inky = ink.sum(axis=1) >= 4
    rows, run = 0, 0
    for flag in list(inky) + [False]:
        if flag:
            run += 1
            continue
        if 5 <= run <= 40:
            rows += 1
        run = 0
    return rows


def readable(frame, region, rows):
    left, top, right, bottom = region
    image = gray(frame)[top:bottom, left:right]
    return text_rows(image) >= rows


def save_png(frame, path):
    """The frame as an RGB PNG, written here so that nothing else is needed to look at it."""
    header_size, = struct.unpack(">I", frame[0:4])
    width, height = struct.unpack(">II", frame[16:24])
    line, = struct.unpack(">I", frame[48:52])
    colours, = struct.unpack(">I", frame[76:80])
    pixels = numpy.frombuffer(frame, dtype=numpy.uint8, count=line * height, offset=header_size + colours * 12)
    rgb = pixels.reshape(height, line // 4, 4)[:, :width, 2::-1]
    raw = b"".join(b"\0" + rgb[y].tobytes() for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def measure(command, env, settle, region, rows, timeout=90):
    """Seconds from start to the first frame that shows a readable list, that frame, and the last one."""
    blank = hashlib.md5(grab(env)).digest()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    current, since, frame = blank, start, b""
    first, first_frame = None, b""
    try:
        while time.monotonic() - start < timeout:
            shot = grab(env)
            now = time.monotonic()
            digest = hashlib.md5(shot).digest()
            if digest != current:
                current, since, frame = digest, now, shot
                if first is None and readable(shot, region, rows):
                    first, first_frame = now - start, shot
            elif current != blank and now - since >= settle:
                if first is None:
                    save_png(frame, os.path.join(UNREADABLE, "%s-unreadable.png" % os.path.basename(command[0])))
                    raise RuntimeError("%s settled without a readable list (its frame is in %s)" % (
                        command[0], UNREADABLE))
                return first, first_frame, frame
            if process.poll() is not None:
                raise RuntimeError("%s ended with %d" % (command[0], process.returncode))
            time.sleep(0.02)
        raise RuntimeError("%s: no settled picture within %d s" % (command[0], timeout))
    finally:
        stop(process)
        time.sleep(1.0)


def install_service(build, env):
    """A fresh machine root with the service installed in it; the service's program."""
    os.makedirs(env["CORVANE_ROOT"])
    corvane = os.path.join(build, "service", "corvane", "corvane")
    subprocess.run([corvane, "-install", "-silent"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return corvane


def wait_for_service(env, timeout=60):
    """True once the service says it runs (its status file starts "4 ")."""
    status = os.path.join(env["CORVANE_ROOT"], "services", "VQkdx.status")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(status) and open(status).read().startswith("4 "):
            return True
        time.sleep(0.05)
    return False


def start_service(build, env):
    """The service, once it runs, and the session's proxy: their processes."""
    service = subprocess.Popen([install_service(build, env)], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_for_service(env)
    proxy = subprocess.Popen([os.path.join(build, "proxy", "pellmor")], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    return [service, proxy]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=1.5)
    parser.add_argument("--rows", type=int, default=6)
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for tool in ("Xvfb", "font-manager"):
        if not shutil.which(tool):
            print("missing:", tool, "(apt-get install -y xvfb font-manager)")
            return 1

    top = tempfile.mkdtemp(prefix="corvane-firstpaint-")
    out = args.out or os.path.join(top, "frames")
    os.makedirs(out, exist_ok=True)
    global UNREADABLE
    UNREADABLE = out
    home, runtime = os.path.join(top, "home"), os.path.join(top, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    display = free_display()
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "CORVANE_LOG")}
    # One desktop for both programs: its own home, caches and configuration, the machine's fonts.
    env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_RUNTIME_DIR=runtime, CORVANE_ROOT=os.path.join(top, "machine"), CORVANE_DESKTOP_FONTS="1",
               NO_AT_BRIDGE="1", GDK_BACKEND="x11")
    global FRAMEBUFFER
    framebuffer = os.path.join(top, "fb")
    os.makedirs(framebuffer)
    FRAMEBUFFER = os.path.join(framebuffer, "Xvfb_screen0")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "-fbdir", framebuffer], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    services = []
    try:
        for _ in range(100):
            if os.path.exists(FRAMEBUFFER):
                break
            time.sleep(0.05)
        time.sleep(0.5)
        services += start_service(build, env)
        programs = {
            "lettrix": [os.path.join(build, "app", "lettrix")],
            "font-manager": ["font-manager"],
        }
        # Warm-up: the catalogue built, first-run questions answered, caches filled.
        for name, command in programs.items():
            seconds, first, last = measure(command, env, args.settle, LIST_REGIONS[name], args.rows)
            print("warm-up %-13s %.2f s" % (name, seconds), flush=True)
            save_png(first, os.path.join(out, "%s-warmup-first.png" % name))
            save_png(last, os.path.join(out, "%s-warmup-last.png" % name))
        times = {name: [] for name in programs}
        for round_ in range(args.rounds):
            order = list(programs) if round_ % 2 == 0 else list(reversed(list(programs)))
            for name in order:
                seconds, first, last = measure(programs[name], env, args.settle, LIST_REGIONS[name], args.rows)
                times[name].append(seconds)
                print("round %d %-13s %.2f s" % (round_ + 1, name, seconds), flush=True)
                save_png(first, os.path.join(out, "%s-first.png" % name))
                save_png(last, os.path.join(out, "%s-last.png" % name))
        print()
        for name, values in times.items():
            print("%-13s median %.2f s  min %.2f s  max %.2f s  (%s)" % (
                name, statistics.median(values), min(values), max(values), ", ".join("%.2f" % v for v in values)))
        print("frames:", out)
        return 0
    finally:
        for process in reversed(services):
            stop(process)
        xvfb.terminate()
        xvfb.wait()
        if args.out:
            shutil.rmtree(top, ignore_errors=True)
        else:
            print("(temporary folder kept for the frames: %s)" % top)


if __name__ == "__main__":
    sys.exit(main())
