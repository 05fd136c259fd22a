#pragma once
// Unary minus: the two's complement negation of int, uint and fixed values.

#include "lang/UnaryExpression.h"

class NegationExpression : public UnaryExpression {
public:
    NegationExpression(NameScope* scope, const Position& position, const Ref<Expression>& operand);

    Type checkType(NameScope& scope) override;

private:
    std::int32_t fold(std::int32_t value) const override;
    Ref<Instruction> makeInstruction() const override;
};
