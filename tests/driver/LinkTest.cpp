// Whole runs of the executable: linking a program to a font and writing the
// instructed font, read back with the project's own font reader and put in
// front of the sanitiser, fontTools and, where the programs are meant to run,
// FreeType's interpreter.

#include "OpenType/Glyph.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/Table.h"
#include "OpenType/TrueTypeFont.h"
#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"
#include "validation/Validate.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;
using fixture::Data;

// The written font as the project's reader sees it.
class WrittenFont {
public:
    explicit WrittenFont(const std::string& path) { font_->read(util::String(path.c_str())); }

    Bytes program(std::uint16_t glyph) {
        Ref<OpenType::ByteBuffer> bytes = font_->glyph(glyph)->instructions();
        return bytes ? OpenType::testing::bytesOf(bytes) : Bytes();
    }
    // Glyph programs that are not empty, by glyph index.
    std::vector<std::uint16_t> glyphsWithPrograms() {
        std::vector<std::uint16_t> glyphs;
        for (std::uint32_t i = 0; i < font_->glyphCount(); ++i)
            if (!program(static_cast<std::uint16_t>(i)).empty()) glyphs.push_back(static_cast<std::uint16_t>(i));
        return glyphs;
    }
    std::uint16_t glyphNamed(const std::string& name) {
        for (std::uint32_t i = 0; i < font_->glyphCount(); ++i)
            if (font_->glyph(static_cast<std::uint16_t>(i))->name().toStd() == name) return static_cast<std::uint16_t>(i);
        ADD_FAILURE() << "no glyph " << name;
        return 0;
    }
    std::optional<Bytes> table(OpenType::Tag tag) {
        Ref<OpenType::Table> table = font_->table(tag, false);
        if (!table) return std::nullopt;
        return OpenType::testing::bytesOf(table->fileData());
    }
    OpenType::MaxpTable& maxp() { return *font_->maxp(); }

private:
    Ref<OpenType::testing::Recording<OpenType::TrueTypeFont>> font_ =
        makeRef<OpenType::testing::Recording<OpenType::TrueTypeFont>>();
};

const std::vector<std::string> threeGlyphs = {".notdef", "A", "B"};
const std::vector<std::string> sixGlyphs = {".notdef", "A", "f.i", "B", "C", "D"};

// A run on a fixture font in.ttf of the given glyphs, with a source t.orv
// whose program text starts on line 3, after the two font names.
class LinkRun : public DriverCommandLine {
protected:
    Outcome run(const std::vector<std::string>& glyphs, const std::string& program,
                const std::vector<std::string>& options = {}) {
        write("in.ttf", fixture::font(glyphs));
        return runSource("#input \"in.ttf\"\n#output \"out.ttf\"\n" + program, options);
    }
    Outcome runSource(const std::string& source, std::vector<std::string> options = {}) {
        write("t.orv", source);
        options.push_back("t.orv");
        return orvane(options);
    }
    // Every font written must load in the clients that will meet it.
    void expectValid(const std::string& name, bool runPrograms) {
        EXPECT_EQ(validation::validateFont(path(name), runPrograms), "") << name;
    }
};

const char* const cleanRun =
    "t.orv: 0 errors, 0 warnings.\n"
    "Linking up...\n"
    "Linked t.orv: 0 errors, 0 warnings.\n";

}  // namespace

TEST_F(LinkRun, TypicalRunGivesGlyphAFiveBytesAndKeepsWhatNoFunctionReplaces) {
    Outcome outcome = run(threeGlyphs, "#cvt 0 0 0 64\nvoid A() { setRoundGrid(); movePoint(1u, 12u, 3u); }\n", {"-o"});
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);

    WrittenFont out(path("out.ttf"));
    EXPECT_EQ(out.program(1), (Bytes{0xB1, 0x0C, 0x03, 0x18, 0x3E}));
    // The other glyphs lose their old programs.
    EXPECT_EQ(out.glyphsWithPrograms(), std::vector<std::uint16_t>{1});
    EXPECT_EQ(out.table("cvt "), Bytes(Data().s16(0).s16(0).s16(0).s16(64)));
    // Nothing is called and there is no prep: the input's programs stay,
    // with the limits they need.
    EXPECT_EQ(out.table("fpgm"), fixture::oldFontProgram);
    EXPECT_EQ(out.table("prep"), fixture::oldControlValueProgram);
    EXPECT_EQ(out.maxp().maxFunctionDefs(), fixture::oldMaxFunctionDefs);
    EXPECT_EQ(out.maxp().maxStorage(), fixture::oldMaxStorage);
    EXPECT_EQ(out.maxp().maxInstructionDefs(), 0);
    EXPECT_EQ(out.maxp().maxSizeOfInstructions(), 5);
    // No #stack or #twilight: the input's limits.
    EXPECT_EQ(out.maxp().maxStackElements(), fixture::oldMaxStackElements);
    EXPECT_EQ(out.maxp().maxZones(), 2);
    EXPECT_EQ(out.maxp().maxTwilightPoints(), fixture::oldMaxTwilightPoints);
}

