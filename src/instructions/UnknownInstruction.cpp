/*
 * Gives undefined opcodes one fixed listing text, whatever their value.
 */
#include "instructions/UnknownInstruction.h"

util::String UnknownInstruction::describe() const {
    return "Unknown Instruction";
}
