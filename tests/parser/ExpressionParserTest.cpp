/*
 * Checks which tree the expression parser builds from a text, where the parser stops and what it
 * reports. Most tests pass text to a World, then compare the tree, printed with brackets around
 * its binary operations, and the captured messages. Reading the messages empties them, and
 * source() is that of the latest parse, so the order of these calls matters. The last tests go
 * beyond well-formed input: nesting near and far past the depth limit, and pseudo-random token
 * sequences parsed until the source ends.
 */
#include "parser/ExpressionParser.h"

#include <gtest/gtest.h>

#include "ExpressionTestSupport.h"
#include "lang/BinaryExpression.h"
#include "lang/ConstantExpression.h"

namespace {

using test::printed;
using test::World;

// No variable or function is declared in the scope, so these cases also pin that parsing alone
// does not report unknown names; that is left to checkType.
TEST(ExpressionGrammar, Grouping) {
    // Binary operators group to the left and assignment to the right. "||" and "&&" share one
    // level, so "a || b && c" groups from the left, unlike in C++. Redundant parentheses leave no
    // trace in the tree, and a fixed constant prints with a "p".
    const std::pair<const char*, const char*> cases[] = {
        {"7 / 2 * 3", "((7 / 2) * 3)"},
        {"1 - 2 - 3", "((1 - 2) - 3)"},
        {"a = b = 3", "(a = (b = 3))"},
        {"a || b && c", "((a || b) && c)"},
        {"a < b < c", "((a < b) < c)"},
        {"-x * y", "(-x * y)"},
        {"!a == b", "(!a == b)"},
        {"a = b + 1", "(a = (b + 1))"},
        {"a + b * c - d / e", "((a + (b * c)) - (d / e))"},
        {"a == b || c != d && e >= f", "(((a == b) || (c != d)) && (e >= f))"},
        {"x > 1 + 2 <= y", "((x > (1 + 2)) <= y)"},
        {"(a + b) * c", "((a + b) * c)"},
        {"((a))", "a"},
        {"- - x", "--x"},
        {"!!true", "!!true"},
        {"int(2.5)", "int(2.5p)"},
        {"foo(1, 2)", "foo(1, 2)"},
        {"f(x, 2u)", "f(x, 2u)"},
        {"g()", "g()"},
        {"fixed(x)", "fixed(x)"},
        {"foo", "foo"},
        {"h(a = 1, (b), -c)", "h((a = 1), b, -c)"},
        {"-5", "-5"},
        {"_x1", "_x1"},
    };
    for (const auto& [text, tree] : cases) {
        World w;
        EXPECT_EQ(printed(w.parse(text)), tree) << text;
        EXPECT_EQ(w.messages(), "") << text;
    }
}

TEST(ExpressionGrammar, ParseStopsBeforeTheFirstForeignToken) {
    World w;
    EXPECT_EQ(printed(w.parse("a + b ; c")), "(a + b)");
    // Must be read before the next parse, because source() then refers to the new text. Getting
    // ";" here shows that the parser looked at the token without consuming it.
    EXPECT_EQ(w.source().nextToken(), ";");
    EXPECT_EQ(printed(w.parse("a + b) c")), "(a + b)");
    EXPECT_EQ(w.source().nextToken(), ")");
    EXPECT_EQ(w.messages(), "");
}

TEST(ExpressionGrammar, Positions) {
    // Columns are one past the 1-based column of a token's first character.
    World w;
    // The tree is ((a + (b * c)) - d), so the root is the subtraction and its left operand the
    // addition.
    Ref<Expression> e = w.parse("a + b * c - d");
    auto sum = e.as<BinaryExpression>();
    ASSERT_TRUE(sum);
    // "+" is in column 3, giving 4. The root gets this too, although its own "-" in column 11
    // would give 12.
    EXPECT_EQ(sum->position().column, 4);  // the chain's first operator "+"
    auto inner = sum->left().as<BinaryExpression>();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->position().column, 4);
    EXPECT_EQ(inner->right()->position().column, 8);  // the "*" of its own chain
    EXPECT_EQ(inner->right().as<BinaryExpression>()->left()->position().column, 6);
    // Also when the first operand is a number, which the parser does not
    // look past before it meets the operator.
    EXPECT_EQ(w.parse("1 * x")->position().column, 4);
    EXPECT_EQ(w.parse("2.0 = x")->position().column, 6);
    Ref<Expression> n = w.parse("\n  -f(x)");
    EXPECT_EQ(n->position().line, 2);
    EXPECT_EQ(n->position().column, 4);
    EXPECT_EQ(printed(n), "-f(x)");
}

