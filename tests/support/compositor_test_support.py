"""What the compositor tests (GNOME Shell, weston) share: the unprivileged
account a compositor runs as when the test runs as root, waiting for a
condition, and how a test says that it cannot run (skipped with status 77,
a failure in CI)."""

import os
import pwd
import subprocess
import sys
import time

ACCOUNT = "glyphpad-test"
SKIP = 77


def unavailable(why):
    print(why, flush=True)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIP)


def account(what):
    """The account to run `what` as, made when it is not there yet."""
    try:
        return pwd.getpwnam(ACCOUNT)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", ACCOUNT], check=False)
        try:
            return pwd.getpwnam(ACCOUNT)
        except KeyError:
            unavailable("no unprivileged account to run " + what + " as: useradd " + ACCOUNT + " failed")


def wait_until(condition, timeout, step=0.05):
    """The condition's last value: true once it held, false at the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)
