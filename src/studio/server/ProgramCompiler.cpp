/*
 * Gives the studio its way of opening a font as a "compile", of finding the font a program names,
 * and of running another program under a time limit. The font opener turns exceptions into
 * messages in its result. runProgram gathers the child's two outputs through one pipe until they
 * close or the deadline passes, then collects the child and judges its exit status.
 */
#include "studio/server/ProgramCompiler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>

#include "OpenType/Exception.h"

extern char** environ;

namespace studio {

namespace {

// The position and length of the quoted name after a directive at the start
// of a line, or npos.
std::size_t directiveName(const std::string& source, std::string_view directive, std::size_t& length) {
    std::size_t lineStart = 0;
    while (lineStart < source.size()) {
        std::size_t end = source.find('\n', lineStart);
        if (end == std::string::npos) end = source.size();
        std::size_t at = lineStart;
        while (at < end && (source[at] == ' ' || source[at] == '\t')) ++at;
        // The position never passes the end of the text, so compare cannot throw; near the end it
        // sees a shorter piece and finds no match.
        if (source.compare(at, directive.size(), directive) == 0) {
            std::size_t open = source.find('"', at + directive.size());
            // Both quotes must lie on the directive's own line, or the search goes on with the
            // next. For #input "a.ttf" at the start of the text, the quotes are at 7 and 13, so
            // the name starts at 8 and has length 5.
            if (open != std::string::npos && open < end) {
                std::size_t close = source.find('"', open + 1);
                if (close != std::string::npos && close < end) {
                    length = close - open - 1;
                    return open + 1;
                }
            }
        }
        lineStart = end + 1;
    }
    return std::string::npos;
}

class FontOpener final : public ProgramCompiler {
public:
    explicit FontOpener(std::string font) : font_(std::move(font)) {}

    CompiledProgram compile() override {
        CompiledProgram result;
        // Listed before the reading, so a font that fails to open is still among the files to
        // watch.
        result.inputs.push_back(font_);
        try {
            auto font = makeRef<StudioFont>();
            font->read(util::String(font_));
            // Asking for a glyph inside the try lets an exception it throws become a message. The
            // font is put in the result only afterwards, so a failure leaves it null.
            if (font->glyphCount() != 0) font->glyph(0);
            result.font = font;
            result.fontFileName = font_;
            result.succeeded = true;
            for (const util::String& warning : font->warnings) result.output += "Warning: " + std::string(warning.view()) + "\n";
        } catch (const OpenType::Exception& e) {
            result.output = "Error: " + std::string(e.text().view()) + "\n";
        } catch (const std::exception& e) {
            result.output = std::string("Fatal error: ") + e.what() + ".\n";
        }
        return result;
    }

    bool write(std::string& output) override {
        output = "Error: The studio opened a font, not a program: there is nothing to write.\n";
        return false;
    }

private:
    std::string font_;
};

}  // namespace

std::string inputNameOf(const std::string& source) {
    std::size_t length = 0;
    const std::size_t at = directiveName(source, "#input", length);
    return at == std::string::npos ? std::string() : source.substr(at, length);
}

bool runProgram(const std::vector<std::string>& arguments, std::string& output, int seconds) {
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child; the copies made on 1 and 2
    // below do not carry the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        output += "Error: The studio cannot start the compile: no pipe.\n";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    // A child that reads its input meets the end at once instead of taking the studio's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child takes the ending signals as a compile command does, whatever
    // this process blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without this flag the spawn ignores the mask set above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // The pointers lead into the strings of arguments, which must not be empty: its first word is
    // the path to run, with no search of PATH.
    std::vector<char*> argv;
    for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The error comes back as the return value, not as -1 with errno.
    const int spawned = ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        output += "Error: The studio cannot start " + arguments[0] + ".\n";
        return false;
    }
    // The steady clock is untouched by changes to the system time. The time left is worked out
    // anew each turn, so output or interrupted calls do not extend the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool timedOut = false;
    char block[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watched{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that ran out of time goes back to the top, where the deadline test ends the loop.
        if (ready <= 0) continue;
        const ssize_t n = ::read(pipeEnds[0], block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that no write end is open any more; this is why the parent closes its own
        // right after the spawn.
        if (n <= 0) break;
        output.append(block, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    // The kill must come before the wait, which would otherwise last as long as the child does.
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    // Waiting also reaps the child, so it does not stay behind as a zombie; a signal only restarts
    // the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        output += "Error: The compile took more than " + std::to_string(seconds) + " seconds and was stopped.\n";
        return false;
    }
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<ProgramCompiler> makeFontOpener(const std::string& fontFile) {
    return std::make_unique<FontOpener>(fontFile);
}

}  // namespace studio
