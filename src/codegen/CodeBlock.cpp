#include "codegen/CodeBlock.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "OpenType/ByteStream.h"
#include "codegen/CodeValue.h"
#include "codegen/MultipleInstructions.h"
#include "instructions/ArithmeticInstructions.h"
#include "instructions/GraphicsStateInstructions.h"
#include "util/Flags.h"

CodeBlock::CodeBlock(bool graphicsStateAtDefaults)
    : graphicsStateAtDefaults_(graphicsStateAtDefaults), recordsPositions_(util::sourcePositionsFlag) {
    // Room for a short glyph program without growing step by step.
    instructions_.reserve(32);
    pushes_.reserve(16);
    steps_.reserve(32);
    mergePoints_.reserve(8);
    mergePoints_.push_back({appendEmptyPush(), 0, 1});
    // The interpreter's defaults: all zone pointers on the glyph zone, all
    // reference points on point 0.
    if (graphicsStateAtDefaults) {
        for (std::size_t slot = 0; slot < graphicsStateSlotCount; ++slot)
            slots_[slot] = {true, static_cast<std::int16_t>(slot <= std::size_t(GraphicsStateSlot::zp2))};
    }
}

CodeBlock::~CodeBlock() {
    // Distances held elsewhere must not measure a sequence that is gone.
    for (const Ref<CodeMarker>& marker : markers_)
        if (marker->isIn(instructions_)) marker->unplace();
}

Ref<PushInstruction> CodeBlock::appendEmptyPush() {
    auto push = makeRef<PushInstruction>();
    pushes_.push_back({static_cast<std::uint32_t>(instructions_.size()), push.get()});
    instructions_.push_back(push);
    if (recordsPositions_) positions_.push_back(here_);
    return push;
}

void CodeBlock::append(Ref<Instruction> instruction) {
    lastAppended_ = instruction.get();
    instructions_.push_back(std::move(instruction));
    if (recordsPositions_) positions_.push_back(here_);
    rp0Note_.valid = false;
}

void CodeBlock::stackEffect(int pops, int pushes) { callEffect(nullptr, pops, pushes); }

void CodeBlock::callEffect(const void* callee, int pops, int pushes) {
    if (pops != 0 || pushes != 0 || callee)
        steps_.push_back({static_cast<std::uint32_t>(instructions_.size()), pops, pushes, callee});
    depth_ -= pops;
    // The first point serves the whole block; in correct code the depth never
    // falls below its floor, and keeping it means there always is a top.
    while (mergePoints_.size() > 1 && mergePoints_.back().base - mergePoints_.back().reach >= depth_)
        mergePoints_.pop_back();
    MergePoint& top = mergePoints_.back();
    if (top.base > depth_) {
        // Values at or above the base were consumed: later pushes go after
        // this instruction, with the same floor. The new push comes after the
        // instruction's results, so its first value sits above them; taking
        // the depth before the results as its base would let a value pushed
        // once the results are consumed land below the instruction that
        // consumes them.
        std::int32_t floor = top.base - top.reach;
        top.push = appendEmptyPush();
        top.base = depth_ + std::max(pushes, 0);
        top.reach = top.base - floor;
    }
    if (pushes > 0) {
        depth_ += pushes;
        mergePoints_.push_back({appendEmptyPush(), depth_, pushes});
    }
}

namespace {

// A constant push value never changes, so the byte-sized ones, which are
// nearly all the constants a program pushes (points, zones, control value
// and function numbers), are made once and shared by every push. Once per
// thread: the counts of the shared values are not atomic.
Ref<PushValue> constantPushValue(std::int32_t value) {
    if (value < 0 || value > 255) return makeRef<ConstantPushValue>(value);
    static thread_local std::array<Ref<PushValue>, 256> shared;
    Ref<PushValue>& slot = shared[static_cast<std::size_t>(value)];
    if (!slot) slot = makeRef<ConstantPushValue>(value);
    return slot;
}

}  // namespace

