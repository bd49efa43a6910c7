#!/usr/bin/python3
"""Start to first painted list of fonts: lettrix beside GNOME Font Manager (Debian's font-manager), on
this machine's fonts, with the service (corvane and pellmor) already running as after a login.

Both programs are measured the same way, from outside: the Xvfb screen's framebuffer (its -fbdir
file, the pixels the screen shows) is read every 20 ms from the moment the program is started, and the time is that of the first frame of the picture that
then stays unchanged for a settle period: the window up with its list of fonts drawn. Runs are
interleaved (the order alternates each round) after one warm-up run of each, so that both find their
caches as a second start would. The last frame of each program is kept as a PNG to look at.

Usage: firstpaint.py [--build build] [--rounds 5] [--settle 1.5] [--out folder]
Needs: xvfb (Xvfb), imagemagick (convert, for the PNGs), font-manager.

The framebuffer is read rather than grabbed with xwd: xwd's root grab draws some mapped dialogs as black
boxes that the screen shows drawn, and its round trips load the X server the programs share.
"""
import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def free_display():
    for n in range(90, 200):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise RuntimeError("no free display")


FRAMEBUFFER = None  # the Xvfb screen's XWD file


def grab(env):
    with open(FRAMEBUFFER, "rb") as f:
        return f.read()


def save_png(frame, path):
    if shutil.which("convert"):
        subprocess.run(["convert", "xwd:-", path], input=frame, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def measure(command, env, settle, timeout=90):
    """Seconds from start to the first frame of the settled picture, and that frame."""
    blank = hashlib.md5(grab(env)).digest()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    current, since, frame = blank, start, b""
    try:
        while time.monotonic() - start < timeout:
            shot = grab(env)
            now = time.monotonic()
            digest = hashlib.md5(shot).digest()
            if digest != current:
                current, since, frame = digest, now, shot
            elif current != blank and now - since >= settle:
                return since - start, frame
            if process.poll() is not None:
                raise RuntimeError("%s ended with %d" % (command[0], process.returncode))
            time.sleep(0.02)
        raise RuntimeError("%s: no settled picture within %d s" % (command[0], timeout))
    finally:
        stop(process)
        time.sleep(1.0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=1.5)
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
        os.makedirs(env["CORVANE_ROOT"])
        corvane = os.path.join(build, "service", "corvane", "corvane")
        subprocess.run([corvane, "-install", "-silent"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        services.append(subprocess.Popen([corvane], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        status = os.path.join(env["CORVANE_ROOT"], "services", "VQkdx.status")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(status) and open(status).read().startswith("4 "):
                break
            time.sleep(0.1)
        services.append(subprocess.Popen([os.path.join(build, "proxy", "pellmor")], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        programs = {
            "lettrix": [os.path.join(build, "app", "lettrix")],
            "font-manager": ["font-manager"],
        }
        # Warm-up: the catalogue built, first-run questions answered, caches filled.
        for name, command in programs.items():
            seconds, frame = measure(command, env, args.settle)
            print("warm-up %-13s %.2f s" % (name, seconds), flush=True)
        times = {name: [] for name in programs}
        for round_ in range(args.rounds):
            order = list(programs) if round_ % 2 == 0 else list(reversed(list(programs)))
            for name in order:
                seconds, frame = measure(programs[name], env, args.settle)
                times[name].append(seconds)
                print("round %d %-13s %.2f s" % (round_ + 1, name, seconds), flush=True)
                save_png(frame, os.path.join(out, "%s.png" % name))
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
