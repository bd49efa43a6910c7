#!/usr/bin/python3
"""scripts/run twice in a row on one machine root (Xvfb): the second start works exactly as the first,
a service that died and left its status file behind is started again, the program opens on the
machine's fonts with every one of them active, a release run prints no log chatter, and lettrix
restarting itself keeps the service and the proxy.

Usage: run_twice_test.py <build folder>. Exits 77 (skipped) without xvfb-run.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_test  # noqa: E402  (shares the process lookup)

REPO = run_test.REPO
BUILD = os.path.abspath(sys.argv[1])
for name, relative in {"corvane": "service/corvane/corvane", "pellmor": "proxy/pellmor", "lettrix": "app/lettrix"}.items():
    run_test.PROGRAMS[name] = os.path.join(BUILD, relative)

LOG_LINE = re.compile(r"^\d\d:\d\d:\d\d\.\d{3} \[", re.M)
STATISTICS = re.compile(r"Statistics: (\d+) fonts, (\d+) active")


def fail(message, text=""):
    print("FAILED:", message)
    print(text[-6000:])
    sys.exit(1)


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def window_shown(root):
    folder = os.path.join(root, "run", "messages")
    return os.path.isdir(folder) and any(n.startswith("TMainFormLettrix") for n in os.listdir(folder))


def start(root, env, log):
    with open(log, "w") as out:
        return subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(REPO, "scripts", "run")],
                                stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)


def one_run(root, env, log, logging, restart=False):
    run = start(root, env, log)
    try:
        if not run_test.wait_for(lambda: window_shown(root) or run.poll() is not None, 120):
            fail("lettrix did not show its main window", read(log))
        if run.poll() is not None:
            fail("scripts/run ended early with %d" % run.returncode, read(log))
        if not run_test.wait_for(lambda: len(run_test.processes_of_root(root)) == 3, 30):
            fail("not all three programs run: %s" % sorted(run_test.processes_of_root(root)), read(log))
        if logging:
            # The status bar's figures once the machine's fonts are catalogued: all of them active.
            def all_active():
                counts = [tuple(map(int, m)) for m in STATISTICS.findall(read(log))]
                return counts and counts[-1][0] > 0 and counts[-1][0] == counts[-1][1]
            if not run_test.wait_for(all_active, 120):
                fail("the machine's fonts are not all active", read(log))
        else:
            time.sleep(6)  # more than one proxy monitor period
        first = run_test.processes_of_root(root)["lettrix"]
        if restart:
            # lettrix restarting itself, as its lost-connection box does: the old process ends and a
            # new one of its own session takes over; the service and the proxy stay for it.
            with open("/proc/%d/environ" % first, "rb") as f:
                environ = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
            os.kill(first, signal.SIGTERM)
            run_test.wait_for(lambda: run_test.processes_of_root(root).get("lettrix") != first, 30)
            restarted = subprocess.Popen([run_test.PROGRAMS["lettrix"]], env={k.decode(): v.decode() for k, v in environ.items()},
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
            if not run_test.wait_for(lambda: window_shown(root) and "lettrix" in run_test.processes_of_root(root), 60):
                fail("the restarted lettrix did not come up", read(log))
            time.sleep(7)
            running = run_test.processes_of_root(root)
            if sorted(running) != ["corvane", "lettrix", "pellmor"] or run.poll() is not None:
                fail("after lettrix restarted, running: %s" % sorted(running), read(log))
            first = running["lettrix"]
        os.kill(first, signal.SIGTERM)
        if restart:
            restarted.wait(60)
        try:
            run.wait(60)
        except subprocess.TimeoutExpired:
            fail("scripts/run did not end after lettrix closed", read(log))
        text = read(log)
        if run.returncode != 0:
            fail("scripts/run ended with %d" % run.returncode, text)
        for wrong in ("No such file or directory", "already exists", "Timer event triggering" if not logging else None):
            if wrong and wrong in text:
                fail("the run printed %r" % wrong, text)
        if not logging and LOG_LINE.search(text):
            fail("a release run printed log lines", text)
        if not run_test.wait_for(lambda: not run_test.processes_of_root(root), 30):
            fail("still running after lettrix closed: %s" % run_test.processes_of_root(root), text)
        return text
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()


def main():
    if not shutil.which("xvfb-run"):
        print("xvfb-run is missing")
        return 77
    root = tempfile.mkdtemp(prefix="corvane-run-twice-")
    env = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM", "CORVANE_LOG", "XDG_DATA_HOME"):
        env.pop(name, None)
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    # The machine's fonts as a user's desktop has them; the include and caches stay in this root.
    env.update(CORVANE_ROOT=os.path.join(root, "machine"), CORVANE_RUN_BUILD=BUILD, CORVANE_DESKTOP_FONTS="1",
               HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_RUNTIME_DIR=runtime)
    machine = env["CORVANE_ROOT"]
    try:
        one_run(machine, env, os.path.join(root, "first.log"), logging=False)
        status = os.path.join(machine, "services", "VQkdx.status")
        if not os.path.exists(status):
            fail("the service left no status file")
        # A service that died without a word: its status still says running, with a pid that is gone.
        dead = subprocess.Popen(["true"])
        dead.wait()
        with open(status, "w") as f:
            f.write("4 %d\n" % dead.pid)
        text = one_run(machine, dict(env, CORVANE_LOG="1"), os.path.join(root, "second.log"), logging=True,
                       restart=True)
        print("second run:", STATISTICS.findall(text)[-1])
        return 0
    finally:
        for pid in run_test.processes_of_root(machine).values():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