TEST_F(LinkRun, FunctionOfOneGlyphIsThatGlyphsProgram) {
    Outcome outcome = run(sixGlyphs, "void glyph5() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);

    WrittenFont out(path("out.ttf"));
    EXPECT_EQ(out.program(5), Bytes{0x18});
    EXPECT_EQ(out.glyphsWithPrograms(), std::vector<std::uint16_t>{5});
    EXPECT_EQ(out.table("fpgm"), fixture::oldFontProgram);
}

TEST_F(LinkRun, CalledFunctionsAreDefinedInTheFontProgramInNameOrder) {
    // glyph5 is both glyph 5's program and called by A, so glyph 5 calls it.
    const std::string program =
        "void helper() { setRoundHalf(); }\n"
        "void glyph5() { setRoundGrid(); }\n"
        "void A() { glyph5(); helper(); }\n";
    struct Case {
        std::vector<std::string> options;
        Bytes fontProgram, glyphA;
    } cases[] = {
        {{},
         {0xB0, 0x00, 0x2C, 0x18, 0x2D, 0xB0, 0x01, 0x2C, 0x19, 0x2D},
         {0xB0, 0x00, 0x2B, 0xB0, 0x01, 0x2B}},
        {{"-o"},
         {0xB1, 0x01, 0x00, 0x2C, 0x18, 0x2D, 0x2C, 0x19, 0x2D},
         {0xB1, 0x01, 0x00, 0x2B, 0x2B}},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(sixGlyphs, program, c.options);
        EXPECT_EQ(outcome.output, cleanRun);
        ASSERT_EQ(outcome.status, 0);
        expectValid("out.ttf", true);

        WrittenFont out(path("out.ttf"));
        EXPECT_EQ(out.table("fpgm"), c.fontProgram);
        EXPECT_EQ(out.program(5), (Bytes{0xB0, 0x00, 0x2B}));
        EXPECT_EQ(out.program(1), c.glyphA);
        EXPECT_EQ(out.glyphsWithPrograms(), (std::vector<std::uint16_t>{1, 5}));
        EXPECT_EQ(out.maxp().maxFunctionDefs(), 2);
        EXPECT_EQ(out.maxp().maxInstructionDefs(), 0);
        EXPECT_EQ(out.maxp().maxSizeOfInstructions(), c.glyphA.size());
    }
}

TEST_F(LinkRun, PrepIsTheControlValueProgramAndNotCountedAsAGlyphProgram) {
    Outcome outcome = run(threeGlyphs,
                          "void prep() { setRoundGrid(); setRoundHalf(); setRoundDown(); }\n"
                          "void A() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);

    WrittenFont out(path("out.ttf"));
    EXPECT_EQ(out.table("prep"), (Bytes{0x18, 0x19, 0x7D}));
    EXPECT_EQ(out.glyphsWithPrograms(), std::vector<std::uint16_t>{1});
    EXPECT_EQ(out.maxp().maxSizeOfInstructions(), 1);
    EXPECT_EQ(out.maxp().maxStorage(), 0);
}

TEST_F(LinkRun, EmptyBodiesLeaveTheInputsControlValueProgramAndNoGlyphProgram) {
    Outcome outcome = run(threeGlyphs, "void prep() {}\nvoid A() {}\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);

    WrittenFont out(path("out.ttf"));
    EXPECT_EQ(out.table("prep"), fixture::oldControlValueProgram);
    // The kept prep still writes its storage.
    EXPECT_EQ(out.maxp().maxStorage(), fixture::oldMaxStorage);
    EXPECT_TRUE(out.glyphsWithPrograms().empty());
    EXPECT_EQ(out.maxp().maxSizeOfInstructions(), 0);
}

TEST_F(LinkRun, DirectiveSettingsGoIntoTheFont) {
    Outcome outcome = run(threeGlyphs,
                          "#gasp N 8 IA\n#stack 200\n#twilight 5\n#cvt stem: 100 -1\n"
                          "void A() { movePoint(1u, 3u, stem); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);
    {
        WrittenFont out(path("out.ttf"));
        EXPECT_EQ(out.table("gasp"), Bytes(Data().u16(0).u16(2).u16(8).u16(0).u16(65535).u16(3)));
        EXPECT_EQ(out.table("cvt "), (Bytes{0x00, 0x64, 0xFF, 0xFF}));
        EXPECT_EQ(out.maxp().maxStackElements(), 200);
        EXPECT_EQ(out.maxp().maxZones(), 2);
        EXPECT_EQ(out.maxp().maxTwilightPoints(), 5);
    }

    // No twilight points: the twilight zone goes.
    outcome = run(threeGlyphs, "#twilight 0\nvoid A() { setRoundGrid(); }\n");
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);
    {
        WrittenFont out(path("out.ttf"));
        EXPECT_EQ(out.maxp().maxZones(), 1);
        EXPECT_EQ(out.maxp().maxTwilightPoints(), 0);
        // Without #cvt the old control values go, and no empty table
        // takes their place.
        EXPECT_EQ(out.table("cvt "), std::nullopt);
        EXPECT_EQ(out.table("gasp"), std::nullopt);
    }
}

TEST_F(LinkRun, FunctionWithAResultLeavesZeroWhenItsEndIsReached) {
    Outcome outcome = run(threeGlyphs, "int A() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);
    EXPECT_EQ(WrittenFont(path("out.ttf")).program(1), (Bytes{0x18, 0xB0, 0x00}));
}

TEST_F(LinkRun, ArgumentOfAnUnnamedParameterIsEvaluatedButNotPassed) {
    Outcome outcome = run(threeGlyphs,
                          "void f(uint point, uint) { touch(1u, point); }\n"
                          "void A() { f(3u, getPPEM()); }\n"
                          "void prep() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);

    WrittenFont out(path("out.ttf"));
    // Storage 0 = 3 (WS), then MPPEM and its value dropped (POP), then CALL 0.
    EXPECT_EQ(out.program(1), (Bytes{0xB0, 0x00, 0xB0, 0x03, 0x42, 0x4B, 0x21, 0xB0, 0x00, 0x2B}));
    EXPECT_EQ(out.maxp().maxStorage(), 1);
}

TEST_F(LinkRun, GlyphNameWithoutItsDotsWinsOverTheIndex) {
    // Glyph 2 is f.i and takes fi; glyph3 is the only function of glyph 3
    // (B); glyph2 is left over, and glyph6 has no glyph in a font of six.
    Outcome outcome = run(sixGlyphs,
                          "void fi() { setRoundGrid(); }\n"
                          "void glyph2() { setRoundHalf(); }\n"
                          "void glyph3() { setRoundDown(); }\n"
                          "void glyph6() { setRoundUp(); }\n");
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\n"
              "Linking up...\n"
              "t.orv(l.4 c.2): warning: Unreferenced function \"glyph2()\"\n"
              "t.orv(l.6 c.2): warning: Unreferenced function \"glyph6()\"\n"
              "Linked t.orv: 0 errors, 2 warnings.\n");
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);

    WrittenFont out(path("out.ttf"));
    EXPECT_EQ(out.program(2), Bytes{0x18});
    EXPECT_EQ(out.program(3), Bytes{0x7D});
    EXPECT_EQ(out.glyphsWithPrograms(), (std::vector<std::uint16_t>{2, 3}));
}

TEST_F(LinkRun, FunctionNamedAfterTheGlyphCountLinksToNothing) {
    Outcome outcome = run({".notdef", "A", "f.i", "B", "C"}, "void glyph5() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\n"
              "Linking up...\n"
              "t.orv(l.3 c.2): warning: Unreferenced function \"glyph5()\"\n"
              "Linked t.orv: 0 errors, 1 warnings.\n");
    ASSERT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);
    EXPECT_TRUE(WrittenFont(path("out.ttf")).glyphsWithPrograms().empty());
}

TEST_F(LinkRun, WarningsOfTheSourceTheLinkAndTheFontAreAllPrinted) {
    // A table listed out of order is a warning of the font; it is printed
    // but counted by neither summary.
    write("in.ttf", fixture::font(threeGlyphs, {{"AAAA", {1, 2, 3, 4}}}));
    Outcome outcome = runSource(
        "#input \"in.ttf\"\n#output \"out.ttf\"\n"
        "int x;\n"
        "void unused() {}\n"
        "void A() { x; }\n");
    EXPECT_EQ(outcome.output,
              "t.orv(l.5 c.16): warning: Expression with side effect expected.\n"
              "t.orv: 0 errors, 1 warnings.\n"
              "Linking up...\n"
              "Warning: Font \"in.ttf\", reading from file: Tag AAAA not in alphabetical order.\n"
              "t.orv(l.4 c.2): warning: Unreferenced function \"unused()\"\n"
              "Linked t.orv: 0 errors, 2 warnings.\n");
    EXPECT_EQ(outcome.status, 0);
    expectValid("out.ttf", true);
}

// The font is read while the program is parsed; what its reading and its
// glyphs' extraction say still comes after the compile's summary, in the
// order of a reading at the link, and a source with errors says nothing of
// the font at all.
TEST_F(LinkRun, TheFontReadDuringTheParseSpeaksAtTheLink) {
    write("in.ttf", fixture::font(threeGlyphs, {{"AAAA", {1, 2, 3, 4}}, {"glyf", Bytes(48, 0)}}));
    const std::string program =
        "#input \"in.ttf\"\n#output \"out.ttf\"\n"
        "int x;\n"
        "void A() { x; }\n";
    Outcome outcome = runSource(program);
    EXPECT_EQ(outcome.output,
              "t.orv(l.4 c.16): warning: Expression with side effect expected.\n"
              "t.orv: 0 errors, 1 warnings.\n"
              "Linking up...\n"
              "Warning: Font \"in.ttf\", reading from file: Tag AAAA not in alphabetical order.\n"
              "Error: Font \"in.ttf\", extracting glyph data: Invalid number of contours in glyph 0: 0.\n");
    EXPECT_NE(outcome.status, 0);
    EXPECT_FALSE(std::filesystem::exists(path("out.ttf")));

    outcome = runSource(program + "void B() { y = 1; }\n");
    EXPECT_EQ(outcome.output,
              "t.orv(l.4 c.16): warning: Expression with side effect expected.\n"
              "t.orv(l.5 c.13): error: Error: undeclared variable name \"y\".\n"
              "t.orv: 1 errors, 1 warnings.\n");
    EXPECT_NE(outcome.status, 0);
}

// A pipe named by #input is not read ahead: with errors in the source the
// run must end without ever opening it. No program writes to it, and
// nothing may wait for one to.
TEST_F(LinkRun, APipeNamedAsTheFontIsNeitherReadAheadNorWaitedOn) {
    ASSERT_EQ(::mkfifo(path("pipe.ttf").c_str(), 0600), 0);
    Outcome outcome = runSource("#input \"pipe.ttf\"\n#output \"out.ttf\"\nvoid A() { y = 1; }\n");
    EXPECT_EQ(outcome.output,
              "t.orv(l.3 c.13): error: Error: undeclared variable name \"y\".\n"
              "t.orv: 1 errors, 0 warnings.\n");
    EXPECT_NE(outcome.status, 0);
    // With a clean source the link refuses it at once, and the note on
    // fonts that cannot be opened does not wait on it either.
    outcome = runSource("#input \"pipe.ttf\"\n#output \"out.ttf\"\nvoid A() { }\n");
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\nLinking up...\nError: Font \"pipe.ttf\", reading from file: Could not "
              "open file: it is a FIFO, and no program writes to it.\n");
    EXPECT_NE(outcome.status, 0);
}

TEST_F(LinkRun, ListingFollowsOnlyACleanLink) {
    Outcome outcome = run(threeGlyphs, "void A() { setRoundGrid(); }\n", {"-l"});
    ASSERT_EQ(outcome.status, 0);
    const std::string listed = std::string(cleanRun) + "Program listing:\n";
    ASSERT_EQ(outcome.output.substr(0, listed.size()), listed);
    EXPECT_NE(outcome.output.find("\nvoid A()\n{\nsetRoundGrid();\n}\n", listed.size() - 1), std::string::npos);

    // A call of a function that is only declared fails the link.
    outcome = run(threeGlyphs, "void g();\nvoid A() { g(); }\n", {"-l"});
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\n"
              "Linking up...\n"
              "t.orv(l.4 c.13): error: Error: undefined function \"g()\".\n"
              "Linked t.orv: 1 errors, 0 warnings.\n");
    EXPECT_EQ(outcome.status, 255);
}

