#pragma once
// The command line of the studio:
//   Orvane --studio [-o] [-k] PROGRAM.orv|FONT.ttf [--port N] [--interpreter 35|40] [--pedantic] [--write]
// A program is compiled in memory as the compile command compiles it (-o
// and -k go to that compile, and to the command that writes #output); a
// font is opened as it is, with its own hints.

#include <cstdint>
#include <string>

#include "hinting/FontMachine.h"

namespace studio {

struct StudioOptions {
    std::string file;
    // The file is a font, not a program: decided by its first four bytes.
    bool isFont = false;
    // 0: any free port.
    std::uint16_t port = 0;
    hinting::HintOptions hinting;
    bool optimise = false;
    bool keep = false;
    // Every good compile also writes #output, as the compile command does.
    bool write = false;
};

// argv[1] is "--studio". The complaint about the arguments (one line,
// without "Error: "), or empty when they hold.
std::string parseOptions(int argc, const char* const* argv, StudioOptions& options);

// Whether the file starts like a TrueType or OpenType font; false when it
// cannot be read.
bool looksLikeFont(const std::string& fileName);

extern const char* const usageLine;

}  // namespace studio
