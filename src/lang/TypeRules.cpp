/*
 * Classifies operand types into a result type and a verdict, keeping no state and printing
 * nothing. binaryTyping picks the rule by operator and hands sums, comparisons and assignments to
 * helpers, while the unary and cast rules stand alone. A rejected comparison or logical operation
 * still yields bool, since its result does not depend on the operands; a rejected sum or product
 * yields Unknown.
 */
#include "lang/TypeRules.h"

namespace {

bool isInteger(Type t) { return t == Type::Int || t == Type::UInt; }

Typing valid(Type t) { return {t, TypeVerdict::Valid}; }

// The rejection of an operand pair, unreported when one side is unknown.
Typing invalid(Type result, Type left, Type right) {
    bool silent = left == Type::Unknown || right == Type::Unknown;
    return {result, silent ? TypeVerdict::Silent : TypeVerdict::InvalidOperands};
}

Typing additiveTyping(Type left, Type right) {
    // The result is uint only when both sides are: int + uint gives int, and fixed + int is
    // rejected.
    if (left == Type::UInt && right == Type::UInt) return valid(Type::UInt);
    if (isInteger(left) && isInteger(right)) return valid(Type::Int);
    if (left == Type::Fixed && right == Type::Fixed) return valid(Type::Fixed);
    return invalid(Type::Unknown, left, right);
}

Typing comparisonTyping(Type left, Type right) {
    // Two Unknown sides already match here, so they come out Valid rather than Silent; neither
    // verdict is reported.
    if (left == right) return valid(Type::Bool);
    if (isInteger(left) && isInteger(right)) return {Type::Bool, TypeVerdict::MixedSignedness};
    return invalid(Type::Bool, left, right);
}

}  // namespace

Typing binaryTyping(Operator op, Type left, Type right) {
    switch (op) {
    case Operator::Multiply:
    case Operator::Divide:
        if (left == Type::Fixed && right == Type::Fixed) return valid(Type::Fixed);
        return invalid(Type::Unknown, left, right);
    case Operator::Add:
    case Operator::Subtract:
        return additiveTyping(left, right);
    case Operator::Assign:
        return assignmentTyping(left, true, right);
    case Operator::Equal:
    case Operator::NotEqual:
    case Operator::Greater:
    case Operator::GreaterEqual:
    case Operator::Less:
    case Operator::LessEqual:
        return comparisonTyping(left, right);
    case Operator::Or:
    case Operator::And:
        if (left == Type::Bool && right == Type::Bool) return valid(Type::Bool);
        return invalid(Type::Bool, left, right);
    }
    // Not an operator the grammar builds; there is no text to report it with.
    return {Type::Unknown, TypeVerdict::Silent};
}

// The order of the tests decides the verdict. A void left side wins over everything, and a left
// side that cannot be stored to is reported even when a type is unknown. After that, one unknown
// side takes the type of the other, and int = fixed is rejected with the right side's type, fixed.
Typing assignmentTyping(Type left, bool leftIsLValue, Type right) {
    if (left == Type::Void) return {Type::Void, TypeVerdict::VoidAssignment};
    if (!leftIsLValue) return {right, TypeVerdict::NotAnLValue};
    if (left == right) return valid(left);
    if (left == Type::Unknown) return {right, TypeVerdict::Silent};
    if (right == Type::Unknown) return {left, TypeVerdict::Silent};
    return {right, TypeVerdict::IncompatibleAssignment};
}

Typing negationTyping(Type operand) {
    // Negating a uint gives int.
    if (isInteger(operand)) return valid(Type::Int);
    if (operand == Type::Fixed) return valid(Type::Fixed);
    return {Type::Unknown, TypeVerdict::InvalidOperands};
}

Typing notTyping(Type operand) {
    if (isInteger(operand) || operand == Type::Fixed || operand == Type::Bool) return valid(Type::Bool);
    return {Type::Unknown, TypeVerdict::InvalidOperands};
}

CastTyping castTyping(Type target, Type operand) {
    // The two flags are independent: void cast to int keeps int with only invalidOperand set,
    // while void cast to void sets both and gives Unknown.
    CastTyping result{target, operand == Type::Void, false};
    if (!isInteger(target) && target != Type::Fixed && target != Type::Bool) {
        result.type = Type::Unknown;
        result.invalidTarget = true;
    }
    return result;
}
