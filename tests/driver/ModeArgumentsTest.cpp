// The command lines of the modes that read a font: options in any order,
// sizes as ranges, --quiet, the faces of a collection, and the fonts they
// and the compile refuse, with what the refusal says.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;

// The two faces of both.ttc are built from the same glyph lists as one.ttf and two.ttf, so what a
// mode prints for a face can be held against what it prints for the single font. Glyph names,
// glyph counts and picture names in the tests follow from these lists; a change here moves many
// expected texts.
class ModeArguments : public DriverCommandLine {
protected:
    // An override replaces the base's SetUp, and the framework does not chain them, so the base's
    // is called by hand before any font is written.
    void SetUp() override {
        DriverCommandLine::SetUp();
        // The place in the list is the glyph index: .notdef is 0 and A is 1, which is where the 1
        // in picture names such as 1-A-9.svg comes from.
        write("one.ttf", fixture::font({".notdef", "A", "B"}));
        write("two.ttf", fixture::font({".notdef", "C"}));
        write("both.ttc", fixture::collection({fixture::font({".notdef", "A", "B"}), fixture::font({".notdef", "C"})}));
    }

    // The ppem of each run of a --hint --json document, in order.
    static std::vector<int> ppems(const std::string& document) {
        // The document is scanned as text, not parsed. The key includes the colon and one space,
        // so other spacing in the JSON would give an empty list. A document without the key gives
        // an empty list too.
        std::vector<int> sizes;
        const std::string key = "\"ppem\": ";
        // Each search starts one character past the last hit, and atoi stops at the first
        // character that is no digit: "ppem": 12, adds 12.
        for (std::size_t at = document.find(key); at != std::string::npos; at = document.find(key, at + 1))
            sizes.push_back(std::atoi(document.c_str() + at + key.size()));
        return sizes;
    }
};

