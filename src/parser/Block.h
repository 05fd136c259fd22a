#pragma once
// A braced block, or the body of an if, else or while: a scope of its own
// with its variables and statements.

#include "parser/LocalScope.h"
#include "parser/Statement.h"
#include "util/Ref.h"

class Block final : public Statement {
public:
    // parent is the scope the block stands in; scope its own.
    Block(Scope* parent, const Position& position, const Ref<LocalScope>& scope);
    ~Block() override;

    // "{", a line break, the scope's listing, "}".
    void print(std::ostream& out) const override;
    void assignStorage(int& counter) override;
    void check() override;
    // The block's own variables only; nested blocks are not looked into.
    bool dropUnreferenced() override;
    void generateCode(CodeBlock& block) override;

    const Ref<LocalScope>& localScope() const { return scope_; }

private:
    Ref<LocalScope> scope_;
};
