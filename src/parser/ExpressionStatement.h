#pragma once
// An expression evaluated for its effect: an assignment or a call.

#include "parser/Statement.h"
#include "util/Ref.h"

class Expression;

class ExpressionStatement final : public Statement {
public:
    // Type-checks expression in scope: an expression whose check failed makes
    // the statement invalid, one without effect gets a warning.
    ExpressionStatement(Scope* scope, const Position& position, const Ref<Expression>& expression);
    ~ExpressionStatement() override;

    void print(std::ostream& out) const override;
    void check() override;
    // The expression's code, leaving nothing on the stack.
    void generateCode(CodeBlock& block) override;

    const Ref<Expression>& expression() const { return expression_; }

private:
    Ref<Expression> expression_;
};
