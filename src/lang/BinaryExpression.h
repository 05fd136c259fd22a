#pragma once
// A binary operation, assignment included.

#include "lang/Expression.h"
#include "lang/Operator.h"

enum class TypeVerdict : std::uint8_t;

class BinaryExpression final : public Expression {
public:
    BinaryExpression(NameScope* scope, const Position& position, const Ref<Expression>& left,
                     const Ref<Expression>& right, Operator op);

    void print(std::ostream& out) const override;
    bool hasSideEffect() const override;
    Type checkType(NameScope& scope) override;
    // Both operands constant and the operator not "=". A division by a
    // constant zero is not folded: it has no value, and is left to run time.
    bool isConstant() const override;
    std::int32_t constantValue() const override;
    void bindReferences() override;
    void generate(CodeBlock& block, bool wantResult) override;

    const Ref<Expression>& left() const { return left_; }
    const Ref<Expression>& right() const { return right_; }
    Operator op() const { return op_; }

private:
    void report(TypeVerdict verdict, Type left, Type right) const;
    void generateOperands(CodeBlock& block);

    Ref<Expression> left_;
    Ref<Expression> right_;
    Operator op_;
};
