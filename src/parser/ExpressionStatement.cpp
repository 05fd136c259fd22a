/*
 * Runs an expression as a statement: construction type-checks it at once, while check() and
 * generateCode() later hand reference binding and code generation on to it.
 */
#include "parser/ExpressionStatement.h"

#include <ostream>

#include "lang/Expression.h"
#include "lang/MadeAt.h"
#include "parser/Scope.h"

ExpressionStatement::ExpressionStatement(Scope* scope, const Position& position,
                                         const Ref<Expression>& expression)
    : Statement(scope, position), expression_(expression) {
    if (expression_->checkType(*scope) == Type::Unknown) {
        // Returning here keeps an expression that failed its type check from also drawing the
        // side-effect warning.
        invalidate();
        return;
    }
    if (!expression_->hasSideEffect()) {
        report(true, "Expression with side effect expected.");
    }
}

ExpressionStatement::~ExpressionStatement() = default;

void ExpressionStatement::print(std::ostream& out) const {
    printOperand(out, expression_);
    out << ';';
}

void ExpressionStatement::check() { expression_->bindReferences(); }

void ExpressionStatement::generateCode(CodeBlock& block) {
    // A named local, so it lasts until generate() has returned.
    const MadeAt here(block, position());
    expression_->generate(block, false);
}
