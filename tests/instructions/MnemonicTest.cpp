// The assembly names of opcodes, as TTX writes them: the variant bits of
// the families most significant first, a space in the brackets where there
// are none, the pushes without their counts, and names of their own for
// the variants TrueType names apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "instructions/InstructionTable.h"

namespace {

TEST(Mnemonic, FamiliesShowTheirBitsAndOthersABlank) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, "SVTCA[0]"},   {0x01, "SVTCA[1]"},     {0x07, "SPVTL[1]"},   {0x10, "SRP0[ ]"},
        {0x12, "SRP2[ ]"},    {0x15, "SZP2[ ]"},      {0x2F, "MDAP[1]"},    {0x30, "IUP[0]"},
        {0x3B, "MSIRP[1]"},   {0x40, "NPUSHB[ ]"},    {0x41, "NPUSHW[ ]"},  {0x4A, "MD[1]"},
        {0x4D, "FLIPON[ ]"},  {0x4E, "FLIPOFF[ ]"},   {0x5D, "DELTAP1[ ]"}, {0x69, "ROUND[01]"},
        {0x6E, "NROUND[10]"}, {0x71, "DELTAP2[ ]"},   {0x72, "DELTAP3[ ]"}, {0x73, "DELTAC1[ ]"},
        {0x75, "DELTAC3[ ]"}, {0x87, "SDPVTL[1]"},    {0x8E, "INSTCTRL[ ]"}, {0xB0, "PUSHB[ ]"},
        {0xB7, "PUSHB[ ]"},   {0xBF, "PUSHW[ ]"},     {0xC0, "MDRP[00000]"}, {0xD4, "MDRP[10100]"},
        {0xED, "MIRP[01101]"}, {0xFF, "MIRP[11111]"}, {0x28, "INSTR40[ ]"}, {0x7B, "INSTR123[ ]"},
        {0x8F, "INSTR143[ ]"}, {0xAF, "INSTR175[ ]"},
    };
    for (const auto& [opcode, expected] : cases) EXPECT_EQ(assemblyMnemonic(opcode).toStd(), expected) << int(opcode);
}

// Every opcode the instruction table defines has a name of its own, and
// its family's name starts it.
TEST(Mnemonic, EveryDefinedOpcodeIsNamedAfterItsClass) {
    for (const InstructionInfo& row : instructionTable())
        for (unsigned opcode = row.firstOpcode; opcode <= row.lastOpcode; ++opcode) {
            const std::string name = assemblyMnemonic(static_cast<std::uint8_t>(opcode)).toStd();
            EXPECT_EQ(name.rfind("INSTR", 0), std::string::npos) << opcode;
            const std::string family(row.mnemonic);
            // The table's classes group what the assembly names apart.
            const bool renamed = family == "SRP" || family == "SZP" || family == "FLIPON" || family == "DELTAP" ||
                                 family == "DELTAC";
            if (!renamed) {
                EXPECT_EQ(name.substr(0, family.size() + 1), family + "[") << opcode;
            }
        }
}

}  // namespace
