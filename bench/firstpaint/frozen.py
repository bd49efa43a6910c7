#!/usr/bin/python3
"""How long the main thread is busy at a stretch while lettrix starts with many user fonts, beside a
bare Qt window (a text field and ten buttons) given the same fonts.

The fonts are real files copied from this machine with distinct names (userfonts.py) into a
throw-away home's ~/.local/share/fonts, the service (corvane and pellmor) runs as after a login, and
each program starts on an Xvfb screen with the event loop's watchdog (lettrix_mainwatch, loaded with
LD_PRELOAD) in it. For each start the script prints when the window became usable (lettrix: the first
frame with a readable font list, as firstpaint.py reads it; the bare window: its buttons drawn), when
the event loop first answered, and the longest stretch the main thread did not answer before that
frame: the goal is under 1 s. Runs are interleaved after one warm-up of each. A run ends once the
screen has stood still for the settle period (30 s: longer than the stretches looked for).

Usage: frozen.py [--fonts 50000] [--fontdir folder] [--build build] [--rounds 2] [--programs lettrix,barewindow]
Needs: xvfb (Xvfb), python3-numpy.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import firstpaint  # noqa: E402
import userfonts  # noqa: E402

REGIONS = {"lettrix": firstpaint.LIST_REGIONS["lettrix"], "barewindow": (0, 0, 300, 420)}


def read_log(path):
    """When the event loop first answered, and the pings as (seconds since start, milliseconds waited)."""
    answered, pings = None, []
    if not os.path.exists(path):
        return answered, pings
    for line in open(path):
        parts = line.split()
        if parts[0] == "answered":
            answered = float(parts[1])
        elif len(parts) == 2:
            pings.append((float(parts[0]), float(parts[1])))
    return answered, pings


def run(name, command, env, watch, settle, rows, timeout):
    log = os.path.join(env["HOME"], "%s-watch.log" % name)
    env = dict(env, LD_PRELOAD=watch, MAINWATCH_LOG=log, MAINWATCH_SECONDS=str(timeout))
    seconds, first, last = firstpaint.measure(command, env, settle, REGIONS[name], rows, timeout=timeout)
    answered, pings = read_log(log)
    before = [p for p in pings if p[0] < seconds]
    longest = max(before, key=lambda p: p[1]) if before else (0.0, 0.0)
    stretches = sum(1 for p in before if p[1] > 1000)
    return seconds, answered, longest, stretches, first, last


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(firstpaint.REPO, "build"))
    parser.add_argument("--fonts", type=int, default=50000)
    parser.add_argument("--fontdir", default=None, help="where the generated fonts are kept between runs")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--settle", type=float, default=30.0)
    parser.add_argument("--rows", type=int, default=6)
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--programs", default="lettrix,barewindow", help="which of the two to start")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    watch = os.path.join(build, "bench", "firstpaint", "liblettrix_mainwatch.so")
    bare = os.path.join(build, "bench", "firstpaint", "lettrix_barewindow")
    for tool in (watch, bare, shutil.which("Xvfb")):
        if not tool or not os.path.exists(tool):
            print("missing:", tool or "Xvfb")
            return 1

    top = tempfile.mkdtemp(prefix="corvane-frozen-")
    fontdir = os.path.abspath(args.fontdir) if args.fontdir else os.path.join(top, "fonts")
    if userfonts.count(fontdir) != args.fonts:
        shutil.rmtree(fontdir, ignore_errors=True)
        # Small files only, so that 50,000 copies fit in under 2 GB.
        userfonts.make(fontdir, args.fonts, largest=65536)
    home, runtime = os.path.join(top, "home"), os.path.join(top, "runtime")
    os.makedirs(os.path.join(home, ".local", "share"))
    os.symlink(fontdir, os.path.join(home, ".local", "share", "fonts"))
    os.makedirs(runtime, mode=0o700)
    firstpaint.UNREADABLE = top
    display = firstpaint.free_display()
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "CORVANE_LOG")}
    env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_RUNTIME_DIR=runtime, CORVANE_ROOT=os.path.join(top, "machine"), CORVANE_DESKTOP_FONTS="1",
               NO_AT_BRIDGE="1")
    framebuffer = os.path.join(top, "fb")
    os.makedirs(framebuffer)
    firstpaint.FRAMEBUFFER = os.path.join(framebuffer, "Xvfb_screen0")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                             "-fbdir", framebuffer], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    services = []
    try:
        for _ in range(100):
            if os.path.exists(firstpaint.FRAMEBUFFER):
                break
            time.sleep(0.05)
        time.sleep(0.5)
        # As after a login: the desktop's font cache is built.
        started = time.monotonic()
        subprocess.run(["fc-cache"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print("fc-cache %.1f s" % (time.monotonic() - started), flush=True)
        services += firstpaint.start_service(build, env)
        programs = {"lettrix": [os.path.join(build, "app", "lettrix")], "barewindow": [bare]}
        programs = {name: command for name, command in programs.items() if name in args.programs.split(",")}
        results = {name: [] for name in programs}
        for round_ in range(args.rounds + 1):
            order = list(programs) if round_ % 2 == 0 else list(reversed(list(programs)))
            for name in order:
                seconds, answered, longest, stretches, first, last = run(
                    name, programs[name], env, watch, args.settle, args.rows, args.timeout)
                label = "warm-up" if round_ == 0 else "round %d" % round_
                print("%-8s %-10s usable %6.2f s  event loop first answered %6.2f s  longest busy %7.0f ms "
                      "(at %.2f s)  stretches over 1 s: %d" % (
                          label, name, seconds, answered if answered is not None else -1, longest[1], longest[0],
                          stretches), flush=True)
                firstpaint.save_png(first, os.path.join(top, "%s-first.png" % name))
                firstpaint.save_png(last, os.path.join(top, "%s-last.png" % name))
                if round_ > 0:
                    results[name].append((seconds, longest[1]))
        print()
        for name, values in results.items():
            print("%-10s usable %s s; longest busy %s ms" % (
                name, ", ".join("%.2f" % v[0] for v in values), ", ".join("%.0f" % v[1] for v in values)))
        print("frames and logs:", top)
        return 0
    finally:
        for process in reversed(services):
            firstpaint.stop(process)
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
