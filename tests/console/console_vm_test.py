#!/usr/bin/python3
"""glyphpad on the Linux console of a virtual PC.

Boots QEMU with a Debian kernel and an initramfs that runs the built program
on tty1, types on the PS/2 keyboard through QMP, reads tty1's screen memory
through the guest, and checks what the console is like before and after.
Then tries the console watchdog with the probe. Exit status 0 when every
check passed, 1 when one failed, 77 when QEMU cannot start here at all.

console_vm_test.py --program BIN --probe BIN --work-dir DIR
"""
import argparse
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vm_driver  # noqa: E402
import wav_pitch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77
K_MEDIUMRAW = 2  # linux/kd.h
BEEPS_HZ = [440, 660]  # the probe's tones at the end

LEGEND = ["Home=Top", "", "CtrlHome", " = Quiet", "", "CtrlBrk", " = Stop", "", "Hit key!"]
PROMPT = "Hit any key to return to system"
# 8x8 glyphs: the top row in the highest byte, bit 7 of each row the leftmost cell.
GLYPH_a = 0x0000780C7CCC7600
GLYPH_b = 0xE060607C6666DC00
GLYPH_A = 0x3078CCCCFCCCCC00
GLYPH_F1 = 0x1818181818181818  # code 179: F1's extended code 59 plus 120
GLYPH_28 = 0x0000C0C0C0FE0000  # Ctrl+\'s character

# A glyph's ink on the console is solid: a space in reverse video over light
# grey on black, which the console fills itself (attribute 0x70).
def is_ink(cell):
    return cell.char == 0x20 and cell.attr == 0x70


def is_paper(cell):
    return cell.char == 0x20 and cell.attr == PLAIN_ATTRIBUTE


# The console's own attribute before the toy, which text written after it
# must have again: light grey on black.
PLAIN_ATTRIBUTE = 0x07


def slot_origin(slot):
    """The top-left cell of a glyph slot: ten across, three bands of eight rows."""
    return 1 + 8 * (slot // 10 % 3), 1 + 8 * (slot % 10)


def slot_rows(screen, slot):
    top, left = slot_origin(slot)
    rows = []
    for r in range(8):
        row = ""
        for c in range(8):
            cell = screen.cell(top + r, left + c)
            row += "#" if is_ink(cell) else (" " if is_paper(cell) else "?")
        rows.append(row)
    return rows


def glyph_rows(glyph):
    return ["".join("#" if (glyph >> (8 * (7 - r) + 7 - c)) & 1 else " " for c in range(8)) for r in range(8)]


def slot_shows(screen, slot, glyph):
    return slot_rows(screen, slot) == glyph_rows(glyph)


def legend_shown(screen):
    return all(screen.row_text(1 + i).rstrip() == line for i, line in enumerate(LEGEND))


def find_row(screen, text):
    for r in range(1, screen.rows + 1):
        if text in screen.row_text(r):
            return r
    return None


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def parse_state(text):
    """"kbmode=3 leds=0x0 kbled=0x00 active_vt=1" as a dict."""
    return dict(part.split("=", 1) for part in text.split() if "=" in part)


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, ok, what, detail=""):
        print(("ok    " if ok else "FAIL  ") + what + ("" if ok or not detail else "\n" + detail))
        sys.stdout.flush()
        if not ok:
            self.failures.append(what)
        return ok


def prepare(args):
    """The kernel and the initramfs; None when they could not be made, with
    the reason printed."""
    fetched = subprocess.run([os.path.join(HERE, "prepare_kernel.sh")], capture_output=True, text=True)
    if fetched.returncode != 0 or not fetched.stdout.strip():
        print("FAIL  the Debian kernel for the virtual PC could not be fetched (apt-get download "
              "linux-image-amd64):\n" + fetched.stderr.strip())
        return None
    kernel_dir = fetched.stdout.strip().splitlines()[-1]
    boot = os.path.join(kernel_dir, "boot")
    (vmlinuz,) = [os.path.join(boot, f) for f in os.listdir(boot) if f.startswith("vmlinuz-")]
    initrd = os.path.join(args.work_dir, "initramfs.gz")
    subprocess.run([sys.executable, os.path.join(HERE, "make_initramfs.py"), "--kernel-dir", kernel_dir,
                    "--program", args.program, "--probe", args.probe, "--init", os.path.join(HERE, "guest", "init"),
                    "--output", initrd], check=True)
    return vmlinuz, initrd


