#pragma once
// Logical not: 1 for a zero operand, else 0; the operand may be of any value type.

#include "lang/UnaryExpression.h"

class NotExpression : public UnaryExpression {
public:
    NotExpression(NameScope* scope, const Position& position, const Ref<Expression>& operand);

    Type checkType(NameScope& scope) override;

private:
    std::int32_t fold(std::int32_t value) const override;
    Ref<Instruction> makeInstruction() const override;
};
