#pragma once
// An ORV program where a reading mode (--trace, --hint, --points, -d) asks
// for a font: the program is compiled (optimised with -o) and linked against
// its #input font in memory, and the mode reads the font as the compile would
// have written it; nothing goes to disk, #output included. The compile notes
// where each instruction was made, so that --trace and -d can show the
// source line beside the bytecode.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OpenType/TrueTypeFont.h"
#include "hinting/Trace.h"
#include "parser/Program.h"
#include "source/SourceReader.h"
#include "util/Ref.h"
#include "util/String.h"

class ProgramInMemory {
public:
    ProgramInMemory(util::String fileName, Ref<OpenType::TrueTypeFont> font, SourceText text,
                    ProgramPositions positions);

    const Ref<OpenType::TrueTypeFont>& font() const { return font_; }
    const util::String& fileName() const { return fileName_; }
    // The names the program's #cvt labels gave the control values.
    const std::map<std::uint32_t, std::string>& controlValueNames() const { return positions_.controlValueNames; }

    // Where the instruction at offset of a program was made: the font
    // program's offsets are the table's, a glyph program's its own. Nothing
    // for code the program did not make (the input font's own prep, say).
    std::optional<hinting::TraceSource> sourceOf(Machine::ProgramKind program, std::uint16_t glyph,
                                                 std::uint32_t offset) const;
    const PositionTable* positionsOf(Machine::ProgramKind program, std::uint16_t glyph) const;
    // The place as a step shows it, with the text of its line.
    hinting::TraceSource describe(const CodePosition& position) const;

private:
    util::String fileName_;
    Ref<OpenType::TrueTypeFont> font_;
    SourceText text_;
    // Where each line starts in the text, the first line's at 0.
    std::vector<std::size_t> lineStarts_;
    ProgramPositions positions_;
};

// A compile in memory: its status, the program when it is 0, and the text
// the compile read, which the messages' lines count in (null when the
// source could not be read).
struct CompiledInMemory {
    int status = -1;
    std::unique_ptr<ProgramInMemory> program;
    SourceText text;
};

// Compiles the program as a compile run with -o (optimise) and -k (keep)
// would, into its #input font in memory, noting where each instruction was
// made, and prints to std::cout what such a run prints before it writes.
// The process-wide flags are as they were afterwards; the compile is not
// re-entrant, so one runs at a time in a process.
CompiledInMemory compileProgram(const util::String& fileName, bool optimise, bool keep);

// Whether the argument names a program rather than a font: it ends in
// ".orv", in any case.
bool namesProgram(const char* argument);

// argv[1] is the mode, and among the rest "-o" and the program (the first
// other argument, which namesProgram holds). Compiles the program, then runs
// the mode on it with the other arguments in their order; a compile that
// fails ends the run with its messages and its status; -k and -l are
// refused, as they belong to a compile that writes, and so is --face, as the
// program is linked against one font. In a --json run the compile's
// messages go to the standard error, so that the output stays one document.
int runModeOnProgram(int argc, const char* const* argv, std::ostream& out);

// Whether argv names a mode that takes a program, and a program in the
// place of its font.
bool asksForProgram(int argc, const char* const* argv);

// The text form of a place, as the listings show it beside an instruction:
// "examples/hint.orv:58:5  heights(0u, 11u, capHeight);", the line without
// its indent.
util::String sourceText(const hinting::TraceSource& source);
