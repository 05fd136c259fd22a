// --trace: every glyph of the shipped font ends with the points --hint
// --json gives it, and the moves the steps record account for them; the
// text form's columns on one small glyph; and the arguments it refuses.

#include "OpenType/Glyph.h"
#include "driver/HintMode.h"
#include "driver/ScratchRun.h"
#include "driver/TraceMode.h"
#include "hinting/FontMachine.h"
#include "hinting/Trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The in-process test opens this path as it stands. The command-line tests copy the font into the
// scratch folder instead, so their arguments and expected output hold only its short name.
const std::string dejaVu = ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf";

// Discards whatever the font reports through warning(), so reading and hinting the whole font in
// process adds nothing to the test's output.
class QuietFont : public OpenType::TrueTypeFont {
public:
    void warning(const Ref<OpenType::Exception>&) override {}
};

// The "points" member of a glyph's object in either document.
std::string pointsOf(const std::string& object) {
    // The member is cut out as text, without parsing. The end is the first closing bracket
    // followed by the "warnings" key, so brackets nested among the points do not stop it early,
    // but "warnings" must come right after "points" in both documents.
    const std::size_t begin = object.find("\"points\": [");
    const std::size_t end = object.find("], \"warnings\"", begin);
    // A missing key gives a readable string instead of an exception from substr, so the caller's
    // comparison fails showing the start of the object.
    if (begin == std::string::npos || end == std::string::npos) return "(no points in " + object.substr(0, 80) + ")";
    // The closing bracket is kept and the warnings are left out, so two documents are compared on
    // their points alone.
    return object.substr(begin, end + 1 - begin);
}

