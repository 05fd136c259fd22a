#!/usr/bin/python3
"""Keeps the outputs of the compile, to show that a change leaves them
byte for byte as they were.

    bench/golden.py write DIR [--orvane build/Orvane]
    bench/golden.py compare DIR [--orvane build/Orvane]

For the shipped example, the 1x and 4x benchmark programs, each shape of
bench/generate.py at 1x, a program with errors and one with warnings, it
runs the compile plain, with -o, -l, -l -o and -k, and keeps what it
printed, its exit status and the bytes of the font it wrote. `compare`
runs the same again and names every output that differs.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
FONT = os.path.join(REPO, "examples", "DejaVuSans.ttf")
FLAGS = {"plain": [], "o": ["-o"], "l": ["-l"], "lo": ["-l", "-o"], "k": ["-k"]}

FAULTY = """#input "%s"
#output "faulty.ttf"
void H() { touch(1u, 3u) }
void I() { movePoint(1u, 2u, undefinedValue); }
int E() { return 1u + true; }
"""

WARNING = """#input "%s"
#output "warning.ttf"
#cvt a: 10 b: 20
void helper(uint p) { touch(1u, p); }
void H() { touch(1u, 900u); helper(2u); }
void I() { movePoint(1u, 2u, 40u); setVectorsY(); }
void Hx() { setVectorsY(); }
void l() { helper(3u); touch(1u, 1u); }
void E() { I(); touch(1u, 5u); }
"""


def programs(work):
    """Program name -> path, each written into work."""
    found = {}
    example = open(os.path.join(REPO, "examples", "hint.orv")).read()
    example = example.replace('"examples/DejaVuSans.ttf"', '"%s"' % FONT)
    example = example.replace('"examples/DejaVuSans-hinted.ttf"', '"example.ttf"')
    for name, text in [("example", example), ("faulty", FAULTY % FONT), ("warning", WARNING % FONT)]:
        path = os.path.join(work, name + ".orv")
        with open(path, "w") as out:
            out.write(text)
        found[name] = path
    for shape, copies in [("copies", 1), ("copies", 4), ("unused", 1), ("chain", 1), ("warnings", 1),
                          ("small", 1)]:
        name = "%s-%dx" % (shape, copies)
        path = os.path.join(work, name + ".orv")
        subprocess.run([PYTHON, os.path.join(HERE, "generate.py"), "--shape", shape, "--copies", str(copies),
                        "--input-name", FONT, "--output-font", name + ".ttf", FONT, path],
                       check=True, stderr=subprocess.DEVNULL)
        found[name] = path
    return found


def outputsOf(orvane, work):
    """(program, flags) -> the bytes printed, the status and the font."""
    results = {}
    for name, path in sorted(programs(work).items()):
        written = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".ttf")
        for flagName, flags in FLAGS.items():
            if os.path.exists(written):
                os.remove(written)
            run = subprocess.run([orvane] + flags + [os.path.basename(path)], cwd=work,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            font = open(written, "rb").read() if os.path.exists(written) else b""
            results["%s.%s" % (name, flagName)] = (run.stdout + b"\nstatus %d\n" % run.returncode, font)
    return results


def main(arguments):
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["write", "compare"])
    parser.add_argument("folder")
    parser.add_argument("--orvane", default=os.path.join(REPO, "build", "Orvane"))
    options = parser.parse_args(arguments)
    orvane = os.path.abspath(options.orvane)
    # A folder of its own, so that two comparisons at once do not share
    # their programs and fonts.
    with tempfile.TemporaryDirectory(prefix="golden-") as work:
        results = outputsOf(orvane, work)
    differ = []
    for key, (printed, font) in sorted(results.items()):
        for suffix, data in [("out", printed), ("ttf", font)]:
            path = os.path.join(options.folder, key + "." + suffix)
            if options.action == "write":
                with open(path, "wb") as out:
                    out.write(data)
            elif not os.path.exists(path) or open(path, "rb").read() != data:
                differ.append(key + "." + suffix)
    if options.action == "write":
        print("golden: %d outputs written into %s" % (2 * len(results), options.folder))
        return 0
    for key in differ:
        print("golden: DIFFERS: %s" % key)
    print("golden: %d of %d outputs as they were" % (2 * len(results) - len(differ), 2 * len(results)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
