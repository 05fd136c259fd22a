/*
 * Constructors turn a flag or number into the distance from the first opcode of the row, and
 * describe appends the matching word to the table's listing text. That word is worked out from the
 * opcode, not from a stored flag, so an object built as the first variant and then moved by
 * addToOpcode still lists correctly.
 */
#include "instructions/GraphicsStateInstructions.h"

#include "instructions/ListingPieces.h"

SVTCA::SVTCA(bool xAxis) : TableInstruction(xAxis) {}

util::String SVTCA::describe() const {
    // The low bit can serve as the flag because the pair starts at an even opcode: 0x00 is y, 0x01
    // is x.
    return info().listing + listing::axis(opcode() & 1);
}

SPVTCA::SPVTCA(bool xAxis) : TableInstruction(xAxis) {}

util::String SPVTCA::describe() const {
    return info().listing + listing::axis(opcode() & 1);
}

SFVTCA::SFVTCA(bool xAxis) : TableInstruction(xAxis) {}

util::String SFVTCA::describe() const {
    return info().listing + listing::axis(opcode() & 1);
}

SPVTL::SPVTL(bool perpendicular) : TableInstruction(perpendicular) {}

util::String SPVTL::describe() const {
    return info().listing + listing::perpendicular(opcode() & 1);
}

SFVTL::SFVTL(bool perpendicular) : TableInstruction(perpendicular) {}

util::String SFVTL::describe() const {
    return info().listing + listing::perpendicular(opcode() & 1);
}

SDPVTL::SDPVTL(bool perpendicular) : TableInstruction(perpendicular) {}

util::String SDPVTL::describe() const {
    return info().listing + listing::perpendicular(opcode() & 1);
}

SRP::SRP(int n) : TableInstruction(static_cast<unsigned>(n)) {}

util::String SRP::describe() const {
    return info().listing + listing::digit(static_cast<std::uint8_t>(variant()));
}

SZP::SZP(int n) : TableInstruction(static_cast<unsigned>(n)) {}

util::String SZP::describe() const {
    return info().listing + listing::digit(static_cast<std::uint8_t>(variant()));
}

// FLIPON comes first, FLIPOFF after it.
FLIPON::FLIPON(bool on) : TableInstruction(on ? 0 : 1) {}

util::String FLIPON::describe() const {
    return info().listing + listing::autoFlip(variant() == 0);
}
