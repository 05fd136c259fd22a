#include "interpreter/Machine.h"

#include <algorithm>

#include "OpenType/MaxpTable.h"
#include "OpenType/TrueTypeFont.h"
#include "instructions/InstructionTable.h"
#include "interpreter/InstructionException.h"
#include "interpreter/MachineErrors.h"

using machine::raise;
using machine::unsignedText;

namespace {

// A pop from an empty stack, and an instruction that would come to one.
[[noreturn]] void raiseStackEmpty() {
    raise("Stack empty");
}

}  // namespace

void InstructionSequence::append(const Ref<Instruction>& instruction) {
    if (!instructions.empty()) {
        const Instruction& last = *instructions.back();
        instruction->setOffset(last.offset() + last.size());
    } else {
        instruction->setOffset(0);
    }
    instructions.push_back(instruction);
}

Machine::Machine() : program_(new InstructionSequence), sequence_(program_) {}

Machine::~Machine() = default;

void Machine::setFont(const Ref<OpenType::TrueTypeFont>& font) {
    font_ = font;
    limited_ = !font.isEmpty();
    if (limited_) {
        maxStackElements_ = font->maxStackElements();
        maxFunctionDefs_ = font->maxFunctionDefs();
        maxInstructionDefs_ = font->maxp()->maxInstructionDefs();
    }
}

void Machine::loadProgram(ProgramKind kind, const Ref<InstructionSequence>& program) {
    kind_ = kind;
    program_ = program;
    sequence_ = program;
    current_ = 0;
    next_ = 0;
    callStack_.clear();
}

void Machine::run(std::uint64_t instructionLimit) {
    std::uint64_t executed = 0;
    while (next_ < sequence_->instructions.size()) {
        if (executed++ == instructionLimit) raise("Instruction limit of " + unsignedText(instructionLimit) + " reached");
        current_ = next_++;
        // The sequence may change under the instruction (calls, returns), so
        // the instruction is held for the duration of its execution.
        Ref<Instruction> instruction = sequence_->instructions[current_];
        checkStack(*instruction);
        instruction->execute(*this);
    }
}

void Machine::checkStack(const Instruction& instruction) const {
    const InstructionInfo* row = findInstruction(instruction.opcode());
    if (!row) return;
    std::uint64_t needed = row->pops;
    switch (row->extra) {
        case ExtraPops::None:
            break;
        case ExtraPops::Loop:
            if (loop_ > 0) needed += static_cast<std::uint32_t>(loop_);
            break;
        case ExtraPops::Pairs:
            // The count is the first value popped; without it the fixed
            // count already fails.
            if (!stack_.empty() && stack_.back() > 0) needed += 2 * static_cast<std::uint64_t>(stack_.back());
            break;
    }
    if (stack_.size() < needed) raiseStackEmpty();
}

void Machine::setPixelsPerEm(std::int32_t x, std::int32_t y) {
    pixelsPerEmX_ = x;
    pixelsPerEmY_ = y;
}

void Machine::push(std::int32_t value) {
    stack_.push_back(value);
    if (limited_ && stack_.size() > maxStackElements_)
        report(makeRef<OpenType::InstructionException>("Too many stack elements: " + unsignedText(stack_.size())));
}

std::int32_t Machine::pop() {
    if (stack_.empty()) raiseStackEmpty();
    std::int32_t value = stack_.back();
    stack_.pop_back();
    return value;
}

std::int32_t Machine::readStorage(std::uint32_t index) const {
    if (index >= storage_.size()) raise("Storage index " + unsignedText(index) + " out of range");
    const StorageEntry& entry = storage_[index];
    if (!entry.initialised) raise("Storage entry " + unsignedText(index) + " not initialised");
    return entry.value;
}

void Machine::moveStackElementToTop(std::uint32_t k) {
    auto element = stack_.end() - static_cast<std::ptrdiff_t>(k);
    std::int32_t value = *element;
    stack_.erase(element);
    stack_.push_back(value);
}

Ref<Instruction> Machine::nextInstruction() {
    if (next_ >= sequence_->instructions.size()) raise("Searching beyond instruction stream");
    return sequence_->instructions[next_++];
}

void Machine::jumpTo(std::int32_t target) {
    const std::vector<Ref<Instruction>>& instructions = sequence_->instructions;
    if (instructions.empty()) raise("Cannot jump outside of instruction stream");
    const Instruction& last = *instructions.back();
    if (static_cast<std::int64_t>(target) == std::int64_t{last.offset()} + last.size()) {
        next_ = instructions.size();
        return;
    }
    auto unsignedTarget = static_cast<std::uint32_t>(target);
    if (unsignedTarget < static_cast<std::uint32_t>(instructions.front()->offset()) ||
        unsignedTarget > static_cast<std::uint32_t>(last.offset()))
        raise("Cannot jump outside of instruction stream");
    // Jumps are mostly short, so the search starts on the side of the
    // current instruction that holds the target.
    auto begin = instructions.begin();
    auto end = instructions.end();
    auto here = begin + static_cast<std::ptrdiff_t>(std::min(current_, instructions.size() - 1));
    if (target < (*here)->offset()) end = here;
    else begin = here;
    auto found = std::lower_bound(begin, end, target,
                                  [](const Ref<Instruction>& i, std::int32_t offset) { return i->offset() < offset; });
    if (found == end || (*found)->offset() != target) raise("Jump offset not found");
    next_ = static_cast<std::size_t>(found - instructions.begin());
}

