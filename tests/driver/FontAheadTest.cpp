// The #input font is read on a thread of its own, and the work is spread
// over more: whatever the font holds and however few threads the system
// gives, the run says what the reading in order says.

#include "driver/Driver.h"

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"
#include "util/Parallel.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The font with its table tag renamed, so that it has none of that tag.
fixture::Bytes withoutTable(fixture::Bytes font, const std::string& tag) {
    const std::size_t tables = static_cast<std::size_t>(font[4]) << 8 | font[5];
    for (std::size_t entry = 12; entry < 12 + 16 * tables; entry += 16)
        if (std::string(font.begin() + static_cast<std::ptrdiff_t>(entry),
                        font.begin() + static_cast<std::ptrdiff_t>(entry + 4)) == tag)
            font[entry + 3] ^= 0x20;
    return font;
}

class FontAheadRun : public DriverCommandLine {
protected:
    // The run of arguments in a process of its own that may start only
    // threadStarts threads, as a low process limit allows, on up to eight.
    Outcome orvaneWithThreads(int threadStarts, const std::vector<std::string>& arguments) {
        const std::string printed = path("printed.txt");
        std::cout.flush();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::dup2(out, 1) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(100);
            util::workThreadLimit = 8;
            util::threadStartsLeft = threadStarts;
            std::vector<const char*> argv = {"Orvane"};
            for (const std::string& argument : arguments) argv.push_back(argument.c_str());
            const int status = Driver().run(static_cast<int>(argv.size()), argv.data());
            std::cout.flush();
            std::fflush(nullptr);
            // Neither the test's objects nor its threads belong to the child.
            ::_exit(status & 0xFF);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        Outcome run{read("printed.txt"), WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status};
        std::filesystem::remove(printed);
        return run;
    }
};

// The reading ahead meets a refused maxp first, where the link only asks
// for the glyphs: the link's message and status, before anything is written,
// in every run that reads the font ahead; a source with errors says only
// its own.
TEST_F(FontAheadRun, RefusedMaxpIsTheLinksError) {
    const fixture::Bytes valid = fixture::font({".notdef", "A"});
    const fixture::Bytes maxp = fixture::maxp(2);
    const struct {
        const char* what;
        fixture::Bytes font;
        const char* error;
    } fonts[] = {
        {"no maxp", withoutTable(valid, "maxp"), "No 'maxp' table was found."},
        {"version 0.5", fixture::font({".notdef", "A"}, {{"maxp", fixture::Data().u32(0x00005000).u16(2)}}),
         "Unknown maxp table version number: 5000."},
        {"version 0", fixture::font({".notdef", "A"}, {{"maxp", fixture::Data().u32(0).raw({maxp.begin() + 4, maxp.end()})}}),
         "Unknown maxp table version number: 0."},
        {"empty", fixture::font({".notdef", "A"}, {{"maxp", {}}}),
         "Bounds checking error while reading 4 bytes from position 0."},
        {"cut short", fixture::font({".notdef", "A"}, {{"maxp", {maxp.begin(), maxp.begin() + 10}}}),
         "Bounds checking error while reading 2 bytes from position 10."},
    };
    write("a.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A() {}\n");
    write("bad.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A() { x; }\n");
    const std::vector<std::string> runs[] = {
        {"a.orv"}, {"-l", "a.orv"}, {"-o", "a.orv"}, {"--preview", "A", "--size", "12", "a.orv"}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.what);
        write("in.ttf", font.font);
        for (const auto& arguments : runs) {
            SCOPED_TRACE(arguments.front());
            const Outcome run = orvane(arguments);
            EXPECT_EQ(run.output, std::string("a.orv: 0 errors, 0 warnings.\nLinking up...\n"
                                              "Error: Font \"in.ttf\", extracting 'maxp' table: ") +
                                      font.error + "\n");
            EXPECT_EQ(run.status, 255);
            EXPECT_FALSE(std::filesystem::exists(path("out.ttf")));
        }
        for (int again = 0; again < 5; ++again) {
            const Outcome run = orvane({"bad.orv"});
            EXPECT_EQ(run.output,
                      "bad.orv(l.3 c.13): error: Error: undeclared variable name \"x\".\n"
                      "bad.orv: 1 errors, 0 warnings.\n");
            EXPECT_EQ(run.status, 255);
        }
    }
}

// Threads only speed the run up: where the system gives fewer than the run
// asks for, or none besides the first, it prints and writes what a run with
// all of them does.
TEST_F(FontAheadRun, FewerThreadsThanAskedForGiveTheSameRun) {
    std::vector<std::string> names = {".notdef"};
    std::string program = "#input \"in.ttf\"\n#output \"out.ttf\"\n";
    for (int i = 1; i < 400; ++i) {
        names.push_back("G" + std::to_string(i));
        program += "void G" + std::to_string(i) + "() { if (getPPEM() < 12u) { touch(1u, " +
                   std::to_string(i % 7) + "u); } else { setRoundGrid(); } }\n";
    }
    fixture::Contents contents;
    for (std::size_t i = 300; i < 400; ++i) contents.composites[i] = {1, 2};
    write("in.ttf", fixture::font(names, {}, contents));
    write("many.orv", program);
    const Outcome all = orvane({"many.orv"});
    ASSERT_EQ(all.status, 0) << all.output;
    const std::string written = read("out.ttf");
    for (int starts : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(starts);
        std::filesystem::remove(path("out.ttf"));
        const Outcome run = orvaneWithThreads(starts, {"many.orv"});
        EXPECT_EQ(run.output, all.output);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read("out.ttf"), written);
    }
}

}  // namespace