def tone_frequency(code):
    """The key tone of a glyph code, in Hz, as the program computes it."""
    return int(round(code * (2694799.0 / 8388608.0) + 37.0))


class Typist:
    """Types on the virtual PC and waits for each glyph to be painted: keys
    typed while a glyph is painted are dropped, all but the last."""

    def __init__(self, pc, checks):
        self.pc = pc
        self.checks = checks
        self.codes = []  # the glyph codes painted, for the tones

    def paints(self, qcodes, slot, glyph, code, what):
        self.pc.send_key(*qcodes)
        screen, painted = self.pc.wait_for_screen(lambda s: slot_shows(s, slot, glyph), timeout=30)
        self.codes.append(code)
        return self.checks.check(painted, what, "slot %d:\n%s\n%s" % (slot, "\n".join(slot_rows(screen, slot)),
                                                                        screen.dump()))


def run_program_checks(pc, checks, before):
    # The legend, read from the screen memory until it is there.
    screen, shown = pc.wait_for_screen(legend_shown, timeout=60)
    if not checks.check(shown, "the legend is on tty1", screen.dump()):
        return []
    checks.check(screen.cell(1, 1).attr == 0x07 and is_paper(screen.cell(25, 80)),
                 "light grey on black", "attributes %02x %02x" % (screen.cell(1, 1).attr, screen.cell(25, 80).attr))
    size = png_size(pc.screendump(os.path.join(pc.work_dir, "legend.png")))
    checks.check(size == (720, 400), "the screendump is a 720x400 PNG", "size %s" % (size,))

    # Keys from the PS/2 keyboard, each glyph in the next slot.
    t = Typist(pc, checks)
    if not t.paints(["a"], 0, GLYPH_a, ord("a"), "'a' paints its glyph in the top-left slot"):
        return t.codes
    screen = pc.screen()
    checks.check(screen.row_text(9).rstrip() == "Hit key!", "the legend's last line stays under the glyph")
    t.paints(["shift", "a"], 1, GLYPH_A, ord("A"), "Shift+A paints 'A' in the second slot")
    t.paints(["f1"], 2, GLYPH_F1, 59 + 120, "F1 paints the glyph of its extended code plus 120")
    pc.send_key("home")
    t.paints(["b"], 0, GLYPH_b, ord("b"), "after Home the next glyph goes to the top-left slot")
    # Ctrl+Home: the tone off, nothing painted (the console's own keymap
    # would give Home's bytes for it; the raw keys tell them apart).
    pc.send_key("ctrl", "home")
    t.paints(["a"], 1, GLYPH_a, ord("a"), "Ctrl+Home paints nothing")
    pc.send_key("ctrl", "home")  # the tone on again

    # Thirty slots, then the top left again.
    pc.send_key("home")
    for i in range(30):
        letter = "ab"[i % 2]
        if not t.paints([letter], i, (GLYPH_a, GLYPH_b)[i % 2], ord(letter), "key %d of 31 in slot %d" % (i + 1, i)):
            break
    else:
        t.paints(["shift", "a"], 0, GLYPH_A, ord("A"), "the 31st glyph goes to the top-left slot again")
        screen = pc.screen()
        checks.check(slot_shows(screen, 1, GLYPH_b) and slot_shows(screen, 29, GLYPH_b),
                     "the 31st glyph leaves the others as they were", screen.dump())
        pc.screendump(os.path.join(pc.work_dir, "glyphs.png"))

    # In raw mode the kernel does not switch VTs, and the toy shows the key
    # as any other: Ctrl+Alt+F2 is Alt+F2's glyph, 105 + 120.
    t.codes.append(105 + 120)
    pc.send_key("ctrl", "alt", "f2")
    time.sleep(1.0)
    vt = parse_state(next((l[3:] for l in pc.command("vt") if l.startswith("vt ")), ""))
    checks.check(vt.get("active_vt") == "1" and vt.get("kbmode") == str(K_MEDIUMRAW),
                 "Ctrl+Alt+F2 changes nothing: tty1 stays active, in raw mode", str(vt))
    switch = next((l for l in pc.command("switch") if l.startswith("switch ")), "")
    checks.check(switch.startswith("switch vt_switch=refused"), "VT switching is locked while the toy runs", switch)

    # Caps Lock: its LED goes on, and is given back at the end.
    pc.send_key("caps_lock")
    time.sleep(0.5)
    vt = parse_state(next((l[3:] for l in pc.command("vt") if l.startswith("vt ")), ""))
    checks.check(vt.get("leds") == "0x4", "Caps Lock sets its LED", str(vt))

    # Ctrl+Alt+Del is a key like any other in raw mode: the kernel does not
    # act on it (Alt+Del's code, 163, is not reported: nothing is painted).
    pc.send_key("ctrl", "alt", "delete")
    time.sleep(1.0)
    running = pc.command("running")
    screen = pc.screen()
    checks.check(running == ["running yes"] and slot_shows(screen, 0, GLYPH_A),
                 "Ctrl+Alt+Del does nothing", str(running) + "\n" + screen.dump())

    # The F-keys whose glyph codes would lie beyond 255 paint nothing and do
    # not stop the toy; nor does Ctrl+\ unless held for two seconds.
    for chord in (["shift", "f12"], ["ctrl", "f11"], ["ctrl", "f12"], ["alt", "f11"], ["alt", "f12"],
                  ["ctrl", "alt", "f12"]):
        pc.send_key(*chord)
    t.paints(["f1"], 2, GLYPH_F1, 59 + 120, "Shift+F12, Ctrl+F11/F12, Alt+F11/F12 and Ctrl+Alt+F12 paint nothing")
    t.paints(["ctrl", "backslash"], 3, GLYPH_28, 28, "a short Ctrl+\\ paints glyph 28")
    pc.send_key("ctrl", "backslash", hold_ms=1500)
    time.sleep(2.5)
    running = pc.command("running")
    screen = pc.screen()
    checks.check(running == ["running yes"] and not find_row(screen, "*Break*"),
                 "Ctrl+\\ held for 1.5 s does not stop the toy", str(running) + "\n" + screen.dump())

    # The stop key: the break report and the prompt.
    stop_keys = ["ctrl", "pause"]
    pc.send_key(*stop_keys)
    screen, stopped = pc.wait_for_screen(lambda s: find_row(s, "*Break*") and find_row(s, PROMPT), timeout=30)
    checks.check(stopped, "Ctrl+%s shows *Break* and the prompt" % stop_keys[1], screen.dump())
    pc.screendump(os.path.join(pc.work_dir, "break.png"))
    running = pc.command("running")
    checks.check(running == ["running yes"], "the program waits for a key after the stop", str(running))
    # At the prompt the stop keys are thrown away, Ctrl+\ held too.
    pc.send_key("ctrl", "backslash", hold_ms=2500)
    time.sleep(3.5)
    running = pc.command("running")
    checks.check(running == ["running yes"], "Ctrl+\\ held at the prompt does not end the wait", str(running))

    # Any key ends it, with status 0, and the console is as it was.
    pc.send_key("spc")
    after = {}
    for line in pc.command("wait", timeout=60):
        key, _, value = line.partition(" ")
        after.setdefault(key, []).append(value)
    status = after.get("exit", ["?"])[0]
    checks.check(status == "status=0", "a key ends the program with status 0", status)
    checks.check(after.get("after", [""])[0] == before["stty"], "stty -g after is stty -g before",
                 "before %s\nafter  %s" % (before["stty"], after.get("after")))
    state_after = next((parse_state(v) for v in after.get("after", []) if v.startswith("kbmode=")), {})
    for key in ("kbmode", "leds", "kbled"):
        checks.check(state_after.get(key) == before["state"].get(key), key + " after is as before",
                     "before %s after %s" % (before["state"].get(key), state_after.get(key)))
    switch = next((v for v in after.get("after", []) if v.startswith("vt_switch=")), "")
    checks.check(switch.startswith("vt_switch=ok"), "VT switching works after the program", switch)
    mark = next((v for v in after.get("after", []) if v.startswith("mark ")), "")
    checks.check(mark == "mark attr=0x%02x" % PLAIN_ATTRIBUTE,
                 "text written after a normal end is light grey on black", mark)
    return t.codes


