// The modes that stand alone on the command line, and what a run says when
// the source file cannot be read.

#include "driver/ScratchRun.h"
#include "driver/Version.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Compared to the letter, spacing included, in two places: after the message about a refused
// argument, and as the opening of the help text. A change here therefore shifts both expectations.
// It lists only -o and -l; -k is described in the help.
const std::string usage =
    "    Orvane  compiles a .ORV file into an instructed TrueType file\n"
    "Usage : Orvane [-o] [-l] filename.orv\n"
    "where\n"
    "  -o   produce optimised code\n"
    "  -l   print a listing of the compiled code\n";

const std::string version = std::string("Orvane ") + orvaneVersion + "\n";

// Begins with usage and ends with version, so --help prints the version line too. Strings at
// namespace scope are initialised in the order in which the file defines them, so both must stay
// above this one; moved below it, they would be read before they are constructed. Adjacent
// literals join before any + applies, which makes the long text between them a single operand.
const std::string help = usage +
                         "  -k   keep the font's own hints and add the program's to them\n"
                         "  --preview GLYPH[,GLYPH...] --size SIZES [picture and --hint options]\n"
                         "       after the font is written, show the glyphs named as --hint does\n"
                         "The last argument is always the source file; -o, -l and -k may come before it\n"
                         "in any order and any number of times. The source names the font to read\n"
                         "(#input) and the font to write (#output), relative to the current folder.\n"
                         "The exit status is 0 when the font was written.\n"
                         "Modes of their own, with a font instead of a source file. Their options come in any\n"
                         "order; the first other argument is the font. --face N reads face N (from 0) of a\n"
                         "collection (.ttc), face 0 unless given; --face list lists the faces.\n"
                         "  -d font.ttf [fpgm|prep|cvt|glyph ...]   list a font's programs and control values (all, or those named)\n"
                         "  --hint font.ttf --size SIZES [--interpreter 35|40] [--json] [--pedantic] [glyph ...]\n"
                         "       print the points of the glyphs (all, or those named) at each size, hinted by the\n"
                         "       font's programs as FreeType's interpreter places them (version 40 unless asked);\n"
                         "       SIZES in pixels per em: 12, a list 9,12,16, a range 7-30, or both: 8,10-12\n"
                         "       --svg DIR            write one SVG picture per glyph and size into DIR:\n"
                         "                            the pixel grid, the lit pixels, the outline before\n"
                         "                            and after hinting and the numbered points\n"
                         "       --sheet              with --svg: all glyphs and sizes in one picture,\n"
                         "                            sheet.svg\n"
                         "       --waterfall FROM-TO  with --svg: waterfall.svg, the glyphs set as a text\n"
                         "                            at each size from FROM to TO, hinted beside unhinted\n"
                         "       --text STRING        with --svg: text.svg, the string set at each size,\n"
                         "                            hinted beside unhinted\n"
                         "       --render mono|gray|lcd  hint for FreeType's rendering and show its pixels\n"
                         "                            (also for --trace; mono for version 35, gray for 40)\n"
                         "       --quiet              with --svg: leave out the text tables\n"
                         "  --points font.ttf [--json] [glyph ...]\n"
                         "       list every point of the glyphs (all, or those named) with its number, in font\n"
                         "       units, and the four phantom points\n"
                         "  --trace font.ttf --size N [--interpreter 35|40] [--pedantic] [--json] [--prep] glyph\n"
                         "       hint the glyph as --hint does and print every instruction that runs, with what it\n"
                         "       changes; --prep adds the control value program's\n"
                         "  These four also take a program.orv (and -o, but no --face) for the font: compiled into\n"
                         "  its #input in memory, nothing written; --trace and -d then show the source line of each\n"
                         "  instruction\n"
                         "  --studio [-o] [-k] program.orv|font.ttf [--port N] [--interpreter 35|40] [--write]\n"
                         "       compile the program (or open the font) and show it in the browser at the printed\n"
                         "       address, compiling again whenever the program or its font changes; --write also\n"
                         "       writes #output after every good compile. Ctrl-C ends it\n"
                         "Alone, instead of a source file:\n"
                         "  -h, --help   print this text\n"
                         "  --version    print the version\n" +
                         version;

