/*
 * Ends a failing instruction by exception, and formats the numbers its message quotes.
 */
#include "interpreter/MachineErrors.h"

#include "interpreter/InstructionException.h"

namespace machine {

void raise(const util::String& message) {
    throw OpenType::InstructionException(message);
}

util::String unsignedText(std::uint64_t value) {
    // No narrowing happens here: a signed -1 arrives as 2^64 - 1.
    return util::String::fromUnsigned(value);
}

}  // namespace machine
