#pragma once
// Bytecode to instruction objects: a font program, a control value program
// or a glyph program becomes the list of its instructions, each with its
// byte offset in the program, the right class and flag variant, the pushes
// with their values. Encoding the list gives back the bytes.

#include <vector>

#include "OpenType/ByteBuffer.h"
#include "instructions/Instruction.h"
#include "util/Ref.h"
#include "util/String.h"

// programName names the program in messages, as the caller wants it seen:
// "fpgm", "prep", or a glyph's name and index. A push whose values run past
// the end throws OpenType::Exception naming the program and the push's
// offset. Undefined opcodes become UnknownInstruction objects, which fail
// only when they run without an IDEF.
std::vector<Ref<Instruction>> decodeInstructions(const OpenType::ByteBuffer& code, const util::String& programName);

// For listing a damaged program: appends to decoded the instructions before
// the damaged push and returns the message decodeInstructions would throw;
// absent when the whole program decoded.
util::String decodeInstructionsUpToDamage(const OpenType::ByteBuffer& code, const util::String& programName,
                                          std::vector<Ref<Instruction>>& decoded);

// The object of a defined opcode that is not a push, at offset 0; null for
// the pushes (their values are in the stream) and the undefined opcodes.
Ref<Instruction> makeInstruction(std::uint8_t opcode);
