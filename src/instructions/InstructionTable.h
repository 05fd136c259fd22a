#pragma once
// The rows of the instruction table (InstructionTable.def): for each
// instruction class its opcode range, its name, its listing text and its
// stack effect. The classes take their opcodes and listing texts from here,
// the interpreter checks the stack against the counts before dispatch, and
// the tests hold every class against its row.

#include <cstdint>
#include <span>

#include "util/String.h"

// Values popped beyond the fixed count.
enum class ExtraPops : std::uint8_t {
    None,
    Loop,   // one point per count of the loop variable
    Pairs,  // the first value popped is a count, then that many pairs
};

struct InstructionInfo {
    std::uint8_t firstOpcode;
    std::uint8_t lastOpcode;  // the flag variants lie in between
    const char* mnemonic;     // the class name
    // The whole listing text, or for the flagged classes the text that their
    // operand piece follows directly.
    const char* listing;
    std::uint8_t pops;
    std::uint8_t pushes;
    ExtraPops extra;
};

// One name per row, as the classes refer to their rows.
enum class InstructionRow : std::uint8_t {
#define INSTRUCTION(row, ...) row,
#define INSTRUCTION_RANGE(row, ...) row,
#include "instructions/InstructionTable.def"
};

const InstructionInfo& instructionInfo(InstructionRow row);

// Rows in ascending opcode order; no two rows overlap.
std::span<const InstructionInfo> instructionTable();

// The row covering the opcode, or null for the opcodes TrueType leaves
// undefined (which a font may define with IDEF).
const InstructionInfo* findInstruction(std::uint8_t opcode);

// The opcode's name in the assembly that font engineers read and TrueType
// tools write: the name, then the flag bits in binary between brackets
// (`MIRP[01101]`, `SVTCA[0]`), or `[ ]` where there are none (`CALL[ ]`,
// the pushes); the reference points, zone pointers and deltas number their
// variants (`SRP1[ ]`, `DELTAP2[ ]`), auto-flip is FLIPON or FLIPOFF. An
// undefined opcode is `INSTR` and its number in decimal, except 0x91,
// which variable fonts define as GETVARIATION.
util::String assemblyMnemonic(std::uint8_t opcode);
