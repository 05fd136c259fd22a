// The studio's compile: the program compiled in memory, as --trace and the
// other reading modes compile it, for studio/server's ProgramCompiler.
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <utility>

#include "driver/Disassembly.h"
#include "driver/ProgramInMemory.h"
#include "studio/server/ProgramCompiler.h"
#include "util/String.h"

namespace studio {

namespace {

// The compile's flags and std::cout are the process's: one compile at a
// time, whoever asks.
std::mutex& processOutput() {
    // Made on the first call and shared by all compilers in the process, not one for each object.
    static std::mutex lock;
    return lock;
}

// What goes to std::cout is kept in a string while it lives.
class OutputCaught {
public:
    OutputCaught() : previous_(std::cout.rdbuf(caught_.rdbuf())) {}
    ~OutputCaught() {
        std::cout.flush();
        // The old buffer has to be back before caught_ is destroyed, or std::cout would write into
        // a buffer that is gone.
        std::cout.rdbuf(previous_);
    }
    OutputCaught(const OutputCaught&) = delete;
    OutputCaught& operator=(const OutputCaught&) = delete;
    std::string text() const { return caught_.str(); }

private:
    // Declared before previous_, whose initialiser already uses this buffer; members are
    // constructed in the order they are declared.
    std::ostringstream caught_;
    std::streambuf* previous_;
};

class CompilerInMemory final : public ProgramCompiler {
public:
    CompilerInMemory(std::string program, bool optimise, bool keep, std::function<bool(std::string&)> write)
        : program_(std::move(program)), optimise_(optimise), keep_(keep), write_(std::move(write)) {}

    CompiledProgram compile() override {
        CompiledProgram result;
        // Noted before the compile, so that a result that failed still names the program as its
        // input.
        result.inputs.push_back(program_);
        try {
            compileInto(result);
        } catch (const std::bad_alloc&) {
            fail(result, "Fatal error: out of memory.");
        } catch (const std::exception& e) {
            fail(result, std::string("Fatal error: ") + e.what() + ".");
        } catch (...) {
            fail(result, "Fatal error: unexpected exception.");
        }
        return result;
    }

    bool write(std::string& output) override {
        try {
            return write_(output);
        } catch (...) {
            output += "Fatal error: unexpected exception.\n";
            return false;
        }
    }

private:
    static void fail(CompiledProgram& result, const std::string& message) {
        // An exception may come after some of the result was filled in, so font and callbacks are
        // dropped together. The message is added behind any output already stored.
        result.succeeded = false;
        result.font.reset();
        result.listing = nullptr;
        result.sourceOf = nullptr;
        result.output += message + "\n";
    }

    void compileInto(CompiledProgram& result) {
        CompiledInMemory compiled;
        {
            // The lock is taken before the output is caught. Destruction runs the other way round,
            // so std::cout has its own buffer again before another compile can start.
            std::lock_guard lock(processOutput());
            OutputCaught output;
            compiled = compileProgram(util::String(program_), optimise_, keep_);
            // Copied inside the scope, since the caught text ends with it.
            result.output = output.text();
        }
        if (compiled.text) {
            result.sourceText = *compiled.text;
        } else {
            // Unread, the program still has a text to show.
            std::ifstream in(program_, std::ios::binary);
            result.sourceText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // A compile that failed returns with its messages and the source text, and without a font
        // or callbacks.
        if (!compiled.program) return;
        // Both callbacks hold this pointer, so the font and the position tables live as long as
        // either callback does, even after the compiler object is gone.
        std::shared_ptr<const ProgramInMemory> program = std::move(compiled.program);
        result.font = program->font();
        result.succeeded = true;
        // A copy for the callback to keep, so that it does not depend on this object.
        const std::string name = program_;
        result.listing = [program, name](std::uint16_t glyph) {
            const std::string index = std::to_string(glyph);
            // Runs the disassembly as a command line would, for the font program and this one
            // glyph. The pointers into name and index stay valid through the call. The 5 passed
            // below is the length of this array and has to follow it.
            const char* argv[] = {"Orvane", "-d", name.c_str(), "fpgm", index.c_str()};
            std::ostringstream out;
            listPrograms(5, argv, out, program.get());
            return out.str();
        };
        // The glyph is passed in beside the step, because a glyph program's offsets mean something
        // only within that glyph's own table.
        result.sourceOf = [program](const hinting::TraceStep& step, std::uint16_t glyph) {
            return program->sourceOf(step.program, glyph, static_cast<std::uint32_t>(step.offset));
        };
    }

    std::string program_;
    bool optimise_;
    bool keep_;
    std::function<bool(std::string&)> write_;
};

}  // namespace

std::unique_ptr<ProgramCompiler> makeCompilerInMemory(const std::string& program, bool optimise, bool keep,
                                                      std::function<bool(std::string& output)> write) {
    return std::make_unique<CompilerInMemory>(program, optimise, keep, std::move(write));
}

}  // namespace studio
