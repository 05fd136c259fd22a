/*
 * Checks a definition's initial value against its type, hands out storage indices, and emits the
 * stack code that reads or writes the variable. Constants part ways with other variables
 * throughout: they keep their initial value, take no index, and a read pushes the folded number.
 * That number is cached on first request, which is why checkConstantInitialValue asks for it
 * early.
 */
#include "parser/VariableDefinition.h"

#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/Instructions.h"
#include "lang/Expression.h"
#include "parser/Scope.h"

namespace {

// Per thread: the threads that read bodies at once each count their own.
thread_local constinit std::uint64_t definitionsMade = 0;

}  // namespace

std::uint64_t VariableDefinition::madeSoFar() { return definitionsMade; }

VariableDefinition::VariableDefinition(Scope* scope, const Position& position, const util::String& name,
                                       Type type, const Ref<Expression>& initialValue, bool isConst)
    : Declaration(scope, position, name, type), initialValue_(isConst ? initialValue : Ref<Expression>()),
      const_(isConst) {
    // Counted ahead of the early returns, so definitions that turn out invalid or have no initial
    // value count too.
    ++definitionsMade;
    if (!initialValue || !scope) return;
    Type valueType = initialValue->checkType(*scope);
    if (valueType == type) return;
    // Comes before the Unknown test, so a value whose own check failed still makes the definition
    // invalid, just without a second message.
    invalidate();
    // An initial value whose check failed has been reported already.
    if (valueType == Type::Unknown) return;
    report(false, "Error: variable of type \"", type, "\" cannot be initialised to expression with type \"",
           valueType, "\".");
}

void VariableDefinition::print(std::ostream& out) const {
    if (const_) out << "const ";
    out << type() << ' ' << name();
    if (const_) {
        out << " = ";
        printOperand(out, initialValue_);
    }
    out << ';';
}

void VariableDefinition::assignStorage(int& counter) {
    // Constants leave the counter alone, so the indices stay consecutive: with the counter at 5, a
    // constant followed by a variable gives the variable 5 and leaves 6.
    if (const_) return;
    setStorageIndex(counter);
    ++counter;
}

void VariableDefinition::check() {
    if (!const_) return;
    if (initialValue_) initialValue_->bindReferences();
    checkConstantInitialValue();
}

void VariableDefinition::checkConstantInitialValue() {
    // A constant without an initial value passes without a message here, and constantValue then
    // answers 0 for it.
    if (!const_ || !initialValue_) return;
    if (initialValue_->isConstant()) {
        // Worked out while only the parsing thread sees the constant: the
        // threads that read bodies apart only read it.
        constantValue();
        return;
    }
    invalidate();
    report(false, "Error: \"const\" variable should have a constant initial value.");
}

bool VariableDefinition::dropUnreferenced() {
    if (isReferenced()) return false;
    report(true, "Unreferenced variable \"", name(), '"');
    return true;
}

bool VariableDefinition::isNotConst() const { return !const_; }

bool VariableDefinition::isConst() const { return const_; }

std::int32_t VariableDefinition::constantValue() const {
    if (!constantValue_) {
        bool known = const_ && initialValue_ && initialValue_->isConstant();
        // The 0 is not cached, so a later call tries again.
        if (!known) return 0;
        constantValue_ = initialValue_->constantValue();
    }
    return *constantValue_;
}

int VariableDefinition::storageIndex() const { return storageIndex_; }

void VariableDefinition::generateRead(CodeBlock& block) const {
    if (const_) {
        block.pushConstant(constantValue());
        return;
    }
    block.pushAssigned(storageIndex_);
    block.append(makeRef<RS>());
    block.stackEffect(1, 1);
}

void VariableDefinition::generateWrite(CodeBlock& block, const Ref<Expression>& value, bool wantResult) const {
    // The value has to come first here, since the kept copy must end up below the index. Bottom to
    // top the stack goes v, then v v, v v i, v i v, and WS takes the upper two, leaving v.
    if (wantResult) {
        // value, DUP, index, SWAP leaves the copy under index and value.
        value->generate(block, true);
        block.append(makeRef<DUP>());
        block.stackEffect(1, 2);
        block.pushAssigned(storageIndex_);
        block.append(makeRef<SWAP>());
        block.stackEffect(2, 2);
    } else {
        block.pushAssigned(storageIndex_);
        value->generate(block, true);
    }
    block.append(makeRef<WS>());
    block.stackEffect(2, 0);
}
