#pragma once
// The common base of the instruction classes. A class names its row of the
// instruction table, which gives it its opcodes and its listing text, so
// that neither is written in the class.

#include <cstdint>

#include "instructions/Instruction.h"
#include "instructions/InstructionTable.h"

template <InstructionRow Row>
class TableInstruction : public Instruction {
public:
    static const InstructionInfo& info() { return instructionInfo(Row); }

    // The row's text; the flagged classes append their operand piece.
    util::String describe() const override { return info().listing; }

protected:
    // The variant whose flag bits (or index, for SRPn and SZPn) are added to
    // the row's first opcode.
    explicit TableInstruction(unsigned variant = 0)
        : Instruction(static_cast<std::uint8_t>(info().firstOpcode + variant)) {}

    // The opcode as it is now (the optimiser may have changed it) less the
    // row's first opcode, in unsigned arithmetic: the variant, or a large
    // number for an opcode below the row.
    unsigned variant() const { return opcode() - unsigned{info().firstOpcode}; }
};
