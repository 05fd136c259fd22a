/*
 * Defaults for instructions without inline operands: encode writes the opcode alone, which matches
 * the size of 1, and relax has nothing to settle.
 */
#include "instructions/Instruction.h"

#include "OpenType/ByteStream.h"

int Instruction::size() const {
    return 1;
}

void Instruction::relax() {}

int Instruction::encode(OpenType::ByteWriter& writer) const {
    writer.writeU8(opcode_);
    return static_cast<int>(writer.position());
}

void Instruction::addToOpcode(int n) {
    opcode_ = static_cast<std::uint8_t>(opcode_ + static_cast<unsigned>(n));
}