// Glyph programs are made while the source is read, unless the run lists
// the program (-l keeps every tree); when the link finds that code is not
// what the tree gives, the run compiles again. Either way the messages and
// the font are those of the kept trees.
TEST_F(LinkRun, CodeMadeWhileReadingGivesWhatTheListingRunGives) {
    const char* const programs[] = {
        // Made early and kept.
        "uint g;\nvoid helper(uint p) { touch(1u, p); g = p; }\n"
        "void A() { helper(2u); if (g > 1u) touch(1u, 3u); }\nvoid fi() { helper(4u); }\n",
        // Glyph programs that another one calls, the FDEF from their text
        // read again, one after tabs and a carriage return.
        "void A() { touch(1u, 1u); }\n\t void fi() {\r\n\ttouch(1u, 2u); }\n"
        "void B() { uint p = 2u; A(); fi(); touch(1u, p); }\n",
        // The link checks warn about the body: a point and a control value.
        "void A() { touch(1u, 40u); }\nvoid B() { movePoint(1u, 2u, 9u); }\nvoid C() { touch(1u, 19u); }\n",
        // A callee's parameter is dropped as unused.
        "void h(uint p, uint q) { touch(1u, p); }\nvoid A() { h(1u, 2u); }\n",
        // Functions linked to nothing, one nearly a glyph's name.
        "void Aa() { touch(1u, 1u); }\nvoid A() { }\nvoid nothing() { Aa(); }\n",
        // An error found through a callee's check.
        "void g(uint p);\nvoid h() { g(1u); }\nvoid A() { h(); }\nvoid B() { h(); }\n",
    };
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        std::filesystem::remove(path("out.ttf"));
        const Outcome listed = run(sixGlyphs, program, {"-l", "-o"});
        const std::string listedFont = read("out.ttf");
        std::filesystem::remove(path("out.ttf"));
        const Outcome made = run(sixGlyphs, program, {"-o"});
        EXPECT_EQ(made.status, listed.status);
        const std::size_t listing = listed.output.find("Program listing:\n");
        EXPECT_EQ(made.output, listed.output.substr(0, listing));
        EXPECT_EQ(read("out.ttf"), listedFont);
    }
}

