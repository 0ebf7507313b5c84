#!/usr/bin/python3
"""The browser toy's figures, beside a minimal emscripten page in the same run,
in Debian's Chromium on a private Xvfb:

web_figures.py SITE MINIMAL_DIR DEVTOOLS_CLIENT

start-up from the first key to the legend, key to frame (from the page's own
timestamps), the page's idle CPU over 10 s (its renderer processes, from
/proc), and the site's size (wasm and js, gzipped)."""
import gzip
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

RUNS = 5
KEYS = 20
IDLE_SECONDS = 10


def figure(name, value, unit, note=""):
    print(f"{name} {value:.3f} {unit} {note}".rstrip())


class Chromium:
    def __init__(self, display, url, client):
        self.client = client
        self.profile = tempfile.mkdtemp(prefix="glyphpad-bench-chromium.")
        flags = ["--no-sandbox", "--test-type"] if os.geteuid() == 0 else []
        env = dict(os.environ, DISPLAY=display, HOME=self.profile)
        env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen(
            ["chromium", *flags, "--no-first-run", "--no-default-browser-check", "--password-store=basic",
             "--disable-sync", "--disable-component-update", "--disable-background-networking",
             "--remote-debugging-port=0", "--user-data-dir=" + self.profile, url],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.port = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(os.path.join(self.profile, "DevToolsActivePort")) as f:
                    self.port = int(f.readline())
                if self.evaluate("document.readyState === 'complete'") is True:
                    return
            except (OSError, ValueError, RuntimeError):
                pass
            time.sleep(0.1)
        raise RuntimeError("chromium did not load " + url)

    def evaluate(self, expression):
        out = subprocess.run(["/usr/bin/python3", self.client, str(self.port), "eval", expression],
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError(out.stderr)
        return json.loads(out.stdout)

    def wait_for(self, expression, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.evaluate(expression) is True:
                return
            time.sleep(0.02)
        raise RuntimeError("timed out: " + expression)

    def renderer_cpu_seconds(self):
        """User and system time of the browser's renderer processes."""
        ticks = os.sysconf("SC_CLK_TCK")
        total = 0
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmdline = f.read()
                if b"--type=renderer" not in cmdline or self.profile.encode() not in cmdline and \
                        os.getpgid(int(pid)) != self.process.pid:
                    continue
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                total += int(fields[11]) + int(fields[12])
            except (OSError, ProcessLookupError):
                continue
        return total / ticks

    def close(self):
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def measure(display, url, client):
    """Start-up (ms, median of RUNS), key to frame (ms, median), idle CPU (%)."""
    startups, frames = [], []
    idle = None
    for run in range(RUNS):
        browser = Chromium(display, url, client)
        try:
            xdotool(display, "key", "a")
            browser.wait_for("glyphpadPage.firstFrameAt > 0")
            startups.append(browser.evaluate("glyphpadPage.firstFrameAt - glyphpadPage.startedAt"))
            if run == 0:
                time.sleep(1)
                for i in range(KEYS):
                    xdotool(display, "key", "b" if i % 2 else "c")
                    time.sleep(0.2)
                time.sleep(1)
                frames = browser.evaluate("glyphpadPage.keyToFrame")
                time.sleep(2)
                before = browser.renderer_cpu_seconds()
                time.sleep(IDLE_SECONDS)
                idle = 100 * (browser.renderer_cpu_seconds() - before) / IDLE_SECONDS
        finally:
            browser.close()
    return statistics.median(startups), statistics.median(frames) if frames else float("nan"), idle


def xdotool(display, *words):
    subprocess.run(["xdotool", *words], env=dict(os.environ, DISPLAY=display), check=True)


def serve(directory):
    server = ThreadingHTTPServer(("127.0.0.1", 0), partial(QuietHandler, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class QuietHandler(SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    site, minimal, client = sys.argv[1:4]
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL) if shutil.which("openbox") else None
    servers = [serve(site), serve(minimal)]
    try:
        time.sleep(1)
        toy = measure(display, f"http://127.0.0.1:{servers[0].server_port}/index.html", client)
        bare = measure(display, f"http://127.0.0.1:{servers[1].server_port}/minimal_web_page.html", client)
    finally:
        for server in servers:
            server.shutdown()
        if wm:
            wm.kill()
        xvfb.kill()
    figure("web_startup_to_legend_median", toy[0], "ms", f"(from the first key to the legend; {RUNS} runs)")
    figure("minimal_web_startup_to_frame", bare[0], "ms", "(the same for the minimal emscripten page)")
    figure("web_key_to_frame_median", toy[1], "ms", f"(keydown's timestamp to the picture put on the canvas; {KEYS} keys)")
    figure("minimal_web_key_to_frame_median", bare[1], "ms")
    figure("web_idle_cpu_share", toy[2], "%", f"(the page's renderer over {IDLE_SECONDS} s; target: at most 0.1% of one core)")
    figure("minimal_web_idle_cpu_share", bare[2], "%")
    size = 0
    for name in ("glyphpad.wasm", "glyphpad.js"):
        with open(os.path.join(site, name), "rb") as f:
            size += len(gzip.compress(f.read(), 9))
    figure("web_site_gzipped_size", size / 1024, "KB", "(glyphpad.wasm and glyphpad.js; target: at most 100 KB)")


if __name__ == "__main__":
    main()
