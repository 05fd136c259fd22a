#pragma once
// Codes of the binary operations. The unary "-" and "!" have no code: they
// are expression nodes of their own.

#include <cstdint>
#include <iosfwd>

enum class Operator : std::uint8_t {
    Multiply = 0,
    Divide = 1,
    Add = 2,
    Subtract = 3,
    Assign = 4,
    Equal = 5,
    NotEqual = 6,
    Greater = 7,
    GreaterEqual = 8,
    Less = 9,
    LessEqual = 10,
    Or = 11,
    And = 12,
};

// The source text of the operator; "" for a code outside 0..12.
const char* operatorText(Operator op);

bool isComparison(Operator op);

std::ostream& operator<<(std::ostream& out, Operator op);
