#!/usr/bin/env python3
"""Converts a 24- or 32-bit BMP file to a PNG picture for the documentation.

    bmp_to_png.py INPUT.bmp OUTPUT.png [SCALE]

Each pixel becomes a SCALE x SCALE block (6 by default), so that small
images read well, and a one-pixel grey frame goes around the picture, so
that white areas keep their edge on a white page. The pixels are read the
way common_colours reads them: plain blue, green, red (and a fourth byte,
left out), whatever the compression field says.
"""
import struct
import sys
import zlib

FRAME = (153, 153, 153)


def read_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        sys.exit(f"{path}: not a BMP file")
    (offset,) = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    (depth,) = struct.unpack_from("<H", data, 28)
    if depth not in (24, 32):
        sys.exit(f"{path}: {depth} bits per pixel, not 24 or 32")
    step = depth // 8
    row_size = (width * depth + 31) // 32 * 4
    stored = [data[offset + row * row_size:][:width * step] for row in range(abs(height))]
    # A positive height stores the bottom row first.
    rows = stored[::-1] if height > 0 else stored
    return [[(row[x * step + 2], row[x * step + 1], row[x * step]) for x in range(width)] for row in rows]


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + b"".join(bytes(colour) for colour in row) for row in pixels)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", header))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def scaled_and_framed(pixels, scale):
    rows = [[colour for colour in row for _ in range(scale)] for row in pixels for _ in range(scale)]
    width = len(rows[0]) + 2
    return [[FRAME] * width] + [[FRAME] + row + [FRAME] for row in rows] + [[FRAME] * width]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: " + __doc__.strip().splitlines()[2].strip())
    scale = int(sys.argv[3]) if len(sys.argv) == 4 else 6
    write_png(sys.argv[2], scaled_and_framed(read_bmp(sys.argv[1]), scale))


if __name__ == "__main__":
    main()
