#!/usr/bin/python3
"""The first full catalogue of many user fonts: lettrix (with its service) beside GNOME Font Manager,
on the same files, in a new desktop each run, as a user meets them after copying a collection into
~/.local/share/fonts.

For each size (2,000, 10,000 and 50,000 by default) the fonts are made once from the machine's own
(userfonts.py: each copy has names of its own) and moved into the throw-away home of every run. Each
run starts from nothing (no catalogue, no caches: fontconfig's new ones go into the run's folder) and
times, from the program's start:
  - list painted: the first frame whose font list shows readable rows (as firstpaint.py reads them),
    waited for up to --paint-wait seconds past the catalogue's end;
  - catalogue done: the last moment of work of the process that builds the catalogue (the service
    for ours, the program itself for Font Manager), once it has then stayed idle for --idle seconds;
    the catalogue must then hold every font made, or the run fails;
  - peak RSS of each process (the program, and the service and the session's proxy for ours: the
    largest of the proxies the desktop ran);
  - for ours, the longest stretch the program's main thread did not answer the event loop's
    watchdog (frozen.py's) before the list was painted, and in the whole run (to the catalogue's
    end): a window painted and then frozen is no usable window.
The two programs' runs are interleaved and the order alternates each round.

Usage: scale.py [--build build] [--sizes 2000,10000,50000] [--rounds 2] [--idle 6] [--largest bytes]
                [--fontdir folder]
--fontdir keeps the made fonts between runs (in folder/fonts-N, made again only when their count
differs), as 50,000 of them take minutes to make.
Needs: xvfb, python3-numpy, font-manager, sqlite3.
"""
import argparse
import os
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import firstpaint  # noqa: E402
import userfonts  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError):
        return None


def peak_rss_mb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


def processes_of(program, home):
    """The pids of the processes that run the program in the desktop of that home: the program may
    start a second proxy of its own, which then does the session's work."""
    program = os.path.realpath(program)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % entry) != program:
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if b"HOME=" + home.encode() in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def count_rows(path, sql):
    try:
        connection = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=0.2)
        try:
            return connection.execute(sql).fetchone()[0]
        finally:
            connection.close()
    except sqlite3.Error:
        return None


