#include "driver/Driver.h"

#include "OpenType/Glyph.h"
#include "driver/CommandNotes.h"
#include "driver/Disassembly.h"
#include "driver/HintMode.h"
#include "driver/PointsMode.h"
#include "driver/ProgramInMemory.h"
#include "driver/TraceMode.h"
#include "driver/FontAhead.h"
#include "driver/ReadAhead.h"
#include "driver/Version.h"
#include "hinting/FontMachine.h"
#include "parser/FunctionDeclaration.h"
#include "preview/GlyphLookup.h"
#include "preview/PreviewOptions.h"
#include "parser/InputPrograms.h"
#include "parser/LinkChecks.h"
#include "source/TooManyErrorsException.h"
#include "studio/Launch.h"
#include "util/Counting.h"
#include "util/Flags.h"
#include "util/OverflowException.h"
#include "util/Parallel.h"
#include "util/Pool.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Keeps what goes to std::cout until released, at the latest when it goes
// (also on the way out of an exception), and prints it then unless dropped.
// What is written to it, in pieces of a fixed size: a program of many
// unreferenced functions holds a warning for each, and a string that grows
// by doubling, copied whole to be printed, would need three times that.
// Held text in small pieces of the general pool, one linked after the
// other: the link lets go of what it drops (an unreferenced function and its
// code are a few such blocks) as it says so, and the text of what it says
// takes those blocks again instead of growing the process.
class PiecesBuffer : public std::streambuf {
public:
    PiecesBuffer() = default;
    PiecesBuffer(const PiecesBuffer&) = delete;
    PiecesBuffer& operator=(const PiecesBuffer&) = delete;
    ~PiecesBuffer() override {
        while (first_) {
            Piece* next = first_->next;
            util::pool::release(first_, sizeof(Piece));
            first_ = next;
        }
    }

    void writeTo(std::ostream& out) {
        for (const Piece* piece = first_; piece; piece = piece->next)
            out.write(piece->text, piece->next ? static_cast<std::streamsize>(sizeof piece->text) : pptr() - pbase());
    }

protected:
    int_type overflow(int_type c) override {
        auto* piece = new (util::pool::allocate(sizeof(Piece))) Piece;
        (last_ ? last_->next : first_) = piece;
        last_ = piece;
        setp(piece->text, piece->text + sizeof piece->text);
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

private:
    struct Piece {
        Piece* next = nullptr;
        char text[120];
    };
    Piece* first_ = nullptr;
    Piece* last_ = nullptr;
};

class HeldOutput {
public:
    explicit HeldOutput(bool hold) {
        if (hold) previous_ = std::cout.rdbuf(&held_);
    }
    ~HeldOutput() { release(); }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    void release() {
        if (!previous_) return;
        std::cout.rdbuf(previous_);
        previous_ = nullptr;
        if (!dropped_) {
            held_.writeTo(std::cout);
            std::cout.flush();
        }
    }
    // Nothing held, before or after, is printed.
    void drop() { dropped_ = true; }

private:
    PiecesBuffer held_;
    std::streambuf* previous_ = nullptr;
    bool dropped_ = false;
};

}  // namespace

void DriverFont::warning(const Ref<OpenType::Exception>& warning) { print(*warning); }

void DriverFont::print(const OpenType::Exception& warning) {
    std::cout << "Warning: " << warning.text() << std::endl;
}

Driver::Driver() = default;

Driver::~Driver() = default;

void Driver::printUsage(std::ostream& out) {
    out << "    Orvane  compiles a .ORV file into an instructed TrueType file" << std::endl
        << "Usage : Orvane [-o] [-l] filename.orv" << std::endl
        << "where" << std::endl
        << "  -o   produce optimised code" << std::endl
        << "  -l   print a listing of the compiled code" << std::endl;
}

