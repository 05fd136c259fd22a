// --hint's choice of interpreter version, and how it shows the moves that
// version 40's backward compatibility left out: a marker per point in the
// listing, an "ignored" key per run in the document.

#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

class HintInterpreter : public DriverCommandLine {
protected:
    void SetUp() override {
        DriverCommandLine::SetUp();
        std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "DejaVuSans.ttf",
                                   folder / "DejaVuSans.ttf");
    }
};

TEST_F(HintInterpreter, BadVersionsAndRenderingsAreRefused) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--render", "grey"}, "Error: The rendering \"grey\" is none of mono, gray and lcd.\n"},
        {{"--render", ""}, "Error: The rendering \"\" is none of mono, gray and lcd.\n"},
        {{"--render"}, "Error: --render needs the rendering to show: mono, gray or lcd.\n"},
        {{"--interpreter", "38"}, "Error: The interpreter version \"38\" is neither 35 nor 40.\n"},
        {{"--interpreter", "40x"}, "Error: The interpreter version \"40x\" is neither 35 nor 40.\n"},
        {{"--interpreter"}, "Error: --interpreter needs the interpreter version to emulate: 35 or 40.\n"},
    };
    for (const auto& [options, message] : cases) {
        std::vector<std::string> arguments = {"--hint", "DejaVuSans.ttf", "--size", "12", "H"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        Outcome run = orvane(arguments);
        EXPECT_EQ(run.output, message);
        EXPECT_EQ(run.status, 255);
    }
}

// Without the option the version is 40, as in FreeType: DejaVu Sans does not
// ask for native moves, so for the grey rendering its H keeps its unhinted x
// (the stems' edges at 75 and 151, not 64 and 128), the advance is the
// unhinted one rounded and the stems' edges are grey. A monochrome target
// is hinted natively in version 40 too, as in version 35, where it is the
// default: one-pixel stems on whole columns (the vertical phantom points
// then stay at x 0). The pixels are FreeType's for these loads.
TEST_F(HintInterpreter, Version40IsTheDefaultAndItsIgnoredMovesAreShown) {
    const std::string hPoints = "{\"glyph\": \"H\", \"index\": 43, \"ppem\": 12, \"points\": ";
    const std::string grey = ", \"bitmap\": {\"left\": 1, \"top\": 9, \"width\": 7, \"rows\": 9, \"mode\": \"gray\", ";
    const std::string greyStem = "[212, 92, 0, 0, 0, 88, 216]";
    const std::string compatible =
        hPoints +
        "[[75, 576, 1], [151, 576, 1], [151, 320, 1], "
        "[426, 320, 1], [426, 576, 1], [502, 576, 1], [502, 0, 1], [426, 0, 1], [426, 256, 1], [151, 256, 1], "
        "[151, 0, 1], [75, 0, 1], [0, 0, 0], [576, 0, 0], [289, 584, 0], [289, -185, 0]], \"warnings\": [], "
        "\"ignored\": {\"x\": [0, 1, 3, 5], \"y\": []}" +
        grey + "\"pixels\": [" + greyStem + ", " + greyStem + ", " + greyStem + ", " + greyStem +
        ", [212, 255, 255, 255, 255, 255, 216], " + greyStem + ", " + greyStem + ", " + greyStem + ", " + greyStem +
        "]}}";
    const std::string monoStem = "[1, 0, 0, 0, 0, 0, 1]";
    const std::string classic =
        hPoints +
        "[[64, 576, 1], [128, 576, 1], [128, 320, 1], "
        "[448, 320, 1], [448, 576, 1], [512, 576, 1], [512, 0, 1], [448, 0, 1], [448, 256, 1], [128, 256, 1], "
        "[128, 0, 1], [64, 0, 1], [0, 0, 0], [576, 0, 0], [0, 576, 0], [0, -192, 0]], \"warnings\": [], "
        "\"bitmap\": {\"left\": 1, \"top\": 9, \"width\": 7, \"rows\": 9, \"mode\": \"mono\", \"pixels\": [" +
        monoStem + ", " + monoStem + ", " + monoStem + ", " + monoStem + ", [1, 1, 1, 1, 1, 1, 1], " + monoStem + ", " +
        monoStem + ", " + monoStem + ", " + monoStem + "]}}";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, compatible},
        {{"--interpreter", "40"}, compatible},
        {{"--interpreter", "40", "--render", "gray"}, compatible},
        {{"--interpreter", "35"}, classic},
        {{"--interpreter", "35", "--render", "mono"}, classic},
        {{"--interpreter", "40", "--render", "mono"}, classic},
    };
    for (const auto& [options, run] : cases) {
        std::vector<std::string> arguments = {"--hint", "DejaVuSans.ttf", "--size", "12", "--json", "H"};
        arguments.insert(arguments.begin() + 4, options.begin(), options.end());
        Outcome outcome = orvane(arguments);
        // The details of the points, between the keys compared here and
        // the pixels, are another test's.
        const std::size_t details = outcome.output.find(", \"touched\": [");
        const std::size_t pixels = outcome.output.find(", \"bitmap\": ", details);
        ASSERT_NE(pixels, std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.substr(0, details) + outcome.output.substr(pixels), "[\n" + run + "\n]\n");
        EXPECT_EQ(outcome.status, 0);
    }

    Outcome listing = orvane({"--hint", "DejaVuSans.ttf", "--size", "12", "H"});
    EXPECT_EQ(listing.output.substr(0, listing.output.find('\n', listing.output.find('\n') + 1) + 1),
              "H (glyph 43) at 12 ppem: advance 9.00 px (576), unhinted 9.03 px (578), backward compatibility (x "
              "unhinted)\n"
              "touched: 6 of 12 points in x, 6 in y\n");
    EXPECT_NE(listing.output.find("\n     0  on                75     560      75     576    1.17    8.75    1.17    "
                                  "9.00  x y  ignored x\n"),
              std::string::npos);
    EXPECT_NE(listing.output.find("\n     2  on               151     330     151     320    2.36    5.16    2.36    "
                                  "5.00    y\n"),
              std::string::npos)
        << "touched in y only, nothing ignored";
    listing = orvane({"--hint", "DejaVuSans.ttf", "--size", "12", "--interpreter", "35", "H"});
    EXPECT_EQ(listing.output.find("ignored"), std::string::npos);
    EXPECT_EQ(listing.output.find("compatibility"), std::string::npos);
}

}  // namespace

