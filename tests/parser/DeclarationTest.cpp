/*
 * Feeds short programs to the parser and compares the text of the messages, the listing and the
 * state that declarations leave behind. A Compiled parses its source on construction, and
 * messages() hands over what was reported since it was last asked, so a test that reads it before
 * and after link() sees two separate batches. Linking names the glyph functions to start from; the
 * bodies they reach are checked, the rest is dropped with warnings, and storage and function
 * numbers are given out. Tests that look at those numbers must therefore link first, or assign
 * them directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ProgramTestSupport.h"
#include "parser/FunctionDeclaration.h"
#include "parser/LocalScope.h"
#include "parser/VariableDefinition.h"

namespace {

using test::Compiled;

// Kept without position, severity or newline, which the case using it adds. That case starts from
// a std::string because two C strings cannot be joined with +.
const char* const tooMany =
    "Error: executable statement found outside function body. Maybe you put in too many \"}\"s or assign a "
    "value to a non-constant global variable?";

// Source, then every message it draws while it is parsed.
void expectMessages(const std::pair<std::string, std::string>* begin, const std::pair<std::string, std::string>* end) {
    for (auto c = begin; c != end; ++c) {
        // A new program for each row, so no definition or message carries over from the row
        // before.
        Compiled program(c->first);
        // A failed row does not stop the loop, and the source is printed because the messages
        // alone do not tell which row it was.
        EXPECT_EQ(program.messages(), c->second) << c->first;
    }
}

// One prototype followed by its definition is accepted. A second prototype, a second definition or
// a prototype after the definition counts as already defined. The return type belongs to the
// parameter types: f(fixed) may return int beside a fixed f(int), but f(int) may not change its
// own.
TEST(Declarations, GlobalsAndFunctionsWithTheirMessages) {
    // The columns also pin down when an error is noticed. A declaration opening a line is reported
    // at column 2, but "int x = 3;" is ten characters long and fails at column 11, after its
    // semicolon. The nested B is reported at column 15, just past its closing brace. After a
    // syntax error the leftover tokens are refused one by one, so "x = 1; }" draws five messages.
    const std::pair<std::string, std::string> cases[] = {
        {"int x = 3;", std::string("t.orv(l.1 c.11): error: ") + tooMany + "\n"},
        {"const int x = 3;\nint y;\n", ""},
        {"int a;\nint a;\n",
         "t.orv(l.2 c.2): error: Error: a variable named \"a\" has already been defined.\n"
         "    (see t.orv(l.1 c.2))\n"},
        {"void v;", "t.orv(l.1 c.2): error: Error: no variable can have type \"void\".\n"},
        {"fixed f(int a);\nint f(int b) { }\n",
         "t.orv(l.2 c.2): error: Error: function \"f(int b)\" has already been declared with return type fixed, "
         "not int.\n"
         "    (see t.orv(l.1 c.2))\n"},
        {"fixed f(int a);\nfixed f(int b) { }\nint f(fixed b) { }\n", ""},
        {"void f(int a) { }\nvoid f(int b) { }\nvoid f(fixed c) { }\n",
         "t.orv(l.2 c.2): error: Error: function \"f(int b)\" has already been defined.\n"
         "    (see t.orv(l.1 c.2))\n"},
        {"void f() { }\nvoid f();\nvoid g(int);\nvoid g(int x);\n",
         "t.orv(l.2 c.2): error: Error: function \"f()\" has already been defined.\n"
         "    (see t.orv(l.1 c.2))\n"
         "t.orv(l.4 c.2): error: Error: function \"g(int x)\" has already been defined.\n"
         "    (see t.orv(l.3 c.2))\n"},
        {"void A() {\n  void B() { }\n}\n",
         "t.orv(l.2 c.15): error: Error: function definition found inside function body. Maybe you put in too "
         "few \"}\"s?\n"},
        {"inline int x;\ninline int f() { }\n", "t.orv(l.1 c.2): error: Variable cannot be declared \"inline\".\n"},
        {"const int x;\nint y;\n",
         "t.orv(l.1 c.13): error: Syntax error: variable with initial value expected after \"const\".\n"},
        {"const void f() { }", ""},
        {"int x = 1.5;",
         "t.orv(l.1 c.2): error: Error: variable of type \"int\" cannot be initialised to expression with type "
         "\"fixed\".\n"},
        // Nothing checks a global again, so a constant is settled as it is defined.
        {"int b;\nconst int c = b;\nconst int d = c;\n",
         "t.orv(l.2 c.2): error: Error: \"const\" variable should have a constant initial value.\n"},
        {"const 5;",
         "t.orv(l.1 c.8): error: Syntax error: type expected instead of \"5\".\n"
         "t.orv(l.1 c.9): error: Syntax error: statement expected instead of \"5\".\n"
         "t.orv(l.1 c.9): error: Syntax error: statement expected instead of \";\".\n"},
        {"int x + 1;",
         "t.orv(l.1 c.8): error: Syntax error: \";\", \"=\" or \"(\" expected in variable definition or function "
         "definition; found \"+\" instead.\n"
         "t.orv(l.1 c.8): error: Syntax error: statement expected instead of \"+\".\n"
         "t.orv(l.1 c.11): error: Syntax error: statement expected instead of \"1\".\n"
         "t.orv(l.1 c.11): error: Syntax error: statement expected instead of \";\".\n"},
        {"x = 1; }",
         "t.orv(l.1 c.3): error: Syntax error: statement expected instead of \"x\".\n"
         "t.orv(l.1 c.4): error: Syntax error: statement expected instead of \"=\".\n"
         "t.orv(l.1 c.7): error: Syntax error: statement expected instead of \"1\".\n"
         "t.orv(l.1 c.7): error: Syntax error: statement expected instead of \";\".\n"
         "t.orv(l.1 c.9): error: Syntax error: statement expected instead of \"}\".\n"},
    };
    expectMessages(std::begin(cases), std::end(cases));
}

TEST(Declarations, ParameterListsAndTheirRecovery) {
    // After a bad parameter, parsing resumes so that the body is still accepted: f(5) and f(int a
    // b c) draw one message each. A parameter is reported where the list starts, so both of the
    // parameters named a are at column 9. The end of the text shows up as an empty token in the
    // messages.
    const std::pair<std::string, std::string> cases[] = {
        {"void f(int, fixed x) { }\nvoid g() { }\nvoid h(bool b, uint) { }\n", ""},
        {"void f(int a, fixed a) { }",
         "t.orv(l.1 c.9): error: Error: a variable named \"a\" has already been defined.\n"
         "    (see t.orv(l.1 c.9))\n"},
        {"void f(void x) { }", "t.orv(l.1 c.9): error: Error: no variable can have type \"void\".\n"},
        {"void f(5) { }", "t.orv(l.1 c.10): error: Syntax error: formal parameter type expected, \"5\" found instead.\n"},
        {"void f(int 5, x) { }",
         "t.orv(l.1 c.14): error: Syntax error: formal parameter identifier expected, \"5\" found instead.\n"
         "t.orv(l.1 c.14): error: Syntax error: \")\" expected instead of \",\".\n"},
        {"void f(int a b c) { }",
         "t.orv(l.1 c.16): error: Syntax error: \",\" or \")\" expected; \"b\" found instead.\n"},
        {"void f(int a", "t.orv(l.1 c.13): error: Syntax error: \",\" or \")\" expected; \"\" found instead.\n"
                         "t.orv(l.1 c.13): error: Syntax error: \"{\" expected; \"\" found instead.\n"},
        {"void f(int a) x", "t.orv(l.1 c.16): error: Syntax error: \"{\" expected; \"x\" found instead.\n"
                            "t.orv(l.1 c.16): error: Syntax error: statement expected instead of \"x\".\n"},
    };
    expectMessages(std::begin(cases), std::end(cases));

    Compiled program("int f(int, fixed x);\nvoid g(bool b, uint) { }\n");
    ASSERT_EQ(program.messages(), "");
    // The prototype f stays a prototype in the listing. The named parameter b is listed again as a
    // variable of g's body, while the unnamed uint has no variable to show.
    EXPECT_EQ(program.listing(),
              "// Function declarations\n"
              "int f(int, fixed x);\n"
              "\n"
              "void g(bool b, uint)\n"
              "{\n"
              "// Variable definitions\n"
              "bool b;\n"
              "\n"
              "}\n");
    // Names do not tell overloads apart; types do.
    Ref<FunctionDeclaration> g = program.program->findFunctionDefinition("g", {Type::Bool, Type::UInt});
    ASSERT_TRUE(g);
    // An unnamed parameter keeps its place in the list, with an empty name.
    EXPECT_EQ(g->parameters()[1].name, util::String());
    // Lookup by types is exact: an int does not stand in for a uint.
    EXPECT_FALSE(program.program->findFunctionDefinition("g", {Type::Bool, Type::Int}));
}

TEST(Declarations, NameListsSortByteWiseAndKeepTheOrderOfEqualNames) {
    Compiled program("void b() { }\nvoid B() { }\nvoid ab() { }\nvoid a() { }\nvoid _() { }\n");
    // By byte value B (0x42) comes before _ (0x5F), which comes before a (0x61); a name that is
    // the beginning of another, as a is of ab, comes first.
    EXPECT_EQ(program.listing(),
              "void B()\n{\n}\nvoid _()\n{\n}\nvoid a()\n{\n}\nvoid ab()\n{\n}\nvoid b()\n{\n}\n");

    // An argument whose check failed matches every overload: the first one
    // defined wins, whatever order their types would sort in.
    for (bool fixedFirst : {true, false}) {
        std::string fixedF = "fixed f(fixed a) { return a; }\n", intF = "int f(int a) { return a; }\n";
        Compiled calls((fixedFirst ? fixedF + intF : intF + fixedF) + "void A() { int r = f(z); }\n");
        std::string expected = "t.orv(l.3 c.23): error: Error: undeclared variable name \"z\".\n";
        // The second message shows which overload was taken: with the fixed one first, its result
        // cannot initialise the int r. With the int one first, the undeclared z is the sole
        // complaint.
        if (fixedFirst)
            expected += "t.orv(l.3 c.13): error: Error: variable of type \"int\" cannot be initialised to "
                        "expression with type \"fixed\".\n";
        EXPECT_EQ(calls.messages(), expected) << fixedFirst;
    }
}

TEST(Declarations, BuiltinsAreDefinitionsAtTheInternalPosition) {
    // Compiled::with<Program> brings in the built-ins, which the plain Compiled of the other tests
    // does without; otherwise they would fill the listings and counts expected there.
    Compiled redefined = Compiled::with<Program>("void setRoundGrid() { }\nvoid A() { setRoundGrid(); }\n");
    EXPECT_EQ(redefined.messages(),
              "t.orv(l.1 c.2): error: Error: function \"setRoundGrid()\" has already been defined.\n"
              "    (see internal(l.0 c.0))\n");

    // Found for calls, never reported or dropped, and listed like prototypes.
    Compiled used = Compiled::with<Program>("void A() { setRoundGrid(); }\n");
    used.link({"A"});
    EXPECT_EQ(used.messages(), "");
    // One less for A, the single function defined by the source.
    std::size_t builtins = used.program->functionDefinitions().size() - 1;
    EXPECT_EQ(builtins, 111u);
    std::string listing = used.listing();
    EXPECT_NE(listing.find("void A()\n{\nsetRoundGrid();\n}\n"), std::string::npos);
    EXPECT_NE(listing.find("\nvoid setRoundGrid();\n"), std::string::npos);
    // A built-in takes one line and A takes four: its heading, two braces and the call.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), static_cast<long>(builtins + 4));
}

TEST(Declarations, ControlValueLabelsAreUintConstants) {
    // A label stands for the index of the value after it: ten is 0 and twenty is 1. With no value
    // after it, end is 2, the number of values.
    Compiled program("#cvt ten: 0 twenty: 20 end:\nint twenty;\nconst uint e = end;\n");
    EXPECT_EQ(program.messages(),
              "t.orv(l.2 c.2): error: Error: a variable named \"twenty\" has already been defined.\n"
              "    (see t.orv(l.1 c.2))\n");
    // The rejected int leaves the label twenty in place. The listing shows the initial value of e
    // as it was written, not its result.
    EXPECT_EQ(program.listing(),
              "// Variable definitions\n"
              "const uint e = end;\n"
              "const uint end = 2u;\n"
              "const uint ten = 0u;\n"
              "const uint twenty = 1u;\n"
              "\n");
    // The value is worked out through the label, though the listing still names it.
    EXPECT_EQ(program.program->findVariable("e")->constantValue(), 2);
}

TEST(Declarations, ReachabilityAndTheWarningsOfDropping) {
    // helper is reached from A but never reads its second parameter. Nothing calls orphan, B or
    // typeError, so each is dropped for want of a caller, whatever its body holds.
    Compiled program(
        "int g;\n"
        "int unusedGlobal;\n"
        "int undefinedLater();\n"
        "void orphan() { undefinedLater(); }\n"
        "void B(int p) { }\n"
        "void helper(int used, int unused) { g = used; if (g) { int inner; } while (g) int loop; }\n"
        "void A() { helper(1, 2); }\n"
        "void typeError() { g = 1.5; }\n");
    // Errors found as statements are built come at once, reachable or not.
    EXPECT_EQ(program.messages(),
              "t.orv(l.8 c.23): error: Error: incompatiable types: left of \"=\" has \"int\" type, right has "
              "\"fixed\".\n");
    // The warnings below follow name order, with that for the parameter "unused" at the place of
    // its function helper, between B and orphan. The variables inner and loop, declared in nested
    // statements, draw none.
    program.link({"A"});
    // The body of orphan is never checked: its undefined call stays unreported.
    EXPECT_EQ(program.messages(),
              "t.orv(l.2 c.2): warning: Unreferenced variable \"unusedGlobal\"\n"
              "t.orv(l.5 c.2): warning: Unreferenced function \"B(int p)\"\n"
              "t.orv(l.6 c.14): warning: Unreferenced variable \"unused\"\n"
              "t.orv(l.4 c.2): warning: Unreferenced function \"orphan()\"\n"
              "t.orv(l.8 c.2): warning: Unreferenced function \"typeError()\"\n");
    EXPECT_TRUE(program.function("A")->isGlyphProgram());
    // The unused parameter is still part of the signature by which helper is found.
    EXPECT_TRUE(program.program->findFunctionDefinition("helper", {Type::Int, Type::Int}));
    EXPECT_FALSE(program.function("orphan"));
    EXPECT_FALSE(program.program->findVariable("unusedGlobal"));
}

TEST(Declarations, ReachableBodiesFindFunctionsDefinedAfterTheirPrototype) {
    // When A and C are parsed, both calls can be matched to prototypes alone. Whether a definition
    // exists is settled at the link, which is why no message comes before it.
    Compiled program(
        "int later();\nint never();\n"
        "void A() { later(); }\nvoid C() { never(); }\n"
        "int later() { return 1; }\n");
    EXPECT_EQ(program.messages(), "");
    program.link({"A", "C"});
    // The error stands at the call in C, not at the prototype.
    EXPECT_EQ(program.messages(), "t.orv(l.4 c.13): error: Error: undefined function \"never()\".\n");
    Ref<Function> later = program.function("later");
    EXPECT_TRUE(later->isCalled());
    // Numbers go to functions that are called. A is entered as a glyph program and called by
    // nobody, so it keeps -1.
    EXPECT_EQ(later->functionNumber(), 0);
    EXPECT_EQ(program.function("A")->functionNumber(), -1);
}

TEST(Declarations, AConstantInABodyIsCheckedWhenTheBodyIsReached) {
    // Unlike a global constant, which is refused while parsing, these two wait for the link. B is
    // not reached, so its equally bad d goes unmentioned and B is just reported as unreferenced.
    Compiled program("int g;\nvoid A() { const int c = g; }\nvoid B() { const int d = g; }\n");
    EXPECT_EQ(program.messages(), "");
    program.link({"A"});
    EXPECT_EQ(program.messages(),
              "t.orv(l.2 c.13): error: Error: \"const\" variable should have a constant initial value.\n"
              "t.orv(l.2 c.13): warning: Unreferenced variable \"c\"\n"
              "t.orv(l.3 c.2): warning: Unreferenced function \"B()\"\n");
}

TEST(Declarations, StorageGoesToGlobalsInNameOrderThenToEachFunction) {
    Compiled program(
        "int b;\nconst int k = 1;\nint a;\n"
        "void g(int y, int x) { a = x + y + b; { int inner; inner = 1; } }\n"
        "void A() { int local; local = 1; g(local, k); }\n");
    program.link({"A"});
    EXPECT_EQ(program.messages(), "");
    auto index = [&](const Ref<Function>& f, const char* name) {
        // Looks in the outermost scope of the body, so a variable of a nested block has to be
        // found through that block.
        return f->body()->localScope()->findVariableHere(name)->storageIndex();
    };
    EXPECT_EQ(program.program->findVariable("a")->storageIndex(), 0);
    EXPECT_EQ(program.program->findVariable("b")->storageIndex(), 1);
    // A constant takes no storage, so the numbering runs on from b to the locals of A.
    EXPECT_EQ(program.program->findVariable("k")->storageIndex(), -1);
    // Locals continue after the globals 0 and 1, and g's variables after those of A. As A calls g,
    // separate indices keep the callee from overwriting the caller's local.
    EXPECT_EQ(index(program.function("A"), "local"), 2);
    Ref<Function> g = program.program->findFunctionDefinition("g", {Type::Int, Type::Int}).as<Function>();
    // Parameters are variables of the body's scope, so they too go in name order.
    EXPECT_EQ(index(g, "x"), 3);
    EXPECT_EQ(index(g, "y"), 4);
    auto inner = g->body()->localScope()->statements()[1].as<Block>();
    // Stops the test before inner is used if g's second statement is not a block.
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->localScope()->findVariableHere("inner")->storageIndex(), 5);
}

// More variables than a signed 16-bit index counts: the indices keep
// counting, and reading one builds the wide index from bytes.
TEST(Declarations, StorageIndicesPastSixteenBits) {
    std::string text;
    for (int i = 0; i < 33000; ++i) {
        // Padding to five digits makes name order the same as number order. Unpadded, v10 would
        // sort before v2 and v32999 would not get the last index.
        std::string digits = std::to_string(i);
        text += "int v" + std::string(5 - digits.size(), '0') + digits + ";\n";
    }
    Compiled program(text);
    int counter = 0;
    // Called directly because link() would first drop these variables, none of which is used.
    program.program->assignStorage(counter);
    EXPECT_EQ(counter, 33000);
    Ref<VariableDefinition> last = program.program->findVariable("v32999");
    EXPECT_EQ(last->storageIndex(), 32999);
    CodeBlock block(false);
    last->generateRead(block);
    // Pushes 231, 128 and the word 16384. MUL works on 26.6 numbers and divides by 64, giving 128
    // * 16384 / 64 = 32768; ADD makes it 32999, and RS reads that storage index.
    EXPECT_EQ(test::hex(bytesOf(block.encode())), "B0 E7 B0 80 B8 40 00 63 60 43");
}

// Tens of thousands of globals and functions, defined against name order,
// and a call chain through all of them: parsing stays fast, and neither
// checking the chain nor releasing it nests as deep as the chain is long.
TEST(Declarations, LargeProgramsAndLongCallChains) {
    const int count = 20000;
    std::string text;
    // Defined from v20000 down to v1. f0 writes v1 and each later function the next one, so f19999
    // writes v20000 and no variable is left unreferenced.
    for (int i = count; i > 0; --i) text += "int v" + std::to_string(i) + ";\n";
    text += "void f0() { v1 = 1; }\n";
    for (int i = 1; i < count; ++i)
        text += "void f" + std::to_string(i) + "() { f" + std::to_string(i - 1) + "(); v" +
                std::to_string(i + 1) + " = 1; }\n";
    {
        Compiled program(text);
        EXPECT_EQ(program.messages(), "");
        EXPECT_EQ(program.program->variables().size(), std::size_t(count));
        // Naming the last function alone reaches all the others through the calls. The temporary
        // string lives until the whole statement ends, so the pointer stays valid during the link.
        program.link({("f" + std::to_string(count - 1)).c_str()});
        EXPECT_EQ(program.messages(), "");
        EXPECT_TRUE(program.function("f0")->isCalled());
    }
    // Unreached, the chain is dropped function by function.
    Compiled unreached(text);
    // With no glyph function to start from nothing is reached, so the globals go as well: the
    // functions writing them are dropped.
    unreached.link({});
    EXPECT_EQ(unreached.program->functionDefinitions().size(), 0u);
    EXPECT_EQ(unreached.program->variables().size(), 0u);
}

}  // namespace
