/*
 * Builds the listing text of the two rounding instructions: the table's text, then the colour
 * derived from the opcode.
 */
#include "instructions/ArithmeticInstructions.h"

#include "instructions/ListingPieces.h"

ROUND::ROUND(std::uint8_t distanceType) : TableInstruction(distanceType) {}

util::String ROUND::describe() const {
    return info().listing + listing::colour(opcode());
}

NROUND::NROUND(std::uint8_t distanceType) : TableInstruction(distanceType) {}

util::String NROUND::describe() const {
    return info().listing + listing::colour(opcode());
}
