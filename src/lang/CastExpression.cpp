/*
 * Gives an expression another static type and passes everything else through to the operand.
 * checkType is the one place where the target type matters beyond printing; constants, code and
 * stores are those of the operand.
 */
#include "lang/CastExpression.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "lang/MadeAt.h"
#include "lang/TypeRules.h"

CastExpression::CastExpression(NameScope* scope, const Position& position, Type target,
                               const Ref<Expression>& operand)
    : Expression(scope, position), target_(target), operand_(operand) {
    includeOperand(operand_);
}

void CastExpression::print(std::ostream& out) const {
    out << target_ << '(';
    printOperand(out, operand_);
    out << ')';
}

bool CastExpression::isLValue() const { return operand_ && operand_->isLValue(); }

Type CastExpression::checkType(NameScope& scope) {
    Type operandType = operand_ ? operand_->checkType(scope) : Type::Unknown;
    CastTyping typing = castTyping(target_, operandType);
    // The two tests are independent, so a cast can get both messages, the one on the operand
    // first.
    if (typing.invalidOperand) {
        reportError("Error: expressions of type \"", operandType, "\" cannot be cast to another type.");
    }
    if (typing.invalidTarget) {
        reportError("Error: no expression can be cast to type \"", target_, "\".");
    }
    return typing.type;
}

bool CastExpression::isConstant() const { return operand_ && operand_->isConstant(); }

std::int32_t CastExpression::constantValue() const { return operand_ ? operand_->constantValue() : 0; }

void CastExpression::bindReferences() {
    if (operand_) operand_->bindReferences();
}

void CastExpression::generate(CodeBlock& block, bool wantResult) {
    const MadeAt here(block, position());
    // A constant operand becomes a single push, or no code at all when the result is unwanted.
    // Otherwise the operand is told whether its result is wanted and does any popping itself.
    if (isConstant()) {
        if (wantResult) block.pushConstant(constantValue());
    } else if (operand_) {
        operand_->generate(block, wantResult);
    }
}

// Casts may be nested: in int(uint(x)) = 3 each one hands the store inward until it reaches x.
void CastExpression::generateStore(CodeBlock& block, const Ref<Expression>& value, bool wantResult) {
    const MadeAt here(block, position());
    if (operand_) operand_->generateStore(block, value, wantResult);
}
