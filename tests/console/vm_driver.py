"""The virtual PC the console tests run glyphpad in: QEMU (TCG, no display
window) booting a Debian kernel with the initramfs of make_initramfs.py.

The guest's /init talks on the serial line: lines starting with "gpvm " are
its reports, a command written to it is answered by report lines and
"gpvm done COMMAND". Keys go in as PS/2 key events through QMP send-key; the
PC speaker's sound goes into a WAV file. Only Python's standard library.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import threading
import time

QEMU = "qemu-system-x86_64"


class GuestError(Exception):
    pass


def qemu_can_start():
    """None when QEMU can start here, else why not."""
    if shutil.which(QEMU) is None:
        return QEMU + " is not installed (Debian package qemu-system-x86)"
    try:
        probe = subprocess.run(
            [QEMU, "-machine", "none", "-accel", "tcg", "-display", "none", "-nodefaults", "-S", "-qmp", "stdio"],
            input='{"execute":"qmp_capabilities"}\n{"execute":"quit"}\n',
            capture_output=True,
            text=True,
            timeout=30,
        )
    except (OSError, subprocess.TimeoutExpired) as e:
        return "%s did not start: %s" % (QEMU, e)
    if probe.returncode != 0:
        return "%s did not start: %s" % (QEMU, probe.stderr.strip())
    return None


class Cell:
    __slots__ = ("char", "attr")

    def __init__(self, char, attr):
        self.char = char  # the console font's glyph index: code page 437
        self.attr = attr  # VGA attribute: foreground in bits 0-3, background in 4-6

    @property
    def foreground(self):
        return self.attr & 0x0F

    @property
    def background(self):
        return (self.attr >> 4) & 0x07


class Screen:
    """tty1's screen memory, as console_probe reports /dev/vcsa1."""

    def __init__(self, lines):
        head = re.match(r"vcsa rows=(\d+) columns=(\d+) cursor_row=(\d+) cursor_column=(\d+)", lines[0])
        if not head:
            raise GuestError("not a screen dump: %r" % lines[:1])
        self.rows, self.columns, self.cursor_row, self.cursor_column = map(int, head.groups())
        self.cells = []
        for line in lines[1:]:
            m = re.match(r"vcsa-row (\d+) ([0-9a-f]+)$", line)
            if m:
                data = bytes.fromhex(m.group(2))
                self.cells.append([Cell(data[i], data[i + 1]) for i in range(0, len(data), 2)])
        if len(self.cells) != self.rows:
            raise GuestError("screen dump has %d of %d rows" % (len(self.cells), self.rows))

    def cell(self, row, column):
        """1-based, as the program counts."""
        return self.cells[row - 1][column - 1]

    def row_text(self, row):
        return bytes(c.char for c in self.cells[row - 1]).decode("cp437")

    def dump(self):
        return "\n".join("%2d|%s|" % (r, self.row_text(r).rstrip()) for r in range(1, self.rows + 1))


