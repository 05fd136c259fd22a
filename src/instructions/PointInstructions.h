#pragma once
// Measuring, moving, flipping, interpolating and delta-hinting points.

#include <cstdint>

#include "instructions/FixedInstruction.h"

// GC[a]: get coordinate on the projection vector, from the current outline
// or the original one (a = 1). Pops point; pushes the coordinate.
class GC final : public Instruction {
public:
    explicit GC(bool original);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SCFS: set coordinate from the stack. Pops value, point.
class SCFS final : public FixedInstruction<0x48> {
public:
    void execute(Machine& machine) override;
};

// MD[a]: measure distance in the current outline, or the original one
// (a = 1). Pops point 2, point 1; pushes the distance.
class MD final : public Instruction {
public:
    explicit MD(bool original);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MPPEM: measure pixels per em. Pushes it.
class MPPEM final : public FixedInstruction<0x4B> {
public:
    void execute(Machine& machine) override;
};

// MPS: measure point size. Pushes it.
class MPS final : public FixedInstruction<0x4C> {
public:
    void execute(Machine& machine) override;
};

// FLIPPT: flip points between on and off the curve. Pops loop points.
class FLIPPT final : public FixedInstruction<0x80> {
public:
    void execute(Machine& machine) override;
};

// FLIPRGON: put a range of points on the curve. Pops high point, low point.
class FLIPRGON final : public FixedInstruction<0x81> {
public:
    void execute(Machine& machine) override;
};

// FLIPRGOFF: take a range of points off the curve. Pops high point, low
// point.
class FLIPRGOFF final : public FixedInstruction<0x82> {
public:
    void execute(Machine& machine) override;
};

// SHP[a]: shift points by the last move of rp2 in zp1, or of rp1 in zp0
// (a = 1). Pops loop points.
class SHP final : public Instruction {
public:
    explicit SHP(bool rp1InZp0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SHC[a]: shift a contour, reference as for SHP. Pops contour.
class SHC final : public Instruction {
public:
    explicit SHC(bool rp1InZp0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SHZ[a]: shift a zone, reference as for SHP. Pops zone number.
class SHZ final : public Instruction {
public:
    explicit SHZ(bool rp1InZp0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SHPIX: shift points by a pixel amount. Pops distance (26.6), then loop
// points.
class SHPIX final : public FixedInstruction<0x38> {
public:
    void execute(Machine& machine) override;
};

// MSIRP[a]: move a point to a distance from rp0, and make it rp0 (a = 1).
// Pops distance, point.
class MSIRP final : public Instruction {
public:
    explicit MSIRP(bool setRP0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MDAP[a]: touch a point, rounding its coordinate (a = 1). Pops point.
class MDAP final : public Instruction {
public:
    explicit MDAP(bool round);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MIAP[a]: move a point to a control value, rounding it (a = 1). Pops CVT
// index, point.
class MIAP final : public Instruction {
public:
    explicit MIAP(bool round);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MDRP[abcde]: move a point to keep its original distance from rp0; the
// distance type is 0 grey, 1 black, 2 white. Pops point.
class MDRP final : public Instruction {
public:
    // The distance type is ORed into the opcode unchanged.
    MDRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MIRP[abcde]: move a point to a control-value distance from rp0. Pops CVT
// index, point.
class MIRP final : public Instruction {
public:
    MIRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// ALIGNRP: align points with rp0. Pops loop points.
class ALIGNRP final : public FixedInstruction<0x3C> {
public:
    void execute(Machine& machine) override;
};

// ISECT: move a point to the intersection of two lines. Pops b1, b0, a1, a0,
// point.
class ISECT final : public FixedInstruction<0x0F> {
public:
    void execute(Machine& machine) override;
};

// ALIGNPTS: move two points to their middle. Pops point 2, point 1.
class ALIGNPTS final : public FixedInstruction<0x27> {
public:
    void execute(Machine& machine) override;
};

// IP: interpolate points between rp1 and rp2. Pops loop points.
class IP final : public FixedInstruction<0x39> {
public:
    void execute(Machine& machine) override;
};

// UTP: untouch a point. Pops point.
class UTP final : public FixedInstruction<0x29> {
public:
    void execute(Machine& machine) override;
};

// IUP[a]: interpolate the untouched points in y, or in x (a = 1). Pops
// nothing.
class IUP final : public Instruction {
public:
    explicit IUP(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// DELTAPn: move points at chosen sizes, n = 1..3 for delta base + 0, 16, 32.
// Pops count, then count pairs (point, argument).
class DELTAP final : public Instruction {
public:
    explicit DELTAP(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// DELTACn: change control values at chosen sizes, n = 1..3 as for DELTAP.
// Pops count, then count pairs (CVT index, argument).
class DELTAC final : public Instruction {
public:
    explicit DELTAC(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
};
