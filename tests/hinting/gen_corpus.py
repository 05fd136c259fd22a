#!/usr/bin/python3
"""Writes a corpus of test fonts whose glyph programs exercise one family of
TrueType instructions each, for the hinting comparison against FreeType.

    /usr/bin/python3 tests/hinting/gen_corpus.py --out DIR [--seed S]
        [--count N] [--families a,b,...] [--base examples/DejaVuSans.ttf]
        [--check FTPOINTS] [--ots ots-sanitize]

The base is a subset of DejaVu Sans with a few simple outlines (straight
stems, curves, three contours), an empty glyph and a composite, all stripped
of instructions. Every family font holds those base glyphs untouched plus
N copies of the simple outlines and N/3 + 1 composites, each with its own
randomly generated glyph program, and the fpgm, prep and control values
that family needs. corpus-base.ttf has no instructions at all.

Programs are random but reproducible from the seed, and valid by
construction: the generator tracks the stack depth, the zone pointers and
the reference points, so that every point, contour, control value, storage
location and function it names exists and every program leaves the stack as
it found it. FreeType accepts them in pedantic mode; the one exception is the
"lenient" family, whose programs lean on what FreeType tolerates outside
pedantic mode (too few arguments, points that do not exist) and which is
expected to fail pedantic loads.

--check runs ftpoints --pedantic on every font (interpreters 35 and 40, a few
sizes) and ots-sanitize, and exits non-zero if a font other than the lenient
one is rejected.
"""

import argparse
import array
import io
import os
import random
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

SIMPLE = ["H", "o", "A", "Acute", "acute", "period", "dollar"]
BASE_GLYPHS = [".notdef", "space"] + SIMPLE + ["Aacute"]
SIZES = [8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 32, 48]
CHECK_SIZES = "9,12,16,25"

CVT_SIZE = 24
STORAGE = 32
TWILIGHT = 16
FUNCTION_DEFS = 32

# Opcodes with a fixed stack effect: name -> (opcode, pops, pushes).
OPS = {
    "SVTCA0": (0x00, 0, 0), "SVTCA1": (0x01, 0, 0), "SPVTCA0": (0x02, 0, 0), "SPVTCA1": (0x03, 0, 0),
    "SFVTCA0": (0x04, 0, 0), "SFVTCA1": (0x05, 0, 0), "SPVTL0": (0x06, 2, 0), "SPVTL1": (0x07, 2, 0),
    "SFVTL0": (0x08, 2, 0), "SFVTL1": (0x09, 2, 0), "SPVFS": (0x0A, 2, 0), "SFVFS": (0x0B, 2, 0),
    "GPV": (0x0C, 0, 2), "GFV": (0x0D, 0, 2), "SFVTPV": (0x0E, 0, 0), "ISECT": (0x0F, 5, 0),
    "SRP0": (0x10, 1, 0), "SRP1": (0x11, 1, 0), "SRP2": (0x12, 1, 0), "SZP0": (0x13, 1, 0),
    "SZP1": (0x14, 1, 0), "SZP2": (0x15, 1, 0), "SZPS": (0x16, 1, 0), "SLOOP": (0x17, 1, 0),
    "RTG": (0x18, 0, 0), "RTHG": (0x19, 0, 0), "SMD": (0x1A, 1, 0), "ELSE": (0x1B, 0, 0),
    "JMPR": (0x1C, 1, 0), "SCVTCI": (0x1D, 1, 0), "SSWCI": (0x1E, 1, 0), "SSW": (0x1F, 1, 0),
    "DUP": (0x20, 1, 2), "POP": (0x21, 1, 0), "SWAP": (0x23, 2, 2), "DEPTH": (0x24, 0, 1),
    "CINDEX": (0x25, 1, 1), "MINDEX": (0x26, 1, 0), "ALIGNPTS": (0x27, 2, 0), "UTP": (0x29, 1, 0),
    "FDEF": (0x2C, 1, 0), "ENDF": (0x2D, 0, 0), "MDAP0": (0x2E, 1, 0), "MDAP1": (0x2F, 1, 0),
    "IUP0": (0x30, 0, 0), "IUP1": (0x31, 0, 0), "SHC0": (0x34, 1, 0), "SHC1": (0x35, 1, 0),
    "SHZ0": (0x36, 1, 0), "SHZ1": (0x37, 1, 0), "MSIRP0": (0x3A, 2, 0), "MSIRP1": (0x3B, 2, 0),
    "RTDG": (0x3D, 0, 0), "MIAP0": (0x3E, 2, 0), "MIAP1": (0x3F, 2, 0), "WS": (0x42, 2, 0),
    "RS": (0x43, 1, 1), "WCVTP": (0x44, 2, 0), "RCVT": (0x45, 1, 1), "GC0": (0x46, 1, 1),
    "GC1": (0x47, 1, 1), "SCFS": (0x48, 2, 0), "MD0": (0x49, 2, 1), "MD1": (0x4A, 2, 1),
    "MPPEM": (0x4B, 0, 1), "MPS": (0x4C, 0, 1), "FLIPON": (0x4D, 0, 0), "FLIPOFF": (0x4E, 0, 0),
    "LT": (0x50, 2, 1), "LTEQ": (0x51, 2, 1), "GT": (0x52, 2, 1), "GTEQ": (0x53, 2, 1),
    "EQ": (0x54, 2, 1), "NEQ": (0x55, 2, 1), "ODD": (0x56, 1, 1), "EVEN": (0x57, 1, 1),
    "IF": (0x58, 1, 0), "EIF": (0x59, 0, 0), "AND": (0x5A, 2, 1), "OR": (0x5B, 2, 1),
    "NOT": (0x5C, 1, 1), "SDB": (0x5E, 1, 0), "SDS": (0x5F, 1, 0), "ADD": (0x60, 2, 1),
    "SUB": (0x61, 2, 1), "DIV": (0x62, 2, 1), "MUL": (0x63, 2, 1), "ABS": (0x64, 1, 1),
    "NEG": (0x65, 1, 1), "FLOOR": (0x66, 1, 1), "CEILING": (0x67, 1, 1), "WCVTF": (0x70, 2, 0),
    "SROUND": (0x76, 1, 0), "S45ROUND": (0x77, 1, 0), "JROT": (0x78, 2, 0), "JROF": (0x79, 2, 0),
    "ROFF": (0x7A, 0, 0), "RUTG": (0x7C, 0, 0), "RDTG": (0x7D, 0, 0), "SANGW": (0x7E, 1, 0),
    "AA": (0x7F, 1, 0), "FLIPRGON": (0x81, 2, 0), "FLIPRGOFF": (0x82, 2, 0), "SCANCTRL": (0x85, 1, 0),
    "SDPVTL0": (0x86, 2, 0), "SDPVTL1": (0x87, 2, 0), "GETINFO": (0x88, 1, 1), "ROLL": (0x8A, 3, 3),
    "MAX": (0x8B, 2, 1), "MIN": (0x8C, 2, 1), "SCANTYPE": (0x8D, 1, 0),
}
for _k in range(4):
    OPS["ROUND%d" % _k] = (0x68 + _k, 1, 1)
    OPS["NROUND%d" % _k] = (0x6C + _k, 1, 1)
