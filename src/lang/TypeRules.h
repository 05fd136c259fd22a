#pragma once
// The typing tables of operators and casts. They only classify: the
// expression nodes turn a verdict into their own message.
//
// An operand of unknown type already had its error reported where it arose,
// so the binary rules stay silent about it; the unary rules do not (a "-" or
// "!" of a failed operand is reported once more, as the language always has).

#include "lang/Operator.h"
#include "lang/Type.h"

enum class TypeVerdict : std::uint8_t {
    Valid,
    Silent,                  // invalid, but an operand is unknown: nothing to report
    InvalidOperands,         // the operator does not take these operand types
    MixedSignedness,         // comparison of int with uint: the cast hint
    VoidAssignment,          // left of "=" is void
    NotAnLValue,             // left of "=" cannot be stored to
    IncompatibleAssignment,  // "=" between two different known types
};

// Result type and verdict; the result type stands even when the verdict is
// not Valid.
struct Typing {
    Type type;
    TypeVerdict verdict;

    bool isReported() const {
        return verdict != TypeVerdict::Valid && verdict != TypeVerdict::Silent;
    }
};

// Every operator but "=", which needs to know whether its left side is an
// l-value (given as Assign here, the left side counts as one).
Typing binaryTyping(Operator op, Type left, Type right);

Typing assignmentTyping(Type left, bool leftIsLValue, Type right);

// Unary minus: Valid or InvalidOperands.
Typing negationTyping(Type operand);

// Logical not: Valid or InvalidOperands.
Typing notTyping(Type operand);

// A cast can be wrong twice over: a void operand (checking goes on) and a
// target that is not a value type (the result is then unknown).
struct CastTyping {
    Type type;
    bool invalidOperand;
    bool invalidTarget;
};

CastTyping castTyping(Type target, Type operand);
