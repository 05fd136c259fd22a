#!/usr/bin/python3
"""Checks the reference side of the hinting comparison: that ftpoints reports
FreeType's points in the documented convention, and that compare.py finds
every kind of difference.

    reference_test.py --ftpoints PATH [unittest options]
"""

import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402

FTPOINTS = None
UPEM = 1000


def mul_fix(a, b):
    # FreeType's MulFix: the product in 16.16, rounded half away from zero.
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * ((abs(a) * abs(b) + 0x8000) >> 16)


def div_fix(a, b):
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * (((abs(a) << 16) + abs(b) // 2) // abs(b))


def pix_round(x):
    return (x + 32) & ~63


# Odd coordinates, so that the scaling rounds both ways; a negative one too.
BOX = [(13, -27), (13, 677), (501, 677), (501, -27)]
TRIANGLE = [(77, 100), (333, 250), (590, 100)]  # the middle point is off-curve


def fixture(path, program=None):
    """A font of three glyphs without hints: a box whose side bearing is its
    xMin, the same box with a side bearing 47 units larger, and a composite
    of the box and a curve shifted by an offset."""
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder([".notdef", "box", "shifted", "curve", "combined"])
    fb.setupCharacterMap({})
    glyphs = {}
    for name in (".notdef", "box", "shifted"):
        pen = TTGlyphPen(None)
        pen.moveTo(BOX[0])
        for p in BOX[1:]:
            pen.lineTo(p)
        pen.closePath()
        glyphs[name] = pen.glyph()
    pen = TTGlyphPen(None)
    pen.moveTo(TRIANGLE[0])
    pen.qCurveTo(TRIANGLE[1], TRIANGLE[2])
    pen.closePath()
    glyphs["curve"] = pen.glyph()
    combined = Glyph()
    combined.numberOfContours = -1
    combined.components = []
    for name, x, y in (("box", 0, 0), ("curve", 31, 709)):
        component = GlyphComponent()
        component.glyphName, component.x, component.y, component.flags = name, x, y, 0
        combined.components.append(component)
    glyphs["combined"] = combined
    if program:
        glyphs["box"].program = ttProgram.Program()
        glyphs["box"].program.fromBytecode(program)
    fb.setupGlyf(glyphs)
    metrics = {".notdef": (600, 13), "box": (611, 13), "shifted": (611, 60), "curve": (650, 77),
               "combined": (633, 13)}
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    fb.setupMaxp()
    fb.font["head"].flags |= 8  # integer scaling, as nearly every font has
    fb.font["maxp"].maxStackElements = 16
    fb.save(path)


def run_ftpoints(*args):
    result = subprocess.run([FTPOINTS] + list(args), capture_output=True, text=True)
    return result


def expected_points(outline, ppem, lsb_minus_xmin, advance, version):
    """Scaled points as FreeType reports a glyph without a program: x is
    taken relative to the first phantom point as the loader keeps it."""
    scale = div_fix(ppem << 6, UPEM)
    pp1 = mul_fix(-lsb_minus_xmin, scale)
    pp2 = mul_fix(-lsb_minus_xmin + advance, scale)
    if version == "35":
        # The phantom points are rounded before the (absent) program and kept.
        shift = pix_round(pp1)
        width = pix_round(pix_round(pp2) - pix_round(pp1))
    else:
        # Backward compatibility keeps the unrounded phantom points.
        shift = pp1
        width = pix_round(pp2 - pp1)
    points = [[mul_fix(x, scale) - shift, mul_fix(y, scale), on] for x, y, on in outline]
    return points + [[0, 0, 0], [width, 0, 0], None, None]


class Fixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.font = os.path.join(cls.folder.name, "fixture.ttf")
        fixture(cls.font)
        # PUSHB 5; ADD: one value short, which only a pedantic load rejects.
        cls.failing = os.path.join(cls.folder.name, "failing.ttf")
        fixture(cls.failing, program=bytes([0xB0, 5, 0x60]))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()


class FtpointsTest(Fixture):
    def document(self, *args):
        result = run_ftpoints(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout)

    def test_unhinted_glyphs_are_scaled_points(self):
        box = [(x, y, 1) for x, y in BOX]
        curve = [(77, 100, 1), (333, 250, 0), (590, 100, 1)]
        for version in ("35", "40"):
            for ppem in (9, 12, 17, 50):
                runs = self.document("--interpreter", version, self.font, "--size", str(ppem), "box", "shifted")
                with self.subTest(version=version, ppem=ppem):
                    self.assertEqual([r["glyph"] for r in runs], ["box", "shifted"])
                    self.assertEqual(runs[0]["points"], expected_points(box, ppem, 0, 611, version))
                    self.assertEqual(runs[1]["points"], expected_points(box, ppem, 47, 611, version))
                    self.assertEqual(runs[0]["warnings"], [])
        # The composite: each component scaled, then its offset scaled and added.
        for ppem in (9, 23):
            scale = div_fix(ppem << 6, UPEM)
            (run,) = self.document(self.font, "--size", str(ppem), "combined")
            dx, dy = mul_fix(31, scale), mul_fix(709, scale)
            expected = [[mul_fix(x, scale), mul_fix(y, scale), on] for x, y, on in box]
            expected += [[mul_fix(x, scale) + dx, mul_fix(y, scale) + dy, on] for x, y, on in curve]
            self.assertEqual(run["points"][:-4], expected)
            self.assertEqual(run["points"][-4:], [[0, 0, 0], [pix_round(mul_fix(633, scale)), 0, 0], None, None])

    def test_runs_are_sizes_then_glyphs_and_glyphs_are_names_or_indices(self):
        runs = self.document(self.font, "--size", "10,20", "curve", "1", ".notdef")
        self.assertEqual([(r["glyph"], r["index"], r["ppem"]) for r in runs],
                         [("curve", 3, 10), ("box", 1, 10), (".notdef", 0, 10),
                          ("curve", 3, 20), ("box", 1, 20), (".notdef", 0, 20)])
        every = self.document(self.font, "--size", "10")
        self.assertEqual([r["index"] for r in every], [0, 1, 2, 3, 4])

    def test_pedantic_failure_is_a_warning_without_points(self):
        (lenient,) = self.document(self.failing, "--size", "12", "box")
        self.assertEqual(lenient["warnings"], [])
        self.assertEqual(len(lenient["points"]), 8)
        (pedantic,) = self.document("--pedantic", self.failing, "--size", "12", "box")
        self.assertEqual(pedantic["points"], [])
        self.assertEqual(pedantic["warnings"], ["FreeType error 0x81 (too few arguments)"])

    def test_bad_command_lines_fail_with_usage(self):
        for args in ([self.font], [self.font, "--size", "0"], [self.font, "--size", "12,x"],
                     ["--interpreter", "38", self.font, "--size", "12"], [self.font, "--size", "12", "nosuchglyph"],
                     [self.font, "--size", "12", "99"], [os.path.join(self.folder.name, "none.ttf"), "--size", "9"]):
            with self.subTest(args=args):
                result = run_ftpoints(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertNotEqual(result.stderr, "")


class CompareTest(Fixture):
    def setUp(self):
        result = run_ftpoints(self.font, "--size", "12,13")
        self.runs = json.loads(result.stdout)

    def compare(self, ours, *options):
        paths = []
        for name, document in (("ours.json", ours), ("freetype.json", self.runs)):
            path = os.path.join(self.folder.name, name)
            with open(path, "w") as f:
                json.dump(document, f)
            paths.append(path)
        out = io.StringIO()
        with redirect_stdout(out):
            status = compare.main(list(options) + paths)
        return status, out.getvalue()

    def changed(self, change):
        ours = json.loads(json.dumps(self.runs))
        change(ours)
        return ours

    def test_identical_documents_agree(self):
        status, text = self.compare(self.runs)
        self.assertEqual(status, 0)
        self.assertRegex(text, r"freetype +10 +100.00 +0 +0\n")

    def test_each_kind_of_difference_fails(self):
        def move(ours):
            ours[3]["points"][2][1] += 5

        def advance(ours):
            ours[7]["points"][-3][0] -= 64

        def flag(ours):
            ours[2]["points"][0][2] = 0

        def missing(ours):
            del ours[4]

        def failed(ours):
            ours[6]["points"] = []
            ours[6]["warnings"] = ["the prep program failed"]

        cases = [(move, 5, "point 2: ours \\[.*\\], FreeType"), (advance, 64, "advance \\(pp2\\): ours"),
                 (flag, 0, "point 0: ours .*, 0\\], FreeType .*, 1\\]"), (missing, 0, "missing in ours"),
                 (failed, 0, "0 points here, 8 in FreeType's\n +ours warns: the prep program failed")]
        for change, deviation, detail in cases:
            with self.subTest(change=change.__name__):
                status, text = self.compare(self.changed(change))
                self.assertEqual(status, 1)
                self.assertRegex(text, r"freetype +10 +90.00 +%d +1\n" % deviation)
                self.assertRegex(text, detail)
                status, _ = self.compare(self.changed(change), "--report-only")
                self.assertEqual(status, 0)

    def test_unknown_points_are_skipped(self):
        def unknown(ours):
            ours[0]["points"][0] = None
            ours[0]["points"][-1] = [5, 5, 0]

        status, _ = self.compare(self.changed(unknown))
        self.assertEqual(status, 0)

    def test_unreadable_document_is_an_error(self):
        path = os.path.join(self.folder.name, "broken.json")
        with open(path, "w") as f:
            f.write('[{"index": 1}]')
        with redirect_stderr(io.StringIO()), self.assertRaises(SystemExit):
            compare.main([path])
        err = io.StringIO()
        with redirect_stderr(err):
            self.assertEqual(compare.main([path, path]), 2)
        self.assertIn("lacks index, ppem or [x, y, on] points", err.getvalue())


if __name__ == "__main__":
    if "--ftpoints" not in sys.argv[1:-1]:
        sys.exit("usage: reference_test.py --ftpoints PATH [unittest options]")
    i = sys.argv.index("--ftpoints")
    FTPOINTS = sys.argv[i + 1]
    del sys.argv[i:i + 2]
    unittest.main()
