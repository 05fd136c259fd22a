#include "instructions/InstructionTable.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

using enum ExtraPops;

// Each row as a constant first, so that a further range of a class can copy
// the text and the stack effect of the class's row.
#define INSTRUCTION(row, first, last, listing, pops, pushes, extra) \
    constexpr InstructionInfo row##Row{first, last, #row, listing, pops, pushes, extra};
#define INSTRUCTION_RANGE(row, cls, first, last) \
    constexpr InstructionInfo row##Row{first, last, cls##Row.mnemonic, cls##Row.listing, cls##Row.pops, \
                                       cls##Row.pushes, cls##Row.extra};
#include "instructions/InstructionTable.def"

// In the order of InstructionRow.
constexpr InstructionInfo table[] = {
#define INSTRUCTION(row, ...) row##Row,
#define INSTRUCTION_RANGE(row, ...) row##Row,
#include "instructions/InstructionTable.def"
};

std::array<const InstructionInfo*, 256> buildIndex() {
    std::array<const InstructionInfo*, 256> index{};
    for (const InstructionInfo& row : table)
        for (unsigned code = row.firstOpcode; code <= row.lastOpcode; ++code) index[code] = &row;
    return index;
}

}  // namespace

const InstructionInfo& instructionInfo(InstructionRow row) {
    return table[static_cast<std::size_t>(row)];
}

std::span<const InstructionInfo> instructionTable() {
    return table;
}

const InstructionInfo* findInstruction(std::uint8_t opcode) {
    static const std::array<const InstructionInfo*, 256> index = buildIndex();
    return index[opcode];
}

util::String assemblyMnemonic(std::uint8_t opcode) {
    const InstructionInfo* row = findInstruction(opcode);
    if (!row) {
        if (opcode == 0x91) return "GETVARIATION[ ]";
        return "INSTR" + util::String::fromUnsigned(opcode) + "[ ]";
    }
    const unsigned variant = opcode - unsigned{row->firstOpcode};
    const unsigned variants = unsigned{row->lastOpcode} - row->firstOpcode + 1;
    const auto named = [row](const char* name) { return std::strcmp(row->mnemonic, name) == 0; };
    const util::String name = row->mnemonic;
    if (named("FLIPON")) return variant == 0 ? "FLIPON[ ]" : "FLIPOFF[ ]";
    if (named("SRP") || named("SZP") || named("DELTAC")) {
        // SRP0 to SRP2 and SZP0 to SZP2 count from 0, DELTAC1 to DELTAC3 from 1.
        return name + util::String::fromUnsigned(variant + (named("DELTAC") ? 1 : 0)) + "[ ]";
    }
    // DELTAP1 has a row of its own, DELTAP2 and DELTAP3 share the next.
    if (named("DELTAP")) return name + util::String::fromUnsigned(variant + (row->firstOpcode == 0x5D ? 1 : 2)) + "[ ]";
    // The pushes' counts are the values that follow, not flag bits.
    if (variants == 1 || named("PUSHB") || named("PUSHW")) return name + "[ ]";
    const int bits = std::countr_zero(variants);
    return name + "[" + util::String::fromUnsigned(variant, 2, bits) + "]";
}
