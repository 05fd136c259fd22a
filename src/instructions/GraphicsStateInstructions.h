#pragma once
// Setters of the graphics state: vectors, reference points, zone pointers,
// rounding, cut-ins, auto-flip and the delta parameters.

#include "instructions/FixedInstruction.h"

// SVTCA[a]: set both vectors to an axis (a = 1: x). Pops nothing.
class SVTCA final : public Instruction {
public:
    explicit SVTCA(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SPVTCA[a]: set the projection vector to an axis (a = 1: x). Pops nothing.
class SPVTCA final : public Instruction {
public:
    explicit SPVTCA(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SFVTCA[a]: set the freedom vector to an axis (a = 1: x). Pops nothing.
class SFVTCA final : public Instruction {
public:
    explicit SFVTCA(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SPVTL[a]: set the projection vector to a line, or its perpendicular
// (a = 1). Pops point 2, point 1.
class SPVTL final : public Instruction {
public:
    explicit SPVTL(bool perpendicular);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SFVTL[a]: set the freedom vector to a line, or its perpendicular (a = 1).
// Pops point 2, point 1.
class SFVTL final : public Instruction {
public:
    explicit SFVTL(bool perpendicular);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SFVTPV: set the freedom vector to the projection vector. Pops nothing.
class SFVTPV final : public FixedInstruction<0x0E> {
public:
    void execute(Machine& machine) override;
};

// SDPVTL[a]: set the dual projection vector to a line, or its perpendicular
// (a = 1), from the original outline. Pops point 2, point 1.
class SDPVTL final : public Instruction {
public:
    explicit SDPVTL(bool perpendicular);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SPVFS: set the projection vector from the stack. Pops y, x (2.14).
class SPVFS final : public FixedInstruction<0x0A> {
public:
    void execute(Machine& machine) override;
};

// SFVFS: set the freedom vector from the stack. Pops y, x (2.14).
class SFVFS final : public FixedInstruction<0x0B> {
public:
    void execute(Machine& machine) override;
};

// SRPn: set reference point n (0..2). Pops point.
class SRP final : public Instruction {
public:
    explicit SRP(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SZPn: set zone pointer n (0..2). Pops zone number.
class SZP final : public Instruction {
public:
    explicit SZP(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// RTHG: round to half grid. Pops nothing.
class RTHG final : public FixedInstruction<0x19> {
public:
    void execute(Machine& machine) override;
};

// RTG: round to grid. Pops nothing.
class RTG final : public FixedInstruction<0x18> {
public:
    void execute(Machine& machine) override;
};

// RTDG: round to double grid. Pops nothing.
class RTDG final : public FixedInstruction<0x3D> {
public:
    void execute(Machine& machine) override;
};

// RDTG: round down to grid. Pops nothing.
class RDTG final : public FixedInstruction<0x7D> {
public:
    void execute(Machine& machine) override;
};

// RUTG: round up to grid. Pops nothing.
class RUTG final : public FixedInstruction<0x7C> {
public:
    void execute(Machine& machine) override;
};

// ROFF: rounding off. Pops nothing.
class ROFF final : public FixedInstruction<0x7A> {
public:
    void execute(Machine& machine) override;
};

// SROUND: super round with period 1. Pops selector.
class SROUND final : public FixedInstruction<0x76> {
public:
    void execute(Machine& machine) override;
};

// S45ROUND: super round with period sqrt(2)/2. Pops selector.
class S45ROUND final : public FixedInstruction<0x77> {
public:
    void execute(Machine& machine) override;
};

// SMD: set minimum distance. Pops distance (26.6).
class SMD final : public FixedInstruction<0x1A> {
public:
    void execute(Machine& machine) override;
};

// SCANCTRL: scan conversion control. Pops one value, discarded.
class SCANCTRL final : public FixedInstruction<0x85> {
public:
    void execute(Machine& machine) override;
};

// SCANTYPE: scan type. Pops one value, discarded.
class SCANTYPE final : public FixedInstruction<0x8D> {
public:
    void execute(Machine& machine) override;
};

// SCVTCI: set control value cut-in. Pops cut-in (26.6).
class SCVTCI final : public FixedInstruction<0x1D> {
public:
    void execute(Machine& machine) override;
};

// SSWCI: set single-width cut-in. Pops cut-in (26.6).
class SSWCI final : public FixedInstruction<0x1E> {
public:
    void execute(Machine& machine) override;
};

// SSW: set single width. Pops width.
class SSW final : public FixedInstruction<0x1F> {
public:
    void execute(Machine& machine) override;
};

// FLIPON, FLIPOFF: switch auto-flip on or off. Pops nothing.
class FLIPON final : public Instruction {
public:
    explicit FLIPON(bool on);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SDB: set delta base. Pops base.
class SDB final : public FixedInstruction<0x5E> {
public:
    void execute(Machine& machine) override;
};

// SDS: set delta shift. Pops shift.
class SDS final : public FixedInstruction<0x5F> {
public:
    void execute(Machine& machine) override;
};
