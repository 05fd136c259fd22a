#!/usr/bin/python3
"""The full hinting sweep: DejaVu Sans at 8 to 48 ppem, the generated
corpus and the fonts the test suite wrote, each dumped by FreeType (ftpoints)
and, once Orvane accepts --hint, compared with Orvane's points.

    /usr/bin/python3 bench/hinting/sweep.py [--build build] [--versions 35,40]
        [--count 12] [--seed 1] [--freetype-only] [--show 10] [--work DIR]
        [--ours TEMPLATE] [--written DIR] [font.ttf ...]

Builds nothing: it uses <build>/Orvane and <build>/tests/hinting/ftpoints.
The default set is DejaVu Sans, the corpus (gen_corpus.py), the shipped
example compiled by Orvane, and the fonts under --written folders and the
build tree's tests. Fonts given on the command line replace that set. Prints the
comparison table (tests/hinting/compare.py) and the seconds each side took;
with --freetype-only, or while Orvane has no --hint, only FreeType's dumps
are made and timed. The exit status is 1 if a run differs.
"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "hinting"))
import compare  # noqa: E402
import differential  # noqa: E402

SIZES = "8,9,10,11,12,13,14,16,18,20,24,32,48"


def example_font(orvane, work):
    """The shipped example compiled by Orvane into the work folder: a font
    whose programs Orvane wrote. None if Orvane is missing or fails."""
    with open(os.path.join(ROOT, "examples", "hint.orv")) as f:
        source = f.read()
    output = os.path.join(work, "DejaVuSans-hinted.ttf")
    source = source.replace('#input "examples/', '#input "%s/examples/' % ROOT)
    source = source.replace('#output "examples/DejaVuSans-hinted.ttf"', '#output "%s"' % output)
    path = os.path.join(work, "hint.orv")
    with open(path, "w") as f:
        f.write(source)
    if not os.path.exists(orvane):
        return None
    result = subprocess.run([orvane, "-o", path], capture_output=True, text=True)
    return output if result.returncode == 0 and os.path.exists(output) else None


def default_fonts(build, work, count, seed, written):
    fonts = [os.path.join(ROOT, "examples", "DejaVuSans.ttf")]
    fonts += differential.corpus(work, count, seed)
    example = example_font(os.path.join(build, "Orvane"), work)
    fonts += [example] if example else []
    # Fonts that tests left behind (the suite cleans its scratch folders, so
    # these are folders given with --written) and the build tree's own, but
    # not the small corpus the hinting tests write there.
    found = glob.glob(os.path.join(build, "tests", "**", "*.ttf"), recursive=True)
    for folder in written:
        found += glob.glob(os.path.join(folder, "**", "*.ttf"), recursive=True)
    skip = os.path.join(os.path.abspath(build), "tests", "hinting")
    fonts += sorted(f for f in set(found) if not os.path.abspath(f).startswith(skip))
    return fonts


def freetype_only(fonts, versions, work, ftpoints):
    print("%-40s %4s %8s %8s %8s" % ("font", "v", "runs", "failed", "seconds"))
    total = 0.0
    for font in fonts:
        name = os.path.splitext(os.path.basename(font))[0]
        for version in versions:
            path = os.path.join(work, "%s-v%s-freetype.json" % (name, version))
            seconds, error = differential.dump(differential.freetype_command(ftpoints, font, SIZES, version), path)
            if error:
                print("%-40s %4s  %s" % (name, version, error))
                continue
            runs = compare.load(path)
            failed = sum(1 for r in runs.values() if not r["points"])
            total += seconds
            print("%-40s %4s %8d %8d %8.2f" % (name, version, len(runs), failed, seconds))
    print("FreeType side in total: %.2f s" % total)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("fonts", nargs="*")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--versions", default="35,40")
    parser.add_argument("--count", type=int, default=12, help="corpus programs per family (default 12)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--freetype-only", action="store_true")
    parser.add_argument("--show", type=int, default=10)
    parser.add_argument("--work", help="folder for the documents (default a temporary one)")
    parser.add_argument("--ours", default=differential.DEFAULT_TEMPLATE)
    parser.add_argument("--written", action="append", default=[], metavar="DIR",
                        help="also sweep the fonts under DIR (repeatable)")
    args = parser.parse_args()
    orvane = os.path.join(args.build, "Orvane")
    ftpoints = os.path.join(args.build, "tests", "hinting", "ftpoints")
    if not os.path.exists(ftpoints):
        sys.exit("sweep.py: %s is missing: build the tests (FreeType's dev files are needed)" % ftpoints)
    temporary = None if args.work else tempfile.TemporaryDirectory(prefix="hinting-sweep-")
    work = args.work or temporary.name
    os.makedirs(work, exist_ok=True)
    fonts = args.fonts or default_fonts(args.build, work, args.count, args.seed, args.written)
    versions = args.versions.split(",")
    dejavu = os.path.join(ROOT, "examples", "DejaVuSans.ttf")
    if args.freetype_only or not (os.path.exists(orvane) and differential.product_has_hint(args.ours, orvane, dejavu)):
        if not args.freetype_only:
            print("Orvane has no --hint yet: FreeType's side only\n")
        freetype_only(fonts, versions, work, ftpoints)
        return 0
    results, errors = differential.compare_fonts(fonts, SIZES, versions, work, ftpoints, orvane, args.ours)
    compare.print_table(results, args.show)
    for error in errors:
        print("error: " + error)
    return 1 if errors or any(r.differing for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