StackNeed CodeBlock::stackNeed() const {
    StackNeed need;
    // Unbalanced code may pop more than it pushed: nothing is below 0.
    std::int64_t depth = 0;
    std::int64_t deepest = 0;
    auto clamp = [](std::int64_t value) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFFFFFF));
    };
    // A step at n follows the instruction before n, so a push at n comes
    // after it; only pushes and steps change the depth.
    auto push = pushes_.begin();
    auto step = steps_.begin();
    while (push != pushes_.end() || step != steps_.end()) {
        if (push != pushes_.end() && (step == steps_.end() || push->at < step->at)) {
            depth += static_cast<std::int64_t>(push->push->count());
            ++push;
        } else {
            depth = std::max<std::int64_t>(depth - step->pops, 0);
            if (step->callee) need.calls.push_back({step->callee, clamp(depth)});
            depth += step->pushes;
            ++step;
        }
        deepest = std::max(deepest, depth);
    }
    need.deepest = clamp(deepest);
    return need;
}

void CodeBlock::pushConstant(std::int32_t value) {
    if (value >= -32768 && value <= 32767) {
        pushValue(constantPushValue(value));
        return;
    }
    // (m >> 8) * 16384 is (m >> 8) * 256 in 26.6 multiplication, which
    // divides the product by 64; the low byte is added afterwards, negated
    // for a negative value.
    bool negative = value < 0;
    std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    auto low = static_cast<std::int32_t>(magnitude & 0xFF);
    if (low != 0) pushConstant(negative ? -low : low);
    pushConstant(static_cast<std::int32_t>(magnitude >> 8));
    pushConstant(negative ? -16384 : 16384);
    append(makeRef<MUL>());
    stackEffect(2, 1);
    if (low != 0) {
        append(makeRef<ADD>());
        stackEffect(2, 1);
    }
}

void CodeBlock::pushValue(Ref<PushValue> value) {
    ++valuesPushed_;
    if (util::optimiseFlag) {
        const MergePoint& top = mergePoints_.back();
        // Never out of range in correct code; clamped so that unbalanced
        // code still gets a well-formed push.
        std::int64_t index = std::clamp<std::int64_t>(std::int64_t(depth_) - top.base, 0, top.push->count());
        if (recordsPositions_) top.push->insert(static_cast<std::size_t>(index), std::move(value), here_);
        else top.push->insert(static_cast<std::size_t>(index), std::move(value));
    } else if (recordsPositions_) {
        appendEmptyPush()->insert(0, std::move(value), here_);
    } else {
        appendEmptyPush()->insert(0, std::move(value));
    }
    ++depth_;
}

void CodeBlock::pushAssigned(const int& number) {
    if (deferAssigned_) {
        ++deferredCount_;
        pushValue(makeRef<AssignedNumberPushValue>(number, assignedNumbers_));
    } else {
        pushConstant(number);
    }
}

Ref<CodeMarker> CodeBlock::placeLabel() {
    auto marker = makeRef<CodeMarker>();
    placeLabel(marker);
    return marker;
}

void CodeBlock::placeLabel(const Ref<CodeMarker>& marker) {
    forgetGraphicsState();
    rp0Note_.valid = false;
    marker->place(instructions_, instructions_.size());
    // Every push before the label is out of reach, not only the top one, and
    // the fresh push starts at the current depth: values already merged
    // before the label stay where they are.
    std::int32_t floor = mergePoints_.front().base - mergePoints_.front().reach;
    mergePoints_.assign(1, {appendEmptyPush(), depth_, depth_ - floor});
    markers_.push_back(marker);
}

void CodeBlock::appendBlock(const Ref<CodeBlock>& block) {
    if (block->isEmpty()) return;
    append(makeRef<MultipleInstructions>(block));
}

bool CodeBlock::isEmpty() const {
    return instructions_.size() == 1;
}

int CodeBlock::size() const {
    int bytes = 0;
    for (const Ref<Instruction>& instruction : instructions_) bytes += instruction->size();
    return bytes;
}

// Passes until the code stops shrinking; every size only ever shrinks, so
// this ends. Only the pushes holding a value that may shrink can change
// size, and relaxing the rest of the code does nothing.
void CodeBlock::relaxSizes() {
    for (;;) {
        int shrunk = 0;
        for (const PushPlace& place : pushes_)
            if (place.push->mayRelax()) shrunk += place.push->relaxValues();
        if (shrunk <= 0) break;
    }
}

