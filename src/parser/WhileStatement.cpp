/*
 * Builds a while loop from its condition and body and compiles it to relative jumps. Construction
 * settles validity; check, storage assignment and code generation then reach the body through this
 * node.
 */
#include "parser/WhileStatement.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "codegen/PushValue.h"
#include "instructions/ControlInstructions.h"
#include "lang/Expression.h"
#include "lang/MadeAt.h"
#include "parser/IfStatement.h"

WhileStatement::WhileStatement(Scope* scope, const Position& position, const Ref<Expression>& condition,
                               const Ref<Statement>& body)
    : Statement(scope, position), condition_(condition), body_(body) {
    if (!checkCondition(*this, *condition_, *scope, "while")) invalidate();
}

WhileStatement::~WhileStatement() = default;

void WhileStatement::print(std::ostream& out) const {
    out << "while (";
    printOperand(out, condition_);
    out << ")\n";
    printStatement(out, *body_);
}

void WhileStatement::assignStorage(int& counter) { body_->assignStorage(counter); }

void WhileStatement::check() {
    condition_->bindReferences();
    body_->check();
}

bool WhileStatement::dropUnreferenced() {
    // The body's answer is ignored: the loop stays even when its body reports itself droppable.
    body_->dropUnreferenced();
    return false;
}

// The jump back counts from the JMPR's own byte, one before the end label:
// base 1 minus the loop's length lands on the loop's first byte.
void WhileStatement::generateCode(CodeBlock& block) {
    const MadeAt here(block, position());
    Ref<CodeMarker> top = block.placeLabel();
    auto body = makeRef<CodeMarker>();
    auto end = makeRef<CodeMarker>();
    // The distance is pushed before the condition because JROF expects the condition on top. It
    // counts from JROF's own byte, one before body: 10 bytes between the labels give 11.
    block.pushValue(makeRef<JumpDistancePushValue>(body, end, true, 1));
    condition_->generate(block, true);
    block.append(makeRef<JROF>());
    block.stackEffect(2, 0);
    block.placeLabel(body);
    body_->generateCode(block);
    // For 20 bytes from top to end this pushes 1 - 20 = -19.
    block.pushValue(makeRef<JumpDistancePushValue>(top, end, false, 1));
    block.append(makeRef<JMPR>());
    block.stackEffect(1, 0);
    block.placeLabel(end);
}
