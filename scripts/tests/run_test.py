#!/usr/bin/python3
"""scripts/run with a display (Xvfb) on a temporary machine root: it brings up the service, the
proxy and the desktop program, and when the desktop program closes, the other two stop as well.

Ended as a session's end ends it (SIGTERM, SIGHUP, the X server taken away first), nothing is left for the
next start to report as an error. Usage: run_test.py <build folder>. Exits 77 (skipped) without
xvfb-run.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.abspath(sys.argv[1])
PROGRAMS = {
    "corvane": os.path.join(BUILD, "service", "corvane", "corvane"),
    "pellmor": os.path.join(BUILD, "proxy", "pellmor"),
    "lettrix": os.path.join(BUILD, "app", "lettrix"),
}


def fail(message, log=None):
    print("FAILED:", message)
    if log and os.path.exists(log):
        with open(log, errors="replace") as f:
            print(f.read()[-6000:])
    sys.exit(1)


def processes_of_root(root):
    """Program name -> pid of the system's programs running on this machine root."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state == "Z" or ("CORVANE_ROOT=" + root).encode() not in environ:
            continue
        for name, path in PROGRAMS.items():
            if exe == path:
                found[name] = int(entry)
    return found


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


def session_xvfb(session):
    """The pid of the X server xvfb-run started in this session, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.basename(os.readlink("/proc/%s/exe" % entry)) == "Xvfb" and os.getsid(int(entry)) == session:
                return int(entry)
        except OSError:
            continue
    return None


def left_reports(root):
    return [os.path.join(folder, name) for folder, _, names in os.walk(root) for name in names
            if name.endswith(".dat") and not os.path.exists(os.path.join(folder, name[:-4] + ".prd"))]


def run_case(ending):
    """One run ended as a session's end ends it: "term" sends SIGTERM to lettrix, "hup" SIGHUP (the
    terminal it was started from hung up), "display" takes the X server away first, as a logout
    does, and then sends SIGTERM to whatever still runs."""
    display_gone = ending == "display"
    root = tempfile.mkdtemp(prefix="corvane-run-")
    log = os.path.join(root, "run.log")
    env = dict(os.environ)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("DISPLAY", None)
    env.pop("QT_QPA_PLATFORM", None)
    env.update(CORVANE_ROOT=root, CORVANE_RUN_BUILD=BUILD, CORVANE_DESKTOP_FONTS="0", CORVANE_LOG="1")
    with open(log, "w") as out:
        run = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", os.path.join(REPO, "scripts", "run")],
                               stdout=out, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    try:
        def says(text):
            with open(log, errors="replace") as f:
                return text in f.read()

        if not wait_for(lambda: says("Main window shown") or run.poll() is not None, 120):
            fail("lettrix did not show its main window", log)
        if run.poll() is not None:
            fail("scripts/run ended early with %d" % run.returncode, log)
        if not wait_for(lambda: len(processes_of_root(root)) == 3, 30):
            fail("not all three programs run on the root: %s" % sorted(processes_of_root(root)), log)
        running = processes_of_root(root)
        print("running:", running)

        if display_gone:
            xvfb = session_xvfb(run.pid)
            if xvfb is None:
                fail("no X server found for the run", log)
            os.kill(xvfb, signal.SIGTERM)
            time.sleep(0.5)
            for name in ("lettrix", "pellmor", "corvane"):
                if name in processes_of_root(root):
                    os.kill(running[name], signal.SIGTERM)
        else:
            # Closing the desktop program (as the session's end does) ends the run and what it started.
            os.kill(running["lettrix"], signal.SIGHUP if ending == "hup" else signal.SIGTERM)
        try:
            run.wait(60)
        except subprocess.TimeoutExpired:
            fail("scripts/run did not end after lettrix closed", log)
        if not display_gone:
            if run.returncode != 0:
                fail("scripts/run ended with %d" % run.returncode, log)
            if not says("[Lettrix] End of program."):
                fail("lettrix did not end normally", log)
        if not wait_for(lambda: not processes_of_root(root), 30):
            fail("still running after lettrix closed: %s" % processes_of_root(root), log)
        print("all three stopped")
        # A session's end is no failure: nothing is left for the next start to report.
        reports = left_reports(root)
        if reports:
            with open(reports[0], "rb") as f:
                print(f.read().decode("utf-16", errors="replace")[:3000])
            fail("ending the session (%s) left error reports: %s" % (ending, reports), log)
        return 0
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
        for pid in processes_of_root(root).values():
            os.kill(pid, signal.SIGKILL)
        shutil.rmtree(root, ignore_errors=True)


def main():
    if not shutil.which("xvfb-run"):
        print("xvfb-run is missing")
        return 77
    for ending in ("term", "hup", "display"):
        print("case:", ending)
        run_case(ending)
    return 0


if __name__ == "__main__":
    sys.exit(main())
