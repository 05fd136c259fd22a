/*
 * Makes a function's code before the program is fully read, and later tells whether that code may
 * stand. The constructor checks the body while recording what it uses, then generates and encodes
 * it with the assigned numbers left open. markUses later replays the recorded uses, and quietFor
 * and numbersFit test the code against the finished font's limits. settledBytes then fills in the
 * numbers and gives the bytes away. If the body is read again, takeBodyReadAgain swaps in that
 * reading's code, provided it matches.
 */
#include "parser/EarlyCode.h"

#include <algorithm>

#include "codegen/CodeBlock.h"
#include "parser/Function.h"
#include "parser/LinkChecks.h"
#include "parser/Scope.h"
#include "source/SourceFile.h"

namespace {

// A linear search that keeps the order of first use, which is also the order markUses follows for
// functions.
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
    // One unresolved call is enough to give up the early code, and nothing sets the flag back.
    void unresolvedCall() override { resolved = false; }

    std::vector<FunctionSymbol*> functions;
    std::vector<VariableSymbol*> variables;
    bool resolved = true;
};

// -1 for none.
std::uint32_t onePast(std::int64_t highest) {
    // Turns the highest number used into a count that must exist: 9 gives 10 and -1 gives 0, which
    // fits within any limit. Larger results stop at 0xFFFFFFFF instead of wrapping.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(highest + 1, 0xFFFFFFFF));
}

}  // namespace

EarlyCode::EarlyCode(Function& function, CallTargets& targets) {
    std::vector<Function*> called;
    std::vector<VariableSymbol*> variables;
    {
        // The inner block ends the recording before code is generated, so only what the check
        // marks is kept. The lists must be taken out before it closes.
        Recording recording;
        function.body()->check();
        made_ = recording.resolved;
        if (!made_) return;
        for (FunctionSymbol* used : recording.functions)
            if (Function* callee = targets.of(used).function) called.push_back(callee);
        variables.swap(recording.variables);
    }
    called_.keep(called);
    variables_.keep(variables, variableCount_);
    const BodyExtremes extremes = glyphBodyExtremes(function, targets);
    pastPoint_ = onePast(extremes.point);
    pastControlValue_ = onePast(extremes.controlValue);
    auto block = makeRef<CodeBlock>(true);
    // Must come before generateBody, so that places for numbers not yet assigned are noted by
    // offset instead of being filled.
    block->deferAssignedNumbers();
    function.generateBody(*block);
    // An empty body counts as made but has no code, and settledBytes then returns a null Ref.
    if (block->isEmpty()) return;
    coded_ = true;
    Ref<OpenType::ByteBuffer> encoded = block->encode();
    bytes_.keep(std::span<const std::uint8_t>(encoded->data(), encoded->size()), byteCount_);
    numbers_.keep(block->assignedNumbers(), numberCount_);
    const StackNeed stack = block->stackNeed();
    deepest_ = stack.deepest;
    stackCalls_.keep(stack.calls, stackCallCount_);
}

// Marking a variable only flags it, so the variables need not interleave
// with the functions, whose first marks check their bodies.
void EarlyCode::markUses() const {
    for (VariableSymbol* variable : variables_.view(variableCount_)) variable->markUsed(false, 0);
    for (Function* function : called_.view()) function->markUsed(false, 0);
}

bool EarlyCode::quietFor(std::uint32_t points, std::uint32_t controlValues) const {
    // With 10 points, a pastPoint_ of up to 14 passes, so the highest point used may be 13;
    // control values get no such allowance. The sum is taken in 64 bits so that it cannot wrap.
    return pastPoint_ <= std::uint64_t(points) + 4 && pastControlValue_ <= controlValues;
}

// To be asked once the numbers are assigned and before settledBytes, which narrows each to one
// byte: 256 would be written as 0.
bool EarlyCode::numbersFit() const {
    const std::span<AssignedNumber> numbers = numbers_.view(numberCount_);
    return std::all_of(numbers.begin(), numbers.end(),
                       [](const AssignedNumber& number) { return *number.number >= 0 && *number.number <= 255; });
}

Ref<OpenType::ByteBuffer> EarlyCode::settledBytes() {
    if (!coded_) return {};
    const std::span<std::uint8_t> bytes = bytes_.view(byteCount_);
    for (const AssignedNumber& number : numbers_.view(numberCount_))
        bytes[number.offset] = static_cast<std::uint8_t>(*number.number);
    // Copies the bytes, so the stored ones may be released right after. They are gone then, so
    // this can be done only once.
    auto settled = makeRef<OpenType::ByteBuffer>(bytes.data(), byteCount_);
    // Written once: the font holds its copy from here on.
    bytes_.release(byteCount_);
    numbers_.release();
    numberCount_ = 0;
    return settled;
}

StackNeed EarlyCode::stackNeed() const {
    const std::span<StackCall> calls = stackCalls_.view(stackCallCount_);
    return StackNeed{deepest_, std::vector<StackCall>(calls.begin(), calls.end())};
}

bool EarlyCode::takeBodyReadAgain(Function& again, bool asGlyph) {
    // On a mismatch nothing has been changed, and the early code stays as it was.
    if (!givesThisCode(again)) return false;
    // The comparison generates as for a glyph with open numbers; the code kept is generated afresh
    // for the function's real kind, with its numbers filled in.
    auto block = makeRef<CodeBlock>(asGlyph);
    again.generateBody(*block);
    again_ = std::make_unique<Again>();
    if (!block->isEmpty()) again_->bytes = block->encode();
    again_->stack = block->stackNeed();
    again_->stack.calls.shrink_to_fit();
    // The code the write takes is the one generated here.
    bytes_.release(byteCount_);
    numbers_.release();
    stackCalls_.release();
    numberCount_ = stackCallCount_ = 0;
    return true;
}

bool EarlyCode::givesThisCode(Function& again) const {
    auto block = makeRef<CodeBlock>(true);
    block->deferAssignedNumbers();
    {
        Function::AsParsed asParsed;
        again.generateBody(*block);
    }
    if (block->isEmpty() != !coded_) return false;
    if (coded_) {
        Ref<OpenType::ByteBuffer> encoded = block->encode();
        const std::vector<AssignedNumber>& numbers = block->assignedNumbers();
        const std::span<const std::uint8_t> bytes = bytes_.view(byteCount_);
        const std::span<AssignedNumber> own = numbers_.view(numberCount_);
        // The sizes are compared first because std::equal reads byteCount_ bytes from the new
        // code.
        if (encoded->size() != byteCount_ || !std::equal(bytes.begin(), bytes.end(), encoded->data()) ||
            numbers.size() != own.size())
            return false;
        // Compares which number each place refers to, not its value, which may not be assigned
        // yet.
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i].offset != own[i].offset || numbers[i].number != own[i].number) return false;
    }
    return true;
}
