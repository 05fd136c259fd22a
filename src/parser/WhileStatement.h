#pragma once
// while (condition) body. The body is a block with a scope of its own.

#include "parser/Statement.h"
#include "util/Ref.h"

class Expression;

class WhileStatement final : public Statement {
public:
    // A condition whose check failed, or a void one (an error), makes the
    // statement invalid.
    WhileStatement(Scope* scope, const Position& position, const Ref<Expression>& condition,
                   const Ref<Statement>& body);
    ~WhileStatement() override;

    void print(std::ostream& out) const override;
    void assignStorage(int& counter) override;
    void check() override;
    bool dropUnreferenced() override;
    void generateCode(CodeBlock& block) override;

    const Ref<Expression>& condition() const { return condition_; }
    const Ref<Statement>& body() const { return body_; }

private:
    Ref<Expression> condition_;
    Ref<Statement> body_;
};
