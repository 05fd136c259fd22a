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

TEST_F(LinkCheckRun, PointPastTheGlyphIsWarnedAboutWhereItsZoneIsKnown) {
    const Case cases[] = {
        // 16 points and the four phantom points: 0 to 19.
        {"void A() { touch(1u, 19u); touch(1u, 20u); }\n",
         "t.orv(l.3 c.39): warning: Point 20 is past the end of glyph \"A\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"},
        // A composite counts the points it assembles.
        {"void C() { touch(1u, 35u); alignPoints(1u, 36u, 1u, 3u); }\n",
         "t.orv(l.3 c.45): warning: Point 36 is past the end of glyph \"C\", which has 32 points (0 to 31) and "
         "the phantom points 32 to 35.\n"},
        // Constants of any form, at the operand's place; a reference point
        // is a point too.
        {"const uint glyph = 1u;\nvoid B() { moveDistanceMinDistRoundBlack(glyph, 2u, glyph, 21u + 1u); "
         "shiftPoint(1u, 20u, 1u, 3u); }\n",
         "t.orv(l.4 c.65): warning: Point 22 is past the end of glyph \"B\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"
         "t.orv(l.4 c.87): warning: Point 20 is past the end of glyph \"B\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"},
        // The twilight zone, and a zone not known when compiling, are not
        // the glyph's.
        {"void A() { touch(0u, 40u); shiftPoint(getPPEM(), 40u, 1.0); getCoordinate(1u, 40u); }\n",
         "t.orv(l.3 c.80): warning: Point 40 is past the end of glyph \"A\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"},
        // The delta functions take the zone in force: the glyph's at the
        // start, not after a move in the twilight zone, nor where code
        // arrives by a jump; flipPoint and the flip ranges always the glyph's.
        {"void A() { deltaP1(40u, 0x37u); touch(0u, 1u); deltaP1(41u, 0x37u); }\n",
         "t.orv(l.3 c.21): warning: Point 40 is past the end of glyph \"A\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"},
        {"void A() { if (getPPEM() > 12u) deltaP1(40u, 0x37u); flipPoint(42u); flipRangeOn(2u, 30u); }\n",
         "t.orv(l.3 c.65): warning: Point 42 is past the end of glyph \"A\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"
         "t.orv(l.3 c.87): warning: Point 30 is past the end of glyph \"A\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"},
        // A called function, once, against the smallest glyph that runs it.
        {"void h() { touch(1u, 25u); }\nvoid C() { h(); }\nvoid A() { h(); }\n",
         "t.orv(l.3 c.23): warning: Point 25 is past the end of glyph \"A\", which has 16 points (0 to 15) and "
         "the phantom points 16 to 19.\n"},
        // A point passed as an argument is no constant inside; prep has no
        // glyph.
        {"void h(uint p) { touch(1u, p); }\nvoid A() { h(40u); }\nvoid prep() { touch(1u, 40u); }\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linkWarnings(run(c.program)), c.warnings) << c.program;
        // Written all the same, programs that FreeType's pedantic mode
        // refuses included.
        EXPECT_EQ(validation::validateFont(path("out.ttf"), false), "") << c.program;
    }
}

TEST_F(LinkCheckRun, ControlValuePastTheWrittenTableIsWarnedAbout) {
    const Case cases[] = {
        {"#cvt a: 1 b: 2\n"
         "void A() { movePoint(1u, 3u, 1u); getCVT(b); moveDistanceMinDistRoundBlack(1u, 0u, 1u, 3u, 5u); }\n"
         "void prep() { setCVT(2u, 1.0); deltaC1(9u, 0x37u); getCVT(getPPEM()); }\n",
         "t.orv(l.4 c.93): warning: Control value 5 is past the end of the font's control values: there are 2, "
         "numbered 0 to 1.\n"
         "t.orv(l.5 c.23): warning: Control value 2 is past the end of the font's control values: there are 2, "
         "numbered 0 to 1.\n"
         "t.orv(l.5 c.41): warning: Control value 9 is past the end of the font's control values: there are 2, "
         "numbered 0 to 1.\n"
         "t.orv(l.3 c.2): warning: Unreferenced variable \"a\"\n"},
        {"#cvt 7\nvoid A() { setCVT(1u, 64); }\n",
         "t.orv(l.4 c.20): warning: Control value 1 is past the end of the font's control values: there is 1, "
         "numbered 0.\n"},
        // Without #cvt the written font has none.
        {"void A() { setCVT(0u, 64); }\n",
         "t.orv(l.3 c.20): warning: Control value 0 is past the end of the font's control values: there are "
         "none.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(linkWarnings(run(c.program)), c.warnings) << c.program;
}

TEST_F(LinkCheckRun, ControlValueBeyondSixteenBitsIsWarnedAboutAndStoredWrapped) {
    Outcome outcome = run("#cvt 99999 -32768 32767 -40000 65535 -0\nvoid A() { }\n");
    EXPECT_EQ(linkWarnings(outcome),
              "t.orv(l.3 c.2): warning: Control value 0 is 99999, which does not fit 16 bits (-32768 to 32767): "
              "it is stored as -31073.\n"
              "t.orv(l.3 c.2): warning: Control value 3 is -40000, which does not fit 16 bits (-32768 to 32767): "
              "it is stored as 25536.\n"
              "t.orv(l.3 c.2): warning: Control value 4 is 65535, which does not fit 16 bits (-32768 to 32767): "
              "it is stored as -1.\n");
    EXPECT_EQ(table("cvt "), Bytes(Data().s16(-31073).s16(-32768).s16(32767).s16(25536).s16(-1).s16(0)));
}

TEST_F(LinkCheckRun, FunctionMeantForAGlyphThatLinksToNoneIsWarnedAbout) {
    const Case cases[] = {
        // Parameterless and reached by nothing: the nearest glyph name, a
        // difference of case first, with the function name it would need,
        // in a note under the one warning. A called function is a helper,
        // and one far from every name is left to the unreferenced warning.
        {"void b() {}\nvoid ascc() {}\nvoid helper() {}\nvoid Bb() {}\nvoid A() { Bb(); }\n",
         "t.orv(l.4 c.2): warning: Unreferenced function \"ascc()\"\n"
         "t.orv(l.4 c.2): note: no glyph is named \"ascc\": the nearest glyph name is \"a.sc\", for a function "
         "named \"asc\".\n"
         "t.orv(l.3 c.2): warning: Unreferenced function \"b()\"\n"
         "t.orv(l.3 c.2): note: no glyph is named \"b\": the nearest glyph name is \"B\".\n"
         "t.orv(l.5 c.2): warning: Unreferenced function \"helper()\"\n"},
        // Named like a glyph, or "glyph" and an index, but with parameters;
        // not when the glyph has its program, nor past the last glyph.
        {"void A() {}\nvoid A(uint p) {}\nvoid B(uint p) {}\nvoid glyph4(uint p) {}\nvoid glyph5(uint p) {}\n"
         "void glyph04(uint) {}\n",
         "t.orv(l.5 c.2): warning: Function \"B(uint p)\" is not the program of glyph \"B\": a glyph's program "
         "takes no parameters.\n"
         "t.orv(l.6 c.2): warning: Function \"glyph4(uint p)\" is not the program of glyph 4: a glyph's program "
         "takes no parameters.\n"
         "t.orv(l.4 c.2): warning: Unreferenced function \"A(uint p)\"\n"
         "t.orv(l.5 c.2): warning: Unreferenced function \"B(uint p)\"\n"
         "t.orv(l.8 c.2): warning: Unreferenced function \"glyph04(uint)\"\n"
         "t.orv(l.6 c.2): warning: Unreferenced function \"glyph4(uint p)\"\n"
         "t.orv(l.7 c.2): warning: Unreferenced function \"glyph5(uint p)\"\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(linkWarnings(run(c.program)), c.warnings) << c.program;
}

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
    const char* const replacesOne =
        "t.orv(l.3 c.2): warning: The input font's prep stays and uses its 4 control values: #cvt replaces the "
        "first 1, the other 3 stay as they were.\n";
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
         "t.orv(l.3 c.2): warning: The input font's prep stays and uses its 4 control values: #cvt replaces all "
         "of them.\n",
         Data().s16(5).s16(6).s16(7).s16(8).s16(9), true},
        // Without #cvt the input's values stay as they are, without a word.
        {"void A() { setRoundGrid(); }\n", readingPrep, "", fixture::oldControlValues, true},
        // Through a function of the input's font program, which stays.
        {"#cvt x: 5\nvoid A() { movePoint(1u, 1u, x); }\n", callingPrep, replacesOne,
         Data().s16(5).s16(20).s16(30).s16(40), true},
        // The program's called functions replace the input's font program,
        // and the kept prep would call h in their place.
        {"#cvt x: 5\nvoid h() { touch(1u, 3u); }\nvoid A() { h(); movePoint(1u, 1u, x); }\n", callingPrep,
         "t.orv(l.4 c.2): warning: The input font's prep calls functions of its own font program, which the "
         "called functions of this program replace: the input's prep is left out.\n",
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
              "t.orv(l.3 c.2): warning: The input font's prep stays and uses its 255 control values: #cvt "
              "replaces the first 1, the other 254 stay as they were.\n"
              "Linked t.orv: 0 errors, 1 warnings.\n");
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(validation::validateFont(path("out.ttf"), true), "");
}

// Only a real near miss gets the note: a short name is one or two edits
// from nearly every glyph name.
TEST_F(LinkCheckRun, NearMissNoteOnlyForNamesLongEnoughToMistype) {
    const std::vector<std::string> names = {".notdef", "A", "asc", "Aacute", "ampersand", "uni0410", "uni0411"};
    struct Case {
        const char* function;
        const char* nearest;  // none for no note
    } cases[] = {
        {"a", "A"},                // the same but for case, however short
        {"u", nullptr},            // one letter from "A"
        {"abc", nullptr},          // three letters, one from "asc"
        {"ascx", "asc"},           // four, one edit
        {"Acute", "Aacute"},       // one left out
        {"unj0x10", nullptr},      // seven letters, two edits
        {"uni0412", "uni0410"},    // the first of two as near
        {"ampresand", "ampersand"},  // two neighbours swapped
        {"ampxrsxnd", "ampersand"},  // nine letters, two edits
        {"ampxrsxnx", nullptr},    // three
    };
    for (const Case& c : cases) {
        write("in.ttf", fixture::font(names));
        write("t.orv", std::string("#input \"in.ttf\"\n#output \"out.ttf\"\nvoid ") + c.function + "() {}\n");
        std::string expected = std::string("t.orv(l.3 c.2): warning: Unreferenced function \"") + c.function + "()\"\n";
        if (c.nearest)
            expected += std::string("t.orv(l.3 c.2): note: no glyph is named \"") + c.function +
                        "\": the nearest glyph name is \"" + c.nearest + "\".\n";
        EXPECT_EQ(linkWarnings(orvane({"t.orv"})), expected) << c.function;
    }
}
