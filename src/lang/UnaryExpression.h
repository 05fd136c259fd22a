#pragma once
// The shape that negation and logical not share: a sign printed before one
// operand, folded when the operand is constant, otherwise the operand's code
// followed by one instruction that replaces the value on top of the stack.

#include "lang/Expression.h"

class Instruction;

class UnaryExpression : public Expression {
public:
    void print(std::ostream& out) const override;
    bool isConstant() const override;
    std::int32_t constantValue() const override;
    void bindReferences() override;
    void generate(CodeBlock& block, bool wantResult) override;

    const Ref<Expression>& operand() const { return operand_; }

protected:
    UnaryExpression(NameScope* scope, const Position& position, const Ref<Expression>& operand, char sign);

    // The compile-time value for a constant operand.
    virtual std::int32_t fold(std::int32_t value) const = 0;
    // The instruction computing the same at run time.
    virtual Ref<Instruction> makeInstruction() const = 0;

    Ref<Expression> operand_;

private:
    char sign_;
};
