#pragma once
// type(expression): changes the static type only; the 32 bits stay as they
// are, so int(1.5) is 96 and a cast generates no instruction of its own.

#include "lang/Expression.h"

class CastExpression final : public Expression {
public:
    CastExpression(NameScope* scope, const Position& position, Type target, const Ref<Expression>& operand);

    void print(std::ostream& out) const override;
    // int(x) = 3 assigns to x.
    bool isLValue() const override;
    Type checkType(NameScope& scope) override;
    bool isConstant() const override;
    std::int32_t constantValue() const override;
    void bindReferences() override;
    void generate(CodeBlock& block, bool wantResult) override;
    void generateStore(CodeBlock& block, const Ref<Expression>& value, bool wantResult) override;

    Type target() const { return target_; }
    const Ref<Expression>& operand() const { return operand_; }

private:
    Type target_;
    Ref<Expression> operand_;
};
