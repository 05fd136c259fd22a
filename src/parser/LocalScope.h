#pragma once
// The scope of a function body (its parameters and top-level locals) or of a
// nested statement. Functions cannot be defined here.

#include "parser/Scope.h"

class CodeBlock;

class LocalScope : public Scope {
public:
    // parent is the enclosing scope, whose source file gets the messages.
    explicit LocalScope(Scope& parent);
    // The scope of a body read apart: its messages go to source.
    LocalScope(Scope& parent, SourceFile& source);

    // Refused: a function inside a body usually means a "}" is missing.
    void defineFunction(const Ref<FunctionDeclaration>& function) override;

    // The check once the function is reachable: every variable, then every
    // statement, in order.
    virtual void check();
    // Every variable, then every statement, in order.
    virtual void generateCode(CodeBlock& block);
};
