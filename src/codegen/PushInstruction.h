#pragma once
// A list of values pushed in order (the last ends on top), encoded in the
// fewest bytes the TrueType push instructions allow: the values are cut into
// alternating runs of byte-sized and word-sized values, each written as
// PUSHB/NPUSHB or PUSHW/NPUSHW.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codegen/PushValue.h"
#include "codegen/SourcePositions.h"
#include "instructions/Instruction.h"
#include "util/Ref.h"

class PushInstruction final : public Instruction {
public:
    PushInstruction();

    // Pushes run as part of the byte stream they were decoded from.
    void execute(Machine& machine) override;
    util::String describe() const override;
    // Exactly the bytes encode writes; 0 for no values.
    int size() const override;
    // Relaxes every value, except that a value which would turn into a byte
    // in the middle of a word run is kept a word: the split would make the
    // instruction longer, and a size that grows could push a distance that
    // was settled as a byte past 255.
    void relax() override;
    // The same, returning how many bytes the push shrank by.
    int relaxValues();
    int encode(OpenType::ByteWriter& writer) const override;
    // The same, adding each PUSH it writes to table: made where the first
    // of its values to be inserted was made (merged pushes gather the values
    // of later code below and above the first), or at fallback for values
    // inserted without a place.
    void encode(OpenType::ByteWriter& writer, PositionTable& table, const CodePosition& fallback) const;

    std::size_t count() const { return values_.size() - head_; }
    // Whether a value that relaxing may shrink was inserted; relax changes
    // nothing without one.
    bool mayRelax() const { return mayRelax_; }
    std::span<const Ref<PushValue>> values() const { return {values_.data() + head_, count()}; }
    // index may be count(), which appends. Both ends take constant time
    // (amortised): a merged push grows at its end while arguments are pushed
    // in order, and at its front when each value is consumed before the next
    // is pushed, as the font program's function numbers are.
    void insert(std::size_t index, Ref<PushValue> value);
    // The same, with where the value was made.
    void insert(std::size_t index, Ref<PushValue> value, const CodePosition& madeAt);

private:
    // The size if the value at asByte (when below count()) were byte-sized.
    int sizeIf(std::size_t asByte) const;
    // Writes the runs, telling runStarts the index of each run's first
    // value and its count before its opcode is written.
    template <class RunStarts>
    void encodeRuns(OpenType::ByteWriter& writer, RunStarts runStarts) const;

    const Ref<PushValue>& value(std::size_t index) const { return values_[head_ + index]; }

    // The values from head_ on; the slots before it are room for values
    // inserted at the front.
    std::vector<Ref<PushValue>> values_;
    // Beside the values once a value came with its place, with the order of
    // its insertion, from madeHead_ on; empty otherwise.
    struct Made {
        std::uint32_t order;
        CodePosition position;
    };
    std::vector<Made> made_;
    std::uint32_t head_ = 0;
    std::uint32_t madeHead_ = 0;
    bool mayRelax_ = false;
};
