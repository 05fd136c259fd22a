/*
 * Steps through a loaded program one instruction at a time and keeps the position, stack, function
 * tables and call stack that go with it. loadProgram resets the position; run then advances next_
 * before executing, so an instruction that jumps, skips or calls just overwrites next_ or swaps
 * sequence_, and the loop picks that up on its next turn. Calls save both in callStack_ and
 * returnFromFunction restores them. Definitions copy what lies between current_ and next_, so
 * next_ must already stand past the ENDF. Set capacities raise before a table grows; maxp limits
 * are only reported, after it has grown.
 */
#include "interpreter/Machine.h"

#include <algorithm>
#include <array>

#include "OpenType/MaxpTable.h"
#include "OpenType/TrueTypeFont.h"
#include "instructions/ControlInstructions.h"
#include "instructions/InstructionTable.h"
#include "interpreter/InstructionException.h"
#include "interpreter/MachineErrors.h"

using machine::raise;
using machine::unsignedText;

namespace {

// The values each opcode's row pops, 0 for an opcode without a row: looked
// up before every instruction, so kept apart from the table's search.
const std::array<std::uint32_t, 256> popsByOpcode = [] {
    std::array<std::uint32_t, 256> pops{};
    for (unsigned opcode = 0; opcode < 256; ++opcode)
        if (const InstructionInfo* row = findInstruction(static_cast<std::uint8_t>(opcode))) pops[opcode] = row->pops;
    return pops;
}();

// Read once, so that the scan in blockEnd compares plain bytes.
const std::uint8_t ifOpcode = IF::info().firstOpcode;
const std::uint8_t elseOpcode = ELSE::info().firstOpcode;
const std::uint8_t eifOpcode = EIF::info().firstOpcode;

}  // namespace

// A pop from an empty stack, and an instruction that would come to one.
void Machine::raiseStackEmpty() { raise("Stack empty"); }

// Relies on the last instruction's own offset being right and writes into the shared instruction
// object. Sizes 1, 3 and 1 appended to an empty list give the offsets 0, 1 and 4.
void InstructionSequence::append(const Ref<Instruction>& instruction) {
    if (!instructions.empty()) {
        const Instruction& last = *instructions.back();
        instruction->setOffset(last.offset() + last.size());
    } else {
        instruction->setOffset(0);
    }
    instructions.push_back(instruction);
}

std::optional<std::size_t> InstructionSequence::blockEnd(std::size_t index, bool stopAtElse) const {
    const std::size_t count = instructions.size();
    // Sized for another list: the instructions changed since.
    if (blockEnds_.size() != 2 * count) blockEnds_.assign(2 * count, 0);
    // Two slots per instruction: the even one for a skip to EIF, the odd one for a skip that may
    // stop at ELSE. Index 3 uses slots 6 and 7.
    std::uint32_t& known = blockEnds_[2 * index + (stopAtElse ? 1 : 0)];
    if (known == 0) {
        // Set before the scan, so that a block without an end is remembered too and is not scanned
        // again. The loop also uses it as its sign to go on.
        known = noEnd;
        for (std::size_t i = index + 1, depth = 1; i < count; ++i) {
            const std::uint8_t opcode = instructions[i]->opcode();
            if (opcode == ifOpcode) {
                ++depth;
            } else if (opcode == elseOpcode) {
                // Stored as the landing index plus 1, hence i + 2. With IF at 2, a nested IF, ELSE
                // and EIF at 4, 5 and 6, and ELSE at 8, depth is 2 at index 5, so that ELSE is
                // passed over; at 8 it is 1 again, 10 is stored and 9 returned.
                if (stopAtElse && depth == 1) known = static_cast<std::uint32_t>(i + 2);
            } else if (opcode == eifOpcode) {
                // Also ends a skip with stopAtElse when the block has no ELSE of its own.
                if (--depth == 0) known = static_cast<std::uint32_t>(i + 2);
            }
            if (known != noEnd) break;
        }
    }
    if (known == noEnd) return std::nullopt;
    return known - 1;
}

// Starting with an empty program keeps sequence_ from being null before loadProgram. program_ is
// declared before sequence_ in the class, so it is already built when sequence_ copies it.
Machine::Machine() : program_(new InstructionSequence), sequence_(program_) {}

Machine::~Machine() = default;

