#!/usr/bin/env python3
"""Draws the vehicles dock's four 16 x 16 icons (a van, a group of vans, and both with a warning
sign) into the program's picture folder. Shapes are sampled 8 x 8 times per pixel, so edges are
smooth. Run: python3 make_icons.py <folder>."""
import struct
import sys
import zlib

SIZE = 16
SAMPLES = 8


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def triangle(ax, ay, bx, by, cx, cy):
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return inside


def van(dx, dy, body, window):
    """A van seen from the side, facing right: cargo box, cab with its window, two wheels."""
    return [
        (rect(0.5 + dx, 3.5 + dy, 9.5 + dx, 10.5 + dy), body),
        (rect(9.5 + dx, 5.5 + dy, 13.0 + dx, 10.5 + dy), body),
        (triangle(13.0 + dx, 5.5 + dy, 13.0 + dx, 10.5 + dy, 14.8 + dx, 10.5 + dy), body),
        (rect(10.3 + dx, 6.3 + dy, 12.6 + dx, 8.2 + dy), window),
        (circle(3.5 + dx, 10.8 + dy, 1.9), (40, 40, 40, 255)),
        (circle(11.3 + dx, 10.8 + dy, 1.9), (40, 40, 40, 255)),
        (circle(3.5 + dx, 10.8 + dy, 0.7), (170, 170, 170, 255)),
        (circle(11.3 + dx, 10.8 + dy, 0.7), (170, 170, 170, 255)),
    ]


BLUE = (40, 100, 180, 255)
PALE = (130, 165, 215, 255)
GLASS = (210, 230, 250, 255)
WARNING = [
    (triangle(11.5, 7.2, 7.2, 15.6, 15.8, 15.6), (255, 255, 255, 255)),
    (triangle(11.5, 8.4, 8.3, 15.0, 14.7, 15.0), (215, 45, 30, 255)),
    (rect(11.0, 10.2, 12.0, 13.0), (255, 255, 255, 255)),
    (rect(11.0, 13.6, 12.0, 14.4), (255, 255, 255, 255)),
]


def render(shapes):
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = (0, 0, 0, 0)
                    for inside, fill in shapes:
                        if inside(x, y):
                            colour = fill
                    alpha = colour[3] / 255.0
                    for i in range(3):
                        acc[i] += colour[i] * alpha
                    acc[3] += alpha
            n = SAMPLES * SAMPLES
            a = acc[3] / n
            rgb = [int(round(acc[i] / acc[3])) if acc[3] else 0 for i in range(3)]
            row.append(bytes(rgb + [int(round(a * 255))]))
        pixels.append(b"".join(row))
    return pixels


def png(path, pixels):
    raw = b"".join(b"\x00" + row for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def main(folder):
    vehicle = van(0, 1.5, BLUE, GLASS)
    group = van(1.2, -1.8, PALE, GLASS) + van(0, 2.5, BLUE, GLASS)
    png(f"{folder}/dialog-tracking-vehicle.png", render(vehicle))
    png(f"{folder}/dialog-tracking-vehicle-warning.png", render(vehicle + WARNING))
    png(f"{folder}/dialog-tracking-group.png", render(group))
    png(f"{folder}/dialog-tracking-group-warning.png", render(group + WARNING))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