def check_tones(checks, found, pitches_hz, what):
    """Each of the pitches as the PC timer sounds it, 1193180 / (1193180 div
    f) Hz, is in the WAV, and every tone of three periods or more found there
    is one of them. QEMU's WAV holds only part of each short key tone, so a
    key tone may show one or two whole periods only; where tones join, the
    period across the join is neither's, and shows as a stray short run."""
    wanted = sorted({wav_pitch.pc_pitch(f) for f in pitches_hz})
    near = lambda f, w: abs(f - w) <= w * 0.01
    strays = [f for _, _, f, periods in found if periods >= 3 and not any(near(f, w) for w in wanted)]
    missing = [w for w in wanted if not any(near(f, w) for _, _, f, _ in found)]
    checks.check(bool(found) and not strays and not missing, what,
                 "wanted %s Hz\nfound %s\nstray %s, missing %s"
                 % (["%.2f" % w for w in wanted], ["%.2f/%d" % (f, p) for _, _, f, p in found], strays, missing))


def run_watchdog_checks(pc, checks):
    lines = pc.command("watchdog", timeout=60)
    before_line = next((l for l in lines if l.startswith("watchdog before ")), "")
    before = before_line[len("watchdog before "):]
    taken = [l for l in lines if l.startswith("watchdog taken over: ")]
    checks.check(len(taken) == 3 and all(l.endswith("kbmode=%d leds=0x7" % K_MEDIUMRAW) for l in taken),
                 "the probe put tty1 in raw mode with its LEDs on before it died", "\n".join(lines))
    for how in ("leader", "member"):
        prefix = "watchdog-kill %s after " % how
        after = next((l[len(prefix):] for l in lines if l.startswith(prefix)), "")
        checks.check(after == before and before != "",
                     "the watchdog restores the console when its program (%s of tty1's session) is SIGKILLed" % how,
                     "before %s\nafter  %s\n%s" % (before, after, "\n".join(lines)))
    later = next((l for l in lines if l.startswith("watchdog released;")), "")
    release_after = parse_state(next((l for l in lines if l.startswith("watchdog-release after ")), ""))
    wanted = later.split("set to ")[-1].split()[0] if "set to " in later else "?"
    checks.check(release_after.get("kbmode") == wanted,
                 "a released watchdog leaves a later change alone",
                 "kbmode %s, set to %s after the release\n%s" % (release_after.get("kbmode"), wanted, "\n".join(lines)))