ROUND_STATES = ["RTG", "RTHG", "RTDG", "RDTG", "RUTG", "ROFF"]
LOOPING = {"SHP0": 0x32, "SHP1": 0x33, "IP": 0x39, "ALIGNRP": 0x3C, "FLIPPT": 0x80, "SHPIX": 0x38}
DELTAS = {"DELTAP1": (0x5D, 0), "DELTAP2": (0x71, 16), "DELTAP3": (0x72, 32),
          "DELTAC1": (0x73, 0), "DELTAC2": (0x74, 16), "DELTAC3": (0x75, 32)}


class Asm:
    """Bytecode with its stack depth followed op by op."""

    def __init__(self):
        self.code = bytearray()
        self.depth = 0
        self.peak = 0

    def _grow(self, pops, pushes):
        if self.depth < pops:
            raise AssertionError("generator bug: stack underflow at byte %d" % len(self.code))
        self.depth += pushes - pops
        self.peak = max(self.peak, self.depth)

    def push(self, *values):
        values = list(values)
        while values:
            chunk, values = values[:255], values[255:]
            if all(0 <= v <= 255 for v in chunk):
                if len(chunk) <= 8:
                    self.code.append(0xB0 + len(chunk) - 1)
                else:
                    self.code += bytes([0x40, len(chunk)])
                self.code += bytes(chunk)
            else:
                if len(chunk) <= 8:
                    self.code.append(0xB8 + len(chunk) - 1)
                else:
                    self.code += bytes([0x41, len(chunk)])
                for v in chunk:
                    assert -32768 <= v <= 32767, v
                    self.code += (v & 0xFFFF).to_bytes(2, "big")
            self._grow(0, len(chunk))

    def pushw(self, value):
        """One word push of fixed length 3, for jump offsets patched in place."""
        self.code += bytes([0xB8]) + (value & 0xFFFF).to_bytes(2, "big")
        self._grow(0, 1)

    def op(self, name, pops=None, pushes=None):
        if name in OPS:
            opcode, p, q = OPS[name]
        elif name in LOOPING:
            # The pops of a looping instruction depend on SLOOP: given by the caller.
            opcode, p, q = LOOPING[name], None, 0
            assert pops is not None, name
        else:
            opcode, p, q = raw_opcode(name)
        self.code.append(opcode)
        self._grow(p if pops is None else pops, q if pushes is None else pushes)

    def raw(self, opcode, pops, pushes):
        self.code.append(opcode)
        self._grow(pops, pushes)


def raw_opcode(name):
    # MDRP/MIRP with their five flag bits: "MDRP" + two-digit number.
    if name.startswith("MDRP"):
        return 0xC0 + int(name[4:]), 1, 0
    if name.startswith("MIRP"):
        return 0xE0 + int(name[4:]), 2, 0
    raise KeyError(name)


class Glyph1:
    """What a program may name in the glyph zone."""

    def __init__(self, points, contours, composite):
        self.points = points
        self.contours = contours
        self.composite = composite


class Ctx:
    """The generator's knowledge of the interpreter state during one program."""

    def __init__(self, rng, asm, glyph, functions):
        self.rng = rng
        self.asm = asm
        self.glyph = glyph
        self.functions = functions
        self.zp = [1, 1, 1]
        self.rp = [0, 0, 0]
        self.toplevel = True
        self.nesting = 0

    # ---- zones and points

    def zone_size(self, zone):
        if zone == 0:
            return TWILIGHT
        return self.glyph.points + 4 if self.glyph else 0

    def point(self, zpi, outline_only=False):
        """A random point valid in zone pointer zpi."""
        zone = self.zp[zpi]
        if zone == 0:
            return self.rng.randrange(TWILIGHT)
        n = self.glyph.points
        if not outline_only and self.rng.random() < 0.08:
            return n + self.rng.randrange(4)
        return self.rng.randrange(n)

    def points(self, zpi, count, outline_only=False):
        return [self.point(zpi, outline_only) for _ in range(count)]

    def has_points(self):
        return all(self.zone_size(z) > 0 for z in self.zp)

    def need_rp(self, i, zpi):
        """Make rp<i> valid in zone pointer zpi, setting it if unknown or out of range."""
        if self.rp[i] is None or self.rp[i] >= self.zone_size(self.zp[zpi]) or self.rng.random() < 0.3:
            p = self.point(zpi)
            self.asm.push(p)
            self.asm.op("SRP%d" % i)
            self.rp[i] = p

    def set_zones(self, zones):
        for i, z in enumerate(zones):
            if self.zp[i] != z:
                self.asm.push(z)
                self.asm.op("SZP%d" % i)
                self.zp[i] = z

    def glyph_zones(self):
        if self.zp != [1, 1, 1]:
            self.asm.push(1)
            self.asm.op("SZPS")
            self.zp = [1, 1, 1]

    # ---- small random pieces

    def value(self, lo=-600, hi=600):
        return self.rng.randint(lo, hi)

    def axis(self):
        self.asm.op(self.rng.choice(["SVTCA0", "SVTCA0", "SVTCA1"]))

    def round_state(self):
        r = self.rng.random()
        if r < 0.15:
            self.asm.push(self.rng.randrange(256))
            self.asm.op(self.rng.choice(["SROUND", "S45ROUND"]))
        else:
            self.asm.op(self.rng.choice(ROUND_STATES))

    def cvt(self):
        return self.rng.randrange(CVT_SIZE)


# ---- moves that every family uses to give the programs something to act on

def move_mdap(c):
    p = c.point(0)
    c.asm.push(p)
    c.asm.op(c.rng.choice(["MDAP0", "MDAP1"]))
    c.rp[0] = c.rp[1] = p


def move_miap(c):
    p = c.point(0)
    c.asm.push(p, c.cvt())
    c.asm.op(c.rng.choice(["MIAP0", "MIAP1"]))
    c.rp[0] = c.rp[1] = p


def move_mdrp(c, flags=None):
    c.need_rp(0, 0)
    p = c.point(1)
    flags = c.rng.randrange(32) if flags is None else flags
    c.asm.push(p)
    c.asm.op("MDRP%02d" % flags)
    c.rp[1], c.rp[2] = c.rp[0], p
    if flags & 16:
        c.rp[0] = p


