// Runs with -k on fonts whose hints must stay: the fixture font, where every
// byte of the result can be foreseen, then the shipped DejaVu Sans (hinted
// by hand) and a font hinted by ttfautohint, where every glyph the program
// leaves alone must keep its program and FreeType's hinted points.

#include "OpenType/Component.h"
#include "OpenType/Glyph.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/Table.h"
#include "OpenType/TrueTypeFont.h"
#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"
#include "validation/Validate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using fixture::Bytes;
using fixture::Data;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FontFile {
public:
    explicit FontFile(const std::string& path) { font_->read(util::String(path.c_str())); }

    std::uint32_t glyphCount() { return font_->glyphCount(); }
    Bytes program(std::uint32_t glyph) {
        Ref<OpenType::ByteBuffer> bytes = font_->glyph(static_cast<std::uint16_t>(glyph))->instructions();
        return bytes ? OpenType::testing::bytesOf(bytes) : Bytes();
    }
    std::string name(std::uint32_t glyph) { return font_->glyph(static_cast<std::uint16_t>(glyph))->name().toStd(); }
    std::optional<Bytes> table(OpenType::Tag tag) {
        Ref<OpenType::Table> table = font_->table(tag, false);
        if (!table) return std::nullopt;
        return OpenType::testing::bytesOf(table->fileData());
    }
    OpenType::MaxpTable& maxp() { return *font_->maxp(); }
    // The glyphs that hold one of these among their components, at any depth.
    std::set<std::string> compositesOf(const std::set<std::string>& parts) {
        std::set<std::string> found;
        for (std::uint32_t i = 0; i < glyphCount(); ++i)
            if (holds(i, parts)) found.insert(name(i));
        return found;
    }

private:
    bool holds(std::uint32_t glyph, const std::set<std::string>& parts) {
        const auto* components = font_->glyph(static_cast<std::uint16_t>(glyph))->components();
        if (!components) return false;
        for (const Ref<OpenType::Component>& component : *components)
            if (parts.count(name(component->glyphIndex())) || holds(component->glyphIndex(), parts)) return true;
        return false;
    }

    Ref<OpenType::testing::Recording<OpenType::TrueTypeFont>> font_ =
        makeRef<OpenType::testing::Recording<OpenType::TrueTypeFont>>();
};

class KeepRun : public DriverCommandLine {
protected:
    Outcome run(const std::string& source, std::vector<std::string> options = {"-k"}) {
        write("t.orv", source);
        options.push_back("t.orv");
        return orvane(options);
    }
};

const char* const compiledAndLinked =
    "t.orv: 0 errors, 0 warnings.\n"
    "Linking up...\n"
    "Linked t.orv: 0 errors, 0 warnings.\n";

// The control values come before #input: the font is read ahead of the
// compile wherever #input stands. f is called, so it is the first function
// after the font's function 0; v and p take the storage after the font's 2.
const char* const smallProgram =
    "#cvt a: 64 b: 128\n"
    "#input \"in.ttf\"\n"
    "#output \"out.ttf\"\n"
    "#stack 10\n"
    "#twilight 2\n"
    "uint v;\n"
    "void f(uint p) { v = p; }\n"
    "void A() { f(b); }\n"
    "void B() { setVectorsY(); movePoint(0u, fontTwilightPoints + 1u, a); }\n"
    "void prep() { setCVT(b, getCVT(a)); }\n";

// PUSHB 1, SZPS; PUSHB 0, SRP0, SRP1, SRP2 in turn; PUSHB 1, SLOOP; SVTCA[x]; RTG.
const Bytes graphicsStateReset = {0xB0, 0x01, 0x16, 0xB0, 0x00, 0x10, 0xB0, 0x00, 0x11,
                                  0xB0, 0x00, 0x12, 0xB0, 0x01, 0x17, 0x01, 0x18};

}  // namespace

