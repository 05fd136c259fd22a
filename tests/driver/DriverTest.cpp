/*
 * Runs the compiler's command line on short sources and compares what it prints and its exit
 * status with fixed expectations. Status 0 goes with a finished link, with or without warnings,
 * and 255 with each failure tested here. Sources that are to link need in.ttf written first, with
 * a glyph named after their function. The runs go through the fixture's orvane except in the last
 * test, which calls Driver directly because it has to read the flags a run leaves behind.
 */
#include "driver/Driver.h"

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"
#include "util/Flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The whole output of a run without arguments, and the end of the output when an argument is
// rejected. It names only -o and -l; the note for an argument near no option points to --help for
// the list.
const char* const usage =
    "    Orvane  compiles a .ORV file into an instructed TrueType file\n"
    "Usage : Orvane [-o] [-l] filename.orv\n"
    "where\n"
    "  -o   produce optimised code\n"
    "  -l   print a listing of the compiled code\n";

// Returns an empty string for a count of zero or less.
std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

}  // namespace

TEST_F(DriverCommandLine, NoArgumentPrintsUsage) {
    Outcome run = orvane({});
    EXPECT_EQ(run.output, usage);
    EXPECT_EQ(run.status, 255);
}

// The line the compile has always printed, then a note on what the
// argument is or the option it most likely mistypes.
TEST_F(DriverCommandLine, ArgumentThatIsNoOptionIsRejected) {
    // The file exists, if empty, so a failure below comes from the arguments and not from a
    // missing source.
    write("a.orv", "");
    struct Case {
        std::vector<std::string> arguments;
        const char* lines;
    } cases[] = {
        {{"-x", "a.orv"},
         "Argument 1could not be parsed\nnote: argument 1 is \"-x\", which is near no option; Orvane --help lists "
         "them.\n"},
        {{"-o", "-l", "a.orv", "a.orv"},
         "Argument 3could not be parsed\nnote: argument 3 is \"a.orv\": the source file comes last, after the "
         "options.\n"},
        {{"-ol", "a.orv"}, "Argument 1could not be parsed\nnote: argument 1 is \"-ol\"; the nearest option is -o.\n"},
        {{"", "a.orv"}, "Argument 1could not be parsed\nnote: argument 1 is empty.\n"},
        {{"--sise", "12", "a.orv"},
         "Argument 1could not be parsed\nnote: argument 1 is \"--sise\"; the nearest option is --size.\n"},
        {{"-K", "a.orv"}, "Argument 1could not be parsed\nnote: argument 1 is \"-K\"; the nearest option is -k.\n"},
        {{"-preview", "H", "a.orv"},
         "Argument 1could not be parsed\nnote: argument 1 is \"-preview\"; the nearest option is --preview.\n"},
        {{"-o", "--hint", "a.orv"},
         "Argument 2could not be parsed\nnote: argument 2 is \"--hint\", which starts a mode of its own: it comes "
         "first, before the font or program.\n"},
        {{"--size", "a.orv"},
         "Argument 1could not be parsed\nnote: argument 1 is \"--size\", which needs its value after it, and both "
         "come before the source file.\n"},
    };
    // Arguments are numbered from 1, after the program's name. Only the first bad one is reported:
    // in the "--sise" case nothing is said about the "12" behind it. The usage text follows the
    // note in each case.
    for (const auto& c : cases) {
        Outcome run = orvane(c.arguments);
        EXPECT_EQ(run.output, std::string(c.lines) + usage) << c.lines;
        EXPECT_EQ(run.status, 255);
    }
}

// The last argument is not looked at as an option, so a lone "-o" is a source file that does not
// exist, and the run fails on opening it instead of printing the usage.
TEST_F(DriverCommandLine, LastArgumentIsTheFileNameWhateverItLooksLike) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-o"}, "note: could not read source file \"-o\": there is no such file.\n"},
        {{"-l", ""}, "note: the source file name is empty.\n"},
        {{"nothing.orv"}, "note: could not read source file \"nothing.orv\": there is no such file.\n"},
    };
    // The first line is the same in each case; only the note tells an empty name from a missing
    // file.
    for (const auto& [arguments, note] : cases) {
        Outcome run = orvane(arguments);
        EXPECT_EQ(run.output, std::string("Fatal error: Error: couldn't open file.\n") + note) << arguments.back();
        EXPECT_EQ(run.status, 255);
    }
}

