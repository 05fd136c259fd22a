#!/usr/bin/python3
"""Benchmark: every figure Orvane is held to, in one run.

    bench/run.py [--only compile,shapes,machine,pictures] [--repeat 11]
                 [--shape-repeat 3] [--picture-repeat 1] [--copies 1,4,16]
                 [--shapes copies,unused,chain,warnings,small] [--font F]
                 [--build-dir D] [--no-build] [--work-dir D] [--no-optimise]
                 [--jobs N]

- compile: `Orvane -o` on the 1x program (bench/generate.py) on 1, 2 and 4
  cores and on all of them, round by round with the fontTools round trip
  (bench/peer.py) and ots-sanitize, each on one core and as it runs;
- shapes: each shape of program of bench/generate.py at each of --copies,
  on one core: time and peak memory against the shape's first size;
- machine: the font machine over every glyph at 13 sizes
  (orvane-machineloop, bench/machineloop.cpp) against FreeType's own loop
  (bench/ftloop.c, built here), on the font, Arimo and the font hinted by
  ttfautohint, on one core and on all; and `Orvane --hint --json` over the
  same glyphs and sizes, for the share of its time spent outside the
  machine;
- pictures: the peak memory of `--hint --svg` with a waterfall and with a
  sheet over the whole font.

Runs are whole processes timed from start to exit, interleaved round by
round so that a change in the load of a shared machine falls on all of them
alike; the tables give medians. Each part prints a markdown table, and the
run ends with every target and whether it is met. A tool that is missing is
left out with a note. The exit status is non-zero when Orvane failed on a
run or wrote a font that does not validate (ots-sanitize, fontTools and
FreeType), not when a target is missed.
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
PARTS = ["compile", "shapes", "machine", "pictures"]
SHAPES = ["copies", "unused", "chain", "warnings", "small"]
# FreeType's loop and the font machine's default sizes (bench/ftloop.c).
MACHINE_SIZES = "8,9,10,11,12,13,14,16,18,20,24,36,48"
ARIMO = "/usr/share/fonts/truetype/croscore/Arimo-Regular.ttf"
PICTURE_SIZES = "9-24"


class Measurement:
    def __init__(self, seconds, cpuSeconds, peakKiB, status, output):
        self.seconds = seconds
        self.cpuSeconds = cpuSeconds
        self.peakKiB = peakKiB
        self.status = status
        self.output = output


def measure(command, cwd, discard=False):
    """Wall time, CPU time (user and system) and peak resident set of one
    child process; its output (standard error alone with discard, where
    standard output goes to /dev/null). The peak comes from GNU time where
    it is installed: a process's peak includes the memory of whatever forked
    it, and that is this Python runner unless a small launcher stands
    between. The CPU time is the kernel's, in microseconds, for the
    launcher and what it ran (GNU time's own is in hundredths)."""
    report = None
    launcher = []
    if os.path.exists(GNU_TIME):
        handle, report = tempfile.mkstemp(prefix="orvane-bench-rss-")
        os.close(handle)
        launcher = [GNU_TIME, "-q", "-f", "%M", "-o", report]
    start = time.perf_counter()
    child = subprocess.Popen(launcher + command, cwd=cwd,
                             stdout=subprocess.DEVNULL if discard else subprocess.PIPE,
                             stderr=subprocess.PIPE if discard else subprocess.STDOUT)
    pipe = child.stderr if discard else child.stdout
    output = pipe.read()
    pipe.close()
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    peak = usage.ru_maxrss
    cpu = usage.ru_utime + usage.ru_stime
    if report:
        with open(report) as figures:
            fields = figures.read().split()
        os.remove(report)
        if fields and fields[-1].isdigit():
            peak = int(fields[-1])
    return Measurement(seconds, cpu, peak, os.waitstatus_to_exitcode(status), output.decode("latin-1"))


def runQuietly(command, what, cwd=None, prefix="run"):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.stdout.write(result.stdout.decode("latin-1")[-4000:])
        sys.exit("%s: %s failed (status %d)" % (prefix, what, result.returncode))
    return result.stdout.decode("latin-1")


def build(buildDir, jobs, extraTargets=(), prefix="run"):
    """A Release build of Orvane and of those of the other targets that
    exist (the FreeType checker of tests/validation, the font machine's
    loop); the tests are configured for their helpers' sake and fall away
    when GoogleTest is missing. Returns the targets built."""
    configure = ["cmake", "-S", REPO, "-B", buildDir, "-DCMAKE_BUILD_TYPE=Release"]
    result = subprocess.run(configure + ["-DORVANE_TESTS=ON"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        runQuietly(configure + ["-DORVANE_TESTS=OFF"], "configuring the Release build", prefix=prefix)
    helpText = runQuietly(["cmake", "--build", buildDir, "--target", "help"], "listing the build targets",
                          prefix=prefix)
    known = {line.split()[-1].split(":")[0] for line in helpText.splitlines() if line.strip()}
    targets = ["Orvane"] + [target for target in extraTargets if target in known]
    runQuietly(["cmake", "--build", buildDir, "-j%d" % jobs, "--target"] + targets,
               "building " + " ".join(targets), prefix=prefix)
    return targets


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


class Report:
    """What the parts found: the targets with their figures, the notes on
    what was left out, and whether Orvane failed anywhere."""
    def __init__(self):
        self.targets = []
        self.notes = []
        self.failed = False

    def target(self, what, figure, limit, met):
        self.targets.append((what, figure, limit, met))

    def note(self, text):
        print("run: " + text, flush=True)
        self.notes.append(text)

    def fail(self, text):
        print("run: " + text, flush=True)
        self.notes.append(text)
        self.failed = True


def metText(met):
    return "met" if met else "**not met**"


def coreSettings():
    """(label, command prefix) for one, two and four cores and all of them,
    as many as the process may run on. A setting takes the last cores of
    the process's set, away from the first ones where other pinned runs on
    a shared machine tend to go."""
    cores = sorted(os.sched_getaffinity(0))
    if not shutil.which("taskset"):
        return [("all cores", [])]
    settings = [("all cores", [])]
    for count, label in [(4, "4 cores"), (2, "2 cores"), (1, "one core")]:
        if count < len(cores):
            settings.append((label, ["taskset", "-c", ",".join(str(core) for core in cores[-count:])]))
    return settings


def oneCore():
    """The prefix that keeps a process on one core (empty without taskset)."""
    return dict(coreSettings()).get("one core", [])


def generate(font, work, name, shape="copies", copies=1):
    """A program of bench/generate.py in work: its path and its font's."""
    path = os.path.join(work, name + ".orv")
    output = os.path.join(work, name + ".ttf")
    runQuietly([PYTHON, os.path.join(HERE, "generate.py"), "--shape", shape, "--copies", str(copies),
                "--output-font", output, font, path], "generating the %s program" % name)
    return path, output


def compileRun(orvane, flags, program, output, work, prefix):
    if os.path.exists(output):
        os.remove(output)
    run = measure(prefix + [orvane] + flags + [program], work)
    run.wrote = run.status == 0 and os.path.exists(output)
    return run


def failure(what, run):
    lines = run.output.strip().splitlines()
    return "Orvane failed on %s (status %d)%s" % (what, run.status, ": " + lines[0] if lines else "")


# The compile on 1, 2 and 4 cores and on all, beside the fontTools round trip
# and ots-sanitize.

class Peer:
    def __init__(self, name, command):
        self.name = name
        self.command = command
        self.runs = {"as it runs": [], "one core": []}


def runCompile(tools, font, work, flags, repeat, report):
    program, output = generate(font, work, "bench-1x")
    source = os.path.getsize(program)
    fontBytes = os.path.getsize(font)
    peers = [Peer("fontTools", [PYTHON, os.path.join(HERE, "peer.py"), font, os.path.join(work, "peer.ttf")])]
    if shutil.which("ots-sanitize"):
        peers.append(Peer("ots-sanitize", ["ots-sanitize", font, os.path.join(work, "ots.ttf")]))
    else:
        report.note("ots-sanitize is not installed: no floor for the compile")
    settings = coreSettings()
    one = oneCore()
    if not one:
        report.note("taskset is missing: the compile only on all cores")
    runs = {label: [] for label, _ in settings}
    for number in range(repeat):
        print("run: compile, round %d of %d" % (number + 1, repeat), flush=True)
        for peer in peers:
            for label, prefix in [("as it runs", []), ("one core", one)] if one else [("as it runs", [])]:
                run = measure(prefix + peer.command, work)
                if run.status != 0:
                    sys.exit("run: %s failed (status %d):\n%s" % (peer.name, run.status, run.output[-4000:]))
                peer.runs[label].append(run)
        for label, prefix in settings:
            run = compileRun(tools["orvane"], flags, program, output, work, prefix)
            if not run.wrote:
                report.fail(failure("the 1x program (%s)" % label, run))
                return
            runs[label].append(run)

    def seconds(measurements):
        return median([run.seconds for run in measurements])

    peerTime = {peer.name: {label: seconds(measured) for label, measured in peer.runs.items()} for peer in peers}
    print()
    print("The compile of the 1x program (%.1f MB of source, `Orvane %s`) on %s, medians of %d interleaved "
          "rounds; on one core each tool is pinned with taskset, otherwise it runs as it does:" %
          (source / 1e6, " ".join(flags + ["program.orv"]), os.path.basename(font), repeat))
    print()
    header = "| cores | Orvane 1x | CPU time | peak memory |"
    header += "".join(" %s |" % text for text, name in [("fontTools ÷ Orvane", "fontTools"),
                                                       ("Orvane ÷ ots-sanitize", "ots-sanitize")]
                      if name in peerTime)
    print(header)
    print("|---" * (header.count("|") - 1) + "|")
    figures = {}
    for label, _ in settings:
        time1x = seconds(runs[label])
        peerLabel = "one core" if label == "one core" else "as it runs"
        row = "| %s | %.1f ms | %.1f ms | %.1f MiB |" % (
            label, time1x * 1e3, median([run.cpuSeconds for run in runs[label]]) * 1e3,
            median([run.peakKiB for run in runs[label]]) / 1024.0)
        if "fontTools" in peerTime:
            figures[(label, "fontTools")] = peerTime["fontTools"][peerLabel] / time1x
            row += " %.1f |" % figures[(label, "fontTools")]
        if "ots-sanitize" in peerTime:
            figures[(label, "ots-sanitize")] = time1x / peerTime["ots-sanitize"][peerLabel]
            row += " %.1f |" % figures[(label, "ots-sanitize")]
        print(row)
    print()
    print("| tool | time as it runs | time on one core | CPU time | peak memory |")
    print("|---|---|---|---|---|")
    for peer in peers:
        print("| %s | %.1f ms | %s | %.1f ms | %.1f MiB |" % (
            peer.name, peerTime[peer.name]["as it runs"] * 1e3,
            "%.1f ms" % (peerTime[peer.name]["one core"] * 1e3) if one else "-",
            median([run.cpuSeconds for run in peer.runs["as it runs"]]) * 1e3,
            median([run.peakKiB for run in peer.runs["as it runs"]]) / 1024.0))
    inside = median([float(run.output.split("load and save ")[1].split()[0]) for run in peers[0].runs["as it runs"]])
    print()
    print("fontTools spends %.1f ms of its %.1f ms in the load and save, without Python's start-up; Orvane's peak "
          "memory on all cores is %.2f times font and source." %
          (inside * 1e3, peerTime["fontTools"]["as it runs"] * 1e3,
           median([run.peakKiB for run in runs["all cores"]]) * 1024.0 / (fontBytes + source)))
    for label, peer, limit, atLeast in [("one core", "fontTools", 25, True), ("one core", "ots-sanitize", 4, False),
                                        ("all cores", "ots-sanitize", 2, False)]:
        if (label, peer) in figures:
            figure = figures[(label, peer)]
            what = ("fontTools ÷ Orvane, 1x, %s" if atLeast else "Orvane ÷ ots-sanitize, 1x, %s") % label
            report.target(what, "%.1f" % figure, ("≥ %g" if atLeast else "≤ %g") % limit,
                          figure >= limit if atLeast else figure <= limit)
    problems = validate(output, tools.get("checker"))
    if problems:
        report.fail("the 1x font did not validate: " + "; ".join(problems))
    else:
        print("run: the 1x font passed ots-sanitize, fontTools and FreeType")


# The shapes of program on one core.

def runShapes(tools, font, work, flags, shapes, copies, repeat, report):
    """Each shape at each size on one core (its cost should grow with the
    source alone, not with the threads), round by round; a table of the
    medians with each size's time and peak over its shape's first."""
    fontBytes = os.path.getsize(font)
    pinned = oneCore()
    if not pinned:
        report.note("taskset is missing: the shapes run on every core")
    programs = []
    for shape in shapes:
        for count in copies:
            path, output = generate(font, work, "shape-%s-%dx" % (shape, count), shape, count)
            programs.append((shape, count, path, output, []))
    for number in range(repeat):
        print("run: shapes, round %d of %d" % (number + 1, repeat), flush=True)
        for shape, count, path, output, runs in programs:
            if len(runs) == number:  # a program that failed once is not run again
                run = compileRun(tools["orvane"], flags, path, output, work, pinned)
                if run.wrote:
                    runs.append(run)
                else:
                    report.fail(failure("the %s %dx program" % (shape, count), run))
    print()
    print("Each shape of program on one core, medians of %d rounds; time and peak over the shape's %dx beside its "
          "source over the %dx; a size meets its targets when both stay within its copies and the memory within "
          "5 times font and source:" % (repeat, copies[0], copies[0]))
    print()
    print("| shape | size | source | time | peak memory | memory ÷ (font + source) | time ÷ %dx | peak ÷ %dx | "
          "source ÷ %dx | targets |" % ((copies[0],) * 3))
    print("|---|---|---|---|---|---|---|---|---|---|")
    first = {}
    sizes = {shape: [] for shape in shapes}  # shape -> (count, time ratio, peak ratio, memory, met); None: failed
    for shape, count, path, output, runs in programs:
        source = os.path.getsize(path)
        if len(runs) < repeat:
            print("| %s | %dx | %.1f MB | failed | - | - | - | - | - | - |" % (shape, count, source / 1e6))
            sizes[shape].append(None)
            continue
        seconds = median([run.seconds for run in runs])
        peak = median([run.peakKiB for run in runs])
        memory = peak * 1024.0 / (fontBytes + source)
        base = first.setdefault(shape, (seconds, peak, source, count))
        grows = count / base[3]
        met = seconds / base[0] <= grows and peak / base[1] <= grows and memory <= 5
        sizes[shape].append((count, seconds / base[0], peak / base[1], memory, met))
        print("| %s | %dx | %.1f MB | %.3f s | %.1f MiB | %.2f | %.2f | %.2f | %.2f | %s |" % (
            shape, count, source / 1e6, seconds, peak / 1024.0, memory, seconds / base[0], peak / base[1],
            source / base[2], metText(met)))
    for shape in shapes:
        if sizes[shape] and None not in sizes[shape]:
            count, timeRatio, peakRatio, _, _ = sizes[shape][-1]
            report.target("shape %s: time and peak ÷ %dx; memory ÷ (font + source)" % (shape, copies[0]),
                          "%dx: %.2f and %.2f; up to %.2f" % (count, timeRatio, peakRatio,
                                                            max(size[3] for size in sizes[shape])),
                          "≤ copies; ≤ 5", all(size[4] for size in sizes[shape]))
    problems = [(count, validate(output, tools.get("checker")))
                for shape, count, path, output, runs in programs if shape == "copies" and len(runs) == repeat]
    for count, found in problems:
        if found:
            report.fail("the copies %dx font did not validate: %s" % (count, "; ".join(found)))
        else:
            print("run: the copies %dx font passed ots-sanitize, fontTools and FreeType" % count)


# The font machine against FreeType's loop, and the output share of --hint.

def buildFreeTypeLoop(work, report):
    """bench/ftloop.c built against the installed FreeType; None where the
    compiler or FreeType's development files are missing."""
    if not shutil.which("gcc") or not shutil.which("pkg-config"):
        report.note("gcc or pkg-config is missing: no FreeType loop, no machine figures")
        return None
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "freetype2"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
    if flags.returncode != 0:
        report.note("FreeType's development files are missing (libfreetype-dev): no machine figures")
        return None
    loop = os.path.join(work, "ftloop")
    runQuietly(["gcc", "-O2", "-o", loop, os.path.join(HERE, "ftloop.c")] + flags.stdout.decode().split(),
               "building bench/ftloop.c")
    return loop


def machineFonts(font, work, report):
    """(label, path) of the fonts the machine runs on: the font, Arimo and
    the font hinted by ttfautohint, those that can be had."""
    fonts = [(os.path.basename(font), font)]
    if os.path.exists(ARIMO):
        fonts.append(("Arimo", ARIMO))
    else:
        report.note("Arimo is not installed (apt-get install fonts-croscore): left out of the machine figures")
    if shutil.which("ttfautohint"):
        hinted = os.path.join(work, "autohinted.ttf")
        runQuietly(["ttfautohint", "--no-info", font, hinted], "hinting the font with ttfautohint")
        fonts.append(("%s hinted by ttfautohint" % os.path.basename(font), hinted))
    else:
        report.note("ttfautohint is not installed: no ttfautohint-hinted font in the machine figures")
    return fonts


def loopFigures(run):
    """The seconds and failed loads a loop printed, as in "0.069904 s, 6253
    glyphs x 13 sizes, 0 failed loads"."""
    fields = run.output.split()
    return float(fields[0]), int(fields[fields.index("failed") - 1]), " ".join(fields[2:7]).rstrip(",")


def runMachine(tools, font, work, repeat, report):
    ftloop = buildFreeTypeLoop(work, report)
    if not ftloop:
        return
    machineloop = tools.get("machineloop")
    if not machineloop:
        report.note("orvane-machineloop (bench/machineloop.cpp) was not built: only FreeType's loop is timed")
    one = oneCore()
    if not one:
        report.note("taskset is missing: the one-core figures of the machine run on every core")
    fonts = machineFonts(font, work, report)
    # (font, what) -> runs
    runs = {}
    commands = []
    for label, path in fonts:
        commands.append((label, "FreeType", one + [ftloop, path, MACHINE_SIZES, "40", "1"], False))
        if machineloop:
            commands.append((label, "machine 1", one + [machineloop, path, MACHINE_SIZES, "40", "1", "1"], False))
            commands.append((label, "machine all", [machineloop, path, MACHINE_SIZES, "40", "1", "0"], False))
        hint = [tools["orvane"], "--hint", path, "--size", MACHINE_SIZES, "--json"]
        commands.append((label, "hint 1", one + hint, True))
        commands.append((label, "hint all", hint, True))
    for number in range(repeat):
        print("run: machine, round %d of %d" % (number + 1, repeat), flush=True)
        for label, what, command, discard in commands:
            if runs.get((label, what)) is None and number > 0:
                continue
            run = measure(command, work, discard)
            if run.status != 0:
                if what.startswith("FreeType"):
                    sys.exit("run: FreeType's loop failed on %s (status %d): %s" % (label, run.status, run.output))
                report.fail("%s failed on %s (status %d): %s" % (
                    "the machine loop" if what.startswith("machine") else "Orvane --hint --json", label, run.status,
                    run.output.strip()[:300]))
                runs[(label, what)] = None
                continue
            runs.setdefault((label, what), []).append(run)

    def loopSeconds(label, what):
        measured = runs.get((label, what))
        return median([loopFigures(run)[0] for run in measured]) if measured else None

    def wallSeconds(label, what):
        measured = runs.get((label, what))
        return median([run.seconds for run in measured]) if measured else None

    print()
    print("The font machine over every glyph at 13 sizes (%s ppem), version 40, against FreeType's loop of "
          "FT_Load_Glyph (bench/ftloop.c, one thread); each loop's own time, without start-up and reading the "
          "file, medians of %d interleaved rounds:" % (MACHINE_SIZES.replace(",", ", "), repeat))
    print()
    print("| font | glyphs × sizes | FreeType, one core | Orvane, one core | Orvane ÷ FreeType | Orvane, all cores | "
          "FreeType ÷ Orvane on all cores | failed loads (FreeType / Orvane) |")
    print("|---|---|---|---|---|---|---|---|")
    for label, path in fonts:
        freetype = loopSeconds(label, "FreeType")
        counted = loopFigures(runs[(label, "FreeType")][0])
        single = loopSeconds(label, "machine 1")
        every = loopSeconds(label, "machine all")
        orvaneFailed = (str(loopFigures(runs[(label, "machine 1")][0])[1]) if runs.get((label, "machine 1"))
                        else "-")
        print("| %s | %s | %.1f ms | %s | %s | %s | %s | %d / %s |" % (
            label, counted[2].replace(" x ", " × "), freetype * 1e3,
            "%.1f ms" % (single * 1e3) if single else "-", "%.2f" % (single / freetype) if single else "-",
            "%.1f ms" % (every * 1e3) if every else "-", "%.1f" % (freetype / every) if every else "-",
            counted[1], orvaneFailed))
        if single:
            report.target("machine ÷ FreeType, one core, %s" % label, "%.2f" % (single / freetype), "≤ 1",
                          single / freetype <= 1)
        if every:
            report.target("FreeType ÷ machine on all cores, %s" % label, "%.1f" % (freetype / every), "≥ 4",
                          freetype / every >= 4)
    if not machineloop:
        return
    print()
    print("`Orvane --hint FONT --size %s --json >/dev/null` against the machine loop on the same cores: the share "
          "outside the machine is 1 - loop ÷ run (start-up, reading the font and formatting the output):" %
          MACHINE_SIZES)
    print()
    print("| font | run, one core | outside the machine | run, all cores | outside the machine |")
    print("|---|---|---|---|---|")
    for label, path in fonts:
        cells = []
        for hint, loop, cores in [("hint 1", "machine 1", "one core"), ("hint all", "machine all", "all cores")]:
            run = wallSeconds(label, hint)
            inside = loopSeconds(label, loop)
            if run and inside:
                share = 1 - inside / run
                cells += ["%.1f ms" % (run * 1e3), "%.0f %%" % (share * 100)]
                report.target("outside the machine in --hint --json, %s, %s" % (cores, label),
                              "%.0f %%" % (share * 100), "≤ 20 %", share <= 0.20)
            else:
                cells += ["-", "-"]
        print("| %s | %s |" % (label, " | ".join(cells)))


# The pictures' peak memory.

def runPictures(tools, font, work, repeat, report):
    folder = os.path.join(work, "pictures")
    base = [tools["orvane"], "--hint", font, "--svg", folder, "--size", PICTURE_SIZES]
    commands = [("waterfall", base + ["--waterfall", PICTURE_SIZES]), ("sheet", base + ["--sheet"])]
    runs = {name: [] for name, _ in commands}
    written = {}
    for number in range(repeat):
        print("run: pictures, round %d of %d" % (number + 1, repeat), flush=True)
        for name, command in commands:
            if runs[name] is None:
                continue
            shutil.rmtree(folder, ignore_errors=True)
            run = measure(command, work, discard=True)
            if run.status != 0:
                report.fail("Orvane failed on the %s pictures (status %d): %s" % (name, run.status,
                                                                                 run.output.strip()[:300]))
                runs[name] = None
                continue
            runs[name].append(run)
            names = os.listdir(folder)
            written[name] = (len(names), sum(os.path.getsize(os.path.join(folder, f)) for f in names))
    shutil.rmtree(folder, ignore_errors=True)
    print()
    print("The pictures of the whole of %s at %s ppem, hinted (`Orvane --hint FONT --svg DIR --size %s` and the "
          "option), median of %d runs:" % (os.path.basename(font), PICTURE_SIZES, PICTURE_SIZES, repeat))
    print()
    print("| pictures | files written | time | peak memory |")
    print("|---|---|---|---|")
    for name, command in commands:
        if not runs[name]:
            print("| `--%s` | failed | - | - |" % name)
            continue
        peak = median([run.peakKiB for run in runs[name]]) / 1024.0
        print("| `--%s` | %d, %.0f MB | %.2f s | %.1f MiB |" % (name, written[name][0], written[name][1] / 1e6,
                                                             median([run.seconds for run in runs[name]]), peak))
        report.target("peak memory of the %s pictures" % name, "%.1f MiB" % peak, "< 200 MB",
                      peak * 1024 * 1024 < 200e6)


def main(arguments):
    parser = argparse.ArgumentParser(description="Times Orvane's compile, shapes of program, font machine and "
                                                 "pictures against their targets.")
    parser.add_argument("--only", default=",".join(PARTS), help="comma-separated parts to run (%s)" % ", ".join(PARTS))
    parser.add_argument("--repeat", type=int, default=11, help="rounds of the compile and the machine")
    parser.add_argument("--shape-repeat", type=int, default=3, help="rounds of the shapes")
    parser.add_argument("--picture-repeat", type=int, default=1, help="rounds of the pictures")
    parser.add_argument("--copies", default="1,4,16", help="comma-separated sizes of the shapes")
    parser.add_argument("--shapes", default=",".join(SHAPES),
                        help="comma-separated shapes of program (%s)" % ", ".join(SHAPES))
    parser.add_argument("--font", default=os.path.join(REPO, "examples", "DejaVuSans.ttf"))
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build-bench"))
    parser.add_argument("--no-build", action="store_true", help="use the Orvane already in --build-dir")
    parser.add_argument("--work-dir", help="where programs and fonts go (default: a fresh temporary folder)")
    parser.add_argument("--no-optimise", action="store_true", help="compile without -o")
    parser.add_argument("--jobs", type=int, default=4)
    options = parser.parse_args(arguments)
    parts = [part for part in options.only.split(",") if part]
    for part in parts:
        if part not in PARTS:
            parser.error("no part %s (the parts: %s)" % (part, ", ".join(PARTS)))
    shapes = [shape for shape in options.shapes.split(",") if shape]
    for shape in shapes:
        if shape not in SHAPES:
            parser.error("no shape %s (the shapes: %s)" % (shape, ", ".join(SHAPES)))
    copies = [int(count) for count in options.copies.split(",")]
    font = os.path.abspath(options.font)
    if not os.path.isfile(font):
        parser.error("no font %s" % options.font)
    work = options.work_dir or tempfile.mkdtemp(prefix="orvane-bench-")
    os.makedirs(work, exist_ok=True)
    work = os.path.abspath(work)

    # Orvane runs in the work folder, so a relative build folder is taken
    # from here first.
    buildDir = os.path.abspath(options.build_dir)
    extra = ["ftcheck", "orvane-machineloop"]
    if options.no_build:
        built = ["Orvane"] + [target for target in extra
                              if os.path.exists(os.path.join(buildDir, *TARGET_PLACES[target]))]
    else:
        print("run: building Orvane in Release in %s" % buildDir, flush=True)
        built = build(buildDir, options.jobs, extra)
    tools = {"orvane": os.path.join(buildDir, "Orvane")}
    if "ftcheck" in built:
        tools["checker"] = os.path.join(buildDir, *TARGET_PLACES["ftcheck"])
    if "orvane-machineloop" in built:
        tools["machineloop"] = os.path.join(buildDir, *TARGET_PLACES["orvane-machineloop"])
    flags = [] if options.no_optimise else ["-o"]
    print("run: font %s, %d bytes; work folder %s" % (font, os.path.getsize(font), work), flush=True)

    report = Report()
    started = time.perf_counter()
    if "compile" in parts:
        runCompile(tools, font, work, flags, options.repeat, report)
    if "shapes" in parts and shapes:
        runShapes(tools, font, work, flags, shapes, copies, options.shape_repeat, report)
    if "machine" in parts:
        runMachine(tools, font, work, options.repeat, report)
    if "pictures" in parts:
        runPictures(tools, font, work, options.picture_repeat, report)

    print()
    print("Targets (load average %.1f on %d cores at the end, %.0f s for the whole run):" % (
        os.getloadavg()[0], os.cpu_count(), time.perf_counter() - started))
    print()
    print("| target | figure | limit | |")
    print("|---|---|---|---|")
    for what, figure, limit, met in report.targets:
        print("| %s | %s | %s | %s |" % (what, figure, limit, metText(met)))
    if report.notes:
        print()
        for text in report.notes:
            print("- " + text)
    if not options.work_dir:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if report.failed else 0


# Where the build puts the helpers the runner uses besides Orvane.
TARGET_PLACES = {"ftcheck": ["tests", "validation", "ftcheck"],
                 "orvane-machineloop": ["bench", "orvane-machineloop"]}


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
