/*
 * Checks a body and generates its code by going through the variables before the statements, so
 * initial values are in place when the first statement runs. Messages go to the parent's source
 * file unless another is given.
 */
#include "parser/LocalScope.h"

#include <ostream>

#include "parser/FunctionDeclaration.h"
#include "parser/VariableDefinition.h"
#include "source/SourceFile.h"

LocalScope::LocalScope(Scope& parent) : Scope(parent.source(), &parent) {}

LocalScope::LocalScope(Scope& parent, SourceFile& source) : Scope(&source, &parent) {}

void LocalScope::defineFunction(const Ref<FunctionDeclaration>& function) {
    // The definition is reported and marked invalid instead of being added to this scope.
    source()->messageAtNextToken(false, "Error: function definition found inside function body. "
                                        "Maybe you put in too few \"}\"s?");
    function->invalidate();
}

void LocalScope::check() {
    variables_.forEach([](const Ref<VariableDefinition>& variable) { variable->check(); });
    for (const Ref<Statement>& statement : statements_) statement->check();
}

void LocalScope::generateCode(CodeBlock& block) {
    variables_.forEach([&](const Ref<VariableDefinition>& variable) { variable->generateCode(block); });
    for (const Ref<Statement>& statement : statements_) statement->generateCode(block);
}