def move_mirp(c, flags=None, cvt=None):
    c.need_rp(0, 0)
    p = c.point(1)
    flags = c.rng.randrange(32) if flags is None else flags
    # -1 is valid for MIRP and means a distance of 0.
    cvt = (c.cvt() if c.rng.random() < 0.95 else -1) if cvt is None else cvt
    c.asm.push(p, cvt)
    c.asm.op("MIRP%02d" % flags)
    c.rp[1], c.rp[2] = c.rp[0], p
    if flags & 16:
        c.rp[0] = p


def move_msirp(c, flag=None):
    c.need_rp(0, 0)
    p = c.point(1)
    flag = c.rng.randrange(2) if flag is None else flag
    c.asm.push(p, c.value(-300, 300))
    c.asm.op("MSIRP%d" % flag)
    c.rp[1], c.rp[2] = c.rp[0], p
    if flag:
        c.rp[0] = p


def move_shpix(c):
    c.asm.push(c.point(2), c.value(-200, 200))
    c.asm.op("SHPIX", 2, 0)


def move_scfs(c):
    c.asm.push(c.point(2), c.value(-400, 1600))
    c.asm.op("SCFS")


def move_any(c):
    c.rng.choice([move_mdap, move_miap, move_mdrp, move_mirp, move_msirp, move_shpix, move_scfs])(c)


def observe(c, compute):
    """Moves a glyph point to the value that compute() leaves on the stack."""
    c.asm.push(c.point(2))
    depth = c.asm.depth
    compute()
    assert c.asm.depth == depth + 1, "observed code must push one value"
    c.asm.op("SCFS")


def iup(c):
    if c.rng.random() < 0.5:
        c.asm.op("IUP1")
        c.asm.op("IUP0")
    else:
        c.asm.op("IUP0")
        c.asm.op("IUP1")


# ---- the families: each function emits one stack-neutral snippet

def fam_rounding(c):
    c.round_state()
    r = c.rng.random()
    if r < 0.3:
        c.axis()
        move_mdap(c)
    elif r < 0.5:
        move_mdrp(c, c.rng.randrange(32) | 4)
    elif r < 0.7:
        move_mirp(c, c.rng.randrange(32) | 4)
    else:
        c.axis()
        v = c.value(-300, 300)
        op = "%sROUND%d" % (c.rng.choice(["", "N"]), c.rng.randrange(4))
        observe(c, lambda: (c.asm.push(v), c.asm.op(op)))


def fam_vectors(c):
    a = c.asm
    kind = c.rng.randrange(9)
    if kind < 3:
        name = ["SPVTL", "SFVTL", "SDPVTL"][kind] + str(c.rng.randrange(2))
        p2 = c.point(2)
        p1 = c.point(1) if c.rng.random() < 0.9 else p2
        a.push(p1, p2)
        a.op(name)
    elif kind < 5:
        r = c.rng.random()
        if r < 0.1:
            x, y = 0, 0
        elif r < 0.5:
            x, y = c.rng.choice([(1, 1), (3, 4), (4, 3), (-1, 2), (5, 12), (1000, 1), (16384, 16384), (-3, -4)])
        else:
            x, y = c.rng.randint(-16384, 16384), c.rng.randint(-16384, 16384)
        a.push(x, y)
        a.op("SPVFS" if kind == 3 else "SFVFS")
    elif kind == 5:
        a.op(c.rng.choice(["SPVTCA0", "SPVTCA1", "SFVTCA0", "SFVTCA1", "SFVTPV", "SVTCA0", "SVTCA1"]))
    elif kind == 6:
        getter = c.rng.choice(["GPV", "GFV"])
        keep = c.rng.randrange(2)
        observe(c, lambda: (a.op(getter), a.op("SWAP") if keep else None, a.op("POP")))
    else:
        move_any(c)
        return
    for _ in range(c.rng.randint(1, 3)):
        c.rng.choice([move_mdrp, move_mirp, move_msirp, move_shpix, move_scfs, move_mdap, move_miap, fam_align])(c)


def fam_moves(c):
    r = c.rng.random()
    if r < 0.1:
        a = c.asm
        for setter, lo, hi in (("SMD", 0, 160), ("SCVTCI", 0, 128)):
            a.push(c.rng.randint(lo, hi))
            a.op(setter)
    c.round_state() if c.rng.random() < 0.3 else None
    if c.rng.random() < 0.2:
        c.asm.op(c.rng.choice(["SVTCA0", "SVTCA1"]))
    # Walks the flag combinations in turn, so a few programs cover them all.
    c.move_index = getattr(c, "move_index", c.rng.randrange(70)) + 1
    k = c.move_index % 70
    if k < 32:
        move_mdrp(c, k)
    elif k < 64:
        move_mirp(c, k - 32)
    elif k < 66:
        c.axis()
        p = c.point(0)
        c.asm.push(p)
        c.asm.op("MDAP%d" % (k - 64))
        c.rp[0] = c.rp[1] = p
    elif k < 68:
        p = c.point(0)
        c.asm.push(p, c.cvt())
        c.asm.op("MIAP%d" % (k - 66))
        c.rp[0] = c.rp[1] = p
    else:
        move_msirp(c, k - 68)


def fam_interpolate(c):
    a = c.asm
    if c.rng.random() < 0.4:
        move_any(c)
    kind = c.rng.randrange(9)
    if kind == 0:
        c.need_rp(1, 0)
        c.need_rp(2, 1)
        pts = c.points(2, c.rng.randint(1, 4))
        a.push(*pts)
        if len(pts) > 1:
            a.push(len(pts))
            a.op("SLOOP")
        a.raw(LOOPING["IP"], len(pts), 0)
    elif kind == 1:
        odd = c.rng.randrange(2)
        c.need_rp(1, 0) if odd else c.need_rp(2, 1)
        pts = c.points(2, c.rng.randint(1, 3))
        a.push(*pts)
        if len(pts) > 1:
            a.push(len(pts))
            a.op("SLOOP")
        a.raw(LOOPING["SHP%d" % odd], len(pts), 0)
    elif kind == 2:
        odd = c.rng.randrange(2)
        c.need_rp(1, 0) if odd else c.need_rp(2, 1)
        contours = c.glyph.contours if c.zp[2] == 1 else 1
        a.push(c.rng.randrange(contours))
        a.op("SHC%d" % odd)
    elif kind == 3:
        odd = c.rng.randrange(2)
        c.need_rp(1, 0) if odd else c.need_rp(2, 1)
        a.push(c.rng.randrange(2))
        a.op("SHZ%d" % odd)
    elif kind == 4:
        pts = c.points(2, c.rng.randint(1, 3))
        a.push(*pts)
        a.push(c.value(-200, 200))
        if len(pts) > 1:
            a.push(len(pts))
            a.op("SLOOP")
        a.raw(LOOPING["SHPIX"], len(pts) + 1, 0)
    elif kind == 5:
        fam_align(c)
    elif kind == 6:
        # ISECT: point, a0, a1 (zp1), b0, b1 (zp0).
        a.push(c.point(2, outline_only=True), c.point(1), c.point(1), c.point(0), c.point(0))
        a.op("ISECT")
    elif kind == 7:
        iup(c)
    else:
        a.push(c.point(0))
        a.op("UTP")


