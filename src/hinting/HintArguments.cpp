#include "hinting/HintArguments.h"

#include <cstring>

namespace hinting {

HintOptions commandLineHintOptions() {
    HintOptions options;
    options.interpreterVersion = defaultInterpreterVersion;
    options.target = LoadTarget::Default;
    return options;
}

namespace {

// "--render mono|gray|lcd": the rendering to hint for.
int takeRenderOption(int argc, const char* const* argv, int i, HintOptions& options, util::String& error) {
    if (i + 1 == argc) {
        error = "--render needs the rendering to show: mono, gray or lcd.";
        return -1;
    }
    const char* name = argv[i + 1];
    if (std::strcmp(name, "mono") == 0) options.target = LoadTarget::Mono;
    else if (std::strcmp(name, "gray") == 0) options.target = LoadTarget::Gray;
    else if (std::strcmp(name, "lcd") == 0) options.target = LoadTarget::Lcd;
    else {
        error = util::String("The rendering \"") + name + "\" is none of mono, gray and lcd.";
        return -1;
    }
    return 2;
}

}  // namespace

int takeHintOption(int argc, const char* const* argv, int i, HintOptions& options, util::String& error) {
    if (std::strcmp(argv[i], "--render") == 0) return takeRenderOption(argc, argv, i, options, error);
    if (std::strcmp(argv[i], "--pedantic") == 0) {
        options.pedantic = true;
        return 1;
    }
    if (std::strcmp(argv[i], "--interpreter") != 0) return 0;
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
