#!/usr/bin/env bash
# Makes the installed icons under packaging/icons: the 16 and 32 pixel PNGs
# pixel for pixel from the program's own XPM icons in res/, the other sizes
# from packaging/icons/kartownik.svg (needs rsvg-convert, librsvg2-bin).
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
for size in 22 24 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$out/kartownik.svg" -o "$out/kartownik-$size.png"
done
ls "$out"
