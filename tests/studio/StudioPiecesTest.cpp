// The studio's pieces that need no server: the font it watches beside the
// program, its command line, the listing it marks steps in, the character
// map its chooser searches and its token comparison.
#include <gtest/gtest.h>

#include "studio/server/Options.h"
#include "studio/server/ProgramCompiler.h"
#include "studio/server/Studio.h"
#include "studio/server/Views.h"

namespace {

TEST(StudioCompile, TheFontToWatchIsTheOneInputNames) {
    // Leading spaces and an earlier comment line don't hide the directive, and the name runs from
    // quote to quote, so its space survives.
    EXPECT_EQ(studio::inputNameOf("// x\n #input \"examples/a b.ttf\"\n"), "examples/a b.ttf");
    EXPECT_EQ(studio::inputNameOf("void H() {}\n"), "");
    // Here #input follows other text inside a // comment, so it names nothing and the result is
    // empty, just as for a program without the directive.
    EXPECT_EQ(studio::inputNameOf("// use #input \"x\" here\n"), "");
}

TEST(StudioCommandLine, OptionsAndTheirComplaints) {
    struct Case {
        std::vector<const char*> words;
        const char* complaint;
    };
    const std::string program = std::string(ORVANE_SOURCE_DIR) + "/examples/hint.orv";
    const std::string font = std::string(ORVANE_SOURCE_DIR) + "/examples/DejaVuSans.ttf";
    // The cases hold c_str() pointers into program and font, so both strings must stay alive and
    // unchanged until the loop ends. 0 and 65536 sit just outside the port range at either end; a
    // --port with no word after it gets a different complaint.
    const Case cases[] = {
        {{"--port", "8080", "--interpreter", "35", "-o", program.c_str()}, ""},
        {{}, "--studio needs a program (.orv) or a font file."},
        {{program.c_str(), "--port"}, "--port needs a port number from 1 to 65535."},
        {{program.c_str(), "--port", "65536"}, "The port \"65536\" is not a number from 1 to 65535."},
        {{program.c_str(), "--port", "0"}, "The port \"0\" is not a number from 1 to 65535."},
        {{program.c_str(), "other.orv"}, "--studio opens one file; \"other.orv\" is a second one."},
        {{"--write", font.c_str()}, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"Orvane", "--studio"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        // Fresh options for each case, so that one command line can't affect the next.
        studio::StudioOptions options;
        std::string complaint = studio::parseOptions(static_cast<int>(argv.size()), argv.data(), options);
        // This complaint contains the font's path, built at run time, so the "" in its table row
        // is not compared. The size test comes first because the case without words has no
        // words[0]; std::string makes the comparison one of text rather than of pointers.
        if (c.words.size() == 2 && c.words[0] == std::string("--write"))
            EXPECT_EQ(complaint, "-o, -k and --write go with a program; \"" + font + "\" is a font.");
        else
            EXPECT_EQ(complaint, c.complaint);
    }
    studio::StudioOptions options;
    const char* argv[] = {"Orvane", "--studio", "--port", "8080", "--interpreter", "35", program.c_str()};
    // 7 is the number of entries in argv and must change with them.
    ASSERT_EQ(studio::parseOptions(7, argv, options), "");
    EXPECT_EQ(options.port, 8080);
    EXPECT_EQ(options.hinting.interpreterVersion, 35);
    EXPECT_FALSE(options.isFont);
    EXPECT_TRUE(studio::looksLikeFont(font));
}

TEST(StudioListing, StepsFindTheirLinesByProgramAndOffset) {
    const std::string listing =
        "fpgm: 5 bytes\n"
        "  00000  PUSHB[ ]  0                     /* Push Bytes */\n"
        "  00002  FDEF[ ]  function 0             /* Function Definition */\n"
        "\n"
        "glyph 43 \"H\": 3 bytes\n"
        "  00000  SVTCA[0]                        /* Set Vectors to Axis [y] */\n"
        "  Error: damaged\n";
    const std::vector<studio::ListingLine> lines = studio::parseListing(listing);
    // The text has seven lines and the blank one is dropped, leaving indices 0 to 5. The assertion
    // stops the test before a shorter result is indexed out of range.
    ASSERT_EQ(lines.size(), 6u);
    // A heading has no instruction, which -1 marks; the error line at index 5 gets the same.
    EXPECT_EQ(lines[0].offset, -1);
    EXPECT_EQ(lines[2].program, "fpgm");
    EXPECT_EQ(lines[2].offset, 2);
    // Both programs have an offset 0, so the program is needed to tell them apart; a "glyph"
    // heading yields "glyf".
    EXPECT_EQ(lines[4].program, "glyf");
    EXPECT_EQ(lines[4].offset, 0);
    EXPECT_EQ(lines[5].offset, -1);
}

TEST(StudioFont, CharactersMapToTheirGlyphs) {
    studio::StudioFont font;
    font.read(util::String(std::string(ORVANE_SOURCE_DIR) + "/examples/DejaVuSans.ttf"));
    const auto map = studio::characterMap(font);
    // Checked first because at() throws for a missing key.
    ASSERT_TRUE(map.count('H'));
    EXPECT_EQ(map.at('H'), 43);
    EXPECT_EQ(map.at('l'), 79);
    EXPECT_GT(map.size(), 3000u);
}

TEST(StudioToken, OnlyTheWholeTokenPasses) {
    EXPECT_TRUE(studio::sameToken("abc123", "abc123"));
    // A comparison that stopped at the shorter length would accept this prefix, the longer string
    // below and the empty one.
    EXPECT_FALSE(studio::sameToken("abc12", "abc123"));
    EXPECT_FALSE(studio::sameToken("abc1234", "abc123"));
    EXPECT_FALSE(studio::sameToken("abd123", "abc123"));
    EXPECT_FALSE(studio::sameToken("", "abc123"));
}

}  // namespace