def run_held_stop_checks(pc, checks):
    """A palm: `]` and Enter already down when Ctrl+\\ goes down last, all
    held for three seconds, and no stop; all let go, Ctrl+\\ held alone
    stops."""
    pc.command("start", timeout=60)
    screen, shown = pc.wait_for_screen(legend_shown, timeout=60)
    checks.check(shown, "the toy started again for the Ctrl+\\ holds", screen.dump())
    pc.send_key("ctrl", "home")  # silent: which of the keys held are painted does not matter here
    time.sleep(0.5)
    pc.press("bracket_right", "ret")
    time.sleep(0.3)
    pc.press("ctrl", "backslash")
    time.sleep(3.0)
    screen = pc.screen()
    pc.press("backslash", "ctrl", "ret", "bracket_right", down=False)
    time.sleep(0.5)
    checks.check(not find_row(screen, "*Break*"),
                 "Ctrl+\\ held 3 s with `]` and Enter already down does not stop the toy", screen.dump())
    pc.send_key("ctrl", "backslash", hold_ms=2500)
    screen, stopped = pc.wait_for_screen(lambda s: find_row(s, "*Break*") and find_row(s, PROMPT), timeout=30)
    checks.check(stopped, "with all let go, Ctrl+\\ held alone shows *Break* and the prompt", screen.dump())
    # The prompt drops the keys of its first moments.
    ended = []
    for _ in range(10):
        pc.send_key("spc")
        ended = pc.command("ended 1", timeout=30)
        if ended != ["ended no"]:
            break
    checks.check(ended == ["ended status=0"], "a key ends it with status 0", str(ended))


