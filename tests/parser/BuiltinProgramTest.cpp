#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "codegen/CodeBlock.h"
#include "codegen/StackModel.h"
#include "parser/BuiltinFunction.h"
#include "parser/FunctionDeclaration.h"
#include "parser/Program.h"
#include "source/SourceFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class CapturingSource : public SourceFile {
public:
    explicit CapturingSource(const std::string& text)
        : SourceFile("t.orv", std::make_unique<std::istringstream>(text)) {}
    std::ostream& output() override { return messages; }
    std::ostringstream messages;
};

// Registers the built-ins the way a program must before it reads anything.
class ProgramWithBuiltins : public Program {
public:
    using Program::Program;
    void registerBuiltins() override {
        for (const Ref<FunctionDeclaration>& function :
             createBuiltinFunctions(this, source()->internalPosition()))
            defineFunction(function);
    }
};

// A source parsed and linked with its function A as glyph 0's program.
class Compiled {
public:
    explicit Compiled(const std::string& text)
        : source_(makeRef<CapturingSource>(text)), program_(makeRef<ProgramWithBuiltins>(*source_)) {
        source_->attachProgram(program_);
        program_->parse();
        if (Ref<FunctionDeclaration> glyph = program_->findParameterless("A")) glyph->markUsed(true, 0);
        program_->dropUnreferenced();
        int storage = 0;
        program_->assignStorage(storage);
        int numbers = 0;
        program_->functionDefinitions().forEach(
            [&](const Ref<FunctionDeclaration>& function) { function->assignFunctionNumber(numbers); });
    }
    ~Compiled() { source_->attachProgram({}); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    std::string messages() const { return source_->messages.str(); }
    Bytes glyphCode() const {
        Ref<CodeBlock> block = program_->findParameterless("A")->generateFunctionCode(true);
        return block ? bytesOf(block->encode()) : Bytes{};
    }

private:
    Ref<CapturingSource> source_;
    Ref<Program> program_;
};

Bytes glyphCode(const std::string& text, bool optimise) {
    OptimiseScope scope(optimise);
    Compiled compiled(text);
    EXPECT_EQ(compiled.messages(), "");
    return compiled.glyphCode();
}

TEST(BuiltinCalls, CompileFromSource) {
    EXPECT_EQ(glyphCode("void A() { setRoundGrid(); movePoint(1u, 12u, 3u); }", true),
              (Bytes{0xB1, 12, 3, 0x18, 0x3E}));
    // The overload is chosen by the exact argument types.
    EXPECT_EQ(glyphCode("void A() { setCVT(3u, 1.5); setCVT(3u, 96); }", false),
              (Bytes{0xB0, 3, 0xB0, 96, 0x44, 0xB0, 3, 0xB0, 96, 0x70}));
    {
        // 3 is an int, and no overload takes one.
        Compiled wrongTypes("void A() { setCVT(3, 1.5); }");
        EXPECT_EQ(wrongTypes.messages(),
                  "t.orv(l.1 c.13): error: Error: undeclared function \"setCVT(int, fixed)\".\n"
                  "t.orv(l.1 c.13): note: the candidates are \"setCVT(uint, int)\" and \"setCVT(uint, fixed)\".\n");
    }
    EXPECT_EQ(glyphCode("void A() { int i; fixed x; i = abs(-1); x = abs(-1.0); }", false),
              (Bytes{0xB0, 0, 0xB8, 0xFF, 0xFF, 0x64, 0x42, 0xB0, 1, 0xB8, 0xFF, 0xC0, 0x64, 0x42}));
}

TEST(BuiltinCalls, AreNeverUndefinedNorUnreferenced) {
    OptimiseScope scope(false);
    // Every other built-in goes uncalled, and none is reported.
    Compiled used("void A() { touch(1u, 5u); }");
    EXPECT_EQ(used.messages(), "");

}

TEST(BuiltinCalls, KnowledgeIsDroppedAfterLoopsAndUserCalls) {
    // The zone pointer set before the loop is set again after it.
    EXPECT_EQ(glyphCode("void A() { uint i; touch(0u, 5u); while (i < 2u) { i = i + 1u; } touch(0u, 6u); }",
                        true),
              (Bytes{0xB1, 5, 0, 0x13, 0x2E,                                  // touch
                     0xB1, 12, 0, 0x43, 0xB0, 2, 0x50, 0x79,                    // i < 2u, JROF
                     0xB8, 0xFF, 0xEE, 0xB2, 0, 1, 0, 0x43, 0x60, 0x42, 0x1C,   // i = i + 1u, JMPR
                     0xB1, 6, 0, 0x13, 0x2E}));
    // And after the call of a user function.
    EXPECT_EQ(glyphCode("void f() { } void A() { touch(0u, 5u); f(); touch(0u, 6u); }", true),
              (Bytes{0xB4, 6, 0, 0, 5, 0, 0x13, 0x2E, 0x2B, 0x13, 0x2E}));
    // Without either, it is in force.
    EXPECT_EQ(glyphCode("void A() { touch(0u, 5u); touch(0u, 6u); }", true),
              (Bytes{0xB2, 6, 5, 0, 0x13, 0x2E, 0x2E}));
}

// Deltas in pixels need their size and shift when compiling; what no delta
// can give is refused at the argument, with what a delta can give.
TEST(BuiltinCalls, DeltasInPixelsRefuseWhatNoDeltaGives) {
    const std::string steps = "1 to 8 steps of 1/64, 1/32, 1/16, 1/8, 1/4, 1/2 or 1 pixel";
    struct {
        const char* call;
        std::string message;
    } cases[] = {
        {"deltaPoint(3u, s, 0.125)",
         "t.orv(l.2 c.37): error: Error: the size of \"deltaPoint\" must be a constant: its delta is chosen when "
         "compiling, for one size from 1u to 65535u pixels per em.\n"},
        {"deltaCVT(3u, 12u, getCVT(1u))",
         "t.orv(l.2 c.40): error: Error: the shift of \"deltaCVT\" must be a constant: its delta is chosen when "
         "compiling, " + steps + ", either way.\n"},
        {"deltaPoint(3u, 0u, 0.125)",
         "t.orv(l.2 c.37): error: Error: no delta acts at 0 pixels per em: \"deltaPoint\" takes a size from 1u to "
         "65535u pixels per em.\n"},
        {"deltaPoint(3u, 65536u, 0.125)",
         "t.orv(l.2 c.37): error: Error: no delta acts at 65536 pixels per em: \"deltaPoint\" takes a size from 1u "
         "to 65535u pixels per em.\n"},
        {"deltaPoint(3u, 12u, 0.0)",
         "t.orv(l.2 c.42): error: Error: no delta shifts by 0 pixels: \"deltaPoint\" takes " + steps +
             ", either way.\n"},
        {"deltaPoint(3u, 12u, -8.015625)",
         "t.orv(l.2 c.42): error: Error: no delta shifts by -8.015625 pixels: \"deltaPoint\" takes at most 8 pixels "
         "either way, in " + steps + ".\n"},
        {"deltaCVT(3u, 12u, 0.140625)",
         "t.orv(l.2 c.40): error: Error: no delta shifts by 0.140625 pixels: \"deltaCVT\" takes " + steps +
             ", either way; the nearest are 0.125 and 0.15625.\n"},
        {"deltaPoint(3u, 12u, -2.25)",
         "t.orv(l.2 c.42): error: Error: no delta shifts by -2.25 pixels: \"deltaPoint\" takes " + steps +
             ", either way; the nearest are -2.5 and -2.\n"},
        // An argument in error has its own message, and only that one.
        {"deltaPoint(3u, 12u, 0.125 + t)", "t.orv(l.2 c.50): error: Error: undeclared variable name \"t\".\n"},
    };
    for (const auto& c : cases) {
        Compiled compiled(std::string("uint s;\nvoid A() { s = 12u; ") + c.call + "; }");
        EXPECT_EQ(compiled.messages(), c.message) << c.call;
    }
    // Constants of any form are constants; a variable point is fine.
    EXPECT_EQ(glyphCode("const uint size = 12u; const fixed up = 0.125; uint p;\n"
                        "void A() { deltaPoint(p, size, up); deltaPoint(p, size + 1u, -up - up); }",
                        true),
              (Bytes{0xB3, 0x46, 0, 0x38, 0, 0x43, 0xB2, 1, 3, 9, 0x5E, 0x5F, 0x5D, 0x43, 0xB0, 1, 0x5D}));
}

}  // namespace