def fam_align(c):
    a = c.asm
    if c.rng.random() < 0.5:
        c.need_rp(0, 0)
        pts = c.points(1, c.rng.randint(1, 3))
        a.push(*pts)
        if len(pts) > 1:
            a.push(len(pts))
            a.op("SLOOP")
        a.raw(LOOPING["ALIGNRP"], len(pts), 0)
    else:
        a.push(c.point(1), c.point(0))
        a.op("ALIGNPTS")


def fam_flip(c):
    a = c.asm
    kind = c.rng.randrange(4)
    n = c.glyph.points
    if kind == 0:
        pts = [c.rng.randrange(n) for _ in range(c.rng.randint(1, 4))]
        a.push(*pts)
        if len(pts) > 1:
            a.push(len(pts))
            a.op("SLOOP")
        a.raw(LOOPING["FLIPPT"], len(pts), 0)
    elif kind in (1, 2):
        lo = c.rng.randrange(n)
        hi = min(n - 1, lo + c.rng.randrange(6))
        a.push(lo, hi)
        a.op("FLIPRGON" if kind == 1 else "FLIPRGOFF")
    else:
        move_any(c)
    if c.rng.random() < 0.2:
        iup(c)


def delta_arg(c, base, extra):
    """A DELTA argument aimed at one of the sweep sizes when one is in reach."""
    reachable = [s for s in SIZES if base + extra <= s < base + extra + 16]
    ppem = c.rng.choice(reachable) if reachable and c.rng.random() < 0.8 else base + extra + c.rng.randrange(16)
    return ((ppem - base - extra) << 4) | c.rng.randrange(16)


