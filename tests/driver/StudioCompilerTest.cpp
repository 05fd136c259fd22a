// The studio's compile in memory: what the compile command prints and the
// programs it writes, with nothing written, the flags of the process as they
// were, and the place of each instruction in the program, -k's included.

#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/Glyph.h"
#include "studio/server/ProgramCompiler.h"
#include "util/Flags.h"

namespace {

const std::string examples = ORVANE_SOURCE_DIR "/examples/";

std::vector<std::uint8_t> bytesOf(const Ref<OpenType::ByteBuffer>& buffer) {
    if (!buffer) return {};
    return std::vector<std::uint8_t>(buffer->data(), buffer->data() + buffer->size());
}

std::vector<std::uint8_t> tableBytes(OpenType::TrueTypeFont& font, OpenType::Tag tag) {
    Ref<OpenType::Table> table = font.table(tag, false);
    return table ? bytesOf(table->fileData()) : std::vector<std::uint8_t>{};
}

class StudioCompiler : public DriverCommandLine {
protected:
    void SetUp() override {
        DriverCommandLine::SetUp();
        std::filesystem::create_directories(folder / "examples");
        std::filesystem::copy_file(examples + "DejaVuSans.ttf", folder / "examples" / "DejaVuSans.ttf");
        std::ifstream in(examples + "hint.orv");
        original = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        write("hint.orv", original);
        // The program names its fonts from the folder it is compiled in.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        DriverCommandLine::TearDown();
    }

    studio::CompiledProgram compile(bool optimise, bool keep) {
        auto compiler = studio::makeCompilerInMemory("hint.orv", optimise, keep, [](std::string&) { return false; });
        return compiler->compile();
    }

    // The line of the program holding the text, from 1.
    std::uint32_t lineOf(const std::string& text) const {
        std::uint32_t line = 1;
        for (std::size_t at = 0; at < original.size(); ++line) {
            std::size_t end = original.find('\n', at);
            if (end == std::string::npos) end = original.size();
            if (original.compare(at, end - at, text) == 0) return line;
            at = end + 1;
        }
        return 0;
    }

    std::string original;
    std::filesystem::path previous;
};

// The messages and the programs of the command's written font, with -o and
// without, and no file of its own: not #output, nor a copy of the program.
TEST_F(StudioCompiler, GivesWhatTheCompileCommandPrintsAndWritesWritingNothing) {
    for (const bool optimise : {false, true}) {
        util::optimiseFlag = !optimise;
        const studio::CompiledProgram compiled = compile(optimise, false);
        EXPECT_EQ(util::optimiseFlag, !optimise) << "the flag of the process is as it was";
        EXPECT_FALSE(util::sourcePositionsFlag);
        util::optimiseFlag = false;
        EXPECT_EQ(files(), (std::vector<std::string>{"examples", "hint.orv"}));
        EXPECT_TRUE(std::filesystem::exists(folder / "examples" / "DejaVuSans.ttf"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "examples"), {}), 1);
        ASSERT_TRUE(compiled.succeeded) << compiled.output;
        EXPECT_EQ(compiled.sourceText, original);

        std::vector<std::string> command = {"hint.orv"};
        if (optimise) command.insert(command.begin(), "-o");
        const Outcome written = orvane(command);
        ASSERT_EQ(written.status, 0) << written.output;
        EXPECT_EQ(compiled.output, written.output);
        studio::StudioFont font;
        font.read(util::String(path("examples/DejaVuSans-hinted.ttf")));
        for (const OpenType::Tag tag : {OpenType::Tag("fpgm"), OpenType::Tag("prep"), OpenType::Tag("cvt ")})
            EXPECT_EQ(tableBytes(*compiled.font, tag), tableBytes(font, tag)) << tag.text() << (optimise ? " with -o" : "");
        // maxp up to maxStackElements, what the programs are given to run;
        // the write settles the sizes of instructions and composites after.
        std::vector<std::uint8_t> limits = tableBytes(*compiled.font, "maxp"), written_limits = tableBytes(font, "maxp");
        ASSERT_GE(limits.size(), 26u);
        ASSERT_GE(written_limits.size(), 26u);
        limits.resize(26);
        written_limits.resize(26);
        EXPECT_EQ(limits, written_limits) << (optimise ? "with -o" : "");
        ASSERT_EQ(compiled.font->glyphCount(), font.glyphCount());
        for (std::uint32_t i = 0; i < font.glyphCount(); ++i) {
            const auto index = static_cast<std::uint16_t>(i);
            ASSERT_EQ(bytesOf(compiled.font->glyph(index)->instructions()), bytesOf(font.glyph(index)->instructions()))
                << "glyph " << i;
        }
        std::filesystem::remove(path("examples/DejaVuSans-hinted.ttf"));
    }
}

