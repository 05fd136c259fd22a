#pragma once
// Whole programs for tests: a source text parsed into a Program whose
// messages are captured, linked by hand the way the driver links glyphs, and
// the code of its functions as bytes.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ExpressionTestSupport.h"
#include "codegen/CodeBlock.h"
#include "codegen/StackModel.h"
#include "parser/Function.h"
#include "parser/Program.h"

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
