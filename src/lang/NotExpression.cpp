#include "lang/NotExpression.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/Instructions.h"
#include "lang/ConstantArithmetic.h"
#include "lang/TypeRules.h"

NotExpression::NotExpression(Scope* scope, const Position& position, const Ref<Expression>& operand)
    : Expression(scope, position), operand_(operand) {
    includeOperand(operand_);
}

void NotExpression::print(std::ostream& out) const {
    out << '!';
    printOperand(out, operand_);
}

Type NotExpression::checkType(Scope& scope) {
    Type operandType = operand_ ? operand_->checkType(scope) : Type::Unknown;
    Typing typing = notTyping(operandType);
    if (typing.isReported()) {
        std::ostream& out = startError();
        out << "Error: invalid type for \"!\" expression \"" << operandType << "\".";
        endMessage(out);
    }
    return typing.type;
}

bool NotExpression::isConstant() const { return operand_ && operand_->isConstant(); }

std::int32_t NotExpression::constantValue() const {
    return operand_ ? foldNot(operand_->constantValue()) : 0;
}

void NotExpression::bindReferences() {
    if (operand_) operand_->bindReferences();
}

void NotExpression::generate(CodeBlock& block, bool wantResult) {
    if (isConstant()) {
        if (wantResult) block.pushConstant(constantValue());
        return;
    }
    if (!operand_) return;
    operand_->generate(block, wantResult);
    if (wantResult) {
        block.append(makeRef<NOT>());
        block.stackEffect(1, 1);
    }
}
