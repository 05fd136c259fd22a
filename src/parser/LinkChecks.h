#pragma once
// The warnings about a linked program that only the font can give: point
// numbers past a glyph's points, control value indices past the control
// values the written font will have, #cvt values that do not fit 16 bits,
// functions meant as glyph programs that link to no glyph, and what the
// input font's own programs make of the output (InputPrograms). Each is a
// warning at its place in the source; none changes what is written.
//
// Only constant arguments are checked, and a point only where its zone is
// known to be the glyph's: a glyph program starts with every zone pointer
// on the glyph zone, a built-in that sets one from a constant makes it
// known, and every label or call of a user function makes it unknown
// again, as for the code block. A function that glyph programs call is
// checked against the glyph with the fewest points that reaches it.

#include <cstdint>
#include <unordered_map>

#include "util/String.h"

class BuiltinCall;
class Function;
class FunctionSymbol;
class InputPrograms;
class Program;
class SourceFile;

namespace OpenType {
class TrueTypeFont;
}

// The name of the function that is a glyph's program: the glyph's name
// without its dots (a.sc finds asc).
util::String glyphFunctionName(const util::String& glyphName);

// After linking and before the unreferenced functions are dropped: only
// reachable bodies are looked into, but the names of unreachable functions
// are compared with the glyphs'. The warnings come in the order of their
// positions in the source.
void checkAgainstFont(Program& program, SourceFile& source, OpenType::TrueTypeFont& font,
                      const InputPrograms& inputPrograms);

// What a call resolves to, looked up once per function rather than once
// per call: a program calls the same few functions many thousand times.
// The functions must outlive the lookups.
class CallTargets {
public:
    struct Target {
        Function* function = nullptr;          // a function of the program
        const BuiltinCall* builtin = nullptr;  // or a built-in
    };

    const Target& of(FunctionSymbol* symbol);

private:
    std::unordered_map<const FunctionSymbol*, Target> targets_;
};

// The highest constant point that the checks hold against the glyph, and
// the highest constant control value index, in the body of a glyph's
// program that nothing calls; -1 where there is none. Taken before the link
// from a body made into code early (EarlyCode.h).
struct BodyExtremes {
    std::int64_t point = -1;
    std::int64_t controlValue = -1;
};
BodyExtremes glyphBodyExtremes(const Function& function, CallTargets& targets);