def fam_delta(c):
    a = c.asm
    base = c.delta_base = getattr(c, "delta_base", 9)
    if c.rng.random() < 0.3:
        base = c.delta_base = c.rng.choice([0, 1, 5, 8, 9, 10, 12, 20])
        a.push(base)
        a.op("SDB")
    if c.rng.random() < 0.3:
        a.push(c.rng.randrange(7))
        a.op("SDS")
    name = c.rng.choice(sorted(DELTAS))
    opcode, extra = DELTAS[name]
    pairs = []
    for _ in range(c.rng.randint(1, 4)):
        target = c.point(0) if name.startswith("DELTAP") else c.cvt()
        pairs += [delta_arg(c, base, extra), target]
    if c.rng.random() < 0.5:
        # v40 moves only points already touched in y, so touch some first.
        a.op("SVTCA0")
        move_mdap(c)
    c.axis() if c.rng.random() < 0.7 else None
    a.push(*pairs, len(pairs) // 2)
    a.raw(opcode, len(pairs) + 1, 0)
    if name.startswith("DELTAC"):
        move_mirp(c, cvt=pairs[1]) if c.rng.random() < 0.5 else move_miap(c)


def fam_loop(c):
    a = c.asm
    name = c.rng.choice(["IP", "SHP0", "SHP1", "ALIGNRP", "FLIPPT", "SHPIX"])
    count = c.rng.randint(1, 12)
    if name == "IP":
        c.need_rp(1, 0)
        c.need_rp(2, 1)
    elif name == "SHP1":
        c.need_rp(1, 0)
    elif name == "SHP0":
        c.need_rp(2, 1)
    elif name == "ALIGNRP":
        c.need_rp(0, 0)
    if name == "FLIPPT":
        pts = [c.rng.randrange(c.glyph.points) for _ in range(count)]
    else:
        pts = c.points(1 if name == "ALIGNRP" else 2, count)
    a.push(*pts)
    pops = count
    if name == "SHPIX":
        a.push(c.value(-150, 150))
        pops += 1
    a.push(count)
    a.op("SLOOP")
    a.raw(LOOPING[name], pops, 0)
    if c.rng.random() < 0.3:
        move_any(c)


def fam_call(c):
    a = c.asm
    if not c.functions or c.zp != [1, 1, 1]:
        move_any(c)
        return
    number, kind = c.rng.choice(c.functions)
    loop = kind in ("p", "pq", "pv") and c.rng.random() < 0.3
    count = c.rng.randint(2, 5) if loop else 1
    for _ in range(count):
        if kind == "p":
            a.push(c.point(0))
        elif kind == "pq":
            a.push(c.point(0), c.point(1))
        elif kind == "pv":
            a.push(c.point(2), c.value(-200, 200))
        elif kind == "rpc":
            a.push(c.point(0), c.point(1), c.cvt())
        elif kind == "ab":
            a.push(c.point(2), c.value(-500, 500), c.value(-500, 500))
    if loop:
        a.push(count, number)
        a.raw(0x2A, 2 + 0, 0)
        a._grow(FUNCTIONS[kind][0] * count, 0)
    else:
        a.push(number)
        pops, pushes = FUNCTIONS[kind]
        a.raw(0x2B, 1 + pops, pushes)
        if kind == "ab":
            a.op("SCFS")
    c.rp = [None, None, None]


def fam_branch(c):
    a = c.asm
    kind = c.rng.randrange(4)
    before = list(c.rp)

    def arm():
        saved = list(c.rp)
        c.nesting += 1
        toplevel, c.toplevel = c.toplevel, False
        for _ in range(c.rng.randint(0, 2)):
            if c.nesting < 3 and c.rng.random() < 0.3:
                fam_branch(c)
            else:
                move_any(c)
        c.toplevel = toplevel
        c.nesting -= 1
        after = list(c.rp)
        c.rp = saved
        return after

    if kind == 0:
        condition(c)
        a.op("IF")
        first = arm()
        if c.rng.random() < 0.6:
            a.op("ELSE")
            second = arm()
        else:
            second = before
        a.op("EIF")
        c.rp = merge(first, second)
    elif kind in (1, 2):
        # JROT/JROF forward over a stack-neutral block.
        body = sub_asm(c, arm)
        a.pushw(1 + len(body.code))
        condition(c)
        a.op("JROT" if kind == 1 else "JROF")
        a.code += body.code
        a.peak = max(a.peak, a.depth + body.peak)
        c.rp = merge(before, c.after_sub)
    else:
        # A counted loop with a backward JROT, the counter on the stack.
        times = c.rng.randint(1, 3)
        a.push(times)
        start = len(a.code)
        c.toplevel, toplevel = False, c.toplevel
        move_any(c)
        c.toplevel = toplevel
        a.push(1)
        a.op("SUB")
        a.op("DUP")
        a.pushw(start - (len(a.code) + 4))
        a.op("SWAP")
        a.op("JROT")
        a.op("POP")
        c.rp = [None, None, None]
        if c.rng.random() < 0.5:
            # JMPR over a block that never runs.
            body = sub_asm(c, arm)
            a.pushw(1 + len(body.code))
            a.op("JMPR")
            a.code += body.code


def merge(first, second):
    return [x if x == y else None for x, y in zip(first, second)]


def sub_asm(c, fill):
    """Generates code into a separate buffer at the current depth."""
    main = c.asm
    c.asm = Asm()
    c.asm.depth = main.depth
    c.after_sub = fill()
    body = c.asm
    assert body.depth == main.depth, "skipped code must be stack-neutral"
    c.asm = main
    body.peak -= main.depth
    return body


def condition(c):
    """Pushes one boolean that depends on the size, the version or the outline."""
    a = c.asm
    r = c.rng.random()
    if r < 0.4:
        a.op(c.rng.choice(["MPPEM", "MPS"]))
        a.push(c.rng.choice(SIZES) * (1 if c.rng.random() < 0.7 else 64))
        a.op(c.rng.choice(["LT", "LTEQ", "GT", "GTEQ", "EQ", "NEQ"]))
    elif r < 0.6:
        a.push(1)
        a.op("GETINFO")
        a.push(c.rng.choice([35, 36, 39, 40]))
        a.op(c.rng.choice(["EQ", "GT", "LTEQ"]))
    elif r < 0.8 and c.zp[2] == 1:
        a.push(c.point(2))
        a.op(c.rng.choice(["GC0", "GC1"]))
        a.push(c.value(0, 1000))
        a.op(c.rng.choice(["LT", "GT"]))
    else:
        a.push(c.value(-3, 3))
        a.op(c.rng.choice(["ODD", "EVEN", "NOT"]))


def fam_twilight(c):
    a = c.asm
    kind = c.rng.randrange(7)
    if kind == 0:
        # MIAP into twilight, then a glyph point placed from it.
        c.set_zones([0, 1, 1])
        p = c.rng.randrange(TWILIGHT)
        c.axis()
        a.push(p, c.cvt())
        a.op(c.rng.choice(["MIAP0", "MIAP1"]))
        c.rp[0] = c.rp[1] = p
        c.rng.choice([move_mdrp, move_mirp, move_msirp])(c)
    elif kind == 1:
        # MIRP and MSIRP that create twilight points from a glyph point.
        c.set_zones([1, 0, 1])
        c.need_rp(0, 0)
        c.rng.choice([move_mirp, move_msirp, move_mdrp])(c)
    elif kind == 2:
        # Glyph points interpolated or shifted against twilight references.
        c.set_zones([0, 0, 1])
        c.need_rp(1, 0)
        c.need_rp(2, 1)
        pts = c.points(2, c.rng.randint(1, 3))
        a.push(*pts)
        if len(pts) > 1:
            a.push(len(pts))
            a.op("SLOOP")
        a.raw(LOOPING[c.rng.choice(["IP", "SHP0", "SHP1"])], len(pts), 0)
    elif kind == 3:
        # Twilight points moved directly.
        c.set_zones([0, 0, 0])
        c.rng.choice([move_mdap, move_scfs, move_shpix, move_miap, fam_align])(c)
    elif kind == 4:
        # A distance measured across zones moves a glyph point.
        c.glyph_zones()
        a.push(c.point(2))
        c.set_zones([c.rng.randrange(2), c.rng.randrange(2), 1])
        a.push(c.point(0), c.point(1))
        a.op(c.rng.choice(["MD0", "MD1"]))
        a.op("SCFS")
    elif kind == 5:
        zone = c.rng.randrange(2)
        a.push(zone)
        a.op("SZPS")
        c.zp = [zone] * 3
        fam_interpolate(c)
    else:
        c.set_zones([c.rng.randrange(2) for _ in range(3)])
        c.rng.choice([move_mdrp, move_mirp, move_msirp, fam_align])(c)
    c.glyph_zones()


def fam_arith(c):
    a = c.asm
    if c.rng.random() < 0.4:
        c.round_state()  # EVEN, ODD, ROUND and NROUND depend on it
    c.axis()

    def compute():
        depth = c.rng.randint(1, 3)
        expression(c, depth)

    observe(c, compute)


def expression(c, depth):
    a = c.asm
    if depth == 0:
        a.push(c.value(-2000, 2000) if c.rng.random() < 0.8 else c.rng.choice([0, 1, -1, 64, -64, 32767, -32768]))
        return
    r = c.rng.random()
    if r < 0.6:
        op = c.rng.choice(["ADD", "SUB", "MUL", "DIV", "MAX", "MIN", "LT", "LTEQ", "GT", "GTEQ", "EQ", "NEQ",
                           "AND", "OR"])
        expression(c, depth - 1)
        if op == "DIV":
            # Division by zero is always an error: the divisor never is 0.
            a.push(c.rng.choice([1, -1, 2, 3, -7, 64, -64, 100, 1000, -3000]))
        elif op == "MUL":
            a.push(c.value(-300, 300))
        else:
            expression(c, depth - 1)
        a.op(op)
    else:
        expression(c, depth - 1)
        a.op(c.rng.choice(["ABS", "NEG", "FLOOR", "CEILING", "NOT", "ODD", "EVEN", "ROUND0", "NROUND1"]))
    if c.rng.random() < 0.3 and depth > 1:
        # Keep the magnitude bounded, so that points stay in a sane range.
        a.push(c.rng.choice([64, 128, 1000]))
        a.op("DIV")


def fam_info(c):
    a = c.asm
    r = c.rng.random()
    c.axis()
    if r < 0.4:
        selector = c.rng.choice([1, 2, 4, 8, 32, 64, 128, 256, 1024, 2048, 4096, 0x3FFF, c.rng.randrange(0x4000)])
        observe(c, lambda: (a.push(selector), a.op("GETINFO"), a.push(256), a.op("DIV")))
    elif r < 0.7:
        getter = c.rng.choice(["MPPEM", "MPS"])
        observe(c, lambda: (a.op(getter), a.push(c.rng.choice([1, 4, 16, 64])), a.op("MUL")))
    else:
        fam_branch(c)


def fam_stack(c):
    """Shuffles a few values that are all valid points and amounts, then uses them up."""
    a = c.asm
    n = c.glyph.points if c.zp[2] == 1 else TWILIGHT
    values = [c.rng.randrange(n) for _ in range(c.rng.randint(2, 6))]
    a.push(*values)
    stack = list(values)
    for _ in range(c.rng.randint(1, 6)):
        op = c.rng.choice(["DUP", "POP", "SWAP", "CINDEX", "MINDEX", "ROLL", "DEPTH", "CLEAR"])
        if op == "DUP" and stack:
            a.op("DUP")
            stack.append(stack[-1])
        elif op == "POP" and len(stack) > 2:
            a.op("POP")
            stack.pop()
        elif op == "SWAP" and len(stack) >= 2:
            a.op("SWAP")
            stack[-1], stack[-2] = stack[-2], stack[-1]
        elif op in ("CINDEX", "MINDEX") and stack:
            k = c.rng.randint(1, len(stack))
            a.push(k)
            a.op(op)
            if op == "CINDEX":
                stack.append(stack[-k])
            else:
                stack.append(stack.pop(-k))
        elif op == "ROLL" and len(stack) >= 3:
            a.op("ROLL")
            stack.append(stack.pop(-3))
        elif op == "DEPTH" and c.toplevel and a.depth == len(stack) and stack:
            # DEPTH then CINDEX copies the bottom value: only at top level,
            # where the stack holds nothing but these values.
            a.op("DEPTH")
            a.op("CINDEX")
            stack.append(stack[0])
        elif op == "CLEAR" and c.toplevel and a.depth == len(stack):
            a.raw(0x22, len(stack), 0)
            stack = [c.rng.randrange(n) for _ in range(c.rng.randint(2, 4))]
            a.push(*stack)
    if len(stack) % 2:
        a.op("POP")
        stack.pop()
    c.axis()
    while stack:
        # Pairs of (point, amount): the amount is small, so SHPIX and SCFS
        # both give sane moves.
        a.op("SHPIX", 2, 0) if c.rng.random() < 0.5 else a.op("SCFS")
        stack = stack[:-2]


def fam_storage(c):
    a = c.asm
    kind = c.rng.randrange(5)
    c.axis()
    if kind == 0:
        loc = c.rng.randrange(STORAGE)
        a.push(loc, c.value(-500, 1500))
        a.op("WS")
        observe(c, lambda: (a.push(loc), a.op("RS")))
    elif kind == 1:
        observe(c, lambda: (a.push(c.rng.randrange(STORAGE)), a.op("RS")))
    elif kind == 2:
        observe(c, lambda: (a.push(c.cvt()), a.op("RCVT")))
    elif kind == 3:
        index = c.cvt()
        a.push(index, c.value(-300, 600))
        a.op("WCVTP")
        move_mirp(c, cvt=index) if c.rng.random() < 0.5 else observe(c, lambda: (a.push(index), a.op("RCVT")))
    else:
        # WCVTF writes the size's own table when it comes first (it outlives
        # the glyph); after a WCVTP it writes the private copy.
        index = c.cvt()
        a.push(index, c.value(-200, 2000))
        a.op("WCVTF")
        observe(c, lambda: (a.push(index), a.op("RCVT")))


def fam_control(c):
    a = c.asm
    setter = c.rng.choice(["SCVTCI", "SSWCI", "SSW", "SMD", "SCANCTRL", "SCANTYPE", "SANGW", "AA"])
    ranges = {"SCVTCI": (0, 200), "SSWCI": (0, 128), "SSW": (0, 400), "SMD": (0, 192), "SCANCTRL": (0, 0x3FFF),
              "SCANTYPE": (0, 6), "SANGW": (0, 100), "AA": (0, 100)}
    lo, hi = ranges[setter]
    a.push(c.rng.randint(lo, hi))
    a.op(setter)
    for _ in range(c.rng.randint(1, 3)):
        c.rng.choice([move_mirp, move_mirp, move_mdrp, move_miap])(c)


def fam_lenient(c):
    """Things FreeType forgives outside pedantic mode."""
    a = c.asm
    kind = c.rng.randrange(5)
    c.axis()
    if kind == 0:
        # Too few arguments: every operand reads as 0, and the values that
        # were there are used up.
        a.raw(0xC0 + c.rng.randrange(32), 0, 0)  # MDRP on an empty stack
        a.push(5)
        a.raw(0x60, 1, 1)  # ADD with one value: 0
        a.raw(0x48, 1, 0)  # SCFS with one value: point 0 to 0
    elif kind == 1:
        a.push(c.glyph.points + 4 + c.rng.randrange(50))
        a.op("MDAP1")
        c.rp = [None, None, None]
    elif kind == 2:
        a.push(c.point(2), 9999)
        a.op("RCVT", 1, 1)
        a.op("SCFS")
    elif kind == 3:
        a.push(5)
        a.op("SZP0")
        move_any(c)
    else:
        a.push(c.point(2), 1, 200)
        a.op("CINDEX", 1, 1)
        a.op("SCFS")
        a.op("POP")


def fam_mixed(c):
    c.rng.choice([f for name, f in sorted(FAMILIES.items()) if name not in ("mixed", "lenient")])(c)


FAMILIES = {
    "rounding": fam_rounding, "vectors": fam_vectors, "moves": fam_moves, "interpolate": fam_interpolate,
    "flip": fam_flip, "delta": fam_delta, "loop": fam_loop, "call": fam_call, "branch": fam_branch,
    "twilight": fam_twilight, "arith": fam_arith, "info": fam_info, "stack": fam_stack,
    "storage": fam_storage, "control": fam_control, "mixed": fam_mixed, "lenient": fam_lenient,
}

# ---- fpgm functions: kind -> (arguments popped, values pushed)

FUNCTIONS = {"p": (1, 0), "pq": (2, 0), "pv": (2, 0), "rpc": (3, 0), "ab": (2, 1)}


def function_body(rng, kind, known):
    a = Asm()
    a.depth = FUNCTIONS[kind][0]
    if kind == "p":
        choice = rng.randrange(3)
        if choice == 0:
            a.op("MDAP1")
        elif choice == 1:
            # A nested call when one exists, else a nudge.
            inner = [n for n, k in known if k == "p"]
            a.op("DUP")
            if inner:
                a.push(rng.choice(inner))
                a.raw(0x2B, 2, 0)
            else:
                a.op("MDAP0")
            a.push(rng.randint(-64, 64))
            a.op("SHPIX", 2, 0)
        else:
            # JROF over a neutral block, decided by the size.
            skipped = Asm()
            skipped.depth = 1
            skipped.op("DUP")
            skipped.push(32)
            skipped.op("SHPIX", 2, 0)
            a.pushw(1 + len(skipped.code))
            a.op("MPPEM")
            a.push(rng.choice(SIZES))
            a.op("LT")
            a.op("JROF")
            a.code += skipped.code
            a.peak = max(a.peak, 4)
            a.op("MDAP0")
    elif kind == "pq":
        a.op("SWAP")
        a.op("SRP0")
        a.op("MDRP%02d" % rng.randrange(32))
    elif kind == "pv":
        # Moves up or down by the amount's size, by its sign.
        a.op("DUP")
        a.push(0)
        a.op("GT")
        a.op("IF")
        a.op("SHPIX", 2, 0)
        a.op("ELSE")
        a.depth += 2
        a.op("NEG")
        a.op("SHPIX", 2, 0)
        a.op("EIF")
    elif kind == "rpc":
        a.op("ROLL")
        a.op("SRP0")
        a.op("MIRP%02d" % rng.randrange(32))
    elif kind == "ab":
        a.op(rng.choice(["ADD", "SUB", "MAX", "MIN"]))
        a.push(rng.choice([2, 3, 4]))
        a.op("DIV")
    assert a.depth == 0 if kind != "ab" else a.depth == 1, kind
    return a


def make_fpgm(rng):
    """Function definitions of every kind, at scattered numbers."""
    # The last number is left for the function that prep defines.
    numbers = rng.sample(range(FUNCTION_DEFS - 1), 12)
    functions = []
    a = Asm()
    peak = 0
    for i, number in enumerate(numbers):
        kind = ["p", "pq", "pv", "rpc", "ab"][i % 5]
        body = function_body(rng, kind, functions)
        a.push(number)
        a.op("FDEF")
        a.code += body.code
        a.op("ENDF")
        peak = max(peak, body.peak)
        functions.append((number, kind))
    return a, functions, peak


def make_prep(rng, family, functions):
    """A prep for the family: control values set, twilight points placed,
    storage written, a function defined; plus a counter that shows how
    often prep ran."""
    a = Asm()
    a.push(0)
    a.op("SZPS")
    # storage[0] counts the prep runs (twice on a size's first grey load).
    a.push(0, 0)
    a.op("RS")
    a.push(1)
    a.op("ADD")
    a.op("WS")
    if family in ("control", "mixed", "moves"):
        for setter, lo, hi in (("SCVTCI", 0, 160), ("SSWCI", 0, 96), ("SSW", 0, 300), ("SMD", 0, 128)):
            if rng.random() < 0.7:
                a.push(rng.randint(lo, hi))
                a.op(setter)
    if family in ("delta", "mixed"):
        a.push(rng.choice([5, 8, 9, 10]))
        a.op("SDB")
        a.push(rng.randrange(7))
        a.op("SDS")
    if family in ("twilight", "mixed", "interpolate"):
        for p in range(TWILIGHT // 2):
            a.op(rng.choice(["SVTCA0", "SVTCA1"]))
            a.push(p, rng.randrange(CVT_SIZE))
            a.op(rng.choice(["MIAP0", "MIAP1"]))
    if family in ("storage", "mixed", "call"):
        for _ in range(4):
            a.push(rng.randrange(1, STORAGE), rng.randint(-500, 1500))
            a.op("WS")
        for _ in range(3):
            a.push(rng.randrange(CVT_SIZE), rng.randint(-100, 800))
            a.op(rng.choice(["WCVTP", "WCVTF"]))
        # DELTAC in prep writes the size's own table.
        a.push(0x33, rng.randrange(CVT_SIZE), 1)
        a.raw(0x73, 3, 0)
    if family in ("call", "mixed"):
        # A function defined in prep, kept like those of fpgm.
        number = FUNCTION_DEFS - 1
        a.push(number)
        a.op("FDEF")
        a.raw(OPS["MDAP1"][0], 0, 0)  # pops the caller's point, not prep's
        a.op("ENDF")
        functions.append((number, "p"))
    a.push(1)
    a.op("SZPS")
    assert a.depth == 0
    return a


def make_program(rng, family, glyph, functions, snippets):
    a = Asm()
    c = Ctx(rng, a, glyph, functions)
    generate = FAMILIES[family]
    for _ in range(snippets):
        generate(c)
        assert a.depth == 0, "%s left %d values" % (family, a.depth)
    if rng.random() < 0.5:
        iup(c)
    return a


# ---- fonts

def base_font(path):
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.hinting = False
    options.layout_features = []
    options.name_IDs = ["*"]
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "MATH", "kern", "FFTM", "gasp"]
    font = TTFont(path)
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=BASE_GLYPHS)
    subsetter.subset(font)
    font["post"].formatType = 2.0
    # Reload from bytes, so every family starts from a clean compiled copy.
    data = io.BytesIO()
    font.save(data)
    return data.getvalue()