TEST_F(KeepRun, TheFontsHintsStayAndTheProgramsNumbersFollowThem) {
    write("in.ttf", fixture::font({".notdef", "A", "B", "C"}));
    Outcome outcome = run(smallProgram);
    EXPECT_EQ(outcome.output, std::string(compiledAndLinked) +
                                  "Kept from the font: 2 glyph programs, 4 control values, 1 function, "
                                  "2 storage locations, 3 twilight points.\n"
                                  "Added by the program: 2 glyph programs, 2 control values, 1 function, "
                                  "2 storage locations, 2 twilight points.\n");
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(validation::validateFont(path("out.ttf"), true), "");

    FontFile out(path("out.ttf"));
    EXPECT_EQ(out.program(0), fixture::oldGlyphProgram);
    EXPECT_EQ(out.program(3), fixture::oldGlyphProgram);
    // Storage 3 (p) = control value 5 (b); function 1.
    EXPECT_EQ(out.program(1), (Bytes{0xB0, 0x03, 0xB0, 0x05, 0x42, 0xB0, 0x01, 0x2B}));
    EXPECT_NE(out.program(2), fixture::oldGlyphProgram);
    // Function 1: storage 2 (v) = storage 3.
    const Bytes function1 = {0xB0, 0x01, 0x2C, 0xB0, 0x02, 0xB0, 0x03, 0x43, 0x42, 0x2D};
    EXPECT_EQ(out.table("fpgm"), fixture::oldFontProgram + function1);
    // Control value 5 = control value 4, after the font's own prep.
    const Bytes copy = {0xB0, 0x05, 0xB0, 0x04, 0x45, 0x44};
    EXPECT_EQ(out.table("prep"), fixture::oldControlValueProgram + graphicsStateReset + copy);
    EXPECT_EQ(out.table("cvt "), fixture::oldControlValues + Bytes(Data().s16(64).s16(128)));
    EXPECT_EQ(out.maxp().maxStorage(), 4);
    EXPECT_EQ(out.maxp().maxFunctionDefs(), 2);
    EXPECT_EQ(out.maxp().maxInstructionDefs(), 0);
    // Both preps run as one program, so their stacks add up.
    EXPECT_EQ(out.maxp().maxStackElements(), fixture::oldMaxStackElements + 10);
    EXPECT_EQ(out.maxp().maxTwilightPoints(), fixture::oldMaxTwilightPoints + 2);
    EXPECT_EQ(out.maxp().maxZones(), 2);
}

TEST_F(KeepRun, ListingShowsTheRelocatedLabelsAndWhereEachNumberingStarts) {
    write("in.ttf", fixture::font({".notdef", "A", "B", "C"}));
    Outcome outcome = run(smallProgram, {"-k", "-l"});
    ASSERT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find("const uint a = 4u;\nconst uint b = 5u;\nconst uint fontTwilightPoints = 3u;\n"),
              std::string::npos)
        << outcome.output;
    const std::string note =
        "// The font's: control values 0 to 3, function 0, storage 0 to 1, twilight points 0 to 2.\n"
        "// The program's: control values 4 to 5, function 1, storage 2 to 3, twilight points 3 to 4.\n";
    ASSERT_GE(outcome.output.size(), note.size());
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - note.size()), note);
}

TEST_F(KeepRun, AProgramWithoutCodeForTheFontsTablesLeavesThemAlone) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    Outcome outcome = run("#input \"in.ttf\"\n#output \"out.ttf\"\n#cvt end:\nvoid A() { setCVT(end, 0); }\n");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    FontFile out(path("out.ttf"));
    // The label names the index after the font's values, but adds none.
    EXPECT_EQ(out.program(1), (Bytes{0xB0, 0x04, 0xB0, 0x00, 0x70}));
    EXPECT_EQ(out.table("cvt "), fixture::oldControlValues);
    EXPECT_EQ(out.table("fpgm"), fixture::oldFontProgram);
    EXPECT_EQ(out.table("prep"), fixture::oldControlValueProgram);
    EXPECT_EQ(out.maxp().maxStorage(), fixture::oldMaxStorage);
    EXPECT_EQ(out.maxp().maxFunctionDefs(), fixture::oldMaxFunctionDefs);
    EXPECT_EQ(out.maxp().maxStackElements(), fixture::oldMaxStackElements);
    EXPECT_EQ(out.maxp().maxTwilightPoints(), fixture::oldMaxTwilightPoints);
}

TEST_F(KeepRun, FunctionsThatCannotBeCountedEndTheRunBeforeTheCompile) {
    write("in.ttf", fixture::font({".notdef", "A"}, {{"fpgm", {0xB0, 0x01, 0x88, 0x2C, 0x2D}}}));
    Outcome outcome = run(smallProgram);
    EXPECT_EQ(outcome.output,
              "Error: Font \"in.ttf\", reading the font program: The functions that the font program defines cannot "
              "be decided: They depend on what GETINFO answers.\n");
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "t.orv"}));
}