// An error is the command's message at its line, with the text that line
// counts in, and no font.
TEST_F(StudioCompiler, AnErrorIsTheCommandsMessageWithTheTextCompiled) {
    std::string broken = original;
    const std::string call = "heights(0u, 11u, capHeight);";
    broken.replace(broken.find(call), call.size(), "heights(0u, 11u, capHeight;");
    write("hint.orv", broken);
    const studio::CompiledProgram compiled = compile(false, false);
    EXPECT_FALSE(compiled.succeeded);
    EXPECT_FALSE(compiled.font);
    EXPECT_EQ(compiled.sourceText, broken);
    EXPECT_EQ(compiled.output, orvane({"hint.orv"}).output);
    EXPECT_NE(compiled.output.find("hint.orv(l." + std::to_string(lineOf("    heights(0u, 11u, capHeight);"))),
              std::string::npos)
        << compiled.output;

    std::filesystem::remove(path("hint.orv"));
    const studio::CompiledProgram unread = compile(false, false);
    EXPECT_FALSE(unread.succeeded);
    EXPECT_EQ(unread.output, orvane({"hint.orv"}).output);
    EXPECT_NE(unread.output.find("could not read source file \"hint.orv\""), std::string::npos) << unread.output;
}

// Under -k the program's code follows the font's own in fpgm and prep: its
// instructions are found where they are in the written tables (fpgm's right
// after the font's, prep's after the font's and the graphics state it
// resets), and the font's own have no place in the program.
TEST_F(StudioCompiler, KeptProgramsPlaceTheProgramsCodeAfterTheFonts) {
    const studio::CompiledProgram kept = compile(false, true);
    ASSERT_TRUE(kept.succeeded) << kept.output;
    studio::StudioFont input;
    input.read(util::String(path("examples/DejaVuSans.ttf")));
    struct Case {
        Machine::ProgramKind program;
        OpenType::Tag tag;
        const char* function;
    };
    const Case cases[] = {
        {Machine::FontProgram, "fpgm", "void heights(uint top, uint bottom, uint height)"},
        {Machine::CvtProgram, "prep", "void prep()"},
    };
    for (const Case& c : cases) {
        const std::size_t own = tableBytes(input, c.tag).size();
        const std::size_t whole = tableBytes(*kept.font, c.tag).size();
        ASSERT_GT(own, 0u) << c.tag.text();
        std::optional<std::size_t> first;
        std::optional<hinting::TraceSource> made;
        for (std::size_t offset = 0; offset < whole && !first; ++offset) {
            hinting::TraceStep step;
            step.program = c.program;
            step.offset = static_cast<std::int32_t>(offset);
            if ((made = kept.sourceOf(step, 0))) first = offset;
        }
        ASSERT_TRUE(first) << c.tag.text() << ": no instruction of the program";
        if (c.program == Machine::FontProgram) EXPECT_EQ(*first, own) << "fpgm";
        else EXPECT_GT(*first, own) << "prep";
        const std::uint32_t line = lineOf(c.function);
        EXPECT_GE(made->line, line) << c.tag.text();
        EXPECT_LT(made->line, line + 12) << c.tag.text();
    }
}

}  // namespace
