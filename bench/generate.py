#!/usr/bin/python3
"""Writes a realistic ORV program for a whole TrueType font.

The program hints every glyph that has an outline with one parameterless
function named after the glyph, shares helper functions (with parameters,
locals, loops and results) between them, keeps a few globals and constants,
sets the control values, the grid-fitting table and the stack size, and
has a control value program. Every point number is valid for its glyph and
every control value index exists, so the instructed font can be run through
a real interpreter as well as timed.

    generate.py [--copies N] [--output-font out.ttf] font.ttf program.orv

--copies repeats each glyph function's body N times (with the points
rotated), so that compile time can be measured against program size.

--shape picks what grows with --copies, so that every shape of program can
be shown to cost in proportion to its size:
  copies    (the default) each glyph function's body repeated N times;
  unused    N further functions for each glyph, with its body, that no
            glyph reaches (each draws the unreferenced warning);
  chain     every fourth glyph function calls a chain of N parameterless helpers,
            each with one copy of the body, each calling the next;
  warnings  as copies, with every eighth glyph's body naming a point past
            the glyph's end (a link-check warning for each copy);
  small     100,000 one-line functions for each N that nothing calls, and
            no glyph program.
"""

import argparse
import os
import re
import sys

from fontTools.ttLib import TTFont

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
INDEX_NAME = re.compile(r"^glyph[0-9]+$")

KEYWORDS = {"void", "int", "uint", "fixed", "bool", "const", "inline", "if", "else", "while", "return",
            "true", "false"}

BUILT_INS = set("""
setCVT getCVT setVectorsY setVectorsX setProjectionY setProjectionX setFreedomY setFreedomX setFreedom
setFreedomPerp setProjection setProjectionPerp setDualProjection setDualProjectionPerp setFreedomProjection
setRoundHalf setRoundGrid setRoundDouble setRoundDown setRoundUp setRoundOff setRound setRound45 setMinDist
setScanConversion setScanType setCVTCutIn setSingleWidth setSingleWidthCutIn setAutoFlipOff setAutoFlipOn
setDeltaBase setDeltaShift getPPEM getPointSize getCoordinate getCoordinateOrig setCoordinate getDistance
getDistanceOrig flipPoint FlipRangeOff flipRangeOn shiftPoint shiftContour shiftZone touch roundPoint
moveDistance movePoint movePointRound align intersection alignPoints interpolate untouch interpolateY
interpolateX deltaP1 deltaP2 deltaP3 deltaC1 deltaC2 deltaC3 odd even abs floor ceiling min max roundWhite
roundGrey roundBlack compensateWhite compensateGrey compensateBlack getInformation
""".split())
for _minDist in ("", "MinDist"):
    for _round in ("", "Round"):
        for _colour in ("White", "Grey", "Black"):
            BUILT_INS.add("moveDistance" + _minDist + _round + _colour)

# The functions the program itself defines; a glyph whose name would clash
# with one of them is hinted through its index name instead. Variables live
# apart from functions, so glyphs named like the constants keep their names.
PROGRAM_FUNCTIONS = {"prep", "hintStem", "hintRound", "nudge", "isThin", "pickPoint"}

RESERVED = KEYWORDS | BUILT_INS | PROGRAM_FUNCTIONS


def glyphPointCounts(font):
    """Point counts of the glyphs that have an outline, by glyph index; a
    composite counts the points of its assembled components."""
    glyf = font["glyf"]
    counts = {}
    for index, name in enumerate(font.getGlyphOrder()):
        glyph = glyf[name]
        if glyph.numberOfContours == 0:
            continue
        coordinates, _, _ = glyph.getCoordinates(glyf)
        if len(coordinates) > 0:
            counts[index] = len(coordinates)
    return counts


def compilerGlyphNames(font):
    """The glyph names as the compiler reads them from the post table:
    fontTools invents names where the table has none and renames
    duplicates, neither of which the compiler sees."""
    order = font.getGlyphOrder()
    if "post" not in font or font["post"].formatType not in (1.0, 2.0):
        return [None] * len(order)
    return [re.sub(r"#[0-9]+$", "", name) for name in order]