Ref<OpenType::ByteBuffer> CodeBlock::encode() { return encode(nullptr); }

Ref<OpenType::ByteBuffer> CodeBlock::encode(PositionTable* positions) {
    if (util::optimiseFlag && !relaxed_) {
        relaxSizes();
        relaxed_ = true;
    }
    assignedNumbers_.reserve(assignedNumbers_.size() + deferredCount_);
    auto buffer = makeRef<OpenType::ByteBuffer>();
    // About what the code takes: a byte per instruction, two per value and
    // a little for the pushes' headers, so that the buffer seldom grows.
    buffer->reserve(static_cast<std::uint32_t>(
        std::min<std::size_t>(instructions_.size() + 2 * valuesPushed_ + 2 * pushes_.size(), 1u << 20)));
    OpenType::ByteWriter writer(buffer);
    if (!positions || !recordsPositions_) {
        for (const Ref<Instruction>& instruction : instructions_) instruction->encode(writer);
        return buffer;
    }
    // Each instruction after relaxing, where its bytes now start; a merged
    // push is made where its first value was.
    for (std::size_t i = 0; i < instructions_.size(); ++i) {
        const Instruction& instruction = *instructions_[i];
        const std::uint32_t start = writer.position();
        if (auto* push = dynamic_cast<const PushInstruction*>(&instruction)) {
            push->encode(writer, *positions, positions_[i]);
            continue;
        }
        if (auto* embedded = dynamic_cast<const MultipleInstructions*>(&instruction))
            positions->addShifted(embedded->positions(), start);
        else
            positions->add(start, positions_[i]);
        instruction.encode(writer);
    }
    return buffer;
}

void CodeBlock::forgetGraphicsState() {
    for (SlotKnowledge& slot : slots_) slot.known = false;
    for (DeltaKnowledge& setting : deltaSettings_) setting.known = false;
}

