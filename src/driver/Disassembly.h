#pragma once
// The -d mode: lists the font program, the control value program and glyph
// programs of a font as decoded instructions, one per line:
//
//   fpgm: 4 bytes
//     00000  B0  Push Bytes 0
//     00002  2C  Function Definition
//
// a header naming the program and its length ("absent" for a missing
// table), then the offset in decimal (jump distances are decimal), the
// opcode in hexadecimal and the listing text, pushes with their values. A
// damaged program is listed up to the damage, then "  Error: " and what is
// wrong. Glyph programs are headed like `glyph 3 "A"`.

#include <iosfwd>

// argv[1] is "-d", argv[2] the font file, the rest glyphs by name or index
// (none: every glyph). Returns 0 when everything listed decoded, -1 when
// something did not or the font or a glyph cannot be found.
int listPrograms(int argc, const char* const* argv, std::ostream& out);
