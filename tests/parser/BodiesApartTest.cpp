// Glyph function bodies read apart, on several threads after the rest of
// the program, must give the program that reading them in place gives, and
// any body that draws a message must send the compile back to the reading
// in order.

#include "parser/BodiesApart.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramTestSupport.h"
#include "parser/FunctionCode.h"
#include "source/TooManyErrorsException.h"
#include "util/Parallel.h"

namespace {

// One compile of a program with early code, its glyph bodies read apart or
// in place.
class ParsedRun : public test::ParsedFile {
public:
    ParsedRun(const std::string& text, bool apart) : ParsedFile(text, {.early = true, .apart = apart}) {}

    bool mustReadInOrder() const { return program().mustReadInOrder(); }
    int errors() const { return source().errorCount(); }

    // Every function's name and number, its font program body, then every
    // glyph program, in definition order; a function without code as
    // {1, generated}.
    std::vector<std::string> code() const {
        const std::vector<Ref<FunctionDeclaration>> all = functions();
        std::vector<std::string> code;
        for (const Ref<FunctionDeclaration>& f : all)
            code.push_back(f->name().toStd() + " #" + std::to_string(f->functionNumber()));
        for (bool asGlyph : {false, true})
            for (const FunctionCode& generated : generateFunctionCode(all, asGlyph))
                code.push_back(generated.bytes ? test::hex(::bytesOf(generated.bytes))
                               : generated.generated ? "{}"
                                                     : "-");
        return code;
    }
};

class ThreadLimit {
public:
    explicit ThreadLimit(unsigned limit) : saved_(util::workThreadLimit) { util::workThreadLimit = limit; }
    ~ThreadLimit() { util::workThreadLimit = saved_; }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

private:
    unsigned saved_;
};

// Enough glyph functions that the bodies are spread over several threads
// (each thread takes at least 64), each body unlike its neighbours: calls
// of helpers with arguments, branches and loops, a result, an earlier glyph
// function called (which then needs its FDEF too), braces in comments, tabs
// and CR LF.
std::string fillers(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        const std::string name = "G" + n;
        switch (i % 6) {
        case 0: text += "void " + name + "() { touch(1u, " + n + "u); }\n"; break;
        case 1: text += "void " + name + "()\r\n{\r\n\thint(" + n + "u, 3u, 2);\r\n}\r\n"; break;
        case 2: text += "void " + name + "() { last = pick(" + n + "u, 2u); /* } */ }\n"; break;
        case 3: text += "int " + name + "() { if (last > " + n + "u) { return 1; } // }\n return 2; }\n"; break;
        case 4: text += "void " + name + "() { G" + std::to_string(i - 1) + "(); shiftPoint(1u, 2u, step); }\n"; break;
        default: text += "void " + name + "() { while (last < 3u) { last = last + 1u; } setRoundGrid(); }\n"; break;
        }
    }
    return text;
}

std::vector<std::string> glyphNames(const std::vector<std::string>& named, int fillerCount) {
    std::vector<std::string> names = named;
    for (int i = 0; i < fillerCount; ++i) names.push_back("G" + std::to_string(i));
    return names;
}

TEST(BodiesApart, GiveTheProgramOfTheReadingInOrder) {
    constexpr int count = 600;
    const std::string text = std::string(test::helperFunctions) +
                             "void laterDefined();\n"
                             "void Recursive();\n"
                             "#cvt ten: 10 twenty: 20\n" +
                             fillers(0, count / 2) +
                             // A local, which keeps the tree: read again in its place.
                             "void Locals() { uint p = 3u; touch(1u, p); }\n"
                             // Only a prototype so far: read again in its place.
                             "void CallsLater() { laterDefined(); touch(1u, 4u); }\n"
                             "void Called() { touch(1u, 5u); }\n"
                             "void CallsGlyph() { Called(); movePoint(1u, 3u, 4u); }\n"
                             // Its local's name is a global's only further on.
                             "void Shadows() { uint late = 2u; touch(1u, late); }\n"
                             "uint late;\n"
                             "void ReadsLate() { late = 3u; if (late > 1u) touch(1u, late); }\n"
                             "void Recursive() { if (getPPEM() < 9u) { Recursive(); } }\n"
                             "inline void Inline() { roundPoint(1u, 6u); }\n"
                             "void CallsInline() { Inline(); }\n"
                             // Read in its place, before the bodies it calls are read.
                             "void WithDirective() {\n#stack 64\n touch(1u, 7u); Called(); Inline(); G1(); }\n"
                             "void Empty() { }\n"
                             "void UsesLabel() { movePoint(1u, 2u, twenty); }\n" +
                             fillers(count / 2, count / 2) + "void laterDefined() { setRoundGrid(); }\n";
    const std::vector<std::string> glyphs =
        glyphNames({"Locals", "CallsLater", "Called", "CallsGlyph", "Shadows", "ReadsLate", "Recursive", "Inline",
                    "CallsInline", "WithDirective", "Empty", "UsesLabel"},
                   count);
    for (bool optimise : {false, true}) {
        SCOPED_TRACE(optimise ? "optimised" : "plain");
        OptimiseScope scope(optimise);
        ParsedRun inOrder(text, false);
        ASSERT_EQ(inOrder.messages(), "");
        ASSERT_FALSE(inOrder.mustReadInOrder());
        const bool holds = inOrder.link(glyphs);
        const std::vector<std::string> code = inOrder.code();
        for (unsigned threads : {6u, 1u}) {
            SCOPED_TRACE(threads);
            ThreadLimit limit(threads);
            ParsedRun apart(text, true);
            EXPECT_EQ(apart.messages(), "");
            EXPECT_FALSE(apart.mustReadInOrder());
            EXPECT_TRUE(apart.made("G0") && apart.made("G599") && apart.made("G4") && apart.made("Called"));
            EXPECT_FALSE(apart.made("Locals") || apart.made("CallsLater"));
            EXPECT_EQ(apart.link(glyphs), holds);
            EXPECT_EQ(apart.code(), code);
        }
    }
}

