#include "parser/EarlyCode.h"

#include <algorithm>

#include "codegen/CodeBlock.h"
#include "parser/Function.h"
#include "parser/LinkChecks.h"
#include "parser/Scope.h"
#include "source/SourceFile.h"

namespace {

// Puts the recorder in place for one check; checks do not nest here, as
// nothing is marked while recording.
class Recording {
public:
    explicit Recording(UseRecorder& recorder) { activeUseRecorder = &recorder; }
    ~Recording() { activeUseRecorder = nullptr; }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
};

template <class Symbol>
void addOnce(std::vector<Symbol*>& list, Symbol* symbol) {
    // A body uses a handful of symbols many times over; only the first use
    // of each marks anything.
    if (std::find(list.begin(), list.end(), symbol) == list.end()) list.push_back(symbol);
}

}  // namespace

EarlyCode::EarlyCode(Function& function, CallTargets& targets) {
    {
        Recording recording(*this);
        function.body()->check();
    }
    if (!made_) return;
    std::vector<Function*> called;
    for (FunctionSymbol* used : used_)
        if (Function* callee = targets.of(used).function) called.push_back(callee);
    used_ = {};
    called_.keep(called);
    variables_.keep(variablesUsed_);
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

void EarlyCode::usesFunction(const SymbolRef<FunctionSymbol>& function) { addOnce(used_, function.get()); }

void EarlyCode::usesVariable(const SymbolRef<VariableSymbol>& variable) { addOnce(variablesUsed_, variable.get()); }

void EarlyCode::unresolvedCall() { made_ = false; }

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
    if (!block->isEmpty()) againBytes_ = block->encode();
    againStack_ = block->stackNeed();
    againStack_.calls.shrink_to_fit();
    readAgain_ = true;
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