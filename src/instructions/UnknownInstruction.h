#pragma once
// An opcode that TrueType leaves undefined, as it stands in a decoded
// program. It is no error until it runs: a program may give it a meaning
// with IDEF first. Run without one, it fails naming the program and offset.

#include <cstdint>

#include "instructions/Instruction.h"
#include "util/String.h"

class UnknownInstruction final : public Instruction {
public:
    // programName as the decoder was given it.
    UnknownInstruction(std::uint8_t opcode, const util::String& programName)
        : Instruction(opcode), programName_(programName) {}

    // Runs the opcode's IDEF body, or raises "Undefined instruction 0x28 at
    // offset 5 of prep".
    void execute(Machine& machine) override;
    // "Unknown Instruction"
    util::String describe() const override;

    const util::String& programName() const { return programName_; }

private:
    util::String programName_;
};

