#!/usr/bin/python3
"""Benchmark: the preview of a whole font at one size, against the compile of
the benchmark program (bench/generate.py, one copy), measured in the same
run on the same machine.

    bench/preview.py [--repeat 5] [--size 11] [--font F] [--build-dir D]
                     [--no-build] [--instructions]

Times, as medians of --repeat runs of whole processes:

- the compile: `Orvane -o program.orv` on the generated program;
- points: `Orvane --points font.ttf`, every glyph, to /dev/null;
- pictures: every glyph at the size as its own SVG file, into a fresh folder
  each run, through tests/preview's preview_run (the preview's flow with
  the glyphs only scaled, the font machine's part left out);
- sheet: the same pictures as one sheet.svg;
- hinted pictures: the pictures with every glyph hinted by the font
  machine first, as the hinting mode would draw them.

and prints each over the compile. Writing thousands of small files is the
file system's work as much as the program's, so the runner also times a
bare writer of as many files of the same total size. --instructions adds
the instruction counts of the compile and of the pictures (callgrind),
which do not vary with the other work on the machine.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import run as bench  # the runner's helpers

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"


def runQuietly(command, what, cwd=None):
    return bench.runQuietly(command, what, cwd, prefix="preview")


def build(buildDir, jobs):
    bench.build(buildDir, jobs, ["preview_run"], prefix="preview")


def wallTime(command, cwd, before=None):
    """Seconds of one run of the command, its output thrown away; before()
    runs first, outside the time."""
    if before:
        before()
    start = time.perf_counter()
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("preview: %s failed: %s" % (" ".join(command), result.stderr.decode("latin-1")[-2000:]))
    return seconds


def instructions(command, cwd):
    """Instructions the command executes, counted by callgrind."""
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in result.stderr.decode("latin-1").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].strip())
    sys.exit("preview: callgrind gave no count for %s" % " ".join(command))


def bareWriter(folder, files, size):
    """A stand-in that only writes the files: what the file system costs."""
    source = ("import os, sys\n"
              "folder, files, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
              "data = b'x' * size\n"
              "for i in range(files):\n"
              "    fd = os.open(os.path.join(folder, '%d.svg' % i), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)\n"
              "    os.write(fd, data)\n"
              "    os.close(fd)\n")
    return [PYTHON, "-c", source, folder, str(files), str(size)]


def main(arguments):
    parser = argparse.ArgumentParser(description="Times the preview of a whole font against the benchmark compile.")
    parser.add_argument("--font", default=os.path.join(REPO, "examples", "DejaVuSans.ttf"))
    parser.add_argument("--size", type=int, default=11)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--instructions", action="store_true", help="also count instructions with callgrind")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args(arguments)

    if not options.no_build:
        build(options.build_dir, options.jobs)
    buildDir = os.path.abspath(options.build_dir)
    orvane = os.path.join(buildDir, "Orvane")
    tool = os.path.join(buildDir, "tests", "preview", "preview_run")
    for program in (orvane, tool):
        if not os.path.exists(program):
            sys.exit("preview: %s is missing; build it or drop --no-build" % program)
    font = os.path.abspath(options.font)

    work = tempfile.mkdtemp(prefix="orvane-preview-bench-")
    try:
        program = os.path.join(work, "program.orv")
        runQuietly([PYTHON, os.path.join(HERE, "generate.py"), "--output-font", os.path.join(work, "out.ttf"), font,
                    program], "generating the benchmark program")
        pictures = os.path.join(work, "pictures")

        def freshFolder():
            shutil.rmtree(pictures, ignore_errors=True)
            os.mkdir(pictures)

        size = str(options.size)
        commands = [
            ("compile", [orvane, "-o", program], None),
            ("points", [orvane, "--points", font], None),
            ("pictures", [tool, font, "--size", size, "--svg", pictures], freshFolder),
            ("sheet", [tool, font, "--size", size, "--svg", pictures, "--sheet"], freshFolder),
            ("hinted pictures", [tool, font, "--size", size, "--machine", "--svg", pictures], freshFolder),
        ]
        times = {}
        for name, command, before in commands:
            times[name] = statistics.median(wallTime(command, work, before) for _ in range(options.repeat))
        freshFolder()
        wallTime(commands[2][1], work)
        files = len(os.listdir(pictures))
        total = sum(os.path.getsize(os.path.join(pictures, f)) for f in os.listdir(pictures))
        times["file system"] = statistics.median(
            wallTime(bareWriter(pictures, files, total // max(files, 1)), work, freshFolder)
            for _ in range(options.repeat))

        print("%s at %d ppem: %d pictures, %.1f MB; medians of %d runs" %
              (os.path.basename(font), options.size, files, total / 1e6, options.repeat))
        print()
        print("| run | median | / compile |")
        print("|---|---|---|")
        for name in ("compile", "points", "pictures", "sheet", "hinted pictures", "file system"):
            print("| %s | %.3f s | %.2f |" % (name, times[name], times[name] / times["compile"]))
        if options.instructions:
            freshFolder()
            compiled = instructions(commands[0][1], work)
            drawn = instructions(commands[2][1], work)
            print()
            print("instructions: compile %d, pictures %d (%.2f of the compile)" % (compiled, drawn, drawn / compiled))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
