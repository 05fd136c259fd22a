/*
 * Checks how statements are parsed, scoped and printed back, by comparing the whole text of
 * messages and listings. Each test hands a complete source to a Compiled, whose constructor parses
 * it at once, so messages can be read straight away. Tests that need what linking reports or drops
 * call link with A first, which keeps A as a glyph program. Reading the messages also empties
 * them, so a check made after link would miss whatever an earlier read had taken. Listings come
 * from the parsed program itself, not from the source text.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ProgramTestSupport.h"
#include "parser/IfStatement.h"
#include "parser/LocalScope.h"
#include "parser/WhileStatement.h"

namespace {

using test::Compiled;

// The body goes on line 2 of a function A, after globals x and y and a
// function v without a value.
std::string inBody(const std::string& body) { return "int x; int y; void v() { } void A() {\n" + body + "\n}\n"; }

TEST(Statements, ParsingMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"return; y = 1;", ""},
        // The token after the value is taken, whatever it is.
        {"return 1 x", "t.orv(l.3 c.1): error: Syntax error: \";\" expected after \"return <expression>\".\n"},
        {"return v();", "t.orv(l.2 c.12): error: Error: cannot return value of type \"void\".\n"},
        // A statement that gives nothing ends its block there.
        {"return );",
         "t.orv(l.2 c.9): error: Syntax error: expression expected instead of \")\".\n"
         "t.orv(l.2 c.9): error: Syntax error: expression expected after \"return\".\n"
         "t.orv(l.2 c.10): error: Syntax error: statement expected instead of \";\".\n"
         "t.orv(l.2 c.10): error: Syntax error: statement expected instead of \";\".\n"
         "t.orv(l.3 c.2): error: Syntax error: statement expected instead of \"}\".\n"},
        {"if x) y = 1;",
         "t.orv(l.2 c.6): error: Syntax error: \"(\" expected after \"if\".\n"
         "t.orv(l.2 c.6): error: Syntax error: statement expected instead of \")\".\n"
         "t.orv(l.2 c.6): error: Syntax error: statement expected instead of \")\".\n"
         "t.orv(l.2 c.9): error: Syntax error: statement expected instead of \"y\".\n"
         "t.orv(l.2 c.10): error: Syntax error: statement expected instead of \"=\".\n"
         "t.orv(l.2 c.13): error: Syntax error: statement expected instead of \"1\".\n"
         "t.orv(l.2 c.13): error: Syntax error: statement expected instead of \";\".\n"
         "t.orv(l.3 c.2): error: Syntax error: statement expected instead of \"}\".\n"},
        {"if (x y = 1; }",
         "t.orv(l.2 c.9): error: Syntax error: \")\" expected after \"if (<condition>\"\n"
         "t.orv(l.2 c.10): error: Syntax error: statement expected instead of \"=\".\n"
         "t.orv(l.2 c.10): error: Syntax error: statement expected instead of \"=\".\n"
         "t.orv(l.2 c.13): error: Syntax error: statement expected instead of \"1\".\n"
         "t.orv(l.2 c.13): error: Syntax error: statement expected instead of \";\".\n"
         "t.orv(l.2 c.15): error: Syntax error: statement expected instead of \"}\".\n"
         "t.orv(l.3 c.2): error: Syntax error: statement expected instead of \"}\".\n"},
        {"if (v()) y = 1; while (v()) y = 1;",
         "t.orv(l.2 c.2): error: Error: \"if\" statement condition cannot have type \"void\".\n"
         "t.orv(l.2 c.18): error: Error: \"while\" statement condition cannot have type \"void\".\n"},
        {"while x",
         "t.orv(l.3 c.1): error: Syntax error: \"(\" expected after \"while\".\n"
         "t.orv(l.3 c.2): error: Syntax error: statement expected instead of \"}\".\n"
         "t.orv(l.3 c.2): error: Syntax error: statement expected instead of \"}\".\n"},
        {"x + 1; v(); y = 2;", "t.orv(l.2 c.9): warning: Expression with side effect expected.\n"},
        {"z = 1; y = 1.5;",
         "t.orv(l.2 c.2): error: Error: undeclared variable name \"z\".\n"
         "t.orv(l.2 c.11): error: Error: incompatiable types: left of \"=\" has \"int\" type, right has "
         "\"fixed\".\n"},
        {"y = 1 x = 2;", "t.orv(l.2 c.8): error: Syntax error: \";\" expected instead of \"x\".\n"},
        // A stray "}" ends the body; the top level gets what follows.
        {"y = 1; } y = 2;",
         "t.orv(l.2 c.12): error: Syntax error: statement expected instead of \"y\".\n"
         "t.orv(l.2 c.13): error: Syntax error: statement expected instead of \"=\".\n"
         "t.orv(l.2 c.16): error: Syntax error: statement expected instead of \"2\".\n"
         "t.orv(l.2 c.16): error: Syntax error: statement expected instead of \";\".\n"
         "t.orv(l.3 c.2): error: Syntax error: statement expected instead of \"}\".\n"},
        // Every block open at the end of the text; one message.
        {"if (x) { while (x) { { y = 1;\n}",
         "t.orv(l.5 c.1): error: Syntax error: \"}\" expected; end of file found instead.\n"},
    };
    for (const auto& [body, expected] : cases) {
        // Parsed but never linked: the globals and v that a case leaves unused draw no warning
        // here, so the expected text holds parse messages alone.
        Compiled program(inBody(body));
        EXPECT_EQ(program.messages(), expected) << body;
    }
}

// A declaration may be the whole branch, without braces: it lands in the branch's own block, so
// the two "int y" neither clash with each other nor add anything to the scope of A, which holds
// just the three statements.
TEST(Statements, BranchesAndLoopBodiesAreBlocksWithScopesOfTheirOwn) {
    Compiled program(inBody("if (x) y = 1; else int y;\nwhile (x) { }\nif (x) int y;"));
    ASSERT_EQ(program.messages(), "");
    const auto& statements = program.function("A")->body()->localScope()->statements();
    // Must stop the test on failure, since the lines below index into the list.
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_TRUE(statements[0].as<IfStatement>());
    EXPECT_TRUE(statements[1].as<WhileStatement>());
    // Cut at the header of A to leave out the globals. Functions are listed by name, not in source
    // order, so v follows A although it is defined first. Branches written without braces are
    // printed with them.
    EXPECT_EQ(program.listing().substr(program.listing().find("void A()")),
              "void A()\n{\n"
              "if (x)\n{\n(y = 1);\n}\nelse\n{\n// Variable definitions\nint y;\n\n}\n"
              "while (x)\n{\n}\n"
              "if (x)\n{\n// Variable definitions\nint y;\n\n}\n"
              "}\n"
              "void v()\n{\n}\n");
}

// Both uses of y in A bind to the local, so the global y is left without a reference and is the
// one reported, at l.1 c.2. The unused z gets no warning because it belongs to the nested block.
TEST(Statements, LocalsHideGlobalsAndOnlyTheFunctionsOwnScopeIsReported) {
    Compiled program("int y;\nvoid A() { int y; y = 3; if (y) { int z; } }\n");
    // The warning comes from linking; parsing alone does not report unused variables.
    program.link({"A"});
    EXPECT_EQ(program.messages(), "t.orv(l.1 c.2): warning: Unreferenced variable \"y\"\n");
}

TEST(Statements, ListingOfAProgram) {
    Compiled program(
        "#cvt base: 64\n"
        "int counter;\n"
        "const fixed half = 0.5;\n"
        "int twice(int n);\n"
        "int twice(int n) { return n + n; }\n"
        "void A() {\n"
        "  int i = 3;\n"
        "  while (i > 0) { i = i - 1; }\n"
        "  if (counter == 0) counter = twice(i); else return;\n"
        "}\n");
    ASSERT_EQ(program.messages(), "");
    // The program is not linked, so the unused base and half are still listed. Variables,
    // declarations and definitions are grouped: twice appears both as a declaration and, after A,
    // as a definition, where its parameter n is listed among the variables. "int i = 3" is split
    // into a definition and an assignment. The cvt entry becomes a uint constant with the value 0,
    // not its 64.
    EXPECT_EQ(program.listing(),
              "// Variable definitions\n"
              "const uint base = 0u;\n"
              "int counter;\n"
              "const fixed half = 0.5p;\n"
              "\n"
              "// Function declarations\n"
              "int twice(int n);\n"
              "\n"
              "void A()\n"
              "{\n"
              "// Variable definitions\n"
              "int i;\n"
              "\n"
              "(i = 3);\n"
              "while ((i > 0))\n"
              "{\n"
              "(i = (i - 1));\n"
              "}\n"
              "if ((counter == 0))\n"
              "{\n"
              "(counter = twice(i));\n"
              "}\n"
              "else\n"
              "{\n"
              "return ;\n"
              "}\n"
              "}\n"
              "int twice(int n)\n"
              "{\n"
              "// Variable definitions\n"
              "int n;\n"
              "\n"
              "return (n + n);\n"
              "}\n");
}

// A const local initialised from the variable g is kept as an invalid element that quotes its
// source. The name c is still declared, so the assignment after it prints normally.
TEST(Statements, InvalidElementsAndTheBaseClassInTheListing) {
    Compiled program("int g;\nvoid A() { const int c = g; g = c; }\n");
    // Naming A keeps it from being dropped as unreachable, so its body can still be fetched below.
    program.link({"A"});
    std::ostringstream out;
    program.function("A")->body()->print(out);
    EXPECT_EQ(out.str(), "{\n// Variable definitions\n<invalid statement \"const int c = g;\">\n\n(g = c);\n}");
    // Empties the stream, so that the last check sees the base class's text alone.
    out.str("");
    Statement(nullptr, Position{}).print(out);
    EXPECT_EQ(out.str(), "<Undefined statement>");
}

}  // namespace
