#include "instructions/PointInstructions.h"

#include "instructions/ListingPieces.h"

namespace {

std::uint8_t withFlag(std::uint8_t opcode, bool flag) {
    return static_cast<std::uint8_t>(opcode + (flag ? 1 : 0));
}

std::uint8_t relativeMoveOpcode(std::uint8_t base, bool setRP0, bool minimumDistance, bool round,
                                std::uint8_t distanceType) {
    unsigned opcode = base | distanceType;
    if (setRP0) opcode |= 0x10;
    if (minimumDistance) opcode |= 0x08;
    if (round) opcode |= 0x04;
    return static_cast<std::uint8_t>(opcode);
}

}  // namespace

GC::GC(bool original) : Instruction(withFlag(0x46, original)) {}

util::String GC::describe() const {
    return listingBase(0x46) + listing::coordinateSource(opcode() == 0x46);
}

MD::MD(bool original) : Instruction(withFlag(0x49, original)) {}

util::String MD::describe() const {
    return listingBase(0x49) + listing::coordinateSource(opcode() == 0x49);
}

SHP::SHP(bool rp1InZp0) : Instruction(withFlag(0x32, rp1InZp0)) {}

util::String SHP::describe() const {
    return listingBase(0x32) + listing::reference(opcode());
}

SHC::SHC(bool rp1InZp0) : Instruction(withFlag(0x34, rp1InZp0)) {}

util::String SHC::describe() const {
    return listingBase(0x34) + listing::reference(opcode());
}

SHZ::SHZ(bool rp1InZp0) : Instruction(withFlag(0x36, rp1InZp0)) {}

util::String SHZ::describe() const {
    return listingBase(0x36) + listing::reference(opcode());
}

MSIRP::MSIRP(bool setRP0) : Instruction(withFlag(0x3A, setRP0)) {}

util::String MSIRP::describe() const {
    return listingBase(0x3A);
}

MDAP::MDAP(bool round) : Instruction(withFlag(0x2E, round)) {}

util::String MDAP::describe() const {
    return listingBase(0x2E) + listing::rounding(opcode());
}

MIAP::MIAP(bool round) : Instruction(withFlag(0x3E, round)) {}

util::String MIAP::describe() const {
    return listingBase(0x3E) + listing::rounding(opcode());
}

MDRP::MDRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType)
    : Instruction(relativeMoveOpcode(0xC0, setRP0, minimumDistance, round, distanceType)) {}

util::String MDRP::describe() const {
    return listingBase(0xC0) + listing::relativeMoveFlags(opcode());
}

MIRP::MIRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType)
    : Instruction(relativeMoveOpcode(0xE0, setRP0, minimumDistance, round, distanceType)) {}

util::String MIRP::describe() const {
    return listingBase(0xE0) + listing::relativeMoveFlags(opcode());
}

IUP::IUP(bool xAxis) : Instruction(withFlag(0x30, xAxis)) {}

util::String IUP::describe() const {
    return listingBase(0x30) + listing::axis(opcode() & 1);
}

// DELTAP1 predates the other two, which sit next to the DELTACs.
DELTAP::DELTAP(int n) : Instruction(static_cast<std::uint8_t>(n == 1 ? 0x5D : 0x6F + n)) {}

util::String DELTAP::describe() const {
    return listingBase(0x5D) + listing::deltaBase(opcode());
}

DELTAC::DELTAC(int n) : Instruction(static_cast<std::uint8_t>(0x72 + n)) {}

util::String DELTAC::describe() const {
    return listingBase(0x73) + listing::deltaBase(opcode());
}
