#!/usr/bin/env python3
"""Draws the program's icon, a basketball, and writes it as Quarvel.ico with
the sizes Windows asks for at every display scaling: 16, 20, 24, 32, 40, 48,
64 and 256 pixels.

The ball is shaded as a sphere lit from the upper left; the seams and the rim
are dark. Each image is drawn at its own size, anti-aliased by supersampling,
from one description of the ball in units of its 32-pixel image:

- 32 x 32 in 256 colours with a transparency mask: a pixel's colour mixes the
  shaded leather with the seam colour by how much of the pixel the seams
  cover, from a palette of 16 shades x 8 seam coverages (4 x 4 samples).
- 16 x 16 in the same colours: the pixels of the 32-pixel image in the odd
  columns of its even rows, the very picture the title bar has always shown
  at 96 DPI (so the window looks as before there).
- 20, 24, 40, 48 and 64: 32-bit colour with an alpha channel, soft edges.
- 256: the same, stored as PNG, as icons of that size are.

Usage: make_icon.py [OUT.ico]"""
import math
import struct
import sys
import zlib

BASE = 32  # the size the ball's measures below are given for
SUB = 4
CX = CY = 15.5
R = 15.3
RIM = 1.0
SEAM_HALF = 0.65
SIDE_CENTRE = 19.0
SIDE_RADIUS = 13.5
SHADES = 16
COVERS = 8
LEATHER_DARK = (150, 55, 10)
LEATHER_LIGHT = (255, 160, 70)
SEAM = (45, 22, 10)
TILT = math.radians(-28)
LIGHT = (-0.5, -0.6, 0.62)


class Ball:
    """The ball drawn into an image of `size` pixels: its measures scaled
    from the 32-pixel image."""

    def __init__(self, size):
        s = size / BASE
        self.cx, self.cy, self.r = CX * s, CY * s, R * s
        self.rim, self.half = RIM * s, SEAM_HALF * s
        self.side_centre, self.side_radius = SIDE_CENTRE * s, SIDE_RADIUS * s

    def inside(self, x, y):
        return math.hypot(x - self.cx, y - self.cy) <= self.r

    def on_seam(self, x, y):
        """True where the point (pixel units) lies on a seam or on the rim."""
        dx, dy = x - self.cx, y - self.cy
        if math.hypot(dx, dy) > self.r - self.rim:
            return True
        # The seam pattern, turned a little so that the ball looks thrown.
        u = dx * math.cos(TILT) - dy * math.sin(TILT)
        v = dx * math.sin(TILT) + dy * math.cos(TILT)
        if abs(u) < self.half or abs(v) < self.half:
            return True
        # The two side seams: arcs of circles whose centres lie outside the ball.
        for side in (-1, 1):
            if abs(math.hypot(u - side * self.side_centre, v) - self.side_radius) < self.half:
                return True
        return False

    def shade(self, x, y):
        """Lambert shading of the sphere at the point, 0 (dark) to 1 (light)."""
        dx, dy = (x - self.cx) / self.r, (y - self.cy) / self.r
        dz = math.sqrt(max(0.0, 1.0 - dx * dx - dy * dy))
        norm = math.sqrt(sum(c * c for c in LIGHT))
        lit = (dx * LIGHT[0] + dy * LIGHT[1] + dz * LIGHT[2]) / norm
        return max(0.0, min(1.0, 0.25 + 0.75 * lit))

    def sample(self, px, py, sub):
        """Samples of the pixel: how many fall on the ball, how many of those
        on a seam, and their summed shading."""
        inside = seam = 0
        light = 0.0
        for sy in range(sub):
            for sx in range(sub):
                x = px + (sx + 0.5) / sub
                y = py + (sy + 0.5) / sub
                if not self.inside(x, y):
                    continue
                inside += 1
                seam += self.on_seam(x, y)
                light += self.shade(x, y)
        return inside, seam, light


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def palette():
    colours = [(0, 0, 0)]  # index 0: under the transparent pixels
    for s in range(SHADES):
        leather = mix(LEATHER_DARK, LEATHER_LIGHT, s / (SHADES - 1))
        for c in range(COVERS):
            colours.append(mix(leather, SEAM, c / (COVERS - 1)))
    return colours + [(0, 0, 0)] * (256 - len(colours))


def draw_indexed(size):
    """Palette indexes and the transparency mask (1: transparent), rows top
    to bottom."""
    ball = Ball(size)
    pixels, mask = [], []
    for py in range(size):
        row, mrow = [], []
        for px in range(size):
            inside, seam, light = ball.sample(px, py, SUB)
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


def halve(pixels, mask):
    """The odd columns of the even rows."""
    return [row[1::2] for row in pixels[::2]], [mrow[1::2] for mrow in mask[::2]]


def draw_rgba(size, sub):
    """(r, g, b, a) per pixel, rows top to bottom; the colour is the ball's
    where it covers the pixel, the alpha how much of the pixel it covers."""
    ball = Ball(size)
    image = []
    for py in range(size):
        row = []
        for px in range(size):
            inside, seam, light = ball.sample(px, py, sub)
            if inside == 0:
                row.append((0, 0, 0, 0))
                continue
            leather = mix(LEATHER_DARK, LEATHER_LIGHT, light / inside)
            colour = mix(leather, SEAM, seam / inside)
            row.append(colour + (round(255 * inside / (sub * sub)),))
        image.append(row)
    return image


def mask_rows(mask):
    """The AND mask, bottom-up, each row padded to 32 bits."""
    out = b""
    for mrow in reversed(mask):
        bits = 0
        for bit in mrow:
            bits = (bits << 1) | bit
        pad = -len(mrow) % 32
        out += (bits << pad).to_bytes((len(mrow) + pad) // 8, "big")
    return out


def bmp_indexed(pixels, mask, colours):
    size = len(pixels)
    and_mask = mask_rows(mask)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, size * size + len(and_mask), 0, 0, 256, 0)
    body = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colours)
    for row in reversed(pixels):  # bottom-up; rows of 16 and 32 bytes need no padding
        body += bytes(row)
    return header + body + and_mask


def bmp_rgba(image):
    size = len(image)
    and_mask = mask_rows([[1 if p[3] == 0 else 0 for p in row] for row in image])
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, size * size * 4 + len(and_mask), 0, 0, 0, 0)
    body = b"".join(struct.pack("<BBBB", b, g, r, a) for row in reversed(image) for (r, g, b, a) in row)
    return header + body + and_mask


def png_rgba(image):
    size = len(image)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in image)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """images: (size, bits per pixel, data), in the order they are listed."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 0  # 0: 256 colours or more
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    return directory + b"".join(data for _, _, data in images)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "Quarvel.ico"
    colours = palette()
    pixels, mask = draw_indexed(32)
    images = [(16, 8, bmp_indexed(*halve(pixels, mask), colours))]
    images += [(size, 32, bmp_rgba(draw_rgba(size, 8))) for size in (20, 24)]
    images += [(32, 8, bmp_indexed(pixels, mask, colours))]
    images += [(size, 32, bmp_rgba(draw_rgba(size, 8))) for size in (40, 48, 64)]
    images += [(256, 32, png_rgba(draw_rgba(256, 4)))]
    with open(out, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