void Machine::setFont(const Ref<OpenType::TrueTypeFont>& font) {
    font_ = font;
    // Without a font the three limits keep their old values, and limited_ keeps them from being
    // consulted.
    limited_ = !font.isEmpty();
    if (limited_) {
        maxStackElements_ = font->maxStackElements();
        maxFunctionDefs_ = font->maxFunctionDefs();
        maxInstructionDefs_ = font->maxp()->maxInstructionDefs();
    }
    settleUncheckedDepth();
}

// The value stack, storage, definitions and graphics state are left as the previous program had
// them; a driver that wants them fresh must reset them itself. kind_ stays fixed for the run,
// while source_ follows calls into bodies that another program defined.
void Machine::loadProgram(ProgramKind kind, const Ref<InstructionSequence>& program) {
    kind_ = kind;
    program_ = program;
    sequence_ = program;
    source_ = kind;
    current_ = 0;
    started_ = false;
    next_ = 0;
    callStack_.clear();
    loopsCounted_ = 0;
    jumpsCounted_ = 0;
    iupXDone_ = false;
    iupYDone_ = false;
}

void Machine::run(std::uint64_t instructionLimit) {
    // The loop is made twice, so that a run nobody watches tests for no
    // observer at each instruction.
    if (observer_) runInstructions<true>(instructionLimit);
    else runInstructions<false>(instructionLimit);
}

template <bool Observed>
void Machine::runInstructions(std::uint64_t instructionLimit) {
    // Counted afresh by each run, unlike the loop and jump counters, which loadProgram resets.
    std::uint64_t executed = 0;
    // Calls and returns change the sequence under the instruction, and may
    // let go of the one it belongs to (a function that redefines itself):
    // that one is held until the instruction is done.
    Ref<InstructionSequence> running = sequence_;
    for (;;) {
        // Fetched anew on each turn, because the previous instruction may have switched sequence_.
        const std::vector<Ref<Instruction>>& instructions = sequence_->instructions;
        if (next_ >= instructions.size()) {
            // A function body ends with its ENDF; running past it (a jump to
            // its end) leaves the call without a return.
            if (executed != 0 && !callStack_.empty()) raise("Execution ran past the end of a function");
            break;
        }
        // next_ moves on before the instruction runs: a call saves it as the return position, and
        // a jump or skip replaces it. Advancing it afterwards would spoil both.
        current_ = next_++;
        started_ = true;
        Instruction& instruction = *instructions[current_];
        if (Observed && observer_) observer_->beforeInstruction(*this, instruction);
        // Only the fixed count: the looping instructions and the delta
        // exceptions check their further values themselves, as each treats
        // a shortage its own way.
        if (const std::uint32_t pops = popsByOpcode[instruction.opcode()]; stack_.size() < pops) stackShort(pops);
        instruction.execute(*this);
        if (Observed && observer_) observer_->afterInstruction(*this, instruction);
        if (sequence_.get() != running.get()) running = sequence_;
        if (++executed > instructionLimit) raise("Instruction limit of " + unsignedText(instructionLimit) + " reached");
    }
}

const Instruction* Machine::currentInstruction() const {
    if (!started_ || current_ >= sequence_->instructions.size()) return nullptr;
    return sequence_->instructions[current_].get();
}

Machine::ProgramKind Machine::currentSource() const { return static_cast<ProgramKind>(source_); }

void Machine::stackShort(std::uint32_t pops) {
    if (pedantic_) raiseStackEmpty();
    // The message is built before the stack is overwritten, so it gives the depth that was found.
    // An instruction popping 2 from a stack of one value reports 1 found and then works on two
    // zeros.
    report(makeRef<OpenType::InstructionException>("Stack empty: " + unsignedText(pops) + " values needed, " +
                                                   unsignedText(stack_.size()) + " found; zeros used"));
    // The rasteriser overwrites the bottom slots with zeros and takes its
    // operands from there: whatever the stack held is consumed.
    stack_.assign(pops, 0);
}

void Machine::setPixelsPerEm(std::int32_t x, std::int32_t y) {
    pixelsPerEmX_ = x;
    pixelsPerEmY_ = y;
}

void Machine::forgive(const util::String& message) {
    if (pedantic_) raise(message);
    report(makeRef<OpenType::InstructionException>(message));
}

void Machine::note(const util::String& message) { report(makeRef<OpenType::InstructionException>(message)); }

