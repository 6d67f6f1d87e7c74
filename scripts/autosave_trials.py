#!/usr/bin/env python3
"""Typing-loss trials for docs/RELIABILITY.md.

Starts the test build of the program (build/release/tests/ui_autosave_program, the
application plus a typist that types through the tape view) in a private HOME,
types lines, ends it abnormally, starts it again and counts the lines that came back.

    scripts/autosave_trials.py [BUILD_DIR]
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/release"
PROGRAM = os.path.join(BUILD, "tests", "ui_autosave_program")


class Run:
    def __init__(self, home, args=(), lines=(), line_ms=0):
        env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen", SUMVELLE_NO_NETWORK="1",
                   XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
                   XDG_RUNTIME_DIR=home + "/runtime", SUMVELLE_TEST_TYPE="\n".join(lines),
                   SUMVELLE_TEST_LINE_MS=str(line_ms))
        self.p = subprocess.Popen([PROGRAM, *args], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        self.out = []
        self.typed_at = {}
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            line = line.rstrip("\n")
            self.out.append(line)
            if line.startswith("typed "):
                self.typed_at[int(line.split()[1])] = time.monotonic()

    def wait_for(self, text, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if text in self.out:
                return True
            time.sleep(0.01)
        return False

    def docs(self):
        return [l.split("\t") for l in self.out if l.startswith("doc\t")]


def survivors(home, lines, path=None):
    r = Run(home)
    r.wait_for("ready")
    found = 0
    offered = any(l.startswith("box ") and (path or "") in l for l in r.out)
    for d in r.docs():
        if (path is None and d[1] == "1") or (path is not None and d[3] == path):
            found = sum(1 for l in lines if l in d[4])
    r.p.kill()
    r.p.wait()
    return found, offered


def trial(label, after, how=signal.SIGKILL, named=False, line_ms=0, count=12):
    home = tempfile.mkdtemp(prefix="sumvelle-trial-")
    os.makedirs(home + "/runtime", mode=0o700)
    lines = [f"note {i:02d}" for i in range(1, count + 1)]
    path = None
    args = []
    if named:
        path = home + "/named.smvl"
        with open(path, "w") as f:
            f.write("+1\n")
        args = [path]
    r = Run(home, args, lines, line_ms)
    r.wait_for("ready")
    start = time.monotonic()
    if line_ms == 0:
        r.wait_for(f"typed {count}")
        start = r.typed_at[count]
    time.sleep(max(0, start + after - time.monotonic()))
    typed = len(r.typed_at)
    t0 = time.monotonic()
    r.p.send_signal(how)
    r.p.wait()
    ended = time.monotonic() - t0
    found, offered = survivors(home, lines[:typed], path)
    shutil.rmtree(home, ignore_errors=True)
    print(f"{label:44s} typed {typed:2d}  survived {found:2d}  offered {'yes' if offered else 'no ':3s}"
          f"  ended in {ended:.2f} s")


def pause_to_disk(repeats=5):
    """Seconds from the last key of a burst to the Scratchpad file holding it."""
    delays = []
    for _ in range(repeats):
        home = tempfile.mkdtemp(prefix="sumvelle-trial-")
        os.makedirs(home + "/runtime", mode=0o700)
        lines = [f"note {i:02d}" for i in range(1, 13)]
        r = Run(home, (), lines)
        r.wait_for("typed 12")
        pad = home + "/.qttest/share/QOR Software GmbH/Sumvelle/Scratchpad.smvl"
        while True:
            try:
                with open(pad, encoding="utf-8", errors="replace") as f:
                    if "note 12" in f.read():
                        break
            except OSError:
                pass
            time.sleep(0.005)
        delays.append(time.monotonic() - r.typed_at[12])
        r.p.kill()
        r.p.wait()
        shutil.rmtree(home, ignore_errors=True)
    print("pause to disk: " + ", ".join(f"{d:.2f} s" for d in delays))


if __name__ == "__main__":
    pause_to_disk()
    for after in (0.2, 5, 35, 90):
        trial(f"Scratchpad, kill -9 {after} s after typing", after)
    for after in (0.2, 35):
        trial(f"named document, kill -9 {after} s after", after, named=True)
    for name, sig in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP), ("SIGINT", signal.SIGINT)):
        trial(f"Scratchpad, {name} 0.2 s after typing", 0.2, sig)
        trial(f"named document, {name} 0.2 s after", 0.2, sig, named=True)
    # Typing goes on (one line a second) when the program is killed.
    for after in (7, 15, 23):
        trial(f"typing 1 line/s, kill -9 at {after} s", after, line_ms=1000, count=40)
