/*
 * Pins the typing rules for operators, assignments and casts, along with the texts that types and
 * operators print as. A typing pairs a result type with a verdict, and the two are checked
 * separately because an expression can be faulty and still have a usable type. Unknown operands
 * mostly get a silent verdict in the binary rules, while the unary rules report them. The printed
 * texts also label failed rows, so a broken stream operator makes those labels misleading too.
 */
#include "lang/TypeRules.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using enum Type;
using V = TypeVerdict;

TEST(TypeNames, PrintAndUnknownCodes) {
    std::ostringstream out;
    // Unknown has a code of its own but prints the same text as 6 and 255, which name no type.
    out << Void << ' ' << Int << ' ' << UInt << ' ' << Fixed << ' ' << Bool << ' ' << Unknown << ' '
        << static_cast<Type>(6) << ' ' << static_cast<Type>(255);
    EXPECT_EQ(out.str(), "void int uint fixed bool <Unknown type> <Unknown type> <Unknown type>");
}

TEST(OperatorTexts, EveryCodeAndOutOfRange) {
    std::ostringstream out;
    // The expected string fixes the numeric order of the operators, 0 for "*" up to 12 for "&&".
    // Code 13 prints nothing, which leaves two spaces at the end.
    for (int code = 0; code <= 13; ++code) out << static_cast<Operator>(code) << ' ';
    EXPECT_EQ(out.str(), "* / + - = == != > >= < <= || &&  ");
}

// Lookup is exact and case-sensitive. The text printed for Unknown does not read back as a type,
// so printing and lookup are inverses only for the five real types.
TEST(TypeNames, FromSourceNames) {
    EXPECT_EQ(typeNamed("void"), Void);
    EXPECT_EQ(typeNamed("int"), Int);
    EXPECT_EQ(typeNamed("uint"), UInt);
    EXPECT_EQ(typeNamed("fixed"), Fixed);
    EXPECT_EQ(typeNamed("bool"), Bool);
    EXPECT_EQ(typeNamed("Int"), std::nullopt);
    EXPECT_EQ(typeNamed("<Unknown type>"), std::nullopt);
    EXPECT_EQ(typeNamed(""), std::nullopt);
}

// One row of the binary table: the operator and operand types, then the type and verdict expected
// from them.
struct BinaryCase {
    Operator op;
    Type left, right;
    Type result;
    TypeVerdict verdict;
};

class BinaryTyping : public testing::TestWithParam<BinaryCase> {};

// Runs once per row of the table below. Type and verdict are both expectations, so a row wrong in
// both reports both.
TEST_P(BinaryTyping, ResultAndVerdict) {
    const BinaryCase& c = GetParam();
    Typing t = binaryTyping(c.op, c.left, c.right);
    EXPECT_EQ(t.type, c.result) << c.op << ' ' << c.left << ' ' << c.right;
    EXPECT_EQ(t.verdict, c.verdict) << c.op << ' ' << c.left << ' ' << c.right;
}

// Rows are numbered by position in the generated test names, so inserting one shifts the names of
// those after it. For arithmetic an unknown operand outweighs a wrong one: Unknown * Int is
// silent, though Int * Int is invalid. Comparisons test for equal types first, so Unknown <
// Unknown is valid, whereas Unknown + Unknown is silent.
INSTANTIATE_TEST_SUITE_P(
    Table, BinaryTyping,
    testing::Values(
        // "*" and "/" exist for fixed only.
        BinaryCase{Operator::Multiply, Fixed, Fixed, Fixed, V::Valid},
        BinaryCase{Operator::Divide, Fixed, Fixed, Fixed, V::Valid},
        BinaryCase{Operator::Multiply, Int, Int, Unknown, V::InvalidOperands},
        BinaryCase{Operator::Divide, UInt, UInt, Unknown, V::InvalidOperands},
        BinaryCase{Operator::Multiply, Fixed, Int, Unknown, V::InvalidOperands},
        BinaryCase{Operator::Multiply, Unknown, Int, Unknown, V::Silent},
        BinaryCase{Operator::Divide, Fixed, Unknown, Unknown, V::Silent},
        // "+" and "-".
        BinaryCase{Operator::Add, UInt, UInt, UInt, V::Valid},
        BinaryCase{Operator::Subtract, UInt, UInt, UInt, V::Valid},
        BinaryCase{Operator::Add, Int, Int, Int, V::Valid},
        BinaryCase{Operator::Add, Int, UInt, Int, V::Valid},
        BinaryCase{Operator::Subtract, UInt, Int, Int, V::Valid},
        BinaryCase{Operator::Subtract, Fixed, Fixed, Fixed, V::Valid},
        BinaryCase{Operator::Add, Fixed, Int, Unknown, V::InvalidOperands},
        BinaryCase{Operator::Add, Bool, Bool, Unknown, V::InvalidOperands},
        BinaryCase{Operator::Subtract, Void, Void, Unknown, V::InvalidOperands},
        BinaryCase{Operator::Add, Unknown, Unknown, Unknown, V::Silent},
        BinaryCase{Operator::Subtract, Int, Unknown, Unknown, V::Silent},
        // Comparisons: equal types of any kind, the cast hint for int/uint.
        BinaryCase{Operator::Equal, Bool, Bool, Bool, V::Valid},
        BinaryCase{Operator::NotEqual, Void, Void, Bool, V::Valid},
        BinaryCase{Operator::Less, Unknown, Unknown, Bool, V::Valid},
        BinaryCase{Operator::GreaterEqual, Fixed, Fixed, Bool, V::Valid},
        BinaryCase{Operator::Less, Int, UInt, Bool, V::MixedSignedness},
        BinaryCase{Operator::Greater, UInt, Int, Bool, V::MixedSignedness},
        BinaryCase{Operator::Equal, Fixed, Int, Bool, V::InvalidOperands},
        BinaryCase{Operator::LessEqual, Bool, Int, Bool, V::InvalidOperands},
        BinaryCase{Operator::Equal, Unknown, Int, Bool, V::Silent},
        BinaryCase{Operator::NotEqual, UInt, Unknown, Bool, V::Silent},
        // Logical operators: bool only, the result is bool regardless.
        BinaryCase{Operator::Or, Bool, Bool, Bool, V::Valid},
        BinaryCase{Operator::And, Bool, Bool, Bool, V::Valid},
        BinaryCase{Operator::And, Int, Bool, Bool, V::InvalidOperands},
        BinaryCase{Operator::Or, Bool, Unknown, Bool, V::Silent},
        // A code outside the table is never reported: it has no text.
        BinaryCase{static_cast<Operator>(13), Int, Int, Unknown, V::Silent}));

