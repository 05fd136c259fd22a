#!/usr/bin/python3
"""Writes fonts for the comparison with FreeType's interpreter version 40
that neither the corpus nor FontMachineFonts.py makes: what its backward
compatibility changes in the loader.

    Version40Fonts.py --out DIR

From the same subset of examples/DejaVuSans.ttf with its own hints:

- v40-native: prep asks for native moves (INSTCTRL selector 3);
  v40-native-default also asks for the default graphics state
  (selector 2), which leaves the compatibility on;
- v40-hdmx-compat and v40-hdmx-native: device widths, which version 40
  ignores in compatibility mode, with glyphs whose programs switch the mode
  (INSTCTRL selector 3 in a glyph program) at their start or their end;
- v40-composites: composites whose first component switches the mode for
  the rest of the load, composite programs that measure the vertical
  phantom points' x (the middle of the advance in version 40) and move
  what their components left, with and without USE_MY_METRICS;
- v40-after-iup: programs that move, shift, flip and DELTAP after IUP in
  x and y, and again after only one of them, in twilight and not.
"""

import argparse
import os

from fontTools.ttLib import newTable

import FontMachineFonts as fm

USE_MY_METRICS = 0x0200
NATIVE = ["PUSHB[ ]", "4", "3", "INSTCTRL[ ]"]
COMPAT = ["PUSHB[ ]", "0", "3", "INSTCTRL[ ]"]


def prep_with(font, extra):
    prep = font["prep"].program.getAssembly() if "prep" in font else []
    font["prep"] = newTable("prep")
    font["prep"].program = fm.program(prep + extra)


def own_program(font, name):
    glyph = font["glyf"][name]
    return glyph.program.getAssembly() if hasattr(glyph, "program") else []


# x moves that show whether they happened: point 0 rounded in x after a
# shift, and the first phantom point moved, which moves the outline and
# the advance when the loader keeps the hinted metrics.
def x_moves(points):
    return ["SVTCA[1]", "PUSHB[ ]", "0", "80", "SHPIX[ ]", "PUSHB[ ]", "0", "MDAP[1]",
            "PUSHB[ ]", str(points), "75", "SHPIX[ ]", "PUSHB[ ]", str(points + 1), "MDAP[1]"]


def switching_glyphs(font):
    """Copies of H, o and a whose programs switch to native moves or back,
    first or last, around their own hints and some moves in x."""
    glyf = font["glyf"]
    for source in ("H", "o", "a"):
        points = len(glyf[source].coordinates)
        hints = own_program(font, source)
        fm.glyph_copy(font, source, source + ".native-first", NATIVE + x_moves(points) + hints)
        fm.glyph_copy(font, source, source + ".native-last", x_moves(points) + hints + NATIVE)
        fm.glyph_copy(font, source, source + ".compat-first", COMPAT + x_moves(points) + hints)
        fm.glyph_copy(font, source, source + ".compat-last", x_moves(points) + hints + COMPAT)


def selectors(out):
    for name, extra in (("native", NATIVE), ("native-default", NATIVE + ["PUSHB[ ]", "2", "2", "INSTCTRL[ ]"])):
        font = fm.base()
        prep_with(font, extra)
        switching_glyphs(font)
        fm.finish(font, os.path.join(out, "v40-%s.ttf" % name))


