/*
 * Checks the checkers: validateFont and the ftcheck command are fed fonts with known faults, and
 * the right tool has to object. Most fixtures come from variant, which reads the shipped font,
 * drops the two glyph programs that fail, applies one edit and writes the result to a scratch
 * folder. A rewrite with no edit is tested to pass, so a complaint about an edited font can be put
 * down to its edit. Tests that need FreeType skip when ftcheck was not built, while the structural
 * test runs without it. The scratch folder is removed after the last test.
 */
#include "validation/Validate.h"

#include "OpenType/ByteBuffer.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/TrueTypeFont.h"
#include "util/Ref.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using validation::CommandResult;
using validation::freetypeCheckCommand;
using validation::runCommand;
using validation::validateFont;

namespace {

const std::string shippedFont = ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf";

// The two glyphs of the shipped font whose own programs fail under
// pedantic hinting; fixtures start from the font without them.
const std::uint16_t faultyGlyphs[] = {350, 530};

class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>& warning) override { warnings.push_back(warning->text().toStd()); }
    std::vector<std::string> warnings;
};

Ref<OpenType::ByteBuffer> bytes(const std::vector<std::uint8_t>& code) {
    return Ref<OpenType::ByteBuffer>(new OpenType::ByteBuffer(code.data(), static_cast<std::uint32_t>(code.size())));
}

// The process id keeps test processes that run at the same time out of each other's folder, which
// matters because each one removes its whole folder at the end.
std::filesystem::path scratchFolder() {
    return std::filesystem::temp_directory_path() / ("orvane_validation_" + std::to_string(::getpid()));
}

std::string scratch(const std::string& name) {
    std::filesystem::create_directories(scratchFolder());
    return (scratchFolder() / name).string();
}

class RemoveScratch : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(scratchFolder()); }
};
// Registration happens as this variable is initialised, before the tests start. GoogleTest takes
// ownership of the environment, so nothing here deletes it.
const ::testing::Environment* const removeScratch = ::testing::AddGlobalTestEnvironment(new RemoveScratch);

// The shipped font rewritten by the font object, with the faulty glyph
// programs removed and then the edit applied.
std::string variant(const std::string& name, const std::function<void(QuietFont&)>& edit) {
    QuietFont font;
    font.read(shippedFont.c_str());
    for (std::uint16_t index : faultyGlyphs) font.glyph(index)->setInstructions(Ref<OpenType::ByteBuffer>());
    edit(font);
    std::string path = scratch(name);
    font.write(path.c_str());
    // Checked after the write so that warnings from reading, editing and writing all count. EXPECT
    // is needed because ASSERT returns without a value, which does not compile in a function that
    // returns a string.
    EXPECT_TRUE(font.warnings.empty());
    return path;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Reduces the checker's lines to distinct glyph labels; the set folds the repeats that one glyph
// produces at several sizes and interpreter versions. The text is cut from two characters past the
// start of the match, which skips the colon and space, up to the word at, so a line about glyph
// 350 at 8 ppem leaves just the number and the quoted name.
std::set<std::string> failingGlyphs(const std::string& output) {
    std::set<std::string> glyphs;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::size_t start = line.find(": glyph ");
        if (start != std::string::npos)
            glyphs.insert(line.substr(start + 2, line.find(" at ", start) - start - 2));
    }
    return glyphs;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave just the helper and the test would go on.
#define REQUIRE_FTCHECK() \
    if (!validation::freetypeCheckerBuilt()) GTEST_SKIP() << "FreeType was not found, ftcheck is not built"

}  // namespace

TEST(FreeTypeCheck, FindsTheFaultyProgramsOfTheShippedFont) {
    REQUIRE_FTCHECK();
    CommandResult first = runCommand(freetypeCheckCommand(shippedFont));
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(firstLine(first.output), "ftcheck: " + shippedFont +
                                           ": glyph 350 \"uni019C\" at 8 ppem, interpreter 35: FreeType error 0x86 "
                                           "(invalid reference)");

    // With -a the checker goes on past a failure, so both glyphs are listed and interpreter 40
    // gets its turn after 35.
    CommandResult all = runCommand(freetypeCheckCommand(shippedFont, "-a"));
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(failingGlyphs(all.output), (std::set<std::string>{"glyph 350 \"uni019C\"", "glyph 530 \"uni0250\""}));
    EXPECT_NE(all.output.find("interpreter 40"), std::string::npos);
}

TEST(FreeTypeCheck, RefusesWhatItCannotCheck) {
    REQUIRE_FTCHECK();
    std::string text = scratch("not-a-font.ttf");
    std::ofstream(text) << "plain text\n";
    // Status 2 says the font could not be opened at all, as distinct from the 1 that stands for a
    // glyph that failed.
    CommandResult notFont = runCommand(freetypeCheckCommand(text));
    EXPECT_EQ(notFont.status, 2);
    EXPECT_NE(notFont.output.find("cannot open the font"), std::string::npos) << notFont.output;

    for (const char* options : {"-i 38", "-s 0", "-s 8,,9", "-x", ""}) {
        std::string command = validation::shellQuoted(ORVANE_FTCHECK) + " " + options;
        EXPECT_EQ(runCommand(command).status, 2) << options;
    }
}

