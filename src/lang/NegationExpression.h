#pragma once
// Unary minus: the two's complement negation of int, uint and fixed values.

#include "lang/Expression.h"

class NegationExpression : public Expression {
public:
    NegationExpression(Scope* scope, const Position& position, const Ref<Expression>& operand);

    void print(std::ostream& out) const override;
    Type checkType(Scope& scope) override;
    bool isConstant() const override;
    std::int32_t constantValue() const override;
    void bindReferences() override;
    void generate(CodeBlock& block, bool wantResult) override;

    const Ref<Expression>& operand() const { return operand_; }

private:
    Ref<Expression> operand_;
};
