#!/usr/bin/env python3
"""launcher-pack unpack at several sizes: the output is the unpacked layout byte for byte, and the
tool's peak memory stays under a bound however large the package is (the package and the output
are never held whole). The largest size is several times the bound, so holding either would show.

Usage: UnpackMemoryTest.py <launcher-pack> <work folder> <bound in MiB, 0 for none>
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys

tool, work, bound = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
rng = random.Random(7)


def write_image(path, size):
    """Half random, half repeated bytes, as code is: some chunks compress, some are stored."""
    digest = hashlib.md5()
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = rng.randbytes(min(left, 1 << 16)) if rng.random() < 0.5 else bytes([rng.randrange(4)]) * min(left, 1 << 16)
            out.write(piece)
            digest.update(piece)
            left -= len(piece)
    return digest


def expected_digest(module_size, symbol_size):
    digest = hashlib.md5()
    for path, size in (("module.so", module_size), ("symbols.dbg", symbol_size)):
        digest.update(size.to_bytes(4, "little"))
        with open(path, "rb") as source:
            while piece := source.read(1 << 20):
                digest.update(piece)
    return digest.hexdigest()


def file_digest(path):
    digest = hashlib.md5()
    with open(path, "rb") as source:
        while piece := source.read(1 << 20):
            digest.update(piece)
    return digest.hexdigest()


cases = [("tiny", 1000, 10), ("a few chunks", 3 << 20, 100000), ("many times the bound", 160 << 20, 4 << 20)]
for name, module_size, symbol_size in cases:
    write_image("module.so", module_size)
    write_image("symbols.dbg", symbol_size)
    subprocess.run([tool, "code", "module.so", "symbols.dbg", "-o", "package.bytes"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    child = subprocess.Popen([tool, "unpack", "package.bytes", "-o", "unpacked.raw"], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{name}: unpack failed with status {status}")
    if file_digest("unpacked.raw") != expected_digest(module_size, symbol_size):
        sys.exit(f"{name}: the unpacked data is not the layout of the images")
    peak_mib = usage.ru_maxrss / 1024
    if bound and peak_mib > bound:
        sys.exit(f"{name}: peak memory {peak_mib:.1f} MiB, over the bound of {bound} MiB")
    print(f"{name}: {module_size + symbol_size + 8} bytes unpacked, peak memory {peak_mib:.1f} MiB")
    for path in ("module.so", "symbols.dbg", "package.bytes", "unpacked.raw"):
        os.remove(path)
print("unpack streams in bounded memory")
