/*
 * Matches one argument per call by its exact text, and changes the caller's options only once the
 * argument and any value are accepted.
 */
#include "hinting/HintArguments.h"

#include <cstring>

namespace hinting {

HintOptions commandLineHintOptions() {
    HintOptions options;
    // HintOptions starts at 35 by itself, so the command line's 40 has to be set here.
    options.interpreterVersion = defaultInterpreterVersion;
    return options;
}

int takeHintOption(int argc, const char* const* argv, int i, HintOptions& options, util::String& error) {
    if (std::strcmp(argv[i], "--pedantic") == 0) {
        options.pedantic = true;
        return 1;
    }
    if (std::strcmp(argv[i], "--interpreter") != 0) return 0;
    // Must come before argv[i + 1] is read, since a trailing --interpreter has no value.
    if (i + 1 == argc) {
        error = "--interpreter needs the interpreter version to emulate: 35 or 40.";
        return -1;
    }
    const char* version = argv[i + 1];
    if (std::strcmp(version, "35") == 0) {
        options.interpreterVersion = 35;
    } else if (std::strcmp(version, "40") == 0) {
        options.interpreterVersion = 40;
    } else {
        error = util::String("The interpreter version \"") + version + "\" is neither 35 nor 40.";
        return -1;
    }
    return 2;
}

}  // namespace hinting
