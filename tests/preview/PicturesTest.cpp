// The picture files: their names and folder, what the sheet and waterfall
// options write, and the whole flow of a hinting mode run without a font
// machine (the preview_run tool), errors included.

#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "PreviewFixtures.h"
#include "preview/GlyphAtSize.h"
#include "preview/Pictures.h"
#include "preview/PreviewOptions.h"
#include "preview/SvgWriter.h"
#include "preview/TextBuffer.h"
#include "util/Parallel.h"
#include "validation/Validate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes SVG pictures of scaled glyphs into a scratch folder and checks names, contents, messages
// and the room they are reckoned to need. Most tests call writePictures directly on runs scaled
// from the composed fixture font; two start the preview_run tool as a child process and read what
// it prints. The two room tests compare pictureRoomProblem with fixed limits and with the size of
// files really written. The fixture owns the folder: it is emptied before a test and removed after
// it, so a test may compare the whole listing with an exact list.
class Pictures : public ::testing::Test {
protected:
    // The process id keeps test programs running side by side out of each other's folders. Ids are
    // reused, so whatever an earlier run left under the same name is removed first; otherwise the
    // exact listings would see old files.
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvane_pictures_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Lists one level only, subfolders included by name. A path that is missing or is not a folder
    // gives an empty list instead of an exception.
    std::vector<std::string> filesIn(const fs::path& path) const {
        std::vector<std::string> names;
        if (fs::is_directory(path))
            for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
        // A directory iterator has no promised order, so without sorting the comparisons with
        // fixed lists could fail at random.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Scales glyphs 1 and 3 at each size, sizes in the order given and glyph 1 first: sizes 11 and
    // 13 give 1 at 11, 3 at 11, 1 at 13, 3 at 13. At least one size is needed, as the first run is
    // renamed.
    std::vector<preview::GlyphAtSize> runs(std::initializer_list<unsigned> sizes) {
        std::vector<preview::GlyphAtSize> all;
        const auto font = OpenType::testing::readFont(previewfixture::composedFont(), "composed.ttf");
        for (unsigned ppem : sizes)
            for (std::uint16_t index : {1, 3}) all.push_back(preview::scaledGlyph(*font, index, ppem));
        // Only the first run gets this name, with a slash that would otherwise split a path. The
        // same glyph at later sizes keeps its own name, so the expected file names differ from
        // size to size.
        all[0].name = "a.b/c";
        return all;
    }

    // Status is the tool's exit code from 0 to 255, -1 if the command could not be started, or
    // 1000 and more if the process did not exit normally.
    struct Outcome {
        std::string output;
        int status;
    };

    // Runs the tool through the shell from inside the scratch folder, so relative names such as
    // "out" land there. Each argument is quoted and reaches the tool as one word. The pipe carries
    // standard output only, so a message expected in the result has to be printed there.
    Outcome tool(const std::vector<std::string>& arguments) {
        std::string command = "cd " + validation::shellQuoted(folder.string()) + " && " + PREVIEW_RUN;
        for (const std::string& argument : arguments) command += ' ' + validation::shellQuoted(argument);
        Outcome run{"", -1};
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char block[4096];
        // The pipe is read to its end before it is closed: closing earlier could cut off a tool
        // that is still writing and lose its output and status.
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) run.output.append(block, n);
        const int status = ::pclose(pipe);
        // The offset keeps abnormal ends apart from exit codes, which stop at 255. On Linux a
        // process killed by signal 9 gives 1009.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + status;
        return run;
    }

    fs::path folder;
};

}  // namespace

TEST_F(Pictures, OneFilePerGlyphAndSizeNamedByIndexNameAndSize) {
    preview::PreviewOptions options;
    // Neither "made" nor "here" exists yet, so the writing has to create both levels.
    options.svgFolder = (folder / "made" / "here").string().c_str();
    const std::vector<preview::GlyphAtSize> all = runs({11, 13, 20});
    const std::vector<unsigned> sizes = {11, 20};
    std::vector<util::String> written;
    util::String error;
    ASSERT_TRUE(preview::writePictures(options, sizes, all, written, error)) << error;
    // Characters a file name cannot hold become underscores; the 13 ppem
    // runs were hinted for something else and get no picture.
    const std::vector<std::string> expected = {"1-a.b_c-11.svg", "1-glyph-20.svg", "3-glyph-11.svg", "3-glyph-20.svg"};
    EXPECT_EQ(filesIn(folder / "made" / "here"), expected);
    EXPECT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0].toStd(), (folder / "made" / "here" / "1-a.b_c-11.svg").string());
}

