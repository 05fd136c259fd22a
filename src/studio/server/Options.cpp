/*
 * Reads the studio's command line in one pass from argv[2] on, filling the options as it goes and
 * stopping at the first complaint. What depends on the file waits until the pass is over, since
 * options may stand before or after the file name.
 */
#include "studio/server/Options.h"

#include <cstring>
#include <fstream>

#include "hinting/HintArguments.h"

namespace studio {

const char* const usageLine =
    "Usage: Orvane --studio [-o] [-k] PROGRAM.orv|FONT.ttf [--port N] [--interpreter 35|40] [--pedantic] [--write]";

namespace {

// Takes digits only, and sets the port only on success. Zero is refused because in the options it
// means any free port.
bool parsePort(const char* text, std::uint16_t& port) {
    std::uint32_t value = 0;
    if (*text == '\0') return false;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*c - '0');
        // Testing after each digit keeps the value from overflowing: "65536" reaches 6553, then
        // 65536, and is refused there.
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

bool looksLikeFont(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    char head[4] = {0, 0, 0, 0};
    // A file shorter than four bytes fails here too, and so counts as no font.
    if (!in.read(head, 4)) return false;
    return std::memcmp(head, "\0\1\0\0", 4) == 0 || std::memcmp(head, "true", 4) == 0 ||
           std::memcmp(head, "OTTO", 4) == 0;
}

std::string parseOptions(int argc, const char* const* argv, StudioOptions& options) {
    options.hinting = hinting::commandLineHintOptions();
    bool named = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0) {
            if (i + 1 == argc) return "--port needs a port number from 1 to 65535.";
            if (!parsePort(argv[++i], options.port))
                return std::string("The port \"") + argv[i] + "\" is not a number from 1 to 65535.";
        } else if (std::strcmp(argv[i], "-o") == 0) {
            options.optimise = true;
        } else if (std::strcmp(argv[i], "-k") == 0) {
            options.keep = true;
        } else if (std::strcmp(argv[i], "--write") == 0) {
            // Zero means the word is no hint option, a negative number a complaint in problem, a
            // positive one how many arguments were used. The loop adds one itself: 2 taken at i =
            // 3 sets i to 4, and the next turn starts at 5.
            options.write = true;
        } else if (util::String problem; int taken = hinting::takeHintOption(argc, argv, i, options.hinting, problem)) {
            if (taken < 0) return std::string(problem.view());
            i += taken - 1;
        } else if (named) {
            return std::string("--studio opens one file; \"") + argv[i] + "\" is a second one.";
        } else {
            options.file = argv[i];
            named = true;
        }
    }
    // An empty argument sets named but still gives no file, hence both tests.
    if (!named || options.file.empty()) return "--studio needs a program (.orv) or a font file.";
    options.isFont = looksLikeFont(options.file);
    if (options.isFont && (options.optimise || options.keep || options.write))
        return "-o, -k and --write go with a program; \"" + options.file + "\" is a font.";
    return "";
}

}  // namespace studio