namespace {

template <class Entries>
auto findFunction(Entries& functions, std::uint32_t number) {
    return std::lower_bound(functions.begin(), functions.end(), number,
                            [](const Machine::FunctionEntry& e, std::uint32_t n) { return e.number < n; });
}

}  // namespace

void Machine::defineFunction(std::uint32_t number) {
    auto place = findFunction(functions_, number);
    if (place != functions_.end() && place->number == number)
        raise("Function " + unsignedText(number) + " has already been defined");
    FunctionEntry entry;
    entry.number = number;
    entry.body = definedBody();
    entry.definedIn = kind_;
    functions_.insert(place, std::move(entry));
    if (limited_ && functions_.size() > maxFunctionDefs_)
        report(makeRef<OpenType::InstructionException>("Too many function definitions"));
}

Ref<InstructionSequence> Machine::definedBody() const {
    const std::vector<Ref<Instruction>>& instructions = sequence_->instructions;
    std::size_t first = std::min(current_ + 1, next_);
    return makeRef<InstructionSequence>(
        std::vector<Ref<Instruction>>(instructions.begin() + static_cast<std::ptrdiff_t>(first),
                                      instructions.begin() + static_cast<std::ptrdiff_t>(next_)));
}

void Machine::defineInstruction(std::uint8_t opcode) {
    auto same = [opcode](const InstructionDefinition& d) { return d.opcode == opcode; };
    auto found = std::find_if(instructionDefinitions_.begin(), instructionDefinitions_.end(), same);
    if (found != instructionDefinitions_.end()) {
        found->body = definedBody();
        return;
    }
    instructionDefinitions_.push_back(InstructionDefinition{opcode, definedBody()});
    if (limited_ && instructionDefinitions_.size() > maxInstructionDefs_)
        report(makeRef<OpenType::InstructionException>("Too many instruction definitions"));
}

bool Machine::callInstruction(std::uint8_t opcode) {
    for (const InstructionDefinition& definition : instructionDefinitions_) {
        if (definition.opcode != opcode) continue;
        callStack_.push_back(CallRecord{sequence_, next_, 0});
        sequence_ = definition.body;
        next_ = 0;
        return true;
    }
    return false;
}

void Machine::loopCallFunction(std::uint32_t number, std::int32_t count) {
    callFunction(number);
    if (count < 1) {
        returnFromFunction();
        return;
    }
    callStack_.back().repeats = count - 1;
}

void Machine::callFunction(std::uint32_t number) {
    auto found = findFunction(functions_, number);
    if (found == functions_.end() || found->number != number)
        raise("Undefined function " + unsignedText(number));
    callStack_.push_back(CallRecord{sequence_, next_, 0});
    sequence_ = found->body;
    next_ = 0;
}

void Machine::returnFromFunction() {
    if (callStack_.empty()) raise("Function call stack empty");
    if (callStack_.back().repeats > 0) {
        --callStack_.back().repeats;
        next_ = 0;
        return;
    }
    CallRecord record = std::move(callStack_.back());
    callStack_.pop_back();
    sequence_ = std::move(record.sequence);
    next_ = record.next;
}

std::uint8_t Machine::zonePointer(std::uint32_t index) const {
    if (index >= 3) raise("Invalid zonepointer index " + unsignedText(index));
    return zp_[index];
}

void Machine::setZonePointer(std::uint32_t index, std::int32_t zone) {
    if (index >= 3) raise("Invalid zonepointer index " + unsignedText(index));
    if (zone != 0 && zone != 1) raise("Invalid zone index " + unsignedText(index));
    zp_[index] = static_cast<std::uint8_t>(zone);
}

std::int32_t Machine::referencePoint(std::uint32_t index) const {
    if (index >= 3) raise("Invalid reference pointer index " + unsignedText(index));
    return rp_[index];
}

void Machine::setReferencePoint(std::uint32_t index, std::int32_t point) {
    if (index >= 3) raise("Invalid reference pointer index " + unsignedText(index));
    rp_[index] = point;
}

void Machine::setAutoFlip(bool on) {
    if (kind_ == FontProgram) raise("The auto_flip variable may not be set in the font program");
    autoFlip_ = on;
}

void Machine::setRoundState(std::int32_t period, std::int32_t phase, std::int32_t threshold) {
    roundPeriod_ = period;
    roundPhase_ = phase;
    roundThreshold_ = threshold;
}

std::int32_t Machine::pointSize() const {
    if (kind_ != CvtProgram && kind_ != GlyphProgram)
        raise("Point size only known in cvt program and glyph program");
    return pointSize_;
}