// One object per line, as --hint --json writes them.
std::vector<std::string> hintedObjects(const std::vector<std::string>& arguments) {
    // The pointers borrow from the caller's strings, which outlive the call. The first entry fills
    // the place of the program name.
    std::vector<const char*> argv = {"Orvane", "--hint"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::ostringstream out;
    EXPECT_EQ(hintGlyphs(static_cast<int>(argv.size()), argv.data(), out), 0);
    std::vector<std::string> objects;
    std::istringstream lines(out.str());
    // Lines that do not begin a glyph object are dropped and the rest stay in printed order, which
    // the whole-font test relies on when it indexes them.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("{\"glyph\"", 0) == 0) objects.push_back(line);
    return objects;
}

// Replays the moves of the glyph zone from the zone the run started with:
// each move starts where the last left the point, and the run ends with
// the zone as the machine left it. Returns the zone replayed.
std::vector<Machine::Point> replay(const hinting::GlyphTrace& trace, std::size_t r, const std::string& where) {
    const hinting::TraceRun& run = trace.runs[r];
    std::vector<Machine::Point> zone = run.start;
    // A run's steps are not stored with it: they reach from its firstStep up to the firstStep of
    // the next run, or to the end of the trace for the last run.
    const std::size_t end = r + 1 < trace.runs.size() ? trace.runs[r + 1].firstStep : trace.steps.size();
    for (std::size_t s = run.firstStep; s < end; ++s)
        for (const hinting::TraceMove& move : trace.steps[s].moved) {
            // Zone 1 is the glyph zone in TrueType. Points of the other zone have numbers of their
            // own and would be mistaken for outline points here.
            if (move.zone != 1) continue;
            // Tested before indexing. ADD_FAILURE does not leave the function, and ASSERT cannot
            // be used in one that returns a value, hence the explicit return.
            if (move.point >= zone.size()) {
                ADD_FAILURE() << where << ": step " << s << " moves point " << move.point;
                return zone;
            }
            Machine::Point& p = zone[move.point];
            // This catches a change that no step recorded. If one move took a point's x from 72 to
            // 64, the next move of that point has to start at 64; one starting at 72 fails here.
            if (p.x != move.fromX || p.y != move.fromY) {
                ADD_FAILURE() << where << ": step " << s << " moves point " << move.point << " from " << move.fromX
                              << "," << move.fromY << " where the moves before left it at " << p.x << "," << p.y;
                return zone;
            }
            p.x = move.toX;
            p.y = move.toY;
        }
    // The chain above cannot notice a change after a point's last recorded move, or to a point
    // with no moves; comparing with the end of the run does. One mismatch is enough, so the loop
    // stops there.
    for (std::size_t i = 0; i < zone.size() && i < run.end.size(); ++i)
        if (zone[i].x != run.end[i].x || zone[i].y != run.end[i].y) {
            ADD_FAILURE() << where << ": point " << i << " replayed to " << zone[i].x << "," << zone[i].y
                          << " but the program left it at " << run.end[i].x << "," << run.end[i].y;
            break;
        }
    return zone;
}

// A simple glyph's points are its program's zone, shifted so that the first
// phantom point is the origin; under version 40's compatibility the phantom
// points keep their scaled positions.
void expectFinalPoints(const std::vector<Machine::Point>& zone, const hinting::TraceRun& run,
                       const hinting::HintedGlyph& glyph, const std::string& where) {
    // The loop below indexes both lists by the same number, so their sizes must agree first. A
    // failure leaves only this helper, and the caller has to look for it.
    ASSERT_EQ(zone.size(), glyph.points.size()) << where;
    // The last four points are the phantom points, so n is the first of them. The subtraction is
    // unsigned and needs a zone of at least four points.
    const std::size_t n = zone.size() - 4;
    const bool compatible = glyph.backwardCompatibility;
    // With the first phantom point moved to x 10, an outline point at 74 is expected at 64. Under
    // compatibility the shift is that point's scaled position before the program, whatever the
    // replay did to it.
    const std::int64_t shift = compatible ? run.start[n].originalX : zone[n].x;
    for (std::size_t i = 0; i < zone.size(); ++i) {
        if (i == n || i == n + 1) continue;  // the origin and the advance
        // Only phantom points fall back to their scaled positions; outline points come from the
        // replay in both modes. The shift applies to x alone.
        const bool kept = compatible && i >= n;
        const std::int64_t x = (kept ? run.start[i].originalX : zone[i].x) - shift;
        const std::int64_t y = kept ? run.start[i].originalY : zone[i].y;
        if (x != glyph.points[i].x || y != glyph.points[i].y) {
            ADD_FAILURE() << where << ": point " << i << " replayed to " << x << "," << y << ", hinted at "
                          << glyph.points[i].x << "," << glyph.points[i].y;
            return;
        }
    }
}

// In process: thousands of runs of the executable would take minutes.
TEST(TraceWholeFont, EveryGlyphEndsWithTheHintedPointsAndItsMovesReplayToThem) {
    auto font = makeRef<QuietFont>();
    font->read(dejaVu.c_str());
    // These must match the list of sizes passed to hintedObjects below, in the same order, because
    // k walks both together.
    const std::vector<std::int32_t> sizes = {8, 12, 48};
    for (std::int32_t version : {35, 40}) {
        const std::vector<std::string> hinted =
            hintedObjects({dejaVu, "--size", "8,12,48", "--interpreter", std::to_string(version), "--json"});
        // Objects come size by size and by glyph index within a size, so glyph 79 at 12 ppem is
        // number glyphCount + 79. The count is checked before hinted[k] is read.
        ASSERT_EQ(hinted.size(), sizes.size() * font->glyphCount());
        hinting::HintOptions options;
        options.interpreterVersion = version;
        hinting::FontMachine machine(font, options);
        hinting::TraceCollector collector(machine, false);
        std::size_t k = 0;
        // Counts the glyphs that reach expectFinalPoints, over three sizes. The floor of 2,700 at
        // the end keeps the test from passing when hardly any glyph was replayed.
        std::size_t replayed = 0;
        for (std::int32_t size : sizes) {
            machine.setSize(size);
            for (std::uint32_t i = 0; i < font->glyphCount(); ++i, ++k) {
                const hinting::HintedGlyph glyph = machine.hint(static_cast<std::uint16_t>(i));
                // Taken after each hint, so that the trace belongs to the glyph just hinted.
                const hinting::GlyphTrace trace = collector.take();
                const std::string where = "glyph " + std::to_string(i) + " at " + std::to_string(size) +
                                          " ppem, version " + std::to_string(version);
                std::ostringstream document;
                writeTraceJson(document, trace, glyph, version, {});
                ASSERT_EQ(pointsOf(document.str()), pointsOf(hinted[k])) << where;
                std::vector<Machine::Point> zone;
                // Every run is checked within replay, but only the last zone is kept, which is why
                // the next test asks for exactly one run.
                for (std::size_t r = 0; r < trace.runs.size(); ++r) zone = replay(trace, r, where);
                // Composites are left out because expectFinalPoints holds for a simple glyph's
                // single program; their points have already been compared through the documents.
                if (trace.runs.size() == 1 && !font->glyph(static_cast<std::uint16_t>(i))->isComposite()) {
                    EXPECT_EQ(trace.runs[0].glyph, i) << where;
                    expectFinalPoints(zone, trace.runs[0], glyph, where);
                    ++replayed;
                }
                // Assertions in the helpers do not end this test. Stopping at the first bad glyph
                // keeps one fault from being repeated for thousands of others.
                if (::testing::Test::HasFailure()) return;
            }
        }
        // About a thousand of the font's simple glyphs have programs.
        EXPECT_GT(replayed, 3 * 900u);
    }
}

class TraceCommandLine : public DriverCommandLine {
protected:
    void SetUp() override {
        DriverCommandLine::SetUp();
        // The base class has to create the folder first.
        std::filesystem::copy_file(dejaVu, folder / "DejaVuSans.ttf");
    }
};

// l at 12 ppem in version 35: twelve instructions, each on a line of its
// own in aligned columns, then the points as --hint lists them.
TEST_F(TraceCommandLine, TheTextFormHasOneAlignedLinePerInstruction) {
    Outcome run = orvane({"--trace", "DejaVuSans.ttf", "--size", "12", "--interpreter", "35", "l"});
    EXPECT_EQ(run.status, 0);
    // Coordinates are in 64ths of a pixel: 72 is 1.125, printed as 1.13. Offsets count the pushed
    // bytes too: NPUSHB at 17 takes an opcode, a count and 13 values, so the next instruction is
    // at 32. Eight values are shown and the other five become "...+5".
    const std::string expected =
        "Trace of glyph 79 \"l\" at 12 ppem, interpreter version 35: 12 instructions\n"
        "\n"
        "glyph 79 \"l\": glyph program\n"
        "program fn   offset depth  instruction           stack popped -> pushed    changes\n"
        "glyf              0     0  PUSHB[ ]              -> 0 151 2 1 8 0 70 4\n"
        "glyf              9     0  SRP0[ ]               4 ->                      rp0=4\n"
        "glyf             10     0  MIRP[11100]           0 70 ->                   rp0=0  rp1=4  p0 x 72->64 (1.13->1.00px)\n"
        "glyf             11     0  MIRP[01100]           1 8 ->                    rp1=0  rp2=1  p1 x 141->128 (2.20->2.00px)\n"
        "glyf             12     0  IUP[1]                ->                        p2 x 141->128 (2.20->2.00px)  p3 x 72->64 (1.13->1.00px)\n"
        "glyf             13     0  SVTCA[0]              ->                        pv=y  fv=y  dpv=y\n"
        "glyf             14     0  MDAP[1]               2 ->                      rp0=2  rp1=2  p2 y 0 (0.00px) touched\n"
        "glyf             15     0  MIRP[01100]           0 151 ->                  rp2=0  p0 y 584->640 (9.13->10.00px)\n"
        "glyf             16     0  IUP[0]                ->                        p1 y 584->640 (9.13->10.00px)\n"
        "glyf             17     0  NPUSHB[ ]             -> 16 5 64 5 80 5 96 5 ...+5\n"
        "glyf             32     0  SVTCA[1]              ->                        pv=x  fv=x  dpv=x\n"
        "glyf             33     0  DELTAP1[ ]            16 5 64 5 80 5 96 5 ...+5 ->\n"
        "\n"
        "l (glyph 79) at 12 ppem:";
    // Only the beginning is compared, up to the heading of the points, so the list after it is not
    // pinned here.
    EXPECT_EQ(run.output.substr(0, expected.size()), expected);
}

// The document's points are --hint --json's for the glyph, with --prep the
// control value program's steps come first, and a call is one deeper.
TEST_F(TraceCommandLine, TheDocumentEndsWithTheHintedPoints) {
    for (const char* version : {"35", "40"}) {
        Outcome traced = orvane({"--trace", "DejaVuSans.ttf", "--json", "--size", "9", "--interpreter", version, "--prep", "H"});
        Outcome hinted = orvane({"--hint", "DejaVuSans.ttf", "--json", "--size", "9", "--interpreter", version, "H"});
        ASSERT_EQ(traced.status, 0) << traced.output.substr(0, 300);
        // Searching backwards from position 0 can match only at the start, so this requires the
        // first step to be one of the control value program.
        EXPECT_EQ(traced.output.rfind("{\"glyph\": \"H\", \"index\": 43, \"ppem\": 9, \"interpreter\": " +
                                          std::string(version) + ", \"steps\": [\n  {\"program\": \"prep\"",
                                      0),
                  0u)
            << traced.output.substr(0, 300);
        EXPECT_NE(traced.output.find("{\"program\": \"fpgm\", \"function\": "), std::string::npos);
        EXPECT_NE(traced.output.find("\"depth\": 1, "), std::string::npos);
        // Offset 0 at depth 0 shows that the glyph's own program is listed as well, besides the
        // steps that --prep adds.
        EXPECT_NE(traced.output.find("{\"program\": \"glyf\", \"function\": null, \"offset\": 0, \"depth\": 0"),
                  std::string::npos);
        EXPECT_EQ(pointsOf(traced.output), pointsOf(hinted.output));
    }
}

TEST_F(TraceCommandLine, BadArgumentsAreRefusedWithOneLine) {
    // Each message is the whole expected output, so a refusal may print nothing more. "9,12" is
    // refused although --hint takes such a list, and "0" lies just below the range.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--trace"}, "Error: --trace needs the name of a font file.\n"},
        {{"--trace", "DejaVuSans.ttf", "H"}, "Error: --trace needs --size with the size in pixels per em.\n"},
        {{"--trace", "DejaVuSans.ttf", "H", "--size"}, "Error: --size needs a size in pixels per em, such as 12.\n"},
        {{"--trace", "DejaVuSans.ttf", "--size", "9,12", "H"},
         "Error: The size \"9,12\" is not a number of pixels per em from 1 to 10000.\n"},
        {{"--trace", "DejaVuSans.ttf", "--size", "0", "H"},
         "Error: The size \"0\" is not a number of pixels per em from 1 to 10000.\n"},
        {{"--trace", "DejaVuSans.ttf", "--size", "12"}, "Error: --trace needs the glyph to trace, by name or index.\n"},
        {{"--trace", "DejaVuSans.ttf", "--size", "12", "H", "O"},
         "Error: --trace traces one glyph at a time; \"O\" is a second one.\n"},
        {{"--trace", "DejaVuSans.ttf", "--size", "12", "--interpreter", "38", "H"},
         "Error: The interpreter version \"38\" is neither 35 nor 40.\n"},
        {{"--trace", "DejaVuSans.ttf", "--size", "12", "nosuchglyph"},
         "Error: The font has no glyph named \"nosuchglyph\" nor one of that index.\n"},
        {{"--trace", "missing.ttf", "--size", "12", "H"}, ""},
    };
    for (const auto& [arguments, message] : cases) {
        Outcome run = orvane(arguments);
        // A case without a message needs only the "Error: " prefix, leaving the wording for an
        // absent font file open.
        if (!message.empty()) EXPECT_EQ(run.output, message);
        else EXPECT_EQ(run.output.rfind("Error: ", 0), 0u) << run.output;
        // A parent sees only the low eight bits of an exit status, so -1 would arrive as 255.
        EXPECT_EQ(run.status, 255);
    }
}

}  // namespace
