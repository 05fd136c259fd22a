#pragma once
// `Orvane --points font.ttf [glyph ...]`: every point of the named glyphs
// (all glyphs when none is named) with the numbers a program refers to
// them by, in font units, then the four phantom points. This is where a
// hinter looks up the numbers to write in movePoint(1u, 12u, ...).

// The first argument that selects the mode.
inline constexpr const char* pointsModeOption = "--points";

// argv[1] is pointsModeOption. Prints the listing, or a single error line,
// to the standard output; returns the exit status, 0 or -1.
// With a program, its font is listed instead of a font file.
class ProgramInMemory;
int runPointsMode(int argc, const char* const* argv, const ProgramInMemory* program = nullptr);
