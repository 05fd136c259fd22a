// The -d mode: the programs and control values of small fonts listed line
// by line, what the pushed constants name, damaged programs up to the
// damage, and the failures of a wrong font or glyph. The mnemonics are held
// against fontTools in MnemonicsAgainstFontTools.py.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;
using fixture::Data;

// A font of one-point glyphs with these programs and names, and these
// programs and control values of its own (an empty one: no table).
Bytes fontOf(const std::vector<Bytes>& programs, const std::vector<std::string>& names, const Bytes& fontProgram,
             const Bytes& controlValueProgram, const Bytes& controlValues) {
    // Builds glyf and loca side by side. loca starts with offset 0 and gains one entry after each
    // glyph, so it ends with one entry more than there are glyphs, and entry i + 1 is both the end
    // of glyph i and the start of the next.
    Bytes glyf;
    Data loca;
    loca.u32(0);
    for (const Bytes& program : programs) {
        // One contour with a single point at (100, 0), so even a glyph whose program is empty has
        // outline data and takes up room in glyf.
        Bytes glyph = OpenType::testing::simpleGlyphData({{{100, 0}}}, program);
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        // Taken after the padding, so that each glyph starts at a multiple of 4. Taken before it,
        // the offset would make the next glyph start in the zero bytes.
        loca.u32(static_cast<std::uint32_t>(glyf.size()));
    }
    // hhea, hmtx and maxp are all built from this number, which has to agree with the count + 1
    // offsets in loca.
    const auto count = static_cast<std::uint16_t>(programs.size());
    std::vector<OpenType::testing::TableSpec> tables = {
        {"glyf", glyf},
        {"head", OpenType::testing::headTable(1)},
        {"hhea", OpenType::testing::hheaTable(count)},
        {"hmtx", OpenType::testing::hmtxFor(count)},
        {"loca", loca},
        {"maxp", fixture::maxp(count)},
        {"post", names.empty() ? OpenType::testing::post3() : fixture::postNames(names)},
    };
    // The optional tables go in where the tags stay in ascending order: fpgm ahead of glyf, then
    // cvt ahead of fpgm, and prep after post. Swapping the two inserts at the front would put fpgm
    // before cvt.
    if (!fontProgram.empty()) tables.insert(tables.begin(), {"fpgm", fontProgram});
    if (!controlValues.empty()) tables.insert(tables.begin(), {"cvt ", controlValues});
    if (!controlValueProgram.empty()) tables.push_back({"prep", controlValueProgram});
    return OpenType::testing::buildSfnt(tables);
}

// Glyphs named .notdef (no program), A, cut (a push cut short) and odd (an
// undefined opcode), one point each; the font program defines function 0,
// the control value program sets storage 1.
Bytes listedFont(bool withNames = true) {
    // In A, 0xB9 pushes the two words 0xFFFE and 0x012C, listed as -2 and 300, and 0x40 0x00 is a
    // counted push of no bytes at all, two bytes long. In cut, 0xB2 announces three bytes and only
    // two follow. Adding or removing a byte shifts the offsets in the expected listings below.
    return fontOf({{},
                   {0xB9, 0xFF, 0xFE, 0x01, 0x2C, 0x58, 0xDD, 0x1B, 0x40, 0x00, 0x59, 0x2D},
                   {0x21, 0xB2, 0x07, 0x08},
                   {0x28}},
                  withNames ? std::vector<std::string>{".notdef", "A", "cut", "odd"} : std::vector<std::string>{},
                  fixture::oldFontProgram, fixture::oldControlValueProgram, Data().s16(1456).s16(-20).s16(0));
}

// The listing of fixture::oldFontProgram. The function number is the 0 pushed just before the
// FDEF. A blank line follows each ENDF, so this text ends with one and the next section can be
// appended directly.
const std::string fontProgram =
    "fpgm: 4 bytes\n"
    "  00000  PUSHB[ ]  0                            /* Push Bytes */\n"
    "  00002  FDEF[ ]  function 0                    /* Function Definition */\n"
    "  00003  ENDF[ ]                                /* End Function Definition */\n"
    "\n";

// The listing of fixture::oldControlValueProgram. Its push fills offsets 0 to 2, one opcode and
// two bytes, so WS stands at 3. Without an ENDF there is no blank line at the end.
const std::string controlValueProgram =
    "prep: 4 bytes\n"
    "  00000  PUSHB[ ]  1 5                          /* Push Bytes */\n"
    "  00003  WS[ ]                                  /* Write Store */\n";

// Control values are numbered by index, not by byte offset, and read as signed 16-bit numbers:
// taken as unsigned, -20 would be listed as 65516.
const std::string controlValues =
    "cvt: 3 values\n"
    "      0    1456\n"
    "      1     -20\n"
    "      2       0\n";

