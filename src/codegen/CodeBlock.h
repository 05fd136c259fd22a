#pragma once
// The code of one program under construction: a glyph program, the control
// value program, a function body or the font program.
//
// Code generation appends instructions and, right after each, records its
// stack effect; the block counts the stack depth from its start. With the
// optimise flag, constant pushes do not append anything: each value joins
// the push instruction of the top merge point at the stack position it would
// have had at the end of the code. A merge point stays usable while the
// depth stays above its floor (base depth minus reach), because everything
// executed since its push then worked only on values above the inserted one.
// A label starts a fresh push at the current depth and puts every earlier
// push out of reach, since code arriving by a jump sees another stack.
//
// The block also carries what is known at compile time about the zone
// pointers and reference points at the end of its code, and about the delta
// base and shift, for leaving out settings already in force.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "codegen/CodeMarker.h"
#include "codegen/PushInstruction.h"
#include "codegen/PushValue.h"
#include "codegen/SourcePositions.h"
#include "instructions/Instruction.h"
#include "util/Ref.h"

class CodeValue;

// What running a block's code asks of the stack, counted from an empty one:
// the deepest its own code takes it, and for each call the depth left under
// the callee, whose own need comes on top (callee is whatever the caller
// named it by).
struct StackCall {
    const void* callee;
    std::uint32_t depth;
};
struct StackNeed {
    std::uint32_t deepest = 0;
    std::vector<StackCall> calls;
};

enum class GraphicsStateSlot : std::uint8_t { zp0, zp1, zp2, rp0, rp1, rp2 };
constexpr std::size_t graphicsStateSlotCount = 6;

// What the delta instructions read besides their operands: the size they
// count from (SDB) and the step, 1/2^shift pixel (SDS).
enum class DeltaSetting : std::uint8_t { base, shift };

class CodeBlock : public util::Object {
public:
    struct SlotKnowledge {
        bool known = false;
        std::int16_t value = 0;
    };
    // The last instruction appended is a move whose variant with `increment`
    // added to the opcode would set rp0 to `point`.
    // The delta base as the interpreter keeps it, in 16 bits; a delta shift
    // only from 0 to 6, the ones SDS takes.
    struct DeltaKnowledge {
        bool known = false;
        std::uint32_t value = 0;
    };
    struct RP0Note {
        bool valid = false;
        std::int16_t point = 0;
        std::uint8_t increment = 0;
    };

    // graphicsStateAtDefaults: the code starts with the interpreter's
    // default zone pointers (1) and reference points (0) in force, as glyph
    // programs and the control value program do; function bodies and the
    // font program start knowing nothing.
    explicit CodeBlock(bool graphicsStateAtDefaults);
    ~CodeBlock() override;
    CodeBlock(const CodeBlock&) = delete;
    CodeBlock& operator=(const CodeBlock&) = delete;

    void append(Ref<Instruction> instruction);
    // Call right after appending an instruction that pops and then pushes
    // this many values.
    void stackEffect(int pops, int pushes);
    // The same for a CALL of callee, which runs between the pops and the
    // pushes.
    void callEffect(const void* callee, int pops, int pushes);
    // Leaves value on the stack, through MUL and ADD beyond 16 bits.
    void pushConstant(std::int32_t value);
    // One value more on the stack.
    void pushValue(Ref<PushValue> value);
    // A storage index or function number: its value now, or, once
    // deferAssignedNumbers was called, a byte to be written in after the
    // numbers are assigned (assignedNumbers gives where).
    void pushAssigned(const int& number);
    void deferAssignedNumbers() { deferAssigned_ = true; }
    // Filled by encode.
    const std::vector<AssignedNumber>& assignedNumbers() const { return assignedNumbers_; }

    // A label here: a new marker, or one made earlier for a forward jump
    // whose distance was pushed before its target existed. A marker is
    // placed once. Pushes after a label never merge before it, and the
    // graphics-state knowledge is dropped.
    Ref<CodeMarker> placeLabel();
    void placeLabel(const Ref<CodeMarker>& marker);

    // The other block's code, encoded now; nothing for an empty block. No
    // stack effect is recorded.
    void appendBlock(const Ref<CodeBlock>& block);

    // Nothing was generated: only the initial push is there, filled or not.
    bool isEmpty() const;
    int size() const;
    // The bytecode. Under the optimise flag jump distances are first shrunk
    // to bytes where they fit, once per block.
    Ref<OpenType::ByteBuffer> encode();
    // The same, adding to positions where each instruction was made, when
    // the block records it.
    Ref<OpenType::ByteBuffer> encode(PositionTable* positions);

    // Whether the block notes where its instructions were made: made while
    // the sourcePositionsFlag is set.
    bool recordsPositions() const { return recordsPositions_; }
    // From now on instructions appended and values pushed are made at
    // position; returns where they were made until now.
    CodePosition madeAt(const CodePosition& position) {
        const CodePosition previous = here_;
        here_ = position;
        return previous;
    }

