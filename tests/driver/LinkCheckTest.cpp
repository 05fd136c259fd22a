// The warnings of the link step that hold a program against its font: points
// past a glyph's, control values past the written table, #cvt values beyond
// 16 bits, functions meant for glyphs that link to none; and what the
// output keeps for the input's own programs where they stay. Warnings add
// lines and never change the status or what is written; every written font
// is run through FreeType's pedantic interpreter.

#include "OpenType/MaxpTable.h"
#include "OpenType/Table.h"
#include "OpenType/TrueTypeFont.h"
#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"
#include "validation/Validate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;
using fixture::Data;

// Glyphs of 16 points, and C made of A and B: 32 points.
const std::vector<std::string> glyphNames = {".notdef", "A", "B", "a.sc", "C"};
const fixture::Contents withComposite{.composites = {{4, {1, 2}}}};

// A run on the font with a source t.orv whose program starts on line 3.
class LinkCheckRun : public DriverCommandLine {
protected:
    Outcome run(const std::string& program, const fixture::Contents& contents = withComposite) {
        write("in.ttf", fixture::font(glyphNames, {}, contents));
        write("t.orv", "#input \"in.ttf\"\n#output \"out.ttf\"\n" + program);
        return orvane({"t.orv"});
    }
    // The lines between "Linking up..." and the link summary, which must
    // count the warnings of the whole run; the font must be written.
    std::string linkWarnings(const Outcome& outcome) {
        const std::string& text = outcome.output;
        EXPECT_EQ(outcome.status, 0) << text;
        const std::string start = "Linking up...\n";
        const std::size_t from = text.find(start), to = text.find("Linked t.orv: ");
        if (from == std::string::npos || to == std::string::npos) return "no link step in:\n" + text;
        std::string lines = text.substr(from + start.size(), to - from - start.size());
        int warnings = 0;
        for (std::size_t at = text.find(": warning: "); at != std::string::npos; at = text.find(": warning: ", at + 1))
            ++warnings;
        EXPECT_NE(text.find("Linked t.orv: 0 errors, " + std::to_string(warnings) + " warnings.\n"),
                  std::string::npos)
            << text;
        return lines;
    }
    void expectValid() { EXPECT_EQ(validation::validateFont(path("out.ttf"), true), ""); }

    std::optional<Bytes> table(OpenType::Tag tag) {
        auto font = makeRef<OpenType::testing::Recording<OpenType::TrueTypeFont>>();
        font->read(util::String(path("out.ttf").c_str()));
        Ref<OpenType::Table> found = font->table(tag, false);
        if (!found) return std::nullopt;
        return OpenType::testing::bytesOf(found->fileData());
    }
};

struct Case {
    const char* program;
    const char* warnings;
};

}  // namespace

