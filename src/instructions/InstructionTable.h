#pragma once
// One row per instruction class: its opcode range, its name, its listing
// text and its stack effect. The classes take their listing text from here,
// the interpreter can check the stack against the counts before dispatch,
// and the tests hold every class against its row.

#include <cstdint>
#include <span>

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

// Rows in ascending opcode order; no two rows overlap.
std::span<const InstructionInfo> instructionTable();

// The row covering the opcode, or null for the opcodes without a class
// (pushes and the instructions the compiler never emits).
const InstructionInfo* findInstruction(std::uint8_t opcode);

// The listing text of the row covering the opcode; "" when there is none.
const char* listingBase(std::uint8_t opcode);
