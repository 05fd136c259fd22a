#pragma once
// The base of every TrueType instruction object. An instruction knows its
// opcode byte (flag bits included), writes itself into an instruction stream,
// lists itself in plain words and executes itself on the interpreter.

#include <cstdint>

#include "util/Ref.h"
#include "util/String.h"

class Machine;

namespace OpenType {
class ByteWriter;
}

class Instruction : public util::Object {
public:
    explicit Instruction(std::uint8_t opcode) : opcode_(opcode) {}
    // Instructions sit in shared lists; a copy would be a second identity.
    Instruction(const Instruction&) = delete;
    Instruction& operator=(const Instruction&) = delete;

    // Each class's execute lives with the interpreter (interpreter/), which
    // this folder does not depend on.
    virtual void execute(Machine& machine) = 0;
    // The listing text.
    virtual util::String describe() const = 0;
    // The number of bytes encode writes.
    virtual int size() const;
    // Settles an operand encoding that depends on the sizes of other
    // instructions; an encoding may only shrink, so repeated passes end.
    virtual void relax();
    // Writes the instruction at the writer's position (the buffer grows as
    // needed, bytes already there are overwritten) and returns the position
    // after it.
    virtual int encode(OpenType::ByteWriter& writer) const;

    std::uint8_t opcode() const { return opcode_; }
    // Turns the instruction into a variant with another flag bit; the opcode
    // wraps around modulo 256.
    void addToOpcode(int n);

    // Byte offset within the instruction stream the instruction came from;
    // jumps execute relative to it.
    std::int32_t offset() const { return offset_; }
    void setOffset(std::int32_t offset) { offset_ = offset; }

private:
    std::uint8_t opcode_;
    std::int32_t offset_ = 0;
};
