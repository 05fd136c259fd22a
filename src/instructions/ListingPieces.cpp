/*
 * Builds the bracketed operand texts that describe methods append to their row's listing text.
 * Callers pass either a decoded flag or the opcode itself, whose low bits are tested here. The
 * functions keep no state, so a listing follows an opcode changed after construction.
 */
#include "instructions/ListingPieces.h"

namespace listing {

util::String axis(bool xAxis) {
    return xAxis ? "[x]" : "[y]";
}

util::String perpendicular(bool perpendicularVariant) {
    return perpendicularVariant ? "[perpendicular]" : "";
}

util::String coordinateSource(bool current) {
    return current ? "[current]" : "[original]";
}

util::String reference(std::uint8_t opcode) {
    return (opcode & 1) == 0 ? "[RP2 ZP1]" : "[RP1 ZP0]";
}

util::String rounding(std::uint8_t opcode) {
    return (opcode & 1) != 0 ? "[round]" : "[don't round]";
}

util::String digit(std::uint8_t index) {
    // Wraps like the opcode byte, so that any opcode lists as one character.
    return util::String(static_cast<char>('0' + index));
}

util::String autoFlip(bool on) {
    return on ? "[on]" : "[off]";
}

util::String deltaBase(unsigned step) {
    if (step == 1) return "[base+16]";
    if (step == 2) return "[base+32]";
    return "[base+0]";
}

util::String colour(std::uint8_t opcode) {
    // The mask yields 0 to 3, so the fourth entry keeps the index in bounds.
    static const char* const names[] = {"[grey]", "[black]", "[white]", "ERROR"};
    return names[opcode & 3];
}

// Opcode 0xD5 has 0x10, 0x04 and type 1 set, giving "[don't use min distance, round, black, set
// RP0]".
util::String relativeMoveFlags(std::uint8_t opcode) {
    static const char* const distanceTypes[] = {"grey, ", "black, ", "white, ", "white, "};
    util::String text = "[";
    if ((opcode & 0x08) == 0) text += "don't ";
    text += "use min distance, ";
    if ((opcode & 0x04) == 0) text += "don't ";
    text += "round, ";
    text += distanceTypes[opcode & 3];
    if ((opcode & 0x10) == 0) text += "don't ";
    text += "set RP0]";
    return text;
}

}  // namespace listing