namespace {

// The compile loop's --preview: after the font is written, the glyphs named
// are shown from it as --hint shows them, pictures included; its options
// without --preview are refused before anything is compiled.
TEST_F(HintInterpreter, PreviewShowsTheWrittenFontsGlyphsAfterTheCompile) {
    write("t.orv",
          "#input \"DejaVuSans.ttf\"\n#output \"out.ttf\"\n"
          "void H() { setVectorsX(); movePoint(1u, 0u, 0u); }\n");
    Outcome run = orvane({"-o", "--preview", "H,period", "--size", "12", "--interpreter", "35", "--svg", "pictures",
                          "t.orv"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("t.orv: 0 errors, 0 warnings.\nLinking up...\nLinked t.orv: 0 errors, 0 warnings.\n"
                               "H (glyph 43) at 12 ppem: advance 9.00 px (576)",
                               0),
              0u)
        << run.output;
    EXPECT_NE(run.output.find("\nperiod (glyph 17) at 12 ppem: "), std::string::npos);
    EXPECT_NE(run.output.find("Wrote pictures/43-H-12.svg\nWrote pictures/17-period-12.svg\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder / "pictures" / "43-H-12.svg"));

    std::filesystem::remove(folder / "out.ttf");
    Outcome alone = orvane({"--size", "12", "t.orv"});
    EXPECT_EQ(alone.output,
              "Error: --size, --svg, --sheet, --waterfall, --interpreter, --pedantic and --quiet go with --preview "
              "GLYPH[,GLYPH...].\n");
    EXPECT_EQ(alone.status, 255);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.ttf"));
}

}  // namespace

namespace {

// --text sets a string at each size into text.svg, hinted beside unhinted,
// its characters mapped through the font's cmap; one the font lacks is
// drawn as .notdef and named in a warning. The string must be there and
// UTF-8, and the pictures' folder given.
TEST_F(HintInterpreter, TextIsSetAtEachSizeThroughTheCharacterMap) {
    Outcome run = orvane({"--hint", "DejaVuSans.ttf", "--size", "9,12", "--svg", "pictures", "--render", "gray",
                          "--text", "Hab\xf0\x9d\x84\x9e", "H"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind("Warning: The font has no glyph for U+1D11E; the text shows .notdef instead\n"
                               "H (glyph 43) at 9 ppem",
                               0),
              0u)
        << run.output;
    EXPECT_NE(run.output.find("Wrote pictures/text.svg\n"), std::string::npos);
    const std::string text = read("pictures/text.svg");
    EXPECT_NE(text.find("<g class=\"waterfall-row\" data-ppem=\"9\">"), std::string::npos);
    EXPECT_NE(text.find("<g class=\"waterfall-row\" data-ppem=\"12\">"), std::string::npos);
    // Grey pixels carry their level.
    EXPECT_NE(text.find("class=\"wpix\""), std::string::npos);
    EXPECT_NE(text.find("fill=\"#"), std::string::npos);

    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"--svg", "p", "--text", ""}, "Error: --text needs the text to set: --text STRING, as in --text Hamburgefonstiv.\n"},
        {{"--svg", "p", "--text"}, "Error: --text needs the text to set: --text STRING, as in --text Hamburgefonstiv.\n"},
        {{"--text", "Hab"}, "Error: --text draws into the folder of --svg: add --svg DIR.\n"},
        {{"--svg", "p", "--text", "a\xff"}, "Error: The text \"a\xff\" is not UTF-8.\n"},
        {{"--svg", "p", "--text", "\xed\xa0\x80"}, "Error: The text \"\xed\xa0\x80\" is not UTF-8.\n"},
    };
    for (const auto& [options, message] : bad) {
        std::vector<std::string> arguments = {"--hint", "DejaVuSans.ttf", "--size", "12"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        Outcome refused = orvane(arguments);
        EXPECT_EQ(refused.output, message);
        EXPECT_EQ(refused.status, 255);
        EXPECT_FALSE(std::filesystem::exists(folder / "p"));
    }
}

}  // namespace

namespace {

// The glyphs of a size are hinted in stretches on the work threads and
// written in order: the listing and the document of the whole font at a few
// sizes are the ones a single thread writes, byte for byte.
TEST_F(HintInterpreter, TheWholeFontOnManyThreadsIsWrittenAsOnOne) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--json"}, std::vector<std::string>{}, std::vector<std::string>{"--interpreter", "35"}}) {
        std::vector<std::string> arguments = {"--hint", "DejaVuSans.ttf", "--size", "9,16,31"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // One core gives one thread (util::workThreads counts the cores the
        // process may run on).
        std::string command = "cd " + validation::shellQuoted(folder.string()) + " && taskset -c 0 " + ORVANE_BINARY;
        for (const auto& argument : arguments) command += ' ' + validation::shellQuoted(argument);
        Outcome alone{"", -1};
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char block[4096];
            std::size_t n;
            while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) alone.output.append(block, n);
            alone.status = ::pclose(pipe) == 0 ? 0 : 1;
        }
        const Outcome apart = orvane(arguments);
        EXPECT_EQ(alone.status, 0);
        EXPECT_EQ(apart.status, 0);
        EXPECT_GT(alone.output.size(), 1000000u);
        EXPECT_TRUE(alone.output == apart.output) << "differs from byte "
            << std::mismatch(alone.output.begin(), alone.output.end(), apart.output.begin(), apart.output.end()).first - alone.output.begin();
    }
}

}  // namespace