def stop(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def longest_busy(path, until):
    """The longest the program's main thread did not answer the watchdog up to a moment: (ms, when
    it began, s), or None where no watchdog ran. The watchdog writes a ping once it is answered, so
    a stretch still open at that moment counts from the last ping answered."""
    if not os.path.exists(path):
        return None
    longest, last = (0.0, 0.0), None
    for line in open(path):
        parts = line.split()
        if len(parts) != 2 or parts[0] == "answered":
            continue
        at, waited = float(parts[0]), float(parts[1])
        if at >= until:
            break
        longest = max(longest, (waited, at))
        last = at + waited / 1000
    if last is not None:
        # The watchdog pings every 20 ms: a longer silence is a ping not yet answered.
        longest = max(longest, ((until - last) * 1000 - 20, last))
    return longest


def fontconfig_file(run):
    """The machine's fontconfig configuration with the run's own cache folder put first: fontconfig
    writes the caches it makes into the first folder it may write, which for root is the machine's,
    where they would outlive the run (some 90 MB at 50,000 fonts) and serve the next program on the
    same folder, that should start from nothing. The machine's own caches are still read."""
    with open("/etc/fonts/fonts.conf") as f:
        text = f.read()
    cache = os.path.join(run, "fontconfig-cache")
    text = text.replace(">conf.d<", ">/etc/fonts/conf.d<")
    text = text.replace("<cachedir", "<cachedir>%s</cachedir>\n\t<cachedir" % cache, 1)
    path = os.path.join(run, "fonts.conf")
    with open(path, "w") as f:
        f.write(text)
    return path


def run_once(name, args, env, fonts, expected, region):
    """One first start: (list painted s, catalogue done s, {process: peak MB})."""
    home = env["HOME"]
    os.makedirs(os.path.join(home, ".local", "share"), exist_ok=True)
    os.rename(fonts, os.path.join(home, ".local", "share", "fonts"))
    processes, result = [], None
    watch_log = os.path.join(env["XDG_RUNTIME_DIR"], "mainwatch.log")
    try:
        blank = firstpaint.grab(env)
        start = time.monotonic()

        def spawn(command):
            p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 start_new_session=True)
            processes.append(p)
            return p

        if name == "lettrix":
            corvane = firstpaint.install_service(args.build, env)
            start = time.monotonic()
            builder = spawn([corvane])
            if not firstpaint.wait_for_service(env):
                raise RuntimeError("the service did not start")
            spawn([os.path.join(args.build, "proxy", "pellmor")])
            watched = dict(env, LD_PRELOAD=args.watch, MAINWATCH_LOG=watch_log, MAINWATCH_SECONDS=str(args.timeout))
            program = subprocess.Popen([os.path.join(args.build, "app", "lettrix")], env=watched,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            processes.append(program)
            catalogue = os.path.join(env["CORVANE_ROOT"], "programdata", "Orvendal Corvane", "data",
                                     "fonts.db3")
            sql = ("SELECT count(*) FROM resources WHERE file_path_id IN (SELECT id FROM resource_paths "
                   "WHERE path LIKE '%s/%%')" % os.path.join(home, ".local", "share", "fonts"))
        else:
            program = builder = spawn(["font-manager"])
            # Its last table filled: the languages each font covers.
            catalogue = os.path.join(env["XDG_CACHE_HOME"], "font-manager", "Orthography.sqlite")
            sql = ("SELECT count(DISTINCT filepath) FROM Orthography WHERE filepath LIKE '%s/%%'" %
                   os.path.join(home, ".local", "share", "fonts"))
        painted, done, last_work, last_cpu, peaks = None, None, None, None, {}
        while True:
            now = time.monotonic()
            if now - start > args.timeout:
                raise RuntimeError("%s: no finished catalogue within %d s" % (name, args.timeout))
            for p in processes:
                if p.poll() is not None:
                    raise RuntimeError("%s: %s ended with %s" % (name, p.args[0], p.returncode))
                peak = peak_rss_mb(p.pid)
                if peak:
                    peaks[os.path.basename(p.args[0])] = peak
            if name == "lettrix":
                proxy = os.path.join(args.build, "proxy", "pellmor")
                for pid in processes_of(proxy, home):
                    peak = peak_rss_mb(pid)
                    if peak and peak > peaks.get("pellmor", 0):
                        peaks["pellmor"] = peak
            if painted is None:
                frame = firstpaint.grab(env)
                if frame != blank and firstpaint.readable(frame, region, args.rows):
                    painted = now - start
            cpu = cpu_seconds(builder.pid)
            # Idle: under a tenth of a core since the last look.
            if last_cpu is None or cpu is None or cpu - last_cpu > 0.1 * args.poll:
                last_work = now
            last_cpu = cpu
            if done is None and now - last_work >= args.idle:
                count = count_rows(catalogue, sql)
                if count is not None and count >= expected:
                    done = last_work - start
            # A list painted after the catalogue is still waited for, a while.
            if done is not None and (painted is not None or now - start > done + args.paint_wait):
                result = (painted, done, peaks, longest_busy(watch_log, painted if painted is not None else now - start),
                          longest_busy(watch_log, now - start))
                break
            time.sleep(args.poll)
    finally:
        for p in reversed(processes):
            stop(p)
        os.rename(os.path.join(home, ".local", "share", "fonts"), fonts)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(firstpaint.REPO, "build"))
    parser.add_argument("--sizes", default="2000,10000,50000")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--idle", type=float, default=6.0)
    parser.add_argument("--poll", type=float, default=0.25)
    parser.add_argument("--rows", type=int, default=6)
    parser.add_argument("--timeout", type=float, default=900)
    parser.add_argument("--paint-wait", type=float, default=60)
    parser.add_argument("--programs", default="lettrix,font-manager")
    # The largest machine font copied (bytes): 50,000 copies of the machine's fonts up to 300 kB
    # take about 5.5 GB, and the service's vault as much again.
    parser.add_argument("--largest", type=int, default=300_000)
    parser.add_argument("--fontdir", default=None, help="where the made fonts are kept between runs")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    # The event loop's watchdog in lettrix: the longest stretch its main thread was busy before the
    # list was painted.
    args.watch = os.path.join(args.build, "bench", "firstpaint", "liblettrix_mainwatch.so")
    if not os.path.exists(args.watch):
        print("missing:", args.watch)
        return 1
    for tool in ("Xvfb", "font-manager"):
        if not shutil.which(tool):
            print("missing:", tool, "(apt-get install -y xvfb font-manager)")
            return 1
    top = tempfile.mkdtemp(prefix="corvane-scale-")
    display = firstpaint.free_display()
    framebuffer = os.path.join(top, "fb")
    os.makedirs(framebuffer)
    firstpaint.FRAMEBUFFER = os.path.join(framebuffer, "Xvfb_screen0")
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-fbdir",
                             framebuffer], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    base = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "CORVANE_LOG")}
    programs = args.programs.split(",")
    rows = []
    try:
        while not os.path.exists(firstpaint.FRAMEBUFFER):
            time.sleep(0.05)
        time.sleep(0.5)
        for size in [int(s) for s in args.sizes.split(",")]:
            fonts = os.path.join(os.path.abspath(args.fontdir) if args.fontdir else top, "fonts-%d" % size)
            if userfonts.count(fonts) != size:
                shutil.rmtree(fonts, ignore_errors=True)
                made = time.monotonic()
                userfonts.make(fonts, size, largest=args.largest)
                print("%d fonts made in %.0f s" % (size, time.monotonic() - made), flush=True)
            results = {name: [] for name in programs}
            for round_ in range(args.rounds):
                order = programs if round_ % 2 == 0 else list(reversed(programs))
                for name in order:
                    run = os.path.join(top, "run")
                    shutil.rmtree(run, ignore_errors=True)
                    home, runtime = os.path.join(run, "home"), os.path.join(run, "runtime")
                    os.makedirs(home)
                    os.makedirs(runtime, mode=0o700)
                    env = dict(base)
                    env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                               XDG_CACHE_HOME=os.path.join(home, ".cache"),
                               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_RUNTIME_DIR=runtime,
                               CORVANE_ROOT=os.path.join(run, "machine"), CORVANE_DESKTOP_FONTS="1",
                               NO_AT_BRIDGE="1", GDK_BACKEND="x11", FONTCONFIG_FILE=fontconfig_file(run))
                    painted, done, peaks, busy, busy_all = run_once(name, args, env, fonts, size,
                                                          firstpaint.LIST_REGIONS[name])
                    results[name].append((painted, done, peaks))
                    print("%6d %-13s painted %s  catalogue %.1f s  peak %s%s  (load %.1f)" % (
                        size, name, "%.1f s" % painted if painted is not None else "-", done,
                        " + ".join("%s %.0f MB" % kv for kv in sorted(peaks.items())),
                        "  longest busy %.0f ms at %.1f s before the list, %.0f ms at %.1f s in the run" % (
                            busy + busy_all) if busy else "", os.getloadavg()[0]),
                          flush=True)
            rows.append((size, results))
            if not args.fontdir:
                shutil.rmtree(fonts, ignore_errors=True)
        print()
        print("| user fonts | list painted: Font Manager / ours | first catalogue done: Font Manager / ours |"
              " peak RSS: Font Manager / ours (program + service + proxy) |")
        print("|---|---|---|---|")

        def span(values, unit="s"):
            values = [v for v in values if v is not None]
            if not values:
                return "-"
            return ("%.1f" % min(values) if min(values) == max(values) else
                    "%.1f–%.1f" % (min(values), max(values))) + " " + unit

        for size, results in rows:
            fm, ours = results.get("font-manager", []), results.get("lettrix", [])
            print("| {:,} | {} / {} | {} / {} | {} / {} + {} + {} |".format(
                size, span([r[0] for r in fm]), span([r[0] for r in ours]), span([r[1] for r in fm]),
                span([r[1] for r in ours]), span([r[2].get("font-manager") for r in fm], "MB"),
                span([r[2].get("lettrix") for r in ours], "MB"), span([r[2].get("corvane") for r in ours], "MB"),
                span([r[2].get("pellmor") for r in ours], "MB")))
        return 0
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
