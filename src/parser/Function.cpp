#include "parser/Function.h"

#include <algorithm>
#include <deque>
#include <ostream>

#include "codegen/CodeBlock.h"
#include "instructions/ControlInstructions.h"
#include "instructions/StorageInstructions.h"
#include "lang/Expression.h"
#include "lang/MadeAt.h"
#include "parser/EarlyCode.h"

namespace {

// Checking a body marks the functions it calls, whose bodies are checked at
// once, so a long chain of calls would nest as deep as it is long. Past a few
// levels the bodies wait in a queue that the outermost check works off; the
// common case keeps the order in which calls are met.
constexpr int maximumNestedChecks = 8;
int nestedChecks = 0;
// Functions live in their scope for the whole walk, which removes nothing.
std::deque<Function*> waitingChecks;

class NestedCheck {
public:
    NestedCheck() { ++nestedChecks; }
    ~NestedCheck() {
        // Left by an exception (the error limit): nothing more is checked.
        if (--nestedChecks == 0) waitingChecks.clear();
    }
    NestedCheck(const NestedCheck&) = delete;
    NestedCheck& operator=(const NestedCheck&) = delete;
};

}  // namespace

Function::Function(Scope* scope, const Position& position, const util::String& name, Type resultType,
                   std::vector<Parameter> parameters, std::vector<Ref<VariableDefinition>> parameterVariables,
                   const Ref<Block>& body, bool isInline)
    : FunctionDeclaration(scope, position, name, resultType, std::move(parameters)),
      body_(body),
      inline_(isInline) {
    if (parameterVariables.empty()) return;
    parameterVariables_ = std::make_unique<Ref<VariableDefinition>[]>(parameterVariables.size());
    std::move(parameterVariables.begin(), parameterVariables.end(), parameterVariables_.get());
}

Function::~Function() = default;

void Function::print(std::ostream& out) const {
    out << resultType() << ' ' << name();
    printParameterList(out);
    out << '\n';
    if (body_) printStatement(out, *body_);
}

void Function::assignStorage(int& counter) {
    if (body_) body_->assignStorage(counter);
}

bool Function::dropUnreferenced() {
    if (called_ || glyph_) {
        if (body_) body_->localScope()->dropUnreferenced();
        return false;
    }
    report(true, "Unreferenced function \"", [this](std::ostream& out) { printSignature(out); }, '"');
    // Released now, so that a long chain of dropped functions calling each
    // other is never destroyed one inside the other.
    releaseBody();
    return true;
}

void Function::markUsed(bool byGlyph, int glyphIndex) {
    bool reached = called_ || glyph_;
    setReferenced();
    if (byGlyph) {
        glyph_ = true;
        glyphIndex_ = glyphIndex;
    } else {
        called_ = true;
    }
    if (!reached) checkBody();
}

void Function::checkOwnBody() {
    if (body_)
        body_->check();
    else if (early_)
        early_->markUses();
}

void Function::checkBody() {
    if (!body_ && !early_) return;
    if (nestedChecks >= maximumNestedChecks) {
        waitingChecks.push_back(this);
        return;
    }
    NestedCheck nested;
    checkOwnBody();
    if (nestedChecks > 1) return;
    while (!waitingChecks.empty()) {
        Function* next = waitingChecks.front();
        waitingChecks.pop_front();
        next->checkOwnBody();
    }
}

void Function::assignFunctionNumber(int& counter) {
    if (!called_) return;
    functionNumber_ = counter;
    ++counter;
}

int Function::functionNumber() const { return functionNumber_; }

Ref<CodeBlock> Function::generateFunctionCode(bool asGlyph) {
    if (!body_ || !(asGlyph ? glyph_ : called_)) return {};
    auto block = makeRef<CodeBlock>(asGlyph);
    // What no statement makes (a call of the function from its glyph, a
    // result of 0) is the definition's.
    const MadeAt here(*block, position());
    if (asGlyph && called_)
        emitCall(*block, {});
    else
        generateBody(*block);
    return block;
}

void Function::generateBody(CodeBlock& block) {
    body_->generateCode(block);
    if (resultType() != Type::Void) block.pushConstant(0);
}

int Function::glyphIndex() const { return glyphIndex_; }

namespace {

bool parametersAsParsed = false;

}  // namespace

Function::AsParsed::AsParsed() { parametersAsParsed = true; }

Function::AsParsed::~AsParsed() { parametersAsParsed = false; }

bool Function::parameterInUse(std::size_t index) const {
    if (index >= parameters().size() || !body_) return false;
    const Ref<VariableDefinition>& variable = parameterVariables_[index];
    // A parameter that nothing used was dropped from the body's scope; while
    // the source is read, every named one is still there.
    return variable && (parametersAsParsed || body_->localScope()->findsVariableHere(*variable));
}

bool Function::lostNamedParameter() const {
    for (std::size_t i = 0; i < parameters().size(); ++i)
        if (parameterVariables_[i] && !parameterInUse(i)) return true;
    return false;
}

void Function::emitCall(CodeBlock& block, const std::vector<Ref<Expression>>& arguments) {
    for (std::size_t i = 0; i < arguments.size() && i < parameters().size(); ++i) {
        if (!parameterInUse(i)) {
            arguments[i]->generate(block, false);
            continue;
        }
        block.pushAssigned(parameterVariables_[i]->storageIndexSlot());
        arguments[i]->generate(block, true);
        block.append(makeRef<WS>());
        block.stackEffect(2, 0);
    }
    block.pushAssigned(functionNumber_);
    block.append(makeRef<CALL>());
    block.callEffect(this, 1, resultType() == Type::Void ? 0 : 1);
    // The callee may have moved zone pointers and reference points.
    block.forgetGraphicsState();
}

void Function::releaseBody() {
    body_.reset();
    early_.reset();
}

EarlyCode* Function::earlyCode() const { return early_.get(); }

bool Function::hasBody() const { return body_ || early_; }

bool Function::makeEarlyCode(CallTargets& targets) {
    auto early = makeRef<EarlyCode>(*this, targets);
    if (!early->made()) return false;
    early_ = early;
    body_.reset();
    return true;
}

bool Function::settleEarlyCode(bool asGlyph, Ref<OpenType::ByteBuffer>& bytes, StackNeed& stack) {
    if (!(asGlyph ? glyph_ : called_)) return false;
    // A called function's glyph program is its call, and its FDEF comes from
    // its text read again; so does the code whose numbers do not fit a byte
    // (Program::earlyCodeHolds made sure the text is there).
    if (asGlyph && called_) {
        auto block = makeRef<CodeBlock>(asGlyph);
        emitCall(*block, {});
        if (!block->isEmpty()) bytes = block->encode();
        stack = block->stackNeed();
        return true;
    }
    if (early_->readAgain()) {
        bytes = early_->bytesReadAgain();
        stack = early_->stackNeedReadAgain();
        return true;
    }
    bytes = early_->settledBytes();
    stack = early_->stackNeed();
    return true;
}
