#include "parser/ReturnStatement.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "codegen/PushValue.h"
#include "instructions/ControlInstructions.h"
#include "lang/Expression.h"
#include "lang/MadeAt.h"
#include "parser/Scope.h"

ReturnStatement::ReturnStatement(Scope* scope, const Position& position, const Ref<Expression>& value)
    : Statement(scope, position), value_(value) {
    if (!value_) return;
    Type type = value_->checkType(*scope);
    if (type == Type::Void) {
        reportAtNextToken(false, "Error: cannot return value of type \"void\".");
    }
    if (type == Type::Void || type == Type::Unknown) invalidate();
}

ReturnStatement::~ReturnStatement() = default;

void ReturnStatement::print(std::ostream& out) const {
    out << "return ";
    if (value_) value_->print(out);
    out << ';';
}

void ReturnStatement::check() {
    if (value_) value_->bindReferences();
}

// A marker that is never placed stands for the end of the block, just past
// the 0 that a function with a result pushes after its body.
void ReturnStatement::generateCode(CodeBlock& block) {
    const MadeAt here(block, position());
    if (value_) value_->generate(block, true);
    auto end = makeRef<CodeMarker>();
    auto label = makeRef<CodeMarker>();
    block.pushValue(makeRef<JumpDistancePushValue>(label, end, true, 1));
    block.append(makeRef<JMPR>());
    // The code after the jump is reached only by other jumps, which never
    // carry the returned value: it leaves the count with the distance, or
    // the next constant would be merged one slot past the end of the push
    // that the label starts.
    block.stackEffect(value_ ? 2 : 1, 0);
    block.placeLabel(label);
}
