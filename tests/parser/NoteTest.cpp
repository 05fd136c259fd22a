// The notes that follow an error with what the user probably meant: the
// functions a call could have meant, and the form of a cast. Notes are
// counted as neither errors nor warnings.

#include <gtest/gtest.h>

#include <string>

#include "ProgramTestSupport.h"
#include "parser/Program.h"

namespace {

struct Case {
    const char* program;
    const char* messages;
};

void expectMessages(const Case& c) {
    test::Compiled compiled = test::Compiled::with<Program>(c.program);
    const std::string messages = compiled.messages();
    EXPECT_EQ(messages, c.messages) << c.program;
    int errors = 0;
    for (std::size_t at = messages.find(": error: "); at != std::string::npos; at = messages.find(": error: ", at + 1))
        ++errors;
    EXPECT_EQ(compiled.source->errorCount(), errors) << c.program;
    EXPECT_EQ(compiled.source->warningCount(), 0) << c.program;
}

}  // namespace

TEST(Notes, UndeclaredFunctionIsFollowedByItsCandidatesOrTheNearestName) {
    const Case cases[] = {
        {"void A() { movePoint(1u, 2); }",
         "t.orv(l.1 c.13): error: Error: undeclared function \"movePoint(uint, int)\".\n"
         "t.orv(l.1 c.13): note: the candidate is \"movePoint(uint, uint, uint)\".\n"},
        // User overloads with their parameter names; a prototype counts once
        // it has no definition of its own, and only once with one.
        {"int f(int a) { return a; }\nint f(fixed);\nint f(uint u);\nint f(uint u) { return 0; }\n"
         "void A() { f(true); }",
         "t.orv(l.5 c.13): error: Error: undeclared function \"f(bool)\".\n"
         "t.orv(l.5 c.13): note: the candidates are \"f(int a)\", \"f(uint u)\" and \"f(fixed)\".\n"},
        // No function of the name: the nearest one, a built-in's or the
        // program's, a difference of case before one of a letter.
        {"void A() { movPoint(1u, 2u, 3u); }",
         "t.orv(l.1 c.13): error: Error: undeclared function \"movPoint(uint, uint, uint)\".\n"
         "t.orv(l.1 c.13): note: no function is named \"movPoint\"; the nearest name is \"movePoint\".\n"},
        {"void Touch2() {}\nvoid A() { Touch(1u, 2u); }",
         "t.orv(l.2 c.13): error: Error: undeclared function \"Touch(uint, uint)\".\n"
         "t.orv(l.2 c.13): note: no function is named \"Touch\"; the nearest name is \"touch\".\n"},
        {"void stem(uint edge) {}\nvoid A() { stme(1u); }",
         "t.orv(l.2 c.13): error: Error: undeclared function \"stme(uint)\".\n"
         "t.orv(l.2 c.13): note: no function is named \"stme\"; the nearest name is \"stem\".\n"},
        // Nothing near: no guess.
        {"void A() { xyzzy(); }", "t.orv(l.1 c.13): error: Error: undeclared function \"xyzzy()\".\n"},
    };
    for (const Case& c : cases) expectMessages(c);
}

TEST(Notes, TypeNameInParenthesesBeforeAnOperandIsExplainedAsACast) {
    const Case cases[] = {
        {"void A() { fixed f; int i; i = (int)f; }",
         "t.orv(l.1 c.38): error: Syntax error: \";\" expected instead of \"f\".\n"
         "t.orv(l.1 c.34): error: Error: undeclared variable name \"int\".\n"
         "t.orv(l.1 c.34): note: casts are written \"int(x)\", not \"(int)x\".\n"},
        {"void A() { touch(1u, (uint) (2u)); }",
         "t.orv(l.1 c.30): error: Syntax error: \",\" or \")\" expected instead of \"(\".\n"
         "t.orv(l.1 c.31): error: Syntax error: \";\" expected instead of \"2u\".\n"
         "t.orv(l.1 c.24): error: Error: undeclared variable name \"uint\".\n"
         "t.orv(l.1 c.24): note: casts are written \"uint(x)\", not \"(uint)x\".\n"},
        // Read as a subtraction: the operand after the type name still
        // makes it a cast.
        {"void A() { fixed f; f = (fixed) -1.0; }",
         "t.orv(l.1 c.27): error: Error: undeclared variable name \"fixed\".\n"
         "t.orv(l.1 c.27): note: casts are written \"fixed(x)\", not \"(fixed)x\".\n"},
        // No operand follows, and void makes no cast: no note.
        {"void A() { int i; i = (int); }",
         "t.orv(l.1 c.25): error: Error: undeclared variable name \"int\".\n"},
        {"void A() { int i; i = (void)i; }",
         "t.orv(l.1 c.30): error: Syntax error: \";\" expected instead of \"i\".\n"
         "t.orv(l.1 c.25): error: Error: undeclared variable name \"void\".\n"},
    };
    for (const Case& c : cases) expectMessages(c);
}