void Driver::printHelp(std::ostream& out) {
    printUsage(out);
    out << "  -k   keep the font's own hints and add the program's to them" << std::endl
        << "  --preview GLYPH[,GLYPH...] --size SIZES [picture and --hint options]" << std::endl
        << "       after the font is written, show the glyphs named as --hint does" << std::endl
        << "The last argument is always the source file; -o, -l and -k may come before it" << std::endl
        << "in any order and any number of times. The source names the font to read" << std::endl
        << "(#input) and the font to write (#output), relative to the current folder." << std::endl
        << "The exit status is 0 when the font was written." << std::endl
        << "Modes of their own, with a font instead of a source file. Their options come in any" << std::endl
        << "order; the first other argument is the font. --face N reads face N (from 0) of a" << std::endl
        << "collection (.ttc), face 0 unless given; --face list lists the faces." << std::endl
        << "  -d font.ttf [fpgm|prep|cvt|glyph ...]   list a font's programs and control values"
           " (all, or those named)"
        << std::endl
        << "  --hint font.ttf --size SIZES [--interpreter 35|40] [--json] [--pedantic] [glyph ...]" << std::endl
        << "       print the points of the glyphs (all, or those named) at each size, hinted by the" << std::endl
        << "       font's programs as FreeType's interpreter places them (version 40 unless asked);" << std::endl
        << "       SIZES in pixels per em: 12, a list 9,12,16, a range 7-30, or both: 8,10-12" << std::endl;
    preview::printOptionUsage(out);
    out << "       --quiet              with --svg: leave out the text tables" << std::endl
        << "  --points font.ttf [--json] [glyph ...]" << std::endl
        << "       list every point of the glyphs (all, or those named) with its number, in font" << std::endl
        << "       units, and the four phantom points" << std::endl
        << "  --trace font.ttf --size N [--interpreter 35|40] [--pedantic] [--json] [--prep] glyph" << std::endl
        << "       hint the glyph as --hint does and print every instruction that runs, with what it" << std::endl
        << "       changes; --prep adds the control value program's" << std::endl
        << "  These four also take a program.orv (and -o, but no --face) for the font: compiled into" << std::endl
        << "  its #input in memory, nothing written; --trace and -d then show the source line of each" << std::endl
        << "  instruction" << std::endl
        << "  --studio [-o] [-k] program.orv|font.ttf [--port N] [--interpreter 35|40] [--write]" << std::endl
        << "       compile the program (or open the font) and show it in the browser at the printed" << std::endl
        << "       address, compiling again whenever the program or its font changes; --write also" << std::endl
        << "       writes #output after every good compile. Ctrl-C ends it" << std::endl
        << "Alone, instead of a source file:" << std::endl
        << "  -h, --help   print this text" << std::endl
        << "  --version    print the version" << std::endl;
    printVersion(out);
}

void Driver::printVersion(std::ostream& out) { out << "Orvane " << orvaneVersion << std::endl; }

int Driver::run(int argc, const char* const* argv) {
    util::optimiseFlag = false;
    util::listingFlag = false;
    keepFlag_ = false;
    previewArguments_.clear();
    previewGlyphs_.clear();
    previewGiven_ = false;
    if (argc < 2) {
        printUsage(std::cout);
        return -1;
    }
    if (argc == 2 && runsAlone(argv[1])) return 0;
    // Modes of their own, without a source file, or on a program compiled
    // in memory.
    if (asksForProgram(argc, argv)) return runModeOnProgram(argc, argv, std::cout);
    if (std::strcmp(argv[1], "-d") == 0) return listPrograms(argc, argv, std::cout);
    if (std::strcmp(argv[1], "--hint") == 0) return hintGlyphs(argc, argv, std::cout);
    if (std::strcmp(argv[1], "--trace") == 0) return traceGlyph(argc, argv, std::cout);
    if (std::strcmp(argv[1], pointsModeOption) == 0) return runPointsMode(argc, argv);
    if (std::strcmp(argv[1], "--studio") == 0) return runStudio(argc, argv);
    if (!parseOptions(argc, argv)) return -1;
    if (!previewArguments_.empty() && !previewGiven_) {
        std::cout << "Error: --size, --svg, --sheet, --waterfall, --interpreter, --pedantic and --quiet go with --preview "
                     "GLYPH[,GLYPH...]." << std::endl;
        return -1;
    }
    // A preview that cannot run would fail only once the font is written.
    if (previewGiven_ && !previewArgumentsHold()) return -1;
    int status = runGuarded(util::String(argv[argc - 1]));
    if (status == 0 && previewGiven_) status = previewWritten();
    if (!util::keepObjectsFlag) release();
    return status;
}

