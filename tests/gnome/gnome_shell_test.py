#!/usr/bin/python3
"""The window toy under a real GNOME Shell on Wayland.

gnome-shell --headless --wayland --virtual-monitor 1280x720 runs under
dbus-run-session as an unprivileged account with a fresh HOME, beside a
private, empty system bus. The toy's desktop entry is in the account's
applications folder before the shell starts (written by tools/desktop_entry.sh,
as tools/play.sh does), so that GNOME matches the toy's window with it and keeps its answer in the permission store. Keys come
through mutter's RemoteDesktop interface (evdev codes), the state of the
desktop through org.gnome.Shell.Eval and the pixels through
org.gnome.Shell.Screenshot, with unsafe mode turned on by a test extension.
The screenshots of the toy's window are checked pixel for pixel against the
pictures built from the glyph table, by SCREEN_CHECK (glyphpad-screen-check).

Every shortcut checked here is first shown to act without the toy. Without
gnome-shell the test is skipped (status 77), except in CI (CI=true).

usage: gnome_shell_test.py TOY_BINARY SCREEN_CHECK
"""

import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The shared helpers: beside this file in the copy that the GNOME test runs
# from, in tests/support in the repository.
sys.path[:0] = [os.path.dirname(os.path.abspath(__file__)),
                os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support")]
from compositor_test_support import account, unavailable, wait_until  # noqa: E402

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOY_CLASS = "glyphpad-window"

# The desktop's shortcuts, each with a change of state that shows it acted.
# Alt+F4 is only shown to act without the toy: the toy ignores a close
# request, so with the toy it shows nothing either way.
SHORTCUTS = ["super", "super+tab", "alt+tab", "alt+f2", "alt+f4", "super+h", "super+pagedown",
             "ctrl+alt+right", "print", "alt+space"]
WITH_TOY = [c for c in SHORTCUTS if c != "alt+f4"]
# What the held shortcuts paint, as glyph codes: Alt+F2 is the PC's
# extended 105, glyph 225; Alt+Space is a space. The others paint nothing.
PAINTS = {"alt+f2": b"\xe1", "alt+space": b" "}
# Over GNOME's dialog: its screenshot UI opens over its own modal dialogs
# (Print acts there, with the toy or without), and Space presses the dialog's
# focused button, as Enter does.
OVER_DIALOG = [c for c in WITH_TOY if c not in ("print", "alt+space")]

EVDEV = dict(esc=1, a=30, z=44, shift=42, tab=15, enter=28, ctrl=29, alt=56, space=57, f2=60, f4=62, h=35,
             right=106, pagedown=109, print=99, pause=119, super=125)


# --- as root: the account, and the toy where it may run it ---

def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--in":
        return GnomeTest(sys.argv[2]).run()
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    for program in ["gnome-shell", "dbus-run-session", "dbus-daemon", "weston-simple-shm"]:
        if shutil.which(program) is None:
            unavailable(program + " is not installed: the GNOME tests need gnome-shell, dbus and weston")
    if not os.path.exists("/usr/libexec/xdg-permission-store"):
        unavailable("xdg-permission-store (xdg-desktop-portal) is not installed: GNOME stores no answer without it")
    directory = tempfile.mkdtemp(prefix="glyphpad-gnome-")
    try:
        os.chmod(directory, 0o755)
        toy = os.path.join(directory, "glyphpad-window")
        shutil.copy(sys.argv[1], toy)
        shutil.copy(sys.argv[2], os.path.join(directory, "glyphpad-screen-check"))
        # The account may not see the repository: the test runs from a copy.
        shutil.copy(os.path.abspath(__file__), os.path.join(directory, "gnome_shell_test.py"))
        shutil.copy(sys.modules["compositor_test_support"].__file__, directory)
        # The desktop entry tools/play.sh writes for a toy of the build tree
        # (none is installed for the system here).
        subprocess.run([os.path.join(REPOSITORY, "tools/desktop_entry.sh"), toy], check=True,
                       env={"PATH": "/usr/bin:/bin", "HOME": os.path.join(directory, "home"),
                            "XDG_DATA_DIRS": os.path.join(directory, "no_system_entries")})
        command = [sys.executable, os.path.join(directory, "gnome_shell_test.py"), "--in", directory]
        if os.geteuid() == 0:
            user = account("gnome-shell")
            for root, directories, files in os.walk(directory):
                for name in [root] + [os.path.join(root, n) for n in directories + files]:
                    os.chown(name, user.pw_uid, user.pw_gid)
            return subprocess.run(command, user=user.pw_uid, group=user.pw_gid, extra_groups=[]).returncode
        return subprocess.run(command).returncode
    finally:
        shutil.rmtree(directory, ignore_errors=True)


# --- as the account ---

SYSTEM_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>system</type><listen>unix:path={path}</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/><allow user="*"/></policy></busconfig>
"""

EXTENSION_METADATA = """{"uuid": "unsafe@glyphpad.test", "name": "Unsafe mode",
 "description": "Lets the tests call Eval and Screenshot", "shell-version": ["43", "44", "45"]}
"""
EXTENSION = """function init() {}
function enable() { global.context.unsafe_mode = true; }
function disable() { global.context.unsafe_mode = false; }
"""

SESSION = """#!/bin/sh
gsettings set org.gnome.shell enabled-extensions "['unsafe@glyphpad.test']"
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
printf '%s\\n' "$DBUS_SESSION_BUS_ADDRESS" > "$1.new" && mv "$1.new" "$1"
exec gnome-shell --headless --wayland --virtual-monitor 1280x720
"""

# The state that the shortcuts change.
SNAPSHOT = r"""(() => { const f = global.display.focus_window;
 const windows = global.get_window_actors().map(a => a.meta_window);
 return JSON.stringify({overview: Main.overview.visible, modal: Main.modalCount, focus: f ? f.get_id() : 0,
   minimized: windows.filter(w => w.minimized).length, workspace: global.workspace_manager.get_active_workspace_index(),
   windows: windows.length}); })()"""
FOCUS_CLASS = "global.display.focus_window ? global.display.focus_window.get_wm_class() : ''"
# The texts of the modal dialogs that are open: not those that fade in (they
# take no key yet) or out as they close.
DIALOG_TEXTS = r"""(() => { const texts = []; const State = imports.ui.modalDialog.State;
 const walk = a => { if (a.text) texts.push(a.text); a.get_children().forEach(walk); };
 Main.layoutManager.modalDialogGroup.get_children()
   .filter(c => c.visible && c.state === State.OPENED).forEach(walk);
 return JSON.stringify(texts); })()"""
# The toy's one window: where it is, and the monitor it is on.
TOY_AREA = r"""(() => { const toy = global.get_window_actors().map(a => a.meta_window)
   .filter(w => w.get_wm_class() == 'glyphpad-window');
 if (toy.length != 1) return JSON.stringify(null);
 const r = toy[0].get_frame_rect(), m = global.display.get_monitor_geometry(toy[0].get_monitor());
 return JSON.stringify({x: r.x, y: r.y, width: r.width, height: r.height, fullscreen: toy[0].is_fullscreen(),
   monitor: [m.x, m.y, m.width, m.height], scale: global.display.get_monitor_scale(toy[0].get_monitor())}); })()"""
TOY_WINDOWS = ("global.get_window_actors().filter(a => a.meta_window.get_wm_class() == 'glyphpad-window')"
               ".length")
# Back to the first workspace, the overview hidden, every window shown, the
# toy (or else the first window) focused.
RESET = r"""(() => { Main.overview.hide();
 global.workspace_manager.get_workspace_by_index(0).activate(global.get_current_time());
 const windows = global.get_window_actors().map(a => a.meta_window).filter(w => w.get_wm_class() != 'Gnome-shell');
 windows.forEach(w => w.unminimize());
 const toy = windows.filter(w => w.get_wm_class() == 'glyphpad-window');
 const first = toy.length ? toy[0] : windows[0]; if (first) first.activate(global.get_current_time());
 return 'ok'; })()"""

STORE = ("org.freedesktop.impl.portal.PermissionStore", "/org/freedesktop/impl/portal/PermissionStore",
         "org.freedesktop.impl.portal.PermissionStore")


class GnomeTest:
    def __init__(self, directory):
        self.directory = directory
        self.processes = []
        self.failures = []
        self.table = {}

    def path(self, *parts):
        return os.path.join(self.directory, *parts)

    def start(self, command, log, env=None, **kwargs):
        out = open(self.path(log), "wb")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                   env=env if env is not None else self.client_env, start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()

    # -- the session --

    def set_up(self):
        home = self.path("home")
        runtime = self.path("runtime")
        extension = os.path.join(home, ".local/share/gnome-shell/extensions/unsafe@glyphpad.test")
        os.makedirs(extension)
        os.makedirs(runtime, mode=0o700)
        os.chmod(runtime, 0o700)
        write(os.path.join(extension, "metadata.json"), EXTENSION_METADATA)
        write(os.path.join(extension, "extension.js"), EXTENSION)
        write(self.path("session.sh"), SESSION)
        system_bus = self.path("system_bus")
        write(self.path("system.conf"), SYSTEM_BUS.format(path=system_bus))
        base = {"HOME": home, "XDG_RUNTIME_DIR": runtime, "PATH": "/usr/local/bin:/usr/bin:/bin",
                "USER": pwd.getpwuid(os.getuid()).pw_name, "LANG": "C.UTF-8", "XDG_SESSION_TYPE": "wayland"}
        self.start(["dbus-daemon", "--nofork", "--config-file=" + self.path("system.conf")], "system_bus.log", env=base)
        if not wait_until(lambda: os.path.exists(system_bus), 10):
            return "the private system bus did not start"
        shell_env = dict(base, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + system_bus)
        address_file = self.path("session_bus")
        self.shell = self.start(["dbus-run-session", "--", "sh", self.path("session.sh"), address_file],
                                "gnome-shell.log", env=shell_env)
        if not wait_until(lambda: os.path.exists(address_file) or self.shell.poll() is not None, 30):
            return "gnome-shell's session bus did not start"
        from gi.repository import Gio
        address = read(address_file).strip()
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        if not wait_until(lambda: self.eval_ok("global.context.unsafe_mode") == "true", 40, 0.25):
            return "gnome-shell did not come up with unsafe mode on; its log:\n" + read(self.path("gnome-shell.log"))[-3000:]
        sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-") and "." not in n]
        if not sockets:
            return "gnome-shell made no Wayland socket"
        self.client_env = dict(base, WAYLAND_DISPLAY=sockets[0], DBUS_SESSION_BUS_ADDRESS=address)
        self.eval("Main.overview.hide()")
        wait_until(lambda: self.eval("Main.overview.visible") == "false", 10)
        session = self.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                            "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        self.keys = session
        self.call("org.gnome.Mutter.RemoteDesktop", session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
        return None

    def call(self, name, path, interface, method, signature=None, arguments=None):
        from gi.repository import GLib
        parameters = GLib.Variant(signature, arguments) if signature else None
        reply = self.bus.call_sync(name, path, interface, method, parameters, None, 0, 5000, None)
        return reply.unpack() if reply is not None else None

    def eval_ok(self, script):
        try:
            return self.eval(script)
        except Exception:  # the shell is not there yet
            return None

    def eval(self, script):
        ok, result = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval", "(s)", (script,))
        if not ok:
            raise RuntimeError("Eval failed: " + result)
        return result

    def snapshot(self):
        return json.loads(json.loads(self.eval(SNAPSHOT)))

    def dialog_texts(self):
        return json.loads(json.loads(self.eval(DIALOG_TEXTS)))

    def dialog_up(self):
        return "Allow inhibiting shortcuts" in self.dialog_texts()

    def focus_class(self):
        return json.loads(self.eval(FOCUS_CLASS))

    def key(self, name, down):
        self.call("org.gnome.Mutter.RemoteDesktop", self.keys, "org.gnome.Mutter.RemoteDesktop.Session",
                  "NotifyKeyboardKeycode", "(ub)", (EVDEV[name], down))

    def chord(self, chord):
        names = chord.split("+")
        for name in names:
            self.key(name, True)
            time.sleep(0.03)
        for name in reversed(names):
            self.key(name, False)
            time.sleep(0.03)

    def stored(self):
        try:
            permissions, _ = self.call(*STORE, "Lookup", "(ss)", ("gnome", "shortcuts-inhibitor"))
        except Exception:
            return None
        answer = permissions.get("glyphpad.desktop")
        return answer[0] if answer else None

    # -- the checks --

    def check(self, condition, what):
        print(("ok      " if condition else "FAILED  ") + what, flush=True)
        if not condition:
            self.failures.append(what)
        return condition

    def reset(self):
        self.eval(RESET)
        time.sleep(0.3)

    def acted(self, chord, before_chord=None):
        """What the shortcut changed: nothing when it was held."""
        self.reset()
        if before_chord:
            self.chord(before_chord)
            time.sleep(0.5)
        before = self.snapshot()
        self.chord(chord)
        time.sleep(0.6)
        after = self.snapshot()
        changed = {k: (before[k], after[k]) for k in before if before[k] != after[k]}
        if changed.get("modal") and not self.dialog_up():
            self.chord("esc")  # a run dialog, the screenshot UI, a window menu
            time.sleep(0.3)
        return changed

    def shortcuts(self, column, chords, expect_held, before_chord=None):
        for chord in chords:
            changed = self.acted(chord, before_chord)
            self.table.setdefault(chord, {})[column] = "held" if not changed else "acts"
            self.check(not changed if expect_held else bool(changed),
                       "%s: %s %s%s" % (column, chord, "held" if expect_held else "acts",
                                        "" if bool(changed) != expect_held else " (changed: %s)" % changed))
        self.reset()

    def start_toy(self, name):
        log = name + ".log"
        toy = self.start([self.path("glyphpad-window")], log)
        toy.log = self.path(log)
        return toy

    def end_toy(self, toy, what, keys=b""):
        """Ctrl+Pause writes the stop's report over the legend and the glyphs
        of `keys` (what was typed since the start); then a key ends the toy."""
        self.reset()
        self.chord("ctrl+pause")
        shown, output = self.shows(["stop", keys] if keys else ["stop"])
        self.check(shown, what + ": Ctrl+Pause writes \"*Break*\" and the prompt below it, exactly, "
                   + ("on rows 10 and 11 below the legend" if not keys else "over the glyphs typed") + report(output))
        self.chord("a")
        try:
            status = toy.wait(5)
        except subprocess.TimeoutExpired:
            status = None
            os.killpg(toy.pid, signal.SIGKILL)
            toy.wait()
        self.check(status == 0, what + ": Ctrl+Pause and a key end the toy with status 0 (status %s)" % status)

    def top_left(self, name, count):
        """`count` of the screenshot of the top left of the screen (the
        legend's place), or -1 without one."""
        file = self.path(name + ".png")
        ok, _ = self.call("org.gnome.Shell", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                          "ScreenshotArea", "(iiiibs)", (0, 0, 400, 320, False, file))
        return count(file) if ok else -1

    def toy_area(self):
        return json.loads(json.loads(self.eval(TOY_AREA)))

    def toy_shot(self, name):
        """A screenshot of the toy's window as a binary PPM, or None."""
        area = self.toy_area()
        if not area:
            return None
        png, ppm = self.path(name + ".png"), self.path(name + ".ppm")
        ok, _ = self.call("org.gnome.Shell", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                          "ScreenshotArea", "(iiiibs)",
                          (area["x"], area["y"], area["width"], area["height"], False, png))
        if not ok:
            return None
        write_ppm(png, ppm)
        return ppm

    def shows(self, expected, timeout=5):
        """Polls the toy's screenshots until glyphpad-screen-check finds one
        exactly the picture of `expected` (its arguments after the file):
        whether it did, and what it said of the last."""
        output = "no screenshot of the toy's window"
        deadline = time.monotonic() + timeout
        while True:
            shot = self.toy_shot("shot")
            if shot:
                checked = subprocess.run([self.path("glyphpad-screen-check"), shot] + expected,
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                output = checked.stdout
                if checked.returncode == 0:
                    return True, output
            if time.monotonic() >= deadline:
                return False, output
            time.sleep(0.1)

    def shows_legend(self, what, keys=""):
        shown, output = self.shows(["legend", keys] if keys else ["legend"])
        self.check(shown, what + ": the toy's window shows exactly the legend" +
                   (" and %s in slots 0 on" % keys.decode("cp437") if keys else "") + report(output))

    def fills_the_monitor(self, what):
        area = self.toy_area()
        self.check(area is not None and area["fullscreen"] and area["scale"] == 1
                   and [area["x"], area["y"], area["width"], area["height"]] == area["monitor"],
                   what + ": the toy's one window is full screen on its monitor, scale 1 (%s)" % area)

    def letters_paint(self):
        """Typed letters paint big in the slots, pixel for pixel."""
        self.reset()
        self.chord("a")
        self.shows_legend("after Allow, a", b"a")
        self.chord("shift+z")
        self.shows_legend("after Allow, a and Z", b"aZ")

    def run(self):
        try:
            why_not = self.set_up()
            if why_not:
                self.stop_all()
                unavailable("GNOME Shell could not be started: " + why_not)
            self.scenarios()
        finally:
            self.stop_all()
        self.print_table()
        if self.failures:
            print("%d checks failed" % len(self.failures))
            return 1
        return 0

    def scenarios(self):
        # Without the toy every shortcut acts (two windows for the switchers).
        self.start(["weston-simple-shm"], "window_1.log")
        self.start(["weston-simple-shm"], "window_2.log")
        wait_until(lambda: self.snapshot()["windows"] >= 3, 10)
        self.shortcuts("without the toy", SHORTCUTS, expect_held=False)
        self.start(["weston-simple-shm"], "window_3.log")  # the one Alt+F4 closed

        # First start: GNOME's dialog; Enter allows.
        toy = self.start_toy("first_start")
        self.check(wait_until(self.dialog_up, 10), "first start: GNOME's dialog \"Allow inhibiting shortcuts\"")
        self.check(any("GlyphPad" in t for t in self.dialog_texts()), "first start: the dialog names GlyphPad")
        lit = self.top_left("first_dialog", lit_pixels)
        self.check(lit > 0, "first start: the legend shows, dimmed, under the dialog (%d pixels lit)" % lit)
        self.chord("enter")
        self.check(wait_until(lambda: self.stored() == "GRANTED", 5), "after Allow: the store holds GRANTED")
        self.check(wait_until(lambda: self.focus_class() == TOY_CLASS, 5), "after Allow: the toy has the focus")
        self.fills_the_monitor("after Allow")
        self.shows_legend("after Allow")
        self.letters_paint()
        self.shortcuts("after Allow", WITH_TOY, expect_held=True)
        self.shortcuts("0.5 s after Super+Escape", WITH_TOY, expect_held=True, before_chord="super+esc")
        # a and Z, then what the held shortcuts painted, twice.
        painted = b"".join(PAINTS.get(chord, b"") for chord in WITH_TOY)
        self.end_toy(toy, "first start", keys=b"aZ" + 2 * painted)

        # Second start: no dialog, held from the stored answer.
        toy = self.start_toy("second_start")
        wait_until(lambda: self.focus_class() == TOY_CLASS, 10)
        time.sleep(1.5)
        self.check(not self.dialog_up(), "second start: no dialog")
        self.shows_legend("second start")
        # Idle, with the stored Allow, the toy's SDL thread sleeps: the
        # store's news and Super+Escape each wake it when they come.
        wakes = idle_wakes(toy.pid, 3)
        self.check(wakes is not None and wakes <= 2,
                   "second start: the toy's SDL thread woke %s times in 3 s of idle" % wakes)
        self.shortcuts("second start", ["super", "alt+tab", "super+h"], expect_held=True)
        self.end_toy(toy, "second start")

        # Deny with Escape: the toy clears it and GNOME asks again.
        self.call(*STORE, "DeletePermission", "(sss)", ("gnome", "shortcuts-inhibitor", "glyphpad.desktop"))
        toy = self.start_toy("deny")
        self.check(wait_until(self.dialog_up, 10), "before Deny: GNOME's dialog")
        self.chord("esc")
        self.check(wait_until(lambda: "Deny cleared" in read(toy.log), 5),
                   "after Deny: the toy says on standard error that it cleared the Deny and asks again")
        # GNOME asks again in the toy's new window: one window, the dialog up.
        self.check(wait_until(lambda: self.eval(TOY_WINDOWS) == "1" and self.dialog_up(), 5),
                   "after Deny: the dialog is back")
        self.check(self.stored() is None, "after Deny: the store holds no answer for the toy")
        lit = self.top_left("dialog_after_deny", lit_pixels)
        self.check(lit == 0, "after Deny: the toy's window is black under the dialog (%d pixels lit)" % lit)
        for chord in OVER_DIALOG:
            before = self.snapshot()
            self.chord(chord)
            time.sleep(0.6)
            after = self.snapshot()
            changed = {k: (before[k], after[k]) for k in before if before[k] != after[k]}
            self.table.setdefault(chord, {})["dialog up again after Deny"] = "held" if not changed else "acts"
            self.check(not changed, "dialog up again after Deny: %s held%s" % (chord, " (%s)" % changed if changed else ""))
        self.check(self.dialog_up(), "after Deny: the dialog is still up after the shortcuts")
        self.chord("enter")
        self.check(wait_until(lambda: self.stored() == "GRANTED", 5), "Allow after a Deny: the store holds GRANTED")
        self.shows_legend("Allow after a Deny")
        self.end_toy(toy, "after a Deny")

        # A start after a stored Deny: the dialog again.
        self.call(*STORE, "SetPermission", "(sbssas)",
                  ("gnome", True, "shortcuts-inhibitor", "glyphpad.desktop", ["DENIED"]))
        toy = self.start_toy("stored_deny")
        # The toy clears the Deny and asks again in a new window: Enter goes
        # to the dialog once the old window is gone.
        self.check(wait_until(lambda: "Deny cleared" in read(toy.log) and self.eval(TOY_WINDOWS) == "1"
                              and self.dialog_up(), 10),
                   "start after a stored Deny: GNOME's dialog again, over the toy's one window")
        self.check("stored answer is Deny" in read(toy.log), "start after a stored Deny: standard error says so")
        self.chord("enter")
        self.check(wait_until(lambda: self.stored() == "GRANTED", 5), "start after a stored Deny: Allow is stored")
        self.check(wait_until(lambda: self.focus_class() == TOY_CLASS, 5), "start after a stored Deny: the toy has the focus")
        self.shows_legend("start after a stored Deny, then Allow")
        self.shortcuts("after a stored Deny and Allow", ["super", "alt+tab"], expect_held=True)
        self.end_toy(toy, "start after a stored Deny")

    def print_table(self):
        columns = []
        for row in self.table.values():
            for column in row:
                if column not in columns:
                    columns.append(column)
        print("\n| shortcut | " + " | ".join(columns) + " |")
        print("|---" * (len(columns) + 1) + "|")
        for chord, row in self.table.items():
            print("| " + chord + " | " + " | ".join(row.get(c, "-") for c in columns) + " |")


def pixels(file):
    """The (red, green, blue) of every pixel of a PNG."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    picture = GdkPixbuf.Pixbuf.new_from_file(file)
    data = picture.get_pixels()
    stride, channels = picture.get_rowstride(), picture.get_n_channels()
    for y in range(picture.get_height()):
        row = data[y * stride:y * stride + picture.get_width() * channels]
        for x in range(0, len(row), channels):
            yield row[x], row[x + 1], row[x + 2]


def write_ppm(png, ppm):
    """A PNG's pixels as a binary PPM, without the alpha."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    picture = GdkPixbuf.Pixbuf.new_from_file(png)
    data = picture.get_pixels()
    width, height = picture.get_width(), picture.get_height()
    stride, channels = picture.get_rowstride(), picture.get_n_channels()
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * channels]
        for c in range(3):
            rgb[y * width * 3 + c:(y + 1) * width * 3:3] = row[c::channels]
    with open(ppm, "wb") as file:
        file.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)


def report(output):
    """What glyphpad-screen-check said, indented below a failed check."""
    output = output.strip()
    return "\n" + "\n".join("        " + line for line in output.splitlines()) if output else ""


def lit_pixels(file):
    """How many pixels of a PNG are not black."""
    return sum(1 for pixel in pixels(file) if pixel != (0, 0, 0))


def idle_wakes(pid, seconds):
    """How often the process's first thread (the toy's SDL thread) went to
    sleep of its own accord in `seconds`: each wake of an idle event loop is
    one. None when it is not there."""
    def switches():
        try:
            for line in read("/proc/%d/task/%d/status" % (pid, pid)).splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        except OSError:
            return None
        return None
    before = switches()
    time.sleep(seconds)
    after = switches()
    return None if before is None or after is None else after - before


def write(path, text):
    with open(path, "w") as file:
        file.write(text)


def read(path):
    try:
        with open(path) as file:
            return file.read()
    except OSError:
        return ""


if __name__ == "__main__":
    sys.exit(main())