void Machine::setUnscaledScale(std::int32_t x, std::int32_t y) {
    unscaledScaleX_ = x;
    unscaledScaleY_ = y;
}

void Machine::setCapacities(std::uint32_t stackValues, std::uint32_t functions, std::uint32_t instructions,
                            std::uint32_t callFrames) {
    capacitiesSet_ = true;
    stackCapacity_ = stackValues;
    functionCapacity_ = functions;
    instructionCapacity_ = instructions;
    callCapacity_ = callFrames;
    settleUncheckedDepth();
}

// Repetitions add up over the whole program run, so many short LOOPCALLs reach the limit just as
// one long one does.
void Machine::countLoops(std::uint64_t repetitions) {
    loopsCounted_ += repetitions;
    if (loopsCounted_ > loopLimit_)
        raise("Loop limit of " + unsignedText(loopLimit_) + " reached");
}

void Machine::countBackwardJump() {
    if (++jumpsCounted_ > loopLimit_)
        raise("Loop limit of " + unsignedText(loopLimit_) + " reached");
}

// Takes the smaller of the limits in force and must run again whenever one changes. With a
// capacity of 288 and a maxp limit of 256, the first 256 pushes take the quick path, the 257th is
// reported but kept, and the 289th raises.
void Machine::settleUncheckedDepth() {
    uncheckedDepth_ = SIZE_MAX;
    if (capacitiesSet_) uncheckedDepth_ = std::min<std::size_t>(uncheckedDepth_, stackCapacity_);
    if (limited_) uncheckedDepth_ = std::min<std::size_t>(uncheckedDepth_, maxStackElements_);
}

void Machine::pushChecked(std::int32_t value) {
    if (capacitiesSet_ && stack_.size() >= stackCapacity_) raise("Stack overflow");
    stack_.push_back(value);
    if (limited_ && stack_.size() > maxStackElements_)
        report(makeRef<OpenType::InstructionException>("Too many stack elements: " + unsignedText(stack_.size())));
}

void Machine::pushEachChecked(const std::int32_t* values, std::size_t count) {
    // Goes value by value through push, so a limit is met at the exact value that breaches it and
    // the values before it stay on the stack.
    for (std::size_t i = 0; i < count; ++i) push(values[i]);
}

std::int32_t Machine::readStorage(std::uint32_t index) {
    // Recorded before the range check, so that storageReached also covers indices past the end.
    readingStorage(index);
    if (index >= storage_.size()) {
        forgive("Storage index " + unsignedText(index) + " out of range");
        return 0;
    }
    const StorageEntry& entry = storage_[index];
    if (!entry.initialised) {
        // Unlike an index out of range, this does not raise in pedantic mode either.
        note("Storage entry " + unsignedText(index) + " not initialised");
        return 0;
    }
    return entry.value;
}

void Machine::moveStackElementToTop(std::uint32_t k) {
    auto element = stack_.end() - static_cast<std::ptrdiff_t>(k);
    // Copied out first, since erase invalidates the iterator. With 10, 20, 30 (top last) and k = 3
    // the stack becomes 20, 30, 10; its depth is unchanged, so no limit needs checking.
    std::int32_t value = *element;
    stack_.erase(element);
    stack_.push_back(value);
}

const Instruction& Machine::nextInstruction() {
    if (next_ >= sequence_->instructions.size()) raise("Searching beyond instruction stream");
    // Moving next_ makes execution resume after the instruction returned, and lets definedBody see
    // how far a definition reached.
    return *sequence_->instructions[next_++];
}

void Machine::skipBlock(bool stopAtElse) {
    // The skip starts after the current instruction, where execution
    // stands.
    const std::optional<std::size_t> end = sequence_->blockEnd(current_, stopAtElse);
    if (!end) {
        next_ = sequence_->instructions.size();
        raise("Searching beyond instruction stream");
    }
    next_ = *end;
}

