#pragma once
// Puts a font file in front of the clients that will meet it: the sanitiser
// browsers run, fontTools with every table decompiled, and, when the font's
// programs are meant to run, FreeType's bytecode interpreter on every glyph.
// Link orv_validation to get the checkers' paths (see CMakeLists.txt).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace validation {

struct CommandResult {
    int status;          // exit status, or -1 when the command did not exit normally
    std::string output;  // standard output and standard error together
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline CommandResult runCommand(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, "cannot start: " + command};
    std::array<char, 4096> chunk;
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
    int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

inline bool freetypeCheckerBuilt() { return ORVANE_FTCHECK[0] != '\0'; }

// The command line of the FreeType checker for a font, for tests that want
// its own output or options (-a, -s, -i); empty when it was not built.
inline std::string freetypeCheckCommand(const std::string& path, const std::string& options = "") {
    if (!freetypeCheckerBuilt())
        return "";
    return shellQuoted(ORVANE_FTCHECK) + (options.empty() ? "" : " " + options) + " " + shellQuoted(path);
}

namespace detail {

// Keeps a failure report readable when a checker lists thousands of faults.
inline std::string clipped(const std::string& text) {
    const std::size_t limit = 2000;
    std::string body = text.size() > limit ? text.substr(0, limit) + "...\n" : text;
    if (!body.empty() && body.back() != '\n')
        body += '\n';
    return body;
}

inline std::string check(const char* tool, const std::string& command) {
    if (command.empty())
        return std::string(tool) + " is not available\n";
    CommandResult result = runCommand(command);
    if (result.status == 0)
        return "";
    return std::string(tool) + " failed (status " + std::to_string(result.status) + "):\n" + clipped(result.output);
}

}  // namespace detail

// Empty when the font passed every check, otherwise what each failing
// checker said. A missing checker is a failure, not a pass: a font that
// was not checked must not look valid.
inline std::string validateFont(const std::string& path, bool runPrograms) {
    std::string failures;
    std::string ots = ORVANE_OTS_SANITIZE;
    failures += detail::check("ots-sanitize", ots.empty() ? "" : shellQuoted(ots) + " " + shellQuoted(path));
    failures += detail::check("fontTools", shellQuoted(ORVANE_PYTHON) + " " + shellQuoted(ORVANE_CHECK_FONT) + " " +
                                               shellQuoted(path));
    if (runPrograms)
        failures += detail::check("FreeType", freetypeCheckCommand(path));
    return failures;
}

}  // namespace validation
