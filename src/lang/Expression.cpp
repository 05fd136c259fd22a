/*
 * Supplies the defaults a node inherits when it doesn't override them: no side effect, not
 * assignable, not constant, unknown type and no code. It also holds the helpers that the nodes
 * share for height, error positions and printing operands.
 */
#include "lang/Expression.h"

#include <algorithm>
#include <cassert>
#include <ostream>

#include "lang/Symbols.h"

void Expression::print(std::ostream& out) const { out << "<Unknown type>"; }

bool Expression::hasSideEffect() const { return false; }

bool Expression::isLValue() const { return false; }

Type Expression::checkType(NameScope&) { return Type::Unknown; }

bool Expression::isConstant() const { return false; }

std::int32_t Expression::constantValue() const { return 0; }

void Expression::bindReferences() {}

void Expression::generate(CodeBlock&, bool) {}

void Expression::generateStore(CodeBlock&, const Ref<Expression>&, bool) {}

void Expression::includeOperand(const Ref<Expression>& operand) {
    // For (a + b) * c with leaves of height 1, the sum gets 2 and the product max(2 + 1, 1 + 1) =
    // 3.
    if (operand) height_ = std::max(height_, operand->height() + 1);
}

// reportError and reportNote both come through here, so a node built without a source position
// must not report.
SourceReader& Expression::reader() const {
    assert(position_.reader && "an expression that reports needs the position of a source token");
    return *position_.reader;
}

std::ostream& operator<<(std::ostream& out, const Expression& expression) {
    expression.print(out);
    return out;
}

void printOperand(std::ostream& out, const Ref<Expression>& operand) {
    if (operand)
        operand->print(out);
    else
        out << "????";
}

// Null means ordinary binding. Each thread has its own pointer, so setting it affects only the
// trees bound on that thread.
thread_local constinit UseRecorder* activeUseRecorder = nullptr;
