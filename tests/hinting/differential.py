#!/usr/bin/python3
"""Runs the hinting comparison: Orvane's --hint --json against FreeType's
points from ftpoints, font by font, and prints compare.py's table.

    differential.py --orvane PATH --ftpoints PATH --work DIR [--require]
        [--versions 35,40] [--sizes 9,12,16] [--count 4] [--show 10] [--ours TEMPLATE]
        [font.ttf ...]

Without fonts it writes a small corpus (gen_corpus.py, --count programs per
family) into DIR and compares that and examples/DejaVuSans.ttf. The product
is run as TEMPLATE, by default
"{orvane} --hint {font} --size {sizes} --interpreter {version} --render gray --json",
{version} standing for the interpreter version being compared.

If Orvane rejects --hint with its usage text, the comparison cannot run yet:
the exit status is then 77 (CTest's skip), or 1 with --require. Otherwise it
is 1 if a run differs and 0 if every run agrees.
"""

import argparse
import os
import shlex
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare  # noqa: E402

DEFAULT_TEMPLATE = "{orvane} --hint {font} --size {sizes} --interpreter {version} --render gray --json"
DEJAVU = os.path.join(HERE, "..", "..", "examples", "DejaVuSans.ttf")
SKIP = 77


def ours_command(template, orvane, font, sizes, version):
    return [part.format(orvane=orvane, font=font, sizes=sizes, version=version) for part in shlex.split(template)]


def product_has_hint(template, orvane, font):
    """False if the product answers --hint with its usage text."""
    result = subprocess.run(ours_command(template, orvane, font, "12", "35") + ["0"], capture_output=True, text=True)
    return not (result.returncode != 0 and "Usage" in result.stdout + result.stderr)


def dump(command, path):
    """Runs one side into a file; the seconds it took, or an error text."""
    start = time.monotonic()
    with open(path, "w") as out:
        result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    if result.returncode != 0:
        return None, "%s exited with %d: %s" % (os.path.basename(command[0]), result.returncode,
                                                  result.stderr.strip()[:500])
    return seconds, None


def freetype_command(ftpoints, font, sizes, version):
    return [ftpoints, "--interpreter", version, font, "--size", sizes]


def compare_fonts(fonts, sizes, versions, work, ftpoints, orvane, template):
    """Compares every font at every version; the compare.Result list and the
    errors of runs that produced no document."""
    results, errors = [], []
    for font in fonts:
        name = os.path.splitext(os.path.basename(font))[0]
        for version in versions:
            label = "%s v%s" % (name, version)
            theirs = os.path.join(work, "%s-v%s-freetype.json" % (name, version))
            ours = os.path.join(work, "%s-v%s-ours.json" % (name, version))
            _, error = dump(freetype_command(ftpoints, font, sizes, version), theirs)
            if not error:
                _, error = dump(ours_command(template, orvane, font, sizes, version), ours)
            if error:
                errors.append("%s: %s" % (label, error))
                continue
            try:
                results.append(compare.compare(compare.load(ours), compare.load(theirs), label))
            except compare.DocumentError as problem:
                errors.append("%s: %s" % (label, problem))
    return results, errors


def corpus(work, count, seed):
    folder = os.path.join(work, "corpus")
    command = [sys.executable, os.path.join(HERE, "gen_corpus.py"), "--out", folder, "--count", str(count),
               "--seed", str(seed)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".ttf"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("fonts", nargs="*")
    parser.add_argument("--orvane", required=True)
    parser.add_argument("--ftpoints", required=True)
    parser.add_argument("--work", required=True, help="folder for the documents and the corpus")
    parser.add_argument("--require", action="store_true", help="fail, not skip, if Orvane has no --hint")
    parser.add_argument("--versions", default="35,40", help="interpreter versions (default 35,40)")
    parser.add_argument("--sizes", default="9,12,16", help="sizes in ppem (default 9,12,16)")
    parser.add_argument("--count", type=int, default=4, help="corpus programs per family (default 4)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--show", type=int, default=10, help="differing runs to list (default 10)")
    parser.add_argument("--ours", default=DEFAULT_TEMPLATE, help="the product's command (default %(default)s)")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if not product_has_hint(args.ours, args.orvane, DEJAVU):
        print("%s does not accept --hint yet: the comparison with FreeType is skipped" % args.orvane)
        return 1 if args.require else SKIP
    fonts = args.fonts or corpus(args.work, args.count, args.seed) + [DEJAVU]
    results, errors = compare_fonts(fonts, args.sizes, args.versions.split(","), args.work, args.ftpoints,
                                    args.orvane, args.ours)
    compare.print_table(results, args.show)
    for error in errors:
        print("error: " + error)
    return 1 if errors or any(r.differing for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
