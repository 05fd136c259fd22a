#!/usr/bin/python3
"""Opens a font with fontTools and decompiles every table, every glyph and
every program in it; exits 1 naming the first thing that fails.

fontTools parses most tables only when they are first touched, so merely
opening a font proves little: each table is forced here, and the glyph
outlines and bytecode are decoded one by one."""

import sys

from fontTools.ttLib import TTFont


def decodeProgram(where, program):
    # Disassembly walks the bytecode and its inline push data, so a push
    # that runs past the end of its program shows up here.
    if program is not None:
        try:
            program.getAssembly()
        except Exception as error:
            raise ValueError("%s: cannot disassemble its bytecode: %s" % (where, error))


def checkGlyphs(font):
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    if len(order) != font["maxp"].numGlyphs:
        raise ValueError("maxp counts %d glyphs, the font has %d" % (font["maxp"].numGlyphs, len(order)))
    for index, name in enumerate(order):
        where = "glyph %d \"%s\"" % (index, name)
        try:
            glyph = glyf[name]
            glyph.expand(glyf)
            if glyph.isComposite():
                for component in glyph.components:
                    if component.glyphName not in glyf:
                        raise ValueError("component %s is not in the font" % component.glyphName)
            if glyph.numberOfContours != 0:
                glyph.getCoordinates(glyf)
        except ValueError as error:
            raise ValueError("%s: %s" % (where, error))
        except Exception as error:
            raise ValueError("%s: %s: %s" % (where, type(error).__name__, error))
        if hasattr(glyph, "program"):
            decodeProgram(where, glyph.program)


def checkFont(path):
    font = TTFont(path, lazy=False)
    if font.sfntVersion != "\x00\x01\x00\x00":
        raise ValueError("sfnt version %r is not TrueType outlines" % font.sfntVersion)
    for tag in sorted(font.reader.keys()):
        try:
            table = font[tag]
            if hasattr(table, "ensureDecompiled"):
                table.ensureDecompiled()
            if tag in ("fpgm", "prep"):
                decodeProgram("table '%s'" % tag, table.program)
        except ValueError:
            raise
        except Exception as error:
            raise ValueError("table '%s': %s: %s" % (tag, type(error).__name__, error))
    if "glyf" in font:
        checkGlyphs(font)
    return len(font.getGlyphOrder())


def main(arguments):
    if len(arguments) != 1:
        print("Usage: check_font.py font.ttf", file=sys.stderr)
        return 2
    path = arguments[0]
    try:
        glyphs = checkFont(path)
    except Exception as error:
        print("check_font: %s: %s" % (path, error))
        return 1
    print("check_font: %s: every table and %d glyphs decompiled" % (path, glyphs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
