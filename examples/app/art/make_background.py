#!/usr/bin/env python3
"""Draws the launch screen's background picture (resources/launcher_bg.png).

The art is generated, not drawn by hand: a dusk sky, a moon, stars and two ridges of hills.
Run it again after changing it: python3 make_background.py ../resources/launcher_bg.png
"""
import math
import random
import struct
import sys
import zlib

WIDTH, HEIGHT = 640, 360


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def sky(y):
    top, middle, horizon = (11, 16, 38), (46, 36, 90), (196, 98, 122)
    t = y / (HEIGHT * 0.72)
    if t < 0.6:
        return lerp(top, middle, t / 0.6)
    return lerp(middle, horizon, min(1.0, (t - 0.6) / 0.4))


def coverage(inside):
    """How much of a pixel lies inside an edge `inside` pixels away (negative: outside)."""
    return min(1.0, max(0.0, inside + 0.5))


def ridge(x, base, waves):
    return base + sum(a * math.sin(x * f + p) for a, f, p in waves)


def draw():
    rng = random.Random(20240601)
    stars = {(rng.randrange(WIDTH), rng.randrange(int(HEIGHT * 0.55))): rng.uniform(0.3, 1.0) for _ in range(160)}
    far = [(14, 0.011, 0.4), (7, 0.029, 1.9), (3, 0.071, 0.2)]
    near = [(18, 0.008, 2.2), (9, 0.021, 0.7), (4, 0.057, 1.3)]
    moon = (470, 92, 30)
    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            colour = sky(y)
            d = math.hypot(x - moon[0], y - moon[1])
            if d < moon[2] * 2.6:
                glow = max(0.0, 0.25 * (1 - (d - moon[2]) / (moon[2] * 1.6)) ** 2) if d > moon[2] else 0.25
                colour = lerp(colour, (246, 232, 204), glow)
                colour = lerp(colour, (246, 232, 204), coverage(moon[2] - d))
            elif (x, y) in stars:
                colour = lerp(colour, (255, 255, 255), stars[(x, y)])
            far_hill = lerp((52, 40, 84), (30, 24, 56), max(0.0, (y - HEIGHT * 0.62) / (HEIGHT * 0.38)))
            colour = lerp(colour, far_hill, coverage(y - ridge(x, HEIGHT * 0.62, far)))
            near_hill = lerp((22, 18, 40), (10, 8, 20), max(0.0, (y - HEIGHT * 0.76) / (HEIGHT * 0.24)))
            colour = lerp(colour, near_hill, coverage(y - ridge(x, HEIGHT * 0.76, near)))
            row += bytes(colour)
        rows.append(row)
    return rows


def png(rows):
    raw = bytearray()
    for row in rows:
        raw.append(1)  # "sub" filter: gradients compress well
        previous = bytes(3)
        for i in range(0, len(row), 3):
            pixel = row[i:i + 3]
            raw += bytes((pixel[k] - previous[k]) & 0xFF for k in range(3))
            previous = pixel

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "launcher_bg.png", "wb") as out:
        out.write(png(draw()))
