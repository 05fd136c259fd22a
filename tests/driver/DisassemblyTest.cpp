// The -d mode: the programs of a small font listed line by line, damaged
// programs up to the damage, and the failures of a wrong font or glyph.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;
using fixture::Data;

// Glyphs named .notdef (no program), A, cut (a push cut short) and odd (an
// undefined opcode), one point each; the font program defines function 0,
// the control value program sets storage 1.
Bytes listedFont(bool withNames = true) {
    // The order gives the glyph indices 0 to 3 and must match the order of the names passed to
    // postNames below. The expected listings rely on both.
    const std::vector<Bytes> programs = {
        {},
        {0xB9, 0xFF, 0xFE, 0x01, 0x2C, 0x58, 0xDD, 0x1B, 0x40, 0x00, 0x59, 0x2D},
        {0x21, 0xB2, 0x07, 0x08},
        {0x28},
    };
    Bytes glyf;
    Data loca;
    // The table holds the start of every glyph and the end of the last, so four glyphs give five
    // offsets, beginning with 0.
    loca.u32(0);
    for (const Bytes& program : programs) {
        Bytes glyph = OpenType::testing::simpleGlyphData({{{100, 0}}}, program);
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        // Taken after the padding, so the next glyph starts at a multiple of four and the offset
        // agrees with where its bytes really lie.
        loca.u32(static_cast<std::uint32_t>(glyf.size()));
    }
    // The tables that state or depend on the number of glyphs all take it from here, so adding a
    // program keeps them in step.
    const auto count = static_cast<std::uint16_t>(programs.size());
    return OpenType::testing::buildSfnt({
        {"fpgm", fixture::oldFontProgram},
        {"glyf", glyf},
        {"head", OpenType::testing::headTable(1)},
        {"hhea", OpenType::testing::hheaTable(count)},
        {"hmtx", OpenType::testing::hmtxFor(count)},
        {"loca", loca},
        {"maxp", fixture::maxp(count)},
        {"post", withNames ? fixture::postNames({".notdef", "A", "cut", "odd"}) : OpenType::testing::post3()},
        {"prep", fixture::oldControlValueProgram},
    });
}

// Comes first in every successful listing, whichever glyphs are asked for. The blank line belongs
// to End Function Definition, not to the end of a program: prep has none, while glyph A, which
// ends with the same instruction, does.
const std::string programsOfTheFont =
    "fpgm: 4 bytes\n"
    "  00000  B0  Push Bytes 0\n"
    "  00002  2C  Function Definition\n"
    "  00003  2D  End Function Definition\n"
    "\n"
    "prep: 4 bytes\n"
    "  00000  B1  Push Bytes 1 5\n"
    "  00003  42  Write Store\n";

// Each offset is the previous one plus the length of that instruction with its data. The first
// push is one opcode and two words of two bytes, so If stands at 5; Push N Bytes has a count of 0
// and takes two bytes, from 8 to 10.
const std::string glyphA =
    "glyph 1 \"A\": 12 bytes\n"
    "  00000  B9  Push Words -2 300\n"
    "  00005  58  If\n"
    "  00006  DD  Move Direct Relative Point[use min distance, round, black, set RP0]\n"
    "  00007  1B  Else\n"
    "  00008  40  Push N Bytes\n"
    "  00010  59  End If\n"
    "  00011  2D  End Function Definition\n"
    "\n";

// The push at offset 1 wants three data bytes but only two follow. The message counts the opcode
// too: 4 needed, 3 left. Nothing after the damage is listed.
const std::string glyphCut =
    "glyph 2 \"cut\": 4 bytes\n"
    "  00000  21  Pop\n"
    "  Error: Push at offset 1 of glyph 2 \"cut\" runs past the end of the program: 4 bytes needed, 3 left\n";

const std::string glyphOdd =
    "glyph 3 \"odd\": 1 byte\n"
    "  00000  28  Unknown Instruction\n";

