#pragma once
// Setters of the graphics state (vectors, reference points, zone pointers,
// the loop variable, rounding, cut-ins, auto-flip, the delta parameters) and
// the vector getters.

#include "instructions/TableInstruction.h"

// SVTCA[a]: set both vectors to an axis (a = 1: x). Pops nothing.
class SVTCA final : public TableInstruction<InstructionRow::SVTCA> {
public:
    explicit SVTCA(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SPVTCA[a]: set the projection vector to an axis (a = 1: x). Pops nothing.
class SPVTCA final : public TableInstruction<InstructionRow::SPVTCA> {
public:
    explicit SPVTCA(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SFVTCA[a]: set the freedom vector to an axis (a = 1: x). Pops nothing.
class SFVTCA final : public TableInstruction<InstructionRow::SFVTCA> {
public:
    explicit SFVTCA(bool xAxis);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SPVTL[a]: set the projection vector to a line, or its perpendicular
// (a = 1). Pops point 2, point 1.
class SPVTL final : public TableInstruction<InstructionRow::SPVTL> {
public:
    explicit SPVTL(bool perpendicular);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SFVTL[a]: set the freedom vector to a line, or its perpendicular (a = 1).
// Pops point 2, point 1.
class SFVTL final : public TableInstruction<InstructionRow::SFVTL> {
public:
    explicit SFVTL(bool perpendicular);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SFVTPV: set the freedom vector to the projection vector. Pops nothing.
class SFVTPV final : public TableInstruction<InstructionRow::SFVTPV> {
public:
    void execute(Machine& machine) override;
};

// SDPVTL[a]: set the dual projection vector to a line, or its perpendicular
// (a = 1), from the original outline. Pops point 2, point 1.
class SDPVTL final : public TableInstruction<InstructionRow::SDPVTL> {
public:
    explicit SDPVTL(bool perpendicular);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SPVFS: set the projection vector from the stack. Pops y, x (2.14).
class SPVFS final : public TableInstruction<InstructionRow::SPVFS> {
public:
    void execute(Machine& machine) override;
};

// SFVFS: set the freedom vector from the stack. Pops y, x (2.14).
class SFVFS final : public TableInstruction<InstructionRow::SFVFS> {
public:
    void execute(Machine& machine) override;
};

// SRPn: set reference point n (0..2). Pops point.
class SRP final : public TableInstruction<InstructionRow::SRP> {
public:
    explicit SRP(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SZPn: set zone pointer n (0..2). Pops zone number.
class SZP final : public TableInstruction<InstructionRow::SZP> {
public:
    explicit SZP(int n);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// RTHG: round to half grid. Pops nothing.
class RTHG final : public TableInstruction<InstructionRow::RTHG> {
public:
    void execute(Machine& machine) override;
};

// RTG: round to grid. Pops nothing.
class RTG final : public TableInstruction<InstructionRow::RTG> {
public:
    void execute(Machine& machine) override;
};

// RTDG: round to double grid. Pops nothing.
class RTDG final : public TableInstruction<InstructionRow::RTDG> {
public:
    void execute(Machine& machine) override;
};

// RDTG: round down to grid. Pops nothing.
class RDTG final : public TableInstruction<InstructionRow::RDTG> {
public:
    void execute(Machine& machine) override;
};

// RUTG: round up to grid. Pops nothing.
class RUTG final : public TableInstruction<InstructionRow::RUTG> {
public:
    void execute(Machine& machine) override;
};

// ROFF: rounding off. Pops nothing.
class ROFF final : public TableInstruction<InstructionRow::ROFF> {
public:
    void execute(Machine& machine) override;
};

// SROUND: super round with period 1. Pops selector.
class SROUND final : public TableInstruction<InstructionRow::SROUND> {
public:
    void execute(Machine& machine) override;
};

// S45ROUND: super round with period sqrt(2)/2. Pops selector.
class S45ROUND final : public TableInstruction<InstructionRow::S45ROUND> {
public:
    void execute(Machine& machine) override;
};

// SMD: set minimum distance. Pops distance (26.6).
class SMD final : public TableInstruction<InstructionRow::SMD> {
public:
    void execute(Machine& machine) override;
};

// SCANCTRL: scan conversion control. Pops one value, discarded.
class SCANCTRL final : public TableInstruction<InstructionRow::SCANCTRL> {
public:
    void execute(Machine& machine) override;
};

// SCANTYPE: scan type. Pops one value, discarded.
class SCANTYPE final : public TableInstruction<InstructionRow::SCANTYPE> {
public:
    void execute(Machine& machine) override;
};

// SCVTCI: set control value cut-in. Pops cut-in (26.6).
class SCVTCI final : public TableInstruction<InstructionRow::SCVTCI> {
public:
    void execute(Machine& machine) override;
};

// SSWCI: set single-width cut-in. Pops cut-in (26.6).
class SSWCI final : public TableInstruction<InstructionRow::SSWCI> {
public:
    void execute(Machine& machine) override;
};

// SSW: set single width. Pops width.
class SSW final : public TableInstruction<InstructionRow::SSW> {
public:
    void execute(Machine& machine) override;
};

// FLIPON, FLIPOFF: switch auto-flip on or off. Pops nothing.
class FLIPON final : public TableInstruction<InstructionRow::FLIPON> {
public:
    explicit FLIPON(bool on);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// SDB: set delta base. Pops base.
class SDB final : public TableInstruction<InstructionRow::SDB> {
public:
    void execute(Machine& machine) override;
};

// SDS: set delta shift. Pops shift.
class SDS final : public TableInstruction<InstructionRow::SDS> {
public:
    void execute(Machine& machine) override;
};

// GPV: pushes the projection vector, x then y (2.14).
class GPV final : public TableInstruction<InstructionRow::GPV> {
public:
    void execute(Machine& machine) override;
};

// GFV: pushes the freedom vector, x then y (2.14).
class GFV final : public TableInstruction<InstructionRow::GFV> {
public:
    void execute(Machine& machine) override;
};

// SZPS: set all three zone pointers. Pops zone number.
class SZPS final : public TableInstruction<InstructionRow::SZPS> {
public:
    void execute(Machine& machine) override;
};

// SLOOP: set the loop variable. Pops count; negative is an error, and
// counts above 65535 are taken as 65535.
class SLOOP final : public TableInstruction<InstructionRow::SLOOP> {
public:
    void execute(Machine& machine) override;
};

// SANGW: set angle weight; pops the weight, which nothing uses.
class SANGW final : public TableInstruction<InstructionRow::SANGW> {
public:
    void execute(Machine& machine) override;
};

// AA: adjust angle; pops a point, and does nothing with it.
class AA final : public TableInstruction<InstructionRow::AA> {
public:
    void execute(Machine& machine) override;
};