// The font object's own output, with nothing but sound programs left,
// passes all three clients: the baseline every fault below departs from.
TEST(Validation, RewrittenFontWithSoundProgramsPasses) {
    // validateFont reports an unbuilt FreeType checker as a failure when programs are to run, so
    // without this skip the baseline would fail wherever ftcheck is absent.
    REQUIRE_FTCHECK();
    std::string path = variant("clean.ttf", [](QuietFont&) {});
    EXPECT_EQ(validateFont(path, true), "");
}

TEST(Validation, ProgramFaultsAreCaughtByEitherInterpreter) {
    REQUIRE_FTCHECK();
    struct Case {
        const char* name;
        std::function<void(QuietFont&)> edit;
        const char* expected;
    };
    const Case cases[] = {
        {"glyph-pops-empty-stack", [](QuietFont& f) { f.glyph(36)->setInstructions(bytes({0x21})); },
         ": glyph 36 \"A\" at 8 ppem, interpreter %: FreeType error 0x81 (too few arguments)"},
        // PUSHB 250, MDAP: A has a dozen points.
        {"glyph-point-out-of-range", [](QuietFont& f) { f.glyph(36)->setInstructions(bytes({0xB0, 250, 0x2E})); },
         ": glyph 36 \"A\" at 8 ppem, interpreter %: FreeType error 0x86 (invalid reference)"},
        // PUSHB 200, CALL: the font program defines 8 functions.
        {"glyph-calls-undefined", [](QuietFont& f) { f.glyph(36)->setInstructions(bytes({0xB0, 200, 0x2B})); },
         ": glyph 36 \"A\" at 8 ppem, interpreter %: FreeType error 0x86 (invalid reference)"},
        // A fault in prep stops the very first glyph.
        {"prep-pops-empty-stack", [](QuietFont& f) { f.setControlValueProgram(bytes({0x21})); },
         ": glyph 0 \".notdef\" at 8 ppem, interpreter %: FreeType error 0x81 (too few arguments)"},
    };
    for (const Case& c : cases) {
        std::string path = variant(std::string(c.name) + ".ttf", c.edit);
        // With programs left unrun the font passes, which shows that the fault lies in the
        // bytecode and that the failure reported next comes from running it.
        EXPECT_EQ(validateFont(path, false), "") << c.name << ": the structure itself is sound";
        std::string report = validateFont(path, true);
        EXPECT_NE(report.find("FreeType failed"), std::string::npos) << c.name << "\n" << report;
        // Without -i the checker would stop at the first failure under version 35 and never reach
        // 40, so each version gets a run of its own.
        for (const char* version : {"35", "40"}) {
            std::string expected = "ftcheck: " + path + c.expected;
            expected.replace(expected.find('%'), 1, version);
            CommandResult run = runCommand(freetypeCheckCommand(path, std::string("-i ") + version));
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(firstLine(run.output), expected) << c.name;
        }
    }
}

TEST(Validation, StructuralFaultsAreCaughtWithoutRunningPrograms) {
    // Cut in the middle of the glyph data: every checker must object.
    std::ifstream in(shippedFont, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string truncated = scratch("truncated.ttf");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the checkers open it.
    std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::string report = validateFont(truncated, false);
    EXPECT_NE(report.find("ots-sanitize failed"), std::string::npos) << report;
    EXPECT_NE(report.find("fontTools failed"), std::string::npos) << report;

    // A zero-length table is refused by the sanitiser alone.
    std::string emptyCvt = variant("empty-cvt.ttf", [](QuietFont& f) { f.setControlValues(bytes({})); });
    report = validateFont(emptyCvt, false);
    EXPECT_NE(report.find("ots-sanitize failed"), std::string::npos) << report;
    EXPECT_EQ(report.find("fontTools failed"), std::string::npos) << report;

    // A push whose data runs past the end of its program is invisible to
    // the sanitiser, which does not read bytecode; fontTools objects.
    std::string cutPush = variant("cut-push.ttf", [](QuietFont& f) { f.glyph(36)->setInstructions(bytes({0xB2, 1})); });
    // 0xB2 announces three bytes to push, and one follows.
    report = validateFont(cutPush, false);
    EXPECT_EQ(report.find("ots-sanitize failed"), std::string::npos) << report;
    EXPECT_NE(report.find("fontTools failed"), std::string::npos) << report;
    EXPECT_NE(report.find("glyph 36 \"A\": cannot disassemble its bytecode"), std::string::npos) << report;
}
