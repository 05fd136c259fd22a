/*
 * Checks compile-time folding of operators on raw 32-bit values, where fixed-point numbers carry
 * six fraction bits. A table drives the binary folds and compares each result bit for bit,
 * including those that wrap at 32 bits. Separate tests cover operand and operator combinations
 * that yield no value, and the unary folds, which return a plain integer.
 */
#include "lang/ConstantArithmetic.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Scales by 64, so fx(1.5) is 96; the cast drops any remaining fraction toward zero.
constexpr std::int32_t fx(double v) { return static_cast<std::int32_t>(v * 64); }

struct FoldCase {
    Operator op;
    std::int32_t a, b, value;
};

TEST(ConstantArithmetic, BinaryOperations) {
    // Multiply divides the product by 64 and Divide scales the left side up first: 96 * 128 / 64 =
    // 192, and 64 * 64 / 192 = 21 with the rest dropped. Comparisons and logical operators give
    // exactly 1 or 0, so Or of 0 and 7 is 1, not 7.
    const FoldCase cases[] = {
        {Operator::Multiply, fx(1.5), fx(2.0), fx(3.0)},
        {Operator::Multiply, fx(-1.0), fx(2.0), fx(-2.0)},
        {Operator::Multiply, fx(1000.0), fx(1000.0), 64000000},  // product needs 64 bits
        {Operator::Multiply, -1, 1, -1},                          // rounds toward minus infinity
        {Operator::Multiply, INT_MIN, INT_MIN, 0},                // 2^56 wrapped to 32 bits
        {Operator::Divide, fx(3.0), fx(2.0), fx(1.5)},
        {Operator::Divide, fx(1.0), fx(3.0), 21},
        {Operator::Divide, -fx(1.0), fx(3.0), -21},  // truncates toward zero
        {Operator::Divide, INT_MIN, -1, 0},          // -2^31 * 64 / -1 = 2^37, wrapped
        {Operator::Divide, INT_MIN, -64, INT_MIN},   // 2^31 wraps to -2^31
        {Operator::Add, INT_MAX, 1, INT_MIN},
        {Operator::Add, 2, 3, 5},
        {Operator::Subtract, INT_MIN, 1, INT_MAX},
        {Operator::Subtract, 1, 3, -2},
        {Operator::Equal, 4, 4, 1},
        {Operator::Equal, 4, 5, 0},
        {Operator::NotEqual, 4, 5, 1},
        {Operator::Less, -1, 0, 1},   // signed even for values read as uint
        {Operator::Greater, -1, 0, 0},
        {Operator::GreaterEqual, 3, 3, 1},
        {Operator::LessEqual, 4, 3, 0},
        {Operator::Or, 0, 7, 1},
        {Operator::Or, 0, 0, 0},
        {Operator::Or, 2, 0, 1},
        {Operator::And, 2, 3, 1},
        {Operator::And, 0, 3, 0},
        {Operator::And, 3, 0, 0},
    };
    for (const FoldCase& c : cases) {
        std::optional<std::int32_t> v = foldBinary(c.op, c.a, c.b);
        // An empty optional ends the test here, before the dereference below.
        ASSERT_TRUE(v.has_value()) << c.a << ' ' << c.op << ' ' << c.b;
        EXPECT_EQ(*v, c.value) << c.a << ' ' << c.op << ' ' << c.b;
    }
}

TEST(ConstantArithmetic, LeavesUnfoldableOperationsToRunTime) {
    EXPECT_FALSE(foldBinary(Operator::Divide, fx(1.0), 0).has_value());
    EXPECT_FALSE(foldBinary(Operator::Divide, 0, 0).has_value());
    EXPECT_FALSE(foldBinary(Operator::Assign, 1, 2).has_value());
    // 13 is one past the last operator code, so no operator matches.
    EXPECT_FALSE(foldBinary(static_cast<Operator>(13), 1, 2).has_value());
}

TEST(ConstantArithmetic, Unary) {
    EXPECT_EQ(foldNegation(5), -5);
    EXPECT_EQ(foldNegation(-fx(1.5)), fx(1.5));
    // 2^31 does not fit in 32 bits, so the negation wraps back to INT_MIN.
    EXPECT_EQ(foldNegation(INT_MIN), INT_MIN);
    EXPECT_EQ(foldNot(0), 1);
    EXPECT_EQ(foldNot(2), 0);
    EXPECT_EQ(foldNot(INT_MIN), 0);
}

}  // namespace
