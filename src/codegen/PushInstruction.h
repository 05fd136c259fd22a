#pragma once
// A list of values pushed in order (the last ends on top), encoded in the
// fewest bytes the TrueType push instructions allow: the values are cut into
// alternating runs of byte-sized and word-sized values, each written as
// PUSHB/NPUSHB or PUSHW/NPUSHW.

#include <cstddef>
#include <vector>

#include "codegen/PushValue.h"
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
    int encode(OpenType::ByteWriter& writer) const override;

    std::size_t count() const { return values_.size(); }
    const std::vector<Ref<PushValue>>& values() const { return values_; }
    // index may be count(), which appends.
    void insert(std::size_t index, Ref<PushValue> value);

private:
    // The size if the value at asByte (when below count()) were byte-sized.
    int sizeIf(std::size_t asByte) const;

    std::vector<Ref<PushValue>> values_;
};
