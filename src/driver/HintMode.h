#pragma once
// Orvane --hint font.ttf --size N[,N...] [--json] [--pedantic] [glyph ...]:
// runs the font's own programs at each size and prints every point of each
// glyph (all glyphs when none is named) as the rasteriser would place it.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include "util/String.h"

class ProgramInMemory;

// argv[1] is "--hint". Returns the exit status: 0, or -1 after one message
// for bad arguments or a font that cannot be read. With a program, its font
// is hinted instead of a font file. The pictures name the control values
// as the program's #cvt labels do, or as names do for a font just compiled.
int hintGlyphs(int argc, const char* const* argv, std::ostream& out, const ProgramInMemory* program = nullptr,
               const std::map<std::uint32_t, std::string>* names = nullptr);

// What hintGlyphs would refuse in these arguments before it reads the font
// (absent when nothing), for a run that calls it later: the compile's
// --preview, whose messages name mode where they name the option.
util::String hintArgumentProblem(int argc, const char* const* argv, const char* mode);
