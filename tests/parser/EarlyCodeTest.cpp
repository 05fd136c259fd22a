// Code made as functions are parsed must be the code the kept trees give
// once the program is linked, and the program must say when it is not.

#include "parser/EarlyCode.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramTestSupport.h"
#include "OpenType/TrueTypeFont.h"
#include "codegen/StackModel.h"
#include "driver/FixtureFont.h"
#include "parser/FunctionCode.h"
#include "parser/InputPrograms.h"
#include "parser/LinkChecks.h"

namespace {

// One compile of a program, its glyph functions made early or kept as trees.
class ParsedRun : public test::ParsedFile {
public:
    ParsedRun(const std::string& text, bool early) : ParsedFile(text, {.early = early, .apart = false}) {}

    // Every function's font program body, then every glyph program, in
    // definition order; a function without code as {1, generated}.
    std::vector<std::vector<std::uint8_t>> code() const {
        std::vector<std::vector<std::uint8_t>> all;
        for (bool asGlyph : {false, true})
            for (const FunctionCode& code : generateFunctionCode(functions(), asGlyph))
                all.push_back(code.bytes ? ::bytesOf(code.bytes) : std::vector<std::uint8_t>{1, code.generated});
        return all;
    }
};


TEST(EarlyCode, GlyphProgramsAreTheBytesOfTheTrees) {
    // Calls with arguments through storage, a global read and written,
    // branches to relax, constants past a byte, a result, an empty body, a
    // glyph function that another one calls (its FDEF from its text read
    // again, with tabs and a carriage return before it), a call whose callee
    // drops a parameter as unused (generated again from the text) and one
    // function that is no glyph's.
    const std::string text = std::string(test::helperFunctions) +
                             "void lose(uint p, uint q) { touch(1u, p); }\n"
                             "void G() { lose(2u, pick(3u, 4u)); }\n" +
                             "void A() { setVectorsY(); hint(1u, pick(2u, 300u), 2);\n"
                             "    if (last > 3u) touch(1u, 700u); else { last = 1u; roundPoint(1u, 4u); } }\n"
                             "void B() { movePoint(1u, 3u, 4u); hint(5u, 6u, 0); last = pick(7u, 8u); }\n"
                             "int C() { touch(1u, 1u); return 5; }\n"
                             "void D() { }\n"
                             "\t\tvoid E() {\r\n setRoundGrid(); hint(1u, 2u, 1); }\n"
                             "void F() { uint p = 3u; E(); C(); touch(1u, p); }\n"
                             "void unlinked() { touch(1u, 2u); }\n";
    for (bool optimise : {false, true}) {
        SCOPED_TRACE(optimise ? "optimised" : "plain");
        OptimiseScope scope(optimise);
        ParsedRun early(text, true);
        ParsedRun trees(text, false);
        EXPECT_TRUE(early.made("A") && early.made("B") && early.made("C") && early.made("D") && early.made("E"));
        EXPECT_FALSE(early.made("hint") || early.made("pick"));
        EXPECT_FALSE(trees.made("A"));
        EXPECT_TRUE(early.made("G"));
        EXPECT_TRUE(early.link({"A", "B", "C", "D", "E", "F", "G"}));
        trees.link({"A", "B", "C", "D", "E", "F", "G"});
        EXPECT_EQ(early.messages(), trees.messages());
        EXPECT_EQ(early.code(), trees.code());
    }
}

TEST(EarlyCode, NumbersPastAByteAreGeneratedFromTheTextReadAgain) {
    // Storage and function numbers go by name: v99 and f99 are the last,
    // 299, pushed as words; v0 and f0 next to them still as bytes.
    std::string text;
    std::string useAll = "void B() { uint sum = 0u; ";
    for (int i = 0; i < 300; ++i) {
        text += "uint v" + std::to_string(i) + ";\n";
        text += "void f" + std::to_string(i) + "() { setRoundGrid(); }\n";
        useAll += "sum = sum + v" + std::to_string(i) + "; f" + std::to_string(i) + "(); ";
    }
    text += useAll + "}\nvoid A() { v99 = 1u; v0 = 2u; f99(); f0(); if (v1 > 2u) touch(1u, 3u); }\n";
    for (bool optimise : {false, true}) {
        SCOPED_TRACE(optimise ? "optimised" : "plain");
        OptimiseScope scope(optimise);
        ParsedRun early(text, true);
        ParsedRun trees(text, false);
        ASSERT_TRUE(early.made("A"));
        EXPECT_TRUE(early.link({"A", "B"}));
        trees.link({"A", "B"});
        EXPECT_EQ(early.code(), trees.code());
    }
}

TEST(EarlyCode, OnlyParameterlessFunctionsWithoutLocalsThatCallDefinitionsAreMadeEarly) {
    const std::string text =
        "void later();\n"
        "void proto();\n"
        "void withParameter(uint p) { touch(1u, p); }\n"
        "void withLocal() { uint p = 2u; touch(1u, p); }\n"
        "void withInnerLocal() { if (getPPEM() < 9u) { uint p = 2u; touch(1u, p); } }\n"
        "void callsPrototype() { later(); }\n"
        "void proto() { touch(1u, 3u); }\n"
        "void prep() { setRoundGrid(); }\n"
        "void plain() { withParameter(3u); }\n"
        "void later() { }\n";
    ParsedRun run(text, true);
    EXPECT_EQ(run.messages(), "");
    EXPECT_TRUE(run.made("plain"));
    for (const char* kept : {"withLocal", "withInnerLocal", "callsPrototype", "proto", "later", "prep"}) {
        SCOPED_TRACE(kept);
        EXPECT_FALSE(run.made(kept));
    }
}

TEST(EarlyCode, LinkSaysWhenTheEarlyCodeIsNotWhatTheTreeGives) {
    std::string manyGlobals;
    std::string readAll = "void B() { uint sum = 0u; ";
    for (int i = 0; i < 300; ++i) {
        manyGlobals += "uint v" + std::to_string(i) + ";\n";
        readAll += "sum = sum + v" + std::to_string(i) + "; ";
    }
    readAll += "}\n";
    const std::string calledGlyph = "void A() { touch(1u, 1u); }\nvoid B() { uint p = 2u; A(); touch(1u, p); }\n";
    struct Case {
        const char* what;
        std::string text;
        bool holds;
    } cases[] = {
        {"glyph program also called", calledGlyph, true},
        {"callee lost a parameter", "void h(uint p, uint q) { touch(1u, p); }\nvoid A() { h(1u, 2u); }\n", true},
        {"callee keeps its parameters", "void h(uint p, uint q) { touch(p, q); }\nvoid A() { h(1u, 2u); }\n", true},
        {"storage past a byte", manyGlobals + "void A() { v99 = 1u; }\n" + readAll, true},
        {"storage within a byte", manyGlobals + "void A() { v299 = 1u; }\n", true},
        {"storage past a byte, none pushed early", manyGlobals + "void A() { touch(1u, 2u); }\n" + readAll, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedRun run(c.text, true);
        ASSERT_TRUE(run.made("A"));
        EXPECT_EQ(run.link({"A", "B"}), c.holds);
    }
}

// What the link reads again is the text the compile read: a file saved or
// removed in between gives neither another version's code nor a font that
// joins two versions.
TEST(EarlyCode, TheTextReadAgainIsTheOneFirstRead) {
    const char* const first =
        "void A() { touch(1u, 1u); }\n"
        "void h(uint p, uint q) { touch(1u, p); }\n"
        "void B() { uint p = 2u; A(); h(1u, 2u); touch(1u, p); }\n";
    // The same shape, other points: read again, it would parse cleanly.
    const char* const saved =
        "void A() { touch(1u, 7u); }\n"
        "void h(uint p, uint q) { touch(1u, q); }\n"
        "void B() { uint p = 2u; A(); h(1u, 2u); touch(1u, p); }\n";
    for (const char* replacement : {saved, static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(replacement ? "saved meanwhile" : "removed meanwhile");
        ParsedRun early(first, true);
        ParsedRun trees(first, false);
        ASSERT_TRUE(early.made("A"));
        early.replaceFile(replacement);
        EXPECT_TRUE(early.link({"A", "B"}));
        trees.link({"A", "B"});
        EXPECT_EQ(early.code(), trees.code());
    }
}

// A called glyph function is found again by its line and column, where a
// lone carriage return ends a line as it does for the reading in order.
TEST(EarlyCode, ClassicLineEndsFindTheTextReadAgain) {
    const std::string text =
        "void A() { touch(1u, 1u); }\r\r"
        "\t void E() {\r touch(1u, 2u); }\r\n"
        "void B() { uint p = 2u; A(); E(); touch(1u, p); }\r";
    ParsedRun early(text, true);
    ParsedRun trees(text, false);
    ASSERT_TRUE(early.made("A") && early.made("E"));
    EXPECT_TRUE(early.link({"A", "B", "E"}));
    trees.link({"A", "B", "E"});
    EXPECT_EQ(early.code(), trees.code());
}

}  // namespace

namespace {

class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// The link checks of a parsed program against a font of 16-point glyphs,
// the glyphs' programs linked by index as ParsedFile::link links them.
struct CheckedRun {
    CheckedRun(const std::string& text, bool early, const std::vector<std::string>& glyphs)
        : run(text, {.early = early, .apart = false}) {
        const std::string fontPath = (std::filesystem::temp_directory_path() /
                                      ("orvane_early_font_" + std::to_string(::getpid()) + ".ttf"))
                                         .string();
        const fixture::Bytes bytes = fixture::font(glyphs);
        std::ofstream(fontPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
        QuietFont font;
        font.read(fontPath.c_str());
        std::filesystem::remove(fontPath);
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            if (Ref<FunctionDeclaration> f = run.program().findParameterless(glyphs[i].c_str()))
                f->markUsed(true, static_cast<int>(i));
        if (Ref<FunctionDeclaration> prep = run.program().findParameterless("prep")) prep->markUsed(true, 0);
        InputPrograms inputs(font, run.program());
        checkAgainstFont(run.program(), const_cast<SourceFile&>(run.source()), font, inputs);
        run.program().dropUnreferenced();
        holds = run.program().earlyCodeHolds();
    }
    test::ParsedFile run;
    bool holds = false;
};

}  // namespace

// A glyph body the link checks warn about keeps its early code: the
// warnings come from its text read again, the same as the tree's, and
// nothing has to be compiled again.
TEST(EarlyCode, BodiesTheLinkChecksWarnAboutNeedNoSecondCompile) {
    const std::string text = std::string(test::helperFunctions) +
                             "void A() { touch(1u, 40u); hint(1u, 2u, 1); }\n"
                             "void B() { movePoint(1u, 2u, 9u); setVectorsY(); touch(1u, 19u); }\n"
                             "void C() { touch(1u, 19u); touch(1u, 20u); }\n"
                             "void D() { touch(1u, 3u); }\n";
    const std::vector<std::string> glyphs = {".notdef", "A", "B", "C", "D"};
    CheckedRun early(text, true, glyphs);
    CheckedRun trees(text, false, glyphs);
    EXPECT_TRUE(early.run.made("A") && early.run.made("B") && early.run.made("C"));
    EXPECT_TRUE(early.holds);
    EXPECT_NE(early.run.messages().find("Point 40 is past the end of glyph \"A\""), std::string::npos);
    EXPECT_NE(early.run.messages().find("Control value 9 is past the end"), std::string::npos);
    EXPECT_EQ(early.run.messages(), trees.run.messages());
}

// What prep calls has its FDEF from its text read again, as any helper, and
// its control values checked from that text where they are past the font's:
// a program whose prep calls a plain helper is compiled once.
TEST(EarlyCode, HelpersOfPrepNeedNoSecondCompile) {
    const std::string text = std::string(test::helperFunctions) +
                             "void roundAll() { setRoundGrid(); }\n"
                             "void farValue() { movePoint(1u, 2u, 12u); touch(1u, 90u); }\n"
                             "void prep() { roundAll(); farValue(); }\n"
                             "void A() { touch(1u, 40u); }\n";
    const std::vector<std::string> glyphs = {".notdef", "A"};
    CheckedRun early(text, true, glyphs);
    CheckedRun trees(text, false, glyphs);
    EXPECT_TRUE(early.run.made("roundAll") && early.run.made("farValue"));
    EXPECT_TRUE(early.holds);
    // The glyph's finding comes from the text read before prep's, and still
    // names its file.
    EXPECT_NE(early.run.messages().find("Point 40 is past the end of glyph \"A\""), std::string::npos);
    EXPECT_NE(early.run.messages().find("Control value 12 is past the end"), std::string::npos);
    EXPECT_EQ(early.run.messages().find("Point 90"), std::string::npos);
    EXPECT_EQ(early.run.messages(), trees.run.messages());
}