// The l-value flag is an input beside the types, since a type alone cannot tell whether the left
// side can be stored to.
struct AssignmentCase {
    Type left;
    bool lvalue;
    Type right;
    Type result;
    TypeVerdict verdict;
};

// Only the first failing check gives the verdict: a void left side, then a missing l-value, then
// the types. With Int and Fixed and no l-value the verdict is NotAnLValue, not
// IncompatibleAssignment. If just one side is unknown, the result is the known side's type; on a
// mismatch it is the right side's.
TEST(AssignmentTyping, CheckedInOrder) {
    const AssignmentCase cases[] = {
        {Void, true, Int, Void, V::VoidAssignment},
        {Void, false, Void, Void, V::VoidAssignment},  // void wins over the l-value check
        {Int, false, Int, Int, V::NotAnLValue},
        {Int, false, Fixed, Fixed, V::NotAnLValue},     // the result is the right side's
        {Unknown, false, Bool, Bool, V::NotAnLValue},   // reported even with an unknown left
        {Fixed, true, Fixed, Fixed, V::Valid},
        {Unknown, true, Unknown, Unknown, V::Valid},
        {Unknown, true, UInt, UInt, V::Silent},
        {Int, true, Unknown, Int, V::Silent},
        {Int, true, UInt, UInt, V::IncompatibleAssignment},
        {Bool, true, Fixed, Fixed, V::IncompatibleAssignment},
    };
    for (const AssignmentCase& c : cases) {
        Typing t = assignmentTyping(c.left, c.lvalue, c.right);
        EXPECT_EQ(t.type, c.result) << c.left << ' ' << c.lvalue << ' ' << c.right;
        EXPECT_EQ(t.verdict, c.verdict) << c.left << ' ' << c.lvalue << ' ' << c.right;
    }
    // The binary entry point has no l-value argument. Getting the type mismatch here shows that it
    // treats the left side as assignable, because NotAnLValue would otherwise come first.
    EXPECT_EQ(binaryTyping(Operator::Assign, Int, UInt).verdict, V::IncompatibleAssignment);
}

// Negating a UInt gives Int, so the result can be signed where the operand was not. Logical not
// takes numbers as well as Bool, unlike the binary logical operators, which reject Int.
TEST(UnaryTyping, NegationAndNot) {
    struct Case {
        Type operand;
        Type negated;
        Type notted;
    };
    const Case cases[] = {
        {Int, Int, Bool},       {UInt, Int, Bool},          {Fixed, Fixed, Bool},
        {Bool, Unknown, Bool},  {Void, Unknown, Unknown},   {Unknown, Unknown, Unknown},
    };
    for (const Case& c : cases) {
        Typing n = negationTyping(c.operand);
        Typing x = notTyping(c.operand);
        EXPECT_EQ(n.type, c.negated) << c.operand;
        // In this table an Unknown result and a reported fault go together, so the expected type
        // also tells whether a report is due.
        EXPECT_EQ(x.type, c.notted) << c.operand;
        // Unlike the binary rules, an unknown operand is reported.
        EXPECT_EQ(n.isReported(), c.negated == Unknown) << c.operand;
        EXPECT_EQ(x.isReported(), c.notted == Unknown) << c.operand;
    }
}

// Operand and target are judged independently, each with its own flag, so one cast can raise both,
// as Void(Void) does. The result depends on the target alone: it stands even when the operand is
// void, and becomes Unknown only when the target itself is void.
TEST(CastTyping, OperandAndTargetChecks) {
    struct Case {
        Type target, operand, result;
        bool invalidOperand, invalidTarget;
    };
    const Case cases[] = {
        {Int, Fixed, Int, false, false},     {UInt, Int, UInt, false, false},
        {Fixed, Int, Fixed, false, false},   {Bool, Int, Bool, false, false},
        {Int, Unknown, Int, false, false},   // unknown operand: silently accepted
        {Int, Void, Int, true, false},       // reported, but the target still stands
        {Void, Int, Unknown, false, true},   {Void, Void, Unknown, true, true},
    };
    for (const Case& c : cases) {
        CastTyping t = castTyping(c.target, c.operand);
        EXPECT_EQ(t.type, c.result) << c.target << '(' << c.operand << ')';
        EXPECT_EQ(t.invalidOperand, c.invalidOperand) << c.target << '(' << c.operand << ')';
        EXPECT_EQ(t.invalidTarget, c.invalidTarget) << c.target << '(' << c.operand << ')';
    }
}

}  // namespace