// A plain pointer, so the tests wrap it in std::string before adding a note: two character
// pointers cannot be added.
const char* const cannotOpen = "Fatal error: Error: couldn't open file.\n";

}  // namespace

TEST_F(DriverCommandLine, HelpAndVersionAloneSucceedWithoutASource) {
    // Pointing at the expected texts holds both spellings of the help option to the very same
    // string.
    const std::pair<const char*, const std::string*> cases[] = {
        {"--help", &help},
        {"-h", &help},
        {"--version", &version},
    };
    for (const auto& [argument, text] : cases) {
        Outcome run = orvane({argument});
        EXPECT_EQ(run.output, *text) << argument;
        EXPECT_EQ(run.status, 0) << argument;
    }
    // The test itself puts nothing into the scratch folder, so any file found here would have been
    // left by one of the three runs.
    EXPECT_TRUE(files().empty());
}

TEST_F(DriverCommandLine, HelpAndVersionAmongOtherArgumentsAreNoModes) {
    write("a.orv", "");
    // Before the file name they are unknown options; as the last argument
    // they name the source file.
    Outcome run = orvane({"--help", "a.orv"});
    // The run is refused over argument 1, and nothing is said about a.orv. The note repeats the
    // argument and shows the form that works; the usage text, not the full help, follows it.
    EXPECT_EQ(run.output, "Argument 1could not be parsed\nnote: argument 1 is \"--help\", which stands alone: Orvane "
                          "--help.\n" + usage);
    EXPECT_EQ(run.status, 255);

    // With -o in front, --version is the last argument and so a file name. No file of that name
    // was written, hence a note about a missing file instead of the version.
    run = orvane({"-o", "--version"});
    EXPECT_EQ(run.output,
              std::string(cannotOpen) + "note: could not read source file \"--version\": there is no such file.\n");
    EXPECT_EQ(run.status, 255);

    // An empty file with the name of an option. The run opens it, counts 0 errors and fails only
    // afterwards, for want of an #input line, which shows that -h was taken as the source and not
    // as a call for help.
    write("-h", "");
    run = orvane({"-l", "-h"});
    EXPECT_EQ(run.output,
              "-h: 0 errors, 0 warnings.\n"
              "Error: No OpenType input file was specified through #input \"<filename>\".\n");
    // A source without errors is not enough for status 0, since with no input font named no font
    // is written.
    EXPECT_EQ(run.status, 255);
}

// The first line of output is the same for each failure; the note after it tells the reasons
// apart: a folder, a missing file, a FIFO without a writer. It quotes the path as the command line
// gave it, not the full path in the scratch folder.
TEST_F(DriverCommandLine, UnreadableSourceIsNamedInANote) {
    std::filesystem::create_directory(path("sources"));
    Outcome run = orvane({"sources"});
    EXPECT_EQ(run.output, std::string(cannotOpen) + "note: could not read source file \"sources\": it is a folder.\n");
    EXPECT_EQ(run.status, 255);

    // The folder was made above, so only the file in it is missing. The -o in front makes no
    // difference to the message.
    run = orvane({"-o", "sources/missing.orv"});
    EXPECT_EQ(run.output, std::string(cannotOpen) +
                              "note: could not read source file \"sources/missing.orv\": there is no such file.\n");
    EXPECT_EQ(run.status, 255);

    // Opening a FIFO for reading waits for a writer; no one will come.
    ASSERT_EQ(::mkfifo(path("pipe.orv").c_str(), 0600), 0);
    // The run has to come back with an error by itself; if it waited in a blocking open, the test
    // would hang here. Creating the pipe is asserted first because without it the run would report
    // a missing file instead. Mode 0600 lets the owner read the pipe, so permissions are not what
    // the note is about.
    run = orvane({"pipe.orv"});
    EXPECT_EQ(run.output, std::string(cannotOpen) +
                              "note: could not read source file \"pipe.orv\": it is a FIFO, and no program writes to it.\n");
    EXPECT_EQ(run.status, 255);
}
