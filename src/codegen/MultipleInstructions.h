#pragma once
// A finished CodeBlock embedded in another one as its encoded bytes, as a
// function body sits between FDEF and ENDF in the font program.

#include <cstdint>

#include "OpenType/ByteBuffer.h"
#include "codegen/SourcePositions.h"
#include "instructions/Instruction.h"
#include "util/Ref.h"

class CodeBlock;

class MultipleInstructions final : public Instruction {
public:
    // Encodes the block at once; later changes to it are not seen.
    explicit MultipleInstructions(const Ref<CodeBlock>& block);
    // Bytes the block encoded earlier, perhaps on another thread.
    explicit MultipleInstructions(Ref<OpenType::ByteBuffer> bytes);
    // The same with where its instructions were made, offsets from its
    // first byte.
    MultipleInstructions(Ref<OpenType::ByteBuffer> bytes, PositionTable positions);

    void execute(Machine& machine) override;
    util::String describe() const override;
    // size stays the base's single byte: the embedded code is already
    // encoded, so no jump distance of the outer block may span it. The real
    // length is byteCount.
    int encode(OpenType::ByteWriter& writer) const override;
    virtual std::uint32_t byteCount() const;

    const Ref<OpenType::ByteBuffer>& bytes() const { return bytes_; }
    const PositionTable& positions() const { return positions_; }

private:
    Ref<OpenType::ByteBuffer> bytes_;
    PositionTable positions_;
};