void Machine::jumpTo(std::int32_t target) {
    const std::vector<Ref<Instruction>>& instructions = sequence_->instructions;
    if (instructions.empty()) raise("Cannot jump outside of instruction stream");
    const Instruction& last = *instructions.back();
    // The offset just past the last byte. Jumping there is allowed and ends the program; inside a
    // function body, run then raises for the missing return.
    std::int64_t end = std::int64_t{last.offset()} + last.size();
    if (target == end) {
        next_ = instructions.size();
        return;
    }
    // The rasteriser ends a program that jumps past its end; a function
    // body has no such way out.
    if (target > end && callStack_.empty() && target >= instructions.front()->offset()) {
        note("Cannot jump outside of instruction stream");
        next_ = instructions.size();
        return;
    }
    // As unsigned, a negative target becomes larger than the last offset and is refused by the
    // same comparison: -1 turns into 4294967295.
    auto unsignedTarget = static_cast<std::uint32_t>(target);
    if (unsignedTarget < static_cast<std::uint32_t>(instructions.front()->offset()) ||
        unsignedTarget > static_cast<std::uint32_t>(last.offset()))
        raise("Cannot jump outside of instruction stream");
    // Jumps are mostly short, so the search starts on the side of the
    // current instruction that holds the target.
    auto begin = instructions.begin();
    auto finish = instructions.end();
    auto here = begin + static_cast<std::ptrdiff_t>(std::min(current_, instructions.size() - 1));
    // The current instruction itself belongs to the forward half, so a jump to its own offset is
    // found.
    if (target < (*here)->offset()) finish = here;
    else begin = here;
    auto found = std::lower_bound(begin, finish, target,
                                  [](const Ref<Instruction>& i, std::int32_t offset) { return i->offset() < offset; });
    // A target inside an instruction is refused: with instructions at offsets 10 and 12, a jump to
    // 11 finds the one at 12, which does not match.
    if (found == finish || (*found)->offset() != target) raise("Jump offset not found");
    next_ = static_cast<std::size_t>(found - instructions.begin());
}

namespace {

// The entry of the number, or where it would go. Fonts mostly number their
// functions from 0 without gaps, so the entry is first looked for at its
// number's place.
template <class Entries>
auto findFunction(Entries& functions, std::uint32_t number) {
    // Works because the table is sorted by number without duplicates. With functions 0, 1 and 5,
    // number 1 is found at once, while 5 lies past the size of 3 and goes to the binary search.
    if (number < functions.size() && functions[number].number == number) return functions.begin() + number;
    return std::lower_bound(functions.begin(), functions.end(), number,
                            [](const Machine::FunctionEntry& e, std::uint32_t n) { return e.number < n; });
}

}  // namespace

void Machine::defineFunction(std::uint32_t number) {
    auto place = findFunction(functions_, number);
    bool redefined = place != functions_.end() && place->number == number;
    // The rasteriser lets a later definition replace an earlier one.
    if (redefined) note("Function " + unsignedText(number) + " has already been defined");
    // A redefinition replaces an entry in place, so it passes even when the table is full.
    if (!redefined && capacitiesSet_ && functions_.size() >= functionCapacity_)
        raise("Too many function definitions");
    FunctionEntry entry;
    entry.number = number;
    entry.body = definedBody();
    entry.definedIn = source_;
    if (redefined) {
        *place = std::move(entry);
        return;
    }
    // Inserting at the place found keeps the order that findFunction depends on.
    functions_.insert(place, std::move(entry));
    if (limited_ && functions_.size() > maxFunctionDefs_)
        report(makeRef<OpenType::InstructionException>("Too many function definitions"));
}

Ref<InstructionSequence> Machine::definedBody() const {
    const std::vector<Ref<Instruction>>& instructions = sequence_->instructions;
    // With FDEF at index 4 and its ENDF at 9, next_ is 10 and the body holds 5 to 9. The
    // instructions are shared and keep their offsets from the defining program, which is why
    // jumpTo measures from the first instruction's offset and not from 0.
    std::size_t first = std::min(current_ + 1, next_);
    return makeRef<InstructionSequence>(
        std::vector<Ref<Instruction>>(instructions.begin() + static_cast<std::ptrdiff_t>(first),
                                      instructions.begin() + static_cast<std::ptrdiff_t>(next_)));
}

void Machine::defineInstruction(std::uint8_t opcode) {
    auto same = [opcode](const InstructionDefinition& d) { return d.opcode == opcode; };
    auto found = std::find_if(instructionDefinitions_.begin(), instructionDefinitions_.end(), same);
    // Replacing the body in place keeps one entry per opcode, so callInstruction can stop at its
    // first match.
    if (found != instructionDefinitions_.end()) {
        found->body = definedBody();
        found->definedIn = source_;
        return;
    }
    if (capacitiesSet_ && instructionDefinitions_.size() >= instructionCapacity_)
        raise("Too many instruction definitions");
    instructionDefinitions_.push_back(InstructionDefinition{opcode, definedBody(), source_});
    if (limited_ && instructionDefinitions_.size() > maxInstructionDefs_)
        report(makeRef<OpenType::InstructionException>("Too many instruction definitions"));
}

