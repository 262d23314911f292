#!/usr/bin/env python3
"""Renders MAINICON for the desktop's icon theme: hicolor/<n>x<n>/apps/morvane.png.

Pixel art is scaled by whole factors only, so every size stays crisp: 32, 64,
128 and 256 from the 32 x 32 design, 16 and 48 from the 16 x 16 drawing.
Standard-library Python; the PNGs are written with the design's own palette
at 4 bits per pixel.

    make_icons.py           writes the PNGs beside this file
    make_icons.py --check   fails when a committed PNG differs from its source
"""
import struct
import sys
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SIZES = {16: "mainicon_16.txt", 32: "mainicon_32.txt", 48: "mainicon_16.txt",
         64: "mainicon_32.txt", 128: "mainicon_32.txt", 256: "mainicon_32.txt"}


def parse(path):
    """The design's colours (character to RGB, in order) and its rows."""
    colours, rows = {}, []
    for line in path.read_text().splitlines():
        if not line or line.startswith(";"):
            continue
        if line.startswith("colour "):
            _, char, rgb = line.split(" ")
            colours[char] = bytes.fromhex(rgb)
        else:
            rows.append(line)
    if len(colours) > 16 or any(len(r) != len(rows) for r in rows):
        raise SystemExit(f"{path}: not a square picture in at most 16 colours")
    if any(c not in colours for r in rows for c in r):
        raise SystemExit(f"{path}: a pixel of a colour it does not name")
    return colours, rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(colours, rows, factor):
    index = {c: i for i, c in enumerate(colours)}
    size = len(rows) * factor
    raw = bytearray()
    for row in rows:
        pixels = [index[c] for c in row for _ in range(factor)]
        line = bytes(pixels[i] << 4 | pixels[i + 1] for i in range(0, size, 2))
        raw += (b"\0" + line) * factor
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(colours.values()))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    check = sys.argv[1:] == ["--check"]
    stale = []
    for size, source in SIZES.items():
        colours, rows = parse(HERE / source)
        data = png(colours, rows, size // len(rows))
        out = HERE / "hicolor" / f"{size}x{size}" / "apps" / "morvane.png"
        if check:
            if not out.exists() or out.read_bytes() != data:
                stale.append(str(out))
        else:
            out.parent.mkdir(parents=True, exist_ok=True)
            out.write_bytes(data)
    if stale:
        raise SystemExit("not made from their sources (run make_icons.py): " + " ".join(stale))


if __name__ == "__main__":
    main()
