#pragma once
// Reading and writing the storage area and the control value table.

#include "instructions/FixedInstruction.h"

// RS: read store. Pops index; pushes the stored value.
class RS final : public FixedInstruction<0x43> {
public:
    void execute(Machine& machine) override;
};

// WS: write store. Pops value, index.
class WS final : public FixedInstruction<0x42> {
public:
    void execute(Machine& machine) override;
};

// WCVTP: write control value in pixels. Pops value (26.6), index.
class WCVTP final : public FixedInstruction<0x44> {
public:
    void execute(Machine& machine) override;
};

// WCVTF: write control value in font units. Pops value, index.
class WCVTF final : public FixedInstruction<0x70> {
public:
    void execute(Machine& machine) override;
};

// RCVT: read control value. Pops index; pushes the value (26.6).
class RCVT final : public FixedInstruction<0x45> {
public:
    void execute(Machine& machine) override;
};
