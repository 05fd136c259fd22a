/*
 * Resolves a name to its declaration in checkType and passes later questions of constancy, value,
 * reading and writing on to that declaration. Until a check has found one, the node is not
 * constant, has the value 0 and generates no code, so checkType has to come first.
 */
#include "lang/VariableExpression.h"

#include <ostream>

#include "lang/MadeAt.h"

VariableExpression::VariableExpression(NameScope* scope, const Position& position, const util::String& name)
    : Expression(scope, position), name_(name) {}

VariableExpression::~VariableExpression() = default;

void VariableExpression::print(std::ostream& out) const { out << name_; }

bool VariableExpression::isLValue() const { return !declaration_ || declaration_->isNotConst(); }

Type VariableExpression::checkType(NameScope& scope) {
    // A failed lookup also clears what an earlier check had found.
    declaration_ = scope.lookUpVariable(name_);
    if (!declaration_) {
        reportError("Error: undeclared variable name \"", name_, "\".");
        if (writtenAsCast_) reportNote("casts are written \"", name_, "(x)\", not \"(", name_, ")x\".");
        return Type::Unknown;
    }
    // Settles the constant's value now, while its own initial value's
    // constants are all settled, so that no later evaluation recurses down a
    // chain of constants.
    if (declaration_->isConst()) declaration_->constantValue();
    return declaration_->type();
}

bool VariableExpression::isConstant() const { return declaration_ && declaration_->isConst(); }

std::int32_t VariableExpression::constantValue() const {
    return declaration_ ? declaration_->constantValue() : 0;
}

void VariableExpression::bindReferences() {
    if (!declaration_) return;
    if (activeUseRecorder)
        activeUseRecorder->usesVariable(declaration_);
    else
        declaration_->markUsed(false, 0);
}

void VariableExpression::generate(CodeBlock& block, bool wantResult) {
    const MadeAt here(block, position());
    // Named constants take this path too; nothing is folded here.
    if (wantResult && declaration_) declaration_->generateRead(block);
}

void VariableExpression::generateStore(CodeBlock& block, const Ref<Expression>& value, bool wantResult) {
    const MadeAt here(block, position());
    // The value is handed over as an expression, not yet generated here, so without a declaration
    // its code is not appended either.
    if (declaration_) declaration_->generateWrite(block, value, wantResult);
}