// So many bodies that their texts fill several of the blocks that keep
// them, and many of them stand astride the source's read blocks.
TEST(BodiesApart, ManyBodiesGiveTheProgramOfTheReadingInOrder) {
    std::string text = std::string(test::helperFunctions);
    std::vector<std::string> glyphs;
    for (int i = 0; i < 20000; ++i) {
        glyphs.push_back("H" + std::to_string(i));
        text += "void " + glyphs.back() + "() { /* glyph " + std::to_string(i) + " */ hint(" + std::to_string(i % 300) +
                "u, 2u, 1); touch(1u, " + std::to_string(i % 50) + "u); }\n";
    }
    ASSERT_GT(text.size(), std::size_t(1) << 20);
    ParsedRun inOrder(text, false);
    const bool holds = inOrder.link(glyphs);
    ThreadLimit limit(6);
    ParsedRun apart(text, true);
    EXPECT_EQ(apart.messages(), "");
    EXPECT_FALSE(apart.mustReadInOrder());
    EXPECT_TRUE(apart.made("H0") && apart.made("H19999"));
    EXPECT_EQ(apart.link(glyphs), holds);
    EXPECT_EQ(apart.code(), inOrder.code());
}

// Whatever a body says, reading apart says nothing of it and asks for the
// reading in order, which says it; what the reading in order says outside
// the bodies it says either way.
TEST(BodiesApart, ABodyWithAMessageAsksForTheReadingInOrder) {
    const std::string before = std::string(test::helperFunctions) + fillers(0, 300);
    const std::string after = fillers(300, 300);
    struct Case {
        const char* what;
        std::string text;
        bool inOrder;
    } cases[] = {
        {"a global declared after the body", before + "void A() { late = 1u; }\nuint late;\n" + after, true},
        {"a control value label named after the body",
         before + "void A() { movePoint(1u, 2u, ten); }\n#cvt ten: 10\n" + after, true},
        {"a function defined after the body", before + "void A() { later(); }\nvoid later() { }\n" + after, true},
        {"itself, without a prototype", before + "void A() { if (getPPEM() < 9u) A(); }\n" + after, true},
        {"a warning", before + "int x;\nvoid A() { x; }\n" + after, true},
        {"a warning in a body with locals", before + "int x;\nvoid A() { int y = 1; x; }\n" + after, true},
        {"a type error", before + "void A() { touch(1u, -1); }\n" + after, true},
        {"a syntax error that swallows the brace", before + "void A() { touch(1u, 1u) }\n" + after, true},
        {"the last body", before + after + "void A() { touch(1u, 1u) q; }\n", true},
        {"an error outside the bodies", before + "uint u = ;\n" + after, false},
        // Both are taken; entering the second finds the first.
        {"the same name defined twice", before + "void A() { }\nvoid A() { }\n" + after, true},
        {"both", before + "void A() { x; }\nuint u = ;\n" + after, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedRun inOrder(c.text, false);
        ASSERT_NE(inOrder.messages(), "");
        ThreadLimit limit(6);
        ParsedRun apart(c.text, true);
        EXPECT_EQ(apart.mustReadInOrder(), c.inOrder);
        // The bodies' messages are the reading in order's to say: where it
        // must be done again, the driver drops what this one said.
        if (!c.inOrder) {
            EXPECT_EQ(apart.messages(), inOrder.messages());
        }
    }
}

// The error limit reached outside the bodies stops the reading as before,
// unless a body taken before drew a message: then only the reading in order
// knows which errors come first.
TEST(BodiesApart, ErrorLimitStopsTheReadingAsBefore) {
    std::string manyErrors;
    for (int i = 0; i < 201; ++i) manyErrors += "uint u" + std::to_string(i) + " = ;\n";
    const std::string clean = std::string(test::helperFunctions) + fillers(0, 300) + manyErrors;
    ParsedRun inOrder(clean, false);
    ThreadLimit limit(6);
    ParsedRun apart(clean, true);
    EXPECT_TRUE(inOrder.stopped());
    EXPECT_TRUE(apart.stopped());
    EXPECT_FALSE(apart.mustReadInOrder());
    EXPECT_EQ(apart.messages(), inOrder.messages());
    EXPECT_EQ(apart.errors(), inOrder.errors());

    const std::string bodyFirst = std::string(test::helperFunctions) + fillers(0, 300) + "void A() { q; }\n" +
                                  manyErrors;
    ParsedRun again(bodyFirst, true);
    EXPECT_FALSE(again.stopped());
    EXPECT_TRUE(again.mustReadInOrder());
}

}  // namespace
