/*
 * Supplies what sets unary minus apart from the shared unary node: its type check, the folding of
 * a constant and the NEG instruction, between which UnaryExpression::generate chooses.
 */
#include "lang/NegationExpression.h"

#include <ostream>

#include "instructions/Instructions.h"
#include "lang/ConstantArithmetic.h"
#include "lang/TypeRules.h"

NegationExpression::NegationExpression(NameScope* scope, const Position& position,
                                       const Ref<Expression>& operand)
    : UnaryExpression(scope, position, operand, '-') {}

Type NegationExpression::checkType(NameScope& scope) {
    // A null operand counts as Unknown, which negationTyping rejects, so it draws the error as
    // well.
    Type operandType = operand_ ? operand_->checkType(scope) : Type::Unknown;
    Typing typing = negationTyping(operandType);
    if (typing.isReported()) {
        reportError("Error: type \"", operandType, "\" cannot be negated, so \"", *this,
                    "\" is an invalid expression.");
    }
    return typing.type;
}

std::int32_t NegationExpression::fold(std::int32_t value) const { return foldNegation(value); }

Ref<Instruction> NegationExpression::makeInstruction() const { return makeRef<NEG>(); }
