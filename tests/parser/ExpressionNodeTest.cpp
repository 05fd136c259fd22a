/*
 * Checks how expression nodes are typed, reported on, bound, evaluated, printed and turned into
 * instructions, mostly by running short source texts through tables of expected results. World
 * parses a text against hand-made declarations; the tests then call checkType first and
 * bindReferences or generate after it, because a variable knows its declaration only once it has
 * been checked. Expected listings rest on the storage indices the fixture hands out, and expected
 * errors on the messages being drained between cases. The printing tests build their nodes by hand
 * with a null scope, since they look at nothing but the text.
 */
#include <gtest/gtest.h>

#include "ExpressionTestSupport.h"
#include "lang/BinaryExpression.h"
#include "lang/CallExpression.h"
#include "lang/CastExpression.h"
#include "lang/ConstantExpression.h"
#include "lang/NotExpression.h"
#include "lang/VariableExpression.h"
#include "util/Flags.h"

namespace {

using test::printed;
using test::World;

// i int, u uint, f fixed, b bool (storage 0..3), k the constant int 7, and
// the functions v() void, n() int, g(int) int, h(fixed, uint) fixed.
class Nodes : public testing::Test {
protected:
    // The order of these calls matters: each variable takes the next storage index, so i, u, f and
    // b are 0, 1, 2 and 3 in the listings below, and tests also reach them as w.scope.variables[0]
    // to [3]. A new variable belongs after b, or those numbers shift.
    void SetUp() override {
        w.scope.variable("i", Type::Int);
        w.scope.variable("u", Type::UInt);
        w.scope.variable("f", Type::Fixed);
        w.scope.variable("b", Type::Bool);
        // A constant takes no storage index; its uses become the value itself, so "k" generates
        // PUSH 7 and no RS.
        w.scope.constant("k", Type::Int, makeRef<ConstantExpression>(&w.scope, Position{}, Type::Int, 7));
        v = w.scope.function("v", Type::Void, {});
        n = w.scope.function("n", Type::Int, {});
        g = w.scope.function("g", Type::Int, {Type::Int});
        h = w.scope.function("h", Type::Fixed, {Type::Fixed, Type::UInt});
    }
    // The flag is global and outlives the fixture, so a test that sets it would otherwise change
    // the listings of the tests run after it.
    void TearDown() override { util::optimiseFlag = false; }

    // The code of text, checked first, with or without its value.
    std::string code(const std::string& text, bool wantResult = true) {
        // An expression must pass without messages here, so a text with a type error fails at this
        // helper, whatever its listing.
        Ref<Expression> e = w.parse(text);
        e->checkType(w.scope);
        EXPECT_EQ(w.messages(), "") << text;
        CodeBlock block(false);
        e->generate(block, wantResult);
        // The depth the block has tracked must agree with the request: one value for a wanted
        // result, none for an unwanted one or for a void call. This guards the stack accounting,
        // which the listing alone would not show.
        EXPECT_EQ(block.depth(), wantResult && e->checkType(w.scope) != Type::Void ? 1 : 0) << text;
        return test::listing(block);
    }

