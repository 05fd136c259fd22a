#!/usr/bin/env python3
"""A font fresh from `ttfautohint --dehint` declares no stack and no zones.
Compiled with -o, a program whose glyph programs push dozens of values at
once must still give a font that every glyph of loads in FreeType's pedantic
interpreter (both versions, 8 to 48 ppem) and that OTS takes without a word
about maxZones.

Exits 77 (skipped) when ttfautohint is not there."""

import argparse
import os
import shutil
import struct
import subprocess
import sys

# DejaVu Sans' own glyphs, with their point counts.
GLYPHS = {"H": 12, "I": 4, "l": 4, "E": 12}


def program(font):
    lines = ['#input "%s"' % font, '#output "out.ttf"', "", "const uint glyph = 1u;", ""]
    # A helper called with values under its call: its need adds to theirs.
    lines.append("void roundAll()\n{")
    lines += ["    roundPoint(glyph, %du);" % (i % 4) for i in range(40)]
    lines.append("}\n")
    for name, points in GLYPHS.items():
        lines.append("void %s()\n{" % name)
        if name == "l":
            lines.append("    roundAll();")
        lines += ["    roundPoint(glyph, %du);" % (i % points) for i in range(48)]
        lines.append("}\n")
    return "\n".join(lines)


def maxp_of(path):
    data = open(path, "rb").read()
    (tables,) = struct.unpack(">H", data[4:6])
    for i in range(tables):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i : 28 + 16 * i])
        if tag == b"maxp":
            fields = struct.unpack(">I14H", data[offset : offset + 32])
            return {"zones": fields[6], "stack": fields[11]}
    raise SystemExit("no maxp in " + path)


def run(command, work):
    result = subprocess.run(command, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--ftcheck", required=True)
    parser.add_argument("--ots", required=True)
    parser.add_argument("--font", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    ttfautohint = shutil.which("ttfautohint")
    if not ttfautohint:
        print("ttfautohint not found")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    failures = []

    status, output = run([ttfautohint, "--dehint", args.font, "dehinted.ttf"], args.work)
    if status != 0:
        print("ttfautohint --dehint failed:\n" + output)
        return 1
    with open(os.path.join(args.work, "dehinted.orv"), "w") as source:
        source.write(program("dehinted.ttf"))
    status, output = run([args.orvane, "-o", "dehinted.orv"], args.work)
    if status != 0 or "0 errors, 0 warnings." not in output.splitlines()[-1]:
        print("the compile failed:\n" + output)
        return 1
    out = os.path.join(args.work, "out.ttf")

    maxp = maxp_of(out)
    if maxp["zones"] not in (1, 2):
        failures.append("maxZones is %d" % maxp["zones"])
    if maxp["stack"] < 48:
        failures.append("maxStackElements is %d, below the 48 values a glyph program pushes" % maxp["stack"])
    status, output = run([args.ots, out], args.work)
    if status != 0 or "maxZones" in output:
        failures.append("ots-sanitize:\n" + output)
    status, output = run([args.ftcheck, out], args.work)
    if status != 0:
        failures.append("FreeType:\n" + output)

    for failure in failures:
        print(failure)
    if not failures:
        print("the dehinted font's programs load: maxZones %(zones)d, maxStackElements %(stack)d" % maxp)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