class VirtualPc:
    def __init__(self, kernel, initrd, work_dir, memory_mb=512):
        self.kernel = kernel
        self.initrd = initrd
        self.work_dir = work_dir
        self.memory_mb = memory_mb
        self.serial_log = os.path.join(work_dir, "serial.log")
        self.wav = os.path.join(work_dir, "speaker.wav")
        self.qemu_log = os.path.join(work_dir, "qemu.log")
        self.process = None
        self.lines = []  # the guest's report lines, "gpvm " taken off
        self.lines_read = 0
        self.cond = threading.Condition()
        self.serial_closed = False
        self.started_at = None

    # -- start and stop

    def start(self):
        os.makedirs(self.work_dir, exist_ok=True)
        qmp_path = os.path.join(self.work_dir, "qmp.sock")
        serial_path = os.path.join(self.work_dir, "serial.sock")
        for path in (qmp_path, serial_path, self.wav, self.serial_log):
            if os.path.exists(path):
                os.unlink(path)
        command = [
            QEMU, "-accel", "tcg", "-machine", "pc,pcspk-audiodev=snd0", "-m", str(self.memory_mb),
            "-display", "none", "-vga", "std", "-no-reboot", "-nic", "none", "-monitor", "none",
            "-kernel", self.kernel, "-initrd", self.initrd,
            "-append", "console=ttyS0 loglevel=1 panic=-1",
            "-chardev", "socket,id=serial0,path=%s,server=on,wait=off,logfile=%s" % (serial_path, self.serial_log),
            "-serial", "chardev:serial0",
            "-qmp", "unix:%s,server=on,wait=off" % qmp_path,
            "-audiodev", "wav,id=snd0,path=%s" % self.wav,
            "-S",
        ]
        self.log_file = open(self.qemu_log, "w")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.log_file,
                                        stderr=subprocess.STDOUT)
        self.qmp = self._connect(qmp_path)
        self.qmp_reader = self.qmp.makefile("r")
        self._qmp_read_reply(greeting=True)
        self.qmp_execute("qmp_capabilities")
        self.serial = self._connect(serial_path)
        threading.Thread(target=self._read_serial, daemon=True).start()
        self.started_at = time.monotonic()
        self.qmp_execute("cont")

    def _connect(self, path):
        deadline = time.monotonic() + 30
        while True:
            if self.process.poll() is not None:
                raise GuestError("QEMU ended at start: " + open(self.qemu_log).read().strip())
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.connect(path)
                return s
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise GuestError("no socket %s from QEMU" % path)
                time.sleep(0.05)

    def wait_for_exit(self, timeout):
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for s in ("qmp", "serial"):
            if hasattr(self, s):
                getattr(self, s).close()
        if hasattr(self, "log_file"):
            self.log_file.close()

    # -- QMP

    def _qmp_read_reply(self, greeting=False):
        while True:
            line = self.qmp_reader.readline()
            if not line:
                raise GuestError("QMP closed")
            message = json.loads(line)
            if greeting and "QMP" in message:
                return message
            if "return" in message:
                return message["return"]
            if "error" in message:
                raise GuestError("QMP error: %s" % message["error"])
            # events ("event": ...) are not answers

    def qmp_execute(self, name, **arguments):
        request = {"execute": name}
        if arguments:
            request["arguments"] = arguments
        self.qmp.sendall((json.dumps(request) + "\n").encode())
        return self._qmp_read_reply()

    def send_key(self, *qcodes, hold_ms=50):
        """Presses the keys together, in order, and releases them: a chord."""
        self.qmp_execute("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes], **{"hold-time": hold_ms})

    def press(self, *qcodes, down=True):
        """Presses the keys, in order, and leaves them down (or, with
        down=False, lets them go)."""
        self.qmp_execute("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": q}}} for q in qcodes])

    def screendump(self, path):
        self.qmp_execute("screendump", filename=path, format="png")
        return path

    # -- the serial line

    def _read_serial(self):
        buffer = b""
        while True:
            try:
                data = self.serial.recv(4096)
            except OSError:
                data = b""
            if not data:
                with self.cond:
                    self.serial_closed = True
                    self.cond.notify_all()
                return
            buffer += data
            *complete, buffer = buffer.split(b"\n")
            with self.cond:
                for raw in complete:
                    line = raw.decode("utf-8", "replace").rstrip("\r")
                    at = line.find("gpvm ")
                    if at >= 0:
                        self.lines.append(line[at + 5:])
                self.cond.notify_all()

    def expect(self, pattern, timeout):
        """The first unread report line matching pattern (a regex), and the
        lines up to it are read."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                while self.lines_read < len(self.lines):
                    line = self.lines[self.lines_read]
                    self.lines_read += 1
                    m = re.match(pattern, line)
                    if m:
                        return m
                left = deadline - time.monotonic()
                if left <= 0 or self.serial_closed:
                    raise GuestError("no %r from the guest within %ss" % (pattern, timeout))
                self.cond.wait(left)

    def command(self, name, timeout=30):
        """Sends a command; its report lines."""
        with self.cond:
            first = len(self.lines)
            self.lines_read = first
        self.serial.sendall((name + "\n").encode())
        self.expect("done " + re.escape(name) + "$", timeout)
        with self.cond:
            return self.lines[first:self.lines_read - 1]

    def screen(self):
        lines = [l[len("screen "):] for l in self.command("screen") if l.startswith("screen ")]
        return Screen(lines)

    def wait_for_screen(self, condition, timeout):
        """Reads the screen until condition(screen) holds; the last screen
        and whether it held."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen, True
            if time.monotonic() > deadline:
                return screen, False
            time.sleep(0.2)