std::vector<std::string> Driver::previewRun(const std::string& fontName) const {
    std::vector<std::string> words = {"Orvane", "--hint", fontName};
    words.insert(words.end(), previewArguments_.begin(), previewArguments_.end());
    for (std::size_t start = 0; start <= previewGlyphs_.size();) {
        std::size_t comma = previewGlyphs_.find(',', start);
        if (comma == std::string::npos) comma = previewGlyphs_.size();
        words.push_back(previewGlyphs_.substr(start, comma - start));
        start = comma + 1;
    }
    return words;
}

namespace {

std::vector<const char*> argumentsOf(const std::vector<std::string>& words) {
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    return argv;
}

}  // namespace

bool Driver::previewArgumentsHold() {
    const std::vector<std::string> words = previewRun("");
    for (std::size_t i = 3 + previewArguments_.size(); i < words.size(); ++i)
        if (words[i].empty()) {
            std::cout << "Error: --preview \"" << previewGlyphs_
                      << "\" has an empty glyph name: give GLYPH[,GLYPH...]." << std::endl;
            return false;
        }
    const std::vector<const char*> argv = argumentsOf(words);
    const util::String problem = hintArgumentProblem(static_cast<int>(argv.size()), argv.data(), "--preview");
    if (problem.isAbsent()) return true;
    std::cout << "Error: " << problem << std::endl;
    return false;
}

bool Driver::previewGlyphsFound() {
    if (!previewGiven_) return true;
    const std::vector<std::string> words = previewRun("");
    const preview::GlyphLookup lookup(*font_);
    for (std::size_t i = 3 + previewArguments_.size(); i < words.size(); ++i)
        if (!lookup.find(words[i])) {
            std::cout << "Error: " << lookup.unknownMessage(words[i]) << "." << std::endl;
            return false;
        }
    return true;
}

int Driver::compileInMemory(const util::String& fileName, bool optimise, bool keep, Ref<DriverFont>& font,
                            SourceText& text, ProgramPositions& positions) {
    util::optimiseFlag = optimise;
    util::listingFlag = false;
    keepFlag_ = keep;
    inMemory_ = &positions;
    const int status = runGuarded(fileName);
    if (status == 0) font = font_;
    // A failure that escaped the compile has let the source go already.
    if (sourceFile_) text = sourceFile_->text();
    inMemory_ = nullptr;
    release();
    return status;
}

// The font just written, through --hint: the same report, the same
// pictures, the same messages.
int Driver::previewWritten() {
    const std::vector<std::string> words = previewRun(std::string(sourceFile_->outputName().view()));
    const std::vector<const char*> argv = argumentsOf(words);
    return hintGlyphs(static_cast<int>(argv.size()), argv.data(), std::cout, nullptr, &program_->controlValueNames());
}

// A source file named like one of these is still compiled as ./-h and the
// like.
bool Driver::runsAlone(const char* argument) {
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
        printHelp(std::cout);
        return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
        printVersion(std::cout);
        return true;
    }
    return false;
}

// Every argument but the last must be an option; the last is the file name
// whatever it looks like, so "Orvane -o" names a file "-o".
namespace {

// The options of --hint that the compile's --preview passes on, with a
// value (takesValue) or without.
bool isPreviewOption(const char* argument, bool takesValue) {
    static const char* const withValue[] = {"--size", "--svg", "--waterfall", "--interpreter", "--render", "--text"};
    static const char* const alone[] = {"--sheet", "--pedantic", "--quiet"};
    if (takesValue) {
        for (const char* option : withValue)
            if (std::strcmp(argument, option) == 0) return true;
        return false;
    }
    for (const char* option : alone)
        if (std::strcmp(argument, option) == 0) return true;
    return false;
}

}  // namespace

