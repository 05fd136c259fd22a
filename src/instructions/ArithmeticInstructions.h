#pragma once
// Stack manipulation, comparisons, logic, arithmetic and rounding of values.

#include <cstdint>

#include "instructions/FixedInstruction.h"

// DUP: duplicate the top. Pops value; pushes it twice.
class DUP final : public FixedInstruction<0x20> {
public:
    void execute(Machine& machine) override;
};

// POP: drop the top. Pops value.
class POP final : public FixedInstruction<0x21> {
public:
    void execute(Machine& machine) override;
};

// SWAP: exchange the two top values. Pops a, b; pushes a, b.
class SWAP final : public FixedInstruction<0x23> {
public:
    void execute(Machine& machine) override;
};

// LT: less than. Pops e2, e1; pushes e1 < e2 as 1 or 0.
class LT final : public FixedInstruction<0x50> {
public:
    void execute(Machine& machine) override;
};

// LTEQ: less than or equal. Pops e2, e1; pushes e1 <= e2.
class LTEQ final : public FixedInstruction<0x51> {
public:
    void execute(Machine& machine) override;
};

// GT: greater than. Pops e2, e1; pushes e1 > e2.
class GT final : public FixedInstruction<0x52> {
public:
    void execute(Machine& machine) override;
};

// GTEQ: greater than or equal. Pops e2, e1; pushes e1 >= e2.
class GTEQ final : public FixedInstruction<0x53> {
public:
    void execute(Machine& machine) override;
};

// EQ: equal. Pops e2, e1; pushes e1 == e2.
class EQ final : public FixedInstruction<0x54> {
public:
    void execute(Machine& machine) override;
};

// NEQ: not equal. Pops e2, e1; pushes e1 != e2.
class NEQ final : public FixedInstruction<0x55> {
public:
    void execute(Machine& machine) override;
};

// ODD: pops value; pushes 1 when it rounds to an odd number, else 0.
class ODD final : public FixedInstruction<0x56> {
public:
    void execute(Machine& machine) override;
};

// EVEN: pops value; pushes 1 when it rounds to an even number, else 0.
class EVEN final : public FixedInstruction<0x57> {
public:
    void execute(Machine& machine) override;
};

// AND: pops e2, e1; pushes 1 when both are non-zero.
class AND final : public FixedInstruction<0x5A> {
public:
    void execute(Machine& machine) override;
};

// OR: pops e2, e1; pushes 1 when either is non-zero.
class OR final : public FixedInstruction<0x5B> {
public:
    void execute(Machine& machine) override;
};

// NOT: pops value; pushes 1 when it is zero.
class NOT final : public FixedInstruction<0x5C> {
public:
    void execute(Machine& machine) override;
};

// ADD: pops b, a; pushes a + b.
class ADD final : public FixedInstruction<0x60> {
public:
    void execute(Machine& machine) override;
};

// SUB: pops b, a; pushes a - b.
class SUB final : public FixedInstruction<0x61> {
public:
    void execute(Machine& machine) override;
};

// DIV: pops b, a; pushes a / b in 26.6.
class DIV final : public FixedInstruction<0x62> {
public:
    void execute(Machine& machine) override;
};

// MUL: pops b, a; pushes a * b in 26.6, that is the product divided by 64.
class MUL final : public FixedInstruction<0x63> {
public:
    void execute(Machine& machine) override;
};

// ABS: pops value; pushes its absolute value.
class ABS final : public FixedInstruction<0x64> {
public:
    void execute(Machine& machine) override;
};

// NEG: pops value; pushes its negation.
class NEG final : public FixedInstruction<0x65> {
public:
    void execute(Machine& machine) override;
};

// FLOOR: pops value; pushes it with the six fraction bits cleared.
class FLOOR final : public FixedInstruction<0x66> {
public:
    void execute(Machine& machine) override;
};

// CEILING: pops value; pushes value + 63 with the six fraction bits cleared.
class CEILING final : public FixedInstruction<0x67> {
public:
    void execute(Machine& machine) override;
};

// MAX: pops two values; pushes the larger.
class MAX final : public FixedInstruction<0x8B> {
public:
    void execute(Machine& machine) override;
};

// MIN: pops two values; pushes the smaller.
class MIN final : public FixedInstruction<0x8C> {
public:
    void execute(Machine& machine) override;
};

// ROUND[ab]: round a distance of the given type (0 grey, 1 black, 2 white).
// Pops value; pushes it rounded.
class ROUND final : public Instruction {
public:
    explicit ROUND(std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};

// NROUND[ab]: compensate a distance of the given type without rounding it.
// Pops value; pushes the result.
class NROUND final : public Instruction {
public:
    explicit NROUND(std::uint8_t distanceType);
    void execute(Machine& machine) override;
    util::String describe() const override;
};
