// The compile's --preview: arguments it could not run with are refused
// before the compile, and a glyph the font lacks before the font is written,
// so that a failed preview never leaves a font behind with status 255.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
