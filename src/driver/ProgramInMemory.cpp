/*
 * Compiles a program into a font held in memory and runs a reading mode on it as if a font file
 * had been named. runModeOnProgram finds the program among the arguments, rebuilds the argument
 * list around it, compiles through compileProgram and calls the function of the mode. The
 * resulting ProgramInMemory joins the font with the source text and the position tables, so that
 * sourceOf can lead from a bytecode offset to a source line. The compile works through
 * process-wide flags and std::cout, and small scoped objects put back what is changed for it.
 */
#include "driver/ProgramInMemory.h"

#include <cstring>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/Disassembly.h"
#include "driver/Driver.h"
#include "driver/HintMode.h"
#include "driver/PointsMode.h"
#include "driver/TraceMode.h"
#include "util/Flags.h"

namespace {

// What goes to std::cout goes to std::cerr while it lives (when asked).
class OutputToErrors {
public:
    // Without the redirection previous_ stays null, and the destructor then leaves std::cout
    // alone.
    explicit OutputToErrors(bool redirect) {
        if (redirect) previous_ = std::cout.rdbuf(std::cerr.rdbuf());
    }
    ~OutputToErrors() {
        if (previous_) {
            // Flushed while the buffer of std::cerr is still in place, so that the messages end up
            // there.
            std::cout.flush();
            std::cout.rdbuf(previous_);
        }
    }
    OutputToErrors(const OutputToErrors&) = delete;
    OutputToErrors& operator=(const OutputToErrors&) = delete;

private:
    std::streambuf* previous_ = nullptr;
};

// The flags the compile in memory sets, as they were before it.
class FlagsKept {
public:
    FlagsKept() = default;
    ~FlagsKept() {
        util::sourcePositionsFlag = positions_;
        util::optimiseFlag = optimise_;
    }
    FlagsKept(const FlagsKept&) = delete;
    FlagsKept& operator=(const FlagsKept&) = delete;

private:
    // These initialisers take the copy, so the object has to be constructed before a flag is
    // changed.
    bool positions_ = util::sourcePositionsFlag;
    bool optimise_ = util::optimiseFlag;
};

// The modes here and the calls at the end of runModeOnProgram belong together: a mode added only
// here would run as the points mode.
bool takesProgram(const char* mode) {
    return std::strcmp(mode, "--trace") == 0 || std::strcmp(mode, "--hint") == 0 ||
           std::strcmp(mode, pointsModeOption) == 0 || std::strcmp(mode, "-d") == 0;
}

// The index in argv of the program a mode is asked to read; 0 for none.
int programArgument(int argc, const char* const* argv) {
    // The count is checked before argv[1] is read. 0 can stand for none because the search starts
    // at index 2.
    if (argc < 3 || !takesProgram(argv[1])) return 0;
    for (int i = 2; i < argc; ++i)
        if (namesProgram(argv[i])) return i;
    return 0;
}

}  // namespace

ProgramInMemory::ProgramInMemory(util::String fileName, Ref<OpenType::TrueTypeFont> font, SourceText text,
                                 ProgramPositions positions)
    : fileName_(std::move(fileName)), font_(std::move(font)), text_(std::move(text)),
      positions_(std::move(positions)) {
    // Lines end with a line feed in the text read.
    if (!text_) return;
    const std::string_view read(*text_);
    // The text "a\nbc\n" gives the starts 0, 2 and 5, the last for the empty line after the final
    // line feed. Without a text the table stays empty, which describe relies on.
    lineStarts_.push_back(0);
    for (std::size_t at = read.find('\n'); at != std::string_view::npos; at = read.find('\n', at + 1))
        lineStarts_.push_back(at + 1);
}

// The glyph matters only for a glyph program. The two other tables are members, so their pointers
// are not null even when a table is empty; a glyph without a table gives null. The pointers are
// valid as long as this object is.
const PositionTable* ProgramInMemory::positionsOf(Machine::ProgramKind program, std::uint16_t glyph) const {
    switch (program) {
        case Machine::FontProgram: return &positions_.fontProgram;
        case Machine::CvtProgram: return &positions_.controlValueProgram;
        case Machine::GlyphProgram: break;
    }
    auto found = positions_.glyphPrograms.find(glyph);
    return found == positions_.glyphPrograms.end() ? nullptr : &found->second;
}

std::optional<hinting::TraceSource> ProgramInMemory::sourceOf(Machine::ProgramKind program, std::uint16_t glyph,
                                                              std::uint32_t offset) const {
    const PositionTable* table = positionsOf(program, glyph);
    if (!table) return std::nullopt;
    const CodePosition position = table->at(offset);
    if (!position.isKnown()) return std::nullopt;
    return describe(position);
}