// A NUL byte would end the text where it stands and leave the functions
// after it out of the font; a lone carriage return ends a line as a line
// feed does, so that a comment does not swallow the functions after it.
TEST_F(LinkRun, TheSourceIsTextWhateverItsLineEnds) {
    const std::string nul("\0", 1);
    const char* const error = "error: The source holds a NUL byte: a source is text.\n";
    const std::pair<std::string, const char*> cases[] = {
        {"void A() { setRoundGrid(); }\n" + nul + "\nvoid B() { setRoundGrid(); }\n", "t.orv(l.4 c.2): "},
        {"void A() { setRoundGrid(); }\n// B " + nul + "\nvoid B() { setRoundGrid(); }\n", "t.orv(l.4 c.7): "},
    };
    for (const auto& [program, at] : cases) {
        Outcome outcome = run(threeGlyphs, program);
        EXPECT_EQ(outcome.output, at + std::string(error) + "t.orv: 1 errors, 0 warnings.\n");
        EXPECT_EQ(outcome.status, 255);
        EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "t.orv"}));
    }

    write("in.ttf", fixture::font(threeGlyphs));
    Outcome outcome = runSource("#input \"in.ttf\"\r#output \"out.ttf\"\r// the programs\r"
                                "void A() { setRoundGrid(); }\rvoid B() { y = 1; }\r");
    EXPECT_EQ(outcome.output,
              "t.orv(l.5 c.13): error: Error: undeclared variable name \"y\".\n"
              "t.orv: 1 errors, 0 warnings.\n");
    outcome = runSource("#input \"in.ttf\"\r#output \"out.ttf\"\r// the programs\r"
                        "void A() { setRoundGrid(); }\rvoid B() { setRoundGrid(); }\r");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(WrittenFont(path("out.ttf")).glyphsWithPrograms(), (std::vector<std::uint16_t>{1, 2}));
}

