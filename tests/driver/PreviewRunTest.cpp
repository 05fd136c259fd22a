// The compile's --preview: arguments it could not run with are refused
// before the compile, and a glyph the font lacks before the font is written,
// so that a failed preview never leaves a font behind with status 255.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

TEST_F(DriverCommandLine, PreviewThatCannotRunWritesNoFont) {
    write("in.ttf", fixture::font({".notdef", "A", "B"}));
    write("t.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A() {}\n");
    const std::string compiled =
        "t.orv: 0 errors, 0 warnings.\nLinking up...\nLinked t.orv: 0 errors, 0 warnings.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"--preview", "A"}, "Error: --preview needs --size with the sizes in pixels per em.\n"},
        {{"--preview", "A", "--size", "0"},
         "Error: The sizes \"0\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
        {{"--preview", "A", "--size", "9-12", "--quiet"},
         "Error: --quiet leaves out the text tables where pictures are written: add --svg DIR.\n"},
        {{"--preview", "A", "--size", "12", "--interpreter", "41"},
         "Error: The interpreter version \"41\" is neither 35 nor 40.\n"},
        {{"--preview", "A", "--size", "12", "--render", "cleartype"},
         "Error: The rendering \"cleartype\" is none of mono, gray and lcd.\n"},
        {{"--preview", "A", "--size", "12", "--waterfall", "9-12"},
         "Error: --waterfall draws into the folder of --svg: add --svg DIR.\n"},
        {{"--preview", ",", "--size", "12"}, "Error: --preview \",\" has an empty glyph name: give GLYPH[,GLYPH...].\n"},
        {{"--preview", "A,,B", "--size", "12"},
         "Error: --preview \"A,,B\" has an empty glyph name: give GLYPH[,GLYPH...].\n"},
        {{"--preview", "", "--size", "12"}, "Error: --preview \"\" has an empty glyph name: give GLYPH[,GLYPH...].\n"},
        {{"--preview", "A,Z", "--size", "12"}, compiled + "Error: The font has no glyph named \"Z\" nor one of that index.\n"},
        {{"-l", "--preview", "Z", "--size", "12"}, compiled + "Error: The font has no glyph named \"Z\" nor one of that index.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        SCOPED_TRACE(arguments[1]);
        arguments.push_back("t.orv");
        const Outcome run = orvane(arguments);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "t.orv"}));
    }
    const Outcome run = orvane({"--preview", "A,1", "--size", "12", "t.orv"});
    EXPECT_EQ(run.output.rfind(compiled + "A (glyph 1) at 12 ppem: ", 0), 0u) << run.output;
    EXPECT_EQ(run.status, 0);
    const Outcome rendered = orvane({"--preview", "A", "--size", "12", "--render", "lcd", "t.orv"});
    EXPECT_EQ(rendered.output.rfind(compiled + "A (glyph 1) at 12 ppem: ", 0), 0u) << rendered.output;
    EXPECT_EQ(rendered.status, 0);
}

// A glyph whose program puts a point on control value 3 with MIAP: its
// picture has the line of that value at its height (1024 units at 16 ppem
// are 8 pixels) and the value in the table, named by the program's #cvt
// label wherever the font came from the program, in memory or just
// written; a font read from a file has the line and the row without it.
TEST_F(DriverCommandLine, PicturesShowTheControlValuesAGlyphIsAlignedToWithTheirNames) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    write("t.orv",
          "#input \"in.ttf\"\n#output \"out.ttf\"\n#cvt base: 0 one: 10 two: 20 top: 1024\n"
          "void A() { setVectorsY(); movePointRound(1u, 8u, top); }\n");
    auto lineRow = [&](const std::string& picture) {
        const std::string svg = read(picture);
        std::smatch grid;
        EXPECT_TRUE(std::regex_search(svg, grid, std::regex(R"re(data-bottom="(-?\d+)" data-columns="\d+" data-rows="(\d+)")re")))
            << picture;
        if (grid.empty()) return -1;
        const int top = std::stoi(grid[1]) + std::stoi(grid[2]);
        EXPECT_NE(svg.find("<path class=\"height\" data-cvt=\"3\" d=\"M0 " + std::to_string((top - 8) * 40) + "h"),
                  std::string::npos)
            << picture;
        return int(svg.find("data-cvt=\"3\""));
    };
    const std::string named = "<text class=\"cvt\" data-index=\"3\" y=\"44\"><tspan x=\"0\">3</tspan><tspan x=\"48\">top</tspan>";
    const std::string values = "<tspan class=\"num\" x=\"\\d+\">512</tspan><tspan class=\"num\" x=\"\\d+\">8.00</tspan>";

    ASSERT_EQ(orvane({"--hint", "t.orv", "--size", "16", "--svg", "memory", "A"}).status, 0);
    EXPECT_GE(lineRow("memory/1-A-16.svg"), 0);
    EXPECT_NE(read("memory/1-A-16.svg").find(">cvt 3 top</text>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(read("memory/1-A-16.svg"), std::regex(named + values)));

    ASSERT_EQ(orvane({"--preview", "A", "--size", "16", "--svg", "written", "t.orv"}).status, 0);
    EXPECT_GE(lineRow("written/1-A-16.svg"), 0);
    EXPECT_TRUE(std::regex_search(read("written/1-A-16.svg"), std::regex(named + values)));

    ASSERT_EQ(orvane({"--hint", "out.ttf", "--size", "16", "--svg", "file", "A"}).status, 0);
    EXPECT_GE(lineRow("file/1-A-16.svg"), 0);
    EXPECT_NE(read("file/1-A-16.svg").find(">cvt 3</text>"), std::string::npos);
    EXPECT_TRUE(std::regex_search(read("file/1-A-16.svg"),
                                  std::regex("<tspan x=\"0\">3</tspan><tspan x=\"48\"></tspan>" + values)));
}

}  // namespace
