#pragma once
// Jumps, function definitions and calls, and the interpreter query.

#include "instructions/TableInstruction.h"

// JMPR: jump relative to this instruction's first byte. Pops offset.
class JMPR final : public TableInstruction<InstructionRow::JMPR> {
public:
    void execute(Machine& machine) override;
};

// JROF: jump relative when the condition is false. Pops condition, offset.
class JROF final : public TableInstruction<InstructionRow::JROF> {
public:
    void execute(Machine& machine) override;
};

// FDEF: define a function up to the next ENDF. Pops function number.
class FDEF final : public TableInstruction<InstructionRow::FDEF> {
public:
    void execute(Machine& machine) override;
};

// ENDF: end a function definition; returns to the caller. Pops nothing. Its
// listing ends a line so that function bodies list apart.
class ENDF final : public TableInstruction<InstructionRow::ENDF> {
public:
    void execute(Machine& machine) override;
};

// CALL: call a function. Pops function number.
class CALL final : public TableInstruction<InstructionRow::CALL> {
public:
    void execute(Machine& machine) override;
};

// GETINFO: query the interpreter. Pops selector; pushes the result.
class GETINFO final : public TableInstruction<InstructionRow::GETINFO> {
public:
    void execute(Machine& machine) override;
};
