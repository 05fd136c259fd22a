/*
 * Turns one call of a built-in into code, driven by a recipe of argument numbers. The operands are
 * pushed first, then the zone and reference point settings are put in force, and the subclass's
 * instruction follows. Afterwards the block is told the stack effect and the state left behind; it
 * places later pushes and leaves out later settings by these records, so they must match the
 * instruction.
 */
#include "codegen/BuiltinCall.h"

#include <cstdint>
#include <utility>

#include "codegen/CodeValue.h"
#include "instructions/InstructionTable.h"

void BuiltinCall::emit(CodeBlock& block, const BuiltinArguments& arguments) const {
    for (int number : recipe_.pushed)
        if (CodeValue* value = arguments.argument(number)) value->generate(block, true);
    if (recipe_.pairs > 0) block.pushConstant(recipe_.pairs);
    // The setting values land above the operands and their setters pop them again, which leaves
    // the operands on top for the instruction.
    block.setReferences(arguments.argument(recipe_.zp0), arguments.argument(recipe_.zp1),
                        arguments.argument(recipe_.zp2), arguments.argument(recipe_.rp0),
                        arguments.argument(recipe_.rp1), arguments.argument(recipe_.rp2));
    if (recipe_.glyphZone) block.setGraphicsState(*recipe_.glyphZone, 1);
    Ref<Instruction> instruction = makeInstruction();
    // Read now, as the move below empties the reference.
    const std::uint8_t opcode = instruction->opcode();
    block.append(std::move(instruction));
    recordStackEffect(block, opcode);
    block.recordReferences(arguments.argument(recipe_.recordRp0), arguments.argument(recipe_.recordRp1),
                           arguments.argument(recipe_.recordRp2));
    // Must come after append, which clears the note. A later request for rp0 at the same constant
    // point can then raise this opcode instead of adding an SRP.
    if (recipe_.movedPoint != 0)
        block.noteRP0Flag(arguments.argument(recipe_.movedPoint), recipe_.rp0Increment);
    // A null value would make the block forget the setting, so 0 skips the call.
    if (recipe_.deltaBase != 0) block.recordDeltaSetting(DeltaSetting::base, arguments.argument(recipe_.deltaBase));
    if (recipe_.deltaShift != 0)
        block.recordDeltaSetting(DeltaSetting::shift, arguments.argument(recipe_.deltaShift));
}

std::optional<BuiltinCall::ArgumentProblem> BuiltinCall::argumentProblem(const BuiltinArguments&) const {
    return std::nullopt;
}

int BuiltinCall::zoneArgument(GraphicsStateSlot slot) const {
    switch (slot) {
        case GraphicsStateSlot::zp0: return recipe_.zp0;
        case GraphicsStateSlot::zp1: return recipe_.zp1;
        case GraphicsStateSlot::zp2: return recipe_.zp2;
        default: return 0;
    }
}

void BuiltinCall::recordStackEffect(CodeBlock& block, std::uint8_t opcode) const {
    const InstructionInfo* row = findInstruction(opcode);
    if (!row) return;  // every instruction a built-in makes has its row
    int pops = row->pops;
    // Compiled code never sets the loop variable, so a looping instruction
    // takes one point; a DELTA instruction's count is in the row's pops and
    // its pairs are the recipe's.
    if (row->extra == ExtraPops::Loop) pops += 1;
    // With 3 pairs and a row that pops 1, the total is 1 + 2 * 3 = 7.
    if (row->extra == ExtraPops::Pairs) pops += 2 * recipe_.pairs;
    // Instructions that touch no stack value record nothing.
    if (pops != 0 || row->pushes != 0) block.stackEffect(pops, row->pushes);
}
