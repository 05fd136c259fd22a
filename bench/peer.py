#!/usr/bin/python3
"""The peer of a compile, link and write: fontTools reading a font with
every glyph decompiled and writing it back with the boxes recalculated.

    peer.py in.ttf out.ttf

Prints the seconds spent inside the load and save, without interpreter
start-up, for the runner's second column."""

import sys
import time

start = time.perf_counter()

from fontTools.ttLib import TTFont  # noqa: E402  (timed with the work)


def roundTrip(source, target):
    font = TTFont(source, recalcBBoxes=True)
    glyf = font["glyf"]
    for name in font.getGlyphOrder():
        glyf[name].expand(glyf)
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("Usage: peer.py in.ttf out.ttf", file=sys.stderr)
        sys.exit(2)
    afterImport = time.perf_counter()
    roundTrip(sys.argv[1], sys.argv[2])
    done = time.perf_counter()
    print("peer: import %.3f s, load and save %.3f s" % (afterImport - start, done - afterImport))
