#include "hinting/HintArguments.h"

#include <cstring>

namespace hinting {

HintOptions commandLineHintOptions() {
    HintOptions options;
    options.interpreterVersion = defaultInterpreterVersion;
    return options;
}

bool takeHintOption(int argc, const char* const* argv, int& i, HintOptions& options, util::String& problem) {
    if (std::strcmp(argv[i], "--pedantic") == 0) {
        options.pedantic = true;
        return true;
    }
    if (std::strcmp(argv[i], "--interpreter") != 0) return false;
    if (i + 1 == argc) {
        problem = "--interpreter needs the interpreter version to emulate: 35 or 40.";
        return true;
    }
    const char* version = argv[++i];
    if (std::strcmp(version, "35") == 0) options.interpreterVersion = 35;
    else if (std::strcmp(version, "40") == 0) options.interpreterVersion = 40;
    else problem = util::String("The interpreter version \"") + version + "\" is neither 35 nor 40.";
    return true;
}

}  // namespace hinting
