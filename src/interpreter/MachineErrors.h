#pragma once
// The interpreter's way of failing an instruction, shared by the parts of
// the machine.

#include <cstdint>

#include "util/String.h"

namespace machine {

// Throws OpenType::InstructionException with the message.
[[noreturn]] void raise(const util::String& message);

// Indices, sizes and numbers appear in messages as unsigned 32-bit decimals.
util::String unsignedText(std::uint64_t value);

}  // namespace machine
