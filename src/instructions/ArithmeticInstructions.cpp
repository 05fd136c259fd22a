#include "instructions/ArithmeticInstructions.h"

#include "instructions/ListingPieces.h"

ROUND::ROUND(std::uint8_t distanceType) : Instruction(static_cast<std::uint8_t>(0x68 + distanceType)) {}

util::String ROUND::describe() const {
    return listingBase(0x68) + listing::colour(opcode());
}

NROUND::NROUND(std::uint8_t distanceType) : Instruction(static_cast<std::uint8_t>(0x6C + distanceType)) {}

util::String NROUND::describe() const {
    return listingBase(0x6C) + listing::colour(opcode());
}