TEST_F(DriverCommandLine, CleanSourceIsLinkedAndWritten) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    // The source ends in a comment with two bytes outside ASCII and no line break after it, which
    // must neither disturb the scanner nor cost an error.
    write("clean.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A()\n{\n}\n// \x80\xFF");
    const std::vector<std::string> cases[] = {{"clean.orv"}, {"-o", "clean.orv"}, {"-o", "-o", "clean.orv"}};
    for (const auto& arguments : cases) {
        // Without this, the font written by an earlier case would satisfy the check that out.ttf
        // exists.
        std::filesystem::remove(path("out.ttf"));
        Outcome run = orvane(arguments);
        EXPECT_EQ(run.output,
                  "clean.orv: 0 errors, 0 warnings.\n"
                  "Linking up...\n"
                  "Linked clean.orv: 0 errors, 0 warnings.\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(std::filesystem::exists(path("out.ttf")));
    }
}

// The compile itself counts as clean, and the run then stops before "Linking up..." is printed.
// With neither font named, as in the empty source, the input is reported first. in.ttf is not
// written in this test, so a missing #output has to be noticed before the input font's absence
// matters.
TEST_F(DriverCommandLine, CleanSourceMustNameBothFonts) {
    const std::pair<const char*, const char*> cases[] = {
        {"void A() {}\n#output \"out.ttf\"\n",
         "Error: No OpenType input file was specified through #input \"<filename>\".\n"},
        {"#input \"in.ttf\"\nvoid A() {}\n",
         "Error: No OpenType output file was specified through #output \"<filename>\".\n"},
        {"", "Error: No OpenType input file was specified through #input \"<filename>\".\n"},
    };
    for (const auto& [text, line] : cases) {
        write("names.orv", text);
        Outcome run = orvane({"names.orv"});
        EXPECT_EQ(run.output, std::string("names.orv: 0 errors, 0 warnings.\n") + line) << text;
        EXPECT_EQ(run.status, 255);
    }
}

TEST_F(DriverCommandLine, ParsedProgramsCountTheirMessages) {
    // A warning alone leaves the compile clean; the summary counts both kinds.
    write("in.ttf", fixture::font({".notdef", "A"}));
    // The warning is placed at column 16, one past the closing brace in column 15, and not at the
    // x in column 12.
    write("w.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\nint x;\nvoid A() { x; }\n");
    Outcome run = orvane({"w.orv"});
    EXPECT_EQ(run.output,
              "w.orv(l.4 c.16): warning: Expression with side effect expected.\n"
              "w.orv: 0 errors, 1 warnings.\n"
              "Linking up...\n"
              "Linked w.orv: 0 errors, 1 warnings.\n");
    EXPECT_EQ(run.status, 0);

    // Columns are those just past the token read: y stands in column 12 and is reported at 13, the
    // closing brace in 25 and at 26. The source names no fonts either, but its errors end the run
    // before that is noticed.
    write("e.orv", "int x = 3;\nvoid A() { y = 1; x = 2 }\n");
    run = orvane({"e.orv"});
    EXPECT_EQ(run.output,
              "e.orv(l.1 c.11): error: Error: executable statement found outside function body. Maybe you put in "
              "too many \"}\"s or assign a value to a non-constant global variable?\n"
              "e.orv(l.2 c.13): error: Error: undeclared variable name \"y\".\n"
              "e.orv(l.2 c.26): error: Syntax error: \";\" expected instead of \"}\".\n"
              "e.orv(l.3 c.1): error: Syntax error: \"}\" expected; end of file found instead.\n"
              "e.orv: 4 errors, 0 warnings.\n");
    EXPECT_EQ(run.status, 255);
}

