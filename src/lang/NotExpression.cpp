/*
 * Gives the shared unary node the type check, constant folding and NOT instruction of "!"; fold
 * and makeInstruction serve UnaryExpression, which calls one or the other.
 */
#include "lang/NotExpression.h"

#include <ostream>

#include "instructions/Instructions.h"
#include "lang/ConstantArithmetic.h"
#include "lang/TypeRules.h"

NotExpression::NotExpression(NameScope* scope, const Position& position, const Ref<Expression>& operand)
    : UnaryExpression(scope, position, operand, '!') {}

Type NotExpression::checkType(NameScope& scope) {
    Type operandType = operand_ ? operand_->checkType(scope) : Type::Unknown;
    // Void and Unknown are rejected with an Unknown result, not bool.
    Typing typing = notTyping(operandType);
    if (typing.isReported()) {
        reportError("Error: invalid type for \"!\" expression \"", operandType, "\".");
    }
    return typing.type;
}

std::int32_t NotExpression::fold(std::int32_t value) const { return foldNot(value); }

Ref<Instruction> NotExpression::makeInstruction() const { return makeRef<NOT>(); }
