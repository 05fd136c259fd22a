#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ProgramTestSupport.h"

namespace {

using test::Compiled;
using test::hex;

// Both globals stay in use whatever the code under test does with them.
const char* const globals = "int x; int y; void Z() { x = y; }\n";

// The glyph program of A over globals x (storage 0) and y (storage 1).
std::string glyphCode(const std::string& body, bool optimise) {
    OptimiseScope flag(optimise);
    Compiled program(globals + ("void A() { " + body + " }\n"));
    program.link({"A", "Z"});
    EXPECT_EQ(program.messages(), "") << body;
    return hex(program.code("A", true));
}

// Runs code with x in storage slot 0; the storage and stack it leaves.
std::string run(const std::string& hexCode, std::int32_t x) {
    std::vector<std::uint8_t> code;
    for (std::size_t i = 0; i < hexCode.size(); i += 3) code.push_back(std::stoi(hexCode.substr(i, 2), nullptr, 16));
    StackModel model;
    model.storage[0] = x;
    std::string failure = model.run(code);
    if (!failure.empty()) return failure;
    std::string state = "y=" + (model.storage.count(1) ? std::to_string(model.storage[1]) : std::string("-"));
    for (std::int32_t v : model.stack) state += " " + std::to_string(v);
    return state;
}

struct CodeCase {
    const char* body;
    const char* plain;      // word jump distances
    const char* optimised;  // merged pushes, byte distances
    const char* whenFalse;  // what the code leaves with x = 0
    const char* whenTrue;   // and with x = 1
};

TEST(StatementCode, ControlStatementsWithAndWithoutTheOptimiseFlag) {
    const CodeCase cases[] = {
        {"if (x) y = 1;",  //
         "B8 00 06 B0 00 43 79 B0 01 B0 01 42",  //
         "B1 05 00 43 79 B1 01 01 42", "y=-", "y=1"},
        {"if (x) y = 1; else y = 2;",
         "B8 00 0A B0 00 43 79 B0 01 B0 01 42 B8 00 06 1C B0 01 B0 02 42",
         "B1 07 00 43 79 B2 05 01 01 42 1C B1 01 02 42", "y=2", "y=1"},
        // The jump back lands on the loop's first byte: 1 minus the loop's length.
        {"while (x) x = 0;",  //
         "B8 00 0A B0 00 43 79 B0 00 B0 00 42 B8 FF F1 1C",  //
         "B1 09 00 43 79 B8 FF F4 B1 00 00 42 1C", "y=-", "y=-"},
        {"if (x) return; y = 1;",  //
         "B8 00 05 B0 00 43 79 B8 00 06 1C B0 01 B0 01 42",  //
         "B1 04 00 43 79 B0 05 1C B1 01 01 42", "y=1", "y=-"},
        {"{ int z; z = 5; y = z; }",  //
         "B0 02 B0 05 42 B0 01 B0 02 43 42",  //
         "B3 01 02 02 05 42 43 42", "y=5", "y=5"},
    };
    for (const CodeCase& c : cases) {
        std::string plain = glyphCode(c.body, false), optimised = glyphCode(c.body, true);
        EXPECT_EQ(plain, c.plain) << c.body;
        EXPECT_EQ(optimised, c.optimised) << c.body;
        for (const std::string& code : {plain, optimised}) {
            EXPECT_EQ(run(code, 0), c.whenFalse) << c.body << ": " << code;
            EXPECT_EQ(run(code, 1), c.whenTrue) << c.body << ": " << code;
        }
    }
}

// A return with a value leaves it for code reached only by jumps, where it
// is absent: the block must not count it afterwards, or constants pushed
// after the return are merged one slot off.
TEST(StatementCode, ReturnWithAValueLeavesTheCountAsTheJumpsSeeIt) {
    struct {
        const char* program;
        const char* plain;
        const char* optimised;
        const char* whenFalse;
        const char* whenTrue;
    } const cases[] = {
        {"int f() { return 1; }", "B0 01 B8 00 03 1C B0 00", "B1 01 03 1C B0 00", "y=- 1", "y=- 1"},
        {"int f() { if (x) return 1; return 2; }",
         "B8 00 07 B0 00 43 79 B0 01 B8 00 09 1C B0 02 B8 00 03 1C B0 00",
         "B1 05 00 43 79 B1 01 07 1C B1 02 03 1C B0 00", "y=- 2", "y=- 1"},
        // The 0 pushed after a body is what a function without return leaves.
        {"int f() { y = 3; }", "B0 01 B0 03 42 B0 00", "B2 00 01 03 42", "y=3 0", "y=3 0"},
    };
    for (const auto& c : cases) {
        for (bool optimise : {false, true}) {
            OptimiseScope flag(optimise);
            Compiled program(globals + std::string(c.program));
            program.link({"f", "Z"});
            ASSERT_EQ(program.messages(), "") << c.program;
            Ref<CodeBlock> block = program.function("f")->generateFunctionCode(true);
            // One value at the end, whichever way the end is reached.
            EXPECT_EQ(block->depth(), 1) << c.program;
            std::string code = hex(bytesOf(block->encode()));
            EXPECT_EQ(code, optimise ? c.optimised : c.plain) << c.program;
            EXPECT_EQ(run(code, 0), c.whenFalse) << c.program << ": " << code;
            EXPECT_EQ(run(code, 1), c.whenTrue) << c.program << ": " << code;
        }
    }
}

// The initialisation is checked as an assignment once the local is in
// scope, so a value that names the local's own name reads the local (slot 2),
// not the global x it hides. The sanitizer build also finds here the local
// left alive by its own initial value.
TEST(StatementCode, AnInitialValueNamingTheLocalsOwnNameReadsTheLocal) {
    EXPECT_EQ(glyphCode("int x = x; y = x;", false), "B0 02 B0 02 43 42 B0 01 B0 02 43 42");
    EXPECT_EQ(glyphCode("{ int x = x + 1; y = x; }", false), "B0 02 B0 02 43 B0 01 60 42 B0 01 B0 02 43 42");
}

TEST(StatementCode, CallsPassArgumentsThroughTheParametersStorage) {
    Compiled program(
        "int g;\n"
        "void f(int a, int) { g = a; }\n"
        "void unusedParameter(int a) { }\n"
        "int h() { return 1; }\n"
        "void B() { g = 4; }\n"
        "void A() { f(5, g = 2); unusedParameter(g = 3); h(); B(); }\n");
    program.link({"A", "B"});
    EXPECT_EQ(program.messages(), "t.orv(l.3 c.23): warning: Unreferenced variable \"a\"\n");
    // Function numbers go in name order to the called functions: B, f, h,
    // unusedParameter. Storage: g, then f's a.
    EXPECT_EQ(program.function("B")->functionNumber(), 0);
    EXPECT_EQ(program.function("A")->functionNumber(), -1);
    EXPECT_EQ(hex(program.code("A", true)),
              // a through its slot 1, the unnamed argument for its effect only
              "B0 01 B0 05 42 B0 00 B0 02 42 B0 01 2B "
              // a was dropped: its argument is evaluated only
              "B0 00 B0 03 42 B0 03 2B "
              // an unused result is popped
              "B0 02 2B 21 "
              "B0 00 2B");
    // B is a glyph's program and also called: the glyph calls its FDEF.
    EXPECT_EQ(hex(program.code("B", true)), "B0 00 2B");
    EXPECT_EQ(hex(program.code("B", false)), "B0 00 B0 04 42");
    EXPECT_EQ(hex(program.code("f", false)), "B0 00 B0 01 43 42");
    EXPECT_EQ(hex(program.code("f", true)), "");
    EXPECT_EQ(hex(program.code("A", false)), "");
}

}  // namespace