TEST_F(LinkRun, FontErrorsEndTheRunWithoutOutput) {
    write("broken.ttf", fixture::Bytes{0, 1, 0, 0, 0, 0});
    write("nohead.ttf", OpenType::testing::buildSfnt({{"maxp", fixture::maxp(1)}}));
    struct Case {
        const char* input;
        const char* output;
        const char* line;
    } cases[] = {
        {"missing.ttf", "out.ttf", "Error: Font \"missing.ttf\", reading from file: Could not open file.\n"
                                   "note: #input names \"missing.ttf\": names are relative to the folder Orvane runs "
                                   "in, HERE, not to the source file.\n"},
        {"broken.ttf", "out.ttf", "Error: Font \"broken.ttf\", reading from file: Could not read file.\n"},
        {"nohead.ttf", "out.ttf", "Error: Font \"nohead.ttf\", extracting 'head' table: No 'head' table was found.\n"},
        {"in.ttf", "nowhere/out.ttf",
         "Error: Font \"in.ttf\", writing tables to file \"nowhere/out.ttf\": Could not open file.\n"},
    };
    for (const Case& c : cases) {
        write("in.ttf", fixture::font(threeGlyphs));
        Outcome outcome = runSource(std::string("#input \"") + c.input + "\"\n#output \"" + c.output +
                                    "\"\nvoid A() { setRoundGrid(); }\n");
        std::string line = c.line;
        if (const std::size_t here = line.find("HERE"); here != std::string::npos)
            line.replace(here, 4, std::filesystem::canonical(folder).string());
        EXPECT_EQ(outcome.output, std::string("t.orv: 0 errors, 0 warnings.\nLinking up...\n") +
                                      (std::string(c.input) == "in.ttf" ? "Linked t.orv: 0 errors, 0 warnings.\n" : "") +
                                      line);
        EXPECT_EQ(outcome.status, 255);
        EXPECT_EQ(files(), (std::vector<std::string>{"broken.ttf", "in.ttf", "nohead.ttf", "t.orv"})) << c.input;
    }
}