    // gtest builds a new fixture for each test, so functions that a test adds to this scope, such
    // as "wide" or "later", are not seen by the others.
    World w;
    // Kept so that tests can read marks, the number of times markUsed reached each function.
    Ref<test::TestFunction> v, n, g, h;
};

TEST_F(Nodes, TypesOfValidExpressions) {
    // Mixing int and uint in arithmetic gives int, as does negating a uint, while comparisons and
    // logical operators give bool whatever their operands. A cast of a variable can still be
    // assigned to, and an assignment can stand as an argument with the type of its value.
    const std::pair<const char*, Type> cases[] = {
        {"i", Type::Int},       {"u + u", Type::UInt},       {"u - i", Type::Int},
        {"f * f / f", Type::Fixed}, {"i < i", Type::Bool},   {"b == b", Type::Bool},
        {"v() == v()", Type::Bool}, {"b || b && b", Type::Bool}, {"-u", Type::Int},
        {"-f", Type::Fixed},    {"!f", Type::Bool},          {"int(f)", Type::Int},
        {"bool(2)", Type::Bool}, {"i = k", Type::Int},       {"int(u) = 3", Type::Int},
        {"g(1)", Type::Int},    {"h(1.0, 2u)", Type::Fixed}, {"v()", Type::Void},
        {"h(f = 1.0, u)", Type::Fixed},
    };
    for (const auto& [text, type] : cases) {
        EXPECT_EQ(w.check(text), type) << text;
        // Reading the messages also clears them, so one case cannot leak its errors into the next.
        EXPECT_EQ(w.messages(), "") << text;
    }
}

// Both the type after an error and the exact report are fixed here. The reported column is one
// more than the 1-based place of the token: in "f + i" the operator is the third character and is
// reported at c.4.
TEST_F(Nodes, TypeErrors) {
    struct Case {
        const char* text;
        Type type;
        const char* messages;
    };
    // Failed arithmetic becomes Unknown, which keeps enclosing operators from reporting it again,
    // whereas a failed comparison or logical operator stays Bool. Where an operand and its parent
    // both report, the operand's message comes first, as in "-x".
    const Case cases[] = {
        // An unknown operand is not reported again by a binary operator...
        {"x + 1", Type::Unknown, "t.orv(l.1 c.2): error: Error: undeclared variable name \"x\".\n"},
        {"i = x", Type::Int, "t.orv(l.1 c.6): error: Error: undeclared variable name \"x\".\n"},
        {"x = 1", Type::Int, "t.orv(l.1 c.2): error: Error: undeclared variable name \"x\".\n"},
        // ...but "-" and "!" report it.
        {"-x", Type::Unknown,
         "t.orv(l.1 c.3): error: Error: undeclared variable name \"x\".\n"
         "t.orv(l.1 c.2): error: Error: type \"<Unknown type>\" cannot be negated, so \"-x\" is an invalid "
         "expression.\n"},
        {"-true", Type::Unknown,
         "t.orv(l.1 c.2): error: Error: type \"bool\" cannot be negated, so \"-true\" is an invalid expression.\n"},
        {"-v()", Type::Unknown,
         "t.orv(l.1 c.2): error: Error: type \"void\" cannot be negated, so \"-v()\" is an invalid expression.\n"},
        {"!v()", Type::Unknown, "t.orv(l.1 c.2): error: Error: invalid type for \"!\" expression \"void\".\n"},
        {"i * i", Type::Unknown,
         "t.orv(l.1 c.4): error: Error: operator \"*\" does not take a left side of type \"int\" and a right "
         "side of type \"int\".\n"},
        {"f + i", Type::Unknown,
         "t.orv(l.1 c.4): error: Error: operator \"+\" does not take a left side of type \"fixed\" and a right "
         "side of type \"int\".\n"},
        {"f == i", Type::Bool,
         "t.orv(l.1 c.4): error: Error: operator \"==\" does not take a left side of type \"fixed\" and a right "
         "side of type \"int\".\n"},
        {"i < u", Type::Bool,
         "t.orv(l.1 c.4): error: Error: left of \"<\" has type \"int\", right has type \"uint\". Try using a "
         "type cast to int or uint.\n"},
        {"b && i", Type::Bool,
         "t.orv(l.1 c.4): error: Error: operator \"&&\" does not take a left side of type \"bool\" and a right "
         "side of type \"int\".\n"},
        {"int(3) = 5", Type::Int, "t.orv(l.1 c.9): error: Error: left of \"=\" should be an l-value.\n"},
        {"k = 1.0", Type::Fixed, "t.orv(l.1 c.4): error: Error: left of \"=\" should be an l-value.\n"},
        {"v() = 1", Type::Void, "t.orv(l.1 c.6): error: Error: no variable can be assigned a \"void\" value.\n"},
        {"i = 1.5", Type::Fixed,
         "t.orv(l.1 c.4): error: Error: incompatiable types: left of \"=\" has \"int\" type, right has "
         "\"fixed\".\n"},
        {"void(i)", Type::Unknown, "t.orv(l.1 c.2): error: Error: no expression can be cast to type \"void\".\n"},
        {"int(v())", Type::Int,
         "t.orv(l.1 c.2): error: Error: expressions of type \"void\" cannot be cast to another type.\n"},
        {"void(v())", Type::Unknown,
         "t.orv(l.1 c.2): error: Error: expressions of type \"void\" cannot be cast to another type.\n"
         "t.orv(l.1 c.2): error: Error: no expression can be cast to type \"void\".\n"},
        {"foo(1, 2.5)", Type::Unknown, "t.orv(l.1 c.2): error: Error: undeclared function \"foo(int, fixed)\".\n"},
        {"g(u)", Type::Unknown, "t.orv(l.1 c.2): error: Error: undeclared function \"g(uint)\".\n"},
        // An argument whose check failed matches any parameter type.
        {"g(x)", Type::Int, "t.orv(l.1 c.4): error: Error: undeclared variable name \"x\".\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.check(c.text), c.type) << c.text;
        EXPECT_EQ(w.messages(), c.messages) << c.text;
    }
}

// A call keeps the types of its first few arguments in the node and those
// of a longer list apart: both sides of that line resolve and print alike.
TEST_F(Nodes, CallsOfManyArguments) {
    // Parentheses matter here: this is nine copies of Type::Int, where braces would ask for a list
    // of elements.
    w.scope.function("wide", Type::Int, std::vector<Type>(9, Type::Int));
    struct Case {
        const char* text;
        Type type;
        const char* messages;
    };
    // Lookup compares the argument count first and then every type. Eight arguments therefore fail
    // on the count, "9u" fails on its last type alone, and the undeclared x is Unknown, which the
    // comparison skips, so the call still resolves to int.
    const Case cases[] = {
        {"wide(1, 2, 3, 4, 5, 6, 7, 8, 9)", Type::Int, ""},
        {"wide(1, 2, 3, 4, 5, 6, 7, 8)", Type::Unknown,
         "t.orv(l.1 c.2): error: Error: undeclared function \"wide(int, int, int, int, int, int, int, int)\".\n"},
        {"wide(1, 2, 3, 4, 5, 6, 7, 8, 9u)", Type::Unknown,
         "t.orv(l.1 c.2): error: Error: undeclared function \"wide(int, int, int, int, int, int, int, int, "
         "uint)\".\n"},
        // An argument in error matches, wherever it stands.
        {"wide(1, 2, 3, 4, 5, 6, 7, 8, x)", Type::Int,
         "t.orv(l.1 c.31): error: Error: undeclared variable name \"x\".\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.check(c.text), c.type) << c.text;
        EXPECT_EQ(w.messages(), c.messages) << c.text;
    }
}

// Two checks of the same node must yield a single message; checking the arguments again would
// report x twice. The failed argument is Unknown and so still matches g(int), which is why no
// error about the call follows.
TEST_F(Nodes, CallArgumentsAreCheckedOnce) {
    Ref<Expression> call = w.parse("g(x + 1)");
    call->checkType(w.scope);
    call->checkType(w.scope);
    EXPECT_EQ(w.messages(), "t.orv(l.1 c.4): error: Error: undeclared variable name \"x\".\n");
}

// A prototype is enough for the type check, but the definition may come later in the source. The
// call therefore looks for it only in bindReferences, and function() stays empty until then.
TEST_F(Nodes, CallFindsTheDefinitionAfterAPrototype) {
    Ref<test::TestFunction> prototype = w.scope.prototype("later", Type::Bool, {Type::Fixed});
    auto call = w.parse("later(f)").as<CallExpression>();
    EXPECT_EQ(call->checkType(w.scope), Type::Bool);
    EXPECT_EQ(call->prototype().get(), prototype.get());
    EXPECT_TRUE(call->function().isEmpty());

    Ref<test::TestFunction> definition = w.scope.function("later", Type::Bool, {Type::Fixed});
    call->bindReferences();
    EXPECT_EQ(call->function().get(), definition.get());
    EXPECT_EQ(definition->marks, 1);
    // Being called marks a function as used without giving it a glyph index.
    EXPECT_FALSE(definition->glyphIndex() >= 0);
    EXPECT_TRUE(w.scope.variables[2]->isReferenced());  // f, as an argument
    EXPECT_EQ(w.messages(), "");
}

// A missing definition is no error at check time, since it could still follow; the report comes
// from binding. It can still name the position because World keeps the source of every parsed text
// alive.
TEST_F(Nodes, CallWithOnlyAPrototypeIsUndefinedWhenBound) {
    w.scope.prototype("missing", Type::Int, {Type::Int, Type::Fixed});
    Ref<Expression> e = w.parse("i = missing(1, f)");
    EXPECT_EQ(e->checkType(w.scope), Type::Int);
    EXPECT_EQ(w.messages(), "");
    e->bindReferences();
    EXPECT_EQ(w.messages(), "t.orv(l.1 c.6): error: Error: undefined function \"missing(int, fixed)\".\n");
}

TEST_F(Nodes, BindingMarksVariablesAndFunctions) {
    // Binding has to descend through assignment, sum, negation, call and cast to reach u, g and n.
    // The variable f and the function h do not occur, so they must stay unmarked.
    Ref<Expression> e = w.parse("i = -g(int(u)) + n()");
    e->checkType(w.scope);
    e->bindReferences();
    EXPECT_TRUE(w.scope.variables[0]->isReferenced());
    EXPECT_TRUE(w.scope.variables[1]->isReferenced());
    EXPECT_FALSE(w.scope.variables[2]->isReferenced());
    EXPECT_EQ(g->marks, 1);
    EXPECT_EQ(n->marks, 1);
    EXPECT_EQ(h->marks, 0);
}

TEST_F(Nodes, PredicatesAndConstantValues) {
    struct Case {
        const char* text;
        bool sideEffect, lvalue, constant;
        // The raw 32-bit value: a fixed number is held in 64ths, so 1.5 is 96, and a uint shows as
        // its signed bit pattern.
        std::int32_t value;
    };
    // Casts keep the raw value, so int(1.5) is 96 and bool(2) stays 2. Fixed multiplication scales
    // back: 96 * 128 / 64 = 192. Integer sums wrap: 7 + 2147483647 gives -2147483642. The side
    // effect answer concerns the outermost node, hence true for "g(1)" but false for "-g(1)".
    const Case cases[] = {
        {"i", false, true, false, 0},
        {"k", false, false, true, 7},
        {"int(i)", false, true, false, 0},
        {"int(1.5)", false, false, true, 96},
        {"fixed(96)", false, false, true, 96},
        {"uint(-1)", false, false, true, -1},
        {"bool(2)", false, false, true, 2},
        {"-k", false, false, true, -7},
        {"!k", false, false, true, 0},
        {"!0", false, false, true, 1},
        {"1.5 * 2.0", false, false, true, 192},
        {"(1.0 + 2.0) * f", false, false, false, 0},
        {"k + 2147483647", false, false, true, -2147483642},
        {"1.0 / 0.0", false, false, false, 0},  // no value: left to run time
        {"i = 3", true, false, false, 0},
        {"g(1)", true, false, false, 0},
        {"-g(1)", false, false, false, 0},
        {"true || false", false, false, true, 1},
    };
    for (const Case& c : cases) {
        Ref<Expression> e = w.parse(c.text);
        e->checkType(w.scope);
        EXPECT_EQ(e->hasSideEffect(), c.sideEffect) << c.text;
        EXPECT_EQ(e->isLValue(), c.lvalue) << c.text;
        EXPECT_EQ(e->isConstant(), c.constant) << c.text;
        // The value is asked for only where the node is constant; the 0 in the other rows is a
        // filler that is not compared.
        if (c.constant) {
            EXPECT_EQ(e->constantValue(), c.value) << c.text;
        }
    }
    EXPECT_EQ(w.messages(), "");
    // Before its check a variable knows no declaration: assignable, not constant.
    Ref<Expression> unchecked = w.parse("k");
    // Once checked, the same text answers the other way round, as the row for "k" above shows.
    EXPECT_TRUE(unchecked->isLValue());
    EXPECT_FALSE(unchecked->isConstant());
}

TEST(ConstantPrinting, ByType) {
    struct Case {
        Type type;
        std::int32_t value;
        const char* text;
    };
    // Fixed values print as the raw value over 64, so 16 gives 0.25p. The raw value is read as
    // unsigned, which turns -1 into 4294967295 / 64, about 6.71089e+07. Any nonzero bool prints as
    // true.
    const Case cases[] = {
        {Type::Bool, 1, "true"},        {Type::Bool, 2, "true"},    {Type::Bool, 0, "false"},
        {Type::Fixed, 96, "1.5p"},      {Type::Fixed, 16, "0.25p"}, {Type::Fixed, 128, "2p"},
        {Type::Fixed, 1, "0.015625p"},  {Type::Fixed, -1, "6.71089e+07p"},
        {Type::Int, -5, "-5"},          {Type::Int, 12, "12"},      {Type::UInt, -1, "4294967295u"},
        {Type::UInt, 0, "0u"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // With two digits 1/64 would come out as 0.016 instead of 0.015625.
        out.precision(2);  // the caller's stream settings do not matter
        out << ConstantExpression(nullptr, Position{}, c.type, c.value);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(EmptyOperands, PrintAsQuestionMarks) {
    auto x = makeRef<VariableExpression>(nullptr, Position{}, "x");
    EXPECT_EQ(printed(makeRef<BinaryExpression>(nullptr, Position{}, x, Ref<Expression>(), Operator::Add)),
              "(x + ????" ")");
    EXPECT_EQ(printed(makeRef<NotExpression>(nullptr, Position{}, Ref<Expression>())), "!????");
    EXPECT_EQ(printed(makeRef<CastExpression>(nullptr, Position{}, Type::Int, Ref<Expression>())), "int(????" ")");
    EXPECT_EQ(printed(makeRef<CallExpression>(nullptr, Position{}, "f",
                                              std::vector<Ref<Expression>>{x, Ref<Expression>()})),
              "f(x, ????" ")");
    // A bare Expression has no text of its own and prints its type, which starts as Unknown.
    EXPECT_EQ(printed(makeRef<Expression>(nullptr, Position{})), "<Unknown type>");
}

TEST_F(Nodes, GeneratedCode) {
    struct Case {
        const char* text;
        bool wantResult;
        const char* code;
    };
    // WS takes the value from the top and the index below it. An unwanted assignment can push the
    // index first; a wanted one duplicates the value, then uses SWAP to bring the index under the
    // copy. In "i = int(u = 1u)" index 0 waits at the bottom, the inner WS stores 1 in u, and the
    // outer WS stores the remaining copy in i.
    const Case cases[] = {
        {"5", true, "PUSH 5"},
        {"5", false, ""},
        {"i", true, "PUSH 0, RS"},
        {"i", false, ""},  // a read whose value is not wanted costs nothing
        {"k", true, "PUSH 7"},
        {"i = 3", false, "PUSH 0, PUSH 3, WS"},
        {"i = 3", true, "PUSH 3, DUP, PUSH 0, SWAP, WS"},
        {"int(u) = 3", false, "PUSH 1, PUSH 3, WS"},
        {"i = int(u = 1u)", false, "PUSH 0, PUSH 1, DUP, PUSH 1, SWAP, WS, WS"},
        {"int(f)", true, "PUSH 2, RS"},
        {"int(1.5)", true, "PUSH 96"},
        {"int(1.5)", false, ""},
        {"-i", true, "PUSH 0, RS, NEG"},
        {"-i", false, ""},
        {"-5", true, "PUSH -5"},
        {"!b", true, "PUSH 3, RS, NOT"},
        {"!0", true, "PUSH 1"},
        {"i + 1", true, "PUSH 0, RS, PUSH 1, ADD"},
        {"i + 1", false, "PUSH 0, RS, PUSH 1, ADD, POP"},
        {"f * 2.0", true, "PUSH 2, RS, PUSH 128, MUL"},
        {"f / f - 1.0", true, "PUSH 2, RS, PUSH 2, RS, DIV, PUSH 64, SUB"},
        {"i == 1 || b", true, "PUSH 0, RS, PUSH 1, EQ, PUSH 3, RS, OR"},
        {"i != 1 && u > 2u", true, "PUSH 0, RS, PUSH 1, NEQ, PUSH 1, RS, PUSH 2, GT, AND"},
        {"i >= i", true, "PUSH 0, RS, PUSH 0, RS, GTEQ"},
        {"i < i", true, "PUSH 0, RS, PUSH 0, RS, LT"},
        {"i <= i", true, "PUSH 0, RS, PUSH 0, RS, LTEQ"},
        {"(1.0 + 2.0) * f", true, "PUSH 192, PUSH 2, RS, MUL"},
        {"1.0 / 0.0", true, "PUSH 64, PUSH 0, DIV"},
        {"n()", true, "PUSH 99, CALL"},
        {"n()", false, "PUSH 99, CALL, POP"},
        {"v()", false, "PUSH 99, CALL"},
        {"g(i)", false, "PUSH 0, RS, PUSH 99, CALL, POP"},
        {"i = g(1)", true, "PUSH 1, PUSH 99, CALL, DUP, PUSH 0, SWAP, WS"},
    };
    for (const Case& c : cases) EXPECT_EQ(code(c.text, c.wantResult), c.code) << c.text;
}

TEST_F(Nodes, OptimisedOperandOrder) {
    util::optimiseFlag = true;
    // In "PUSH 128 2, RS, MUL" the 2 is on top, so RS replaces it with f and the 128 waits
    // beneath. Subtraction and "<" depend on operand order and are not swapped, so their constant
    // needs a push of its own after RS.
    const std::pair<const char*, const char*> cases[] = {
        // A constant right operand of a commutative operator comes first and
        // joins the block's first push.
        {"f * 2.0", "PUSH 128 2, RS, MUL"},
        {"i + 1", "PUSH 1 0, RS, ADD"},
        {"i == 1", "PUSH 1 0, RS, EQ"},
        {"b || true", "PUSH 1 3, RS, OR"},
        // Source order otherwise.
        {"2.0 * f", "PUSH 128 2, RS, MUL"},
        {"f - 1.0", "PUSH 2, RS, PUSH 64, SUB"},
        {"i < 1", "PUSH 0, RS, PUSH 1, LT"},
        {"1 + 2", "PUSH 3"},
    };
    for (const auto& [text, listing] : cases) EXPECT_EQ(code(text), listing) << text;
    // The push holds the target index of u, the constant 3 and the index of u to read. RS turns
    // the top into u's value, ADD leaves the sum above the target index, and WS stores it.
    EXPECT_EQ(code("u = u + 3u", false), "PUSH 1 3 1, RS, ADD, WS");
}

}  // namespace