TEST_F(DriverCommandLine, ListsTheFontProgramsThenEachGlyphs) {
    write("f.ttf", listedFont());
    Outcome all = orvane({"-d", "f.ttf"});
    // Damage in glyph 2 ends only that glyph's listing: glyph 3 still follows, and the exit status
    // alone carries the failure.
    EXPECT_EQ(all.output, programsOfTheFont + "glyph 0 \".notdef\": 0 bytes\n" + glyphA + glyphCut + glyphOdd);
    EXPECT_EQ(all.status, 255) << "one program is damaged";

    // By name or by index, in the order asked, the same glyph twice too.
    Outcome named = orvane({"-d", "f.ttf", "odd", "1", "A"});
    // No glyph is named "1", so it is taken as an index and gives the same glyph as "A". The
    // damaged glyph is not asked for, which is why this run succeeds on the same font.
    EXPECT_EQ(named.output, programsOfTheFont + glyphOdd + glyphA + glyphA);
    EXPECT_EQ(named.status, 0) << "an undefined opcode decodes";
    EXPECT_EQ(orvane({"-d", "f.ttf", "cut"}).status, 255);
}

TEST_F(DriverCommandLine, ListsUnnamedGlyphsAndMissingProgramsPlainly) {
    Bytes font = listedFont(false);
    write("f.ttf", font);
    Outcome run = orvane({"-d", "f.ttf", "3"});
    // The same program as in glyphOdd, but without names in the font the heading has only the
    // index.
    EXPECT_EQ(run.output, programsOfTheFont + "glyph 3: 1 byte\n  00000  28  Unknown Instruction\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(DriverCommandLine, AMissingFontOrGlyphIsOneMessage) {
    write("f.ttf", listedFont());
    // The expected text is the whole output. With "A" valid and "B" unknown not even the font's
    // programs are listed, so the names have to be resolved before anything is printed. Index 4 is
    // one past the last glyph.
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"-d"}, "Error: -d needs the name of a font file.\n"},
        {{"-d", "none.ttf"}, "Error: Font \"none.ttf\", reading from file: Could not open file.\n"},
        {{"-d", "f.ttf", "A", "B"}, "Error: The font has no glyph named \"B\" nor one of that index.\n"},
        {{"-d", "f.ttf", "4"}, "Error: The font has no glyph named \"4\" nor one of that index.\n"},
        {{"-d", "f.ttf", ""}, "Error: The font has no glyph named \"\" nor one of that index.\n"},
    };
    for (const Case& c : cases) {
        Outcome run = orvane(c.arguments);
        EXPECT_EQ(run.output, c.output) << c.arguments.back();
        EXPECT_EQ(run.status, 255);
    }
}

// What the compiler writes decodes whole, plain and optimised.
TEST_F(DriverCommandLine, CompiledProgramsListWithoutDamage) {
    // The example is copied with its folder name, because the source names its fonts relative to
    // the current folder. The compiled font then lands in the scratch folder and not among the
    // shipped examples.
    std::filesystem::create_directory(folder / "examples");
    for (const char* name : {"hint.orv", "DejaVuSans.ttf"})
        std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / name,
                                   folder / "examples" / name);
    for (const char* flag : {"-l", "-o"}) {
        SCOPED_TRACE(flag);
        // Must end the test on failure: in the second round the font from the first would still be
        // there, and the listing below would check that one instead.
        ASSERT_EQ(orvane({flag, "examples/hint.orv"}).status, 0);
        Outcome run = orvane({"-d", "examples/DejaVuSans-hinted.ttf", "E", "H", "I", "l"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.find("Error"), std::string::npos);
        EXPECT_EQ(run.output.find("Unknown"), std::string::npos);
        // The two searches above would also succeed on empty output; this one and the next make
        // sure that functions and glyphs were really listed.
        EXPECT_NE(run.output.find("  2C  Function Definition\n"), std::string::npos);
        EXPECT_NE(run.output.find("glyph "), std::string::npos);
    }
}

}  // namespace
