/*
 * Resolves a call by name and argument types, and emits it. checkType stores the argument types,
 * then looks for a definition or else a prototype, and keeps the result type. bindReferences later
 * fills in a definition that was still unknown, or only reports the use when a recorder is active.
 * generate relies on both: it needs function_ to emit the call and resultType_ to know whether a
 * value is left on the stack.
 */
#include "lang/CallExpression.h"

#include <algorithm>
#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/Instructions.h"
#include "lang/MadeAt.h"

CallExpression::CallExpression(NameScope* scope, const Position& position, const util::String& name,
                               std::vector<Ref<Expression>> arguments)
    : Expression(scope, position), name_(name), arguments_(std::move(arguments)) {
    // Walks the member, since the parameter of nearly the same name has been moved from.
    for (const Ref<Expression>& argument : arguments_) includeOperand(argument);
}

CallExpression::~CallExpression() = default;

void CallExpression::print(std::ostream& out) const {
    out << name_ << '(';
    for (std::size_t i = 0; i < arguments_.size(); ++i) {
        if (i > 0) out << ", ";
        printOperand(out, arguments_[i]);
    }
    out << ')';
}

bool CallExpression::hasSideEffect() const { return true; }

Type CallExpression::checkType(NameScope& scope) {
    // The flag keeps a repeated check from visiting the arguments again and repeating their
    // messages.
    if (!argumentsChecked_) {
        argumentsChecked_ = true;
        const std::size_t count = arguments_.size();
        // Eight arguments still fit in the node, nine go to the heap. argumentTypes() picks the
        // array by whether manyTypes_ is set, so it must stay empty for the small case.
        if (count > fewArguments) manyTypes_ = std::make_unique<Type[]>(count);
        Type* types = manyTypes_ ? manyTypes_.get() : fewTypes_;
        for (std::size_t i = 0; i < count; ++i)
            types[i] = arguments_[i] ? arguments_[i]->checkType(scope) : Type::Unknown;
    }
    const TypeList argumentTypes = this->argumentTypes();
    function_ = scope.lookUpFunction(name_, argumentTypes);
    if (!function_) prototype_ = scope.lookUpPrototype(name_, argumentTypes);
    const SymbolRef<FunctionSymbol>& found = function_ ? function_ : prototype_;
    if (found) {
        resultType_ = found->resultType();
        // An argument in error has had its message.
        if (function_ && !argumentValuesChecked_ &&
            std::find(argumentTypes.begin(), argumentTypes.end(), Type::Unknown) == argumentTypes.end()) {
            // Set only when the values are really checked. After a check that found just a
            // prototype, or an argument of type Unknown, a later check may still do it.
            argumentValuesChecked_ = true;
            function_->checkArguments(arguments_);
        }
        return resultType_;
    }
    resultType_ = Type::Unknown;
    reportError("Error: undeclared function \"", [this](std::ostream& out) { printSignature(out); }, "\".");
    noteCandidates(scope);
    return Type::Unknown;
}

// The functions of that name with their parameter types, or else the
// nearest name, which is likely the one meant.
void CallExpression::noteCandidates(const NameScope& scope) const {
    const std::vector<SymbolRef<FunctionSymbol>> candidates = scope.functionsNamed(name_);
    if (candidates.empty()) {
        util::String nearest = scope.nearestFunctionName(name_);
        if (!nearest.isAbsent())
            reportNote("no function is named \"", name_, "\"; the nearest name is \"", nearest, "\".");
        return;
    }
    reportNote(candidates.size() == 1 ? "the candidate is " : "the candidates are ", [&](std::ostream& out) {
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            // Two candidates read "A" and "B", three read "A", "B" and "C".
            if (i > 0) out << (i + 1 == candidates.size() ? " and " : ", ");
            out << '"';
            candidates[i]->printSignature(out);
            out << '"';
        }
    }, ".");
}

void CallExpression::bindReferences() {
    for (const Ref<Expression>& argument : arguments_)
        if (argument) argument->bindReferences();
    // While a recorder is active the use is only noted: no definition is looked up, no error is
    // reported and nothing is marked as used.
    if (UseRecorder* recorder = activeUseRecorder) {
        if (function_)
            recorder->usesFunction(function_);
        else
            recorder->unresolvedCall();
        return;
    }
    // The lookup uses the types stored by checkType, so that has to run first; before it the list
    // is empty and would match as a call without arguments.
    if (!function_ && scope()) function_ = scope()->lookUpFunction(name_, argumentTypes());
    if (!function_) {
        reportError("Error: undefined function \"", [this](std::ostream& out) { printSignature(out); },
                    "\".");
        return;
    }
    function_->markUsed(false, 0);
}

void CallExpression::generate(CodeBlock& block, bool wantResult) {
    const MadeAt here(block, position());
    if (!function_) return;
    function_->emitCall(block, arguments_);
    // A void function leaves nothing to pop. The type is the one checkType stored, also when it
    // came from a prototype.
    if (!wantResult && resultType_ != Type::Void) {
        block.append(makeRef<POP>());
        block.stackEffect(1, 0);
    }
}

// Prints the types of the arguments rather than their text, as overloads are told apart by them.
void CallExpression::printSignature(std::ostream& out) const {
    out << name_ << '(';
    const TypeList types = argumentTypes();
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i > 0) out << ", ";
        out << types[i];
    }
    out << ')';
}
