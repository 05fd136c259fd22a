#pragma once
// What the studio needs of a compile: the program compiled (or the font
// opened) into a font in memory, with what the compile said, the files it
// read (to watch them), the listing of a glyph's programs and the source
// position of each instruction of them. The compile in memory is
// driver/'s, which implements makeCompilerInMemory below: the studio's
// server links it from the core library.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OpenType/TrueTypeFont.h"
#include "hinting/Trace.h"
#include "util/Ref.h"

namespace studio {

// The studio's fonts keep their reading warnings to show them.
class StudioFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>& warning) override { warnings.push_back(warning->text()); }
    std::vector<util::String> warnings;
};

struct CompiledProgram {
    bool succeeded = false;
    // Everything the compile printed, naming the program as the user did.
    std::string output;
    // The program's text as compiled, which the messages' lines count in;
    // empty for a font opened as it is.
    std::string sourceText;
    // The font compiled; null when the compile failed.
    Ref<OpenType::TrueTypeFont> font;
    // The font's file, where it has one (a font opened as it is), for -d.
    std::string fontFileName;
    // The files to watch: the program or the font opened (the server adds
    // the font that the program's #input names).
    std::vector<std::string> inputs;
    // The -d listing of the font program and a glyph's, when the compile
    // gives it itself; otherwise -d is run on fontFileName.
    std::function<std::string(std::uint16_t glyph)> listing;
    // Where a step of glyph `glyph`'s load came from, when known.
    std::function<std::optional<hinting::TraceSource>(const hinting::TraceStep& step, std::uint16_t glyph)> sourceOf;
};

class ProgramCompiler {
public:
    virtual ~ProgramCompiler() = default;
    // Never throws: a failure is a CompiledProgram that did not succeed,
    // with the messages that say why.
    virtual CompiledProgram compile() = 0;
    // Writes #output exactly as the compile command does; what it printed,
    // and whether it wrote.
    virtual bool write(std::string& output) = 0;
};

// The program compiled in memory as the compile command compiles it with
// -o (optimise) and -k (keep), writing nothing. Its compile and its
// listings take a lock of the process, as the compile's flags and its
// standard output are the process's: one at a time, and nothing else may
// print meanwhile. write is what ProgramCompiler::write does: the studio
// runs the compile command, which writes #output as it always does, into a
// file of its own and then in place, which a compile of this process could
// not do beside the studio's own handling of the ending signals. Defined
// by driver/.
std::unique_ptr<ProgramCompiler> makeCompilerInMemory(const std::string& program, bool optimise, bool keep,
                                                      std::function<bool(std::string& output)> write);
// A font opened as it is: the "compile" reads it again.
std::unique_ptr<ProgramCompiler> makeFontOpener(const std::string& fontFile);

// The name #input gives, or empty.
std::string inputNameOf(const std::string& source);

// Runs the program with the arguments in the current folder, taking what it
// prints on both outputs; false when it could not start, did not end within
// the seconds given (it is then killed) or ended with a failure status.
bool runProgram(const std::vector<std::string>& arguments, std::string& output, int seconds);

}  // namespace studio
