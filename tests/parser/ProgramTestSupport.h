#pragma once
// Whole programs for tests: a source text parsed into a Program whose
// messages are captured, linked by hand the way the driver links glyphs, and
// the code of its functions as bytes.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ExpressionTestSupport.h"
#include "codegen/CodeBlock.h"
#include "codegen/StackModel.h"
#include "parser/Function.h"
#include "parser/Program.h"
#include "source/SourceFile.h"
#include "source/TooManyErrorsException.h"

namespace test {

// A program of the language alone, so that listings and name lists show
// just what the source defines.
class LanguageOnly : public Program {
public:
    using Program::Program;
    void registerBuiltins() override {}
};

class Compiled {
public:
    explicit Compiled(const std::string& text) : Compiled(makeRef<CapturingSource>(text)) {
        start(makeRef<LanguageOnly>(*source));
    }

    // For programs of another class, such as Program itself with every
    // built-in function.
    template <class P>
    static Compiled with(const std::string& text) {
        Compiled compiled(makeRef<CapturingSource>(text));
        compiled.start(makeRef<P>(*compiled.source));
        return compiled;
    }

    Compiled(Compiled&&) = default;
    ~Compiled() {
        if (source) source->attachProgram({});
    }
    Compiled& operator=(Compiled&&) = default;

    // Everything reported since the last call.
    std::string messages() {
        std::string text = source->messages.str();
        source->messages.str("");
        return text;
    }

    Ref<Function> function(const char* name) const {
        return program->findParameterless(name).as<Function>();
    }

    // Marks the parameterless functions as glyph programs (glyph i for the
    // i-th name), then drops what nothing reaches.
    void link(const std::vector<const char*>& glyphs) {
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            if (Ref<FunctionDeclaration> f = program->findParameterless(glyphs[i]))
                f->markUsed(true, static_cast<int>(i));
        program->dropUnreferenced();
        int storage = 0;
        program->assignStorage(storage);
        int numbers = 0;
        program->functionDefinitions().forEach(
            [&](const Ref<FunctionDeclaration>& f) { f->assignFunctionNumber(numbers); });
    }

    // The code of a linked function, as a glyph program or as an FDEF body;
    // empty when it has none.
    std::vector<std::uint8_t> code(const char* name, bool asGlyph) const {
        Ref<FunctionDeclaration> f = program->findFunctionDefinition(name, {});
        if (!f) f = anyNamed(name);
        Ref<CodeBlock> block = f ? f->generateFunctionCode(asGlyph) : Ref<CodeBlock>();
        return block ? bytesOf(block->encode()) : std::vector<std::uint8_t>{};
    }

    std::string listing() const {
        std::ostringstream out;
        program->print(out);
        return out.str();
    }

    Ref<CapturingSource> source;
    Ref<Program> program;

private:
    explicit Compiled(const Ref<CapturingSource>& s) : source(s) {}
    void start(const Ref<Program>& p) {
        program = p;
        source->attachProgram(program);
        program->parse();
    }

    Ref<FunctionDeclaration> anyNamed(const char* name) const {
        auto [begin, end] = program->functionDefinitions().named(name);
        return begin == end ? Ref<FunctionDeclaration>() : begin->second;
    }
};

// Bytes written as "B0 01 43".
inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A source file read from disk, as the driver reads it. It keeps its
// messages.
class FileSource : public SourceFile {
public:
    FileSource(const std::string& path, const std::string& text) : SourceFile(written(path, text)) {}
    std::ostream& output() override { return messages; }
    std::ostringstream messages;

private:
    static util::String written(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return util::String(path.c_str());
    }
};

// One compile of a program with every built-in, from a file of its own,
// linked by hand as the driver links glyphs.
class ParsedFile {
public:
    struct Options {
        bool early = true;   // glyph programs made as their functions are read
        bool apart = false;  // and their bodies read on other threads
    };
    ParsedFile(const std::string& text, Options options)
        : path_((std::filesystem::temp_directory_path() /
                 ("orvane_parsed_" + std::to_string(::getpid()) + "_" + std::to_string(++runs) + ".orv"))
                    .string()),
          source_(makeRef<FileSource>(path_, text)) {
        program_ = makeRef<Program>(*source_);
        source_->attachProgram(program_);
        program_->makeCodeEarly(options.early);
        program_->readBodiesApart(options.apart);
        try {
            program_->parse();
        } catch (const TooManyErrorsException&) {
            stopped_ = true;
        }
    }
    ~ParsedFile() {
        source_->attachProgram({});
        std::filesystem::remove(path_);
    }
    ParsedFile(const ParsedFile&) = delete;
    ParsedFile& operator=(const ParsedFile&) = delete;

    // As an editor saves the file while it is compiled: the text written
    // beside it and renamed over it; nothing for no text, the file removed.
    void replaceFile(const char* text) {
        if (!text) {
            std::filesystem::remove(path_);
            return;
        }
        const std::string beside = path_ + ".saved";
        std::ofstream(beside, std::ios::binary) << text;
        std::filesystem::rename(beside, path_);
    }

    // The error limit ended the parse.
    bool stopped() const { return stopped_; }
    Program& program() const { return *program_; }
    const SourceFile& source() const { return *source_; }

    bool made(const char* name) const {
        Ref<Function> function = program_->findParameterless(name).as<Function>();
        return function && function->earlyCode() && !function->body();
    }

    // Returns whether the early code holds.
    bool link(const std::vector<std::string>& glyphs) {
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            if (Ref<FunctionDeclaration> f = program_->findParameterless(glyphs[i].c_str()))
                f->markUsed(true, static_cast<int>(i));
        program_->dropUnreferenced();
        const bool holds = program_->earlyCodeHolds();
        int storage = 0;
        program_->assignStorage(storage);
        int numbers = 0;
        program_->functionDefinitions().forEach(
            [&](const Ref<FunctionDeclaration>& f) { f->assignFunctionNumber(numbers); });
        return holds;
    }

    std::vector<Ref<FunctionDeclaration>> functions() const {
        std::vector<Ref<FunctionDeclaration>> all;
        program_->functionDefinitions().forEach([&](const Ref<FunctionDeclaration>& f) { all.push_back(f); });
        return all;
    }

    // The file named t.orv, whichever run it was.
    std::string messages() const {
        std::string text = source_->messages.str();
        for (std::size_t at = text.find(path_); at != std::string::npos; at = text.find(path_, at))
            text.replace(at, path_.size(), "t.orv");
        return text;
    }

private:
    static inline int runs = 0;
    std::string path_;
    Ref<FileSource> source_;
    Ref<Program> program_;
    bool stopped_ = false;
};

// Helpers that glyph functions call with arguments: a loop, a branch, a
// global written and read, a constant below and above a byte, a result.
inline const char* const helperFunctions =
    "const fixed step = 0.125;\n"
    "uint last;\n"
    "void hint(uint p, uint q, int times) {\n"
    "    int i = 0;\n"
    "    while (i < times) { shiftPoint(1u, p, step); i = i + 1; }\n"
    "    if (p < q) movePointRound(1u, q, 5u); else touch(1u, p);\n"
    "    last = q;\n"
    "}\n"
    "uint pick(uint a, uint b) { if (getPPEM() < 16u) return a; return b; }\n";

}  // namespace test