TEST_F(Pictures, FilesAreTheSameWrittenOnOneThreadAsOnSeveral) {
    const auto font = OpenType::testing::readFont(previewfixture::composedFont(), "composed.ttf");
    std::vector<preview::GlyphAtSize> all;
    std::vector<unsigned> sizes;
    // Sizes 6 to 85 are 80 sizes, and three glyphs at each make 240 pictures, enough to share
    // among four threads.
    for (unsigned ppem = 6; ppem < 86; ++ppem) {
        sizes.push_back(ppem);
        for (std::uint16_t index : {1, 2, 3}) all.push_back(preview::scaledGlyph(*font, index, ppem));
    }
    // Writes the same runs into a folder of its own under a given thread limit and returns the
    // bare file names in the order reported, since the full paths differ by folder. The check
    // inside is an EXPECT because an ASSERT returns without a value and cannot stand in a lambda
    // that returns one.
    auto write = [&](unsigned threads, const char* name) {
        util::workThreadLimit = threads;
        preview::PreviewOptions options;
        options.svgFolder = (folder / name).string().c_str();
        std::vector<util::String> written;
        util::String error;
        EXPECT_TRUE(preview::writePictures(options, sizes, all, written, error)) << error;
        // The limit is shared by the whole process, so it is set back before later tests run.
        util::workThreadLimit = 0;
        std::vector<std::string> paths;
        for (const util::String& path : written) paths.push_back(fs::path(path.c_str()).filename().string());
        return paths;
    };
    const std::vector<std::string> one = write(1, "one"), several = write(4, "several");
    ASSERT_EQ(one.size(), 240u);
    // The order of the names counts too: several threads must report the files in the same order
    // as one.
    EXPECT_EQ(several, one);
    for (const std::string& name : one) {
        std::ifstream a(folder / "one" / name), b(folder / "several" / name);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}))
            << name;
    }
}

TEST_F(Pictures, SheetAndWaterfallAreOneFileEach) {
    preview::PreviewOptions options;
    options.svgFolder = folder.string().c_str();
    options.sheet = true;
    // The range and the listed sizes are separate choices. Size 11 is listed but lies outside the
    // range, 12 and 13 are only in the range, and 14 has no run to draw.
    options.waterfall = preview::SizeRange{12, 14};
    const std::vector<preview::GlyphAtSize> all = runs({11, 12, 13});
    std::vector<util::String> written;
    util::String error;
    const std::vector<unsigned> sizes = {11};
    ASSERT_TRUE(preview::writePictures(options, sizes, all, written, error)) << error;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"sheet.svg", "waterfall.svg"}));
    std::ifstream in(folder / "waterfall.svg");
    const std::string waterfall((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The waterfall's sizes that were hinted, each a row.
    EXPECT_NE(waterfall.find("data-ppem=\"12\""), std::string::npos);
    EXPECT_NE(waterfall.find("data-ppem=\"13\""), std::string::npos);
    EXPECT_EQ(waterfall.find("data-ppem=\"11\""), std::string::npos);
}

// The sheet and the waterfall are laid out only once every run is in, but
// written as the runs come, in batches: the files are the documents drawn
// from all the runs at once, across several batches, and nothing else is
// left in the folder.
TEST_F(Pictures, SheetAndWaterfallWrittenAsTheRunsComeAreTheDocumentsOfAllRuns) {
    std::vector<preview::GlyphAtSize> all;
    const auto font = OpenType::testing::readFont(previewfixture::composedFont(), "composed.ttf");
    // Sizes 9 to 40 with three runs each make 96 runs. Glyph 1 comes twice at each size, so a
    // repeated glyph must keep both its places.
    for (unsigned ppem = 9; ppem <= 40; ++ppem)
        for (std::uint16_t index : {1, 3, 1}) all.push_back(preview::scaledGlyph(*font, index, ppem));
    preview::PreviewOptions options;
    options.svgFolder = folder.string().c_str();
    options.sheet = true;
    options.waterfall = preview::SizeRange{10, 38};
    const std::vector<unsigned> sizes = {9, 12, 40};
    std::vector<util::String> written;
    util::String error;
    ASSERT_TRUE(preview::writePictures(options, sizes, all, written, error)) << error;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"sheet.svg", "waterfall.svg"}));

    preview::SvgWriter writer;
    std::vector<const preview::GlyphAtSize*> chosen;
    std::vector<std::vector<const preview::GlyphAtSize*>> rows;
    for (const preview::GlyphAtSize& run : all) {
        // A run can go into both documents: 12 is in the sheet and the waterfall, 9 and 40 only in
        // the sheet. The pointers refer into the vector of runs, which must not grow from here on.
        if (std::find(sizes.begin(), sizes.end(), run.ppem) != sizes.end()) chosen.push_back(&run);
        if (run.ppem < 10 || run.ppem > 38) continue;
        // A new row starts when the size changes, which works because runs of one size stand
        // together. Each new row gets a run at once, so looking at the front of the last row is
        // always valid. Sizes 10 to 38 make 29 rows of three.
        if (rows.empty() || rows.back().front()->ppem != run.ppem) rows.emplace_back();
        rows.back().push_back(&run);
    }
    preview::TextBuffer sheet, waterfall;
    writer.writeSheet(sheet, chosen);
    writer.writeWaterfall(waterfall, rows);
    auto contents = [&](const char* name) {
        std::ifstream in(folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole documents.
    EXPECT_TRUE(contents("sheet.svg") == sheet.str());
    EXPECT_TRUE(contents("waterfall.svg") == waterfall.str());
}

TEST_F(Pictures, AFolderThatIsAFileIsRefused) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // pictures are tried.
    std::ofstream(folder / "taken") << "x";
    preview::PreviewOptions options;
    options.svgFolder = (folder / "taken").string().c_str();
    std::vector<util::String> written;
    util::String error;
    const std::vector<preview::GlyphAtSize> all = runs({11});
    const std::vector<unsigned> sizes = {11};
    EXPECT_FALSE(preview::writePictures(options, sizes, all, written, error));
    EXPECT_EQ(error.toStd(), "Could not write pictures into \"" + (folder / "taken").string() + "\": it is not a folder");
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"taken"}));

    // A picture whose name a folder already has stops the writing there.
    fs::create_directories(folder / "pictures" / "1-a.b_c-11.svg");
    options.svgFolder = (folder / "pictures").string().c_str();
    EXPECT_FALSE(preview::writePictures(options, sizes, all, written, error));
    EXPECT_EQ(error.toStd(), "Could not write \"" + (folder / "pictures" / "1-a.b_c-11.svg").string() + "\"");
    EXPECT_TRUE(written.empty());
}

