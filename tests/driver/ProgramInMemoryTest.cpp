// An ORV program where the reading modes ask for a font: compiled and
// linked in memory, nothing written, and in --trace and -d each instruction
// beside the line of the program that made it, with and without -o.

#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string examples = ORVANE_SOURCE_DIR "/examples/";

// The lines of a text, the first at index 1.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines = {""};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(std::string text) {
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// The lines of the body of "void name(...)" in the shipped example: from its
// head to the brace that closes it at the start of a line.
struct Lines {
    std::size_t first = 0;
    std::size_t last = 0;
    bool holds(std::size_t line) const { return line >= first && line <= last; }
};
Lines functionLines(const std::vector<std::string>& source, const std::string& name) {
    Lines found;
    for (std::size_t i = 1; i < source.size(); ++i) {
        if (!found.first && source[i].rfind("void " + name + "(", 0) == 0) found.first = i;
        if (found.first && source[i] == "}") {
            found.last = i;
            break;
        }
    }
    return found;
}

// One step of a trace or one instruction of a listing, and where its line
// says it was made.
struct Made {
    std::string program;  // "glyf", "fpgm" or "prep"
    std::size_t line = 0;
    std::size_t column = 0;
    std::string text;
};

// "| examples/hint.orv:58:5  heights(0u, 11u, capHeight);" at the end of a
// line, as --trace and -d write it.
bool madeAt(const std::string& line, Made& made) {
    const std::string mark = "| examples/hint.orv:";
    const std::size_t at = line.find(mark);
    if (at == std::string::npos) return false;
    std::istringstream place(line.substr(at + mark.size()));
    char colon = 0;
    place >> made.line >> colon >> made.column;
    std::string rest;
    std::getline(place, rest);
    made.text = rest.substr(rest.find_first_not_of(' '));
    return true;
}

