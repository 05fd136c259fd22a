#pragma once
// Measuring, moving, flipping, interpolating and delta-hinting points.

#include <cstdint>

#include "instructions/TableInstruction.h"

// GC[a]: get coordinate on the projection vector, from the current outline
// or the original one (a = 1). Pops point; pushes the coordinate.
class GC final : public TableInstruction<InstructionRow::GC> {
public:
    explicit GC(bool original);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SCFS: set coordinate from the stack. Pops value, point.
class SCFS final : public TableInstruction<InstructionRow::SCFS> {
public:
    void execute(Machine& machine) override;
};

// MD[a]: measure distance in the current outline, or the original one
// (a = 1). Pops point 2, point 1; pushes the distance.
class MD final : public TableInstruction<InstructionRow::MD> {
public:
    explicit MD(bool original);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MPPEM: measure pixels per em. Pushes it.
class MPPEM final : public TableInstruction<InstructionRow::MPPEM> {
public:
    void execute(Machine& machine) override;
};

// MPS: measure point size. Pushes it.
class MPS final : public TableInstruction<InstructionRow::MPS> {
public:
    void execute(Machine& machine) override;
};

// FLIPPT: flip points between on and off the curve. Pops loop points.
class FLIPPT final : public TableInstruction<InstructionRow::FLIPPT> {
public:
    void execute(Machine& machine) override;
};

// FLIPRGON: put a range of points on the curve. Pops high point, low point.
class FLIPRGON final : public TableInstruction<InstructionRow::FLIPRGON> {
public:
    void execute(Machine& machine) override;
};

// FLIPRGOFF: take a range of points off the curve. Pops high point, low
// point.
class FLIPRGOFF final : public TableInstruction<InstructionRow::FLIPRGOFF> {
public:
    void execute(Machine& machine) override;
};

// SHP[a]: shift points by the last move of rp2 in zp1, or of rp1 in zp0
// (a = 1). Pops loop points.
class SHP final : public TableInstruction<InstructionRow::SHP> {
public:
    explicit SHP(bool rp1InZp0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SHC[a]: shift a contour, reference as for SHP. Pops contour.
class SHC final : public TableInstruction<InstructionRow::SHC> {
public:
    explicit SHC(bool rp1InZp0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SHZ[a]: shift a zone, reference as for SHP. Pops zone number.
class SHZ final : public TableInstruction<InstructionRow::SHZ> {
public:
    explicit SHZ(bool rp1InZp0);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SHPIX: shift points by a pixel amount. Pops distance (26.6), then loop
// points.
class SHPIX final : public TableInstruction<InstructionRow::SHPIX> {
public:
    void execute(Machine& machine) override;
};

// MSIRP[a]: move a point to a distance from rp0, and make it rp0 (a = 1).
// Pops distance, point.
class MSIRP final : public TableInstruction<InstructionRow::MSIRP> {
public:
    explicit MSIRP(bool setRP0);
    void execute(Machine& machine) override;
};

// MDAP[a]: touch a point, rounding its coordinate (a = 1). Pops point.
class MDAP final : public TableInstruction<InstructionRow::MDAP> {
public:
    explicit MDAP(bool round);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MIAP[a]: move a point to a control value, rounding it (a = 1). Pops CVT
// index, point.
class MIAP final : public TableInstruction<InstructionRow::MIAP> {
public:
    explicit MIAP(bool round);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MDRP[abcde]: move a point to keep its original distance from rp0; the
// distance type is 0 grey, 1 black, 2 white. Pops point.
class MDRP final : public TableInstruction<InstructionRow::MDRP> {
public:
    // The distance type is ORed into the opcode unchanged.
    MDRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// MIRP[abcde]: move a point to a control-value distance from rp0. Pops CVT
// index, point.
class MIRP final : public TableInstruction<InstructionRow::MIRP> {
public:
    MIRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// ALIGNRP: align points with rp0. Pops loop points.
class ALIGNRP final : public TableInstruction<InstructionRow::ALIGNRP> {
public:
    void execute(Machine& machine) override;
};

// ISECT: move a point to the intersection of two lines. Pops b1, b0, a1, a0,
// point.
class ISECT final : public TableInstruction<InstructionRow::ISECT> {
public:
    void execute(Machine& machine) override;
};

// ALIGNPTS: move two points to their middle. Pops point 2, point 1.
class ALIGNPTS final : public TableInstruction<InstructionRow::ALIGNPTS> {
public:
    void execute(Machine& machine) override;
};

// IP: interpolate points between rp1 and rp2. Pops loop points.
class IP final : public TableInstruction<InstructionRow::IP> {
public:
    void execute(Machine& machine) override;
};

// UTP: untouch a point. Pops point.
class UTP final : public TableInstruction<InstructionRow::UTP> {
public:
    void execute(Machine& machine) override;
};

// IUP[a]: interpolate the untouched points in y, or in x (a = 1). Pops
// nothing.
class IUP final : public TableInstruction<InstructionRow::IUP> {
public:
    explicit IUP(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// DELTAPn: move points at chosen sizes, n = 1..3 for delta base + 0, 16, 32.
// Pops count, then count pairs (point, argument).
class DELTAP final : public TableInstruction<InstructionRow::DELTAP> {
public:
    explicit DELTAP(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
    // 0, 1 or 2 for the delta base plus 0, 16 or 32, from the opcode as it
    // is now.
    unsigned baseStep() const;
};

// DELTACn: change control values at chosen sizes, n = 1..3 as for DELTAP.
// Pops count, then count pairs (CVT index, argument).
class DELTAC final : public TableInstruction<InstructionRow::DELTAC> {
public:
    explicit DELTAC(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
    // 0, 1 or 2 for the delta base plus 0, 16 or 32, from the opcode as it
    // is now.
    unsigned baseStep() const;
};