TEST(ExpressionGrammar, ConstantsAndTheirErrors) {
    World w;
    auto c = w.parse("0xffffffffu").as<ConstantExpression>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type(), Type::UInt);
    // The value is returned signed: all 32 bits set read as -1, while printing uses the UInt type
    // and gives 4294967295.
    EXPECT_EQ(c->constantValue(), -1);
    EXPECT_EQ(printed(c), "4294967295u");
    EXPECT_EQ(w.messages(), "");

    // The message stands at the token after the number; the constant is built anyway.
    c = w.parse("1.5u + 1").as<BinaryExpression>()->left().as<ConstantExpression>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type(), Type::Fixed);
    // Fixed values count in 64ths. The "u" ends the reading before the fraction is added, so the
    // integer part 1 gives 64 instead of the 96 of 1.5.
    EXPECT_EQ(c->constantValue(), 64);
    EXPECT_EQ(w.messages(),
              "t.orv(l.1 c.6): error: Syntax error: \"u\" after constant: fixed numbers are always signed.\n");
    EXPECT_EQ(printed(w.parse("true")), "true");
    EXPECT_EQ(printed(w.parse("false")), "false");
    EXPECT_EQ(printed(w.parse("16p")), "16p");
}

TEST(ExpressionGrammar, SyntaxErrors) {
    struct Case {
        const char* text;
        const char* tree;
        const char* messages;
    };
    // A message "at the next token" right after a token was taken stands at
    // the reading point, just past that token, unless the parser had already
    // looked further ahead.
    const Case cases[] = {
        {";", "????", "t.orv(l.1 c.2): error: Syntax error: expression expected instead of \";\".\n"},
        {") x", "????", "t.orv(l.1 c.2): error: Syntax error: expression expected instead of \")\".\n"},
        {"(a b", "a", "t.orv(l.1 c.5): error: Syntax error: \")\" expected instead of \"b\".\n"},
        {"- ;", "????",
         "t.orv(l.1 c.4): error: Syntax error: expression expected instead of \";\" after \"-\".\n"
         "t.orv(l.1 c.4): error: Syntax error: expression expected instead of \";\".\n"},
        {"!)", "????",
         "t.orv(l.1 c.3): error: Syntax error: expression expected instead of \")\" after \"!\".\n"
         "t.orv(l.1 c.3): error: Syntax error: expression expected instead of \")\".\n"},
        {"int(x;", "int(x)", "t.orv(l.1 c.7): error: Syntax Error: \")\" expected after type cast expression.\n"},
        {"fixed()", "????",
         "t.orv(l.1 c.8): error: Syntax error: expression expected instead of \")\".\n"
         "t.orv(l.1 c.8): error: Syntax Error: \")\" expected after type cast expression.\n"
         "t.orv(l.1 c.8): error: Syntax error: expression expected instead of \"\".\n"},
        {"a + ;", "a", "t.orv(l.1 c.6): error: Missing right element in binary expression; found \";\" instead.\n"},
        {"a = ;", "a", "t.orv(l.1 c.6): error: Missing right element in binary expression; found \";\" instead.\n"},
        {"a * b < ) ", "(a * b)",
         "t.orv(l.1 c.10): error: Missing right element in binary expression; found \")\" instead.\n"},
        // A missing argument: the expression level reports and takes the
        // token, the list reports again.
        {"f(1, ) ;", "f(1)",
         "t.orv(l.1 c.7): error: Syntax error: expression expected instead of \")\".\n"
         "t.orv(l.1 c.7): error: Syntax error: expression expected instead of \",\".\n"},
        {"f(;", "f()",
         "t.orv(l.1 c.4): error: Syntax error: expression expected instead of \";\".\n"
         "t.orv(l.1 c.4): error: Syntax error: expression expected instead of \";\".\n"},
        {"f(a b)", "f(a)", "t.orv(l.1 c.7): error: Syntax error: \",\" or \")\" expected instead of \"b\".\n"},
    };
    for (const Case& c : cases) {
        World w;
        EXPECT_EQ(printed(w.parse(c.text)), c.tree) << c.text;
        EXPECT_EQ(w.messages(), c.messages) << c.text;
    }
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// 900 stays under the limit of 1000 for parentheses, unary operators and operator chains alike.
TEST(ExpressionGrammar, NestingWithinTheLimitParses) {
    World w;
    Ref<Expression> e = w.parse(repeated("(", 900) + "x" + repeated(")", 900));
    EXPECT_EQ(printed(e), "x");
    e = w.parse(repeated("-", 900) + "x");
    // The operand x has height 1 and each of the 900 minus signs adds one level.
    EXPECT_EQ(e->height(), 901);
    e = w.parse("x" + repeated(" + 1", 900));
    // A chain grows through its left operands, so a flat-looking sum is as tall as nested unary
    // operators.
    EXPECT_EQ(e->height(), 901);
    EXPECT_EQ(w.messages(), "");
}

// Far past the limit: one message, the rest of the expression skipped up to
// the ";", and a placeholder that later checks do not report again.
TEST(ExpressionGrammar, DeepNestingIsRefusedOnce) {
    // Each text deepens by another route: parentheses, the two unary operators, a left-growing
    // chain, right-nested assignments, call arguments, casts, and finally parentheses mixed with
    // additions.
    const std::string texts[] = {
        repeated("(", 50000) + "x" + repeated(")", 50000),
        repeated("-", 50000) + "x",
        repeated("!", 50000) + "x",
        "x" + repeated(" + 1", 50000),
        repeated("a = ", 50000) + "1",
        repeated("f(", 50000) + repeated(")", 50000),
        repeated("int(", 50000) + "x" + repeated(")", 50000),
        repeated("(1 + ", 2000) + "x" + repeated(")", 2000),
    };
    for (const std::string& text : texts) {
        World w;
        // The appended ";" gives the skipping a place to stop.
        Ref<Expression> e = w.parse(text + "; y");
        ASSERT_TRUE(e) << text.substr(0, 20);
        // The check runs before the messages are read, so an extra report from it would break the
        // single-message test below.
        EXPECT_EQ(e->checkType(w.scope), Type::Unknown);
        std::string messages = w.messages();
        EXPECT_NE(messages.find("error: Syntax error: expression nested more than 1000 levels deep.\n"),
                  std::string::npos)
            << text.substr(0, 20);
        // The first line break being the last character means exactly one message. Empty text
        // would pass as well, since size() - 1 wraps to npos, so the search above is needed too.
        EXPECT_EQ(messages.find('\n'), messages.size() - 1) << messages.substr(0, 300);
        EXPECT_EQ(w.source().nextToken(), ";") << text.substr(0, 20);
    }
}

}  // namespace

