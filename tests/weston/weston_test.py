#!/usr/bin/python3
"""The window toy on weston, a compositor that cannot hold the keys.

- weston's headless backend offers no seat: the toy ends with status 1 and
  says why (SDL's Wayland driver would crash in SDL_Init);
- weston's X11 backend on Xvfb offers a seat but no
  keyboard-shortcuts-inhibit protocol: the toy starts and says on standard
  error that weston's shortcuts act over it.

weston runs as an unprivileged account when the test runs as root. Without
weston or Xvfb the test is skipped (status 77), except in CI (CI=true).

usage: weston_test.py TOY_BINARY
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from compositor_test_support import account, unavailable, wait_until  # noqa: E402



class Weston:
    """weston with one backend, and the programs run as its account."""

    def __init__(self, directory, user, backend, extra_env=None):
        self.directory, self.user = directory, user
        self.runtime = os.path.join(directory, "runtime-" + backend)
        os.mkdir(self.runtime, 0o700)
        self.own(self.runtime)
        self.env = {"PATH": "/usr/bin:/bin", "HOME": directory, "XDG_RUNTIME_DIR": self.runtime}
        self.env.update(extra_env or {})
        self.log = os.path.join(directory, "weston-" + backend + ".log")
        self.process = self.run(["weston", "--backend=" + backend + "-backend.so", "--socket=wayland-test",
                                 "--idle-time=0"], self.log)
        self.ready = wait_until(lambda: os.path.exists(os.path.join(self.runtime, "wayland-test")), 15)

    def own(self, path):
        if self.user is not None:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def run(self, command, log, env=None):
        account = {} if self.user is None else dict(user=self.user.pw_uid, group=self.user.pw_gid, extra_groups=[])
        return subprocess.Popen(command, env=env or self.env, stdin=subprocess.DEVNULL, stdout=open(log, "wb"),
                                stderr=subprocess.STDOUT, start_new_session=True, **account)

    def toy(self, toy, log):
        return self.run([toy], log, env=dict(self.env, WAYLAND_DISPLAY="wayland-test"))

    def stop(self):
        stop(self.process)


def stop(process):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def read(path):
    with open(path, errors="replace") as file:
        return file.read()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    for program in ["weston", "Xvfb"]:
        if shutil.which(program) is None:
            unavailable(program + " is not installed: the weston test needs weston and xvfb")
    user = account("weston") if os.geteuid() == 0 else None
    directory = tempfile.mkdtemp(prefix="glyphpad-weston-")
    failures = []

    def check(condition, what):
        print(("ok      " if condition else "FAILED  ") + what, flush=True)
        if not condition:
            failures.append(what)

    try:
        os.chmod(directory, 0o755)
        toy = os.path.join(directory, "glyphpad-window")
        shutil.copy(sys.argv[1], toy)

        # Headless: no seat.
        weston = Weston(directory, user, "headless")
        check(weston.ready, "weston's headless backend starts")
        if weston.ready:
            log = os.path.join(directory, "toy-headless.log")
            process = weston.toy(toy, log)
            try:
                status = process.wait(10)
            except subprocess.TimeoutExpired:
                status = None
                stop(process)
            check(status == 1, "no seat: the toy ends with status 1 (status %s)" % status)
            check("offers no seat" in read(log), "no seat: standard error says why: " + read(log).strip())
        weston.stop()

        # X11 backend on Xvfb: a seat, no shortcuts inhibit protocol.
        # Xvfb picks a free display and writes its number; its clients need
        # no authorization (-ac), so that weston's account may connect.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                                 "-ac"], pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            display = ":" + numbers.readline().strip()
        weston = Weston(directory, user, "x11", {"DISPLAY": display})
        check(weston.ready, "weston's X11 backend starts")
        if weston.ready:
            log = os.path.join(directory, "toy-x11.log")
            process = weston.toy(toy, log)
            said = wait_until(lambda: "cannot hold its own shortcuts" in read(log), 10)
            check(said, "no shortcuts inhibit protocol: standard error says so: " + read(log).strip())
            check(process.poll() is None, "no shortcuts inhibit protocol: the toy plays all the same")
            stop(process)
        weston.stop()
        stop(xvfb)
    finally:
        shutil.rmtree(directory, ignore_errors=True)
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