    std::int32_t depth() const { return depth_; }
    // As the code runs, with every constant where it was merged: a value
    // merged into an earlier push is on the stack from there on.
    StackNeed stackNeed() const;
    const CodeMarker::Sequence& instructions() const { return instructions_; }

    // Makes the given zone pointers and reference points (null: not needed)
    // hold their values before the next
    // instruction. Under the optimise flag a constant already in force costs
    // nothing, and an rp0 equal to the point the last instruction moved is
    // set by turning that move into its variant that sets rp0.
    void setReferences(CodeValue* zp0, CodeValue* zp1, CodeValue* zp2, CodeValue* rp0, CodeValue* rp1,
                       CodeValue* rp2);
    // Makes a slot hold a constant, leaving the setting out when it is known
    // to be in force. This needs no optimise flag: the knowledge it relies on
    // is kept up to date in both modes.
    void setGraphicsState(GraphicsStateSlot slot, std::uint8_t value);
    // What the instruction just appended did to the reference points; null
    // leaves that point's knowledge as it was.
    void recordReferences(const CodeValue* rp0, const CodeValue* rp1, const CodeValue* rp2);
    // Right after a move whose opcode plus increment is its variant that also
    // sets rp0 to the moved point.
    void noteRP0Flag(const CodeValue* point, std::uint8_t increment);
    // Drops the knowledge of the zone pointers, the reference points and the
    // delta settings.
    void forgetGraphicsState();
    bool startsWithDefaultGraphicsState() const { return graphicsStateAtDefaults_; }
    const SlotKnowledge& knowledge(GraphicsStateSlot slot) const {
        return slots_[static_cast<std::size_t>(slot)];
    }
    const RP0Note& rp0Note() const { return rp0Note_; }

    // Makes a delta setting hold value before the next instruction; under
    // the optimise flag left out when it is known to be in force. No block
    // knows the delta settings at its start: a glyph program runs with those
    // the control value program left.
    void setDeltaSetting(DeltaSetting setting, std::uint32_t value);
    // What the SDB or SDS just appended made the setting: value when it is
    // a constant the instruction takes, unknown otherwise.
    void recordDeltaSetting(DeltaSetting setting, const CodeValue* value);
    const DeltaKnowledge& knowledge(DeltaSetting setting) const {
        return deltaSettings_[static_cast<std::size_t>(setting)];
    }
    // The instruction the RP0 note is about: the last one appended through
    // append. The empty pushes the block adds for itself do not count, as
    // pushes cannot change rp0.
    Instruction* lastAppended() const { return lastAppended_; }

private:
    struct MergePoint {
        Ref<PushInstruction> push;  // its first value sits at stack depth base
        std::int32_t base;
        std::int32_t reach;
    };

    using SlotValues = std::array<CodeValue*, graphicsStateSlotCount>;
    using SlotMask = std::array<bool, graphicsStateSlotCount>;

    Ref<PushInstruction> appendEmptyPush();
    // Whether slot needs a setter for value; records it as the slot's value.
    bool decideSlot(std::size_t slot, const CodeValue& value);
    void learn(std::size_t slot, const CodeValue& value);
    // Setters for the marked slots, reference points before zone pointers,
    // each from the highest slot down, so that each consumes the value
    // generated last among those still on the stack.
    void appendSetters(const SlotMask& slots);
    void appendSetter(std::size_t slot);
    void relaxSizes();

    // A stack effect recorded after the instruction before index at.
    struct StackStep {
        std::uint32_t at;
        std::int32_t pops;
        std::int32_t pushes;
        const void* callee;
    };

    CodeMarker::Sequence instructions_;
    // The pushes among them, where they are: the stack need counts their
    // values without asking every instruction what it is.
    struct PushPlace {
        std::uint32_t at;
        PushInstruction* push;
    };
    std::vector<PushPlace> pushes_;
    std::vector<Ref<CodeMarker>> markers_;
    std::int32_t depth_ = 0;
    std::vector<MergePoint> mergePoints_;  // the top is the back
    std::vector<StackStep> steps_;
    std::array<SlotKnowledge, graphicsStateSlotCount> slots_;
    RP0Note rp0Note_;
    std::array<DeltaKnowledge, 2> deltaSettings_{};
    Instruction* lastAppended_ = nullptr;  // held by instructions_
    std::vector<AssignedNumber> assignedNumbers_;
    bool graphicsStateAtDefaults_;
    // Beside instructions_ when recording.
    std::vector<CodePosition> positions_;
    CodePosition here_;
    bool recordsPositions_;
    bool relaxed_ = false;
    bool deferAssigned_ = false;
    // The numbers pushed so: encode places each once.
    std::uint32_t deferredCount_ = 0;
    std::size_t valuesPushed_ = 0;
};
