#!/usr/bin/env python3
"""Draws the control panel's program icon and cursors and writes them as .ico/.cur files.

Usage: resgen.py OUTPUT_FOLDER
Writes QyxKlenora.ico (16x16 and 32x32, 32-bit), SelectColor.cur (a cross-hair with a centre
hot spot) and None.cur (fully transparent). The files are small and are kept in
resources/program; run this again only to change the pictures.
"""
import math
import os
import struct
import sys


def bitmap_entry(size, pixel):
    """32-bit BI_RGB bitmap (XOR image then AND mask) for an icon directory entry."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = bytearray()
    mask_rows = []
    for y in range(size - 1, -1, -1):  # bottom-up rows
        mask_bits = 0
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            xor += bytes((b, g, r, a))
            mask_bits = (mask_bits << 1) | (1 if a == 0 else 0)
        row_bytes = ((size + 31) // 32) * 4
        mask_bits <<= row_bytes * 8 - size
        mask_rows.append(mask_bits.to_bytes(row_bytes, 'big'))
    return header + bytes(xor) + b''.join(mask_rows)


def write_container(path, kind, images):
    """kind 1 = icon, 2 = cursor; images = [(size, data, hotspot)]."""
    out = struct.pack('<HHH', 0, kind, len(images))
    offset = 6 + 16 * len(images)
    for size, data, hotspot in images:
        w = size if size < 256 else 0
        if kind == 1:
            planes_or_x, bits_or_y = 1, 32
        else:
            planes_or_x, bits_or_y = hotspot
        out += struct.pack('<BBBBHHII', w, w, 0, 0, planes_or_x, bits_or_y, len(data), offset)
        offset += len(data)
    for _, data, _ in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


def app_icon(x, y, size):
    # A teal disc with a light sound-wave ring.
    c = (size - 1) / 2.0
    d = math.hypot(x - c, y - c) / (size / 2.0)
    if d > 0.98:
        return (0, 0, 0, 0)
    if 0.45 < d < 0.62:
        return (230, 245, 245, 255)
    if d < 0.25:
        return (240, 250, 250, 255)
    return (20, 130, 140, 255)


def cross_hair(x, y, size):
    c = size // 2
    if (x == c or y == c) and not (abs(x - c) < 3 and abs(y - c) < 3) and abs(x - c) < 12 and abs(y - c) < 12:
        return (0, 0, 0, 255)
    if (abs(x - c) == 1 or abs(y - c) == 1) and (x == c or y == c or abs(x - c) == 1 and abs(y - c) == 1):
        return (255, 255, 255, 0)
    return (0, 0, 0, 0)


def invisible(x, y, size):
    return (0, 0, 0, 0)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_container(os.path.join(folder, 'QyxKlenora.ico'), 1,
                    [(s, bitmap_entry(s, app_icon), None) for s in (16, 32)])
    write_container(os.path.join(folder, 'SelectColor.cur'), 2, [(32, bitmap_entry(32, cross_hair), (16, 16))])
    write_container(os.path.join(folder, 'None.cur'), 2, [(32, bitmap_entry(32, invisible), (0, 0))])
    return 0


if __name__ == '__main__':
    sys.exit(main())
