/*
 * Builds a list that pairs live instruction objects with the values expected of them, written out
 * by hand so that they don't depend on the table being tested. make creates the object and takes
 * the row from the class itself, which lets a test see whether class and opcode lead to the same
 * mnemonic. cases joins that with opcode, listing, stack counts and bytes. Each call builds the
 * objects anew, so a test may change them without affecting another. A new row in the instruction
 * table needs an entry here, since the instruction tests demand one.
 */
#pragma once
// Every instruction class, and every variant whose listing piece differs,
// with what its row of the instruction table must say; the instruction tests
// hold the classes against the rows, the interpreter tests run each class
// on a short stack.

#include <cstdint>
#include <vector>

#include "instructions/InstructionTable.h"
#include "instructions/Instructions.h"
#include "util/Ref.h"

namespace instruction_testing {

// An instruction with the row its class names.
struct Made {
    Ref<Instruction> instruction;
    // Comes from the class, not from a lookup by opcode, so a class that names another's row shows
    // up as a differing mnemonic. One class can cover separate opcode ranges, as DELTAP does with
    // 0x5D and 0x71, so compare mnemonics and not row addresses.
    const InstructionInfo* classRow;
};

// The caller names T and the constructor arguments are deduced. A bare braced list can't be
// deduced, which is why the push entries spell out Values{...}. Arguments are taken and passed on
// by value, so they must be copyable.
template <class T, class... Args>
Made make(Args... args) {
    // info() is called on the class, without an object, and only the address of its result is
    // kept, so the row must outlive the Made that points to it.
    return {makeRef<T>(args...), &T::info()};
}

// Filled by position, so changing the order of the fields changes what the entries below mean. The
// last two have defaults and may be left out, but an entry that gives encoding must also give
// extra, as the pushes do with ExtraPops::None.
struct Case {
    Made made;
    // The complete opcode byte, variant bits included: SRP 0, 1 and 2 share a mnemonic but have
    // 0x10, 0x11 and 0x12 here.
    int opcode;
    const char* mnemonic;
    // The whole text of describe, compared character by character: the space that ends "Set
    // Projection Vector to Line " and the newline of ENDF both count. The table row's listing need
    // only be the beginning of it, since one row can serve several variants.
    const char* listing;
    // Stack values taken in a fixed number. What depends on the loop variable or on a count from
    // the stack is left to extra, so SHP has 0 and SHPIX has 1, for its distance. CLEAR also has
    // 0, although it empties the stack.
    int pops;
    // Values put back in a fixed number. The push instructions have 0, since how many they push
    // depends on their operands: the PUSHB entry with 12 and 3 pushes two.
    int pushes;
    ExtraPops extra = ExtraPops::None;
    // The bytes encode writes, when more than the opcode.
    std::vector<std::uint8_t> encoding = {};
};

using Values = std::vector<std::int32_t>;

// Marks instructions that take one point for each pass of the loop variable: with a loop of 3,
// SHPIX takes 3 points besides its distance.
inline constexpr ExtraPops loop = ExtraPops::Loop;
// Marks the delta instructions, whose single fixed pop is a count n, followed by n pairs. With n =
// 2, DELTAP takes 1 + 2 * 2 = 5 values.
inline constexpr ExtraPops pairs = ExtraPops::Pairs;

// inline lets more than one source file include this definition. How a flag maps to an opcode
// differs by class: true gives the higher opcode for SVTCA (0x01 against 0x00) but the lower one
// for FLIPON (0x4D for on, 0x4E for off). DELTAP is not contiguous either, going from 0x5D to
// 0x71.
inline std::vector<Case> cases() {
    // MDRP and MIRP take set RP0, minimum distance, round and distance type, while their listings
    // name RP0 last. MDRP(true, true, true, 1) is 0xC0 + 0x10 + 0x08 + 0x04 + 1 = 0xDD, and
    // MIRP(true, false, true, 3) is 0xE0 + 0x10 + 0x04 + 3 = 0xF7. Type 3 reads as white there,
    // but as ERROR for ROUND. Pushed words are written high byte first: 300 becomes 0x01 0x2C and
    // -1 becomes 0xFF 0xFF.
    return {
        {make<RS>(), 0x43, "RS", "Read Store", 1, 1},
        {make<WS>(), 0x42, "WS", "Write Store", 2, 0},
        {make<WCVTP>(), 0x44, "WCVTP", "Write CVT in Pixels", 2, 0},
        {make<WCVTF>(), 0x70, "WCVTF", "Write CVT Value in Font Units", 2, 0},
        {make<RCVT>(), 0x45, "RCVT", "Read CVT Value", 1, 1},
        {make<SVTCA>(false), 0x00, "SVTCA", "Set Vectors to Axis [y]", 0, 0},
        {make<SVTCA>(true), 0x01, "SVTCA", "Set Vectors to Axis [x]", 0, 0},
        {make<SPVTCA>(false), 0x02, "SPVTCA", "Set Projection Vector to Axis [y]", 0, 0},
        {make<SPVTCA>(true), 0x03, "SPVTCA", "Set Projection Vector to Axis [x]", 0, 0},
        {make<SFVTCA>(false), 0x04, "SFVTCA", "Set Freedom Vector to Axis [y]", 0, 0},
        {make<SFVTCA>(true), 0x05, "SFVTCA", "Set Freedom Vector to Axis [x]", 0, 0},
        {make<SPVTL>(false), 0x06, "SPVTL", "Set Projection Vector to Line ", 2, 0},
        {make<SPVTL>(true), 0x07, "SPVTL", "Set Projection Vector to Line [perpendicular]", 2, 0},
        {make<SFVTL>(false), 0x08, "SFVTL", "Set Freedom Vector to Line ", 2, 0},
        {make<SFVTL>(true), 0x09, "SFVTL", "Set Freedom Vector to Line [perpendicular]", 2, 0},
        {make<SFVTPV>(), 0x0E, "SFVTPV", "Set Freedom Vector to Projection Vector", 0, 0},
        {make<SDPVTL>(false), 0x86, "SDPVTL", "Set Dual Projection Vector to Line ", 2, 0},
        {make<SDPVTL>(true), 0x87, "SDPVTL", "Set Dual Projection Vector to Line [perpendicular]", 2, 0},
        {make<SPVFS>(), 0x0A, "SPVFS", "Set Projection Vector from Stack", 2, 0},
        {make<SFVFS>(), 0x0B, "SFVFS", "Set Freedom Vector from Stack", 2, 0},
        {make<SRP>(0), 0x10, "SRP", "Set Reference Point 0", 1, 0},
        {make<SRP>(1), 0x11, "SRP", "Set Reference Point 1", 1, 0},
        {make<SRP>(2), 0x12, "SRP", "Set Reference Point 2", 1, 0},
        {make<SZP>(0), 0x13, "SZP", "Set Zone Pointer 0", 1, 0},
        {make<SZP>(1), 0x14, "SZP", "Set Zone Pointer 1", 1, 0},
        {make<SZP>(2), 0x15, "SZP", "Set Zone Pointer 2", 1, 0},
        {make<RTHG>(), 0x19, "RTHG", "Set Round to Half Grid", 0, 0},
        {make<RTG>(), 0x18, "RTG", "Set Round to Grid", 0, 0},
        {make<RTDG>(), 0x3D, "RTDG", "Set Round to Double Grid", 0, 0},
        {make<RDTG>(), 0x7D, "RDTG", "Set Round Down to Grid", 0, 0},
        {make<RUTG>(), 0x7C, "RUTG", "Set Round Up to Grid", 0, 0},
        {make<ROFF>(), 0x7A, "ROFF", "Set Round Off", 0, 0},
        {make<SROUND>(), 0x76, "SROUND", "Super Round", 1, 0},
        {make<S45ROUND>(), 0x77, "S45ROUND", "Set Round 45 Degrees", 1, 0},
        {make<SMD>(), 0x1A, "SMD", "Set Minimum Distance", 1, 0},
        {make<SCANCTRL>(), 0x85, "SCANCTRL", "Scan Conversion Control", 1, 0},
        {make<SCANTYPE>(), 0x8D, "SCANTYPE", "Scan Type", 1, 0},
        {make<SCVTCI>(), 0x1D, "SCVTCI", "Set Control Value Cut-in", 1, 0},
        {make<SSWCI>(), 0x1E, "SSWCI", "Set Single-width Cut-in", 1, 0},
        {make<SSW>(), 0x1F, "SSW", "Set Single Width", 1, 0},
        {make<FLIPON>(true), 0x4D, "FLIPON", "Set Auto-flip [on]", 0, 0},
        {make<FLIPON>(false), 0x4E, "FLIPON", "Set Auto-flip [off]", 0, 0},
        {make<SDB>(), 0x5E, "SDB", "Set Delta Base", 1, 0},
        {make<SDS>(), 0x5F, "SDS", "Set Delta Shift", 1, 0},
        {make<GC>(false), 0x46, "GC", "Get Coordinate [current]", 1, 1},
        {make<GC>(true), 0x47, "GC", "Get Coordinate [original]", 1, 1},
        {make<SCFS>(), 0x48, "SCFS", "Set Coordinate", 2, 0},
        {make<MD>(false), 0x49, "MD", "Measure Distance [current]", 2, 1},
        {make<MD>(true), 0x4A, "MD", "Measure Distance [original]", 2, 1},
        {make<MPPEM>(), 0x4B, "MPPEM", "Measure PPEM", 0, 1},
        {make<MPS>(), 0x4C, "MPS", "Measure Point Size", 0, 1},
        {make<FLIPPT>(), 0x80, "FLIPPT", "Flip Point", 0, 0, loop},
        {make<FLIPRGON>(), 0x81, "FLIPRGON", "Flip Range", 2, 0},
        {make<FLIPRGOFF>(), 0x82, "FLIPRGOFF", "Flip Range Off", 2, 0},
        {make<SHP>(false), 0x32, "SHP", "Shift Point [RP2 ZP1]", 0, 0, loop},
        {make<SHP>(true), 0x33, "SHP", "Shift Point [RP1 ZP0]", 0, 0, loop},
        {make<SHC>(false), 0x34, "SHC", "Shift Contour[RP2 ZP1]", 1, 0},
        {make<SHC>(true), 0x35, "SHC", "Shift Contour[RP1 ZP0]", 1, 0},
        {make<SHZ>(false), 0x36, "SHZ", "Shift Zone [RP2 ZP1]", 1, 0},
        {make<SHZ>(true), 0x37, "SHZ", "Shift Zone [RP1 ZP0]", 1, 0},
        {make<SHPIX>(), 0x38, "SHPIX", "Shift Point by Pixels", 1, 0, loop},
        {make<MSIRP>(false), 0x3A, "MSIRP", "Move Stack Indirect Relative Point", 2, 0},
        {make<MSIRP>(true), 0x3B, "MSIRP", "Move Stack Indirect Relative Point", 2, 0},
        {make<MDAP>(false), 0x2E, "MDAP", "Move Direct Absolute Point [don't round]", 1, 0},
        {make<MDAP>(true), 0x2F, "MDAP", "Move Direct Absolute Point [round]", 1, 0},
        {make<MIAP>(false), 0x3E, "MIAP", "Move Indirect Absolute Point [don't round]", 2, 0},
        {make<MIAP>(true), 0x3F, "MIAP", "Move Indirect Absolute Point [round]", 2, 0},
        {make<MDRP>(true, true, true, 1), 0xDD, "MDRP",
         "Move Direct Relative Point[use min distance, round, black, set RP0]", 1, 0},
        {make<MDRP>(false, false, false, 2), 0xC2, "MDRP",
         "Move Direct Relative Point[don't use min distance, don't round, white, don't set RP0]", 1, 0},
        {make<MDRP>(false, true, false, 3), 0xCB, "MDRP",
         "Move Direct Relative Point[use min distance, don't round, white, don't set RP0]", 1, 0},
        {make<MIRP>(false, false, false, 0), 0xE0, "MIRP",
         "Move Indirect Relative Point [don't use min distance, don't round, grey, don't set RP0]", 2, 0},
        {make<MIRP>(true, false, true, 3), 0xF7, "MIRP",
         "Move Indirect Relative Point [don't use min distance, round, white, set RP0]", 2, 0},
        {make<ALIGNRP>(), 0x3C, "ALIGNRP", "Align", 0, 0, loop},
        {make<ISECT>(), 0x0F, "ISECT", "Move to Intersection", 5, 0},
        {make<ALIGNPTS>(), 0x27, "ALIGNPTS", "Align Points", 2, 0},
        {make<IP>(), 0x39, "IP", "Interpolate Point", 0, 0, loop},
        {make<UTP>(), 0x29, "UTP", "Untouch Point", 1, 0},
        {make<IUP>(false), 0x30, "IUP", "Interpolate Untouched Points [y]", 0, 0},
        {make<IUP>(true), 0x31, "IUP", "Interpolate Untouched Points [x]", 0, 0},
        {make<DELTAP>(1), 0x5D, "DELTAP", "DeltaP [base+0]", 1, 0, pairs},
        {make<DELTAP>(2), 0x71, "DELTAP", "DeltaP [base+16]", 1, 0, pairs},
        {make<DELTAP>(3), 0x72, "DELTAP", "DeltaP [base+32]", 1, 0, pairs},
        {make<DELTAC>(1), 0x73, "DELTAC", "DeltaC[base+0]", 1, 0, pairs},
        {make<DELTAC>(2), 0x74, "DELTAC", "DeltaC[base+16]", 1, 0, pairs},
        {make<DELTAC>(3), 0x75, "DELTAC", "DeltaC[base+32]", 1, 0, pairs},
        {make<DUP>(), 0x20, "DUP", "Duplicate Stack Element", 1, 2},
        {make<POP>(), 0x21, "POP", "Pop", 1, 0},
        {make<SWAP>(), 0x23, "SWAP", "Swap Stack Elements", 2, 2},
        {make<JMPR>(), 0x1C, "JMPR", "Jump", 1, 0},
        {make<JROF>(), 0x79, "JROF", "Jump Relative on False", 2, 0},
        {make<LT>(), 0x50, "LT", "Less Than", 2, 1},
        {make<LTEQ>(), 0x51, "LTEQ", "Less Than or Equal", 2, 1},
        {make<GT>(), 0x52, "GT", "Greater Than", 2, 1},
        {make<GTEQ>(), 0x53, "GTEQ", "Greater Than or Equal", 2, 1},
        {make<EQ>(), 0x54, "EQ", "Equal", 2, 1},
        {make<NEQ>(), 0x55, "NEQ", "Not Equal", 2, 1},
        {make<ODD>(), 0x56, "ODD", "Odd", 1, 1},
        {make<EVEN>(), 0x57, "EVEN", "Even", 1, 1},
        {make<AND>(), 0x5A, "AND", "And", 2, 1},
        {make<OR>(), 0x5B, "OR", "Or", 2, 1},
        {make<NOT>(), 0x5C, "NOT", "Not", 1, 1},
        {make<ADD>(), 0x60, "ADD", "Add", 2, 1},
        {make<SUB>(), 0x61, "SUB", "Sub", 2, 1},
        {make<DIV>(), 0x62, "DIV", "Divide", 2, 1},
        {make<MUL>(), 0x63, "MUL", "Multiply", 2, 1},
        {make<ABS>(), 0x64, "ABS", "Abs", 1, 1},
        {make<NEG>(), 0x65, "NEG", "Negate", 1, 1},
        {make<FLOOR>(), 0x66, "FLOOR", "Floor", 1, 1},
        {make<CEILING>(), 0x67, "CEILING", "Ceiling", 1, 1},
        {make<MAX>(), 0x8B, "MAX", "Maximum", 2, 1},
        {make<MIN>(), 0x8C, "MIN", "Minimum", 2, 1},
        {make<ROUND>(0), 0x68, "ROUND", "Round [grey]", 1, 1},
        {make<ROUND>(1), 0x69, "ROUND", "Round [black]", 1, 1},
        {make<ROUND>(2), 0x6A, "ROUND", "Round [white]", 1, 1},
        {make<ROUND>(3), 0x6B, "ROUND", "Round ERROR", 1, 1},
        {make<NROUND>(0), 0x6C, "NROUND", "No Round [grey]", 1, 1},
        {make<NROUND>(3), 0x6F, "NROUND", "No Round ERROR", 1, 1},
        {make<FDEF>(), 0x2C, "FDEF", "Function Definition", 1, 0},
        {make<ENDF>(), 0x2D, "ENDF", "End Function Definition\n", 0, 0},
        {make<CALL>(), 0x2B, "CALL", "Call", 1, 0},
        {make<GETINFO>(), 0x88, "GETINFO", "Get Information", 1, 1},
        {make<PUSHB>(Values{12, 3}), 0xB1, "PUSHB", "Push Bytes 12 3", 0, 0, ExtraPops::None, {0xB1, 12, 3}},
        {make<PUSHW>(Values{-2}), 0xB8, "PUSHW", "Push Words -2", 0, 0, ExtraPops::None, {0xB8, 0xFF, 0xFE}},
        {make<NPUSHB>(Values{}), 0x40, "NPUSHB", "Push N Bytes", 0, 0, ExtraPops::None, {0x40, 0}},
        {make<NPUSHW>(Values{300, -1}), 0x41, "NPUSHW", "Push N Words 300 -1", 0, 0, ExtraPops::None,
         {0x41, 2, 0x01, 0x2C, 0xFF, 0xFF}},
        {make<GPV>(), 0x0C, "GPV", "Get Projection Vector", 0, 2},
        {make<GFV>(), 0x0D, "GFV", "Get Freedom Vector", 0, 2},
        {make<SZPS>(), 0x16, "SZPS", "Set Zone Pointers", 1, 0},
        {make<SLOOP>(), 0x17, "SLOOP", "Set Loop Variable", 1, 0},
        {make<ELSE>(), 0x1B, "ELSE", "Else", 0, 0},
        {make<CLEAR>(), 0x22, "CLEAR", "Clear Stack", 0, 0},
        {make<DEPTH>(), 0x24, "DEPTH", "Depth of Stack", 0, 1},
        {make<CINDEX>(), 0x25, "CINDEX", "Copy Indexed Element", 1, 1},
        {make<MINDEX>(), 0x26, "MINDEX", "Move Indexed Element", 1, 0},
        {make<LOOPCALL>(), 0x2A, "LOOPCALL", "Loop and Call", 2, 0},
        {make<DEBUG>(), 0x4F, "DEBUG", "Debug", 1, 0},
        {make<IF>(), 0x58, "IF", "If", 1, 0},
        {make<EIF>(), 0x59, "EIF", "End If", 0, 0},
        {make<JROT>(), 0x78, "JROT", "Jump Relative on True", 2, 0},
        {make<SANGW>(), 0x7E, "SANGW", "Set Angle Weight", 1, 0},
        {make<AA>(), 0x7F, "AA", "Adjust Angle", 1, 0},
        {make<IDEF>(), 0x89, "IDEF", "Instruction Definition", 1, 0},
        {make<ROLL>(), 0x8A, "ROLL", "Roll Stack", 3, 3},
        {make<INSTCTRL>(), 0x8E, "INSTCTRL", "Instruction Control", 2, 0},
    };
}

}  // namespace instruction_testing
