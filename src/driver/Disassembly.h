#pragma once
// The -d mode: lists the font program, the control value program, the
// control values and glyph programs of a font, the programs as assembly
// that font engineers read, one instruction per line:
//
//   fpgm: 5 bytes
//     00000  PUSHB[ ]  0                     /* Push Bytes */
//     00002  FDEF[ ]  function 0             /* Function Definition */
//     00003    SVTCA[1]                      /* Set Vectors to Axis [x] */
//     00004  ENDF[ ]                         /* End Function Definition */
//
// a header naming the program and its length ("absent" for a missing
// table), then the offset in decimal (jump distances are decimal), the
// mnemonic as TrueType assembly writes it, what the instruction takes from
// the program (a push's values) or, where the values it pops are constants
// the program pushed however it runs (through calls of functions whose
// effect on the stack is known), what they name: the function an FDEF
// defines or a CALL or LOOPCALL calls, the opcode an IDEF defines, a jump's
// target offset. The instruction's listing text follows as a comment. Function and
// instruction definitions and IF blocks indent their bodies; a blank line
// follows each ENDF. A damaged program is listed up to the damage, then
// "  Error: " and what is wrong. Glyph programs are headed like
// `glyph 3 "A"`; the control values are listed with their indices:
//
//   cvt: 2 values
//         0    1456
//         1     -20

#include <iosfwd>

// argv[1] is "-d"; after it, in any order, --face N or --face list, the
// font file (the first other argument) and what to list, in that order:
// "fpgm", "prep", "cvt", or glyphs by name or index (nothing: all of it,
// the font's programs and control values first). Returns 0 when
// everything listed decoded, -1 when something did not or the font or a
// glyph cannot be found.
//
// With a program, its font is listed instead of a font file, and
// each instruction the program made is followed by where: the file, line
// and column, and the text of the line.
class ProgramInMemory;
int listPrograms(int argc, const char* const* argv, std::ostream& out, const ProgramInMemory* program = nullptr);
