// What a font's programs reach (for -k) is found by passes over the sizes
// and versions that run apart on the work threads; each must find what the
// passes run in turn on one machine per version find, on fonts whose
// programs reach past what they declare and on real fonts.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hinting/FontMachineFixture.h"
#include "util/Parallel.h"

namespace {

using namespace font_machine_testing;

void expectSameReach(const Ref<OpenType::TrueTypeFont>& font) {
    const hinting::ProgramsReach inTurn = hinting::reachOfPrograms(font, true);
    const hinting::ProgramsReach apart = hinting::reachOfPrograms(font);
    EXPECT_EQ(apart.storage, inTurn.storage);
    EXPECT_EQ(apart.controlValues, inTurn.controlValues);
    EXPECT_EQ(apart.twilightPoints, inTurn.twilightPoints);
}

Ref<OpenType::TrueTypeFont> fontFromFile(const std::string& path) {
    auto font = makeRef<QuietFont>();
    font->read(path.c_str());
    return font;
}

// Storage, a control value and a twilight point at the interpreter version
// plus the size: only the last pass of version 40 reaches 88.
TEST(ReachOfPrograms, EveryPassCountsWhereverItRuns) {
    FontPlan plan;
    plan.cvt = {0, 0, 0, 0};
    plan.maxStorage = 4;
    plan.maxTwilight = 2;
    const Bytes reach = pushB({1}) + Bytes{0x88 /* GETINFO */, 0x4B /* MPPEM */, 0x60 /* ADD */, 0x20, 0x20, 0x42 /* WS */,
                                         0x20, 0x45 /* RCVT */, 0x21} +
                        pushB({0}) + Bytes{0x15 /* SZP2 */, 0x46 /* GC */, 0x21};
    GlyphPlan glyph;
    glyph.contours = {square(100, 0, 400, 700)};
    glyph.program = reach;
    plan.glyphs = {GlyphPlan(), glyph, glyph};
    const Ref<OpenType::TrueTypeFont> font = readFont(plan, "reach-by-size");
    const hinting::ProgramsReach apart = hinting::reachOfPrograms(font);
    EXPECT_EQ(apart.storage, 89u);
    EXPECT_EQ(apart.controlValues, 89u);
    EXPECT_EQ(apart.twilightPoints, 89u);
    expectSameReach(font);
    // On one thread the passes run in turn all the same.
    util::workThreadLimit = 1;
    const hinting::ProgramsReach alone = hinting::reachOfPrograms(font);
    util::workThreadLimit = 0;
    EXPECT_EQ(alone.storage, 89u);
}

TEST(ReachOfPrograms, TheShippedFontsReachTheSameApartAsInTurn) {
    std::vector<std::string> fonts = {ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf"};
    for (const char* folder : {ORVANE_SOURCE_DIR "/tests/fuzz/corpus/font", ORVANE_SOURCE_DIR "/tests/fuzz/findings/font"})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".ttf") fonts.push_back(entry.path().string());
    for (const std::string& path : fonts) {
        SCOPED_TRACE(path);
        expectSameReach(fontFromFile(path));
    }
}

// The whole of DejaVu Sans hinted by ttfautohint: thousands of glyph
// programs that call the font program's functions with storage and twilight
// points, at every size.
TEST(ReachOfPrograms, AFontHintedByTtfautohintReachesTheSameApartAsInTurn) {
    // A name of this process alone: the fixture-font run of this binary may
    // run the same test at the same time.
    const std::string hinted = OpenType::testing::tempPath("reach-autohinted.ttf");
    const std::string command = "ttfautohint --no-info '" ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf' '" + hinted +
                                "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ttfautohint (tools/setup.sh installs it) did not run";
    const Ref<OpenType::TrueTypeFont> font = fontFromFile(hinted);
    const hinting::ProgramsReach apart = hinting::reachOfPrograms(font);
    // As -k reports them for this font.
    EXPECT_EQ(apart.storage, 318u);
    EXPECT_EQ(apart.twilightPoints, 196u);
    expectSameReach(font);
    std::filesystem::remove(hinted);
}

}  // namespace