def linkKey(name):
    """The function name the compiler looks up for a glyph name."""
    return name.replace(".", "") if name else ""


def chooseFunctionNames(order, counts):
    """Glyph index -> function name, such that linking by name (dots
    removed) and then by "glyph" + index reaches exactly the intended glyph
    for every function and nothing else."""
    keys = [linkKey(name) for name in order]
    uses = {}
    for key in keys:
        uses[key] = uses.get(key, 0) + 1
    names = {}
    for index in counts:
        key = keys[index]
        usable = (IDENTIFIER.match(key) and key not in RESERVED and not INDEX_NAME.match(key)
                  and uses[key] == 1)
        names[index] = key if usable else "glyph%d" % index
    # Simulate the linker and give up a function that another glyph would
    # also reach; rare, but possible in fonts with unusual names.
    while True:
        byName = {name: index for index, name in names.items()}
        clash = None
        for index, key in enumerate(keys):
            found = key if key in byName else ("glyph%d" % index if "glyph%d" % index in byName else None)
            if found is not None and byName[found] != index:
                clash = byName[found]
                break
        if clash is None:
            return names
        if names[clash] != "glyph%d" % clash:
            names[clash] = "glyph%d" % clash
        else:
            del names[clash]


def fontMetrics(font):
    glyf = font["glyf"]
    upm = font["head"].unitsPerEm

    def extreme(name, attribute, default):
        if name in glyf and glyf[name].numberOfContours != 0:
            return getattr(glyf[name], attribute)
        return default

    return {
        "baseline": 0,
        "xHeight": extreme("x", "yMax", upm * 55 // 100),
        "capHeight": extreme("H", "yMax", upm * 73 // 100),
        "ascender": extreme("d", "yMax", upm * 76 // 100),
        "descender": extreme("p", "yMin", -upm * 21 // 100),
        "overshoot": max(1, -extreme("o", "yMin", -upm // 70)),
        "stemV": upm * 9 // 100,
        "stemH": upm * 8 // 100,
        "thinV": upm * 7 // 100,
        "thinH": upm * 6 // 100,
        "boldV": upm * 11 // 100,
        "serif": upm * 3 // 100,
    }


def header(fontPath, outputPath, metrics, stack):
    m = metrics
    return """// Hints for every outline glyph of %(font)s, written by bench/generate.py.
#input  "%(font)s"
#output "%(out)s"
#cvt baseline: %(baseline)d xHeight: %(xHeight)d capHeight: %(capHeight)d \\
     ascender: %(ascender)d descender: %(descender)d overshoot: %(overshoot)d \\
     firstStem: stemV: %(stemV)d stemH: %(stemH)d thinV: %(thinV)d thinH: %(thinH)d \\
     lastStem: boldV: %(boldV)d serif: %(serif)d
#gasp N 8 A 16 IA
#stack %(stack)d
#twilight 16

const uint smallSize = 16u;     // below this many pixels per em stems get one pixel
const fixed nudgeStep = 0.125;
const fixed minStem = 1.0;
const fixed cutIn = 1.0625;
const int nudgeCount = 2;

bool sizeIsSmall;               // set by prep for every size

uint pickPoint(uint a, uint b);

// The bottom of a stem on its height, the top one stem width above.
void hintStem(uint bottom, uint top, uint height, uint width)
{
    movePointRound(1u, bottom, height);
    moveDistanceMinDistRoundBlack(1u, bottom, 1u, top, width);
}

// A round shape overshoots its height; at small sizes the overshoot is
// suppressed by rounding the extreme point onto the height itself.
void hintRound(uint low, uint high, uint height)
{
    if (sizeIsSmall)
        movePointRound(1u, low, height);
    else
    {
        movePoint(1u, low, height);
        moveDistanceRoundGrey(1u, low, 1u, high, overshoot);
    }
}

// Moves a point by a few small steps at small sizes.
void nudge(uint p, int times)
{
    int i = 0;
    while (i < times && sizeIsSmall)
    {
        shiftPoint(1u, p, nudgeStep);
        i = i + 1;
    }
}

bool isThin(uint cvt)
{
    return getCVT(cvt) < minStem * 1.5;
}

void prep()
{
    uint i = firstStem;
    setCVTCutIn(cutIn);
    setMinDist(minStem);
    sizeIsSmall = getPPEM() < smallSize;
    // Stems are whole pixels, and at least one.
    while (i < lastStem)
    {
        setCVT(i, roundBlack(getCVT(i)));
        if (getCVT(i) < minStem)
            setCVT(i, minStem);
        i = i + 1u;
    }
}

// The first point at small sizes, where a hint on the second one would
// cost the glyph its shape.
uint pickPoint(uint a, uint b)
{
    if (getPPEM() < smallSize)
        return a;
    return b;
}

""" % dict(m, font=fontPath, out=outputPath, stack=stack)


def glyphBody(index, count, copy):
    """One copy of a glyph function's statements; every point is below
    count. Three shapes of hints, chosen by glyph index, as a font's hints
    differ between straight, round and small glyphs."""
    shift = copy * 7

    def point(fraction):
        return "%du" % ((int(count * fraction) + shift) % count)

    first, last, middle = point(0), point(0.999), point(0.5)
    third, twoThirds, second = point(0.33), point(0.67), point(0.1)
    kind = index % 3
    lines = []
    add = lines.append
    add("setVectorsY();")
    add("setRoundGrid();")
    if kind == 0:
        add("hintStem(%s, %s, baseline, stemH);" % (first, second))
        add("hintStem(%s, %s, capHeight, stemH);" % (last, middle))
        add("interpolate(1u, %s, 1u, %s, 1u, %s);" % (first, last, third))
        add("alignPoints(1u, %s, 1u, %s);" % (third, twoThirds))
        add("moveDistanceMinDistRoundBlack(1u, %s, 1u, %s, boldV);" % (first, twoThirds))
        add("if (isThin(stemV))")
        add("    nudge(%s, nudgeCount);" % twoThirds)
    elif kind == 1:
        add("hintRound(%s, %s, xHeight);" % (first, middle))
        add("moveDistanceMinDistRoundBlack(1u, %s, 1u, %s, thinH);" % (middle, third))
        add("shiftPoint(1u, %s, 1u, %s);" % (middle, twoThirds))
        add("if (getDistance(1u, %s, 1u, %s) > minStem)" % (first, last))
        add("    touch(1u, %s);" % second)
        add("else")
        add("    roundPoint(1u, %s);" % second)
    else:
        add("movePoint(1u, pickPoint(%s, %s), descender);" % (first, second))
        add("moveDistanceMinDistRoundBlack(1u, %s, 1u, %s);" % (first, last))
        add("movePointRound(1u, %s, ascender);" % middle)
        add("deltaP1(%s, 0x37u);" % middle)
        add("if (getPPEM() < smallSize)")
        add("{")
        add("    shiftPoint(1u, %s, nudgeStep);" % third)
        add("    moveDistanceMinDistRoundBlack(1u, %s, 1u, %s, serif);" % (middle, third))
        add("    interpolate(1u, %s, 1u, %s, 1u, %s);" % (first, last, twoThirds))
        add("}")
    add("interpolateY();")
    add("setVectorsX();")
    add("moveDistanceRoundGrey(1u, %s, 1u, %s, thinV);" % (first, middle))
    add("interpolateX();")
    return lines


def glyphFunction(name, glyphName, index, count, copies):
    out = ["// %s: %d points" % (glyphName, count), "void %s()" % name, "{"]
    for copy in range(copies):
        out.extend("    " + line for line in glyphBody(index, count, copy))
    out.append("}")
    return "\n".join(out) + "\n"


def unusedFunctions(names, order, counts, copies):
    """For each glyph and copy a function no glyph reaches: its name is
    nobody's glyph name and nothing calls it."""
    parts = []
    for copy in range(copies):
        for index in sorted(names):
            out = ["void unused%d_%s()" % (copy, names[index]), "{"]
            out.extend("    " + line for line in glyphBody(index, counts[index], copy))
            out.append("}")
            parts.append("\n".join(out) + "\n\n")
    return parts


def chainFunctions(names, order, counts, copies):
    """Each glyph's program calls the first of a chain of parameterless
    helpers, each calling the next; the last is defined first, as a
    function is called only after its definition."""
    parts = []
    for index in sorted(names):
        count = counts[index]
        if index % 4 != 0:
            # The others as usual: a font has at most 65535 functions.
            parts.append(glyphFunction(names[index], order[index], index, count, 1) + "\n")
            continue
        for link in reversed(range(copies)):
            out = ["void chain%d_%d()" % (index, link), "{"]
            out.extend("    " + line for line in glyphBody(index, count, link))
            if link + 1 < copies:
                out.append("    chain%d_%d();" % (index, link + 1))
            out.append("}")
            parts.append("\n".join(out) + "\n\n")
        parts.append("// %s: %d points\nvoid %s()\n{\n    chain%d_0();\n}\n\n" %
                     (order[index], count, names[index], index))
    return parts


def smallFunctions(copies):
    return ["void small%d() { setVectorsY(); }\n" % number for number in range(100000 * copies)]


def generate(fontPath, inputName, outputName, copies, shape="copies"):
    font = TTFont(fontPath)
    order = font.getGlyphOrder()
    counts = glyphPointCounts(font)
    names = chooseFunctionNames(compilerGlyphNames(font), counts)
    # Optimised code pushes a whole straight run of constants at once, so
    # the stack must hold every constant of the longest glyph function plus
    # what the deepest helper needs on top of them.
    stack = min(65535, max(font["maxp"].maxStackElements, 48 * copies + 64))
    if shape in ("unused", "chain"):
        # The font program pushes the numbers of all the functions it defines
        # at once.
        stack = min(65535, max(font["maxp"].maxStackElements, 48 + 64, len(names) * copies + 64))
    parts = [header(inputName, outputName, fontMetrics(font), stack)]
    if shape == "unused":
        parts.extend(unusedFunctions(names, order, counts, copies))
    if shape == "chain":
        parts.extend(chainFunctions(names, order, counts, copies))
    elif shape == "small":
        parts.extend(smallFunctions(copies))
        return "".join(parts), 0, len(order)
    else:
        for index in sorted(names):
            text = glyphFunction(names[index], order[index], index, counts[index], copies)
            if shape == "warnings" and index % 8 == 0:
                # One point past the glyph's end and its phantom points in
                # each copy: the link checks warn about every one.
                text = text.replace("    interpolateX();\n", "    interpolateX();\n    touch(1u, %du);\n" %
                                    (counts[index] + 4))
            parts.append(text)
            parts.append("\n")
    return "".join(parts), len(names), len(order)


def main(arguments):
    parser = argparse.ArgumentParser(description="Writes an ORV program that hints every glyph of a font.")
    parser.add_argument("font", help="the TrueType font to hint")
    parser.add_argument("program", help="the ORV file to write")
    parser.add_argument("--copies", type=int, default=1, help="repeat each glyph body this many times")
    parser.add_argument("--shape", default="copies", choices=["copies", "unused", "chain", "warnings", "small"],
                        help="what grows with --copies")
    parser.add_argument("--input-name", help="the #input name (default: the font's absolute path)")
    parser.add_argument("--output-font", help="the #output name (default: the program's name with .ttf)")
    options = parser.parse_args(arguments)
    if options.copies < 1:
        parser.error("--copies must be at least 1")
    inputName = options.input_name or os.path.abspath(options.font)
    outputName = options.output_font or os.path.splitext(os.path.abspath(options.program))[0] + ".ttf"
    text, functions, glyphs = generate(options.font, inputName, outputName, options.copies, options.shape)
    with open(options.program, "w") as out:
        out.write(text)
    print("generate: %s: %d of %d glyphs hinted, %d copies, %d bytes" %
          (options.program, functions, glyphs, options.copies, len(text)), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
