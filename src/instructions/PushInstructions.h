#pragma once
// The push instructions as they stand in a decoded program: each carries the
// values it pushes and encodes back to its own bytes. PUSHB and PUSHW hold 1
// to 8 values, NPUSHB and NPUSHW 0 to 255 (their count byte); byte values
// are 0 to 255, word values signed 16-bit. The constructors do not check.
// (The compiler's own push, which picks its encoding, is in codegen/.)

#include <cstdint>
#include <vector>

#include "OpenType/ByteStream.h"
#include "instructions/TableInstruction.h"

// What the four push classes share; Words: two bytes a value, Counted: a
// count byte after the opcode (else the count is in the opcode).
template <InstructionRow Row, bool Words, bool Counted>
class PushOf : public TableInstruction<Row> {
public:
    explicit PushOf(std::vector<std::int32_t> values)
        : TableInstruction<Row>(Counted ? 0u : static_cast<unsigned>(values.size() - 1)), values_(std::move(values)) {}

    // The row's text, then the values.
    util::String describe() const override;
    int size() const override {
        return (Counted ? 2 : 1) + static_cast<int>(values_.size()) * (Words ? 2 : 1);
    }
    int encode(OpenType::ByteWriter& writer) const override;

    // In the order pushed: the last ends on top.
    const std::vector<std::int32_t>& values() const { return values_; }

private:
    std::vector<std::int32_t> values_;
};

// PUSHB[n]: push n bytes (0xB0 + n - 1).
class PUSHB final : public PushOf<InstructionRow::PUSHB, false, false> {
public:
    using PushOf::PushOf;
    void execute(Machine& machine) override;
};

// PUSHW[n]: push n signed words (0xB8 + n - 1).
class PUSHW final : public PushOf<InstructionRow::PUSHW, true, false> {
public:
    using PushOf::PushOf;
    void execute(Machine& machine) override;
};

// NPUSHB: push as many bytes as the count byte says.
class NPUSHB final : public PushOf<InstructionRow::NPUSHB, false, true> {
public:
    using PushOf::PushOf;
    void execute(Machine& machine) override;
};

// NPUSHW: push as many signed words as the count byte says.
class NPUSHW final : public PushOf<InstructionRow::NPUSHW, true, true> {
public:
    using PushOf::PushOf;
    void execute(Machine& machine) override;
};

// The values of a decoded push, or null for any other instruction.
const std::vector<std::int32_t>* pushedValues(const Instruction& instruction);

namespace push_detail {
util::String describe(const char* listing, const std::vector<std::int32_t>& values);
void encode(OpenType::ByteWriter& writer, std::uint8_t opcode, bool words, bool counted,
            const std::vector<std::int32_t>& values);
}  // namespace push_detail

template <InstructionRow Row, bool Words, bool Counted>
util::String PushOf<Row, Words, Counted>::describe() const {
    return push_detail::describe(this->info().listing, values_);
}

template <InstructionRow Row, bool Words, bool Counted>
int PushOf<Row, Words, Counted>::encode(OpenType::ByteWriter& writer) const {
    push_detail::encode(writer, this->opcode(), Words, Counted, values_);
    return static_cast<int>(writer.position());
}
