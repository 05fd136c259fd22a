#include "instructions/InstructionTable.h"

#include <array>

namespace {

using enum ExtraPops;

constexpr InstructionInfo table[] = {
    {0x00, 0x01, "SVTCA", "Set Vectors to Axis ", 0, 0, None},
    {0x02, 0x03, "SPVTCA", "Set Projection Vector to Axis ", 0, 0, None},
    {0x04, 0x05, "SFVTCA", "Set Freedom Vector to Axis ", 0, 0, None},
    {0x06, 0x07, "SPVTL", "Set Projection Vector to Line ", 2, 0, None},
    {0x08, 0x09, "SFVTL", "Set Freedom Vector to Line ", 2, 0, None},
    {0x0A, 0x0A, "SPVFS", "Set Projection Vector from Stack", 2, 0, None},
    {0x0B, 0x0B, "SFVFS", "Set Freedom Vector from Stack", 2, 0, None},
    {0x0E, 0x0E, "SFVTPV", "Set Freedom Vector to Projection Vector", 0, 0, None},
    {0x0F, 0x0F, "ISECT", "Move to Intersection", 5, 0, None},
    {0x10, 0x12, "SRP", "Set Reference Point ", 1, 0, None},
    {0x13, 0x15, "SZP", "Set Zone Pointer ", 1, 0, None},
    {0x18, 0x18, "RTG", "Set Round to Grid", 0, 0, None},
    {0x19, 0x19, "RTHG", "Set Round to Half Grid", 0, 0, None},
    {0x1A, 0x1A, "SMD", "Set Minimum Distance", 1, 0, None},
    {0x1C, 0x1C, "JMPR", "Jump", 1, 0, None},
    {0x1D, 0x1D, "SCVTCI", "Set Control Value Cut-in", 1, 0, None},
    {0x1E, 0x1E, "SSWCI", "Set Single-width Cut-in", 1, 0, None},
    {0x1F, 0x1F, "SSW", "Set Single Width", 1, 0, None},
    {0x20, 0x20, "DUP", "Duplicate Stack Element", 1, 2, None},
    {0x21, 0x21, "POP", "Pop", 1, 0, None},
    {0x23, 0x23, "SWAP", "Swap Stack Elements", 2, 2, None},
    {0x27, 0x27, "ALIGNPTS", "Align Points", 2, 0, None},
    {0x29, 0x29, "UTP", "Untouch Point", 1, 0, None},
    {0x2B, 0x2B, "CALL", "Call", 1, 0, None},
    {0x2C, 0x2C, "FDEF", "Function Definition", 1, 0, None},
    {0x2D, 0x2D, "ENDF", "End Function Definition\n", 0, 0, None},
    {0x2E, 0x2F, "MDAP", "Move Direct Absolute Point ", 1, 0, None},
    {0x30, 0x31, "IUP", "Interpolate Untouched Points ", 0, 0, None},
    {0x32, 0x33, "SHP", "Shift Point ", 0, 0, Loop},
    {0x34, 0x35, "SHC", "Shift Contour", 1, 0, None},
    {0x36, 0x37, "SHZ", "Shift Zone ", 1, 0, None},
    {0x38, 0x38, "SHPIX", "Shift Point by Pixels", 1, 0, Loop},
    {0x39, 0x39, "IP", "Interpolate Point", 0, 0, Loop},
    {0x3A, 0x3B, "MSIRP", "Move Stack Indirect Relative Point", 2, 0, None},
    {0x3C, 0x3C, "ALIGNRP", "Align", 0, 0, Loop},
    {0x3D, 0x3D, "RTDG", "Set Round to Double Grid", 0, 0, None},
    {0x3E, 0x3F, "MIAP", "Move Indirect Absolute Point ", 2, 0, None},
    {0x42, 0x42, "WS", "Write Store", 2, 0, None},
    {0x43, 0x43, "RS", "Read Store", 1, 1, None},
    {0x44, 0x44, "WCVTP", "Write CVT in Pixels", 2, 0, None},
    {0x45, 0x45, "RCVT", "Read CVT Value", 1, 1, None},
    {0x46, 0x47, "GC", "Get Coordinate ", 1, 1, None},
    {0x48, 0x48, "SCFS", "Set Coordinate", 2, 0, None},
    {0x49, 0x4A, "MD", "Measure Distance ", 2, 1, None},
    {0x4B, 0x4B, "MPPEM", "Measure PPEM", 0, 1, None},
    {0x4C, 0x4C, "MPS", "Measure Point Size", 0, 1, None},
    {0x4D, 0x4E, "FLIPON", "Set Auto-flip ", 0, 0, None},
    {0x50, 0x50, "LT", "Less Than", 2, 1, None},
    {0x51, 0x51, "LTEQ", "Less Than or Equal", 2, 1, None},
    {0x52, 0x52, "GT", "Greater Than", 2, 1, None},
    {0x53, 0x53, "GTEQ", "Greater Than or Equal", 2, 1, None},
    {0x54, 0x54, "EQ", "Equal", 2, 1, None},
    {0x55, 0x55, "NEQ", "Not Equal", 2, 1, None},
    {0x56, 0x56, "ODD", "Odd", 1, 1, None},
    {0x57, 0x57, "EVEN", "Even", 1, 1, None},
    {0x5A, 0x5A, "AND", "And", 2, 1, None},
    {0x5B, 0x5B, "OR", "Or", 2, 1, None},
    {0x5C, 0x5C, "NOT", "Not", 1, 1, None},
    {0x5D, 0x5D, "DELTAP", "DeltaP ", 1, 0, Pairs},
    {0x5E, 0x5E, "SDB", "Set Delta Base", 1, 0, None},
    {0x5F, 0x5F, "SDS", "Set Delta Shift", 1, 0, None},
    {0x60, 0x60, "ADD", "Add", 2, 1, None},
    {0x61, 0x61, "SUB", "Sub", 2, 1, None},
    {0x62, 0x62, "DIV", "Divide", 2, 1, None},
    {0x63, 0x63, "MUL", "Multiply", 2, 1, None},
    {0x64, 0x64, "ABS", "Abs", 1, 1, None},
    {0x65, 0x65, "NEG", "Negate", 1, 1, None},
    {0x66, 0x66, "FLOOR", "Floor", 1, 1, None},
    {0x67, 0x67, "CEILING", "Ceiling", 1, 1, None},
    {0x68, 0x6B, "ROUND", "Round ", 1, 1, None},
    {0x6C, 0x6F, "NROUND", "No Round ", 1, 1, None},
    {0x70, 0x70, "WCVTF", "Write CVT Value in Font Units", 2, 0, None},
    {0x71, 0x72, "DELTAP", "DeltaP ", 1, 0, Pairs},
    {0x73, 0x75, "DELTAC", "DeltaC", 1, 0, Pairs},
    {0x76, 0x76, "SROUND", "Super Round", 1, 0, None},
    {0x77, 0x77, "S45ROUND", "Set Round 45 Degrees", 1, 0, None},
    {0x79, 0x79, "JROF", "Jump Relative on False", 2, 0, None},
    {0x7A, 0x7A, "ROFF", "Set Round Off", 0, 0, None},
    {0x7C, 0x7C, "RUTG", "Set Round Up to Grid", 0, 0, None},
    {0x7D, 0x7D, "RDTG", "Set Round Down to Grid", 0, 0, None},
    {0x80, 0x80, "FLIPPT", "Flip Point", 0, 0, Loop},
    {0x81, 0x81, "FLIPRGON", "Flip Range", 2, 0, None},
    {0x82, 0x82, "FLIPRGOFF", "Flip Range Off", 2, 0, None},
    {0x85, 0x85, "SCANCTRL", "Scan Conversion Control", 1, 0, None},
    {0x86, 0x87, "SDPVTL", "Set Dual Projection Vector to Line ", 2, 0, None},
    {0x88, 0x88, "GETINFO", "Get Information", 1, 1, None},
    {0x8B, 0x8B, "MAX", "Maximum", 2, 1, None},
    {0x8C, 0x8C, "MIN", "Minimum", 2, 1, None},
    {0x8D, 0x8D, "SCANTYPE", "Scan Type", 1, 0, None},
    {0xC0, 0xDF, "MDRP", "Move Direct Relative Point", 1, 0, None},
    {0xE0, 0xFF, "MIRP", "Move Indirect Relative Point ", 2, 0, None},
};

std::array<const InstructionInfo*, 256> buildIndex() {
    std::array<const InstructionInfo*, 256> index{};
    for (const InstructionInfo& row : table)
        for (unsigned code = row.firstOpcode; code <= row.lastOpcode; ++code) index[code] = &row;
    return index;
}

}  // namespace

std::span<const InstructionInfo> instructionTable() {
    return table;
}

const InstructionInfo* findInstruction(std::uint8_t opcode) {
    static const std::array<const InstructionInfo*, 256> index = buildIndex();
    return index[opcode];
}

const char* listingBase(std::uint8_t opcode) {
    const InstructionInfo* row = findInstruction(opcode);
    return row ? row->listing : "";
}