TEST_F(LinkRun, StorageBeyondTheFontsLimitIsAnError) {
    // maxp counts storage in 16 bits; a cut count would leave the programs
    // writing past the storage area.
    std::string program = "void A() {";
    for (int i = 0; i < 65536; ++i) program += " int a" + std::to_string(i) + "; a" + std::to_string(i) + " = 1;";
    Outcome outcome = run(threeGlyphs, program + " }\n");
    EXPECT_EQ(outcome.output, std::string(cleanRun) +
                                  "Error: Font \"in.ttf\": Too many storage locations: 65536 (at most 65535).\n");
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "t.orv"}));
}

TEST_F(LinkRun, FailedRunLeavesAnExistingOutputAsItWas) {
    // A glyph program too long for its length field fails while the font
    // is written; a directory cannot be written. The messages name the
    // output as the source gives it.
    std::string tooLong = "void A() {";
    for (int i = 0; i < 70000; ++i) tooLong += " setRoundGrid();";
    tooLong += " }\n";
    std::filesystem::create_directory(path("folder"));
    struct Case {
        const char* output;
        std::string program;
        const char* ending;
    } cases[] = {
        {"out.ttf", "void A() { x; }\n", "t.orv: 1 errors, 0 warnings.\n"},
        {"out.ttf", "void g();\nvoid A() { g(); }\n", "Linked t.orv: 1 errors, 0 warnings.\n"},
        {"out.ttf", tooLong,
         "Error: Font \"in.ttf\", preparing file data for \"out.ttf\": Glyph program of 70000 bytes is too long.\n"},
        {"folder", "void A() {}\n", "Error: Font \"in.ttf\", writing tables to file \"folder\": Could not open file.\n"},
    };
    for (const Case& c : cases) {
        write("out.ttf", std::string("precious"));
        write("in.ttf", fixture::font(threeGlyphs));
        Outcome outcome = runSource(std::string("#input \"in.ttf\"\n#output \"") + c.output + "\"\n" + c.program);
        const std::string& text = outcome.output;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), std::string(c.ending).size())), c.ending);
        EXPECT_EQ(outcome.status, 255);
        EXPECT_EQ(read("out.ttf"), "precious");
        EXPECT_EQ(files(), (std::vector<std::string>{"folder", "in.ttf", "out.ttf", "t.orv"})) << c.ending;
        EXPECT_TRUE(std::filesystem::is_empty(path("folder")));
    }
}

