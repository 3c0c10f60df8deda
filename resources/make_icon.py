#!/usr/bin/env python3
"""Draws the program's icon, a basketball, as one 32 x 32 image in 256
colours and writes it as Quarvel.ico. The ball is shaded as a sphere lit from
the upper left; the seams and the rim are dark. Anti-aliased by 4 x 4
supersampling: a pixel's colour mixes the shaded leather with the seam colour
by how much of the pixel the seams cover, from a palette of 16 shades x 8
seam coverages. Usage: make_icon.py [OUT.ico]"""
import math
import struct
import sys

SIZE = 32
SUB = 4
CX = CY = 15.5
R = 15.3
SHADES = 16
COVERS = 8
LEATHER_DARK = (150, 55, 10)
LEATHER_LIGHT = (255, 160, 70)
SEAM = (45, 22, 10)
TILT = math.radians(-28)
LIGHT = (-0.5, -0.6, 0.62)


def on_seam(x, y):
    """True where the point (pixel units) lies on a seam or on the rim."""
    dx, dy = x - CX, y - CY
    d = math.hypot(dx, dy)
    if d > R - 1.0:
        return True
    # The seam pattern, turned a little so that the ball looks thrown.
    u = dx * math.cos(TILT) - dy * math.sin(TILT)
    v = dx * math.sin(TILT) + dy * math.cos(TILT)
    half = 0.65
    if abs(u) < half or abs(v) < half:
        return True
    # The two side seams: arcs of circles whose centres lie outside the ball.
    for side in (-1, 1):
        if abs(math.hypot(u - side * 19.0, v) - 13.5) < half:
            return True
    return False


def shade(x, y):
    """Lambert shading of the sphere at the point, 0 (dark) to 1 (light)."""
    dx, dy = (x - CX) / R, (y - CY) / R
    dz = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
    norm = math.sqrt(sum(c * c for c in LIGHT))
    lit = (dx * LIGHT[0] + dy * LIGHT[1] + dz * LIGHT[2]) / norm
    return max(0.0, min(1.0, 0.25 + 0.75 * lit))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def palette():
    colours = [(0, 0, 0)]  # index 0: under the transparent pixels
    for s in range(SHADES):
        leather = mix(LEATHER_DARK, LEATHER_LIGHT, s / (SHADES - 1))
        for c in range(COVERS):
            colours.append(mix(leather, SEAM, c / (COVERS - 1)))
    return colours + [(0, 0, 0)] * (256 - len(colours))


def draw():
    pixels, mask = [], []
    for py in range(SIZE):
        row, mrow = [], []
        for px in range(SIZE):
            inside = seam = 0
            light = 0.0
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    if math.hypot(x - CX, y - CY) > R:
                        continue
                    inside += 1
                    seam += on_seam(x, y)
                    light += shade(x, y)
            if inside * 2 < SUB * SUB:
                row.append(0)
                mrow.append(1)
                continue
            # Edge pixels count their uncovered part as rim.
            cover = (seam + (SUB * SUB - inside)) / (SUB * SUB)
            s = min(SHADES - 1, round(light / inside * (SHADES - 1)))
            c = min(COVERS - 1, round(cover * (COVERS - 1)))
            row.append(1 + s * COVERS + c)
            mrow.append(0)
        pixels.append(row)
        mask.append(mrow)
    return pixels, mask


def ico(pixels, mask, colours):
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0, SIZE * SIZE + SIZE * 4, 0, 0, 256, 0)
    body = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    for row in reversed(pixels):  # bottom-up
        body += bytes(row)
    for mrow in reversed(mask):
        bits = 0
        for bit in mrow:
            bits = (bits << 1) | bit
        body += struct.pack(">I", bits)
    image = header + body
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 22)
    return directory + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "Quarvel.ico"
    pixels, mask = draw()
    with open(out, "wb") as f:
        f.write(ico(pixels, mask, palette()))


if __name__ == "__main__":
    main()
