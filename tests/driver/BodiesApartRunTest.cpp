// Runs whose glyph bodies are read on several threads: whatever the bodies
// say, the run prints what the run that reads in order prints (-l, which
// keeps every tree, reads in order), and writes the same font.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// Enough glyph functions for several threads, one calling the one before.
std::string glyphBodies(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i % 7);
        text += "void G" + std::to_string(i) + "() { ";
        if (i % 3 == 2) text += "G" + std::to_string(i - 1) + "(); ";
        text += "if (getPPEM() < 12u) { touch(1u, " + n + "u); } else { setRoundGrid(); } }\n";
    }
    return text;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class BodiesApartRun : public DriverCommandLine {
protected:
    // The run of program read apart, checked against the run read in order.
    Outcome compareWithInOrder(const std::string& program) {
        write("t.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\n" + program);
        std::filesystem::remove(path("out.ttf"));
        const Outcome listed = orvane({"-l", "t.orv"});
        const std::string listedFont = read("out.ttf");
        std::filesystem::remove(path("out.ttf"));
        const Outcome apart = orvane({"t.orv"});
        EXPECT_EQ(apart.status, listed.status);
        EXPECT_EQ(apart.output, listed.output.substr(0, listed.output.find("Program listing:\n")));
        EXPECT_EQ(read("out.ttf"), listedFont);
        return apart;
    }
};

TEST_F(BodiesApartRun, BodiesWithMessagesPrintWhatTheReadingInOrderPrints) {
    write("in.ttf", fixture::font({".notdef", "A", "B", "G0", "G1", "G2"}));
    const std::string before = "int x;\n" + glyphBodies(0, 300);  // lines 3 to 303
    const std::string after = glyphBodies(300, 300);
    {
        SCOPED_TRACE("a warning");
        Outcome run = compareWithInOrder(before + "void A() { x; }\n" + after);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(occurrences(run.output, "t.orv(l.304 c.16): warning: Expression with side effect expected.\n"), 1u);
        EXPECT_NE(run.output.find("t.orv: 0 errors, 1 warnings.\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("errors and warnings, in bodies and outside");
        Outcome run = compareWithInOrder(before + "void A() { x; late = 1u; }\nuint late;\n#foo\n"
                                                  "void B() { A(); x; }\n" + after);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output,
                  "t.orv(l.304 c.16): warning: Expression with side effect expected.\n"
                  "t.orv(l.304 c.16): error: Error: undeclared variable name \"late\".\n"
                  "t.orv(l.306 c.2): error: Unknown option \"#foo\".\n"
                  "t.orv(l.307 c.21): warning: Expression with side effect expected.\n"
                  "t.orv: 2 errors, 2 warnings.\n");
    }
    {
        // Only the trees can tell what the link warns about.
        SCOPED_TRACE("a body the link checks warn about");
        Outcome run = compareWithInOrder(before + "void A() { touch(1u, 40u); }\nvoid B() { A(); }\n" + after);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.output.find("t.orv(l.304 c.23): warning: "), std::string::npos) << run.output;
    }
    {
        SCOPED_TRACE("a glyph function defined twice");
        Outcome run = compareWithInOrder(before + "void A() { }\n" + after + "void A() { x; }\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(occurrences(run.output, "error: Error: function \"A()\" has already been defined.\n"), 1u);
    }
    {
        SCOPED_TRACE("an error in the last body");
        Outcome run = compareWithInOrder(before + after + "void A() { touch(1u, 1u) q; }\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.output,
                  "t.orv(l.604 c.27): error: Syntax error: \";\" expected instead of \"q\".\n"
                  "t.orv: 1 errors, 0 warnings.\n");
    }
}

// The error limit ends the run where it did, whether or not clean bodies
// were taken before the errors, and whether or not one of them draws a
// message first.
TEST_F(BodiesApartRun, TooManyErrorsEndTheRunAsBefore) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    std::string manyErrors;
    for (int i = 0; i < 201; ++i) manyErrors += "uint u" + std::to_string(i) + " = ;\n";
    const char* const bodies[] = {"void A() { touch(1u, 1u); }\n", "void A() { q; }\n"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        Outcome run = compareWithInOrder(glyphBodies(0, 300) + body + manyErrors);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(occurrences(run.output, "\n"), 201u);
        EXPECT_EQ(run.output.substr(run.output.size() - 26), "Too many errors; exiting.\n");
    }
}

}  // namespace
