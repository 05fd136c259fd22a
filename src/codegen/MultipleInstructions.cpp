/*
 * Carries code that is already encoded through an outer block as a single instruction. Each
 * constructor ends up holding a byte buffer, and encode copies that buffer out unchanged.
 */
#include "codegen/MultipleInstructions.h"

#include "OpenType/ByteStream.h"
#include "codegen/CodeBlock.h"

#include <utility>

// The opcode byte is never written; the embedded bytes are.
MultipleInstructions::MultipleInstructions(const Ref<CodeBlock>& block)
    : Instruction(0x00), bytes_(block->encode()) {}

MultipleInstructions::MultipleInstructions(Ref<OpenType::ByteBuffer> bytes)
    : Instruction(0x00), bytes_(std::move(bytes)) {}

MultipleInstructions::MultipleInstructions(Ref<OpenType::ByteBuffer> bytes, PositionTable positions)
    : Instruction(0x00), bytes_(std::move(bytes)), positions_(std::move(positions)) {}

void MultipleInstructions::execute(Machine&) {}

util::String MultipleInstructions::describe() const {
    return "<Multiple instructions>";
}

int MultipleInstructions::encode(OpenType::ByteWriter& writer) const {
    writer.writeBuffer(bytes_);
    // This is where the writer stands after the copy, not how many bytes this call added;
    // byteCount gives that length.
    return static_cast<int>(writer.position());
}

std::uint32_t MultipleInstructions::byteCount() const {
    return bytes_->size();
}
