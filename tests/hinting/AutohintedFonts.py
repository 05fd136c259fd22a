#!/usr/bin/python3
"""Writes fonts hinted by ttfautohint for the comparison with FreeType: a
subset of examples/DejaVuSans.ttf (Latin, Greek and Cyrillic, stripped of
its own hints) through ttfautohint with its defaults, and again with
composites hinted and strong stems everywhere (-c -a sss).

    AutohintedFonts.py --out DIR [--ttfautohint PATH]

ttfautohint's programs branch on GETINFO (version 40 and its subpixel
flags) and leave version 40's backward compatibility on, so they show how
its hints come out in both modes of the font machine.
"""

import argparse
import logging
import os
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = os.path.join(HERE, "..", "..", "examples", "DejaVuSans.ttf")
UNICODES = [range(0x20, 0x7F), range(0xA0, 0x250), range(0x370, 0x400), range(0x400, 0x500)]
VARIANTS = {"ah-default": [], "ah-composites-strong": ["-c", "-a", "sss"]}


def unhinted_subset(path):
    logging.getLogger("fontTools.subset").setLevel(logging.ERROR)
    options = subset.Options()
    options.hinting = False
    options.glyph_names = True
    options.notdef_outline = True
    options.layout_features = []
    font = TTFont(DEJAVU)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[u for r in UNICODES for u in r])
    subsetter.subset(font)
    font.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--ttfautohint", default="ttfautohint")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    source = os.path.join(args.out, "subset.ttf.unhinted")
    unhinted_subset(source)
    for name, options in VARIANTS.items():
        result = subprocess.run([args.ttfautohint] + options + [source, os.path.join(args.out, name + ".ttf")],
                                capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit("ttfautohint %s failed: %s" % (" ".join(options), result.stderr.strip()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
