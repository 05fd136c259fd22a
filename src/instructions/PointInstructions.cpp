/*
 * Turns constructor arguments into opcode variants for the point instructions, and turns the
 * opcode back into listing text. The constructors hand a variant to TableInstruction, which adds
 * it to the row's first opcode; no flag is stored separately. The describe and baseStep methods
 * therefore read the opcode again, and the execute methods rely on the same bits.
 */
#include "instructions/PointInstructions.h"

#include "instructions/ListingPieces.h"

namespace {

// The flag bits of MDRP and MIRP; the distance type is ORed in unchanged.
unsigned relativeMoveFlags(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType) {
    // Types must stay within 0 to 3: a 4 would set the round bit.
    unsigned flags = distanceType;
    if (setRP0) flags |= 0x10;
    if (minimumDistance) flags |= 0x08;
    if (round) flags |= 0x04;
    return flags;
}

}  // namespace

GC::GC(bool original) : TableInstruction(original) {}

util::String GC::describe() const {
    return info().listing + listing::coordinateSource(variant() == 0);
}

MD::MD(bool original) : TableInstruction(original) {}

util::String MD::describe() const {
    // Uses the offset from the row, not the opcode's parity: MD starts at the odd 0x49, GC at the
    // even 0x46.
    return info().listing + listing::coordinateSource(variant() == 0);
}

SHP::SHP(bool rp1InZp0) : TableInstruction(rp1InZp0) {}

util::String SHP::describe() const {
    return info().listing + listing::reference(opcode());
}

SHC::SHC(bool rp1InZp0) : TableInstruction(rp1InZp0) {}

util::String SHC::describe() const {
    return info().listing + listing::reference(opcode());
}

SHZ::SHZ(bool rp1InZp0) : TableInstruction(rp1InZp0) {}

util::String SHZ::describe() const {
    return info().listing + listing::reference(opcode());
}

// Both variants list alike.
MSIRP::MSIRP(bool setRP0) : TableInstruction(setRP0) {}

MDAP::MDAP(bool round) : TableInstruction(round) {}

util::String MDAP::describe() const {
    return info().listing + listing::rounding(opcode());
}

MIAP::MIAP(bool round) : TableInstruction(round) {}

util::String MIAP::describe() const {
    return info().listing + listing::rounding(opcode());
}

// Setting rp0, rounding and black give 0x10 | 0x04 | 1 = 0x15, hence opcode 0xC0 + 0x15 = 0xD5.
MDRP::MDRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType)
    : TableInstruction(relativeMoveFlags(setRP0, minimumDistance, round, distanceType)) {}

util::String MDRP::describe() const {
    return info().listing + listing::relativeMoveFlags(opcode());
}

MIRP::MIRP(bool setRP0, bool minimumDistance, bool round, std::uint8_t distanceType)
    : TableInstruction(relativeMoveFlags(setRP0, minimumDistance, round, distanceType)) {}

util::String MIRP::describe() const {
    return info().listing + listing::relativeMoveFlags(opcode());
}

IUP::IUP(bool xAxis) : TableInstruction(xAxis) {}

util::String IUP::describe() const {
    return info().listing + listing::axis(opcode() & 1);
}

namespace {

// DELTAP1 predates the other two, which have a row of their own.
const InstructionInfo& laterDeltaPs() {
    return instructionInfo(InstructionRow::DELTAP2);
}

}  // namespace

// The variant must bridge the gap between the two rows. For n = 3 it is 0x71 - 0x5D + 1 = 0x15,
// and 0x5D + 0x15 gives 0x72. The range 1 to 3 is not checked.
DELTAP::DELTAP(int n)
    : TableInstruction(n == 1 ? 0u
                              : laterDeltaPs().firstOpcode - unsigned{info().firstOpcode} + static_cast<unsigned>(n - 2)) {}

util::String DELTAP::describe() const {
    return info().listing + listing::deltaBase(baseStep());
}

// DELTAP::execute passes this step to deltaSize, which adds 16 sizes per step.
unsigned DELTAP::baseStep() const {
    unsigned second = laterDeltaPs().firstOpcode;
    if (opcode() == second) return 1;
    if (opcode() == second + 1) return 2;
    return 0;
}

DELTAC::DELTAC(int n) : TableInstruction(static_cast<unsigned>(n - 1)) {}

util::String DELTAC::describe() const {
    return info().listing + listing::deltaBase(baseStep());
}

unsigned DELTAC::baseStep() const {
    // An opcode below the row wraps to a large variant and so also yields 0.
    return variant() <= 2 ? variant() : 0;
}
