#pragma once
// Logical not: 1 for a zero operand, else 0; the operand may be of any value type.

#include "lang/Expression.h"

class NotExpression : public Expression {
public:
    NotExpression(Scope* scope, const Position& position, const Ref<Expression>& operand);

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
