#pragma once
// Reading and writing the storage area and the control value table.

#include "instructions/TableInstruction.h"

// RS: read store. Pops index; pushes the stored value.
class RS final : public TableInstruction<InstructionRow::RS> {
public:
    void execute(Machine& machine) override;
};

// WS: write store. Pops value, index.
class WS final : public TableInstruction<InstructionRow::WS> {
public:
    void execute(Machine& machine) override;
};

// WCVTP: write control value in pixels. Pops value (26.6), index.
class WCVTP final : public TableInstruction<InstructionRow::WCVTP> {
public:
    void execute(Machine& machine) override;
};

// WCVTF: write control value in font units. Pops value, index.
class WCVTF final : public TableInstruction<InstructionRow::WCVTF> {
public:
    void execute(Machine& machine) override;
};

// RCVT: read control value. Pops index; pushes the value (26.6).
class RCVT final : public TableInstruction<InstructionRow::RCVT> {
public:
    void execute(Machine& machine) override;
};
