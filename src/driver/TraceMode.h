#pragma once
// Orvane --trace font.ttf --size N [--interpreter 35|40] [--pedantic]
// [--json] [--prep] glyph: hints the glyph at the size as --hint does and
// prints every instruction that ran, in order, with what each changed:
// one line per instruction, or one JSON document.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "hinting/FontMachine.h"
#include "hinting/Trace.h"
#include "util/String.h"

class ProgramInMemory;

// argv[1] is "--trace". Returns the exit status: 0, or -1 after one message
// for bad arguments, a font that cannot be read or a glyph it does not have.
// With a program, its font is traced instead of a font file, and
// each step shows where in the program it was made.
int traceGlyph(int argc, const char* const* argv, std::ostream& out, const ProgramInMemory* program = nullptr);

// The document of a traced glyph: the steps, the glyph's points as
// --hint --json gives them and the warnings (the font's first).
void writeTraceJson(std::ostream& out, const hinting::GlyphTrace& trace, const hinting::HintedGlyph& glyph,
                    std::int32_t interpreterVersion, const std::vector<util::String>& fontWarnings);
