/*
 * Types, folds and generates code for operations with two operands, with assignment on a path of
 * its own. checkType asks both operands for their types and then applies the rules of the
 * operator. generate hands an assignment to the left operand as a store, pushes a single number
 * when isConstant holds, and otherwise emits both operands followed by one instruction. An operand
 * may be empty: checkType then counts its type as Unknown, and isConstant is false.
 */
#include "lang/BinaryExpression.h"

#include <optional>
#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/Instructions.h"
#include "lang/ConstantArithmetic.h"
#include "lang/MadeAt.h"
#include "lang/TypeRules.h"
#include "util/Flags.h"

namespace {

// Assignment has no instruction of its own and gives an empty reference. generate turns it into a
// store and returns before asking here, so that empty reference is never appended.
Ref<Instruction> instructionFor(Operator op) {
    switch (op) {
    case Operator::Multiply: return makeRef<MUL>();
    case Operator::Divide: return makeRef<DIV>();
    case Operator::Add: return makeRef<ADD>();
    case Operator::Subtract: return makeRef<SUB>();
    case Operator::Equal: return makeRef<EQ>();
    case Operator::NotEqual: return makeRef<NEQ>();
    case Operator::Greater: return makeRef<GT>();
    case Operator::GreaterEqual: return makeRef<GTEQ>();
    case Operator::Less: return makeRef<LT>();
    case Operator::LessEqual: return makeRef<LTEQ>();
    case Operator::Or: return makeRef<OR>();
    case Operator::And: return makeRef<AND>();
    case Operator::Assign: break;
    }
    return {};
}

// Operators whose operands may be generated in either order without changing
// the result.
bool isCommutative(Operator op) {
    switch (op) {
    case Operator::Multiply:
    case Operator::Add:
    case Operator::Equal:
    case Operator::NotEqual:
    case Operator::Or:
    case Operator::And:
        return true;
    default:
        return false;
    }
}

}  // namespace

BinaryExpression::BinaryExpression(NameScope* scope, const Position& position, const Ref<Expression>& left,
                                   const Ref<Expression>& right, Operator op)
    : Expression(scope, position), left_(left), right_(right), op_(op) {
    includeOperand(left_);
    includeOperand(right_);
}

void BinaryExpression::print(std::ostream& out) const {
    out << '(';
    printOperand(out, left_);
    out << ' ' << op_ << ' ';
    printOperand(out, right_);
    out << ')';
}

bool BinaryExpression::hasSideEffect() const { return op_ == Operator::Assign; }

Type BinaryExpression::checkType(NameScope& scope) {
    // Both sides are checked before the operator's rules apply, so errors inside the right operand
    // are reported even when the left one has some too.
    Type left = left_ ? left_->checkType(scope) : Type::Unknown;
    Type right = right_ ? right_->checkType(scope) : Type::Unknown;
    // An assignment also depends on whether the left side can be stored to, which its type alone
    // does not tell.
    Typing typing = op_ == Operator::Assign
                        ? assignmentTyping(left, left_ && left_->isLValue(), right)
                        : binaryTyping(op_, left, right);
    if (typing.isReported()) report(typing.verdict, left, right);
    return typing.type;
}

void BinaryExpression::report(TypeVerdict verdict, Type left, Type right) const {
    switch (verdict) {
    case TypeVerdict::MixedSignedness:
        reportError("Error: left of \"", op_, "\" has type \"", left, "\", right has type \"", right,
                    "\". Try using a type cast to int or uint.");
        return;
    case TypeVerdict::VoidAssignment:
        reportError("Error: no variable can be assigned a \"void\" value.");
        return;
    case TypeVerdict::NotAnLValue:
        reportError("Error: left of \"=\" should be an l-value.");
        return;
    case TypeVerdict::IncompatibleAssignment:
        reportError("Error: incompatiable types: left of \"=\" has \"", left, "\" type, right has \"", right,
                    "\".");
        return;
    default:
        reportError("Error: operator \"", op_, "\" does not take a left side of type \"", left,
                    "\" and a right side of type \"", right, "\".");
        return;
    }
}

bool BinaryExpression::isConstant() const {
    if (op_ == Operator::Assign || !left_ || !right_) return false;
    // Both tests come before the right value is read below, because constantValue means something
    // only for an expression that is constant.
    if (!left_->isConstant() || !right_->isConstant()) return false;
    return op_ != Operator::Divide || right_->constantValue() != 0;
}

// Ask isConstant first: 0 is also the answer when there is nothing to fold. For 1.5p * 2p the
// operands are 96 and 128, and 12288 >> 6 gives 192, which is 3.0 in 26.6.
std::int32_t BinaryExpression::constantValue() const {
    if (!left_ || !right_) return 0;
    return foldBinary(op_, left_->constantValue(), right_->constantValue()).value_or(0);
}

void BinaryExpression::bindReferences() {
    if (left_) left_->bindReferences();
    if (right_) right_->bindReferences();
}

void BinaryExpression::generate(CodeBlock& block, bool wantResult) {
    const MadeAt here(block, position());
    if (op_ == Operator::Assign) {
        // The right operand is passed on without being generated here, so the left one decides
        // where its code goes relative to the store.
        if (left_) left_->generateStore(block, right_, wantResult);
        return;
    }
    if (isConstant()) {
        if (wantResult) block.pushConstant(constantValue());
        return;
    }
    if (!left_ || !right_) return;
    generateOperands(block);
    block.append(instructionFor(op_));
    block.stackEffect(2, 1);
    // The operands have been generated even for an unwanted result, since they may contain calls
    // or assignments; only the value left on the stack is dropped.
    if (!wantResult) {
        block.append(makeRef<POP>());
        block.stackEffect(1, 0);
    }
}

// A constant right operand of a commutative operator goes first under the
// optimise flag, so that it can join a push made before the left operand's
// code.
void BinaryExpression::generateOperands(CodeBlock& block) {
    // With the flag set, x + 2 emits 2 and then x. x - 2 keeps its order, because SUB needs the
    // left operand below the right one.
    bool swap = util::optimiseFlag && isCommutative(op_) && !left_->isConstant() && right_->isConstant();
    const Ref<Expression>& first = swap ? right_ : left_;
    const Ref<Expression>& second = swap ? left_ : right_;
    first->generate(block, true);
    second->generate(block, true);
}