// The ENDF and the ELSE have no block to close and stay where they are.
const std::string glyphA =
    "glyph 1 \"A\": 12 bytes\n"
    "  00000  PUSHW[ ]  -2 300                       /* Push Words */\n"
    "  00005  IF[ ]                                  /* If */\n"
    "  00006    MDRP[11101]                          /* Move Direct Relative Point[use min distance, round, black, "
    "set RP0] */\n"
    "  00007  ELSE[ ]                                /* Else */\n"
    "  00008    NPUSHB[ ]                            /* Push N Bytes */\n"
    "  00010  EIF[ ]                                 /* End If */\n"
    "  00011  ENDF[ ]                                /* End Function Definition */\n"
    "\n";

// The POP ahead of the damage is still listed. The push at offset 1 needs its opcode and three
// data bytes, 4 in all, while a program of 4 bytes has 3 left from there. The error ends the
// glyph's listing.
const std::string glyphCut =
    "glyph 2 \"cut\": 4 bytes\n"
    "  00000  POP[ ]                                 /* Pop */\n"
    "  Error: Push at offset 1 of glyph 2 \"cut\" runs past the end of the program: 4 bytes needed, 3 left\n";

// The made-up name carries the opcode in decimal: 0x28 is 40. An undefined opcode counts as one
// byte long and is no error.
const std::string glyphOdd =
    "glyph 3 \"odd\": 1 byte\n"
    "  00000  INSTR40[ ]                             /* Unknown Instruction */\n";

// Without further arguments everything is listed: fpgm, prep, cvt, then the glyphs by index. The
// damage in glyph 2 ends only that glyph's listing; glyph 3 still follows, and the failure shows
// in the status alone.
TEST_F(DriverCommandLine, ListsTheFontProgramsThenEachGlyphs) {
    write("f.ttf", listedFont());
    Outcome all = orvane({"-d", "f.ttf"});
    EXPECT_EQ(all.output, fontProgram + controlValueProgram + controlValues + "glyph 0 \".notdef\": 0 bytes\n" +
                              glyphA + glyphCut + glyphOdd);
    EXPECT_EQ(all.status, 255) << "one program is damaged";

    // Only what is named, by name or by index, in the order asked, the same
    // glyph twice too.
    Outcome named = orvane({"-d", "f.ttf", "odd", "1", "A"});
    // Both "1" and "A" lead to glyph 1, hence glyphA twice. The damaged glyph is not asked for, so
    // the same font now gives status 0.
    EXPECT_EQ(named.output, glyphOdd + glyphA + glyphA);
    EXPECT_EQ(named.status, 0) << "an undefined opcode decodes";
    // The table names share one argument list with the glyph names, and the output keeps the order
    // asked for rather than the order of a full listing.
    Outcome own = orvane({"-d", "f.ttf", "cvt", "A", "prep", "fpgm"});
    EXPECT_EQ(own.output, controlValues + glyphA + controlValueProgram + fontProgram);
    EXPECT_EQ(own.status, 0);
    // Asked for alone, the damaged glyph fails the run, which ties the 255 of the full listing to
    // it.
    EXPECT_EQ(orvane({"-d", "f.ttf", "cut"}).status, 255);
}

TEST_F(DriverCommandLine, ListsUnnamedGlyphsAndMissingProgramsPlainly) {
    // With no names fontOf writes the post table of post3(), and the three empty byte strings
    // leave out fpgm, prep and cvt.
    write("f.ttf", fontOf({{}, {0x28}}, {}, {}, {}, {}));
    Outcome run = orvane({"-d", "f.ttf"});
    // An absent table gets a line of its own and is no failure. A glyph without a name is headed
    // by its index only, with no empty quotes.
    EXPECT_EQ(run.output, "fpgm: absent\nprep: absent\ncvt: absent\nglyph 0: 0 bytes\nglyph 1: 1 byte\n"
                          "  00000  INSTR40[ ]                             /* Unknown Instruction */\n");
    EXPECT_EQ(run.status, 0);
}

