// The font machine as FreeType's interpreter version 40 runs a font: in
// backward compatibility unless the control value program asks for native
// moves, with the metrics left unhinted and x left alone in that mode, and
// a glyph program's switch lasting for the rest of its load. The numbers
// are FreeType's, which the comparison of these fonts with it confirms
// (CTest hinting.differential.fixtures).

#include <cstdint>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "hinting/FontMachineFixture.h"

namespace {

using namespace font_machine_testing;
using hinting::FontMachine;
using hinting::HintedGlyph;

const Bytes native = pushB({4, 3}) + Bytes{0x8E};       // INSTCTRL: native moves
const Bytes defaultState = pushB({2, 2}) + Bytes{0x8E};  // INSTCTRL: default graphics state

GlyphPlan squareWith(Bytes program) {
    GlyphPlan g;
    g.contours = {square(100, 0, 400, 700)};
    g.program = std::move(program);
    return g;
}

hinting::HintOptions version(std::int32_t number) {
    hinting::HintOptions options;
    options.interpreterVersion = number;
    return options;
}

// The square (100, 0)-(400, 700), lsb 60 (pp1 at 40 font units), advance
// 500, whose program rounds point 0 in x and puts pp2 at 640.
GlyphPlan movingSquare(Bytes before = {}) {
    GlyphPlan g;
    g.contours = {square(100, 0, 400, 700)};
    g.lsbGiven = true;
    g.lsb = 60;
    g.program = before + Bytes{SVTCA_x} + pushB({0}) + MDAP_round + pushB({5}) + pushW({640}) + SCFS;
    return g;
}

// At 16 ppem (scale 67109): pp1.x 41, pp2.x 553, point 0's x 102 and pp3's
// x (half the advance) 256. In compatibility mode the outline moves by the
// unrounded pp1, the program's x moves are marked and left out, and the
// advance is the unrounded phantom distance rounded.
TEST(FontMachineVersion40, CompatibilityLeavesXAndTheMetricsUnhinted) {
    struct Case {
        const char* what;
        std::int32_t version;
        Bytes prep;
        bool compatible;
        std::int32_t x0;
        std::int32_t advance;
        std::int32_t pp3;
    };
    const Case cases[] = {
        {"version 35", 35, {}, false, 128 - 64, 640 - 64, 0 - 64},
        {"version 40", 40, {}, true, 102 - 41, 512, 256 - 41},
        {"native", 40, native, false, 128 - 64, 640 - 64, 256 - 64},
        // The default state is applied before the loader looks at the
        // request for native moves, whatever their order in prep.
        {"native, then the default state", 40, native + defaultState, true, 102 - 41, 512, 256 - 41},
        {"the default state, then native", 40, defaultState + native, true, 102 - 41, 512, 256 - 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FontPlan plan;
        plan.prep = c.prep;
        plan.glyphs = {movingSquare()};
        FontMachine m(readFont(plan, std::string("v40-metrics-") + std::to_string(&c - cases)), version(c.version));
        m.setSize(16);
        HintedGlyph h = m.hint(0);
        ASSERT_EQ(h.points.size(), 8u);
        EXPECT_EQ(h.backwardCompatibility, c.compatible);
        EXPECT_EQ(h.points[0].x, c.x0);
        EXPECT_EQ(h.points[5].x, c.compatible ? 553 - 41 : 640 - 64);
        EXPECT_EQ(h.advance, c.advance);
        EXPECT_EQ(h.points[6].x, c.pp3);
        EXPECT_EQ(h.points[7].x, c.pp3);
        EXPECT_TRUE(h.points[0].touchedX);
        EXPECT_EQ(h.points[0].xMoveIgnored, c.compatible);
        EXPECT_EQ(h.points[5].xMoveIgnored, c.compatible) << "pp2's move";
        EXPECT_FALSE(h.points[1].xMoveIgnored);
    }
}

// INSTCTRL selector 3 in a glyph program switches the mode for the rest of
// the load: a composite's later components move in x after its first one
// asked for native moves, and the next load starts compatible again.
TEST(FontMachineVersion40, AGlyphProgramSwitchesTheModeForItsLoad) {
    FontPlan plan;
    GlyphPlan switcher = squareWith(native);
    GlyphPlan rounder = squareWith(Bytes{SVTCA_x} + pushB({0}) + MDAP_round);
    GlyphPlan composite;
    composite.components = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    composite.box[2] = 400;
    composite.box[3] = 700;
    composite.advance = 500;
    plan.glyphs = {switcher, rounder, composite};
    FontMachine m(readFont(plan, "v40-switch"), version(40));
    m.setSize(16);
    HintedGlyph h = m.hint(2);
    ASSERT_EQ(h.points.size(), 12u);
    EXPECT_FALSE(h.backwardCompatibility);
    EXPECT_EQ(h.points[4].x, 128) << "the second component's x move happened";
    h = m.hint(1);
    EXPECT_TRUE(h.backwardCompatibility);
    EXPECT_EQ(h.points[0].x, 102);
    EXPECT_TRUE(h.points[0].xMoveIgnored);
}

// Version 40 answers GETINFO with its subpixel flags (none in the control
// value program's first run) and MPS with the size in points (26.6, at 72
// dpi), also in the font program, which sees no size otherwise.
TEST(FontMachineVersion40, TheSizesProgramsSeeVersion40) {
    FontPlan plan;
    // storage[0] counts the runs, storage[run] = GETINFO(version and the
    // grey target's flags), storage[3] = MPS.
    plan.prep = pushB({0}) + RS + pushB({1}) + ADD + DUP + pushB({0}) + SWAP + WS + pushW({0x1C41}) + GETINFO + WS +
                pushB({3}) + Bytes{0x4C} + WS;
    // Function 0 exists only if MPS in the font program answers 1024.
    plan.fpgm = Bytes{0x4C} + pushW({1024}) + Bytes{0x54, IF} + pushB({0}) + Bytes{FDEF, ENDF, EIF};
    plan.glyphs = {squareWith(pushB({0}) + CALL)};
    FontMachine m(readFont(plan, "v40-info"), version(40));
    m.setSize(16);
    EXPECT_EQ(m.storage()[0].value, 2);
    EXPECT_EQ(m.storage()[1].value, 40);
    EXPECT_EQ(m.storage()[2].value, 40 | 0x2000 | 0x20000 | 0x40000 | 0x80000);
    EXPECT_EQ(m.storage()[3].value, 1024);
    HintedGlyph h = m.hint(0);
    EXPECT_TRUE(h.loaded);
    for (const util::String& warning : h.warnings)
        EXPECT_EQ(warning.toStd().find("Undefined function"), std::string::npos) << warning.toStd();
}

}  // namespace
