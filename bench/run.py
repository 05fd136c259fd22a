#!/usr/bin/python3
"""Benchmark: Orvane's whole compile, link and write of a program that hints
every glyph of a real font, against three other tools on the same font in
the same run: fontTools loading and saving it, ttfautohint hinting it (what
a user might pick instead), and ots-sanitize reading, checking and writing
it without compiling anything (the floor for any tool that rewrites a font).

    bench/run.py [--copies 1,4,16] [--repeat 5] [--font F] [--build-dir D]

Builds Orvane in Release, generates the programs (bench/generate.py), runs
every tool and program several times, interleaved so that a change in the
load of a shared machine falls on all of them alike, and reports the median
wall time, CPU time and peak resident memory of every process, with the
ratios the targets are stated in: each other tool's time over Orvane's,
Orvane's peak memory over the font plus the source, and each program's time
over the 1x program's. The written fonts are then validated (not timed) by
the sanitiser, fontTools and FreeType.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
GNU_TIME = "/usr/bin/time"


class Measurement:
    def __init__(self, seconds, cpuSeconds, peakKiB, status, output):
        self.seconds = seconds
        self.cpuSeconds = cpuSeconds
        self.peakKiB = peakKiB
        self.status = status
        self.output = output


def measure(command, cwd):
    """Wall time, CPU time (user and system) and peak resident set of one
    child process. The peak comes from GNU time where it is installed: a
    process's peak includes the memory of whatever forked it, and that is
    this Python runner unless a small launcher stands between."""
    report = None
    launcher = []
    if os.path.exists(GNU_TIME):
        handle, report = tempfile.mkstemp(prefix="orvane-bench-rss-")
        os.close(handle)
        launcher = [GNU_TIME, "-q", "-f", "%U %S %M", "-o", report]
    start = time.perf_counter()
    child = subprocess.Popen(launcher + command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss
    cpu = usage.ru_utime + usage.ru_stime
    if report:
        with open(report) as figures:
            fields = figures.read().split()
        os.remove(report)
        if len(fields) >= 3 and fields[-1].isdigit():
            cpu = float(fields[-3]) + float(fields[-2])
            peak = int(fields[-1])
    return Measurement(seconds, cpu, peak, child.returncode, output.decode("latin-1"))


def runQuietly(command, what, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.stdout.write(result.stdout.decode("latin-1")[-4000:])
        sys.exit("run: %s failed (status %d)" % (what, result.returncode))
    return result.stdout.decode("latin-1")


def build(buildDir, jobs):
    """A Release build of Orvane and of the FreeType checker; the tests are
    configured only for the checker's sake and fall away when GoogleTest
    is missing."""
    configure = ["cmake", "-S", REPO, "-B", buildDir, "-DCMAKE_BUILD_TYPE=Release"]
    result = subprocess.run(configure + ["-DORVANE_TESTS=ON"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        runQuietly(configure + ["-DORVANE_TESTS=OFF"], "configuring the Release build")
    targets = ["Orvane"]
    checker = os.path.join(buildDir, "tests", "validation", "ftcheck")
    helpText = runQuietly(["cmake", "--build", buildDir, "--target", "help"], "listing the build targets")
    if "ftcheck" in helpText:
        targets.append("ftcheck")
    runQuietly(["cmake", "--build", buildDir, "-j%d" % jobs, "--target"] + targets, "building " + " ".join(targets))
    return os.path.join(buildDir, "Orvane"), (checker if "ftcheck" in targets else None)


def ratioText(peerSeconds, seconds):
    """A peer's time over Orvane's, and what it means in words."""
    ratio = peerSeconds / seconds
    if ratio >= 1:
        return "%.3g (Orvane %.1f times faster)" % (ratio, ratio)
    return "%.3g (Orvane %.1f times slower)" % (ratio, 1 / ratio)


def median(values):
    return statistics.median(values) if values else float("nan")


def validate(font, checker):
    """What the sanitiser, fontTools and FreeType say about a written font;
    empty when all three accept it."""
    checks = [("ots-sanitize", ["ots-sanitize", font]),
              ("fontTools", [PYTHON, os.path.join(REPO, "tests", "validation", "check_font.py"), font])]
    if checker:
        checks.append(("FreeType", [checker, font]))
    problems = []
    for name, command in checks:
        if shutil.which(command[0]) is None and not os.path.exists(command[0]):
            problems.append("%s is not installed" % name)
            continue
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            lines = result.stdout.decode("latin-1").strip().splitlines()
            problems.append("%s: %s" % (name, lines[0] if lines else "status %d" % result.returncode))
    if not checker:
        problems.append("FreeType checker not built")
    return problems


class Peer:
    """Another tool run on the same font: a name, the command, and how its
    output tells the time spent inside the work (None when it does not)."""
    def __init__(self, name, command, inside=None):
        self.name = name
        self.command = command
        self.inside = inside
        self.runs = []


def peers(font, work):
    found = [Peer("fontTools", [PYTHON, os.path.join(HERE, "peer.py"), font, os.path.join(work, "peer.ttf")],
                  lambda output: float(output.split("load and save ")[1].split()[0]))]
    for name, command in [("ttfautohint", ["ttfautohint", font, os.path.join(work, "ttfautohint.ttf")]),
                          ("ots-sanitize", ["ots-sanitize", font, os.path.join(work, "ots.ttf")])]:
        if shutil.which(command[0]):
            found.append(Peer(name, command))
        else:
            print("run: %s is not installed; no figures for it" % name, flush=True)
    return found


class Program:
    def __init__(self, copies, path, output):
        self.copies = copies
        self.path = path
        self.output = output
        self.source = os.path.getsize(path)
        self.runs = []
        self.pinnedRuns = []  # on one core

    def failed(self):
        return any(not run.wrote for run in self.runs + self.pinnedRuns)


def oneCore():
    """The command prefix that keeps a process on one core, so that Orvane's
    code generation threads take turns: its single-threaded figure. Empty
    when taskset is missing."""
    if not shutil.which("taskset") or not hasattr(os, "sched_getaffinity"):
        return []
    return ["taskset", "-c", str(max(os.sched_getaffinity(0)))]


def runOrvane(orvane, flags, program, work, pinned):
    if os.path.exists(program.output):
        os.remove(program.output)
    run = measure((pinned or []) + [orvane] + flags + [program.path], work)
    run.wrote = run.status == 0 and os.path.exists(program.output)
    (program.pinnedRuns if pinned else program.runs).append(run)


SHAPES = ["copies", "unused", "chain", "warnings", "small"]


def runShapes(orvane, flags, font, work, shapes, copies, repeat):
    """Each shape of program at each size, on one core (its cost grows with
    the source alone, not with the threads), round by round; a table of
    the medians with each size's time and peak over its shape's first."""
    fontBytes = os.path.getsize(font)
    pinned = ["taskset", "-c", "0"] if shutil.which("taskset") else []
    programs = []
    for shape in shapes:
        for count in copies:
            name = "shape-%s-%dx" % (shape, count)
            path = os.path.join(work, name + ".orv")
            runQuietly([PYTHON, os.path.join(HERE, "generate.py"), "--shape", shape, "--copies", str(count),
                        "--output-font", os.path.join(work, name + ".ttf"), font, path],
                       "generating the %s program" % name)
            programs.append((shape, count, path, []))
    for number in range(repeat):
        print("run: shapes, round %d of %d" % (number + 1, repeat), flush=True)
        for shape, count, path, runs in programs:
            runs.append(measure(pinned + [orvane] + flags + [path], work))
    print()
    print("Each shape on one core (taskset -c 0), median of %d runs:" % repeat)
    print()
    print("| shape | size | source | time | peak memory | memory / (font + source) | time / first | "
          "peak / first | source / first |")
    print("|---|---|---|---|---|---|---|---|---|")
    failed = False
    first = {}
    for shape, count, path, runs in programs:
        source = os.path.getsize(path)
        if any(run.status != 0 for run in runs):
            failed = True
            print("| %s | %dx | %.1f MB | failed (status %d) | - | - | - | - | - |" %
                  (shape, count, source / 1e6, next(run.status for run in runs if run.status != 0)))
            continue
        seconds = median([run.seconds for run in runs])
        peak = median([run.peakKiB for run in runs])
        base = first.setdefault(shape, (seconds, peak, source))
        print("| %s | %dx | %.1f MB | %.3f s | %.1f MiB | %.2f | %.2f | %.2f | %.2f |" % (
            shape, count, source / 1e6, seconds, peak / 1024.0, peak * 1024.0 / (fontBytes + source),
            seconds / base[0], peak / base[1], source / base[2]))
    print()
    print("Targets: time / first and peak / first at most source / first for every shape; memory / (font + "
          "source) at most 5.")
    return failed


def main(arguments):
    parser = argparse.ArgumentParser(description="Times Orvane against fontTools, ttfautohint and ots-sanitize "
                                                 "on the same font.")
    parser.add_argument("--font", default=os.path.join(REPO, "examples", "DejaVuSans.ttf"))
    parser.add_argument("--copies", default="1,4,16", help="comma-separated body multipliers")
    parser.add_argument("--repeat", type=int, default=5, help="runs per measurement; the median is reported")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the Orvane already in --build-dir")
    parser.add_argument("--work-dir", help="where programs and fonts go (default: a fresh temporary folder)")
    parser.add_argument("--no-optimise", action="store_true", help="run Orvane without -o")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--shapes", default=",".join(SHAPES),
                        help="comma-separated shapes of program to time on one core at each of --copies "
                             "(%s; empty for none)" % ", ".join(SHAPES))
    parser.add_argument("--only-shapes", action="store_true", help="time the shapes alone")
    options = parser.parse_args(arguments)
    copies = [int(c) for c in options.copies.split(",")]
    font = os.path.abspath(options.font)
    work = options.work_dir or tempfile.mkdtemp(prefix="orvane-bench-")
    os.makedirs(work, exist_ok=True)

    # Orvane runs in the work folder, so a relative build folder is taken
    # from here first.
    options.build_dir = os.path.abspath(options.build_dir)
    if options.no_build:
        orvane = os.path.join(options.build_dir, "Orvane")
        checker = os.path.join(options.build_dir, "tests", "validation", "ftcheck")
        checker = checker if os.path.exists(checker) else None
    else:
        print("run: building Orvane in Release in %s" % options.build_dir, flush=True)
        orvane, checker = build(options.build_dir, options.jobs)
    flags = [] if options.no_optimise else ["-o"]

    fontBytes = os.path.getsize(font)
    print("run: font %s, %d bytes; work folder %s" % (font, fontBytes, work), flush=True)

    shapes = [shape for shape in options.shapes.split(",") if shape]
    if options.only_shapes:
        return 1 if runShapes(orvane, flags, font, work, shapes, copies, options.repeat) else 0

    programs = []
    for count in copies:
        path = os.path.join(work, "bench-%dx.orv" % count)
        output = os.path.join(work, "bench-%dx.ttf" % count)
        runQuietly([PYTHON, os.path.join(HERE, "generate.py"), "--copies", str(count), "--output-font", output,
                    font, path], "generating the %dx program" % count)
        programs.append(Program(count, path, output))
    others = peers(font, work)
    pinned = oneCore()
    if not pinned:
        print("run: taskset is not installed; no single-threaded figures", flush=True)

    # Round by round, every tool and program once, so that the medians of
    # all of them come from the same stretch of time.
    for number in range(options.repeat):
        print("run: round %d of %d" % (number + 1, options.repeat), flush=True)
        for peer in others:
            run = measure(peer.command, work)
            if run.status != 0:
                sys.exit("run: %s failed (status %d):\n%s" % (peer.name, run.status, run.output[-4000:]))
            peer.runs.append(run)
        for program in programs:
            if not program.failed():  # a failing pipeline fails the same way every time
                runOrvane(orvane, flags, program, work, None)
            if pinned and not program.failed():
                runOrvane(orvane, flags, program, work, pinned)

    rows = []
    baseTime = baseSource = None
    for program in programs:
        row = {"copies": program.copies, "source": program.source, "runs": program.runs}
        if not program.failed():
            row["time"] = median([run.seconds for run in program.runs])
            row["cpu"] = median([run.cpuSeconds for run in program.runs])
            row["peak"] = median([run.peakKiB for run in program.runs])
            row["oneCore"] = median([run.seconds for run in program.pinnedRuns])
            if baseTime is None and program.copies == copies[0]:
                baseTime, baseSource = row["time"], program.source
            row["problems"] = validate(program.output, checker)
        else:
            failed = next(run for run in program.runs + program.pinnedRuns if not run.wrote)
            row["failedTime"] = failed.seconds
            row["failedPeak"] = failed.peakKiB
            lines = failed.output.strip().splitlines()
            print("run: Orvane FAILED on the %dx program: status %d, %s; its output began:" %
                  (program.copies, failed.status, "font written" if os.path.exists(program.output)
                   else "no font written"))
            for line in lines[:8]:
                print("    " + line)
            if len(lines) > 8:
                print("    ... %d lines in all" % len(lines))
        rows.append(row)
    for peer in others:
        peer.time = median([run.seconds for run in peer.runs])
        peer.cpu = median([run.cpuSeconds for run in peer.runs])
        peer.peak = median([run.peakKiB for run in peer.runs])
        if peer.inside:
            print("run: %s: %.3f s of its %.3f s inside the work, without start-up" %
                  (peer.name, median([peer.inside(run.output) for run in peer.runs]), peer.time))

    print()
    print("Orvane, median of %d runs each (time on one core: pinned with taskset, the single-threaded "
          "figure):" % options.repeat)
    print()
    print("| program | source | time | CPU time | time on one core | peak memory | memory / (font + source) "
          "| time / first (source / first) |")
    print("|---|---|---|---|---|---|---|---|")
    for row in rows:
        source = "%.1f MB" % (row["source"] / 1e6)
        if "time" not in row:
            print("| %dx | %s | failed after %.3f s | - | - | %.1f MiB | - | - |" %
                  (row["copies"], source, row["failedTime"], row["failedPeak"] / 1024.0))
            continue
        print("| %dx | %s | %.3f s | %.3f s | %s | %.1f MiB | %.2f | %s |" % (
            row["copies"], source, row["time"], row["cpu"],
            "%.3f s" % row["oneCore"] if pinned else "-", row["peak"] / 1024.0,
            row["peak"] * 1024.0 / (fontBytes + row["source"]),
            "%.2f (%.2f)" % (row["time"] / baseTime, row["source"] / baseSource) if baseTime else "-"))
    print()
    print("The other tools on the same font, each time as a ratio to Orvane's on each program "
          "(above 1: Orvane is faster):")
    print()
    measured = [row for row in rows if "time" in row]
    onOneCore = measured[:1] if pinned else []
    print("| tool | time | CPU time | peak memory | memory / font | " +
          " | ".join(["time / Orvane %dx" % row["copies"] for row in measured] +
                     ["time / Orvane %dx on one core" % row["copies"] for row in onOneCore]) + " |")
    print("|---|---|---|---|---|" + "---|" * (len(measured) + len(onOneCore)))
    for peer in others:
        print("| %s | %.3f s | %.3f s | %.1f MiB | %.2f | %s |" % (
            peer.name, peer.time, peer.cpu, peer.peak / 1024.0, peer.peak * 1024.0 / fontBytes,
            " | ".join([ratioText(peer.time, row["time"]) for row in measured] +
                       [ratioText(peer.time, row["oneCore"]) for row in onOneCore])))
    print()
    print("Targets: fontTools / Orvane 1x at least 25; ots-sanitize / Orvane 1x at least 0.125 (Orvane at most "
          "8 times the floor); memory / (font + source) at most 5 for every program; the 16x time within 18 "
          "times the 1x time.")

    shapesFailed = runShapes(orvane, flags, font, work, shapes, copies, options.repeat) if shapes else False

    failed = [row for row in rows if "time" not in row]
    invalid = [row for row in rows if row.get("problems")]
    for row in invalid:
        print("run: the %dx font did not validate: %s" % (row["copies"], "; ".join(row["problems"])))
    for row in rows:
        if "time" in row and not row["problems"]:
            print("run: the %dx font passed ots-sanitize, fontTools and FreeType" % row["copies"])
    if failed:
        print("run: Orvane failed on %s: no figures for it" % ", ".join("%dx" % r["copies"] for r in failed))
    return 1 if failed or invalid or shapesFailed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
