#!/usr/bin/python3
"""Holds the assembly that `Orvane -d` lists against fontTools' disassembly
of the same bytes, instruction for instruction: the mnemonic, a push's
values, and each offset as the instructions' sizes add up. Every program of
each font is compared (fpgm, prep, every glyph's), for

- examples/DejaVuSans.ttf, hinted by hand;
- the same font hinted by ttfautohint, written here;
- a small font whose glyph programs hold every opcode, the undefined ones
  too, and every kind of push, written here with fontTools.

    MnemonicsAgainstFontTools.py --orvane PATH --ttfautohint PATH --work DIR

Exits 1 naming the first program and instruction where the two differ.
"""

import argparse
import os
import re
import subprocess
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.ttProgram import Program

HERE = os.path.dirname(os.path.abspath(__file__))
DEJAVU = os.path.join(HERE, "..", "..", "examples", "DejaVuSans.ttf")

HEADER = re.compile(r'^(fpgm|prep|cvt|glyph (\d+)(?: ".*")?): ')
INSTRUCTION = re.compile(r'^  (\d{5})  ( *)([A-Z][A-Z0-9]*\[(?: |[01]+)\])(?:  (.*?))?\s*/\* .* \*/$')
PUSH = re.compile(r'^N?PUSH[BW]\[ \]$')


def orvane_listing(orvane, font):
    """The programs of the -d listing by name ("fpgm", "prep", or the glyph
    index), each a list of (offset, mnemonic, values)."""
    run = subprocess.run([orvane, "-d", font], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("%s: Orvane -d failed (%d):\n%s" % (font, run.returncode, run.stdout[-2000:] + run.stderr))
    programs = {}
    current = None
    for number, line in enumerate(run.stdout.split("\n"), 1):
        header = HEADER.match(line)
        if header:
            name = header.group(1)
            absent = line.endswith(": absent")
            current = None if name == "cvt" or absent else programs.setdefault(
                int(header.group(2)) if header.group(2) else name, [])
            continue
        if current is None or not line.startswith("  0"):
            continue
        instruction = INSTRUCTION.match(line)
        if not instruction:
            sys.exit("%s: line %d of the listing does not read as an instruction: %r" % (font, number, line))
        offset, _, mnemonic, operands = instruction.groups()
        values = [int(v) for v in operands.split()] if PUSH.match(mnemonic) else []
        current.append((int(offset), mnemonic, values))
    return programs


def fonttools_assembly(bytecode):
    """fontTools' disassembly as a list of (offset, mnemonic, values), the
    offsets added up from the sizes the instructions take."""
    program = Program()
    program.fromBytecode(bytes(bytecode))
    result = []
    offset = 0
    for item in program.getAssembly(preserve=True):
        mnemonic = item.split("\t")[0].strip()
        if re.match(r"^-?\d+$", mnemonic):
            result[-1][2].append(int(mnemonic))
        else:
            result.append((None, mnemonic, []))
    placed = []
    for _, mnemonic, values in result:
        placed.append((offset, mnemonic, values))
        if mnemonic.startswith("NPUSH"):
            offset += 2 + len(values) * (2 if mnemonic[5] == "W" else 1)
        elif mnemonic.startswith("PUSH"):
            offset += 1 + len(values) * (2 if mnemonic[4] == "W" else 1)
        else:
            offset += 1
    return placed


def font_programs(path):
    font = TTFont(path)
    programs = {}
    for tag in ("fpgm", "prep"):
        if tag in font:
            programs[tag] = font[tag].program.getBytecode()
    glyf = font["glyf"]
    for index, name in enumerate(font.getGlyphOrder()):
        glyph = glyf[name]
        programs[index] = glyph.program.getBytecode() if hasattr(glyph, "program") else b""
    return programs


def compare(path, orvane):
    listed = orvane_listing(orvane, path)
    expected = font_programs(path)
    if set(listed) != set(expected):
        missing = sorted(map(str, set(expected) ^ set(listed)))[:5]
        sys.exit("%s: Orvane and fontTools see different programs: %s" % (path, ", ".join(missing)))
    instructions = 0
    for name, bytecode in expected.items():
        theirs = fonttools_assembly(bytecode)
        ours = listed[name]
        for i, (mine, reference) in enumerate(zip(ours, theirs)):
            if mine != reference:
                sys.exit("%s, %s: instruction %d differs: Orvane lists %r, fontTools %r"
                         % (path, name if isinstance(name, str) else "glyph %d" % name, i, mine, reference))
        if len(ours) != len(theirs):
            sys.exit("%s, %s: Orvane lists %d instructions, fontTools %d" % (path, name, len(ours), len(theirs)))
        instructions += len(ours)
    print("%s: %d programs, %d instructions agree" % (os.path.basename(path), len(expected), instructions))


def every_opcode_font(path):
    """Glyph programs that hold each opcode once (the pushes aside), then
    each kind of push at its shortest and longest, bytes and signed words."""
    single = bytes(op for op in range(256) if op not in (0x40, 0x41) and not 0xB0 <= op <= 0xBF)
    words = [0x8000, 0x7FFF, 0xFFFF, 0x0000, 0x0102, 0x00FF, 0x1234, 0xFEDC]
    pushes = bytes([0xB0, 0, 0xB7] + list(range(248, 256)) + [0xB8, 0x80, 0x00, 0xBF]
                   + [b for w in words for b in (w >> 8, w & 0xFF)]
                   + [0x40, 1, 255, 0x40, 255] + list(range(255))
                   + [0x41, 1, 0xFF, 0xFE, 0x41, 3, 0x80, 0x00, 0x7F, 0xFF, 0x00, 0x00])
    names = [".notdef", "single", "pushes"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x41: "single", 0x42: "pushes"})
    glyphs = {}
    for name in names:
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0))
        pen.lineTo((0, 500))
        pen.lineTo((500, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    builder.setupGlyf(glyphs)
    for name, code in (("single", single), ("pushes", pushes)):
        program = Program()
        program.fromBytecode(code)
        glyphs[name].program = program
    builder.setupHorizontalMetrics({name: (500, 0) for name in names})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Opcodes", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    builder.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--ttfautohint", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    autohinted = os.path.join(args.work, "DejaVuSans-ttfautohint.ttf")
    run = subprocess.run([args.ttfautohint, DEJAVU, autohinted], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("ttfautohint failed: %s" % run.stderr.strip())
    opcodes = os.path.join(args.work, "every-opcode.ttf")
    every_opcode_font(opcodes)

    for path in (DEJAVU, autohinted, opcodes):
        compare(path, args.orvane)
    return 0


if __name__ == "__main__":
    sys.exit(main())
