#!/usr/bin/python3
"""Compares hinted points: our document against FreeType's (from ftpoints).

    compare.py [--report-only] [--show N] [--label NAME] OURS FREETYPE [OURS FREETYPE ...]

Each pair of JSON documents (the format in README.md) is one line of the
table: runs (glyph x size), the share of runs that agree exactly (every
point, its on-curve flag and the advance), the largest deviation of a
coordinate in 1/64 px, and the number of differing runs. The first N
differing runs follow with the points that differ. Runs are matched by glyph
index and ppem; a run missing on one side, or with a different number of
points (a failed load has none), differs. A null point is not known to its
producer and is skipped.

The exit status is 1 if any run differs (0 with --report-only), 2 if a
document cannot be read.
"""

import argparse
import json
import os
import sys

PHANTOMS = 4
POINTS_SHOWN = 8


class Result:
    def __init__(self, label):
        self.label = label
        self.runs = 0
        self.exact = 0
        self.deviation = 0
        self.differences = []  # (run key, glyph name, list of text lines)

    @property
    def differing(self):
        return self.runs - self.exact


class DocumentError(Exception):
    pass


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, ValueError) as error:
        raise DocumentError("%s: %s" % (path, error))
    if not isinstance(document, list):
        raise DocumentError("%s: not a JSON array of runs" % path)
    runs = {}
    for number, run in enumerate(document):
        try:
            key = (int(run["index"]), int(run["ppem"]))
            points = run["points"]
            if not isinstance(points, list) or not all(p is None or (isinstance(p, list) and len(p) == 3)
                                                       for p in points):
                raise ValueError("points")
        except (KeyError, TypeError, ValueError):
            raise DocumentError("%s: run %d lacks index, ppem or [x, y, on] points" % (path, number + 1))
        # A glyph asked for twice at one size is matched in order.
        while key in runs:
            key = key + (len(key),)
        runs[key] = run
    return runs


def point_name(i, count):
    phantom = i - (count - PHANTOMS)
    if phantom >= 0:
        return ["pp1", "advance (pp2)", "pp3", "pp4"][phantom]
    return "point %d" % i


def compare_run(ours, theirs):
    """The lines describing how two runs differ (none if they agree) and the
    largest coordinate deviation."""
    a, b = ours["points"], theirs["points"]
    if len(a) != len(b):
        lines = ["%d points here, %d in FreeType's" % (len(a), len(b))]
        for side, run in (("ours", ours), ("FreeType", theirs)):
            if run.get("warnings"):
                lines.append("%s warns: %s" % (side, "; ".join(str(w) for w in run["warnings"])))
        return lines, 0
    lines = []
    deviation = 0
    for i, (p, q) in enumerate(zip(a, b)):
        if p is None or q is None or p == q:
            continue
        if i < len(a) - PHANTOMS or p[:2] != q[:2]:
            deviation = max(deviation, abs(p[0] - q[0]), abs(p[1] - q[1]))
            lines.append("%s: ours %s, FreeType %s" % (point_name(i, len(a)), p, q))
    if len(lines) > POINTS_SHOWN:
        lines = lines[:POINTS_SHOWN] + ["... %d more points differ" % (len(lines) - POINTS_SHOWN)]
    return lines, deviation


def compare(ours, theirs, label):
    result = Result(label)
    for key in sorted(set(ours) | set(theirs)):
        result.runs += 1
        run = ours.get(key) or theirs.get(key)
        name = run.get("glyph", "")
        if key not in ours or key not in theirs:
            result.differences.append((key, name, ["missing in %s" % ("ours" if key not in ours else "FreeType's")]))
            continue
        lines, deviation = compare_run(ours[key], theirs[key])
        result.deviation = max(result.deviation, deviation)
        if lines:
            result.differences.append((key, name, lines))
        else:
            result.exact += 1
    return result


def print_table(results, show, out=None):
    out = out or sys.stdout
    width = max([len("font")] + [len(r.label) for r in results])
    out.write("%-*s %8s %9s %9s %9s\n" % (width, "font", "runs", "exact %", "max dev", "differ"))
    for r in results:
        share = 100.0 * r.exact / r.runs if r.runs else 100.0
        # Rounded down, so that 100.00 only ever means every run agrees.
        out.write("%-*s %8d %9s %9d %9d\n" % (width, r.label, r.runs, "%.2f" % (int(share * 100) / 100.0),
                                              r.deviation, r.differing))
    shown = 0
    for r in results:
        for key, name, lines in r.differences:
            if shown == show:
                return
            shown += 1
            out.write("\n%s: glyph %s (index %d) at %d ppem\n" % (r.label, name or "?", key[0], key[1]))
            for line in lines:
                out.write("    %s\n" % line)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("documents", nargs="+", metavar="OURS FREETYPE")
    parser.add_argument("--report-only", action="store_true", help="exit 0 even if runs differ")
    parser.add_argument("--show", type=int, default=10, metavar="N", help="differing runs to list (default 10)")
    parser.add_argument("--label", action="append", default=[], help="the table's name for a pair (repeatable)")
    args = parser.parse_args(argv)
    if len(args.documents) % 2:
        parser.error("documents come in pairs: ours, then FreeType's")
    results = []
    try:
        for i in range(0, len(args.documents), 2):
            ours, theirs = args.documents[i], args.documents[i + 1]
            n = i // 2
            label = args.label[n] if n < len(args.label) else os.path.splitext(os.path.basename(theirs))[0]
            results.append(compare(load(ours), load(theirs), label))
    except DocumentError as error:
        sys.stderr.write("compare.py: %s\n" % error)
        return 2
    print_table(results, args.show)
    if args.report_only:
        return 0
    return 1 if any(r.differing for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
