#include "instructions/InstructionTable.h"

#include <array>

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