class ProgramInMemory : public DriverCommandLine {
protected:
    void SetUp() override {
        DriverCommandLine::SetUp();
        std::filesystem::create_directories(folder / "examples");
        for (const char* name : {"hint.orv", "DejaVuSans.ttf"})
            std::filesystem::copy_file(examples + name, folder / "examples" / name);
        std::ifstream in(examples + "hint.orv");
        source = linesOf(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

    // Every step of H's program (the glyph's own code in H's body, the
    // functions it calls in theirs) shows its line's text and column.
    void expectEveryStepOfHInItsSource(const std::string& output, const std::string& label) {
        const Lines h = functionLines(source, "H");
        ASSERT_NE(h.last, 0u);
        std::vector<Lines> helpers = {functionLines(source, "stem"), functionLines(source, "heights")};
        std::size_t glyf = 0, fpgm = 0;
        for (const std::string& line : linesOf(output)) {
            const bool own = line.rfind("glyf ", 0) == 0;
            const bool called = line.rfind("fpgm ", 0) == 0;
            if (!own && !called) continue;
            Made made;
            ASSERT_TRUE(madeAt(line, made)) << label << ": no source for\n" << line;
            ASSERT_LT(made.line, source.size()) << label << ": " << line;
            EXPECT_EQ(made.text, trimmed(source[made.line])) << label << ": " << line;
            EXPECT_GE(made.column, 1u);
            EXPECT_LE(made.column, source[made.line].size()) << label << ": " << line;
            if (own) {
                ++glyf;
                EXPECT_TRUE(h.holds(made.line)) << label << ": outside H:\n" << line;
            } else {
                ++fpgm;
                EXPECT_TRUE(helpers[0].holds(made.line) || helpers[1].holds(made.line))
                    << label << ": outside the helpers:\n" << line;
            }
        }
        EXPECT_GT(glyf, 10u) << label << "\n" << output.substr(0, 800);
        EXPECT_GT(fpgm, 10u) << label;
    }

    std::vector<std::string> source;
};

// The trace of H walks through hint.orv, whether the code was optimised or
// not, and the compile writes no font.
TEST_F(ProgramInMemory, TheTraceOfHShowsTheLineOfTheProgramThatMadeEachInstruction) {
    for (const bool optimise : {false, true}) {
        std::vector<std::string> arguments = {"--trace", "examples/hint.orv", "--size", "12", "H"};
        if (optimise) arguments.insert(arguments.begin() + 1, "-o");
        const Outcome run = orvane(arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.rfind("examples/hint.orv: 0 errors, 0 warnings.\nLinking up...\n"
                                   "Linked examples/hint.orv: 0 errors, 0 warnings.\n"
                                   "Trace of glyph 43 \"H\" at 12 ppem",
                                   0),
                  0u)
            << run.output.substr(0, 400);
        expectEveryStepOfHInItsSource(run.output, optimise ? "-o" : "plain");
        EXPECT_FALSE(std::filesystem::exists(folder / "examples" / "DejaVuSans-hinted.ttf"));
    }
}

// In the document each step's source is an object; its text is the whole
// line. The compile's lines go to the standard error, leaving one document.
TEST_F(ProgramInMemory, TheDocumentGivesEachStepItsSource) {
    const Outcome run = orvane({"--trace", "examples/hint.orv", "--json", "-o", "--size", "12", "H"});
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 400);
    EXPECT_EQ(run.output.rfind("{\"glyph\": \"H\"", 0), 0u) << run.output.substr(0, 400);
    std::size_t steps = 0;
    for (const std::string& line : linesOf(run.output)) {
        if (line.rfind("  {\"program\": ", 0) != 0) continue;
        ++steps;
        const std::string mark = ", \"source\": {\"file\": \"examples/hint.orv\", \"line\": ";
        const std::size_t at = line.find(mark);
        ASSERT_NE(at, std::string::npos) << line;
        const std::size_t number = std::stoul(line.substr(at + mark.size()));
        ASSERT_LT(number, source.size());
        EXPECT_NE(line.find("\"text\": \"" + source[number] + "\"}}", at), std::string::npos) << line;
    }
    EXPECT_GT(steps, 20u);
}

// -d lists H's program with the same places, the font program each function
// with its body's lines; the font's own programs nothing.
TEST_F(ProgramInMemory, TheListingShowsTheSourceBesideTheBytecode) {
    for (const bool optimise : {false, true}) {
        std::vector<std::string> arguments = {"-d", "examples/hint.orv", "H", "fpgm"};
        if (optimise) arguments.push_back("-o");
        const Outcome run = orvane(arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        std::string section;
        std::size_t listed = 0;
        const Lines h = functionLines(source, "H");
        const Lines prep = functionLines(source, "prep");
        for (const std::string& line : linesOf(run.output)) {
            if (line.rfind("glyph 43 \"H\": ", 0) == 0) section = "H";
            if (line.rfind("fpgm: ", 0) == 0) section = "fpgm";
            if (section.empty() || line.rfind("  0", 0) != 0) continue;
            Made made;
            ASSERT_TRUE(madeAt(line, made)) << line;
            EXPECT_EQ(made.text, trimmed(source[made.line])) << line;
            if (section == "H") EXPECT_TRUE(h.holds(made.line)) << line;
            else EXPECT_FALSE(h.holds(made.line) || prep.holds(made.line)) << line;
            ++listed;
        }
        EXPECT_GT(listed, 20u) << run.output;
    }
}

// --hint and --points read the compiled font as the compile would write
// it: the points are those of the written font, and an #output already
// there stays as it was.
TEST_F(ProgramInMemory, HintAndPointsReadTheFontTheCompileWouldWrite) {
    const std::string kept = "not a font";
    write("examples/DejaVuSans-hinted.ttf", kept);
    const Outcome inMemory = orvane({"--hint", "examples/hint.orv", "-o", "--size", "9,12", "--json", "H", "E"});
    const Outcome points = orvane({"--points", "examples/hint.orv", "E"});
    EXPECT_EQ(read("examples/DejaVuSans-hinted.ttf"), kept);
    ASSERT_EQ(orvane({"-o", "examples/hint.orv"}).status, 0);
    const Outcome written = orvane({"--hint", "examples/DejaVuSans-hinted.ttf", "--size", "9,12", "--json", "H", "E"});
    ASSERT_EQ(inMemory.status, 0) << inMemory.output.substr(0, 400);
    EXPECT_EQ(inMemory.output, written.output);
    ASSERT_EQ(points.status, 0) << points.output;
    EXPECT_EQ(points.output.substr(points.output.find("E (glyph")),
              orvane({"--points", "examples/DejaVuSans-hinted.ttf", "E"}).output);
}

// A program that does not compile ends the mode with the compile's own
// messages and status, and nothing else.
TEST_F(ProgramInMemory, AProgramWithAnErrorEndsTheModeAsTheCompileDoes) {
    write("bad.orv",
          "#input \"examples/DejaVuSans.ttf\"\n#output \"bad.ttf\"\nvoid H()\n{\n    movePoint(1u, 2u);\n}\n");
    const Outcome compiled = orvane({"bad.orv"});
    ASSERT_EQ(compiled.status, 255);
    ASSERT_NE(compiled.output.find("error: Error: undeclared function"), std::string::npos) << compiled.output;
    const std::vector<std::vector<std::string>> modes = {
        {"--trace", "bad.orv", "--size", "12", "H"},
        {"--hint", "bad.orv", "--size", "12", "H"},
        {"--points", "bad.orv", "H"},
        {"-d", "bad.orv", "H"},
    };
    for (const std::vector<std::string>& mode : modes) {
        const Outcome run = orvane(mode);
        EXPECT_EQ(run.status, 255) << mode[0];
        EXPECT_EQ(run.output, compiled.output) << mode[0];
    }
    // The document's stream stays empty: the messages go to the errors.
    const Outcome json = orvane({"--trace", "bad.orv", "--json", "--size", "12", "H"});
    EXPECT_EQ(json.status, 255);
    EXPECT_EQ(json.output, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.ttf"));
}

// What only a compile that writes does is refused by name, and so is a
// face: the program is linked against the one font its #input names.
TEST_F(ProgramInMemory, KeepingListingAndFacesAreRefused) {
    const std::string face = "Error: --face chooses a face of a font collection, not of a program read by ";
    const std::string linked = ": the program is linked against the one font its #input names.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"--trace", "examples/hint.orv", "-k", "--size", "12", "H"},
         "Error: -k goes with a compile that writes the font, not with a program read by --trace.\n"},
        {{"-d", "examples/hint.orv", "-l"},
         "Error: -l goes with a compile that writes the font, not with a program read by -d.\n"},
        {{"--hint", "--face", "1", "examples/hint.orv", "--size", "12", "H"}, face + "--hint" + linked},
        {{"--points", "examples/hint.orv", "--face", "list"}, face + "--points" + linked},
        {{"--trace", "--size", "12", "H", "--face", "0", "examples/hint.orv"}, face + "--trace" + linked},
        {{"-d", "examples/hint.orv", "H", "--face", "0"}, face + "-d" + linked},
    };
    for (const auto& c : cases) {
        const Outcome run = orvane(c.arguments);
        EXPECT_EQ(run.output, c.output) << c.arguments[0];
        EXPECT_EQ(run.status, 255);
    }
}

// The options come in any order around a program as around a font, -o
// among them; the documents of --hint and --points are those a font gives,
// the compile's lines sent to the errors.
TEST_F(ProgramInMemory, OptionsComeInAnyOrderAroundTheProgram) {
    const Outcome hint = orvane({"--hint", "examples/hint.orv", "-o", "--size", "11-12", "--json", "H"});
    ASSERT_EQ(hint.status, 0) << hint.output.substr(0, 400);
    EXPECT_EQ(hint.output.rfind("[\n{\"glyph\": \"H\", \"index\": 43, \"ppem\": 11, ", 0), 0u) << hint.output.substr(0, 400);
    for (const char* key : {"\"touched\": [", "\"contourEnds\": [", "\"unhinted\": [", "\"ppem\": 12, "})
        EXPECT_NE(hint.output.find(key), std::string::npos) << key;
    EXPECT_EQ(orvane({"--hint", "--json", "H", "--size", "11-12", "-o", "examples/hint.orv"}).output, hint.output);

    const Outcome trace = orvane({"--trace", "examples/hint.orv", "--size", "12", "H"});
    ASSERT_EQ(trace.status, 0) << trace.output.substr(0, 400);
    EXPECT_EQ(orvane({"--trace", "--size", "12", "H", "examples/hint.orv"}).output, trace.output);

    const Outcome points = orvane({"--points", "--json", "E", "examples/hint.orv"});
    ASSERT_EQ(points.status, 0) << points.output;
    EXPECT_EQ(points.output.rfind("[\n{\"glyph\": \"E\", ", 0), 0u) << points.output.substr(0, 400);
    EXPECT_EQ(points.output.substr(points.output.size() - 3), "\n]\n");
}

}  // namespace
