// A delta in pixels as FreeType's interpreter runs it: deltaPoint(3u, 12u,
// 0.125) moves point 3 up by exactly 1/8 pixel at 12 ppem and leaves every
// point alone at every other size, with either interpreter, whether the
// user set the delta base and shift before or a function of theirs changed
// them since. Version 40 drops x moves under its backward compatibility, so
// the move is vertical, of a point touched vertically first.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every size from 6 to 60 ppem: the 48 sizes of the default delta base and
// some on either side.
std::string sizes() {
    std::string list;
    for (int ppem = 6; ppem <= 60; ++ppem) list += (list.empty() ? "" : ",") + std::to_string(ppem);
    return list;
}

// The text of the points of a run line of ftpoints, one entry a point.
std::vector<std::string> pointsOf(const std::string& line) {
    std::vector<std::string> points;
    const std::size_t start = line.find("\"points\": [");
    if (start == std::string::npos) return points;
    // Each point is [x, y, on], or null for a phantom point FreeType does
    // not show.
    for (std::size_t at = line.find_first_not_of(' ', start + 11); at != std::string::npos;) {
        if (line.compare(at, 4, "null") == 0) {
            points.push_back("null");
            at += 4;
        } else if (line[at] == '[') {
            const std::size_t end = line.find(']', at);
            points.push_back(line.substr(at, end - at + 1));
            at = end + 1;
        } else {
            break;
        }
        at = line.find_first_not_of(", ", at);
    }
    return points;
}

// "[x, y, on]" with y moved by dy.
std::string movedUp(const std::string& point, long dy) {
    std::istringstream in(point.substr(1));
    long x = 0, y = 0, on = 0;
    char comma;
    in >> x >> comma >> y >> comma >> on;
    return "[" + std::to_string(x) + ", " + std::to_string(y + dy) + ", " + std::to_string(on) + "]";
}

class DeltaOnFreeType : public DriverCommandLine {
protected:
    void SetUp() override {
        DriverCommandLine::SetUp();
        write("in.ttf", fixture::font({".notdef", "A"}));
    }

    // Compiles glyph A's program, after which point 3 is touched vertically
    // and then whatever the body does, into font.
    void compile(const std::string& font, const std::string& body, bool optimise) {
        write(font + ".orv", "#input \"in.ttf\"\n#output \"" + font + ".ttf\"\n"
                             "void f() { setDeltaBase(11u); setDeltaShift(0u); }\n"
                             "void A() { setVectorsY(); touch(1u, 3u); " + body + " }\n");
        std::vector<std::string> arguments;
        if (optimise) arguments.push_back("-o");
        arguments.push_back(font + ".orv");
        const Outcome outcome = orvane(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
    }

    // FreeType's points of glyph A by size.
    std::map<int, std::vector<std::string>> freetypePoints(const std::string& font, int version) {
        std::map<int, std::vector<std::string>> bySize;
        const validation::CommandResult run = validation::runCommand(
            validation::shellQuoted(ORVANE_FTPOINTS) + " --interpreter " + std::to_string(version) + " " +
            validation::shellQuoted(path(font + ".ttf")) + " --size " + sizes() + " A");
        EXPECT_EQ(run.status, 0) << run.output;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t ppem = line.find("\"ppem\": ");
            if (ppem == std::string::npos) continue;
            bySize[std::stoi(line.substr(ppem + 8))] = pointsOf(line);
        }
        EXPECT_EQ(bySize.size(), 55u) << run.output;
        return bySize;
    }
};

TEST_F(DeltaOnFreeType, MovesThePointAnEighthOfAPixelAtTwelvePpemOnly) {
    ASSERT_NE(std::string(ORVANE_FTPOINTS), "") << "ftpoints was not built";
    compile("plain", "", false);
    const struct {
        const char* what;
        const char* body;
    } programs[] = {
        {"the delta alone", "deltaPoint(3u, 12u, 0.125);"},
        // A base and a shift that serve are kept, others are replaced.
        {"after settings that serve", "setDeltaBase(12u); setDeltaShift(6u); deltaPoint(3u, 12u, 0.125);"},
        {"after settings that do not", "setDeltaBase(40u); setDeltaShift(0u); deltaPoint(3u, 12u, 0.125);"},
        // The settings are those of the defaults again, but the function
        // called in between changed them.
        {"after a call that changes them", "setDeltaBase(9u); setDeltaShift(3u); f(); deltaPoint(3u, 12u, 0.125);"},
        {"after another delta", "touch(1u, 4u); deltaPoint(4u, 30u, -2.0); deltaPoint(3u, 12u, 0.125);"},
    };
    for (int version : {35, 40}) {
        const std::map<int, std::vector<std::string>> before = freetypePoints("plain", version);
        for (const auto& program : programs) {
            for (bool optimise : {false, true}) {
                SCOPED_TRACE(std::string(program.what) + (optimise ? ", -o" : "") + ", version " +
                             std::to_string(version));
                compile("delta", program.body, optimise);
                const std::map<int, std::vector<std::string>> after = freetypePoints("delta", version);
                for (const auto& [ppem, points] : before) {
                    SCOPED_TRACE(std::to_string(ppem) + " ppem");
                    ASSERT_EQ(points.size(), 20u) << ::testing::PrintToString(points);
                    std::vector<std::string> expected = points;
                    if (ppem == 12) expected[3] = movedUp(points[3], 8);
                    // The other delta, at its own size.
                    if (ppem == 30 && std::string(program.body).find("30u") != std::string::npos)
                        expected[4] = movedUp(points[4], -128);
                    EXPECT_EQ(after.at(ppem), expected);
                }
            }
        }
    }
}

}  // namespace