TEST_F(LinkRun, OutputMayReplaceTheInputAndLeavesNoOtherFile) {
    Outcome outcome = run(threeGlyphs, "void A() { setRoundGrid(); }\n");
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "out.ttf", "t.orv"}));

    outcome = runSource("#input \"in.ttf\"\n#output \"in.ttf\"\nvoid A() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    ASSERT_EQ(outcome.status, 0);
    expectValid("in.ttf", true);
    EXPECT_EQ(WrittenFont(path("in.ttf")).program(1), Bytes{0x18});
    EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "out.ttf", "t.orv"}));
}

// Runs that write one #output at the same time: every run succeeds, and the
// output then holds one of their fonts entire, never a mixture, with no
// file of any run left beside it.
TEST_F(LinkRun, RunsWritingOneOutputAtOnceLeaveOneWholeFont) {
    write("in.ttf", fixture::font(sixGlyphs));
    const std::vector<std::string> glyphs = {"A", "B", "C", "D"};
    std::vector<std::string> fonts;
    for (const std::string& glyph : glyphs) {
        const std::string program = "void " + glyph + "() { setRoundGrid(); }\n";
        write(glyph + ".orv", "#input \"in.ttf\"\n#output \"alone.ttf\"\n" + program);
        ASSERT_EQ(orvane({glyph + ".orv"}).status, 0);
        fonts.push_back(read("alone.ttf"));
        write(glyph + ".orv", "#input \"in.ttf\"\n#output \"out.ttf\"\n" + program);
    }
    for (int round = 0; round < 15; ++round) {
        std::vector<FILE*> runs;
        for (const std::string& glyph : glyphs) {
            const std::string command = "cd " + validation::shellQuoted(folder.string()) + " && " + ORVANE_BINARY + " " +
                                        glyph + ".orv >/dev/null";
            runs.push_back(::popen(command.c_str(), "r"));
            ASSERT_NE(runs.back(), nullptr);
        }
        for (FILE* run : runs) EXPECT_EQ(::pclose(run), 0) << round;
        EXPECT_NE(std::find(fonts.begin(), fonts.end(), read("out.ttf")), fonts.end()) << round;
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"A.orv", "B.orv", "C.orv", "D.orv", "alone.ttf", "in.ttf", "out.ttf"}));
}

// Where the output name leads somewhere else, the font goes there and the
// name stays what it was: a link stays a link, a device stays a device.
TEST_F(LinkRun, OutputIsWrittenWhereItsNameLeads) {
    std::filesystem::create_directory(folder / "fonts");
    std::filesystem::create_symlink("fonts/real.ttf", folder / "link.ttf");
    write("in.ttf", fixture::font(threeGlyphs));
    Outcome outcome = runSource("#input \"in.ttf\"\n#output \"link.ttf\"\nvoid A() { setRoundGrid(); }\n");
    EXPECT_EQ(outcome.output, cleanRun);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ttf"));
    EXPECT_EQ(WrittenFont(path("fonts/real.ttf")).program(1), Bytes{0x18});

    // The longest name the folder takes.
    const std::string longName(255, 'n');
    outcome = runSource("#input \"in.ttf\"\n#output \"" + longName + "\"\nvoid A() {}\n");
    EXPECT_EQ(outcome.output, cleanRun);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / longName));

    if (::mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno) << "); that needs root";
    const int probe = ::open(path("null").c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "device nodes do not open in " << folder << " (" << std::strerror(errno) << ")";
    ::close(probe);
    outcome = runSource("#input \"in.ttf\"\n#output \"null\"\nvoid A() {}\n");
    EXPECT_EQ(outcome.output, cleanRun);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(std::filesystem::is_character_file(folder / "null"));
}

// The README's command on a copy of the examples folder.
TEST_F(DriverCommandLine, ShippedExampleHintsFourGlyphs) {
    std::filesystem::create_directory(folder / "examples");
    for (const char* name : {"hint.orv", "DejaVuSans.ttf"})
        std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / name,
                                   folder / "examples" / name);
    Outcome outcome = orvane({"-o", "examples/hint.orv"});
    EXPECT_EQ(outcome.output,
              "examples/hint.orv: 0 errors, 0 warnings.\n"
              "Linking up...\n"
              "Linked examples/hint.orv: 0 errors, 0 warnings.\n");
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(validation::validateFont(path("examples/DejaVuSans-hinted.ttf"), true), "");

    WrittenFont out(path("examples/DejaVuSans-hinted.ttf"));
    std::vector<std::uint16_t> expected;
    for (const char* name : {"E", "H", "I", "l"}) expected.push_back(out.glyphNamed(name));
    EXPECT_EQ(out.glyphsWithPrograms(), expected);
    EXPECT_EQ(out.table("cvt "), Bytes(Data().s16(1493).s16(1556).s16(0).s16(202).s16(184).s16(170)));
    EXPECT_EQ(out.maxp().maxFunctionDefs(), 2);
    EXPECT_NE(out.table("prep"), std::nullopt);
    EXPECT_NE(out.table("gasp"), std::nullopt);
}