def copy_glyph(glyf, name):
    source = glyf[name]
    glyph = Glyph()
    glyph.__dict__.update(source.__dict__)
    if source.isComposite():
        glyph.components = [copy_component(x) for x in source.components]
    else:
        glyph.coordinates = source.coordinates.copy()
        glyph.endPtsOfContours = list(source.endPtsOfContours)
        glyph.flags = bytearray(source.flags)
    if hasattr(glyph, "program"):
        del glyph.program
    return glyph


def copy_component(source):
    component = GlyphComponent()
    component.__dict__.update(source.__dict__)
    return component


def glyph_shape(font, name):
    glyf = font["glyf"]
    coords, ends, _ = glyf[name].getCoordinates(glyf)
    return Glyph1(len(coords), len(ends), glyf[name].isComposite())


def build_family(base_bytes, family, rng, count):
    font = TTFont(io.BytesIO(base_bytes))
    glyf, hmtx = font["glyf"], font["hmtx"]
    order = list(font.getGlyphOrder())
    functions = []
    peaks = [0]
    if family in ("call", "mixed"):
        fpgm, functions, function_peak = make_fpgm(rng)
        font["fpgm"] = newTable("fpgm")
        font["fpgm"].program = ttProgram.Program()
        font["fpgm"].program.fromBytecode(bytes(fpgm.code))
        peaks.append(function_peak + 8)
    prep = make_prep(rng, family, functions)
    font["prep"] = newTable("prep")
    font["prep"].program = ttProgram.Program()
    font["prep"].program.fromBytecode(bytes(prep.code))
    peaks.append(prep.peak)
    font["cvt "] = newTable("cvt ")
    font["cvt "].values = array.array("h", [rng.choice([rng.randint(20, 300), rng.randint(-200, 1600)]) for _ in range(CVT_SIZE)])

    longest = 0
    simple = []
    for k in range(count):
        source = SIMPLE[k % len(SIMPLE)]
        name = "%s.%s%d" % (source, family, k)
        glyph = copy_glyph(glyf, source)
        shape = glyph_shape(font, source)
        program = make_program(rng, family, shape, functions, rng.randint(3, 12))
        glyph.program = ttProgram.Program()
        glyph.program.fromBytecode(bytes(program.code))
        glyf.glyphs[name] = glyph
        order.append(name)
        advance, lsb = hmtx[source]
        # Some glyphs get a side bearing that differs from xMin, so the
        # first phantom point is not at 0.
        if rng.random() < 0.25:
            lsb += rng.randint(-60, 60)
        hmtx.metrics[name] = (advance, lsb)
        simple.append(name)
        longest = max(longest, len(program.code))
        peaks.append(program.peak + 12)
        font.setGlyphOrder(order)

    by_base = {s: [n for n in simple if n.split(".")[0] == s] or [s] for s in SIMPLE}
    composites = []
    for k in range(count // 3 + 1):
        name = "Aacute.%s%d" % (family, k)
        glyph = copy_glyph(glyf, "Aacute")
        first, second = glyph.components
        first.glyphName = rng.choice(by_base["A"] + ["A"])
        second.glyphName = rng.choice(by_base["Acute"] + ["Acute"])
        second.flags = 0
        for component in (first, second):
            if rng.random() < 0.5:
                component.flags |= 0x0004  # ROUND_XY_TO_GRID
        if rng.random() < 0.3:
            first.flags &= ~0x0200
            second.flags |= 0x0200  # the accent's metrics instead
        r = rng.random()
        if r < 0.2:
            second.transform = [[rng.choice([0.5, 0.75, 1.25]), 0], [0, rng.choice([0.5, 1, 1.5])]]
            if rng.random() < 0.5:
                second.flags |= 0x0800  # SCALED_COMPONENT_OFFSET
        elif r < 0.35:
            # Point matching: an accent point on a point of the letter.
            a_points = glyph_shape(font, first.glyphName).points
            acute_points = glyph_shape(font, second.glyphName).points
            del second.x, second.y
            second.firstPt = rng.randrange(a_points)
            second.secondPt = rng.randrange(acute_points)
        elif r < 0.5 and composites:
            # A composite of a composite and a period.
            glyph.components = [copy_component(first), copy_component(second)]
            glyph.components[0].glyphName = rng.choice(composites)
            glyph.components[0].flags = 0x0200
            glyph.components[1].glyphName = rng.choice(by_base["period"])
            glyph.components[1].x, glyph.components[1].y = 600, -300
            glyph.components[1].flags = 0
            for attr in ("firstPt", "secondPt", "transform"):
                if hasattr(glyph.components[1], attr):
                    delattr(glyph.components[1], attr)
        glyf.glyphs[name] = glyph
        order.append(name)
        font.setGlyphOrder(order)
        shape = glyph_shape(font, name)
        if rng.random() < 0.8:
            program = make_program(rng, family, shape, functions, rng.randint(2, 8))
            glyph.program = ttProgram.Program()
            glyph.program.fromBytecode(bytes(program.code))
            longest = max(longest, len(program.code))
            peaks.append(program.peak + 12)
        glyph.recalcBounds(glyf)
        hmtx.metrics[name] = (hmtx["Aacute"][0], glyph.xMin)
        composites.append(name)

    font.setGlyphOrder(order)
    font["post"].extraNames = []
    font["post"].mapping = {}
    maxp = font["maxp"]
    maxp.numGlyphs = len(order)
    maxp.maxZones = 2
    maxp.maxTwilightPoints = TWILIGHT
    maxp.maxStorage = STORAGE
    maxp.maxFunctionDefs = FUNCTION_DEFS
    maxp.maxInstructionDefs = 0
    maxp.maxStackElements = max(peaks) + 8
    maxp.maxSizeOfInstructions = max(longest, len(prep.code))
    return font


def write_corpus(out, seed, count, families, base):
    os.makedirs(out, exist_ok=True)
    base_bytes = base_font(base)
    paths = []
    path = os.path.join(out, "corpus-base.ttf")
    with open(path, "wb") as f:
        f.write(base_bytes)
    paths.append(path)
    for family in families:
        # One stream per family, so that adding a family changes no other.
        rng = random.Random("%d/%s" % (seed, family))
        font = build_family(base_bytes, family, rng, count)
        path = os.path.join(out, "corpus-%s.ttf" % family)
        font.save(path)
        paths.append(path)
    return paths


def check(paths, ftpoints, ots):
    failures = 0
    for path in paths:
        lenient = path.endswith("-lenient.ttf")
        problems = []
        result = subprocess.run([ots, path], capture_output=True, text=True)
        if result.returncode != 0:
            problems.append("ots-sanitize: " + (result.stdout + result.stderr).strip().replace("\n", "; "))
        for version in ("35", "40"):
            result = subprocess.run([ftpoints, "--interpreter", version, "--pedantic", path, "--size", CHECK_SIZES],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                problems.append("ftpoints v%s: %s" % (version, result.stderr.strip()))
                continue
            failed = [line for line in result.stdout.splitlines() if '"warnings": ["' in line]
            if failed and not lenient:
                problems.append("ftpoints v%s --pedantic: %d failed loads, first: %s" % (version, len(failed),
                                                                                          failed[0][:300]))
            if not failed and lenient:
                problems.append("ftpoints v%s --pedantic: the lenient programs all passed" % version)
        status = "ok" if not problems else "FAILED"
        print("%-40s %s" % (os.path.basename(path), status))
        for problem in problems:
            print("    " + problem)
        failures += bool(problems)
    return failures


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", required=True, help="folder for the fonts")
    parser.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    parser.add_argument("--count", type=int, default=12, help="glyph programs per family (default 12)")
    parser.add_argument("--families", default=",".join(FAMILIES), help="comma-separated families (default all)")
    parser.add_argument("--base", default=os.path.join(here, "..", "..", "examples", "DejaVuSans.ttf"))
    parser.add_argument("--check", metavar="FTPOINTS", help="check every font with this ftpoints and ots-sanitize")
    parser.add_argument("--ots", default="ots-sanitize", help="the OTS sanitiser (default ots-sanitize)")
    args = parser.parse_args()
    families = [f for f in args.families.split(",") if f]
    unknown = [f for f in families if f not in FAMILIES]
    if unknown or args.count < 1:
        parser.error("unknown families %s (known: %s)" % (", ".join(unknown), ", ".join(FAMILIES)) if unknown
                     else "--count must be at least 1")
    paths = write_corpus(args.out, args.seed, args.count, families, args.base)
    print("wrote %d fonts to %s" % (len(paths), args.out))
    if args.check:
        return 1 if check(paths, args.check, args.ots) else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
