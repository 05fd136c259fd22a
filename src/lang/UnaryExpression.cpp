/*
 * Folds a constant operand at compile time and otherwise runs the operand's code before the one
 * instruction of the derived node. An empty operand slot is tolerated throughout: the node then
 * counts as not constant, has the value 0 and generates nothing.
 */
#include "lang/UnaryExpression.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/Instruction.h"
#include "lang/MadeAt.h"

UnaryExpression::UnaryExpression(NameScope* scope, const Position& position, const Ref<Expression>& operand,
                                 char sign)
    : Expression(scope, position), operand_(operand), sign_(sign) {
    includeOperand(operand_);
}

void UnaryExpression::print(std::ostream& out) const {
    out << sign_;
    printOperand(out, operand_);
}

bool UnaryExpression::isConstant() const { return operand_ && operand_->isConstant(); }

std::int32_t UnaryExpression::constantValue() const {
    return operand_ ? fold(operand_->constantValue()) : 0;
}

void UnaryExpression::bindReferences() {
    if (operand_) operand_->bindReferences();
}

void UnaryExpression::generate(CodeBlock& block, bool wantResult) {
    const MadeAt here(block, position());
    if (isConstant()) {
        if (wantResult) block.pushConstant(constantValue());
        return;
    }
    if (!operand_) return;
    operand_->generate(block, wantResult);
    // An unwanted result leaves no operand value on the stack, so the instruction would have
    // nothing to work on.
    if (wantResult) {
        block.append(makeInstruction());
        block.stackEffect(1, 1);
    }
}