hinting::TraceSource ProgramInMemory::describe(const CodePosition& position) const {
    hinting::TraceSource source;
    source.file = fileName_;
    source.line = position.line;
    source.column = position.column;
    source.text = util::String("");
    if (position.line == 0 || position.line > lineStarts_.size()) return source;
    const std::string_view text(*text_);
    const std::size_t start = lineStarts_[position.line - 1];
    std::size_t end = text.find('\n', start);
    // The last line may end without a line feed.
    if (end == std::string_view::npos) end = text.size();
    source.text = util::String(text.substr(start, end - start));
    return source;
}

CompiledInMemory compileProgram(const util::String& fileName, bool optimise, bool keep) {
    // Declared before the flag is set, so that the old values return on every way out, an
    // exception included.
    FlagsKept flags;
    util::sourcePositionsFlag = true;
    Ref<DriverFont> font;
    ProgramPositions positions;
    CompiledInMemory compiled;
    Driver driver;
    // On a status other than 0 the program stays null, while a text that was read is still handed
    // back for the messages to refer to.
    compiled.status = driver.compileInMemory(fileName, optimise, keep, font, compiled.text, positions);
    if (compiled.status == 0)
        compiled.program = std::make_unique<ProgramInMemory>(fileName, font, compiled.text, std::move(positions));
    return compiled;
}

bool namesProgram(const char* argument) {
    const std::size_t length = std::strlen(argument);
    // At least one character has to stand before the extension, so ".orv" alone is not a program.
    if (length < 5) return false;
    const char* end = argument + length - 4;
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'O' is 0x4F and becomes 0x6F,
    // 'o'.
    return end[0] == '.' && (end[1] | 0x20) == 'o' && (end[2] | 0x20) == 'r' && (end[3] | 0x20) == 'v';
}

bool asksForProgram(int argc, const char* const* argv) { return programArgument(argc, argv) != 0; }

int runModeOnProgram(int argc, const char* const* argv, std::ostream& out) {
    // Needs arguments for which asksForProgram holds. With index 0 the name of the executable
    // would be taken for the program.
    const int programAt = programArgument(argc, argv);
    // The mode reads its arguments as it would with a font: the program
    // where the font goes, "-o" left out.
    std::vector<const char*> words = {argv[0], argv[1], argv[programAt]};
    bool optimise = false;
    bool json = false;
    // The other arguments keep their order: "--points -o A hint.orv B" reaches the mode as
    // "--points hint.orv A B".
    for (int i = 2; i < argc; ++i) {
        if (i == programAt) continue;
        if (std::strcmp(argv[i], "-o") == 0) {
            optimise = true;
            continue;
        }
        // The listing and the font's own hints are the written compile's.
        if (std::strcmp(argv[i], "-k") == 0 || std::strcmp(argv[i], "-l") == 0) {
            out << "Error: " << argv[i] << " goes with a compile that writes the font, not with a program read by "
                << argv[1] << "." << std::endl;
            return -1;
        }
        // A program is linked against the one font its #input names.
        if (std::strcmp(argv[i], "--face") == 0) {
            out << "Error: --face chooses a face of a font collection, not of a program read by " << argv[1]
                << ": the program is linked against the one font its #input names." << std::endl;
            return -1;
        }
        // The option is only noted here and still passed on, as the mode has to see it too.
        if (std::strcmp(argv[i], "--json") == 0) json = true;
        words.push_back(argv[i]);
    }
    const util::String fileName(argv[programAt]);
    CompiledInMemory compiled;
    {
        // The scope ends before the mode runs, so only the compile's messages are diverted and the
        // document itself goes to the standard output.
        OutputToErrors toErrors(json);
        compiled = compileProgram(fileName, optimise, false);
    }
    if (!compiled.program) return compiled.status;
    const ProgramInMemory& program = *compiled.program;
    const int count = static_cast<int>(words.size());
    if (std::strcmp(argv[1], "--trace") == 0) return traceGlyph(count, words.data(), out, &program);
    if (std::strcmp(argv[1], "--hint") == 0) return hintGlyphs(count, words.data(), out, &program);
    if (std::strcmp(argv[1], "-d") == 0) return listPrograms(count, words.data(), out, &program);
    // Only the points mode is left, as programArgument accepts no others. It prints to std::cout
    // itself and so is not given out.
    return runPointsMode(count, words.data(), &program);
}

// Blanks are trimmed from the text only; the column is shown as recorded, so it does not count
// within the trimmed line.
util::String sourceText(const hinting::TraceSource& source) {
    std::string_view line(source.text.data(), source.text.length());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return source.file + ":" + util::String::fromUnsigned(source.line) + ":" +
           util::String::fromUnsigned(source.column) + "  " + util::String(line);
}