namespace {

// Token soup: whatever the parser is given, each call takes at least one
// token, builds no node with a missing operand and checks without crashing.
TEST(ExpressionGrammar, EveryCallMakesProgress) {
    const char* const pieces[] = {"(", ")", "-", "!", "+", "*", "=", "==", "||", ",", ";", "x", "f", "int",
                                  "void", "1", "1.5u", "0x", "true", "{", ".", "#"};
    // A fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The upper half is used because the low bits of such a generator repeat after short
        // periods.
        return seed >> 16;
    };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        int count = 1 + static_cast<int>(next() % 25);
        for (int i = 0; i < count; ++i) {
            text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
            // The space keeps neighbours apart: two "=" pieces must not merge into "==".
            text += ' ';
        }
        test::TestScope scope;
        test::CapturingSource source(text);
        int calls = 0;
        while (!source.atEnd()) {
            // Bounds the loop: a call that consumed nothing would otherwise repeat forever. With
            // at least one token taken per call, count calls are enough to reach the end.
            ASSERT_LE(++calls, count) << text;
            // A new parser continues on the same source each time, so the reading position has to
            // survive in the source.
            Ref<Expression> e = ExpressionParser(source, scope).parseExpression();
            // Having no expression is a valid result for malformed input; a tree that is returned
            // must be complete.
            if (!e) continue;
            e->checkType(scope);
            EXPECT_EQ(printed(e).find("????"), std::string::npos) << text;
        }
    }
}

}  // namespace
