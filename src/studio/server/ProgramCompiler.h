#pragma once
// What the studio needs of a compile: the program compiled (or the font
// opened) into a font in memory, with what the compile said, the files it
// read (to watch them) and, where the compile can tell, the source position
// of each instruction of a glyph's programs. ProcessCompiler is the simplest
// that works: the compile command itself, run into a folder only the studio
// uses, with #output pointed there. A compile in memory that knows the
// positions of its instructions plugs in here, and nothing else changes.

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

// A file that goes when the last holder lets go of it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct CompiledProgram {
    bool succeeded = false;
    // Everything the compile printed, naming the program as the user did.
    std::string output;
    // The program's text as compiled; empty for a font opened as it is.
    std::string sourceText;
    // The font compiled, extracted; null when the compile failed.
    Ref<StudioFont> font;
    // A file with the font's bytes, for the listing of its programs.
    std::shared_ptr<TemporaryFile> fontFile;
    std::string fontFileName;
    // The files to watch: the program and the font it reads.
    std::vector<std::string> inputs;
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

// orvane: the compile command's executable. work: a folder of the studio's
// own, which it empties when it ends.
std::unique_ptr<ProgramCompiler> makeProcessCompiler(const std::string& program, const std::string& orvane,
                                                     const std::string& work, bool optimise, bool keep);
// A font opened as it is: the "compile" reads it again.
std::unique_ptr<ProgramCompiler> makeFontOpener(const std::string& fontFile);

// The source with its #output directive (or, lacking one, a new last line)
// naming outputName instead, every other line as it was, so that messages
// keep their lines. Exposed for the tests.
std::string withOutputName(const std::string& source, const std::string& outputName);
// The name #input gives, or empty.
std::string inputNameOf(const std::string& source);

// Runs the program with the arguments in the current folder, taking what it
// prints on both outputs; false when it could not start, did not end within
// the seconds given (it is then killed) or ended with a failure status.
bool runProgram(const std::vector<std::string>& arguments, std::string& output, int seconds);

}  // namespace studio
