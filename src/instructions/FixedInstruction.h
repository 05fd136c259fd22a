#pragma once
// The common shape of the instructions without flag bits: one opcode, and
// the table's text as the listing.

#include <cstdint>

#include "instructions/Instruction.h"
#include "instructions/InstructionTable.h"

template <std::uint8_t Opcode>
class FixedInstruction : public Instruction {
public:
    FixedInstruction() : Instruction(Opcode) {}
    // Keyed by the class's own opcode, so that a changed opcode byte cannot
    // make the instruction list as another one.
    util::String describe() const override { return listingBase(Opcode); }
};
