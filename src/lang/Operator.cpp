/*
 * Maps operator codes to their source spelling, which the stream operator prints, and tells
 * comparisons from the rest.
 */
#include "lang/Operator.h"

#include <ostream>

const char* operatorText(Operator op) {
    switch (op) {
    case Operator::Multiply: return "*";
    case Operator::Divide: return "/";
    case Operator::Add: return "+";
    case Operator::Subtract: return "-";
    case Operator::Assign: return "=";
    case Operator::Equal: return "==";
    case Operator::NotEqual: return "!=";
    case Operator::Greater: return ">";
    case Operator::GreaterEqual: return ">=";
    case Operator::Less: return "<";
    case Operator::LessEqual: return "<=";
    case Operator::Or: return "||";
    case Operator::And: return "&&";
    }
    return "";
}

bool isComparison(Operator op) {
    // Relies on the comparisons having adjacent codes, 5 to 10: Assign (4) and Or (11) fall just
    // outside.
    return op >= Operator::Equal && op <= Operator::LessEqual;
}

std::ostream& operator<<(std::ostream& out, Operator op) { return out << operatorText(op); }