def run_kill_checks(pc, checks, signal, rows=None):
    """glyphpad killed with `signal` from outside gives the console back: by
    itself for SIGTERM, on its crash path for SIGSEGV, through its watchdog
    for SIGKILL. It is killed with a glyph painted whose last cell is ink, so
    that the console's attribute is reverse video then; text written
    afterwards has the console's plain attribute again. With `rows`, the
    console has that many rows at the start: 25 while the toy runs."""
    lines = pc.command("start" + ("" if rows is None else " %d" % rows), timeout=60)
    value = lambda prefix: next((l[len(prefix):] for l in lines if l.startswith(prefix)), None)
    running = parse_state(value("start running ") or "")
    sizes = [value("start size before "), value("start size running ")]
    screen, shown = pc.wait_for_screen(legend_shown, timeout=60)
    checks.check(shown, "%s from outside: the toy shows its legend first" % signal, screen.dump())
    # 'b' is painted last at its bottom row's leftmost cell, which is ink.
    Typist(pc, checks).paints(["b"], 0, GLYPH_b, ord("b"), "%s from outside: 'b' is painted first" % signal)
    lines += pc.command("kill " + signal, timeout=60)
    before, after = value("kill before "), value("kill after ")
    checks.check(running.get("kbmode") == str(K_MEDIUMRAW) and before is not None and before == after,
                 "%s from outside: the console comes back as it was" % signal, "\n".join(lines))
    checks.check(value("kill processes ") == "0", "%s from outside: no glyphpad process is left" % signal,
                 "\n".join(lines))
    checks.check(value("kill mark ") == "attr=0x%02x" % PLAIN_ATTRIBUTE,
                 "%s from outside: text written afterwards is light grey on black" % signal, "\n".join(lines))
    if rows is not None:
        sizes.append(value("kill size after "))
        checks.check(sizes == ["%d 80" % rows, "25 80", "%d 80" % rows],
                     "a console of %d rows is set to 25 while the toy runs, and given its size back" % rows,
                     "sizes before, running, after: %s" % sizes)


def lflag(stty_g):
    """The local modes of a `stty -g` line (its fourth field, in hex)."""
    fields = stty_g.split(":")
    return int(fields[3], 16) if len(fields) > 3 else None


ICANON, ECHO = 0x2, 0x8  # asm-generic/termbits.h


def run_shell_after_checks(pc, checks):
    """SIGTERM ends the toy, and a shell takes tty1 at once and sets its own
    modes (its line editing: no canonical mode, no echo). The toy's watchdog,
    held stopped meanwhile, goes on after the shell has started: told that
    the toy handed the console back itself, it must leave the shell's modes
    alone. A line typed then is echoed once, by the shell."""
    lines = pc.command("start", timeout=60)
    screen, shown = pc.wait_for_screen(legend_shown, timeout=60)
    if not checks.check(shown, "shell after SIGTERM: the toy shows its legend first", screen.dump()):
        return
    Typist(pc, checks).paints(["b"], 0, GLYPH_b, ord("b"), "shell after SIGTERM: 'b' is painted first")
    lines = pc.command("shell-after", timeout=60)
    value = lambda prefix: next((l[len(prefix):] for l in lines if l.startswith(prefix)), "")
    checks.check(value("shell-after status=") == str(128 + 15), "shell after SIGTERM: the toy died of it",
                 "\n".join(lines))
    modes = lflag(value("shell-after modes "))
    checks.check(modes is not None and modes & (ICANON | ECHO) == 0,
                 "shell after SIGTERM: tty1 keeps the shell's own modes, its watchdog let go on after",
                 "\n".join(lines))
    for key in ["e", "c", "h", "o", "spc", "t", "y", "p", "e", "d", "ret"]:
        pc.send_key(key)
        time.sleep(0.1)
    screen, echoed = pc.wait_for_screen(lambda s: find_row(s, "gpvm-prompt> echo typed") is not None
                                        and any(s.row_text(r).rstrip() == "typed" for r in range(1, s.rows + 1)),
                                        timeout=30)
    rows = [screen.row_text(r).rstrip() for r in range(1, screen.rows + 1)]
    checks.check(echoed and sum("echo typed" in r for r in rows) == 1 and not any("eecc" in r for r in rows),
                 "shell after SIGTERM: a line typed at once is echoed once", screen.dump())
    pc.command("shell-end", timeout=30)