bool Machine::callInstruction(std::uint8_t opcode) {
    for (const InstructionDefinition& definition : instructionDefinitions_) {
        if (definition.opcode != opcode) continue;
        if (capacitiesSet_ && callStack_.size() >= callCapacity_) raise("Call stack overflow");
        // next_ already stands after the calling instruction, so the return continues there. The
        // record must be made before sequence_, source_ and next_ are overwritten.
        callStack_.push_back(CallRecord{sequence_, next_, source_, 0});
        sequence_ = definition.body;
        source_ = definition.definedIn;
        next_ = 0;
        return true;
    }
    return false;
}

void Machine::loopCallFunction(std::uint32_t number, std::int32_t count) {
    // Called even for a count below 1, so that an undefined number still raises; the return then
    // undoes the call before any of the body runs.
    callFunction(number);
    if (count < 1) {
        returnFromFunction();
        return;
    }
    // The first run is the call itself. A count of 3 stores 2, and returnFromFunction restarts the
    // body twice before it really returns.
    callStack_.back().repeats = count - 1;
    countLoops(static_cast<std::uint64_t>(count));
}

void Machine::callFunction(std::uint32_t number) {
    auto found = findFunction(functions_, number);
    if (found == functions_.end() || found->number != number)
        raise("Undefined function " + unsignedText(number));
    if (capacitiesSet_ && callStack_.size() >= callCapacity_) raise("Call stack overflow");
    callStack_.push_back(CallRecord{sequence_, next_, source_, 0});
    sequence_ = found->body;
    source_ = found->definedIn;
    next_ = 0;
}

void Machine::returnFromFunction() {
    if (callStack_.empty()) raise("Function call stack empty");
    if (callStack_.back().repeats > 0) {
        --callStack_.back().repeats;
        // Restarts the body in the same call frame, so repetitions do not deepen the call stack.
        next_ = 0;
        return;
    }
    CallRecord record = std::move(callStack_.back());
    callStack_.pop_back();
    sequence_ = std::move(record.sequence);
    source_ = record.source;
    next_ = record.next;
}

// A bad index raises here and in the three accessors below whether or not the machine is pedantic.
std::uint8_t Machine::zonePointer(std::uint32_t index) const {
    if (index >= 3) raise("Invalid zonepointer index " + unsignedText(index));
    return state_.zp[index];
}

void Machine::setZonePointer(std::uint32_t index, std::int32_t zone) {
    if (index >= 3) raise("Invalid zonepointer index " + unsignedText(index));
    if (zone != 0 && zone != 1) raise("Invalid zone index " + unsignedText(index));
    state_.zp[index] = static_cast<std::uint8_t>(zone);
}

std::int32_t Machine::referencePoint(std::uint32_t index) const {
    if (index >= 3) raise("Invalid reference pointer index " + unsignedText(index));
    return state_.rp[index];
}

void Machine::setReferencePoint(std::uint32_t index, std::int32_t point) {
    if (index >= 3) raise("Invalid reference pointer index " + unsignedText(index));
    // The point number is kept as given; point() checks it against the zone's size when the point
    // is fetched.
    state_.rp[index] = point;
}

void Machine::setAutoFlip(bool on) {
    if (kind_ == FontProgram) note("The auto_flip variable may not be set in the font program");
    state_.autoFlip = on;
}

void Machine::setRoundState(std::int32_t period, std::int32_t phase, std::int32_t threshold) {
    state_.roundPeriod = period;
    state_.roundPhase = phase;
    state_.roundThreshold = threshold;
}

std::int32_t Machine::pointSize() {
    if (kind_ != CvtProgram && kind_ != GlyphProgram)
        note("Point size only known in cvt program and glyph program");
    return pointSize_;
}

Machine::GraphicsState Machine::graphicsState() const { return state_; }

void Machine::setGraphicsState(const GraphicsState& s) {
    state_ = s;
    // The dot product and the single-axis flag are derived from the vectors and are not part of
    // the saved state, so they must be worked out again or later moves would use those of the old
    // vectors.
    vectorsChanged();
}