bool Driver::parseOptions(int argc, const char* const* argv) {
    for (int i = 1; i < argc - 1; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            util::optimiseFlag = true;
        } else if (std::strcmp(argv[i], "-l") == 0) {
            util::listingFlag = true;
        } else if (std::strcmp(argv[i], "-k") == 0) {
            keepFlag_ = true;
        } else if (std::strcmp(argv[i], "--preview") == 0 && i + 2 < argc) {
            previewGlyphs_ = argv[++i];
            previewGiven_ = true;
        } else if (isPreviewOption(argv[i], true) && i + 2 < argc) {
            previewArguments_.push_back(argv[i]);
            previewArguments_.push_back(argv[++i]);
        } else if (isPreviewOption(argv[i], false)) {
            previewArguments_.push_back(argv[i]);
        } else {
            std::cout << "Argument " << i << "could not be parsed" << std::endl;
            noteUnparsedArgument(std::cout, i, argv[i]);
            printUsage(std::cout);
            return false;
        }
    }
    return true;
}

// Turns whatever escapes the run into a message and the failure status; the
// objects made so far are released on the way out.
int Driver::runGuarded(const util::String& fileName) {
    try {
        return compile(fileName);
    } catch (const TooManyErrorsException&) {
        release();
        std::cout << "Too many errors; exiting." << std::endl;
    } catch (const OpenType::Exception& e) {
        release();
        std::cout << "Error: " << e.text() << std::endl;
    } catch (const util::String& text) {
        release();
        std::cout << "Fatal error: " << text << std::endl;
    } catch (const std::bad_alloc&) {
        release();
        std::cout << "Fatal error: out of memory." << std::endl;
    } catch (const util::overflow_exception&) {
        release();
        std::cout << "Fatal error: arithmetic overflow." << std::endl;
    } catch (const std::exception& e) {
        release();
        std::cout << "Fatal error: " << e.what() << "." << std::endl;
    } catch (...) {
        release();
        std::cout << "Fatal error: unexpected exception." << std::endl;
    }
    return -1;
}

// The reader's message does not say which file it could not open, so a
// note follows that names it and, where it can tell, why.
bool Driver::openSource(const util::String& fileName) {
    try {
        // -k: read ahead for #input (ReadAhead.h).
        sourceFile_ = keepFlag_ ? readSourceAhead(fileName, keepInputName_) : makeRef<SourceFile>(fileName);
        if (keepFlag_) sourceFile_->keepHintsOf(keepInputName_);
        return true;
    } catch (const util::String& text) {
        std::cout << "Fatal error: " << text << std::endl;
    }
    if (fileName.isAbsent()) {
        std::cout << "note: the source file name is empty." << std::endl;
        return false;
    }
    std::error_code error;
    const auto type = std::filesystem::status(fileName.c_str(), error).type();
    std::cout << "note: could not read source file \"" << fileName << "\"";
    if (type == std::filesystem::file_type::not_found)
        std::cout << ": there is no such file";
    else if (type == std::filesystem::file_type::directory)
        std::cout << ": it is a folder";
    else if (type == std::filesystem::file_type::fifo)
        std::cout << ": it is a FIFO, and no program writes to it";
    std::cout << "." << std::endl;
    return false;
}

