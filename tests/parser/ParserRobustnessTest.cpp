#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ProgramTestSupport.h"
#include "parser/StatementParser.h"
#include "source/TooManyErrorsException.h"

namespace {

using test::Compiled;

std::string repeated(const std::string& text, int count) {
    std::string result;
    result.reserve(text.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

std::string tooDeep(int line, int column) {
    return "t.orv(l." + std::to_string(line) + " c." + std::to_string(column) +
           "): error: Syntax error: statements nested more than 1000 levels deep.\n";
}

// Past the limit one message; the rest of the body is skipped with its
// braces balanced, and the next function is parsed as if nothing happened.
TEST(ParserRobustness, DeepNestingEndsWithOneMessage) {
    const int deep = 20000;
    const std::string sources[] = {
        repeated("{", deep) + "y = 1;" + repeated("}", deep),
        repeated("if (x) ", deep) + "y = 1;",
        repeated("if (x) y = 1; else ", deep) + "y = 2;",
        repeated("while (x) {", deep) + repeated("}", deep) + " y = 1;",
    };
    for (const std::string& body : sources) {
        Compiled program("int x; int y;\nvoid A() {\n" + body + "\n}\nvoid B() { }\n");
        std::string messages = program.messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << body.substr(0, 40);
        EXPECT_NE(messages.find("statements nested more than 1000 levels deep"), std::string::npos);
        EXPECT_TRUE(program.function("A")) << body.substr(0, 40);
        EXPECT_TRUE(program.function("B")) << body.substr(0, 40);
    }
}

TEST(ParserRobustness, NestingUpToTheLimitRunsThroughEveryPass) {
    // The block of A holds the first level; the assignment is the innermost.
    const int limit = StatementParser::maximumNesting;
    std::string expression = repeated("(", 900) + "x" + repeated(")", 900);
    for (bool optimise : {false, true}) {
        OptimiseScope flag(optimise);
        // Each "if" and each "{" inside a block is a level; the assignment is
        // the last one.
        std::string body = repeated("if (x) { { ", (limit - 1) / 2) + "y = " + expression + ";" +
                           repeated("} } ", (limit - 1) / 2);
        Compiled program("int x; int y;\nvoid A() {\n" + body + "\n}\n");
        ASSERT_EQ(program.messages(), "");
        program.link({"A"});
        EXPECT_EQ(program.messages(), "");
        EXPECT_FALSE(program.code("A", true).empty());
        EXPECT_GT(program.listing().size(), 4u * limit);
    }
    Compiled over("void A() {\n" + repeated("{", limit + 1) + repeated("}", limit + 1) + "\n}\n");
    EXPECT_EQ(over.messages(), tooDeep(2, limit + 2));
    Compiled at("void A() {\n" + repeated("{", limit) + repeated("}", limit) + "\n}\n");
    EXPECT_EQ(at.messages(), "");
}

// Garbage stops at the error limit, wherever it stands, long before the
// end of a long text.
TEST(ParserRobustness, GarbageReachesTheErrorLimit) {
    const std::string garbage[] = {
        repeated("@ ", 200000),
        "void A() { " + repeated("@ ", 200000),
        repeated("} ", 200000),
        repeated("int 5 ", 200000),
        repeated("const ", 200000),
        "void A() { " + repeated("return ", 200000),
    };
    for (const std::string& text : garbage) {
        test::CapturingSource source(text);
        Program program(source);
        EXPECT_THROW(program.parse(), TooManyErrorsException) << text.substr(0, 20);
        std::string messages = source.messages.str();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 200) << text.substr(0, 20);
    }
    // Recovery that skips to a token which never comes ends at the end of
    // the text, in one pass over it.
    const std::string skipped[] = {
        "void A() { " + repeated("if ( ", 200000),
        "void f(" + repeated("5 ", 200000),
        "void A() { x = 1 " + repeated("y ", 200000),
    };
    for (const std::string& text : skipped) {
        Compiled program(text);
        std::string messages = program.messages();
        EXPECT_LE(std::count(messages.begin(), messages.end(), '\n'), 4) << text.substr(0, 20);
        EXPECT_TRUE(program.source->atEnd());
    }
}

// Random runs of the language's own tokens: every parse ends, with or
// without reaching the error limit, and leaves a program that can be
// listed and released.
TEST(ParserRobustness, TokenSoupAlwaysEnds) {
    const char* const vocabulary[] = {
        "{", "}", "(", ")", ";", ",", "=", "+", "-", "!", "==", "&&", "if", "else", "while", "return",
        "int", "fixed", "void", "const", "inline", "x", "f", "1", "2.5", "#cvt a: 1\n", "\n",
    };
    const std::size_t words = sizeof vocabulary / sizeof vocabulary[0];
    std::uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            state = state * 1103515245u + 12345u;
            text += vocabulary[(state >> 16) % words];
            text += ' ';
        }
        test::CapturingSource source(text);
        Ref<Program> program = makeRef<Program>(source);
        source.attachProgram(program);
        try {
            program->parse();
        } catch (const TooManyErrorsException&) {
        }
        std::ostringstream listing;
        program->print(listing);
        source.attachProgram({});
    }
}

}  // namespace

namespace {

// Checking a body checks the bodies it calls; with every body as deep as
// the parser allows, a chain of such calls must still fit on the stack.
TEST(ParserRobustness, DeepBodiesCallingEachOther) {
    const int limit = StatementParser::maximumNesting;
    std::string expression = repeated("(", 900) + "x" + repeated(")", 900);
    std::string text = "int x;\nint f0() { return x; }\n";
    for (int i = 1; i <= 30; ++i) {
        text += "int f" + std::to_string(i) + "() {\n" + repeated("if (x) ", limit - 2) + "x = f" +
                std::to_string(i - 1) + "() + " + expression + ";\nreturn x; }\n";
    }
    Compiled program(text);
    ASSERT_EQ(program.messages(), "");
    program.link({"f30"});
    EXPECT_EQ(program.messages(), "");
    EXPECT_TRUE(program.function("f0")->isCalled());
}

}  // namespace
