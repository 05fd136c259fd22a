#!/usr/bin/python3
"""Compares a font rewritten with glyph extraction against its input.

usage: check_glyph_roundtrip.py INPUT OUTPUT

An independent reader (fontTools) must find in OUTPUT the same glyph order,
points, contours, on-curve flags, components, programs and metrics as in
INPUT; every glyph box must match the exact bounds of its outline (curve
extremes included) to within rounding; head, hhea and maxp must agree with
the glyphs. Prints the problems and exits 1 when there are any.
"""

import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

# Boxes are whole units: implied points and curve extremes are truncated,
# and composites round each transformed point as well.
TOLERANCE = {False: 1.0, True: 1.5}


def components(glyph):
    result = []
    for c in glyph.components:
        placement = (c.firstPt, c.secondPt) if hasattr(c, "firstPt") else (c.x, c.y)
        transform = tuple(map(tuple, c.transform)) if hasattr(c, "transform") else None
        result.append((c.glyphName, placement, transform, c.flags & 0x1E04))
    return result


def program(glyph):
    return glyph.program.getBytecode() if hasattr(glyph, "program") else b""


def outline(glyph, glyf):
    if glyph.isComposite():
        return ("composite", components(glyph))
    if glyph.numberOfContours == 0:
        return ("empty",)
    coordinates, ends, flags = glyph.getCoordinates(glyf)
    return ("simple", list(coordinates), list(ends), [f & 1 for f in flags])


def exact_bounds(glyph, glyf):
    """Bounds of the outline where it lies, components assembled: the glyph
    set's drawing would move each glyph to its hmtx side bearing."""
    coordinates, ends, flags = glyph.getCoordinates(glyf)
    flat = Glyph()
    flat.numberOfContours = len(ends)
    flat.coordinates = GlyphCoordinates(coordinates)
    flat.endPtsOfContours = list(ends)
    flat.flags = flags
    pen = BoundsPen(None)
    flat.draw(pen, glyf, 0)
    return pen.bounds


def main(input_path, output_path):
    before, after = TTFont(input_path), TTFont(output_path)
    problems = []
    order = before.getGlyphOrder()
    if after.getGlyphOrder() != order:
        problems.append("glyph order differs")
    glyf_in, glyf_out = before["glyf"], after["glyf"]
    boxes = []
    counts = {"simple": 0, "composite": 0, "empty": 0}
    for name in order:
        g_in, g_out = glyf_in[name], glyf_out[name]
        shape = outline(g_out, glyf_out)
        counts[shape[0]] += 1
        if outline(g_in, glyf_in) != shape:
            problems.append(f"{name}: outline differs")
        if g_in.numberOfContours != 0 and program(g_in) != program(g_out):
            problems.append(f"{name}: program differs")
        if before["hmtx"][name] != after["hmtx"][name]:
            problems.append(f"{name}: metrics differ")
        if shape[0] == "empty":
            continue
        box = (g_out.xMin, g_out.yMin, g_out.xMax, g_out.yMax)
        boxes.append(box)
        exact = exact_bounds(g_out, glyf_out)
        if exact is None:
            continue
        off = max(abs(a - b) for a, b in zip(box, exact))
        if off > TOLERANCE[g_out.isComposite()]:
            problems.append(f"{name}: box {box} but exact bounds {tuple(round(v, 2) for v in exact)}")

    head = after["head"]
    union = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    if (head.xMin, head.yMin, head.xMax, head.yMax) != union:
        problems.append(f"head box {(head.xMin, head.yMin, head.xMax, head.yMax)} is not the union {union}")

    fields = ["advanceWidthMax", "minLeftSideBearing", "minRightSideBearing", "xMaxExtent"]
    written = {f: getattr(after["hhea"], f) for f in fields}
    after["hhea"].recalc(after)
    for f in fields:
        if getattr(after["hhea"], f) != written[f]:
            problems.append(f"hhea {f} {written[f]}, expected {getattr(after['hhea'], f)}")

    maxp = after["maxp"]
    fields = ["numGlyphs", "maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours",
              "maxComponentElements", "maxSizeOfInstructions"]
    written = {f: getattr(maxp, f) for f in fields}
    depth = maxp.maxComponentDepth
    maxp.recalc(after)
    for f in fields:
        if getattr(maxp, f) != written[f]:
            problems.append(f"maxp {f} {written[f]}, expected {getattr(maxp, f)}")
    # fontTools counts a composite of simple glyphs as depth 1; we count the
    # composite's own level too.
    if counts["composite"] and depth != maxp.maxComponentDepth + 1:
        problems.append(f"maxp maxComponentDepth {depth}, expected {maxp.maxComponentDepth + 1}")

    for line in problems[:40]:
        print(line)
    print(f"checked {len(order)} glyphs: {counts['simple']} simple, {counts['composite']} composite, "
          f"{counts['empty']} empty; {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
