#pragma once
// The operand pieces that follow the listing text of the flagged classes,
// chosen from the opcode as it is now (the optimiser may have changed it).

#include <cstdint>

#include "util/String.h"

namespace listing {

// "[x]" for the x variant, "[y]" otherwise.
util::String axis(bool xAxis);
// "[perpendicular]" or nothing.
util::String perpendicular(bool perpendicularVariant);
// "[current]" for the variant reading the current outline, "[original]"
// otherwise.
util::String coordinateSource(bool current);
// "[RP2 ZP1]" for the even opcode, "[RP1 ZP0]" otherwise.
util::String reference(std::uint8_t opcode);
// "[round]" for the odd opcode, "[don't round]" otherwise.
util::String rounding(std::uint8_t opcode);
// The index as one decimal digit character.
util::String digit(std::uint8_t index);
// "[on]" or "[off]".
util::String autoFlip(bool on);
// "[base+16]" for step 1, "[base+32]" for step 2, "[base+0]" otherwise.
util::String deltaBase(unsigned step);
// By the low two bits; 3 has no colour.
util::String colour(std::uint8_t opcode);
// The five flag bits of MDRP and MIRP.
util::String relativeMoveFlags(std::uint8_t opcode);

}  // namespace listing
