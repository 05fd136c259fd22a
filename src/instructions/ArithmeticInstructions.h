#pragma once
// Stack manipulation, comparisons, logic, arithmetic and rounding of values.

#include <cstdint>

#include "instructions/TableInstruction.h"

// DUP: duplicate the top. Pops value; pushes it twice.
class DUP final : public TableInstruction<InstructionRow::DUP> {
public:
    void execute(Machine& machine) override;
};

// POP: drop the top. Pops value.
class POP final : public TableInstruction<InstructionRow::POP> {
public:
    void execute(Machine& machine) override;
};

// SWAP: exchange the two top values. Pops a, b; pushes a, b.
class SWAP final : public TableInstruction<InstructionRow::SWAP> {
public:
    void execute(Machine& machine) override;
};

// CLEAR: empty the stack.
class CLEAR final : public TableInstruction<InstructionRow::CLEAR> {
public:
    void execute(Machine& machine) override;
};

// DEPTH: pushes the number of values on the stack.
class DEPTH final : public TableInstruction<InstructionRow::DEPTH> {
public:
    void execute(Machine& machine) override;
};

// CINDEX: copy the k-th value (1 is the top, after k is popped) to the top.
// Pops k; pushes the copy, or 0 when the stack holds fewer than k values.
class CINDEX final : public TableInstruction<InstructionRow::CINDEX> {
public:
    void execute(Machine& machine) override;
};

// MINDEX: move the k-th value to the top. Pops k; outside the stack it
// moves nothing.
class MINDEX final : public TableInstruction<InstructionRow::MINDEX> {
public:
    void execute(Machine& machine) override;
};

// ROLL: bring the third value to the top. Pops a, b, c; pushes b, a, c.
class ROLL final : public TableInstruction<InstructionRow::ROLL> {
public:
    void execute(Machine& machine) override;
};

// LT: less than. Pops e2, e1; pushes e1 < e2 as 1 or 0.
class LT final : public TableInstruction<InstructionRow::LT> {
public:
    void execute(Machine& machine) override;
};

// LTEQ: less than or equal. Pops e2, e1; pushes e1 <= e2.
class LTEQ final : public TableInstruction<InstructionRow::LTEQ> {
public:
    void execute(Machine& machine) override;
};

// GT: greater than. Pops e2, e1; pushes e1 > e2.
class GT final : public TableInstruction<InstructionRow::GT> {
public:
    void execute(Machine& machine) override;
};

// GTEQ: greater than or equal. Pops e2, e1; pushes e1 >= e2.
class GTEQ final : public TableInstruction<InstructionRow::GTEQ> {
public:
    void execute(Machine& machine) override;
};

// EQ: equal. Pops e2, e1; pushes e1 == e2.
class EQ final : public TableInstruction<InstructionRow::EQ> {
public:
    void execute(Machine& machine) override;
};

// NEQ: not equal. Pops e2, e1; pushes e1 != e2.
class NEQ final : public TableInstruction<InstructionRow::NEQ> {
public:
    void execute(Machine& machine) override;
};

// ODD: pops value; pushes 1 when it rounds to an odd number, else 0.
class ODD final : public TableInstruction<InstructionRow::ODD> {
public:
    void execute(Machine& machine) override;
};

// EVEN: pops value; pushes 1 when it rounds to an even number, else 0.
class EVEN final : public TableInstruction<InstructionRow::EVEN> {
public:
    void execute(Machine& machine) override;
};

// AND: pops e2, e1; pushes 1 when both are non-zero.
class AND final : public TableInstruction<InstructionRow::AND> {
public:
    void execute(Machine& machine) override;
};

// OR: pops e2, e1; pushes 1 when either is non-zero.
class OR final : public TableInstruction<InstructionRow::OR> {
public:
    void execute(Machine& machine) override;
};

// NOT: pops value; pushes 1 when it is zero.
class NOT final : public TableInstruction<InstructionRow::NOT> {
public:
    void execute(Machine& machine) override;
};

// ADD: pops b, a; pushes a + b.
class ADD final : public TableInstruction<InstructionRow::ADD> {
public:
    void execute(Machine& machine) override;
};

// SUB: pops b, a; pushes a - b.
class SUB final : public TableInstruction<InstructionRow::SUB> {
public:
    void execute(Machine& machine) override;
};

// DIV: pops b, a; pushes a / b in 26.6.
class DIV final : public TableInstruction<InstructionRow::DIV> {
public:
    void execute(Machine& machine) override;
};

// MUL: pops b, a; pushes a * b in 26.6, that is the product divided by 64.
class MUL final : public TableInstruction<InstructionRow::MUL> {
public:
    void execute(Machine& machine) override;
};

// ABS: pops value; pushes its absolute value.
class ABS final : public TableInstruction<InstructionRow::ABS> {
public:
    void execute(Machine& machine) override;
};

// NEG: pops value; pushes its negation.
class NEG final : public TableInstruction<InstructionRow::NEG> {
public:
    void execute(Machine& machine) override;
};

// FLOOR: pops value; pushes it with the six fraction bits cleared.
class FLOOR final : public TableInstruction<InstructionRow::FLOOR> {
public:
    void execute(Machine& machine) override;
};

// CEILING: pops value; pushes value + 63 with the six fraction bits cleared.
class CEILING final : public TableInstruction<InstructionRow::CEILING> {
public:
    void execute(Machine& machine) override;
};

// MAX: pops two values; pushes the larger.
class MAX final : public TableInstruction<InstructionRow::MAX> {
public:
    void execute(Machine& machine) override;
};

// MIN: pops two values; pushes the smaller.
class MIN final : public TableInstruction<InstructionRow::MIN> {
public:
    void execute(Machine& machine) override;
};

// ROUND[ab]: round a distance of the given type (0 grey, 1 black, 2 white).
// Pops value; pushes it rounded.
class ROUND final : public TableInstruction<InstructionRow::ROUND> {
public:
    explicit ROUND(std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// NROUND[ab]: compensate a distance of the given type without rounding it.
// Pops value; pushes the result.
class NROUND final : public TableInstruction<InstructionRow::NROUND> {
public:
    explicit NROUND(std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};