TEST_F(KeepRun, CodeOnlyGoesAfterProgramsThatEndCleanly) {
    const struct {
        const char* what;
        OpenType::testing::TableSpec table;
        std::string error;
    } cases[] = {
        // The IF is true, so the run defines function 0 all the same.
        {"a font program that ends inside an IF", {"fpgm", {0xB0, 0x01, 0x58, 0xB0, 0x00, 0x2C, 0x2D}},
         "Error: Font \"in.ttf\", writing the program's functions: Code cannot be added after the font program: "
         "its IFs and EIFs do not pair up.\n"},
        {"a prep that ends inside an IF", {"prep", {0xB0, 0x01, 0x58, 0xB0, 0x02}},
         "Error: Font \"in.ttf\", writing the program's prep: Code cannot be added after the control value "
         "program: its IFs and EIFs do not pair up.\n"},
        {"a prep whose last push is cut short", {"prep", {0xB1, 0x01}},
         "Error: Font \"in.ttf\", writing the program's prep: Code cannot be added after the control value "
         "program: Push at offset 0 of prep runs past the end of the program: 3 bytes needed, 2 left.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("in.ttf", fixture::font({".notdef", "A", "B"}, {c.table}));
        Outcome outcome = run(smallProgram);
        ASSERT_GE(outcome.output.size(), c.error.size());
        EXPECT_EQ(outcome.output.substr(outcome.output.size() - c.error.size()), c.error);
        EXPECT_EQ(outcome.status, 255);
        EXPECT_EQ(files(), (std::vector<std::string>{"in.ttf", "t.orv"}));
        // Code that stays alone needs no end it could follow.
        EXPECT_EQ(run("#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A() { setRoundGrid(); }\n").status, 0);
        std::filesystem::remove(path("out.ttf"));
    }
}

TEST_F(KeepRun, ASourceOrFontThatCannotBeReadEndsTheRunAsWithoutK) {
    std::filesystem::create_directory(folder / "folder.orv");
    for (const char* name : {"missing.orv", "folder.orv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(orvane({"-k", name}).output, orvane({name}).output);
    }
    // Only the place differs: the font is read before the compile.
    Outcome outcome = run("#input \"none.ttf\"\n#output \"out.ttf\"\nvoid A() { }\n");
    EXPECT_EQ(outcome.output, "Error: Font \"none.ttf\", reading from file: Could not open file.\n"
                              "note: #input names \"none.ttf\": names are relative to the folder Orvane runs in, " +
                                  std::filesystem::canonical(folder).string() + ", not to the source file.\n");
    EXPECT_EQ(outcome.status, 255);
}

TEST_F(KeepRun, WithoutInputTheRunFailsAsItAlwaysDoes) {
    Outcome outcome = run("#cvt a: 1\nvoid A() { setCVT(a, 0); }\n");
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\n"
              "Error: No OpenType input file was specified through #input \"<filename>\".\n");
    EXPECT_EQ(outcome.status, 255);
}

TEST_F(KeepRun, TheConstantForTwilightPointsExistsOnlyWithK) {
    write("in.ttf", fixture::font({".notdef", "A"}));
    const std::string source =
        "#input \"in.ttf\"\n#output \"out.ttf\"\nvoid A() { roundPoint(0u, fontTwilightPoints); }\n";
    EXPECT_EQ(run(source).status, 0);
    EXPECT_EQ(run(source, {}).output,
              "t.orv(l.3 c.28): error: Error: undeclared variable name \"fontTwilightPoints\".\n"
              "t.orv: 1 errors, 0 warnings.\n");
}

namespace {

// Hints for H, n and o of DejaVu Sans and of fonts cut from it, using every
// part of the program that must go beside the font's: control values, a
// called function, storage, twilight points and prep.
const char* const hintsForHno =
    "#input \"in.ttf\"\n"
    "#output \"out.ttf\"\n"
    "#cvt capHeight: 1493 baseline: 0 stemWidth: 184\n"
    "#stack 16\n"
    "#twilight 1\n"
    "void stem(uint edge, uint otherEdge) {\n"
    "    roundPoint(1u, edge);\n"
    "    moveDistanceMinDistRoundBlack(1u, edge, 1u, otherEdge, stemWidth);\n"
    "}\n"
    "void prep() { if (getPPEM() <= 24u) setCVT(stemWidth, getCVT(stemWidth) + 0.25p); }\n"
    "void H() {\n"
    "    setVectorsY();\n"
    "    movePointRound(1u, 0u, capHeight);\n"
    "    movePointRound(1u, 11u, baseline);\n"
    "    setVectorsX();\n"
    "    stem(0u, 1u);\n"
    "    stem(5u, 4u);\n"
    "    interpolateX();\n"
    "    interpolateY();\n"
    "}\n"
    "void n() { setVectorsY(); movePointRound(1u, 0u, baseline); interpolateY(); }\n"
    "void o() { setVectorsY(); movePoint(0u, fontTwilightPoints, baseline); interpolateY(); }\n";

const std::set<std::string> rehinted = {"H", "n", "o"};

// The sizes of the comparisons: every size from 8 to 48 ppem.
std::string allSizes() {
    std::string sizes;
    for (int ppem = 8; ppem <= 48; ++ppem) sizes += (sizes.empty() ? "" : ",") + std::to_string(ppem);
    return sizes;
}

// Runs the two commands side by side and returns the names of the glyphs
// whose lines differ; ftpoints writes one glyph at one size per line, in
// the same order for the same glyph set.
std::set<std::string> glyphsWhoseLinesDiffer(const std::string& first, const std::string& second,
                                             std::string& failure) {
    std::set<std::string> differing;
    FILE* a = ::popen(first.c_str(), "r");
    FILE* b = ::popen(second.c_str(), "r");
    char* lineA = nullptr;
    char* lineB = nullptr;
    std::size_t sizeA = 0;
    std::size_t sizeB = 0;
    long lines = 0;
    for (;;) {
        ssize_t lengthA = a ? ::getline(&lineA, &sizeA, a) : -1;
        ssize_t lengthB = b ? ::getline(&lineB, &sizeB, b) : -1;
        if (lengthA < 0 || lengthB < 0) {
            if (lengthA != lengthB) failure = "the outputs differ in length";
            break;
        }
        ++lines;
        if (std::string(lineA, lengthA) == std::string(lineB, lengthB)) continue;
        const std::string line(lineA, lengthA);
        const std::string key = "{\"glyph\": \"";
        const std::size_t start = line.find(key);
        differing.insert(start == std::string::npos ? line : line.substr(start + key.size(),
                                                                          line.find('"', start + key.size()) -
                                                                              start - key.size()));
    }
    std::free(lineA);
    std::free(lineB);
    const int statusA = a ? ::pclose(a) : -1;
    const int statusB = b ? ::pclose(b) : -1;
    if (statusA != 0 || statusB != 0) failure = "ftpoints failed";
    if (lines < 3) failure = "ftpoints wrote nothing";
    return differing;
}

// The real fonts: every glyph that the program leaves alone keeps its
// program byte for byte, and FreeType places its points as before, at every
// size from 8 to 48 ppem. Composites of a re-hinted glyph are the exception
// that hinting allows: each component runs its own program.
class KeepRealFont : public KeepRun {
protected:
    void expectOthersUnchanged(const std::string& input, const std::string& output) {
        FontFile in(path(input));
        FontFile out(path(output));
        ASSERT_EQ(in.glyphCount(), out.glyphCount());
        for (std::uint32_t i = 0; i < in.glyphCount(); ++i) {
            SCOPED_TRACE("glyph " + std::to_string(i) + " " + in.name(i));
            if (rehinted.count(in.name(i))) {
                EXPECT_NE(out.program(i), in.program(i));
                EXPECT_FALSE(out.program(i).empty());
            } else {
                EXPECT_EQ(out.program(i), in.program(i));
            }
        }
        for (OpenType::Tag tag : {OpenType::Tag("fpgm"), OpenType::Tag("prep"), OpenType::Tag("cvt ")}) {
            SCOPED_TRACE(tag.text().toStd());
            const Bytes before = in.table(tag).value_or(Bytes());
            const Bytes after = out.table(tag).value_or(Bytes());
            ASSERT_GT(after.size(), before.size());
            EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size())), before);
        }

        ASSERT_NE(std::string(ORVANE_FTPOINTS), "") << "ftpoints was not built";
        std::string failure;
        const std::string ftpoints = validation::shellQuoted(ORVANE_FTPOINTS) + " ";
        const std::string sizes = " --size " + allSizes();
        std::set<std::string> moved = glyphsWhoseLinesDiffer(ftpoints + validation::shellQuoted(path(input)) + sizes,
                                                             ftpoints + validation::shellQuoted(path(output)) + sizes,
                                                             failure);
        EXPECT_EQ(failure, "");
        for (const std::string& glyph : rehinted) moved.erase(glyph);
        EXPECT_EQ(moved, in.compositesOf(rehinted));
    }
    // FreeType's pedantic loads at every size and with both interpreters.
    validation::CommandResult pedanticCheck(const std::string& font) {
        return validation::runCommand(validation::freetypeCheckCommand(path(font), "-a -s " + allSizes()));
    }
};

}  // namespace

