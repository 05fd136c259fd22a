#pragma once
// A value known from the source text: a number or true/false.

#include "lang/Expression.h"

class ConstantExpression : public Expression {
public:
    ConstantExpression(NameScope* scope, const Position& position, Type type, std::int32_t value)
        : Expression(scope, position), type_(type), value_(value) {}

    // bool as true/false, fixed as its value with a "p" (1.5p), int in signed
    // decimal, anything else in unsigned decimal with a "u".
    void print(std::ostream& out) const override;
    Type checkType(NameScope& scope) override;
    bool isConstant() const override;
    std::int32_t constantValue() const override;
    void generate(CodeBlock& block, bool wantResult) override;

    Type type() const { return type_; }

private:
    Type type_;
    std::int32_t value_;
};
