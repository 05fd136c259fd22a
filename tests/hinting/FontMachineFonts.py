#!/usr/bin/python3
"""Writes fonts for the font machine's comparison with FreeType that the
corpus does not make: the loader's side of hinting rather than the
instructions.

    FontMachineFonts.py --out DIR

From a subset of examples/DejaVuSans.ttf with its own hints:

- hdmx: device widths at some sizes, which replace the hinted advance;
- instctrl-off: the control value program turns hinting off (INSTCTRL 1),
  and instctrl-default asks for the default state (INSTCTRL 2);
- transformed: composites with 2x2 matrices (rotated and sheared) and x/y
  scales, offsets scaled by the matrix or not, rounded or not;
- vertical: vhea and vmtx, and glyph programs that measure from the
  vertical phantom points;
- no-os2: the vertical phantom points from hhea;
- twilight-cap: more twilight points than a program may see.
"""

import argparse
import logging
import os

from fontTools import subset
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = os.path.join(HERE, "..", "..", "examples", "DejaVuSans.ttf")
TEXT = "HoAÁaéx$."


def base():
    logging.getLogger("fontTools.subset").setLevel(logging.ERROR)
    options = subset.Options()
    options.hinting = True
    options.notdef_outline = True
    options.glyph_names = True
    options.layout_features = []
    font = TTFont(DEJAVU)
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=TEXT)
    subsetter.subset(font)
    return font


def program(assembly):
    p = ttProgram.Program()
    p.fromAssembly(assembly)
    return p


def glyph_copy(font, source, name, assembly=None):
    """A copy of a simple glyph under a new name, with its own program."""
    glyf = font["glyf"]
    g = Glyph()
    src = glyf[source]
    g.numberOfContours = src.numberOfContours
    g.coordinates = src.coordinates.copy()
    g.endPtsOfContours = list(src.endPtsOfContours)
    g.flags = list(src.flags)
    g.program = program(assembly) if assembly is not None else src.program
    order = font.getGlyphOrder() + [name]
    font.setGlyphOrder(order)
    glyf.glyphs[name] = g
    glyf.glyphOrder = order
    font["hmtx"].metrics[name] = font["hmtx"].metrics[source]
    g.recalcBounds(glyf)
    return g


def composite(font, name, parts, advance, assembly=None):
    """parts: (glyph, dx, dy, flags, transform) with transform a 2x2 tuple
    of floats or None."""
    glyf = font["glyf"]
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for glyph_name, dx, dy, flags, transform in parts:
        c = GlyphComponent()
        c.glyphName = glyph_name
        c.x, c.y = dx, dy
        c.flags = flags
        if transform is not None:
            c.transform = [list(transform[0]), list(transform[1])]
        g.components.append(c)
    if assembly is not None:
        g.program = program(assembly)
    order = font.getGlyphOrder() + [name]
    font.setGlyphOrder(order)
    glyf.glyphs[name] = g
    glyf.glyphOrder = order
    g.recalcBounds(glyf)
    font["hmtx"].metrics[name] = (advance, g.xMin)
    return g


def finish(font, path):
    font["maxp"].numGlyphs = len(font.getGlyphOrder())
    if "post" in font:
        font["post"].extraNames = []
    font.save(path)