int Driver::compile(const util::String& fileName) {
    // An empty argument gives no name, which fails to open.
    if (!openSource(fileName)) return -1;
    if (keepFlag_ && !prepareKeepHints(fileName)) return -1;
    program_ = makeRef<Program>(*sourceFile_);
    // -k has read the font already. Only a regular file is read ahead: one
    // that is not, such as a pipe, might keep the reading waiting for good,
    // where a source with errors never reads it at all.
    if (!keepFlag_)
        sourceFile_->whenInputNamed([this](const util::String& inputName) {
            std::error_code failed;
            if (std::filesystem::is_regular_file(inputName.c_str(), failed))
                fontAhead_ = std::make_unique<FontAhead>(inputName);
        });
    // The listing prints the trees; -k reads the font's programs with them;
    // the positions of code are noted as the trees make it.
    // Where the link needs a tree after all, the text read is read again.
    const bool early = !keepFlag_ && !util::listingFlag && !util::sourcePositionsFlag;
    program_->makeCodeEarly(early);
    // The glyph functions' bodies are read on several threads, where only a
    // body that draws a message makes the source be read again in order:
    // until then the messages wait.
    program_->readBodiesApart(early);
    sourceFile_->attachProgram(program_);
    if (keepHints_) {  // -k
        program_->keepFontHints(keepHints_);
        keepHints_->defineConstants(*program_);
    }
    {
        HeldOutput held(early);
        program_->parse();
        if (program_->mustReadInOrder()) held.drop();
    }
    if (program_->mustReadInOrder()) parseInOrder(fileName);
    printSummary("", fileName);
    if (sourceFile_->errorCount() != 0) return -1;
    if (!fontNamesGiven()) return -1;
    return link(fileName);
}

int Driver::link(const util::String& fileName) {
    std::cout << "Linking up..." << std::endl;
    try {
        if (!font_ && fontAhead_) {
            font_ = fontAhead_->take(sourceFile_->inputName());
            if (!font_) fontAhead_.reset();
        }
        if (!font_) {  // -k has read it before the compile
            font_ = makeRef<DriverFont>();
            font_->read(sourceFile_->inputName());
        }
    } catch (const OpenType::Exception& e) {
        std::cout << "Error: " << e.text() << std::endl;
        noteUnreadableInput(std::cout, sourceFile_->inputName(), fileName);
        return -1;
    }
    return linkAndWrite(fileName);
}

int Driver::linkAndWrite(const util::String& fileName) {
    // Whether early code holds is known only at the end of the link; until
    // then its messages wait.
    HeldOutput held(program_->hasEarlyCode());
    linkGlyphs();
    if (Ref<FunctionDeclaration> prep = program_->findParameterless("prep")) prep->markUsed(true, 0);
    const InputPrograms inputPrograms(*font_, *program_, static_cast<bool>(keepHints_));
    checkAgainstFont(*program_, *sourceFile_, *font_, inputPrograms);
    program_->dropUnreferenced();
    printSummary("Linked ", fileName);
    if (!program_->earlyCodeHolds()) {
        held.drop();
        held.release();
        return compileWithTrees(fileName);
    }
    held.release();
    if (sourceFile_->errorCount() != 0) return -1;
    if (!previewGlyphsFound()) return -1;
    if (keepHints_) keepHints_->printSummary(std::cout, *program_, *sourceFile_);
    if (util::listingFlag) {
        std::cout << "Program listing:" << std::endl;
        program_->print(std::cout);
        if (keepHints_) keepHints_->printListingNote(std::cout);
        std::cout.flush();
    }
    program_->writeIntoFont(*font_, inMemory_);
    if (keepHints_) {  // -k: the font's control values and limits stay
        keepHints_->writeSettings(*sourceFile_, *font_);
    } else {
        sourceFile_->writeSettings(*font_);
        inputPrograms.complete(*font_);
    }
    writeFont();
    return 0;
}

void Driver::parseInOrder(const util::String& fileName) {
    sourceFile_->attachProgram({});
    program_.reset();
    sourceFile_ = makeRef<SourceFile>(fileName, sourceFile_->text());
    program_ = makeRef<Program>(*sourceFile_);
    program_->makeCodeEarly(true);
    sourceFile_->attachProgram(program_);
    program_->parse();
}