// Without a prep of its own (or with an empty one) the program leaves the
// input's prep in place, and the written font must still have what that
// prep uses: every input below made a font that FreeType refused
// (Invalid_Reference) before the output kept it.
TEST_F(LinkCheckRun, KeptControlValueProgramKeepsTheControlValuesAndFunctionsItUses) {
    const Bytes readsControlValue3 = {0xB0, 0x03, 0x45, 0x21};  // PUSHB 3, RCVT, POP
    const Bytes callsFunction0 = {0xB0, 0x00, 0x2B};            // PUSHB 0, CALL
    // FDEF 0: PUSHB 3, RCVT, POP.
    const Bytes function0ReadsControlValue3 = {0xB0, 0x00, 0x2C, 0xB0, 0x03, 0x45, 0x21, 0x2D};
    const fixture::Contents readingPrep{.controlValueProgram = readsControlValue3};
    const fixture::Contents callingPrep{.fontProgram = function0ReadsControlValue3,
                                        .controlValueProgram = callsFunction0};
    const char* const replacesOne = "";
    struct KeptCase {
        const char* program;
        fixture::Contents input;
        const char* warnings;
        Bytes controlValues;
        bool keepsPrep;
    } cases[] = {
        // The program's values first, then the input's past them.
        {"#cvt x: 5\nvoid A() { movePoint(1u, 1u, x); getCVT(3u); }\n", readingPrep, replacesOne,
         Data().s16(5).s16(20).s16(30).s16(40), true},
        {"#cvt x: 5\nvoid A() { movePoint(1u, 1u, x); }\nvoid prep() {}\n", readingPrep, replacesOne,
         Data().s16(5).s16(20).s16(30).s16(40), true},
        {"#cvt 5 6 7 8 9\nvoid A() { setRoundGrid(); }\n", readingPrep,
         "",
         Data().s16(5).s16(6).s16(7).s16(8).s16(9), true},
        // Without #cvt the input's values stay as they are, without a word.
        {"void A() { setRoundGrid(); }\n", readingPrep, "", fixture::oldControlValues, true},
        // Through a function of the input's font program, which stays.
        {"#cvt x: 5\nvoid A() { movePoint(1u, 1u, x); }\n", callingPrep, replacesOne,
         Data().s16(5).s16(20).s16(30).s16(40), true},
        // The program's called functions replace the input's font program,
        // and the kept prep would call h in their place.
        {"#cvt x: 5\nvoid h() { touch(1u, 3u); }\nvoid A() { h(); movePoint(1u, 1u, x); }\n", callingPrep,
         "",
         Data().s16(5), false},
        // A prep of the program's own: nothing of the input's runs.
        {"#cvt x: 5\nvoid A() { movePoint(1u, 1u, x); }\nvoid prep() { setRoundGrid(); }\n", readingPrep, "",
         Data().s16(5), true},
    };
    for (const KeptCase& c : cases) {
        EXPECT_EQ(linkWarnings(run(c.program, c.input)), c.warnings) << c.program;
        expectValid();
        EXPECT_EQ(table("cvt "), c.controlValues) << c.program;
        EXPECT_EQ(table("prep").has_value(), c.keepsPrep) << c.program;
    }
}

TEST_F(LinkCheckRun, KeptControlValueProgramKeepsItsTwilightPointsAndStack) {
    // SZP0 0, MDAP[0] 6: FreeType gives the twilight zone four points more
    // than maxp asks for, so #twilight 0 leaves it points 0 to 3.
    const fixture::Contents twilightPrep{.controlValueProgram = {0xB0, 0x00, 0x13, 0xB0, 0x06, 0x2E}};
    Outcome outcome = run("#twilight 0\n#stack 10\nvoid A() { setRoundGrid(); }\n", twilightPrep);
    EXPECT_EQ(linkWarnings(outcome), "");
    expectValid();
    auto font = makeRef<OpenType::testing::Recording<OpenType::TrueTypeFont>>();
    font->read(util::String(path("out.ttf").c_str()));
    EXPECT_EQ(font->maxp()->maxTwilightPoints(), fixture::oldMaxTwilightPoints);
    EXPECT_EQ(font->maxp()->maxZones(), 2);
    EXPECT_EQ(font->maxp()->maxStackElements(), fixture::oldMaxStackElements);
}

// The README's first snippet, as it stands, on a hinted font: DejaVu Sans's
// prep calls functions that read 255 control values.
TEST_F(DriverCommandLine, ReadmeSnippetOnAHintedFontWritesAFontThatLoads) {
    std::ifstream readme(std::filesystem::path(ORVANE_SOURCE_DIR) / "README.md");
    std::string line, snippet;
    while (std::getline(readme, line) && line != "```c") {
    }
    while (std::getline(readme, line) && line != "```") snippet += line + "\n";
    ASSERT_NE(snippet.find("#input  \"in.ttf\""), std::string::npos) << snippet;
    write("t.orv", snippet);
    std::filesystem::copy_file(std::filesystem::path(ORVANE_SOURCE_DIR) / "examples" / "DejaVuSans.ttf",
                               folder / "in.ttf");
    Outcome outcome = orvane({"t.orv"});
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\n"
              "Linking up...\n"
              "Linked t.orv: 0 errors, 0 warnings.\n");
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(validation::validateFont(path("out.ttf"), true), "");
}
