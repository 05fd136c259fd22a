#pragma once
// Conditions, jumps, function and instruction definitions and calls, and
// the interpreter queries and switches.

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

// JROT: jump relative when the condition is true. Pops condition, offset.
class JROT final : public TableInstruction<InstructionRow::JROT> {
public:
    void execute(Machine& machine) override;
};

// IF: pops the condition; when it is false, execution goes on after the
// matching ELSE, or the matching EIF, skipping nested blocks.
class IF final : public TableInstruction<InstructionRow::IF> {
public:
    void execute(Machine& machine) override;
};

// ELSE: reached at the end of the true branch; skips to the matching EIF.
class ELSE final : public TableInstruction<InstructionRow::ELSE> {
public:
    void execute(Machine& machine) override;
};

// EIF: the end of a conditional block; does nothing.
class EIF final : public TableInstruction<InstructionRow::EIF> {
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

// LOOPCALL: call a function a number of times. Pops function number,
// count; a count below 1 calls nothing.
class LOOPCALL final : public TableInstruction<InstructionRow::LOOPCALL> {
public:
    void execute(Machine& machine) override;
};

// IDEF: define the body up to the next ENDF as the instruction of an
// opcode that has none. Pops the opcode.
class IDEF final : public TableInstruction<InstructionRow::IDEF> {
public:
    void execute(Machine& machine) override;
};

// DEBUG: pops a value, then fails: no debugger is attached.
class DEBUG final : public TableInstruction<InstructionRow::DEBUG> {
public:
    void execute(Machine& machine) override;
};

// INSTCTRL: set or clear one of the instruction control flags in the
// control value program. Pops selector, value.
class INSTCTRL final : public TableInstruction<InstructionRow::INSTCTRL> {
public:
    void execute(Machine& machine) override;
};

// GETINFO: query the interpreter. Pops selector; pushes the result.
class GETINFO final : public TableInstruction<InstructionRow::GETINFO> {
public:
    void execute(Machine& machine) override;
};
