/*
 * Holds the code shared by the four push classes, outside their template. PushOf passes its
 * listing text, opcode and layout flags to the helpers in push_detail, while pushedValues lets
 * callers read the values without knowing the class.
 */
#include "instructions/PushInstructions.h"

// The pointer refers to the instruction's own vector, so it must not outlive the instruction.
const std::vector<std::int32_t>* pushedValues(const Instruction& instruction) {
    if (auto* push = dynamic_cast<const PUSHB*>(&instruction)) return &push->values();
    if (auto* push = dynamic_cast<const PUSHW*>(&instruction)) return &push->values();
    if (auto* push = dynamic_cast<const NPUSHB*>(&instruction)) return &push->values();
    if (auto* push = dynamic_cast<const NPUSHW*>(&instruction)) return &push->values();
    return nullptr;
}

namespace push_detail {

util::String describe(const char* listing, const std::vector<std::int32_t>& values) {
    util::String text = listing;
    for (std::int32_t value : values) text += " " + util::String::fromInt(value);
    return text;
}

void encode(OpenType::ByteWriter& writer, std::uint8_t opcode, bool words, bool counted,
            const std::vector<std::int32_t>& values) {
    writer.writeU8(opcode);
    if (counted) writer.writeU8(static_cast<std::uint8_t>(values.size()));
    for (std::int32_t value : values) {
        // The cast keeps the low 16 bits: -2 is written as 0xFFFE.
        if (words) writer.writeU16(static_cast<std::uint16_t>(value));
        else writer.writeU8(static_cast<std::uint8_t>(value));
    }
}

}  // namespace push_detail