def hdmx(out):
    font = base()
    table = newTable("hdmx")
    table.hdmx = {}
    for ppem in (9, 12, 16, 24):
        widths = {}
        for i, name in enumerate(font.getGlyphOrder()):
            advance = font["hmtx"].metrics[name][0]
            widths[name] = max(0, (advance * ppem + 1024) // 2048 + (i % 3) - 1)
        table.hdmx[ppem] = widths
    font["hdmx"] = table
    finish(font, os.path.join(out, "fm-hdmx.ttf"))


def instctrl(out):
    for name, selector in (("off", 1), ("default", 2)):
        font = base()
        prep = font["prep"].program.getAssembly() if "prep" in font else []
        font["prep"] = newTable("prep")
        font["prep"].program = program(prep + ["PUSHB[ ]", str(selector), str(selector), "INSTCTRL[ ]"])
        finish(font, os.path.join(out, "fm-instctrl-%s.ttf" % name))


def transformed(out):
    font = base()
    SCALED, UNSCALED, ROUND = 0x0800, 0x1000, 0x0004
    rotate = ((1.299, 0.75), (-0.75, 1.299))
    shear = ((1.0, 0.0), (0.3, 1.0))
    squeeze = ((0.75, 0.0), (0.0, 1.25))
    composite(font, "rot", [("H", 0, 0, 0, None), ("o", 300, 120, SCALED, rotate)], 2000)
    composite(font, "rot.unscaled", [("H", 0, 0, 0, None), ("o", 300, 120, UNSCALED, rotate)], 2000)
    composite(font, "rot.round", [("o", 333, 77, SCALED | ROUND, rotate), ("x", 0, 0, 0, None)], 1800)
    composite(font, "shear", [("A", 10, 0, SCALED | ROUND, shear), ("period", 900, 0, 0, squeeze)], 1900,
              ["SVTCA[1]", "PUSHB[ ]", "2", "MDAP[1]", "IUP[1]"])
    composite(font, "squeeze", [("H", 17, 31, SCALED, squeeze), ("o", 1500, 0, ROUND, squeeze)], 3000)
    finish(font, os.path.join(out, "fm-transformed.ttf"))


# A program that moves point 0 to a distance from the vertical phantom
# points (point numbers after the outline's): pp3 rounded, then point 0 a
# rounded distance from it, then pp4's original distance to point 1.
def phantom_program(points):
    pp3, pp4 = points + 2, points + 3
    return ["SVTCA[0]", "PUSHB[ ]", str(pp3), "MDAP[1]", "PUSHB[ ]", "0", "MDRP[11100]",
            "PUSHB[ ]", str(pp4), "SRP0[ ]", "PUSHB[ ]", "1", "MDRP[10100]", "IUP[0]"]


def add_phantom_glyphs(font):
    glyf = font["glyf"]
    for source in ("H", "o", "a"):
        points = len(glyf[source].coordinates)
        glyph_copy(font, source, source + ".pp", phantom_program(points))


def vertical(out):
    font = base()
    add_phantom_glyphs(font)
    vhea = newTable("vhea")
    vhea.tableVersion = 0x00011000
    vhea.ascent, vhea.descent, vhea.lineGap = 1024, -1024, 0
    vhea.advanceHeightMax = 2300
    vhea.minTopSideBearing = vhea.minBottomSideBearing = vhea.yMaxExtent = 0
    vhea.caretSlopeRise, vhea.caretSlopeRun, vhea.caretOffset = 0, 1, 0
    vhea.reserved1 = vhea.reserved2 = vhea.reserved3 = vhea.reserved4 = 0
    vhea.metricDataFormat = 0
    vmtx = newTable("vmtx")
    vmtx.metrics = {}
    for i, name in enumerate(font.getGlyphOrder()):
        vmtx.metrics[name] = (2048 + 37 * i, 100 + 13 * i)
    vhea.numberOfVMetrics = len(vmtx.metrics)
    font["vhea"] = vhea
    font["vmtx"] = vmtx
    finish(font, os.path.join(out, "fm-vertical.ttf"))


def no_os2(out):
    font = base()
    add_phantom_glyphs(font)
    del font["OS/2"]
    font["hhea"].ascent = 1700
    font["hhea"].descent = -420
    finish(font, os.path.join(out, "fm-no-os2.ttf"))


def twilight_cap(out):
    font = base()
    font["maxp"].maxTwilightPoints = 300
    # Twilight point 150 is beyond what the programs of these small glyphs
    # see (at least 30, at most twice their points and control values).
    glyph_copy(font, "H", "H.twilight", ["PUSHB[ ]", "0", "SZP0[ ]", "SVTCA[0]", "PUSHB[ ]", "150", "0",
                                         "MIAP[1]", "PUSHB[ ]", "1", "SZP0[ ]", "PUSHB[ ]", "150", "SRP0[ ]",
                                         "PUSHB[ ]", "0", "SZP0[ ]", "PUSHB[ ]", "1", "SZP1[ ]", "PUSHB[ ]", "2",
                                         "MDRP[10000]", "PUSHB[ ]", "40", "0", "MIAP[1]"])
    finish(font, os.path.join(out, "fm-twilight-cap.ttf"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for write in (hdmx, instctrl, transformed, vertical, no_os2, twilight_cap):
        write(args.out)


if __name__ == "__main__":
    main()
