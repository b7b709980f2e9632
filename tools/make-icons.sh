#!/usr/bin/env bash
# Makes the installed icons under packaging/icons: the 16 and 32 pixel PNGs
# pixel for pixel from the program's own XPM icons in res/, the other sizes
# from packaging/icons/kartownik.svg (needs rsvg-convert, librsvg2-bin); and
# the Windows programs' icon res/kartownik.ico from the same two XPM icons,
# 16 colours each.
# The results are kept in the repository; run this after changing an icon.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/packaging/icons
for size in 16 32; do
  python3 - "$top/res/kartownik_$size.xpm" "$out/kartownik-$size.png" <<'PY'
import re, struct, sys, zlib
text = open(sys.argv[1], encoding="ascii").read()
rows = re.findall(r'"([^"]*)"', text)
width, height, colours, per = map(int, rows[0].split())
palette = {}
for line in rows[1:1 + colours]:
    key, value = line[:per], line[per:].split()[-1]
    palette[key] = (0, 0, 0, 0) if value == "None" else tuple(int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
raw = b"".join(b"\0" + b"".join(bytes(palette[r[i:i + per]]) for i in range(0, width * per, per))
               for r in rows[1 + colours:1 + colours + height])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
       + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
open(sys.argv[2], "wb").write(png)
PY
done
python3 - "$top/res/kartownik_32.xpm" "$top/res/kartownik_16.xpm" "$top/res/kartownik.ico" <<'PY'
import re, struct, sys
# The 16 colours of the standard palette, in its order; the XPM colours must
# be among them.
vga = ["000000", "800000", "008000", "808000", "000080", "800080", "008080", "C0C0C0",
       "808080", "FF0000", "00FF00", "FFFF00", "0000FF", "FF00FF", "00FFFF", "FFFFFF"]
def image(path):
    rows = re.findall(r'"([^"]*)"', open(path, encoding="ascii").read())
    width, height, colours, per = map(int, rows[0].split())
    index = {}
    for line in rows[1:1 + colours]:
        key, value = line[:per], line[per:].split()[-1]
        index[key] = None if value == "None" else vga.index(value[1:].upper())
    pixels = [[index[r[i:i + per]] for i in range(0, width * per, per)]
              for r in rows[1 + colours:1 + colours + height]]
    colour = b""
    mask = b""
    for row in reversed(pixels):  # bottom row first
        nibbles = [0 if p is None else p for p in row]
        line = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, width, 2))
        colour += line + b"\0" * (-len(line) % 4)
        bits = 0
        line = b""
        for i, p in enumerate(row):
            bits = (bits << 1) | (p is None)
            if i % 8 == 7:
                line += bytes([bits])
                bits = 0
        mask += line + b"\0" * (-len(line) % 4)
    palette = b"".join(bytes([int(c[4:6], 16), int(c[2:4], 16), int(c[0:2], 16), 0]) for c in vga)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 4, 0, len(colour) + len(mask), 0, 0, 16, 0)
    return width, height, header + palette + colour + mask
images = [image(p) for p in sys.argv[1:3]]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for width, height, data in images:
    out += struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(data), offset)
    offset += len(data)
open(sys.argv[3], "wb").write(out + b"".join(data for _, _, data in images))
PY
for size in 22 24 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$out/kartownik.svg" -o "$out/kartownik-$size.png"
done
ls "$out"