int Driver::compileWithTrees(const util::String& fileName) {
    {
        HeldOutput unprinted(true);
        unprinted.drop();
        sourceFile_->attachProgram({});
        program_.reset();
        sourceFile_ = makeRef<SourceFile>(fileName, sourceFile_->text());
        program_ = makeRef<Program>(*sourceFile_);
        sourceFile_->attachProgram(program_);
        program_->parse();
    }
    // The first compile of this source was clean.
    if (sourceFile_->errorCount() != 0) {
        std::cout << "Error: \"" << fileName << "\" changed while it was compiled." << std::endl;
        return -1;
    }
    return linkAndWrite(fileName);
}

// A glyph's program is the parameterless function named like the glyph
// without its dots (a.sc finds asc), or else the one named "glyph" and its
// index.
void Driver::linkGlyphs() {
    // Where the glyphs are first asked for, the extraction says its say.
    if (fontAhead_) fontAhead_->extracted();
    const std::uint32_t count = font_->glyphCount();
    if (count == 0) return;
    // The glyphs are extracted here, on this thread, if not yet.
    font_->glyph(0);
    // Nothing changes the definitions while the programs are looked up, on
    // several threads; they are marked in glyph order, as marking a program
    // checks the functions it calls.
    std::vector<FunctionDeclaration*> programs(count);
    util::forEachInParallel(count, [&](std::size_t i) {
        // What is copied here is the font's and the program's, which hold it
        // (util/Counting.h); the definitions hold the program found.
        util::SharedCounting counting;
        const util::String name = glyphFunctionName(font_->glyph(static_cast<std::uint16_t>(i))->name());
        Ref<FunctionDeclaration> function;
        if (!name.isAbsent()) function = program_->findParameterless(name);
        if (!function) function = program_->findParameterless("glyph" + util::String::fromUnsigned(i));
        programs[i] = function.get();
    });
    for (std::uint32_t i = 0; i < count; ++i) {
        FunctionDeclaration* function = programs[i];
        if (!function) continue;
        function->markUsed(true, static_cast<int>(i));
        if (keepHints_) keepHints_->noteLinkedGlyph(i);  // -k
    }
}

// Without #input there is nothing to keep, and the compile reports the
// missing name as it always does.
bool Driver::prepareKeepHints(const util::String& fileName) {
    if (keepInputName_.isAbsent()) return true;
    font_ = makeRef<DriverFont>();
    try {
        font_->read(keepInputName_);
    } catch (const OpenType::Exception& e) {
        std::cout << "Error: " << e.text() << std::endl;
        noteUnreadableInput(std::cout, keepInputName_, fileName);
        return false;
    }
    font_->setKeepStoredBoxes(true);
    keepHints_ = makeRef<KeepHints>(*font_);
    // What the font's programs use past what the font declares must not be
    // given to the program as well.
    const hinting::ProgramsReach reach = hinting::reachOfPrograms(font_);
    keepHints_->useWhatTheFontsProgramsReach(reach.storage, reach.controlValues, reach.twilightPoints, std::cout);
    return true;
}

void Driver::writeFont() {
    if (!inMemory_) font_->write(sourceFile_->outputName());
}

bool Driver::fontNamesGiven() {
    if (sourceFile_->inputName().isAbsent()) {
        std::cout << "Error: No OpenType input file was specified through #input \"<filename>\"." << std::endl;
        return false;
    }
    if (sourceFile_->outputName().isAbsent() && !inMemory_) {
        std::cout << "Error: No OpenType output file was specified through #output \"<filename>\"." << std::endl;
        return false;
    }
    return true;
}

void Driver::printSummary(const char* prefix, const util::String& fileName) {
    std::cout << prefix << fileName << ": " << sourceFile_->errorCount() << " errors, "
              << sourceFile_->warningCount() << " warnings." << std::endl;
}

// In reverse order of creation: the font, then the program, then the source.
// The source holds the program for its #cvt labels; it lets go first, so
// that the program is gone before the source it reads from.
void Driver::release() {
    fontAhead_.reset();
    keepHints_.reset();
    font_.reset();
    if (sourceFile_) sourceFile_->attachProgram({});
    program_.reset();
    sourceFile_.reset();
}
