#!/usr/bin/python3
"""Builds the virtual PC's initramfs (cpio newc, gzip) without root: busybox,
the /init script, the probe, the program and the shared libraries it needs
(from ldd, the dynamic loader at its own path), and the PC speaker's kernel
module with the modules it depends on (from modules.dep, decompressed here:
busybox's insmod may not read .ko.xz or .ko.zst).

make_initramfs.py --kernel-dir DIR --program BIN --probe BIN --init FILE --output FILE.gz
"""
import argparse
import gzip
import lzma
import os
import re
import subprocess
import sys


class Cpio:
    """A cpio archive in the "newc" format, as the kernel unpacks it."""

    def __init__(self):
        self.data = bytearray()
        self.inode = 1
        self.dirs = set()

    def _entry(self, name, mode, body=b"", rdev=(0, 0)):
        header = "070701" + "".join(
            "%08x" % v
            for v in (self.inode, mode, 0, 0, 1, 0, len(body), 0, 0, rdev[0], rdev[1], len(name) + 1, 0)
        )
        self.inode += 1
        self.data += header.encode() + name.encode() + b"\0"
        self.data += b"\0" * (-len(self.data) % 4)
        self.data += body
        self.data += b"\0" * (-len(self.data) % 4)

    def directory(self, path):
        path = path.strip("/")
        if not path or path in self.dirs:
            return
        self.directory(os.path.dirname(path))
        self.dirs.add(path)
        self._entry(path, 0o040755)

    def file(self, path, body, executable=True):
        path = path.strip("/")
        self.directory(os.path.dirname(path))
        self._entry(path, 0o100755 if executable else 0o100644, body)

    def symlink(self, path, target):
        path = path.strip("/")
        self.directory(os.path.dirname(path))
        self._entry(path, 0o120777, target.encode())

    def char_device(self, path, major, minor):
        path = path.strip("/")
        self.directory(os.path.dirname(path))
        self._entry(path, 0o020600, rdev=(major, minor))

    def finish(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def shared_libraries(binary):
    """The libraries ldd finds for binary, and the dynamic loader, by path."""
    out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    paths = []
    for line in out.splitlines():
        m = re.search(r"=>\s*(/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if m:
            paths.append(m.group(1))
    return paths


def add_with_libraries(cpio, binary, at):
    cpio.file(at, read(binary))
    for library in shared_libraries(binary):
        cpio.file(library, read(os.path.realpath(library)))


def module_body(path):
    body = read(path)
    if path.endswith(".xz"):
        return lzma.decompress(body)
    if path.endswith(".zst"):
        return subprocess.run(["zstd", "-dc", path], capture_output=True, check=True).stdout
    return body


def modules_in_order(kernel_dir, wanted):
    """wanted and what it depends on, dependencies first, as paths under the
    kernel's module directory."""
    (version,) = os.listdir(os.path.join(kernel_dir, "lib/modules"))
    base = os.path.join(kernel_dir, "lib/modules", version)
    deps = {}
    with open(os.path.join(base, "modules.dep")) as f:
        for line in f:
            module, _, rest = line.partition(":")
            deps[module] = rest.split()
    by_name = {re.sub(r"\.ko(\.\w+)?$", "", os.path.basename(m)): m for m in deps}
    order = []

    def visit(module):
        for dep in deps[module]:
            visit(dep)
        if module not in order:
            order.append(module)

    visit(by_name[wanted])
    return base, order


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kernel-dir", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--init", required=True)
    parser.add_argument("--busybox", default="/bin/busybox")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    cpio = Cpio()
    for d in ("bin", "dev", "proc", "sys", "tmp", "modules"):
        cpio.directory(d)
    cpio.char_device("dev/console", 5, 1)
    cpio.file("bin/busybox", read(args.busybox))
    cpio.symlink("bin/sh", "busybox")
    cpio.file("init", read(args.init))
    cpio.file("bin/console_probe", read(args.probe))
    add_with_libraries(cpio, args.program, "usr/bin/glyphpad")

    base, modules = modules_in_order(args.kernel_dir, "pcspkr")
    names = []
    for module in modules:
        name = re.sub(r"\.ko(\.\w+)?$", ".ko", os.path.basename(module))
        cpio.file("modules/" + name, module_body(os.path.join(base, module)), executable=False)
        names.append(name)
    cpio.file("modules.list", ("\n".join(names) + "\n").encode(), executable=False)

    with open(args.output + ".part", "wb") as f:
        f.write(gzip.compress(cpio.finish(), compresslevel=1))
    os.replace(args.output + ".part", args.output)


if __name__ == "__main__":
    sys.exit(main())
