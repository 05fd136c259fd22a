// Orvane --hint: the points of glyphs as plain text or one JSON document,
// and one clear message with the failure status for bad arguments.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What one run of the program left behind: everything it printed, and its exit code from 0 to 255,
// or -1 where there is none.
struct Outcome {
    std::string output;
    int status;
};

// The command goes through a shell, which splits the arguments at spaces. Standard error is folded
// into the same pipe, so a test sees error messages and normal output as one text.
Outcome orvane(const std::string& arguments) {
    std::string command = std::string(ORVANE_BINARY) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // No process can exit with -1, so a pipe that failed to open cannot pass for a run with either
    // expected status.
    Outcome outcome{"", -1};
    if (!pipe) return outcome;
    char buffer[4096];
    // Reads to the end of the output before pclose, as closing early could cut off a program still
    // writing. Appending by count keeps a short last block exact.
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
    int status = pclose(pipe);
    // pclose returns a wait status, not the exit code; a shell ended by a signal has no code and
    // stays at -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

const std::string font = std::string(ORVANE_SOURCE_DIR) + "/examples/DejaVuSans.ttf";

TEST(FontMachineCommandLine, JsonDocumentOfNamedGlyphs) {
    // By name and by index (43 is H), sizes in the order given.
    Outcome run = orvane("--hint " + font + " --size 12,9 --interpreter 35 --json H 43");
    EXPECT_EQ(run.status, 0);
    // Positions are in 64ths of a pixel, which ties the parts together: the outline spans x 64 to
    // 512 and y 0 to 576, so the bitmap has left 1, width (512 - 64) / 64 = 7 and 576 / 64 = 9
    // rows. The last four points are the phantom ones, outside the contour that ends at 11.
    const std::string h12 =
        "{\"glyph\": \"H\", \"index\": 43, \"ppem\": 12, \"points\": [[64, 576, 1], [128, 576, 1], [128, 320, 1], "
        "[448, 320, 1], [448, 576, 1], [512, 576, 1], [512, 0, 1], [448, 0, 1], [448, 256, 1], [128, 256, 1], "
        "[128, 0, 1], [64, 0, 1], [0, 0, 0], [576, 0, 0], [0, 576, 0], [0, -192, 0]], \"warnings\": [], "
        // What each point had touched, where the contour ends, and each
        // point before hinting, measured as the points are.
        "\"touched\": [\"xy\", \"x\", \"y\", \"x\", \"y\", \"x\", \"y\", \"x\", \"y\", \"x\", \"y\", \"\", \"\", "
        "\"\", \"\", \"\"], \"contourEnds\": [11], \"unhinted\": [[75, 560], [151, 560], [151, 330], [426, 330], "
        "[426, 560], [502, 560], [502, 0], [426, 0], [426, 267], [151, 267], [151, 0], [75, 0], [0, 0], [578, 0], "
        "[0, 584], [0, -185]], "
        "\"bitmap\": {\"left\": 1, \"top\": 9, \"width\": 7, \"rows\": 9, \"mode\": \"mono\", \"pixels\": "
        "[[1, 0, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 0, 1], "
        "[1, 1, 1, 1, 1, 1, 1], [1, 0, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 0, 1], [1, 0, 0, 0, 0, 0, 1], "
        "[1, 0, 0, 0, 0, 0, 1]]}}";
    // With position 0, rfind matches only at the start. H and 43 are the same glyph, hence h12
    // twice before size 9 begins. The assertion stops the test here, so the substr below never
    // meets output shorter than 7 characters.
    ASSERT_EQ(run.output.rfind("[\n" + h12 + ",\n" + h12 + ",\n{\"glyph\": \"H\", \"index\": 43, \"ppem\": 9, ", 0), 0u)
        << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - 7), "]]}}\n]\n");
    std::size_t runs = 0;
    // Two sizes times two glyph arguments make four objects; searching on from at + 1 keeps the
    // same match from being found again.
    for (std::size_t at = run.output.find("{\"glyph\""); at != std::string::npos; at = run.output.find("{\"glyph\"", at + 1))
        ++runs;
    EXPECT_EQ(runs, 4u);
}

TEST(FontMachineCommandLine, PlainPointsWithPhantomPointsLast) {
    Outcome run = orvane("--hint " + font + " --size 12 --interpreter 35 period");
    EXPECT_EQ(run.status, 0);
    // The pixel columns are the 26.6 ones divided by 64: 82 gives 1.28, and the advance 256 gives
    // 4.00. The touched counts leave out the phantom points.
    EXPECT_EQ(run.output,
              "period (glyph 17) at 12 ppem: advance 4.00 px (256), unhinted 3.81 px (244)\n"
              "touched: 2 of 4 points in x, 2 in y\n"
              "                       unhinted 26.6     hinted 26.6     unhinted px       hinted px\n"
              " point  curve  end         x       y       x       y       x       y       x       y  touched\n"
              "     0  on                82      95      64     128    1.28    1.48    1.00    2.00  x y\n"
              "     1  on               161      95     128     128    2.52    1.48    2.00    2.00  x\n"
              "     2  on               161       0     128       0    2.52    0.00    2.00    0.00    y\n"
              "     3  on     end        82       0      64       0    1.28    0.00    1.00    0.00\n"
              "     4  pp1                0       0       0       0    0.00    0.00    0.00    0.00\n"
              "     5  pp2              244       0     256       0    3.81    0.00    4.00    0.00\n"
              "     6  pp3                0     584       0     576    0.00    9.13    0.00    9.00\n"
              "     7  pp4                0    -185       0    -192    0.00   -2.89    0.00   -3.00\n");
}

TEST(FontMachineCommandLine, BadArgumentsGiveOneMessageAndTheFailureStatus) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    // The sizes 0 and 10001 lie just outside the accepted range. In the nosuchglyph case H is
    // valid, yet the whole output must be the message, so nothing may be printed for H first.
    std::vector<Case> cases = {
        {"--hint", "Error: --hint needs the name of a font file.\n"},
        {"--hint " + font, "Error: --hint needs --size with the sizes in pixels per em.\n"},
        {"--hint " + font + " --size", "Error: --size needs sizes in pixels per em, such as 12, 9,12,16 or 7-30.\n"},
        {"--hint " + font + " --size 0",
         "Error: The sizes \"0\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
        {"--hint " + font + " --size 12,10001",
         "Error: The sizes \"12,10001\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
        {"--hint " + font + " --size 12,,9",
         "Error: The sizes \"12,,9\" are not pixels per em from 1 to 10000, as in 12, 9,12,16, 7-30 or 8,10-12.\n"},
        {"--hint " + font + " --size 12 H nosuchglyph",
         "Error: The font has no glyph named \"nosuchglyph\" nor one of that index.\n"},
        {"--hint " + font + " --size 12 6253", "Error: The font has no glyph named \"6253\" nor one of that index.\n"},
    };
    for (const Case& c : cases) {
        Outcome run = orvane(c.arguments);
        EXPECT_EQ(run.output, c.message) << c.arguments;
        // Distinct from the -1 of orvane(), so a run that never started fails here.
        EXPECT_EQ(run.status, 255) << c.arguments;
    }
    Outcome missing = orvane("--hint /nonexistent/font.ttf --size 12 --json");
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.output.rfind("Error: ", 0), 0u) << missing.output;
    // The first newline must be the last character. Empty output would pass this check, since npos
    // equals size() - 1 wrapped round, but the prefix check above rejects it.
    EXPECT_EQ(missing.output.find('\n'), missing.output.size() - 1) << "one line";
}

}  // namespace
