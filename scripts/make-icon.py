#!/usr/bin/env python3
"""Draws the "OPAL" icon (a translucent oval opal with a play of colours) into resources/opal.ico.

Three 32-bit BGRA images, 48, 32 and 16 pixels square, each drawn at 4x4 supersampling so the
edges get soft alpha. Standard library only; run it again after changing the design and commit
the output: scripts/make-icon.py [OUTPUT]
"""
import colorsys
import math
import os
import struct
import sys

SIZES = (48, 32, 16)
SAMPLES = 4
RIM = (52, 74, 120)  # dark blue outline that keeps the gem readable at 16 pixels


def shade(u, v):
    """Colour (r, g, b in 0..1) and coverage alpha (0..1) of the gem at u, v in -1..1, or None outside."""
    a, b = 0.92, 0.74
    r = math.hypot(u / a, v / b)
    if r > 1.0:
        return None
    dome = math.sqrt(max(0.0, 1.0 - r * r))
    # Play of colour: hue drifts across the stone in soft bands.
    hue = (0.55 + 0.25 * math.sin(3.1 * u + 2.3 * v) + 0.18 * math.sin(5.0 * v - 1.7 * u)) % 1.0
    flash = 0.5 + 0.5 * math.sin(4.0 * u * v + 6.0 * u - 2.0 * v)
    fr, fg, fb = colorsys.hsv_to_rgb(hue, 0.55, 1.0)
    milk = (0.88, 0.92, 0.97)
    mix = 0.35 + 0.4 * flash
    col = [milk[i] * (1 - mix) + (fr, fg, fb)[i] * mix for i in range(3)]
    # Lit from the top left: brighter there, darker towards the lower right.
    light = 0.75 + 0.3 * dome - 0.15 * (u + v) / 2
    col = [min(1.0, c * light) for c in col]
    # Specular highlight.
    h = math.hypot((u + 0.38) / 0.26, (v + 0.36) / 0.14)
    if h < 1.0:
        k = (1.0 - h) ** 0.7
        col = [c * (1 - k) + k for c in col]
    # Rim: the last 12 % of the radius turns into the outline colour.
    if r > 0.88:
        k = min(1.0, (r - 0.88) / 0.08)
        col = [c * (1 - k) + RIM[i] / 255 * k for i, c in enumerate(col)]
        return col, 1.0
    # Translucent body: clearer in the middle, denser towards the rim.
    return col, 0.78 + 0.17 * r


def render(size):
    """Rows of (b, g, r, a) tuples, top row first."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = ((x + (sx + 0.5) / SAMPLES) / size) * 2 - 1
                    v = ((y + (sy + 0.5) / SAMPLES) / size) * 2 - 1
                    hit = shade(u, v)
                    if hit is None:
                        continue
                    col, alpha = hit
                    for i in range(3):
                        acc[i] += col[i] * alpha
                    acc[3] += alpha
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
                continue
            # Straight (not premultiplied) alpha, as icons use.
            rgb = [round(255 * acc[i] / acc[3]) for i in range(3)]
            row.append((rgb[2], rgb[1], rgb[0], round(255 * alpha)))
        rows.append(row)
    return rows


def dib(size):
    """One icon image: BITMAPINFOHEADER (double height), bottom-up BGRA pixels, then the AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(c for px in row for c in px) for row in reversed(rows))
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + pixels + bytes(mask)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "opal.ico")
    images = [dib(s) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
