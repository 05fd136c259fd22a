#pragma once
// Leaves the function: jumps to the end of its code, with the value, if any,
// on the stack. The value's type is not compared with the function's.

#include "parser/Statement.h"
#include "util/Ref.h"

class Expression;

class ReturnStatement final : public Statement {
public:
    // value may be empty. A void value is an error; a value whose check
    // failed makes the statement invalid without a further message.
    ReturnStatement(Scope* scope, const Position& position, const Ref<Expression>& value);
    ~ReturnStatement() override;

    void print(std::ostream& out) const override;
    void check() override;
    void generateCode(CodeBlock& block) override;

    const Ref<Expression>& value() const { return value_; }

private:
    Ref<Expression> value_;
};