// Each mode gives the same output whatever the order of its options, the
// font being the first argument that is none.
TEST_F(ModeArguments, OptionsComeInAnyOrder) {
    // The first command of a pair has the font right after the mode, the second has it elsewhere
    // or splits what follows it. In the second pair the glyph names A and B stand on both sides of
    // --size 12 and must still both be taken as glyphs, in that order.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"--hint", "one.ttf", "--size", "12", "--json", "A"}, {"--hint", "--json", "--size", "12", "one.ttf", "A"}},
        {{"--hint", "one.ttf", "--size", "12", "--interpreter", "35", "A", "B"},
         {"--hint", "--interpreter", "35", "one.ttf", "A", "--size", "12", "B"}},
        {{"--trace", "one.ttf", "--size", "9", "--prep", "A"}, {"--trace", "--prep", "--size", "9", "one.ttf", "A"}},
        {{"--points", "one.ttf", "--json", "B"}, {"--points", "--json", "one.ttf", "B"}},
        {{"-d", "both.ttc", "--face", "1", "C"}, {"-d", "--face", "1", "both.ttc", "C"}},
    };
    for (const auto& [usual, shuffled] : cases) {
        // The usual order must succeed by itself; comparing outputs alone would also accept two
        // runs that fail with the same message.
        const Outcome expected = orvane(usual);
        EXPECT_EQ(expected.status, 0) << expected.output;
        const Outcome run = orvane(shuffled);
        EXPECT_EQ(run.output, expected.output) << shuffled[0];
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(ModeArguments, SizesAreListsRangesOrBoth) {
    // The last case shows that a range with equal ends is one size, and that sizes keep the order
    // given and are neither sorted nor merged: 20,9-9,9 gives 20, 9, 9.
    const std::pair<std::string, std::vector<int>> cases[] = {
        {"12", {12}},
        {"7-10", {7, 8, 9, 10}},
        {"8,10-12", {8, 10, 11, 12}},
        {"20,9-9,9", {20, 9, 9}},
    };
    for (const auto& [sizes, expected] : cases) {
        const Outcome run = orvane({"--hint", "one.ttf", "--json", "--size", sizes, "A"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ppems(run.output), expected) << sizes;
    }
    // A backwards range is quoted without the rest of its list, and the advice swaps its ends:
    // 8,12-9 is refused for 12-9, with 9-12 offered. The other cases are an open end, an end one
    // past the limit of 10000, and a range with three numbers.
    const std::pair<std::string, std::string> refused[] = {
        {"30-7", "Error: The sizes \"30-7\" run backwards: give the smaller first, as in 7-30.\n"},
        {"8,12-9", "Error: The sizes \"12-9\" run backwards: give the smaller first, as in 9-12.\n"},
        {"7-", "Error: The sizes \"7-\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
        {"1-10001",
         "Error: The sizes \"1-10001\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
        {"7-8-9",
         "Error: The sizes \"7-8-9\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
    };
    for (const auto& [sizes, message] : refused) {
        const Outcome run = orvane({"--hint", "one.ttf", "--size", sizes, "A"});
        // The whole output is compared, so a refusal must come before any hinting result is
        // printed.
        EXPECT_EQ(run.output, message);
        EXPECT_EQ(run.status, 255);
    }
}

// Where pictures are written, --quiet leaves only the lines that name them.
TEST_F(ModeArguments, QuietLeavesOutTheTextTablesOfPictures) {
    // Each size gets its own file, named by glyph index, glyph name and size, and the lines come
    // in the order of the sizes.
    const Outcome run = orvane({"--hint", "one.ttf", "--size", "9,12", "--svg", "pictures", "--quiet", "A"});
    EXPECT_EQ(run.output, "Wrote pictures/1-A-9.svg\nWrote pictures/1-A-12.svg\n");
    EXPECT_EQ(run.status, 0);
    // The same command without --quiet shows that there is a table to leave out; without this
    // check the first one would pass even if the mode had stopped printing tables altogether.
    const Outcome loud = orvane({"--hint", "one.ttf", "--size", "9,12", "--svg", "pictures", "A"});
    EXPECT_NE(loud.output.find("A (glyph 1) at 12 ppem"), std::string::npos);

    // Without --svg nothing would be left to print, so --quiet is refused rather than ignored.
    const Outcome alone = orvane({"--hint", "one.ttf", "--size", "12", "--quiet", "A"});
    EXPECT_EQ(alone.output, "Error: --quiet leaves out the text tables where pictures are written: add --svg DIR.\n");
    EXPECT_EQ(alone.status, 255);
}

// Pictures that could not be held are refused before anything is hinted or
// written, here a sheet past the largest file the run may write (64 KB, or
// 128 where the shell counts kilobytes); what fits under the same limit is
// written.
TEST_F(ModeArguments, PicturesTooLargeToHoldAreRefusedBeforeTheyStart) {
    // The && keeps the program from running without a limit if the shell cannot set one.
    const std::string limit = "ulimit -f 128 && ";
    // The range asks for 1000 sizes on one sheet, far beyond either reading of the limit. The 7.0
    // MB expected below belongs to this fixture font and these sizes, so a change to the font or
    // to how a sheet is measured can move it.
    const Outcome refused =
        orvane({"--hint", "one.ttf", "--size", "1-1000", "--svg", "pictures", "--sheet", "--quiet"}, limit);
    // The message is checked in two parts because the number between them is 64 or 128, depending
    // on the unit the shell counts in.
    const std::string start = "Error: \"pictures/sheet.svg\" would be at least 7.0 MB, more than the ";
    const std::string end = ".0 KB this process may write to one file: ask for fewer glyphs or sizes.\n";
    EXPECT_EQ(refused.output.rfind(start, 0), 0u) << refused.output;
    EXPECT_TRUE(refused.output.ends_with(end)) << refused.output;
    EXPECT_EQ(refused.status, 255);
    // Only the fonts from the set-up remain, so the refusal left no picture behind, not even a
    // partial one.
    EXPECT_EQ(files(), (std::vector<std::string>{"both.ttc", "one.ttf", "two.ttf"}));

    // One size under the same limit succeeds, which shows that the refusal above comes from the
    // size of the sheet and not from the limit being set.
    const Outcome fits = orvane({"--hint", "one.ttf", "--size", "9", "--svg", "pictures", "--sheet", "--quiet"}, limit);
    EXPECT_EQ(fits.output, "Wrote pictures/sheet.svg\n");
    EXPECT_EQ(fits.status, 0);
}

// Face 0 unless --face says otherwise, in every mode that reads a font.
TEST_F(ModeArguments, ACollectionOpensAtTheFaceAsked) {
    // Each pair sets a face of the collection against the single font with the same glyphs. The
    // first has no --face and must give face 0; the last shows that --face 0 is also accepted for
    // a file that is no collection.
    const std::pair<std::vector<std::string>, std::vector<std::string>> same[] = {
        {{"--points", "both.ttc"}, {"--points", "one.ttf"}},
        {{"--points", "both.ttc", "--face", "1"}, {"--points", "two.ttf"}},
        {{"--hint", "both.ttc", "--face", "1", "--size", "12", "--json"}, {"--hint", "two.ttf", "--size", "12", "--json"}},
        {{"--trace", "both.ttc", "--face", "0", "--size", "12", "B"}, {"--trace", "one.ttf", "--size", "12", "B"}},
        {{"-d", "both.ttc", "--face", "1"}, {"-d", "two.ttf"}},
        {{"--points", "one.ttf", "--face", "0"}, {"--points", "one.ttf"}},
    };
    for (const auto& [collected, alone] : same) {
        const Outcome run = orvane(collected);
        const Outcome expected = orvane(alone);
        // The two commands name different files, so they can only agree while these modes leave
        // the font's file name out of their output.
        EXPECT_EQ(run.output, expected.output) << collected[0] << " " << collected.size();
        EXPECT_EQ(run.status, 0) << run.output;
    }

    // The counts include .notdef: face 0 has it with A and B, which makes 3.
    const Outcome listed = orvane({"--points", "both.ttc", "--face", "list"});
    EXPECT_EQ(listed.output,
              "both.ttc: a font collection of 2 faces\n"
              "  face 0: 3 glyphs\n"
              "  face 1: 2 glyphs\n");
    EXPECT_EQ(listed.status, 0);
    // Listing works on a single font as well, here with the option before the font and with no
    // --size given.
    const Outcome one = orvane({"--hint", "--face", "list", "one.ttf"});
    EXPECT_EQ(one.output, "one.ttf: one font, not a collection\n  face 0: 3 glyphs\n");

    // Two faces are numbered 0 and 1, so 2 is the first index out of range. Errors that depend on
    // the file name the font; those about the argument itself do not. The index 99999999999 does
    // not fit in 32 bits and must be refused as no index, not wrapped round to some face.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--points", "both.ttc", "--face", "2"},
         "Error: Font \"both.ttc\", reading from file: The collection has 2 faces, numbered from 0: there is no face "
         "2.\n"},
        {{"--points", "one.ttf", "--face", "1"},
         "Error: Font \"one.ttf\", reading from file: The file is one font, not a collection: its only face is 0.\n"},
        {{"--hint", "both.ttc", "--size", "12", "--face", "first"},
         "Error: The face \"first\" is no index: --face needs the index of a face of a collection, from 0, or \"list\" "
         "to list them, as in --face 1.\n"},
        {{"-d", "both.ttc", "--face"},
         "Error: --face needs the index of a face of a collection, from 0, or \"list\" to list them, as in --face 1.\n"},
        {{"--trace", "both.ttc", "--size", "12", "--face", "99999999999", "C"},
         "Error: The face \"99999999999\" is no index: --face needs the index of a face of a collection, from 0, or "
         "\"list\" to list them, as in --face 1.\n"},
    };
    for (const auto& [arguments, message] : refused) {
        const Outcome run = orvane(arguments);
        EXPECT_EQ(run.output, message);
        EXPECT_EQ(run.status, 255);
    }
}

// fontTools writes the tables two faces have in common once, where both
// directories point, and the faces' other tables in between.
TEST_F(ModeArguments, ACollectionWithSharedTablesOpensAtEitherFace) {
    // The script names its fonts without a folder, so the shell first changes to the one they were
    // written in.
    const std::string build = "cd " + validation::shellQuoted(folder.string()) + " && " +
                              validation::shellQuoted(ORVANE_PYTHON) +
                              " -c \"from fontTools.ttLib import TTFont; from fontTools.ttLib.ttCollection import "
                              "TTCollection; c = TTCollection(); c.fonts = [TTFont('one.ttf'), TTFont('two.ttf')]; "
                              "c.save('shared.ttc', shareTables=True)\" 2>/dev/null";
    // The rest of the test needs shared.ttc, so a failed build ends it here. The script's own
    // errors are discarded, and the command is printed instead so that it can be run by hand.
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    for (const char* face : {"0", "1"}) {
        // One side is made a std::string so that the characters are compared; two const char
        // pointers would be compared by address.
        const std::string font = face == std::string("0") ? "one.ttf" : "two.ttf";
        for (const std::string mode : {"--points", "-d"}) {
            const Outcome run = orvane({mode, "shared.ttc", "--face", face});
            EXPECT_EQ(run.output, orvane({mode, font}).output) << mode << " " << face;
            EXPECT_EQ(run.status, 0);
        }
    }
}

// A collection that claims more faces than it has room for lists what it
// can and says so.
TEST_F(ModeArguments, ADamagedCollectionIsListedAsFarAsItGoes) {
    Bytes damaged = fixture::collection({fixture::font({".notdef", "A"})});
    // Bytes 8 to 11 of a collection header hold the number of faces, high byte first, so writing
    // the last one turns 1 into 200. The place of face 0, which comes after them, is untouched,
    // and that face can still be read.
    damaged[11] = 200;  // 200 faces
    write("damaged.ttc", damaged);
    const Outcome run = orvane({"--points", "damaged.ttc", "--face", "list"});
    // Only the start is compared: the number that follows depends on the length of the fixture's
    // file.
    EXPECT_EQ(run.output.rfind("damaged.ttc: a font collection of 200 faces\n  Error: the header names 200 faces, but "
                               "the file has room for the places of only ", 0),
              0u)
        << run.output;
    // The good face is listed with its glyphs before the first bad one, whose reason is left open
    // here.
    EXPECT_NE(run.output.find("  face 0: 2 glyphs\n  face 1: Error: "), std::string::npos) << run.output;
    // The status reports the damage even though part of the list was printed.
    EXPECT_EQ(run.status, 255);
}

// The compile takes one font: a collection is refused with a command that
// takes a face out of it (which the test runs, and compiles against), a
// font of CFF outlines with what is missing in it.
TEST_F(ModeArguments, TheCompileRefusesACollectionOrCffOutlinesAsInput) {
    // The source itself is valid, so the compile reports 0 errors and the refusal comes only when
    // the input font is read for linking.
    write("t.orv", "#input \"both.ttc\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n");
    const Outcome run = orvane({"t.orv"});
    // Kept in one string because it is both expected in the note and run further down, so the
    // advice printed is the advice tested.
    const std::string command =
        "pyftsubset \"both.ttc\" --font-number=0 --glyphs='*' --output-file=\"both-0.ttf\"";
    EXPECT_EQ(run.output,
              "t.orv: 0 errors, 0 warnings.\nLinking up...\n"
              "Error: Font \"both.ttc\", reading from file: The file is a font collection (ttcf) of 2 faces, not one "
              "font.\n"
              "note: #input takes one font, and \"both.ttc\" is a collection: take a face out of it into a font of its "
              "own first, e.g. with fontTools: " +
                  command + " (Orvane --points \"both.ttc\" --face list lists the faces).\n");
    EXPECT_EQ(run.status, 255);
    // With -k the refusal opens the output, without the compile's lines before it; finding the
    // text at position 0 checks that.
    EXPECT_EQ(orvane({"-k", "t.orv"}).output.rfind("Error: Font \"both.ttc\", reading from file: The file is a font "
                                                   "collection (ttcf) of 2 faces, not one font.\nnote: #input takes "
                                                   "one font",
                                                   0),
              0u);

    // The tool's name is cut off the command and its arguments are given to the fontTools.subset
    // module of the chosen Python, so the test does not need pyftsubset on the path. The quotes in
    // the arguments are left for the shell to read.
    const std::string subset = "cd " + validation::shellQuoted(folder.string()) + " && " +
                               validation::shellQuoted(ORVANE_PYTHON) + " -m fontTools.subset" +
                               command.substr(std::string("pyftsubset").size()) + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(subset.c_str()), 0) << subset;
    // The source is overwritten to take the extracted face as its input, and this time the whole
    // compile must succeed.
    write("t.orv", "#input \"both-0.ttf\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n");
    const Outcome extracted = orvane({"t.orv"});
    EXPECT_EQ(extracted.status, 0) << extracted.output;

    // The version number spells OTTO in ASCII. The font holds nothing but a four-byte CFF table,
    // so the refusal has to come before any other table is asked for.
    write("cff.otf", OpenType::testing::buildSfnt({{"CFF ", {0, 0, 0, 0}}}, 0x4F54544F));
    write("t.orv", "#input \"cff.otf\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n");
    // Shared by both checks below: the compile prints it after its own lines, --points prints it
    // alone.
    const std::string refusal =
        "Error: Font \"cff.otf\", reading from file: The font has CFF outlines (sfnt version OTTO), which carry no "
        "TrueType instructions: only fonts of TrueType outlines can be read.\n";
    EXPECT_EQ(orvane({"t.orv"}).output, "t.orv: 0 errors, 0 warnings.\nLinking up...\n" + refusal);
    EXPECT_EQ(orvane({"--points", "cff.otf"}).output, refusal);
}

// A name that leads nowhere is relative to the folder Orvane runs in, not
// to the source's; where the source's folder has the font, the note says so.
TEST_F(ModeArguments, AnInputFontThatCannotBeOpenedIsExplained) {
    std::filesystem::create_directory(folder / "sub");
    write("sub/t.orv", "#input \"one.ttf\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n");
    // The copy gets a name that does not exist in the upper folder, so in.ttf can be found only
    // beside the source.
    std::filesystem::copy_file(folder / "one.ttf", folder / "sub" / "in.ttf");
    write("sub/u.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n");
    // The note prints the folder with symbolic links resolved, and a temporary folder may be
    // reached through one, so the expected path is resolved in the same way.
    const std::string here = std::filesystem::canonical(folder).string();
    EXPECT_EQ(orvane({"sub/t.orv"}).status, 0) << "one.ttf is here, beside the folder of the source";
    const Outcome run = orvane({"sub/u.orv"});
    EXPECT_EQ(run.output, "sub/u.orv: 0 errors, 0 warnings.\nLinking up...\n"
                          "Error: Font \"in.ttf\", reading from file: Could not open file.\n"
                          "note: #input names \"in.ttf\": names are relative to the folder Orvane runs in, " +
                              here + ", not to the source file; \"sub/in.ttf\" is there.\n");
    EXPECT_EQ(run.status, 255);

    // For an absolute name the folder Orvane runs in plays no part, so the note says only that the
    // file cannot be opened. The line breaks around the expected text make it a whole line of the
    // output.
    write("v.orv", "#input \"/nonexistent/in.ttf\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n");
    EXPECT_NE(orvane({"v.orv"}).output.find("\nnote: #input names \"/nonexistent/in.ttf\", which cannot be opened.\n"),
              std::string::npos);
}

}  // namespace
