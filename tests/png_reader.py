"""A PNG reader of the tests' own, with zlib alone (not the library that
wrote the image): the pictures' and the screenshots' checks read through it.
"""

import struct
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data, pixels=True):
    """(width, height, colour type, bit depth, rows of pixels as RGB bytes,
    palette) of a PNG without interlace: indexed (bit depth 4 or 8), RGB or
    RGBA (8 bits; the alpha left out); rows is None when `pixels` is false
    (the image is still inflated and its size checked)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG signature"
    at, idat, palette, header, ended = 8, [], None, None, False
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, "bad CRC in %s" % kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [bytes(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            ended = True
        at += 12 + length
    assert header and ended, "no IHDR or IEND"
    width, height, depth, colour, _, _, interlace = header
    assert interlace == 0
    channels = {3: 1, 2: 3, 6: 4}[colour]
    stride = (width * channels * depth + 7) // 8
    raw = zlib.decompress(b"".join(idat))
    assert len(raw) == height * (stride + 1), "inflated %d bytes, not %d" % (len(raw), height * (stride + 1))
    if not pixels:
        return width, height, colour, depth, None, palette
    step = max(1, channels * depth // 8)
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        if kind != 0:
            for i in range(stride):
                left = row[i - step] if i >= step else 0
                up = previous[i]
                upleft = previous[i - step] if i >= step else 0
                row[i] = (row[i] + [0, left, up, (left + up) // 2, paeth(left, up, upleft)][kind]) & 255
        previous = row
        if colour == 2:
            rows.append(bytes(row[:3 * width]))
        elif colour == 6:
            rows.append(b"".join(bytes(row[4 * x:4 * x + 3]) for x in range(width)))
        elif depth == 8:
            rows.append(b"".join(palette[i] for i in row[:width]))
        else:
            rows.append(b"".join(palette[i >> 4] + palette[i & 15] for i in row)[:3 * width])
    return width, height, colour, depth, rows, palette