TEST_F(KeepRealFont, DejaVuSansKeepsEveryHintButThoseOfHnAndO) {
    std::filesystem::copy_file(ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf", path("in.ttf"));
    Outcome outcome = run(hintsForHno);
    EXPECT_EQ(outcome.output, std::string(compiledAndLinked) +
                                  "Kept from the font: 1127 glyph programs, 255 control values, 8 functions, "
                                  "153 storage locations, 16 twilight points.\n"
                                  "Added by the program: 3 glyph programs, 3 control values, 1 function, "
                                  "2 storage locations, 1 twilight point.\n");
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(validation::validateFont(path("out.ttf"), false), "");
    // Two glyphs of the font fail FreeType's pedantic loads with their own
    // programs; the written font must fail no other way.
    validation::CommandResult before = pedanticCheck("in.ttf");
    validation::CommandResult after = pedanticCheck("out.ttf");
    EXPECT_NE(before.output.find("164 of 512746 glyph loads failed"), std::string::npos) << before.output;
    std::string renamed = after.output;
    for (std::size_t at; (at = renamed.find("out.ttf")) != std::string::npos;) renamed.replace(at, 7, "in.ttf");
    EXPECT_EQ(renamed, before.output);
    expectOthersUnchanged("in.ttf", "out.ttf");
}

TEST_F(KeepRealFont, AFontHintedByTtfautohintKeepsEveryHintButThoseOfHnAndO) {
    // A few letters of DejaVu Sans without their hints, hinted again by
    // ttfautohint, whose programs lean on storage, twilight points and
    // well over a hundred functions.
    const validation::CommandResult subset = validation::runCommand(
        validation::shellQuoted(ORVANE_PYTHON) + " -m fontTools.subset " +
        validation::shellQuoted(ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf") +
        " --text=Hamburgefonts --no-hinting --glyph-names --output-file=" +
        validation::shellQuoted(path("plain.ttf")));
    ASSERT_EQ(subset.status, 0) << subset.output;
    const validation::CommandResult autohint = validation::runCommand(
        "ttfautohint --no-info " + validation::shellQuoted(path("plain.ttf")) + " " +
        validation::shellQuoted(path("in.ttf")));
    ASSERT_EQ(autohint.status, 0) << "ttfautohint (tools/setup.sh installs it): " << autohint.output;

    Outcome outcome = run(hintsForHno, {"-k", "-o"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("Added by the program: 3 glyph programs, 3 control values, 1 function, "
                                  "2 storage locations, 1 twilight point.\n"),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(validation::validateFont(path("out.ttf"), true), "");
    const validation::CommandResult pedantic = pedanticCheck("out.ttf");
    EXPECT_EQ(pedantic.status, 0) << pedantic.output;
    expectOthersUnchanged("in.ttf", "out.ttf");
}

// Under -k the control values the written font has are the font's followed by
// the program's, and the font's prep stays without a word.
TEST_F(KeepRun, ControlValueChecksCountTheFontsValuesAndTheProgramsAfterThem) {
    write("in.ttf", fixture::font({".notdef", "A", "B", "C"}));
    Outcome outcome = run("#input \"in.ttf\"\n"
                          "#output \"out.ttf\"\n"
                          "#cvt a: 64 b: 128\n"
                          "void A() { setCVT(5u, getCVT(6u)); }\n");
    EXPECT_EQ(outcome.output,
              "t.orv: 0 errors, 0 warnings.\n"
              "Linking up...\n"
              "t.orv(l.4 c.31): warning: Control value 6 is past the end of the font's control values: there "
              "are 6, numbered 0 to 5.\n"
              "t.orv(l.3 c.2): warning: Unreferenced variable \"a\"\n"
              "t.orv(l.3 c.2): warning: Unreferenced variable \"b\"\n"
              "Linked t.orv: 0 errors, 3 warnings.\n"
              "Kept from the font: 3 glyph programs, 4 control values, 1 function, 2 storage locations, 3 "
              "twilight points.\n"
              "Added by the program: 1 glyph program, 2 control values, 0 functions, 0 storage locations, 0 "
              "twilight points.\n");
    EXPECT_EQ(outcome.status, 0);
}

// A font's prep that writes storage 5 while the font declares 2 locations:
// rasterisers forgive it, and the program's own storage must not land
// where that prep writes.
TEST_F(KeepRun, StorageTheFontsProgramsUsePastMaxStorageIsNotTheProgramsToo) {
    const fixture::Contents writesStorage5{.controlValueProgram = {0xB1, 0x05, 0x07, 0x42}};  // PUSHB 5 7, WS
    write("in.ttf", fixture::font({".notdef", "A", "B"}, {}, writesStorage5));
    Outcome outcome = run("#input \"in.ttf\"\n#output \"out.ttf\"\n"
                          "void f(uint p) { roundPoint(1u, p); }\nvoid A() { f(3u); }\n",
                          {"-k", "-l"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.rfind("Warning: The font's programs use storage up to 5, past its maxStorage of 2: the "
                                   "program's storage starts at 6.\n",
                                   0),
              0u)
        << outcome.output;
    EXPECT_NE(outcome.output.find("// The program's: no control values, function 1, storage 6, no twilight points."),
              std::string::npos)
        << outcome.output;
    EXPECT_EQ(FontFile(path("out.ttf")).maxp().maxStorage(), 7);
    EXPECT_EQ(validation::validateFont(path("out.ttf"), true), "");
}

// The same for the control values past the font's table and the twilight
// points past its maxTwilightPoints: rasterisers give a control value out of
// range 0 and keep 4 twilight points more than maxp declares. The program's
// numbers start after the highest the font's programs use, the control
// values in between written as 0.
TEST_F(KeepRun, ControlValuesAndTwilightPointsTheFontsProgramsUseAreNotTheProgramsToo) {
    struct Case {
        const char* what;
        Bytes prep;
        const char* warning;
        std::uint32_t controlValueBase;
        std::uint32_t twilightBase;
    };
    const Case cases[] = {
        {"WCVTP of control value 6", {0xB1, 0x06, 0x40, 0x44},
         "Warning: The font's programs use control values up to 6, past its control value table of 4: the "
         "program's control values start at 7.\n",
         7, fixture::oldMaxTwilightPoints},
        // At 50 ppem, a size the census does not run: the index counts all
        // the same.
        {"DELTAC3 of control value 9", {0xB2, 0x98, 0x09, 0x01, 0x75},
         "Warning: The font's programs use control values up to 9, past its control value table of 4: the "
         "program's control values start at 10.\n",
         10, fixture::oldMaxTwilightPoints},
        // SZP2 0, then SCFS of twilight point 5 to 100.
        {"SCFS of twilight point 5", {0xB0, 0x00, 0x15, 0xB1, 0x05, 0x64, 0x48},
         "Warning: The font's programs use twilight points up to 5, past its maxTwilightPoints of 3: the "
         "program's twilight points start at 6.\n",
         4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("in.ttf", fixture::font({".notdef", "A", "B"}, {}, fixture::Contents{.controlValueProgram = c.prep}));
        Outcome outcome = run("#input \"in.ttf\"\n#output \"out.ttf\"\n#cvt a: 64\n#twilight 1\n"
                              "void A() { setVectorsY(); movePoint(0u, fontTwilightPoints, a); }\n",
                              {"-k", "-l"});
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_EQ(outcome.output.rfind(c.warning, 0), 0u) << outcome.output;
        const std::string numbers = "// The program's: control value " + std::to_string(c.controlValueBase) +
                                    ", no functions, no storage, twilight point " + std::to_string(c.twilightBase) +
                                    ".";
        EXPECT_NE(outcome.output.find(numbers), std::string::npos) << outcome.output;
        FontFile out(path("out.ttf"));
        Bytes values = fixture::oldControlValues + Bytes((c.controlValueBase - 4) * 2, 0) + Bytes(Data().s16(64));
        EXPECT_EQ(out.table("cvt "), values);
        EXPECT_EQ(out.maxp().maxTwilightPoints(), c.twilightBase + 1);
        EXPECT_EQ(validation::validateFont(path("out.ttf"), true), "");
    }
}