TEST_F(DriverCommandLine, SourceErrorsFailTheCompile) {
    // The tab counts as four columns, which puts the # in column 5, and the position just past it
    // is 6.
    write("bad.orv", "void A() {}\n\t#foo\n");
    Outcome run = orvane({"bad.orv"});
    EXPECT_EQ(run.output,
              "bad.orv(l.2 c.6): error: Unknown option \"#foo\".\n"
              "bad.orv: 1 errors, 0 warnings.\n");
    EXPECT_EQ(run.status, 255);
}

TEST_F(DriverCommandLine, TwoHundredErrorsAreReportedTheNextOneEndsTheRun) {
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    write("many.orv", repeated("#foo\n", 200));
    Outcome run = orvane({"many.orv"});
    // 200 lines of errors and the summary.
    EXPECT_EQ(lines(run.output), 201);
    EXPECT_NE(run.output.find("many.orv(l.200 c.2): error: Unknown option \"#foo\".\n"
                              "many.orv: 200 errors, 0 warnings.\n"),
              std::string::npos);
    EXPECT_EQ(run.status, 255);

    write("many.orv", repeated("#foo\n", 201));
    run = orvane({"many.orv"});
    // Again 201 lines, but the last is now the message that ends the run. The count alone cannot
    // tell the two runs apart, so the text around the 200th error is checked as well.
    EXPECT_EQ(lines(run.output), 201);
    EXPECT_NE(run.output.find("many.orv(l.200 c.2): error: Unknown option \"#foo\".\n"
                              "Too many errors; exiting.\n"),
              std::string::npos);
    EXPECT_EQ(run.output.find("(l.201"), std::string::npos);
    EXPECT_EQ(run.status, 255);

    // Tokens that make no declaration stop at the same limit, long before
    // the end of the text.
    write("soup.orv", repeated("@ ", 500000));
    run = orvane({"soup.orv"});
    EXPECT_EQ(lines(run.output), 201);
    EXPECT_NE(run.output.find("soup.orv(l.1 c.400): error: Syntax error: statement expected instead of \"@\".\n"
                              "Too many errors; exiting.\n"),
              std::string::npos);
    EXPECT_EQ(run.status, 255);
}

TEST_F(DriverCommandLine, SetsTheFlagsFromTheCommandLine) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    // Full paths, so that this direct call to Driver does not depend on the current folder.
    write("flags.orv", "#input \"" + path("in.ttf") + "\"\n#output \"" + path("out.ttf") + "\"\nvoid A() {}\n");
    std::ostringstream captured;
    // std::cout writes into captured until its own buffer is put back below. That has to happen
    // before captured goes out of scope, or std::cout would keep a pointer to a destroyed buffer.
    std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
    std::string source = path("flags.orv");
    const char* both[] = {"Orvane", "-o", "-l", source.c_str()};
    int status = Driver().run(4, both);
    // Copied here because the next run sets both flags anew.
    bool optimise = util::optimiseFlag, listing = util::listingFlag;
    // The second run, without options, shows that a run does not inherit the flags of the one
    // before.
    const char* none[] = {"Orvane", source.c_str()};
    int plainStatus = Driver().run(2, none);
    std::cout.rdbuf(saved);

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(optimise);
    EXPECT_TRUE(listing);
    EXPECT_EQ(plainStatus, 0);
    EXPECT_FALSE(util::optimiseFlag);
    EXPECT_FALSE(util::listingFlag);
    // Only the first run asked for the listing.
    const std::string output = captured.str();
    // The second search starts one past the first hit. With no hit at all, npos + 1 wraps to 0 and
    // that search finds nothing either, so only the first expectation fails.
    std::size_t listingAt = output.find("Program listing:\n");
    EXPECT_NE(listingAt, std::string::npos);
    EXPECT_EQ(output.find("Program listing:\n", listingAt + 1), std::string::npos);
}
