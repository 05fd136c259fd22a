#pragma once
// if (condition) then-statement [else else-statement]. Both branches are
// blocks with scopes of their own.

#include "parser/Statement.h"
#include "util/Ref.h"

class Expression;

class IfStatement final : public Statement {
public:
    // elseStatement may be empty. A condition whose check failed, or a void
    // one (an error), makes the statement invalid.
    IfStatement(Scope* scope, const Position& position, const Ref<Expression>& condition,
                const Ref<Statement>& thenStatement, const Ref<Statement>& elseStatement);
    ~IfStatement() override;

    void print(std::ostream& out) const override;
    void assignStorage(int& counter) override;
    void check() override;
    bool dropUnreferenced() override;
    void generateCode(CodeBlock& block) override;

    const Ref<Expression>& condition() const { return condition_; }
    const Ref<Statement>& thenStatement() const { return then_; }
    // Empty without else.
    const Ref<Statement>& elseStatement() const { return else_; }

private:
    Ref<Expression> condition_;
    Ref<Statement> then_;
    Ref<Statement> else_;
};

// A condition of a control statement has a value: the check shared by if
// and while. keyword names the statement in the message.
bool checkCondition(Statement& statement, Expression& condition, Scope& scope, const char* keyword);
