#include "lang/ConstantArithmetic.h"

namespace {

// Reduces to 32 bits by wrap-around; the conversion of an out-of-range
// unsigned value to a signed one is modular since C++20.
std::int32_t wrap(std::uint64_t bits) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); }

std::uint32_t bitsOf(std::int32_t v) { return static_cast<std::uint32_t>(v); }

std::int32_t truth(bool b) { return b ? 1 : 0; }

}  // namespace

std::optional<std::int32_t> foldBinary(Operator op, std::int32_t a, std::int32_t b) {
    switch (op) {
    case Operator::Multiply: {
        // |a * b| < 2^62, so the 64-bit product cannot overflow; >> on a
        // negative value is arithmetic, i.e. rounds toward minus infinity.
        std::int64_t product = std::int64_t{a} * std::int64_t{b};
        return wrap(static_cast<std::uint64_t>(product >> 6));
    }
    case Operator::Divide: {
        if (b == 0) return std::nullopt;
        // |a * 64| <= 2^37, so neither the scaling nor the quotient (also for
        // a divisor of -1) leaves 64 bits.
        std::int64_t quotient = std::int64_t{a} * 64 / std::int64_t{b};
        return wrap(static_cast<std::uint64_t>(quotient));
    }
    case Operator::Add: return wrap(bitsOf(a) + bitsOf(b));
    case Operator::Subtract: return wrap(bitsOf(a) - bitsOf(b));
    case Operator::Equal: return truth(a == b);
    case Operator::NotEqual: return truth(a != b);
    case Operator::Greater: return truth(a > b);
    case Operator::GreaterEqual: return truth(a >= b);
    case Operator::Less: return truth(a < b);
    case Operator::LessEqual: return truth(a <= b);
    case Operator::Or: return truth(a != 0 || b != 0);
    case Operator::And: return truth(a != 0 && b != 0);
    case Operator::Assign: break;
    }
    return std::nullopt;
}

std::int32_t foldNegation(std::int32_t a) { return wrap(0u - bitsOf(a)); }

std::int32_t foldNot(std::int32_t a) { return truth(a == 0); }
