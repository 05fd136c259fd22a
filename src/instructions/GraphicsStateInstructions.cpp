#include "instructions/GraphicsStateInstructions.h"

#include "instructions/ListingPieces.h"

namespace {

std::uint8_t withFlag(std::uint8_t opcode, bool flag) {
    return static_cast<std::uint8_t>(opcode + (flag ? 1 : 0));
}

}  // namespace

SVTCA::SVTCA(bool xAxis) : Instruction(withFlag(0x00, xAxis)) {}

util::String SVTCA::describe() const {
    return listingBase(0x00) + listing::axis(opcode() & 1);
}

SPVTCA::SPVTCA(bool xAxis) : Instruction(withFlag(0x02, xAxis)) {}

util::String SPVTCA::describe() const {
    return listingBase(0x02) + listing::axis(opcode() & 1);
}

SFVTCA::SFVTCA(bool xAxis) : Instruction(withFlag(0x04, xAxis)) {}

util::String SFVTCA::describe() const {
    return listingBase(0x04) + listing::axis(opcode() & 1);
}

SPVTL::SPVTL(bool perpendicular) : Instruction(withFlag(0x06, perpendicular)) {}

util::String SPVTL::describe() const {
    return listingBase(0x06) + listing::perpendicular(opcode() & 1);
}

SFVTL::SFVTL(bool perpendicular) : Instruction(withFlag(0x08, perpendicular)) {}

util::String SFVTL::describe() const {
    return listingBase(0x08) + listing::perpendicular(opcode() & 1);
}

SDPVTL::SDPVTL(bool perpendicular) : Instruction(withFlag(0x86, perpendicular)) {}

util::String SDPVTL::describe() const {
    return listingBase(0x86) + listing::perpendicular(opcode() & 1);
}

SRP::SRP(int n) : Instruction(static_cast<std::uint8_t>(0x10 + n)) {}

util::String SRP::describe() const {
    return listingBase(0x10) + listing::digit(static_cast<std::uint8_t>(opcode() - 0x10));
}

SZP::SZP(int n) : Instruction(static_cast<std::uint8_t>(0x13 + n)) {}

util::String SZP::describe() const {
    return listingBase(0x13) + listing::digit(static_cast<std::uint8_t>(opcode() - 0x13));
}

FLIPON::FLIPON(bool on) : Instruction(on ? 0x4D : 0x4E) {}

util::String FLIPON::describe() const {
    return util::String(listingBase(0x4D)) + (opcode() == 0x4D ? "[on]" : "[off]");
}
