// --hint's choice of interpreter version, and how it shows the moves that
// version 40's backward compatibility left out: a marker per point in the
// listing, an "ignored" key per run in the document.

#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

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

TEST_F(HintInterpreter, BadVersionsAreRefused) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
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
// ask for native moves, so its H keeps its unhinted x (the stems' edges at
// 75 and 151, not 64 and 128) and the advance is the unhinted one rounded.
TEST_F(HintInterpreter, Version40IsTheDefaultAndItsIgnoredMovesAreShown) {
    const std::string compatible =
        "{\"glyph\": \"H\", \"index\": 43, \"ppem\": 12, \"points\": [[75, 576, 1], [151, 576, 1], [151, 320, 1], "
        "[426, 320, 1], [426, 576, 1], [502, 576, 1], [502, 0, 1], [426, 0, 1], [426, 256, 1], [151, 256, 1], "
        "[151, 0, 1], [75, 0, 1], [0, 0, 0], [576, 0, 0], [289, 584, 0], [289, -185, 0]], \"warnings\": [], "
        "\"ignored\": {\"x\": [0, 1, 3, 5], \"y\": []}}";
    const std::string classic =
        "{\"glyph\": \"H\", \"index\": 43, \"ppem\": 12, \"points\": [[64, 576, 1], [128, 576, 1], [128, 320, 1], "
        "[448, 320, 1], [448, 576, 1], [512, 576, 1], [512, 0, 1], [448, 0, 1], [448, 256, 1], [128, 256, 1], "
        "[128, 0, 1], [64, 0, 1], [0, 0, 0], [576, 0, 0], [0, 576, 0], [0, -192, 0]], \"warnings\": []}";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, compatible},
        {{"--interpreter", "40"}, compatible},
        {{"--interpreter", "35"}, classic},
    };
    for (const auto& [options, run] : cases) {
        std::vector<std::string> arguments = {"--hint", "DejaVuSans.ttf", "--size", "12", "--json", "H"};
        arguments.insert(arguments.begin() + 4, options.begin(), options.end());
        Outcome outcome = orvane(arguments);
        // The details of the points follow the keys compared here.
        const std::size_t details = outcome.output.find(", \"touched\": [");
        ASSERT_NE(details, std::string::npos) << outcome.output;
        EXPECT_EQ(outcome.output.substr(0, details) + "}\n]\n", "[\n" + run + "\n]\n");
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
