#pragma once
// Compile-time evaluation of operators on known 32-bit values, bit for bit
// what the TrueType instructions compute at run time: "*" and "/" are the
// 26.6 MUL and DIV, everything wraps around to 32 bits.

#include <cstdint>
#include <optional>

#include "lang/Operator.h"

// a op b for every operator but "=". Empty when the compiler must leave the
// operation to run time: a division by zero, which has no value to fold to,
// and "=" or a code outside the table.
std::optional<std::int32_t> foldBinary(Operator op, std::int32_t a, std::int32_t b);

// Two's complement negation; the negation of -2147483648 is itself.
std::int32_t foldNegation(std::int32_t a);

// 1 for 0, else 0.
std::int32_t foldNot(std::int32_t a);
