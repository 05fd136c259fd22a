#include "parser/EarlyCode.h"

#include <algorithm>

#include "codegen/CodeBlock.h"
#include "parser/Function.h"
#include "parser/LinkChecks.h"
#include "parser/Scope.h"
#include "source/SourceFile.h"

namespace {

template <class Symbol>
void addOnce(std::vector<Symbol*>& list, Symbol* symbol) {
    // A body uses a handful of symbols many times over; only the first use
    // of each marks anything.
    if (std::find(list.begin(), list.end(), symbol) == list.end()) list.push_back(symbol);
}

// What one check marks, put in place for that check; checks do not nest
// here, as nothing is marked while recording.
class Recording : public UseRecorder {
public:
    // A body names a few functions and variables: room for them at once.
    Recording() {
        functions.reserve(8);
        variables.reserve(8);
        activeUseRecorder = this;
    }
    ~Recording() override { activeUseRecorder = nullptr; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    void usesFunction(const SymbolRef<FunctionSymbol>& function) override { addOnce(functions, function.get()); }
    void usesVariable(const SymbolRef<VariableSymbol>& variable) override { addOnce(variables, variable.get()); }
    void unresolvedCall() override { resolved = false; }

    std::vector<FunctionSymbol*> functions;
    std::vector<VariableSymbol*> variables;
    bool resolved = true;
};

}  // namespace

EarlyCode::EarlyCode(Function& function, CallTargets& targets) {
    std::vector<Function*> called;
    std::vector<VariableSymbol*> variables;
    {
        Recording recording;
        function.body()->check();
        made_ = recording.resolved;
        if (!made_) return;
        for (FunctionSymbol* used : recording.functions)
            if (Function* callee = targets.of(used).function) called.push_back(callee);
        variables.swap(recording.variables);
    }
    called_.keep(called);
    variables_.keep(variables);
    const BodyExtremes extremes = glyphBodyExtremes(function, targets);
    highestPoint_ = extremes.point;
    highestControlValue_ = extremes.controlValue;
    auto block = makeRef<CodeBlock>(true);
    block->deferAssignedNumbers();
    function.generateBody(*block);
    if (block->isEmpty()) return;
    Ref<OpenType::ByteBuffer> encoded = block->encode();
    // Exactly as long as the code: the writer's buffer grows ahead.
    bytes_ = makeRef<OpenType::ByteBuffer>(encoded->data(), encoded->size());
    numbers_ = block->assignedNumbers();
    numbers_.shrink_to_fit();
    stack_ = block->stackNeed();
    stack_.calls.shrink_to_fit();
}

// Marking a variable only flags it, so the variables need not interleave
// with the functions, whose first marks check their bodies.
void EarlyCode::markUses() const {
    for (VariableSymbol* variable : variables_.view()) variable->markUsed(false, 0);
    for (Function* function : called_.view()) function->markUsed(false, 0);
}

bool EarlyCode::quietFor(std::uint32_t points, std::uint32_t controlValues) const {
    return highestPoint_ <= std::int64_t(points) + 3 && highestControlValue_ < std::int64_t(controlValues);
}

bool EarlyCode::numbersFit() const {
    return std::all_of(numbers_.begin(), numbers_.end(),
                       [](const AssignedNumber& number) { return *number.number >= 0 && *number.number <= 255; });
}

Ref<OpenType::ByteBuffer> EarlyCode::settledBytes() {
    for (const AssignedNumber& number : numbers_)
        bytes_->data()[number.offset] = static_cast<std::uint8_t>(*number.number);
    return bytes_;
}

bool EarlyCode::takeBodyReadAgain(Function& again, bool asGlyph) {
    if (!givesThisCode(again)) return false;
    auto block = makeRef<CodeBlock>(asGlyph);
    again.generateBody(*block);
    again_ = std::make_unique<Again>();
    if (!block->isEmpty()) again_->bytes = block->encode();
    again_->stack = block->stackNeed();
    again_->stack.calls.shrink_to_fit();
    return true;
}

bool EarlyCode::givesThisCode(Function& again) const {
    auto block = makeRef<CodeBlock>(true);
    block->deferAssignedNumbers();
    {
        Function::AsParsed asParsed;
        again.generateBody(*block);
    }
    if (block->isEmpty() != !bytes_) return false;
    if (bytes_) {
        Ref<OpenType::ByteBuffer> encoded = block->encode();
        const std::vector<AssignedNumber>& numbers = block->assignedNumbers();
        if (encoded->size() != bytes_->size() ||
            !std::equal(bytes_->data(), bytes_->data() + bytes_->size(), encoded->data()) ||
            numbers.size() != numbers_.size())
            return false;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i].offset != numbers_[i].offset || numbers[i].number != numbers_[i].number) return false;
    }
    return true;
}