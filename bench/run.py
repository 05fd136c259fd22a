#!/usr/bin/python3
"""Benchmark: Orvane's whole compile, link and write of a program that hints
every glyph of a real font, against fontTools loading and saving the same
font, measured in the same run on the same machine.

    bench/run.py [--copies 1,4,16] [--repeat 5] [--font F] [--build-dir D]

Builds Orvane in Release, generates the programs (bench/generate.py), runs
each several times and reports the median wall time and the peak resident
memory of every process, with the ratios the targets are stated in:
Orvane's time over the peer's, Orvane's peak memory over the font plus the
source, and each program's time over the 1x program's. The written fonts
are then validated (not timed) by the sanitiser, fontTools and FreeType.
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
    def __init__(self, seconds, peakKiB, status, output):
        self.seconds = seconds
        self.peakKiB = peakKiB
        self.status = status
        self.output = output


def measure(command, cwd):
    """Wall time and peak resident set of one child process. The peak comes
    from GNU time where it is installed: a process's peak includes the
    memory of whatever forked it, and that is this Python runner unless a
    small launcher stands between."""
    report = None
    launcher = []
    if os.path.exists(GNU_TIME):
        handle, report = tempfile.mkstemp(prefix="orvane-bench-rss-")
        os.close(handle)
        launcher = [GNU_TIME, "-q", "-f", "%M", "-o", report]
    start = time.perf_counter()
    child = subprocess.Popen(launcher + command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss
    if report:
        with open(report) as figures:
            lines = figures.read().split()
        os.remove(report)
        if lines and lines[-1].isdigit():
            peak = int(lines[-1])
    return Measurement(seconds, peak, child.returncode, output.decode("latin-1"))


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


def speedText(seconds, peerSeconds):
    """How many times faster (or slower) than the peer, in words."""
    if seconds <= peerSeconds:
        return "%.1f times faster" % (peerSeconds / seconds)
    return "%.1f times slower" % (seconds / peerSeconds)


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


def benchmarkOrvane(orvane, flags, program, output, repeat, work):
    runs = []
    for _ in range(repeat):
        if os.path.exists(output):
            os.remove(output)
        run = measure([orvane] + flags + [program], work)
        run.wrote = run.status == 0 and os.path.exists(output)
        runs.append(run)
        if not run.wrote:
            break  # a failing pipeline fails the same way every time
    return runs


def main(arguments):
    parser = argparse.ArgumentParser(description="Times Orvane against a fontTools round trip of the same font.")
    parser.add_argument("--font", default=os.path.join(REPO, "examples", "DejaVuSans.ttf"))
    parser.add_argument("--copies", default="1,4,16", help="comma-separated body multipliers")
    parser.add_argument("--repeat", type=int, default=5, help="runs per measurement; the median is reported")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the Orvane already in --build-dir")
    parser.add_argument("--work-dir", help="where programs and fonts go (default: a fresh temporary folder)")
    parser.add_argument("--no-optimise", action="store_true", help="run Orvane without -o")
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args(arguments)
    copies = [int(c) for c in options.copies.split(",")]
    font = os.path.abspath(options.font)
    work = options.work_dir or tempfile.mkdtemp(prefix="orvane-bench-")
    os.makedirs(work, exist_ok=True)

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

    peerOut = os.path.join(work, "peer.ttf")
    peerRuns = [measure([PYTHON, os.path.join(HERE, "peer.py"), font, peerOut], work)
                for _ in range(options.repeat)]
    if any(run.status != 0 for run in peerRuns):
        sys.exit("run: the fontTools round trip failed:\n" + peerRuns[0].output)
    peerTime = median([run.seconds for run in peerRuns])
    peerPeak = median([run.peakKiB for run in peerRuns])
    inside = [float(run.output.split("load and save ")[1].split()[0]) for run in peerRuns]
    print("run: fontTools round trip: %.3f s median (%.3f s of it loading and saving), peak %.1f MiB" %
          (peerTime, median(inside), peerPeak / 1024.0), flush=True)

    rows = []
    baseTime = baseSource = None
    for count in copies:
        program = os.path.join(work, "bench-%dx.orv" % count)
        output = os.path.join(work, "bench-%dx.ttf" % count)
        runQuietly([PYTHON, os.path.join(HERE, "generate.py"), "--copies", str(count), "--output-font", output,
                    font, program], "generating the %dx program" % count)
        sourceBytes = os.path.getsize(program)
        runs = benchmarkOrvane(orvane, flags, program, output, options.repeat, work)
        row = {"copies": count, "source": sourceBytes, "runs": runs}
        if all(run.wrote for run in runs):
            row["time"] = median([run.seconds for run in runs])
            row["peak"] = median([run.peakKiB for run in runs])
            if baseTime is None and count == copies[0]:
                baseTime, baseSource = row["time"], sourceBytes
            row["problems"] = validate(output, checker)
        else:
            failed = runs[-1]
            row["failedTime"] = failed.seconds
            row["failedPeak"] = failed.peakKiB
            lines = failed.output.strip().splitlines()
            print("run: Orvane FAILED on the %dx program: status %d, %s; its output began:" %
                  (count, failed.status, "font written" if os.path.exists(output) else "no font written"))
            for line in lines[:8]:
                print("    " + line)
            if len(lines) > 8:
                print("    ... %d lines in all" % len(lines))
        rows.append(row)

    print()
    print("| program | source | Orvane median | peak memory | time / fontTools | memory / (font + source) "
          "| time / first (source / first) |")
    print("|---|---|---|---|---|---|---|")
    for row in rows:
        source = "%.1f MB" % (row["source"] / 1e6)
        if "time" not in row:
            print("| %dx | %s | failed after %.3f s | %.1f MiB | - | - | - |" %
                  (row["copies"], source, row["failedTime"], row["failedPeak"] / 1024.0))
            continue
        print("| %dx | %s | %.3f s | %.1f MiB | %.4f (%s) | %.2f | %s |" % (
            row["copies"], source, row["time"], row["peak"] / 1024.0, row["time"] / peerTime,
            speedText(row["time"], peerTime), row["peak"] * 1024.0 / (fontBytes + row["source"]),
            "%.2f (%.2f)" % (row["time"] / baseTime, row["source"] / baseSource) if baseTime else "-"))
    print("| fontTools | - | %.3f s | %.1f MiB | 1 | %.2f | - |" % (
        peerTime, peerPeak / 1024.0, peerPeak * 1024.0 / fontBytes))
    print()
    print("Targets: time / fontTools at most 0.02 (50 times faster), memory / (font + source) under 4, "
          "time growing in step with the source.")

    failed = [row for row in rows if "time" not in row]
    invalid = [row for row in rows if row.get("problems")]
    for row in invalid:
        print("run: the %dx font did not validate: %s" % (row["copies"], "; ".join(row["problems"])))
    for row in rows:
        if "time" in row and not row["problems"]:
            print("run: the %dx font passed ots-sanitize, fontTools and FreeType" % row["copies"])
    if failed:
        print("run: Orvane failed on %s: no figures for it" % ", ".join("%dx" % r["copies"] for r in failed))
    return 1 if failed or invalid else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