namespace {

// Zone numbers and points are kept in 16 bits, as the interpreter's own
// limits are.
std::int16_t cutTo16(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

bool sameKnowledge(const CodeBlock::SlotKnowledge& a, const CodeBlock::SlotKnowledge& b) {
    return a.known == b.known && (!a.known || a.value == b.value);
}

}  // namespace

void CodeBlock::learn(std::size_t slot, const CodeValue& value) {
    slots_[slot] = value.isConstant() ? SlotKnowledge{true, cutTo16(value.constantValue())} : SlotKnowledge{};
}

bool CodeBlock::decideSlot(std::size_t slot, const CodeValue& wanted) {
    const bool constant = wanted.isConstant();
    const std::int32_t value = constant ? wanted.constantValue() : 0;
    const SlotKnowledge& known = slots_[slot];
    const bool inForce = util::optimiseFlag && known.known && constant &&
                         value == static_cast<std::int32_t>(static_cast<std::uint16_t>(known.value));
    learn(slot, wanted);
    if (inForce) return false;
    if (util::optimiseFlag && slot == std::size_t(GraphicsStateSlot::rp0) && constant && rp0Note_.valid &&
        rp0Note_.point == cutTo16(value)) {
        lastAppended_->addToOpcode(rp0Note_.increment);
        rp0Note_.valid = false;
        return false;
    }
    return true;
}

void CodeBlock::setReferences(CodeValue* zp0, CodeValue* zp1, CodeValue* zp2, CodeValue* rp0, CodeValue* rp1,
                              CodeValue* rp2) {
    const SlotValues wanted = {zp0, zp1, zp2, rp0, rp1, rp2};
    SlotMask needed{};
    bool anyNeeded = false;
    for (std::size_t slot = 0; slot < graphicsStateSlotCount; ++slot) {
        if (!wanted[slot]) continue;
        needed[slot] = decideSlot(slot, *wanted[slot]);
        anyNeeded = anyNeeded || needed[slot];
    }
    // Nothing generated, nothing made stale: every setting is in force.
    if (!anyNeeded) return;
    const auto decided = slots_;
    for (std::size_t slot = 0; slot < graphicsStateSlotCount; ++slot)
        if (needed[slot]) wanted[slot]->generate(*this, true);
    // A value generated here may call a function that sets the graphics state
    // itself (a user function, or a built-in reading points through other
    // zones). A setting left out as in force may then no longer be: it is
    // made again, after that code, from its constant on top of the stack.
    SlotMask stale{};
    for (std::size_t slot = 0; slot < graphicsStateSlotCount; ++slot) {
        if (!wanted[slot] || needed[slot] || sameKnowledge(slots_[slot], decided[slot])) continue;
        stale[slot] = true;
        wanted[slot]->generate(*this, true);
    }
    appendSetters(stale);
    appendSetters(needed);
    for (std::size_t slot = 0; slot < graphicsStateSlotCount; ++slot)
        if (wanted[slot]) learn(slot, *wanted[slot]);
}

void CodeBlock::appendSetters(const SlotMask& slots) {
    for (std::size_t slot = graphicsStateSlotCount; slot-- > std::size_t(GraphicsStateSlot::rp0);)
        if (slots[slot]) appendSetter(slot);
    for (std::size_t slot = std::size_t(GraphicsStateSlot::rp0); slot-- > 0;)
        if (slots[slot]) appendSetter(slot);
}

void CodeBlock::appendSetter(std::size_t slot) {
    const auto firstPoint = std::size_t(GraphicsStateSlot::rp0);
    if (slot >= firstPoint)
        append(makeRef<SRP>(static_cast<int>(slot - firstPoint)));
    else
        append(makeRef<SZP>(static_cast<int>(slot)));
    stackEffect(1, 0);
}

void CodeBlock::setGraphicsState(GraphicsStateSlot slot, std::uint8_t value) {
    const auto index = static_cast<std::size_t>(slot);
    const SlotKnowledge& known = slots_[index];
    if (known.known && static_cast<std::uint16_t>(known.value) == value) return;
    pushConstant(value);
    appendSetter(index);
    slots_[index] = {true, static_cast<std::int16_t>(value)};
}

void CodeBlock::recordReferences(const CodeValue* rp0, const CodeValue* rp1, const CodeValue* rp2) {
    const CodeValue* points[] = {rp0, rp1, rp2};
    for (std::size_t n = 0; n < 3; ++n)
        if (points[n]) learn(std::size_t(GraphicsStateSlot::rp0) + n, *points[n]);
}

void CodeBlock::noteRP0Flag(const CodeValue* point, std::uint8_t increment) {
    // Without an instruction appended there is nothing the flag could go on.
    if (point && point->isConstant() && lastAppended_)
        rp0Note_ = {true, cutTo16(point->constantValue()), increment};
    else
        rp0Note_.valid = false;
}

namespace {

// The value the interpreter keeps: SDB takes the low 16 bits, SDS refuses
// anything but 0 to 6 and leaves the shift as it was, which is then as
// unknown as the program after the error.
CodeBlock::DeltaKnowledge deltaKnowledge(DeltaSetting setting, std::uint32_t value) {
    if (setting == DeltaSetting::base) return {true, value & 0xFFFFu};
    if (value <= 6) return {true, value};
    return {};
}

}  // namespace

void CodeBlock::setDeltaSetting(DeltaSetting setting, std::uint32_t value) {
    DeltaKnowledge& known = deltaSettings_[static_cast<std::size_t>(setting)];
    const DeltaKnowledge wanted = deltaKnowledge(setting, value);
    if (util::optimiseFlag && known.known && wanted.known && known.value == wanted.value) return;
    pushConstant(static_cast<std::int32_t>(value));
    if (setting == DeltaSetting::base)
        append(makeRef<SDB>());
    else
        append(makeRef<SDS>());
    stackEffect(1, 0);
    known = wanted;
}

void CodeBlock::recordDeltaSetting(DeltaSetting setting, const CodeValue* value) {
    DeltaKnowledge& known = deltaSettings_[static_cast<std::size_t>(setting)];
    if (value && value->isConstant())
        known = deltaKnowledge(setting, static_cast<std::uint32_t>(value->constantValue()));
    else
        known = {};
}
