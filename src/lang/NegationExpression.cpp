#include "lang/NegationExpression.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/Instructions.h"
#include "lang/ConstantArithmetic.h"
#include "lang/TypeRules.h"

NegationExpression::NegationExpression(Scope* scope, const Position& position, const Ref<Expression>& operand)
    : Expression(scope, position), operand_(operand) {
    includeOperand(operand_);
}

void NegationExpression::print(std::ostream& out) const {
    out << '-';
    printOperand(out, operand_);
}

Type NegationExpression::checkType(Scope& scope) {
    Type operandType = operand_ ? operand_->checkType(scope) : Type::Unknown;
    Typing typing = negationTyping(operandType);
    if (typing.isReported()) {
        std::ostream& out = startError();
        out << "Error: type \"" << operandType << "\" cannot be negated, so \"" << *this
            << "\" is an invalid expression.";
        endMessage(out);
    }
    return typing.type;
}

bool NegationExpression::isConstant() const { return operand_ && operand_->isConstant(); }

std::int32_t NegationExpression::constantValue() const {
    return operand_ ? foldNegation(operand_->constantValue()) : 0;
}

void NegationExpression::bindReferences() {
    if (operand_) operand_->bindReferences();
}

void NegationExpression::generate(CodeBlock& block, bool wantResult) {
    if (isConstant()) {
        if (wantResult) block.pushConstant(constantValue());
        return;
    }
    if (!operand_) return;
    operand_->generate(block, wantResult);
    if (wantResult) {
        block.append(makeRef<NEG>());
        block.stackEffect(1, 1);
    }
}
