#include "driver/Driver.h"

#include "OpenType/Glyph.h"
#include "parser/FunctionDeclaration.h"
#include "source/TooManyErrorsException.h"
#include "util/Flags.h"
#include "util/OverflowException.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <ostream>

namespace {

util::String withoutDots(const util::String& name) {
    util::String result;
    for (char c : name.view())
        if (c != '.') result += c;
    return result;
}

}  // namespace

void DriverFont::warning(const Ref<OpenType::Exception>& warning) {
    std::cout << "Warning: " << warning->text() << std::endl;
}

void Driver::printUsage(std::ostream& out) {
    out << "    Orvane  compiles a .ORV file into an instructed TrueType file" << std::endl
        << "Usage : Orvane [-o] [-l] filename.orv" << std::endl
        << "where" << std::endl
        << "  -o   produce optimised code" << std::endl
        << "  -l   print a listing of the compiled code" << std::endl;
}

int Driver::run(int argc, const char* const* argv) {
    util::optimiseFlag = false;
    util::listingFlag = false;
    if (argc < 2) {
        printUsage(std::cout);
        return -1;
    }
    if (!parseOptions(argc, argv)) return -1;
    int status = runGuarded(util::String(argv[argc - 1]));
    release();
    return status;
}

// Every argument but the last must be an option; the last is the file name
// whatever it looks like, so "Orvane -o" names a file "-o".
bool Driver::parseOptions(int argc, const char* const* argv) {
    for (int i = 1; i < argc - 1; ++i) {
        if (std::strcmp(argv[i], "-o") == 0) {
            util::optimiseFlag = true;
        } else if (std::strcmp(argv[i], "-l") == 0) {
            util::listingFlag = true;
        } else {
            std::cout << "Argument " << i << "could not be parsed" << std::endl;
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

int Driver::compile(const util::String& fileName) {
    // An empty argument gives no name, which fails to open.
    sourceFile_ = makeRef<SourceFile>(fileName);
    program_ = makeRef<Program>(*sourceFile_);
    sourceFile_->attachProgram(program_);
    program_->parse();
    printSummary("", fileName);
    if (sourceFile_->errorCount() != 0) return -1;
    if (!fontNamesGiven()) return -1;
    return link(fileName);
}

int Driver::link(const util::String& fileName) {
    std::cout << "Linking up..." << std::endl;
    font_ = makeRef<DriverFont>();
    font_->read(sourceFile_->inputName());
    linkGlyphs();
    if (Ref<FunctionDeclaration> prep = program_->findParameterless("prep")) prep->markUsed(true, 0);
    program_->dropUnreferenced();
    printSummary("Linked ", fileName);
    if (sourceFile_->errorCount() != 0) return -1;
    if (util::listingFlag) {
        std::cout << "Program listing:" << std::endl;
        program_->print(std::cout);
        std::cout.flush();
    }
    program_->writeIntoFont(*font_);
    sourceFile_->writeSettings(*font_);
    writeFont();
    return 0;
}

// A glyph's program is the parameterless function named like the glyph
// without its dots (a.sc finds asc), or else the one named "glyph" and its
// index.
void Driver::linkGlyphs() {
    const std::uint32_t count = font_->glyphCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const util::String name = withoutDots(font_->glyph(static_cast<std::uint16_t>(i))->name());
        Ref<FunctionDeclaration> function;
        if (!name.isAbsent()) function = program_->findParameterless(name);
        if (!function) function = program_->findParameterless("glyph" + util::String::fromUnsigned(i));
        if (function) function->markUsed(true, static_cast<int>(i));
    }
}

void Driver::writeFont() { font_->write(sourceFile_->outputName()); }

bool Driver::fontNamesGiven() {
    if (sourceFile_->inputName().isAbsent()) {
        std::cout << "Error: No OpenType input file was specified through #input \"<filename>\"." << std::endl;
        return false;
    }
    if (sourceFile_->outputName().isAbsent()) {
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
    font_.reset();
    if (sourceFile_) sourceFile_->attachProgram({});
    program_.reset();
    sourceFile_.reset();
}