namespace {

// maxp as a font fresh from dehinting has it: no stack, no zones, no
// twilight points.
Bytes dehintedMaxp(std::uint16_t glyphs) {
    return Data().u32(0x00010000).u16(glyphs).u16(16).u16(1).u16(0).u16(0)
        .u16(0).u16(0).u16(fixture::oldMaxStorage).u16(fixture::oldMaxFunctionDefs).u16(0)
        .u16(0).u16(3).u16(0).u16(0);
}

// Rounds points 0 to 15 of the glyph zone, count times over: with -o the
// points all go into one push at the start.
std::string roundings(int count) {
    std::string code;
    for (int i = 0; i < count; ++i) code += " roundPoint(1u, " + std::to_string(i % 16) + "u);";
    return code;
}

}  // namespace

TEST_F(LinkRun, MaxpDeclaresTheStackTheWrittenCodeReaches) {
    const std::string helper = "void h() {" + roundings(40) + " }\n";
    struct Case {
        const char* name;
        std::string program;
        std::uint16_t stack;
        std::string warnings;  // after the link summary
    } cases[] = {
        {"a glyph program's own pushes", "void A() {" + roundings(40) + " }\n", 40, ""},
        // The zone and point of the rounding after the call are pushed
        // before it, under the callee's forty points and the zone it sets
        // (a function knows nothing of the zones it is called with).
        {"a callee's need on top of what is under its call",
         helper + "void A() { h(); roundPoint(1u, 2u); }\n", 43, ""},
        {"the deepest of several programs", helper + "void A() { h(); }\nvoid B() {" + roundings(50) + " }\n", 50,
         ""},
        {"#stack above the need stands", "#stack 300\nvoid A() {" + roundings(40) + " }\n", 300, ""},
        {"#stack below the need", "#stack 10\nvoid A() {" + roundings(40) + " }\n", 40,
         "t.orv(l.3 c.2): warning: The program's code needs a stack of 40 elements, more than the 10 of #stack: "
         "maxStackElements is written as 40.\n"},
    };
    for (const Case& c : cases) {
        write("in.ttf", fixture::font(threeGlyphs, {{"maxp", dehintedMaxp(3)}}));
        Outcome outcome = runSource("#input \"in.ttf\"\n#output \"out.ttf\"\n" + c.program, {"-o"});
        EXPECT_EQ(outcome.output, std::string(cleanRun) + c.warnings) << c.name;
        ASSERT_EQ(outcome.status, 0) << c.name;
        WrittenFont out(path("out.ttf"));
        EXPECT_EQ(out.maxp().maxStackElements(), c.stack) << c.name;
        EXPECT_EQ(out.maxp().maxZones(), 1) << c.name;
        expectValid("out.ttf", true);
    }
}

TEST_F(LinkRun, StackOfRecursiveCodeKeepsTheGivenLimitWithAWarning) {
    const std::string recursive =
        "void down(uint n);\n"
        "void down(uint n) { if (n > 0u) down(n - 1u); }\n"
        "void A() { down(3u); }\n"
        // In place of the input's, which would keep its own limit.
        "void prep() { setRoundGrid(); }\n";
    struct Case {
        const char* directive;
        std::uint16_t stack;
        const char* source;
    } cases[] = {
        {"", fixture::oldMaxStackElements, "the input font has it, 77."},
        {"#stack 20\n", 20, "#stack gives it, 20."},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(threeGlyphs, std::string(c.directive) + recursive);
        const int line = c.directive[0] ? 5 : 4;
        EXPECT_EQ(outcome.output, std::string(cleanRun) + "t.orv(l." + std::to_string(line) +
                                      " c.2): warning: The stack the program needs has no bound, as \"down(uint n)\" "
                                      "can call itself again: maxStackElements is written as " +
                                      c.source + "\n");
        ASSERT_EQ(outcome.status, 0);
        EXPECT_EQ(WrittenFont(path("out.ttf")).maxp().maxStackElements(), c.stack);
    }
}
