#!/usr/bin/env python3
"""Draws the tape view's own images: three seamless 448 x 64 paper textures and
the copy icon in hot and normal state at 14 and 22 pixels (with alpha).

Only the standard library is used, so the images can be remade anywhere:
    python3 scripts/make_images.py
The output is deterministic; commit the PNGs it writes to resources/images/.
"""
import math
import os
import random
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
W, H = 448, 64


def write_png(path, width, height, rows, alpha):
    """rows: list of lists of (r, g, b) or (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw.extend(px[:4] if alpha else px[:3])
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def periodic_value_noise(rng, cells_x, cells_y):
    """Smooth noise that wraps at the tile edges (lattice indices taken modulo)."""
    lattice = [[rng.uniform(-1.0, 1.0) for _ in range(cells_x)] for _ in range(cells_y)]
    cw, ch = W / cells_x, H / cells_y

    def smooth(t):
        return t * t * (3 - 2 * t)

    def at(x, y):
        gx, gy = x / cw, y / ch
        ix, iy = int(gx), int(gy)
        fx, fy = smooth(gx - ix), smooth(gy - iy)
        x0, x1 = ix % cells_x, (ix + 1) % cells_x
        y0, y1 = iy % cells_y, (iy + 1) % cells_y
        top = lattice[y0][x0] * (1 - fx) + lattice[y0][x1] * fx
        bottom = lattice[y1][x0] * (1 - fx) + lattice[y1][x1] * fx
        return top * (1 - fy) + bottom * fy
    return at


def paper(name, base, seed):
    rng = random.Random(seed)
    coarse = periodic_value_noise(rng, 7, 2)
    medium = periodic_value_noise(rng, 28, 4)
    fibres = periodic_value_noise(rng, 56, 16)  # short horizontal fibres
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            n = 2.2 * coarse(x, y) + 1.4 * medium(x, y) + 1.0 * fibres(x, y) + rng.uniform(-1.2, 1.2)
            row.append(tuple(max(0, min(255, int(round(c + n)))) for c in base))
        rows.append(row)
    write_png(os.path.join(OUT, name), W, H, rows, False)


def inside_round_rect(px, py, x0, y0, x1, y1, r):
    if px < x0 or px > x1 or py < y0 or py > y1:
        return False
    cx = min(max(px, x0 + r), x1 - r)
    cy = min(max(py, y0 + r), y1 - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def copy_icon(name, size, hot):
    """Two sheets of paper, the front one lower right, with lines of text."""
    ss = 4
    line_w = 1.0 if size < 20 else 1.4
    outline = (40, 104, 196) if hot else (128, 128, 128)
    back_fill = (208, 226, 250) if hot else (226, 226, 226)
    front_fill = (255, 255, 255) if hot else (250, 250, 250)
    text = (92, 150, 226) if hot else (160, 160, 160)
    s = float(size)
    back = (0.5, 0.5, s * 0.64, s * 0.72)
    front = (s * 0.34, s * 0.27, s - 0.5, s - 0.5)
    r = s * 0.08
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    px = x + (sx + 0.5) / ss
                    py = y + (sy + 0.5) / ss
                    colour = None
                    for rect, fill in ((back, back_fill), (front, front_fill)):
                        x0, y0, x1, y1 = rect
                        if inside_round_rect(px, py, x0, y0, x1, y1, r):
                            inner = inside_round_rect(px, py, x0 + line_w, y0 + line_w,
                                                      x1 - line_w, y1 - line_w, max(0.0, r - line_w))
                            colour = fill if inner else outline
                            if inner and rect is front:
                                lx0, lx1 = x0 + s * 0.14, x1 - s * 0.14
                                for k in range(3):
                                    ly = y0 + s * (0.2 + 0.15 * k)
                                    if lx0 <= px <= (lx1 if k < 2 else (lx0 + lx1) / 2) and ly <= py <= ly + line_w:
                                        colour = text
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            cover = acc[3]
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((int(acc[0] / cover), int(acc[1] / cover), int(acc[2] / cover),
                            int(round(255 * cover / (ss * ss)))))
        rows.append(row)
    write_png(os.path.join(OUT, name), size, size, rows, True)


def main():
    os.makedirs(OUT, exist_ok=True)
    paper("paper_gray.png", (228, 228, 226), 355)
    paper("paper_yellow.png", (253, 248, 220), 356)
    paper("paper_white.png", (253, 253, 251), 357)
    copy_icon("copy_14_hot.png", 14, True)
    copy_icon("copy_14.png", 14, False)
    copy_icon("copy_22_hot.png", 22, True)
    copy_icon("copy_22.png", 22, False)


if __name__ == "__main__":
    main()
