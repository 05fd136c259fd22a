#pragma once
// The name of an opcode as TrueType assembly is written by fontTools' TTX:
// the instruction's name and, in brackets, the bits of the opcode's variant
// part, most significant first (SVTCA[0], MIRP[01101], ROUND[01]), or a
// space where it has none (CALL[ ], and the pushes, PUSHB[ ] and NPUSHW[ ],
// whose count is in their values). Opcodes TrueType leaves undefined read
// INSTR and their number (INSTR145[ ]), as a font may give them a meaning
// with IDEF.

#include <cstdint>

#include "util/String.h"

util::String mnemonic(std::uint8_t opcode);