def hdmx(out):
    for name, extra in (("compat", []), ("native", NATIVE)):
        font = fm.base()
        prep_with(font, extra)
        switching_glyphs(font)
        table = newTable("hdmx")
        table.hdmx = {}
        for ppem in (9, 12, 16, 24):
            widths = {}
            for i, glyph in enumerate(font.getGlyphOrder()):
                advance = font["hmtx"].metrics[glyph][0]
                widths[glyph] = max(0, (advance * ppem + 1024) // 2048 + (i % 3) - 1)
            table.hdmx[ppem] = widths
        font["hdmx"] = table
        fm.finish(font, os.path.join(out, "v40-hdmx-%s.ttf" % name))


# A composite program that reads the x of the vertical phantom points
# (pp3 and pp4 after the n outline points) and puts it into point 0's y,
# then shifts point 1 in x and y and rounds the first phantom point.
def composite_program(n):
    return ["SVTCA[1]", "PUSHB[ ]", "0", str(n + 2), "GC[0]", "SCFS[ ]",
            "SVTCA[0]", "PUSHB[ ]", str(n + 3), "SRP1[ ]", "PUSHB[ ]", "1", "SHP[1]",
            "SVTCA[1]", "PUSHB[ ]", "1", "40", "SHPIX[ ]", "PUSHB[ ]", str(n), "MDAP[1]",
            "PUSHB[ ]", "2", "24", "SHPIX[ ]", "SVTCA[0]", "PUSHB[ ]", "2", "24", "SHPIX[ ]",
            "PUSHB[ ]", "63", "2", "1", "DELTAP1[ ]"]


def composites(out):
    font = fm.base()
    switching_glyphs(font)
    glyf = font["glyf"]
    n_a, n_o = len(glyf["a"].coordinates), len(glyf["o"].coordinates)
    n_h = len(glyf["H"].coordinates)
    advance = font["hmtx"]["H"][0] + font["hmtx"]["o"][0]
    shapes = [
        ("ao.native", [("a.native-first", 0, 0, 0, None), ("o", 1300, 0, 0, None)], n_a + n_o),
        ("ao.native-last", [("a.native-last", 0, 0, 0, None), ("o.compat-first", 1300, 0, 0, None)], n_a + n_o),
        ("Ho.metrics", [("H", 0, 0, 0, None), ("o.native-first", 1500, 0, USE_MY_METRICS, None)], n_h + n_o),
        ("Ho.compat-metrics", [("H.native-first", 0, 0, 0, None), ("o.compat-last", 1500, 0, USE_MY_METRICS, None)],
         n_h + n_o),
        ("oa.plain", [("o", 0, 0, 0, None), ("a", 1300, 0, 0, None)], n_o + n_a),
    ]
    for name, parts, n in shapes:
        fm.composite(font, name, parts, advance, composite_program(n))
        fm.composite(font, name + ".native", parts, advance, NATIVE + composite_program(n))
    fm.finish(font, os.path.join(out, "v40-composites.ttf"))


# Each program IUPs in some order, then moves: the moves after both IUPs
# are ignored in compatibility mode, those after one are not.
def after_iup_programs(n):
    move_all = ["SVTCA[0]", "PUSHB[ ]", "3", "MDAP[1]", "PUSHB[ ]", "4", "20", "SHPIX[ ]",
                "PUSHB[ ]", "5", "MDRP[11100]", "PUSHB[ ]", "79", "6", "1", "DELTAP1[ ]",
                "PUSHB[ ]", "127", "3", "1", "DELTAP1[ ]",
                "PUSHB[ ]", "2", "FLIPPT[ ]", "PUSHB[ ]", "3", "6", "FLIPRGOFF[ ]",
                "SVTCA[1]", "PUSHB[ ]", "7", "MDAP[1]", "PUSHB[ ]", "8", "30", "SHPIX[ ]"]
    twilight = ["PUSHB[ ]", "0", "SZP2[ ]", "SVTCA[0]", "PUSHB[ ]", "0", "100", "SHPIX[ ]",
                "PUSHB[ ]", "1", "SZP2[ ]", "PUSHB[ ]", "0", "SZP0[ ]", "PUSHB[ ]", "0", "SRP0[ ]",
                "PUSHB[ ]", "1", "SZP0[ ]", "PUSHB[ ]", "0", "SZP0[ ]", "PUSHB[ ]", "1", "SZP1[ ]",
                "PUSHB[ ]", "9", "MDRP[10000]", "PUSHB[ ]", "1", "SZP0[ ]"]
    return {
        "xy": ["IUP[1]", "IUP[0]"] + move_all + twilight + ["IUP[0]", "IUP[1]"],
        "yx": ["IUP[0]", "IUP[1]"] + move_all + twilight,
        "x": ["IUP[1]"] + move_all + twilight + ["IUP[1]"],
        "yy": ["IUP[0]", "IUP[0]"] + move_all + ["IUP[1]"] + move_all,
        "native": NATIVE + ["IUP[1]", "IUP[0]"] + move_all + COMPAT + ["IUP[0]", "IUP[1]"] + move_all,
    }


def after_iup(out):
    font = fm.base()
    glyf = font["glyf"]
    for source in ("H", "o", "a"):
        for name, assembly in after_iup_programs(len(glyf[source].coordinates)).items():
            fm.glyph_copy(font, source, "%s.%s" % (source, name), own_program(font, source) + assembly)
    fm.finish(font, os.path.join(out, "v40-after-iup.ttf"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for write in (selectors, hdmx, composites, after_iup):
        write(args.out)


if __name__ == "__main__":
    main()
