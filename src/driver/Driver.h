#pragma once
// One run of the compiler: reads the command line, compiles the source file,
// links it to the #input font and writes the #output font, reporting the
// outcome. Everything goes to the standard output.

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "parser/KeepHints.h"
#include "parser/Program.h"
#include "source/SourceFile.h"
#include "util/Ref.h"
#include "util/String.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// The font of a run: its warnings are printed and leave the outcome alone.
class DriverFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>& warning) override;
    // "Warning: " and the warning's text, on a line.
    static void print(const OpenType::Exception& warning);
};

class FontAhead;

class Driver {
public:
    // argv[0] is the program name, argv[argc - 1] the source file name.
    // Returns the exit status: 0 on success, -1 on every failure. Sets the
    // process-wide optimise and listing flags. Never lets an exception out.
    int run(int argc, const char* const* argv);

    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The usage printed with a command-line error: the options of a run.
    static void printUsage(std::ostream& out);
    // The usage, the modes that stand alone (help, version) and the version.
    static void printHelp(std::ostream& out);
    static void printVersion(std::ostream& out);

    // The program compiled (optimised when asked, keeping the font's own
    // hints with keep, as -o and -k do) and linked against its #input font
    // in memory, as a run would write it, with where each instruction was
    // made under the sourcePositionsFlag; nothing is written and #output
    // need not be named. Prints what a run prints up to the write and
    // returns its status; font is set when it is 0, text (the source as
    // read, which the messages' lines count in) whenever it was read.
    int compileInMemory(const util::String& fileName, bool optimise, bool keep, Ref<DriverFont>& font,
                        SourceText& text, ProgramPositions& positions);

private:
    // Answers --help, -h or --version given as the only argument; false for
    // any other argument.
    bool runsAlone(const char* argument);
    bool parseOptions(int argc, const char* const* argv);
    // Opens the source file; false after the fatal message and a note that
    // names the file when it cannot be read.
    bool openSource(const util::String& fileName);
    int runGuarded(const util::String& fileName);
    int compile(const util::String& fileName);
    int link(const util::String& fileName);
    // The link once the font is there, to the written font.
    int linkAndWrite(const util::String& fileName);
    // When code made early does not hold: the compile again, keeping every
    // tree, with what it prints before the link left out, as that was
    // printed already.
    int compileWithTrees(const util::String& fileName);
    // When a body read apart drew a message: the source read again, every
    // body in its place.
    void parseInOrder(const util::String& fileName);
    void linkGlyphs();
    // To the #output file, which holds either what it held before or the
    // whole font (OpenType::writeFile); every message names it as given.
    void writeFont();
    // Reports a missing #input or #output name.
    bool fontNamesGiven();
    void printSummary(const char* prefix, const util::String& fileName);
    // -k: reads the #input font before the compile and takes stock of its
    // hints, so that the program's numbers can follow the font's; false
    // after the messages when the font cannot be read.
    bool prepareKeepHints(const util::String& fileName);
    void release();

    Ref<SourceFile> sourceFile_;
    Ref<Program> program_;
    Ref<DriverFont> font_;
    // The #input font read while the program is parsed (FontAhead.h).
    std::unique_ptr<FontAhead> fontAhead_;
    // -k: the flag, the #input name read ahead of the compile, the font's hints.
    bool keepFlag_ = false;
    // --preview and the options that go with it: after a written font, the
    // glyphs named are hinted in it and shown as --hint shows them.
    std::vector<std::string> previewArguments_;
    std::string previewGlyphs_;
    bool previewGiven_ = false;
    // The --hint run of the preview on fontName, as words of a command line.
    std::vector<std::string> previewRun(const std::string& fontName) const;
    // Before the compile: false, with the message, when the preview could
    // not run whatever the font holds.
    bool previewArgumentsHold();
    // Once the font is read: false, with the message, when it lacks a glyph
    // the preview names.
    bool previewGlyphsFound();
    int previewWritten();
    util::String keepInputName_;
    Ref<KeepHints> keepHints_;
    // compileInMemory: what the write learns of the positions; the font is
    // then not written.
    ProgramPositions* inMemory_ = nullptr;
};
