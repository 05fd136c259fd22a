#pragma once
// The face of a font file that a reading mode works on: a collection
// (.ttc) holds several fonts, and --face chooses one of them, or lists
// them all.

#include <cstdint>
#include <new>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "OpenType/Exception.h"
#include "OpenType/TrueTypeFont.h"
#include "util/OverflowException.h"
#include "util/Ref.h"
#include "util/String.h"

class ProgramInMemory;

struct FaceChoice {
    // From 0; a file of one font is face 0.
    std::uint32_t face = 0;
    // --face list: the faces are listed and nothing else is done.
    bool list = false;
};

// Takes "--face N" or "--face list" at argv[i]: returns 2, 0 when argv[i]
// is another argument, or -1 with a one-line complaint in error (the
// "Error: " left out). The convention of preview::takeOption.
int takeFaceOption(int argc, const char* const* argv, int i, FaceChoice& choice, util::String& error);

// Each face of the file on a line of its own, with its index, its full
// name and its number of glyphs. Returns 0, or -1 when a face cannot be
// read, which its line says; a file that cannot be opened throws
// OpenType::Exception.
int listFaces(std::ostream& out, const util::String& fileName);

// The font a reading mode works on: the face of the file, whose warnings
// are kept to go into the output where they cannot break a JSON document,
// or a program's font compiled in memory, whose warnings its compile gave.
class ModeFont {
public:
    ModeFont(const util::String& fileName, const FaceChoice& face, const ProgramInMemory* program);
    const Ref<OpenType::TrueTypeFont>& font() const { return font_; }
    // The font's warnings so far; a mode may add its own to go with them.
    std::vector<util::String>& warnings();

private:
    class KeptWarnings;
    Ref<OpenType::TrueTypeFont> font_;
    Ref<KeptWarnings> read_;
    std::vector<util::String> compiledWarnings_;
};

// Runs a reading mode's work, which returns its status: a font that cannot
// be read, or a failure of the machine, is one line on out and the status
// -1, never an exception out of the mode.
template <class Work>
int reportingFailures(std::ostream& out, Work&& work) {
    try {
        return work();
    } catch (const OpenType::Exception& e) {
        out << "Error: " << e.text() << std::endl;
    } catch (const std::bad_alloc&) {
        out << "Fatal error: out of memory." << std::endl;
    } catch (const util::overflow_exception&) {
        out << "Fatal error: arithmetic overflow." << std::endl;
    } catch (const std::exception& e) {
        out << "Fatal error: " << e.what() << "." << std::endl;
    }
    return -1;
}