def run_led_checks(pc, checks):
    """SIGTERM while Caps Lock is pressed again and again: afterwards the
    LEDs follow the lock flags again, and Caps Lock at the console turns its
    LED on and off."""
    pc.command("start", timeout=60)
    screen, shown = pc.wait_for_screen(legend_shown, timeout=60)
    if not checks.check(shown, "LEDs after SIGTERM: the toy shows its legend first", screen.dump()):
        return
    for _ in range(8):
        pc.send_key("caps_lock", hold_ms=10)
    lines = pc.command("kill TERM", timeout=60)
    after = parse_state(next((l[len("kill after "):] for l in lines if l.startswith("kill after ")), ""))
    follow = lambda state: state.get("leds") is not None and int(state["leds"], 16) == int(state.get("kbled", "0"), 16) & 7
    checks.check(follow(after), "LEDs after SIGTERM during Caps Lock presses: they show the lock flags",
                 "\n".join(lines))
    shown = []
    for _ in range(2):
        pc.send_key("caps_lock")
        time.sleep(0.5)
        shown.append(parse_state(next((l[3:] for l in pc.command("vt") if l.startswith("vt ")), "")))
    checks.check(all(follow(state) for state in shown) and shown[0].get("leds") != shown[1].get("leds"),
                 "LEDs after SIGTERM during Caps Lock presses: Caps Lock at the console turns its LED on and off",
                 str(shown))
    if shown and int(shown[-1].get("kbled", "0"), 16) & 4:
        pc.send_key("caps_lock")  # the lock off again, as the next checks expect


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    os.makedirs(args.work_dir, exist_ok=True)

    why_not = vm_driver.qemu_can_start()
    if why_not:
        print("SKIPPED: the virtual PC cannot run here: " + why_not)
        return SKIP

    t0 = time.monotonic()
    prepared = prepare(args)
    if prepared is None:
        return 1
    vmlinuz, initrd = prepared
    t_prepared = time.monotonic()
    checks = Checks()
    codes = []
    pc = vm_driver.VirtualPc(vmlinuz, initrd, args.work_dir)
    try:
        pc.start()
        pc.expect("booted ", timeout=180)
        pc.expect(r"module loaded pcspkr", timeout=30)
        before = {"state": parse_state(pc.expect(r"before (kbmode=.*)", timeout=30).group(1)),
                  "stty": pc.expect(r"before (stty=.*)", timeout=30).group(1)}
        pc.expect("ready$", timeout=60)
        t_ready = time.monotonic()
        print("boot: %.1f s from power-on to the program started" % (t_ready - pc.started_at))
        codes = run_program_checks(pc, checks, before)
        run_held_stop_checks(pc, checks)
        run_watchdog_checks(pc, checks)
        run_kill_checks(pc, checks, "TERM", rows=24)
        run_shell_after_checks(pc, checks)
        run_led_checks(pc, checks)
        run_kill_checks(pc, checks, "SEGV")
        run_kill_checks(pc, checks, "KILL")
        beeps = pc.command("beep", timeout=30)
        checks.check(len([l for l in beeps if l.startswith("beep beeped")]) == 2, "the probe sounds the speaker",
                     "\n".join(beeps))
        pc.serial.sendall(b"poweroff\n")
        checks.check(pc.wait_for_exit(60), "the virtual PC powers off")
    except vm_driver.GuestError as e:
        checks.check(False, "the guest answers", str(e))
    finally:
        pc.close()

    found = wav_pitch.tones(pc.wav, minimum_periods=1) if os.path.exists(pc.wav) and os.path.getsize(pc.wav) > 44 else []
    print("speaker: %d tone(s) in %s%s" % (len(found), pc.wav,
                                           "".join("\n  %.3f s %.3f s %.1f Hz %d" % t for t in found)))
    # The keys' tones are 37 to 119 Hz, the probe's beeps far above.
    beeps = [t for t in found if t[2] > 300]
    keys = [t for t in found if t[2] <= 300]
    # The probe's two beeps, at the end, reach the WAV at the PC timer's pitch.
    check_tones(checks, beeps, BEEPS_HZ, "the console's sound ioctl reaches the WAV")
    check_tones(checks, keys, [tone_frequency(c) for c in codes],
                "the speaker sounds the keys' tones at 1193180 / (1193180 div f) Hz")
    print("time: %.1f s in all (%.1f s preparing the kernel and initramfs); serial log %s"
          % (time.monotonic() - t0, t_prepared - t0, pc.serial_log))
    if checks.failures:
        print("%d check(s) failed" % len(checks.failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
