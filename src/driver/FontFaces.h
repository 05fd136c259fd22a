#pragma once
// The face of a font file that a reading mode works on: a collection
// (.ttc) holds several fonts, and --face chooses one of them, or lists
// them all.

#include <cstdint>
#include <iosfwd>

#include "util/String.h"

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
