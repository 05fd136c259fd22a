#!/usr/bin/python3
"""Benchmark: `-k` on a font whose programs are large, where the run takes
stock of what the font's own programs use (prep and every glyph program at
15 sizes in both interpreter versions) before it compiles anything.

    bench/census.py [--repeat 7] [--font F] [--build-dir D] [--no-build]
                    [--baseline ORVANE]

The font is F (by default examples/DejaVuSans.ttf) hinted by ttfautohint;
the program is examples/hint.orv pointed at it. Times, as medians of
--repeat runs of whole processes, interleaved: `Orvane -k` on all cores,
on four, on two (`taskset -c 0,1`) and on one (`taskset -c 0`), and the same
run without -k on the unhinted font (the compile alone). --baseline times
another build beside it, on the same runs, and checks that both write the
same font.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import run as bench  # the runner's helpers

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def build(buildDir):
    bench.build(buildDir, 4, prefix="census")


def program(path, font, output):
    with open(os.path.join(REPO, "examples", "hint.orv")) as f:
        text = f.read()
    text = text.replace('"examples/DejaVuSans.ttf"', '"%s"' % font)
    text = text.replace('"examples/DejaVuSans-hinted.ttf"', '"%s"' % output)
    with open(path, "w") as f:
        f.write(text)


def timed(command):
    run = bench.measure(command, None, discard=True)
    if run.status != 0:
        sys.exit("failed: " + " ".join(command))
    return run.seconds


def main(arguments):
    parser = argparse.ArgumentParser(description="Times -k on a ttfautohint-hinted font.")
    parser.add_argument("--font", default=os.path.join(REPO, "examples", "DejaVuSans.ttf"))
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--baseline", help="another Orvane to time beside this one")
    options = parser.parse_args(arguments)
    if not shutil.which("ttfautohint"):
        sys.exit("ttfautohint is needed (tools/setup.sh installs it)")
    if not options.no_build:
        build(options.build_dir)
    orvanes = {"this": os.path.join(options.build_dir, "Orvane")}
    if options.baseline:
        orvanes["baseline"] = os.path.abspath(options.baseline)

    work = tempfile.mkdtemp(prefix="orvane-census-")
    hinted = os.path.join(work, "autohinted.ttf")
    subprocess.run(["ttfautohint", "--no-info", options.font, hinted], check=True)
    cores = sorted(os.sched_getaffinity(0))
    settings = [("all cores", [])]
    if len(cores) >= 4:
        settings.append(("4 cores", ["taskset", "-c", ",".join(str(c) for c in cores[:4])]))
    if len(cores) >= 2:
        settings.append(("2 cores", ["taskset", "-c", ",".join(str(c) for c in cores[:2])]))
    settings.append(("1 core", ["taskset", "-c", str(cores[0])]))

    runs = {}
    for name, orvane in orvanes.items():
        kept = os.path.join(work, name + "-k.orv")
        plain = os.path.join(work, name + "-plain.orv")
        program(kept, hinted, os.path.join(work, name + "-k.ttf"))
        program(plain, options.font, os.path.join(work, name + "-plain.ttf"))
        runs[name] = [(setting, prefix + [orvane, "-k", kept]) for setting, prefix in settings]
        runs[name].append(("compile alone, all cores", [orvane, plain]))
    times = {(name, setting): [] for name in runs for setting, _ in runs[name]}
    for _ in range(options.repeat):
        for name in runs:
            for setting, command in runs[name]:
                times[(name, setting)].append(timed(command))

    if options.baseline:
        same = open(os.path.join(work, "this-k.ttf"), "rb").read() == open(os.path.join(work, "baseline-k.ttf"),
                                                                          "rb").read()
        print("written fonts identical: %s" % ("yes" if same else "NO"))
    header = "| setting | " + " | ".join(runs) + (" | baseline / this |" if options.baseline else " |")
    print(header)
    print("|---" * (header.count("|") - 1) + "|")
    for setting, _ in runs["this"]:
        medians = [statistics.median(times[(name, setting)]) for name in runs]
        row = "| %s | " % setting + " | ".join("%.3f s" % m for m in medians)
        if options.baseline:
            row += " | %.1f" % (medians[1] / medians[0])
        print(row + " |")
    shutil.rmtree(work)


if __name__ == "__main__":
    main(sys.argv[1:])