// The font program defines function 0 (it takes one value) and function 1
// (it takes one in each branch), the control value program jumps forward
// and back and defines an instruction, and the glyph calls the functions
// with numbers it pushed before the first call, then one it read.
TEST_F(DriverCommandLine, NamesFunctionsJumpTargetsAndNestsBlocks) {
    // The glyph pushes 2 1 1 0 5 1, the last on top. The first CALL takes 1 as its function, and
    // function 1 uses up the 5 in its IF. The second takes 0, and function 0 uses up a 1 in SRP0.
    // LOOPCALL then finds 1 as the function and 2 as the count. What RS reads is not known from
    // the program text, so the last CALL stays unnamed.
    write("f.ttf", fontOf({{0xB5, 0x02, 0x01, 0x01, 0x00, 0x05, 0x01, 0x2B, 0x2B, 0x2A, 0xB0, 0x03, 0x43, 0x2B}},
                          {"calls"},
                          {0xB1, 0x01, 0x00, 0x2C, 0x10, 0x2D, 0x2C, 0x58, 0xB0, 0x03, 0x21, 0x1B, 0x01, 0x59, 0x2D},
                          {0xB1, 0x05, 0x01, 0x78, 0xB0, 0x03, 0x65, 0x1C, 0xB0, 0x28, 0x89, 0x2D}, {}));
    Outcome run = orvane({"-d", "f.ttf", "fpgm", "prep", "calls"});
    // Jump targets count from the jump itself: JROT at 3 with 5 goes to 8, and JMPR at 7 goes to 4
    // because NEG has turned the pushed 3 into -3. In fpgm the second FDEF still finds the 1
    // pushed before the first, as a function's body does not run where it is defined. Each block
    // indents its lines by two more spaces.
    EXPECT_EQ(run.output,
              "fpgm: 15 bytes\n"
              "  00000  PUSHB[ ]  1 0                          /* Push Bytes */\n"
              "  00003  FDEF[ ]  function 0                    /* Function Definition */\n"
              "  00004    SRP0[ ]                              /* Set Reference Point 0 */\n"
              "  00005  ENDF[ ]                                /* End Function Definition */\n"
              "\n"
              "  00006  FDEF[ ]  function 1                    /* Function Definition */\n"
              "  00007    IF[ ]                                /* If */\n"
              "  00008      PUSHB[ ]  3                        /* Push Bytes */\n"
              "  00010      POP[ ]                             /* Pop */\n"
              "  00011    ELSE[ ]                              /* Else */\n"
              "  00012      SVTCA[1]                           /* Set Vectors to Axis [x] */\n"
              "  00013    EIF[ ]                               /* End If */\n"
              "  00014  ENDF[ ]                                /* End Function Definition */\n"
              "\n"
              "prep: 12 bytes\n"
              "  00000  PUSHB[ ]  5 1                          /* Push Bytes */\n"
              "  00003  JROT[ ]  to 00008                      /* Jump Relative on True */\n"
              "  00004  PUSHB[ ]  3                            /* Push Bytes */\n"
              "  00006  NEG[ ]                                 /* Negate */\n"
              "  00007  JMPR[ ]  to 00004                      /* Jump */\n"
              "  00008  PUSHB[ ]  40                           /* Push Bytes */\n"
              "  00010  IDEF[ ]  opcode 0x28                   /* Instruction Definition */\n"
              "  00011  ENDF[ ]                                /* End Function Definition */\n"
              "\n"
              "glyph 0 \"calls\": 14 bytes\n"
              "  00000  PUSHB[ ]  2 1 1 0 5 1                  /* Push Bytes */\n"
              "  00007  CALL[ ]  function 1                    /* Call */\n"
              "  00008  CALL[ ]  function 0                    /* Call */\n"
              "  00009  LOOPCALL[ ]  function 1, 2 times       /* Loop and Call */\n"
              "  00010  PUSHB[ ]  3                            /* Push Bytes */\n"
              "  00012  RS[ ]                                  /* Read Store */\n"
              "  00013  CALL[ ]                                /* Call */\n");
    EXPECT_EQ(run.status, 0);
}