TEST_F(Pictures, TheFlowOfAHintingModeWritesTextAndPictures) {
    const auto bytes = previewfixture::composedFont();
    std::ofstream(folder / "composed.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const Outcome run = tool({"composed.ttf", "--size", "11,13", "--report", "--svg", "out", "1", "3"});
    EXPECT_EQ(run.status, 0) << run.output;
    // At 11 ppem and 2048 units per em a font unit is 0.34375 of a 26.6 unit. Glyph 1 runs from 19
    // to 629, which scale to 6.53 and 216.22 and round to 7 and 216. The advance is 209, and 209 /
    // 64 is 3.27 pixels.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "glyph 1 at 11 ppem: advance 3.27 px (209), unhinted 3.27 px (209)");
    EXPECT_NE(run.output.find("\nglyph 3 at 13 ppem: "), std::string::npos);
    EXPECT_EQ(filesIn(folder / "out"),
              (std::vector<std::string>{"1-glyph-11.svg", "1-glyph-13.svg", "3-glyph-11.svg", "3-glyph-13.svg"}));
}

TEST_F(Pictures, BadArgumentsOfTheFlowGetOneLineAndWriteNothing) {
    const auto bytes = previewfixture::composedFont();
    std::ofstream(folder / "composed.ttf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Forty bytes hold the 12-byte sfnt header and less than two of the seven 16-byte table
    // records, so the file opens but ends inside its table directory.
    std::ofstream(folder / "cut.ttf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 40);
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"composed.ttf", "--size", "0", "--svg", "out"},
         "Error: Bad size \"0\": sizes are whole numbers of pixels per em from 1 to 1000.\n"},
        {{"composed.ttf", "--size", "100000", "--svg", "out"},
         "Error: Bad size \"100000\": sizes are whole numbers of pixels per em from 1 to 1000.\n"},
        {{"composed.ttf", "--size", "11", "--svg", "out", "nothing"},
         "Error: The font has no glyph named \"nothing\" nor one of that index.\n"},
        {{"missing.ttf", "--size", "11", "--svg", "out"},
         "Error: Font \"missing.ttf\", reading from file: Could not open file.\n"},
        {{"cut.ttf", "--size", "11", "--svg", "out"}, "Error: Font \"cut.ttf\", reading from file: Could not read file.\n"},
        {{"composed.ttf", "--size", "11", "--sheet"}, "Error: --sheet draws into the folder of --svg: add --svg DIR.\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = tool(c.arguments);
        // The whole output is compared, so a second line or a partial report before the error
        // would fail as well.
        EXPECT_EQ(run.output, c.output) << c.arguments[0] << " " << c.arguments[2];
        // An exit code keeps only its low eight bits, so a process ending with -1 shows 255 here.
        EXPECT_EQ(run.status, 255);
    }
    // Checked once after all the cases: a folder "out" made by any of them would still be listed.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"composed.ttf", "cut.ttf"}));
}

// What a request needs at the least, against each limit of the room: two
// glyphs at 10 ppem in a sheet, with a line a pixel high for each 100 units
// of a 1000-unit em, need 2 files (the scratch copy and the sheet), 5,440
// bytes on disk (each cell 512 bytes and 8 for each of its 10 grid lines,
// twice over, and the document's 3,072), 4,256 of them in the sheet, and
// the 80 bytes of the cells' places.
TEST_F(Pictures, ARequestIsRefusedAtTheFirstLimitItsLeastNeedPasses) {
    preview::PreviewOptions options;
    options.svgFolder = "p";
    options.sheet = true;
    // The size stands twice but counts once. Two glyphs at two separate sizes would be four cells,
    // and the sheet alone would need 3,072 + 4 x 592 = 5,440 bytes instead of 4,256.
    const std::vector<unsigned> sizes = {10, 10};
    // The order is disk, files, size of one file, memory. Needing exactly what there is passes;
    // the cases below lower one limit at a time, and the last, with no room at all, shows that the
    // file count is reported first.
    const preview::PictureRoom exact{5440, 2, 4256, 80};
    const struct {
        preview::PictureRoom room;
        std::string problem;
    } cases[] = {
        {exact, ""},
        {{5440, 1, 4256, 80}, "The pictures are 2 files, and the file system of \"p\" has room for 1 more"},
        {{4096, 2, 4256, 80}, "The pictures need at least 5.3 KB on the file system of \"p\", which has 4.0 KB free"},
        {{5440, 2, 2048, 80},
         "\"p/sheet.svg\" would be at least 4.1 KB, more than the 2.0 KB this process may write to one file"},
        {{5440, 2, 4256, 79}, "The pictures need at least 80 bytes of memory, more than the 79 bytes this process can have"},
        {{0, 0, 0, 0}, "The pictures are 2 files, and the file system of \"p\" has room for 0 more"},
    };
    for (const auto& c : cases) {
        const util::String problem = preview::pictureRoomProblem(options, sizes, 2, 1000, 1000, c.room);
        // An absent string means the request fits. The amounts in the messages are cut to one
        // decimal, not rounded: 4,256 bytes are 4.16 KB and read 4.1.
        EXPECT_EQ(problem.isAbsent() ? "" : problem.toStd(),
                  c.problem.empty() ? "" : c.problem + ": ask for fewer glyphs or sizes");
    }
    // Nothing asked, nothing needed.
    EXPECT_TRUE(preview::pictureRoomProblem(preview::PreviewOptions{}, sizes, 2, 1000, 1000, {0, 0, 0, 0}).isAbsent());
}

// The least a request is reckoned to need is never more than its pictures
// take: the room of exactly what they took lets them through, one file per
// glyph and size or a sheet, with a waterfall.
TEST_F(Pictures, TheLeastNeedIsNoMoreThanThePicturesTake) {
    const auto font = OpenType::testing::readFont(previewfixture::composedFont(), "composed.ttf");
    // The descender is negative, so subtracting it adds its depth: 800 and -200 give a line of
    // 1000 units.
    const std::uint32_t lineHeight = std::uint32_t(font->hhea()->ascender() - font->hhea()->descender());
    std::vector<preview::GlyphAtSize> all;
    const std::vector<unsigned> sizes = {1, 9, 40, 200};
    for (unsigned ppem : sizes)
        for (std::uint16_t index : {1, 2, 3}) all.push_back(preview::scaledGlyph(*font, index, ppem));
    for (const bool sheet : {false, true}) {
        preview::PreviewOptions options;
        options.svgFolder = (folder / (sheet ? "sheet" : "each")).string().c_str();
        options.sheet = sheet;
        options.waterfall = preview::SizeRange{1, 200};
        std::vector<util::String> written;
        util::String error;
        ASSERT_TRUE(preview::writePictures(options, sizes, all, written, error)) << error;
        preview::PictureRoom took{0, 0, 0, 0};
        for (const util::String& path : written) {
            // Asking for the size throws if a reported path has no file, so a wrong report fails
            // the test here.
            const std::uint64_t size = fs::file_size(path.c_str());
            took.disk += size;
            took.fileSize = std::max(took.fileSize, size);
        }
        // The scratch files, gone by now: the sheet's holds the cells, no
        // more than the sheet; the waterfall's is reckoned as nothing.
        took.files = written.size() + (sheet ? 2 : 1);
        took.disk += sheet ? fs::file_size(folder / "sheet" / "sheet.svg") : 0;
        // Memory is not measured here, so its limit is set where it cannot be the reason for a
        // refusal.
        took.memory = UINT64_MAX;
        const util::String problem =
            preview::pictureRoomProblem(options, sizes, 3, lineHeight, font->head()->unitsPerEm(), took);
        EXPECT_TRUE(problem.isAbsent()) << problem;
    }
}
