/*
 * Checks an if statement and turns it into relative jumps. The constructor checks the condition's
 * type, check binds references later, and generateCode places the markers between which the jump
 * distances are measured.
 */
#include "parser/IfStatement.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "codegen/PushValue.h"
#include "instructions/ControlInstructions.h"
#include "lang/Expression.h"
#include "lang/MadeAt.h"
#include "parser/Scope.h"
#include "source/SourceReader.h"

// A void condition is reported here; an unknown type only answers false, without a message.
bool checkCondition(Statement& statement, Expression& condition, Scope& scope, const char* keyword) {
    Type type = condition.checkType(scope);
    if (type == Type::Void) {
        const Position& position = statement.position();
        position.reader->message(position, false, "Error: \"", keyword,
                                 "\" statement condition cannot have type \"void\".");
    }
    return type != Type::Void && type != Type::Unknown;
}

IfStatement::IfStatement(Scope* scope, const Position& position, const Ref<Expression>& condition,
                         const Ref<Statement>& thenStatement, const Ref<Statement>& elseStatement)
    : Statement(scope, position), condition_(condition), then_(thenStatement), else_(elseStatement) {
    if (!checkCondition(*this, *condition_, *scope, "if")) invalidate();
}

IfStatement::~IfStatement() = default;

void IfStatement::print(std::ostream& out) const {
    out << "if (";
    printOperand(out, condition_);
    out << ")\n";
    printStatement(out, *then_);
    if (!else_) return;
    out << "\nelse\n";
    printStatement(out, *else_);
}

void IfStatement::assignStorage(int& counter) {
    then_->assignStorage(counter);
    if (else_) else_->assignStorage(counter);
}

void IfStatement::check() {
    condition_->bindReferences();
    then_->check();
    if (else_) else_->check();
}

// The branches' answers are not passed on: the if itself never asks to be dropped.
bool IfStatement::dropUnreferenced() {
    then_->dropUnreferenced();
    if (else_) else_->dropUnreferenced();
    return false;
}

// Every distance counts from the jump's own byte, one before the label that
// follows it: hence base 1.
void IfStatement::generateCode(CodeBlock& block) {
    const MadeAt here(block, position());
    auto afterTest = makeRef<CodeMarker>();
    auto elsePart = makeRef<CodeMarker>();
    // JROF takes the condition from the top of the stack and the distance from under it, so the
    // distance is pushed first. With 5 bytes between the two markers it is 5 + 1 = 6.
    block.pushValue(makeRef<JumpDistancePushValue>(afterTest, elsePart, true, 1));
    condition_->generate(block, true);
    block.append(makeRef<JROF>());
    block.stackEffect(2, 0);
    block.placeLabel(afterTest);
    then_->generateCode(block);
    if (!else_) {
        // Without else one jump is enough: a false condition lands just past the then part.
        block.placeLabel(elsePart);
        return;
    }
    auto end = makeRef<CodeMarker>();
    // Reached only after the then part, to skip the else part. elsePart directly follows the JMPR,
    // so it is this distance's origin as well as the JROF's target.
    block.pushValue(makeRef<JumpDistancePushValue>(elsePart, end, true, 1));
    block.append(makeRef<JMPR>());
    block.stackEffect(1, 0);
    block.placeLabel(elsePart);
    else_->generateCode(block);
    block.placeLabel(end);
}