// A function whose effect on the stack is not known (here it jumps) hides
// what was pushed before its call; so does the target of a jump, and an IF
// block whose two ways leave different values.
TEST_F(DriverCommandLine, NamesNothingThatDependsOnHowTheProgramRuns) {
    // Function 0 pushes 1 and jumps. The glyph has four parts that each end in a CALL: two calls
    // in a row, a call that is a jump's target, an IF whose two ways both push 0, and an IF whose
    // ways push 0 and 2.
    write("f.ttf", fontOf({{0xB2, 0x00, 0x00, 0x00, 0x2B, 0x2B, 0xB1, 0x00, 0x00, 0xB0, 0x01, 0x1C, 0x2B,
                            0xB1, 0x00, 0x01, 0x58, 0xB0, 0x00, 0x1B, 0xB0, 0x00, 0x59, 0x2B,
                            0xB0, 0x01, 0x58, 0xB0, 0x00, 0x1B, 0xB0, 0x02, 0x59, 0x2B}},
                          {"calls"}, {0xB1, 0x01, 0x00, 0x2C, 0xB0, 0x01, 0x1C, 0x2D}, {}, {}));
    Outcome run = orvane({"-d", "f.ttf", "calls"});
    // The CALL at 5 would find one of the three pushed zeros, but only if the call at 4 left them
    // alone, so no function is named. The CALL at 23 is named because both ways leave 0. The one
    // at 33 is not, although the pushed condition is 1: the listing does not pick a way from a
    // known condition.
    EXPECT_EQ(run.output,
              "glyph 0 \"calls\": 34 bytes\n"
              "  00000  PUSHB[ ]  0 0 0                        /* Push Bytes */\n"
              "  00004  CALL[ ]  function 0                    /* Call */\n"
              "  00005  CALL[ ]                                /* Call */\n"
              "  00006  PUSHB[ ]  0 0                          /* Push Bytes */\n"
              "  00009  PUSHB[ ]  1                            /* Push Bytes */\n"
              "  00011  JMPR[ ]  to 00012                      /* Jump */\n"
              "  00012  CALL[ ]                                /* Call */\n"
              "  00013  PUSHB[ ]  0 1                          /* Push Bytes */\n"
              "  00016  IF[ ]                                  /* If */\n"
              "  00017    PUSHB[ ]  0                          /* Push Bytes */\n"
              "  00019  ELSE[ ]                                /* Else */\n"
              "  00020    PUSHB[ ]  0                          /* Push Bytes */\n"
              "  00022  EIF[ ]                                 /* End If */\n"
              "  00023  CALL[ ]  function 0                    /* Call */\n"
              "  00024  PUSHB[ ]  1                            /* Push Bytes */\n"
              "  00026  IF[ ]                                  /* If */\n"
              "  00027    PUSHB[ ]  0                          /* Push Bytes */\n"
              "  00029  ELSE[ ]                                /* Else */\n"
              "  00030    PUSHB[ ]  2                          /* Push Bytes */\n"
              "  00032  EIF[ ]                                 /* End If */\n"
              "  00033  CALL[ ]                                /* Call */\n");
}

TEST_F(DriverCommandLine, AControlValueTableOfOddLengthListsUpToItsLastByte) {
    // Three bytes: the value -1 in two of them, then one byte left over.
    write("f.ttf", fontOf({{}}, {}, {}, {}, Data().s16(-1).u8(7)));
    Outcome run = orvane({"-d", "f.ttf", "cvt"});
    // The whole values come first, then the error for the odd byte. The heading counts only whole
    // values, and the run fails as it does for a damaged program.
    EXPECT_EQ(run.output, "cvt: 1 value\n"
                          "      0      -1\n"
                          "  Error: The control value table is 3 bytes long, which leaves its last byte outside any "
                          "value\n");
    EXPECT_EQ(run.status, 255);
}

// Each failure prints its message and nothing else. In the case that asks for "A" and "B", A
// exists but is not listed, so the names have to be looked up before any listing is printed. Index
// 4 is the first one past the end, as listedFont has glyphs 0 to 3.
TEST_F(DriverCommandLine, AMissingFontOrGlyphIsOneMessage) {
    write("f.ttf", listedFont());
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
        // The last argument labels a failed case, as the cases share one loop.
        EXPECT_EQ(run.output, c.output) << c.arguments.back();
        EXPECT_EQ(run.status, 255);
    }
}

// What the compiler writes decodes whole, plain and optimised.
TEST_F(DriverCommandLine, CompiledProgramsListWithoutDamage) {
    // The source and its font are copied so that the compile works on files in the scratch folder
    // and leaves the source tree as it is.
    std::filesystem::create_directory(folder / "examples");
    for (const char* name : {"hint.orv", "DejaVuSans.ttf"})
        std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / name,
                                   folder / "examples" / name);
    for (const char* flag : {"-l", "-o"}) {
        SCOPED_TRACE(flag);
        // An assertion rather than an expectation, since there would be no fresh font to list if
        // the compile failed.
        ASSERT_EQ(orvane({flag, "examples/hint.orv"}).status, 0);
        Outcome run = orvane({"-d", "examples/DejaVuSans-hinted.ttf", "fpgm", "E", "H", "I", "l"});
        EXPECT_EQ(run.status, 0);
        // Damage is reported in lines with "Error", and an undefined opcode is listed as "Unknown
        // Instruction", so neither word may turn up.
        EXPECT_EQ(run.output.find("Error"), std::string::npos);
        EXPECT_EQ(run.output.find("Unknown"), std::string::npos);
        EXPECT_NE(run.output.find("  FDEF[ ]  function 0 "), std::string::npos);
        // The two spaces in front keep this from matching inside a LOOPCALL line, so a plain call
        // with a resolved function number has to be there.
        EXPECT_NE(run.output.find("  CALL[ ]  function 0 "), std::string::npos);
        EXPECT_NE(run.output.find("glyph "), std::string::npos);
    }
}

}  // namespace
