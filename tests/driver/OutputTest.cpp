// Where #output may put the font: never over the source it was compiled
// from, and under -k over the font it keeps only with a warning, since each
// further run would add the program again.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// However #output names the source, the run refuses it before anything is
// written, and the source stays.
TEST_F(DriverCommandLine, OutputOverTheSourceIsRefused) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink("../t.orv", folder / "sub" / "link.orv");
    for (const char* output : {"t.orv", "./t.orv", "sub/../t.orv", "sub/link.orv"}) {
        SCOPED_TRACE(output);
        const std::string source = "#input \"in.ttf\"\n#output \"" + std::string(output) + "\"\nvoid A() {}\n";
        write("t.orv", source);
        const Outcome run = orvane({"t.orv"});
        EXPECT_EQ(run.output,
                  "t.orv(l.2 c.2): error: Error: \"#output\" names the source file itself: the font would replace "
                  "the program.\n"
                  "t.orv: 1 errors, 0 warnings.\n");
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(read("t.orv"), source);
        EXPECT_EQ(orvane({"-k", "t.orv"}).output, run.output);
    }
}

// -k reads the font ahead, so the warning stands at #output wherever #input
// comes; the font is still written, and without -k nothing is said.
TEST_F(DriverCommandLine, KeptFontAsOutputIsWarnedAbout) {
    const fixture::Bytes font = fixture::font({".notdef", "A"});
    for (const char* source : {"#input \"in.ttf\"\n#output \"in.ttf\"\nvoid A() {}\n",
                               "#output \"./in.ttf\"\n#input \"in.ttf\"\nvoid A() {}\n"}) {
        SCOPED_TRACE(source);
        write("in.ttf", font);
        write("t.orv", source);
        const int line = source[1] == 'i' ? 2 : 1;
        Outcome run = orvane({"-k", "t.orv"});
        EXPECT_EQ(run.output.substr(0, run.output.find("Linking up...")),
                  "t.orv(l." + std::to_string(line) +
                      " c.2): warning: \"#output\" names the \"#input\" font: each further run with -k adds the "
                      "program to it again.\n"
                      "t.orv: 0 errors, 1 warnings.\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(read("in.ttf"), std::string(font.begin(), font.end()));
        write("in.ttf", font);
        run = orvane({"t.orv"});
        EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
