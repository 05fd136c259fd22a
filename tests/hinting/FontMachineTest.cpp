// The font machine on fonts written here: the rasteriser's scaling, the
// runs of the font and control value programs per size, the state glyph
// programs start from and what of theirs outlives them, phantom points and
// the advance, composite assembly, failures and budgets. The numbers are
// FreeType's (version 35, grey target), which the differential comparison
// with it confirms at large.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hinting/FontMachineFixture.h"

namespace {

using namespace font_machine_testing;
using hinting::FontMachine;
using hinting::HintedGlyph;

bool hasWarning(const HintedGlyph& glyph, const std::string& part) {
    return std::any_of(glyph.warnings.begin(), glyph.warnings.end(),
                       [&](const util::String& w) { return w.toStd().find(part) != std::string::npos; });
}

GlyphPlan squareGlyph(Bytes program = {}) {
    GlyphPlan g;
    g.contours = {square(100, 0, 400, 700)};
    g.program = std::move(program);
    return g;
}

// At 16 ppem and 1000 units per em the scale is 1024/1000 in 16.16: 67109.
TEST(FontMachineSize, ControlValuesAreScaledWithSixBitsOfTheScaleDropped) {
    FontPlan plan;
    plan.cvt = {1000, 64, -100};
    plan.glyphs = {squareGlyph()};
    FontMachine m(readFont(plan, "cvt"), {});
    m.setSize(16);
    EXPECT_EQ(m.scale(), 67109);
    // MulFix(1000 * 64, 67109 >> 6) = 1023, where MulFix(1000, 67109) = 1024.
    EXPECT_EQ(m.readCvt(0), 1023);
    EXPECT_EQ(m.readCvt(1), 66);
    EXPECT_EQ(m.readCvt(2), -102);
    m.setSize(9);
    EXPECT_EQ(m.readCvt(0), 575);
}

// A new size runs the control value program twice: first without the
// rendering flags, then with them, the control values rescaled in between
// but storage kept.
TEST(FontMachineSize, TheControlValueProgramRunsTwiceKeepingStorage) {
    FontPlan plan;
    plan.cvt = {100};
    // storage[0] counts the runs; storage[run] = GETINFO(version, grey);
    // cvt[0] += 64.
    plan.prep = pushB({0}) + RS + pushB({1}) + ADD + DUP + pushB({0}) + SWAP + WS + pushB({0x21}) + GETINFO + WS +
                pushB({0, 0}) + RCVT + pushB({64}) + ADD + WCVTP;
    plan.glyphs = {squareGlyph()};
    FontMachine m(readFont(plan, "prep"), {});
    m.setSize(16);
    EXPECT_EQ(m.storage()[0].value, 2);
    EXPECT_EQ(m.storage()[1].value, 35);
    EXPECT_EQ(m.storage()[2].value, 35 | 0x1000);
    EXPECT_EQ(m.readCvt(0), 102 + 64);
    // Every size is a fresh one.
    m.setSize(12);
    EXPECT_EQ(m.storage()[0].value, 2);
}

// The font program runs with no size (MPPEM 0) and keeps only its
// definitions; a failure there fails every glyph, naming where it stopped.
TEST(FontMachineSize, TheFontProgramSeesNoSizeAndItsFailureFailsEveryGlyph) {
    FontPlan plan;
    // Function 0 is defined only when MPPEM is 0.
    plan.fpgm = Bytes{MPPEM, IF} + pushB({7}) + POP + Bytes{ELSE} + pushB({0}) + Bytes{FDEF, ENDF, EIF};
    plan.prep = pushB({0}) + CALL;
    plan.glyphs = {squareGlyph(), squareGlyph()};
    FontMachine m(readFont(plan, "fpgm"), {});
    m.setSize(12);
    EXPECT_TRUE(m.hint(0).loaded);

    plan.fpgm = pushB({5}) + CALL;
    FontMachine failing(readFont(plan, "fpgm-fails"), {});
    failing.setSize(12);
    for (std::uint16_t glyph : {0, 1}) {
        HintedGlyph g = failing.hint(glyph);
        EXPECT_FALSE(g.loaded);
        EXPECT_TRUE(g.points.empty());
        EXPECT_TRUE(hasWarning(g, "font program, offset 2: Undefined function 5")) << g.warnings.front();
    }
}

// The function table has the size maxp gives but at least 64 entries; the
// table of instruction definitions has the size maxp gives (0 in these
// fonts). A definition beyond fails the font program.
TEST(FontMachineSize, DefinitionsBeyondMaxpFailTheFontProgram) {
    FontPlan plan;
    plan.maxFunctions = 1;
    for (std::uint8_t f = 0; f < 64; ++f) plan.fpgm = plan.fpgm + pushB({f}) + FDEF + ENDF;
    plan.glyphs = {squareGlyph()};
    FontMachine m(readFont(plan, "functions"), {});
    m.setSize(12);
    HintedGlyph h = m.hint(0);
    EXPECT_TRUE(h.loaded);
    plan.fpgm = plan.fpgm + pushB({64}) + FDEF + ENDF;
    FontMachine more(readFont(plan, "more-functions"), {});
    more.setSize(12);
    h = more.hint(0);
    EXPECT_FALSE(h.loaded);
    EXPECT_TRUE(hasWarning(h, "font program, offset 258: Too many function definitions"));

    plan.maxFunctions = 2;
    plan.fpgm = pushB({0x93}) + Bytes{0x89, ENDF};  // IDEF
    FontMachine idef(readFont(plan, "idef"), {});
    idef.setSize(12);
    h = idef.hint(0);
    EXPECT_FALSE(h.loaded);
    EXPECT_TRUE(hasWarning(h, "Too many instruction definitions"));
}

// pp1 = xMin - lsb and pp2 = pp1 + advance, scaled and rounded; the outline
// is shifted by pp1.x, and the advance is their rounded distance.
TEST(FontMachineGlyph, PhantomPointsPlaceTheOutlineAndGiveTheAdvance) {
    FontPlan plan;
    GlyphPlan g = squareGlyph();
    g.lsbGiven = true;
    g.lsb = 60;
    plan.glyphs = {g};
    FontMachine m(readFont(plan, "phantoms"), {});
    m.setSize(16);
    HintedGlyph h = m.hint(0);
    ASSERT_EQ(h.points.size(), 8u);
    // pp1.x = MulFix(40, 67109) = 41, rounded to 64; x 100 scales to 102.
    EXPECT_EQ(h.points[0].x, 102 - 64);
    EXPECT_EQ(h.points[0].y, 0);
    EXPECT_EQ(h.points[1].y, 717);
    EXPECT_EQ(h.points[4].x, 0);
    // pp2.x = MulFix(540, 67109) = 553, rounded to 576.
    EXPECT_EQ(h.points[5].x, 576 - 64);
    EXPECT_EQ(h.advance, 512);
    // pp3 and pp4 from hhea's ascender 800 and descender -200: 819 and
    // -205, rounded.
    EXPECT_EQ(h.points[6].y, 832);
    EXPECT_EQ(h.points[7].y, -192);
    EXPECT_TRUE(h.warnings.empty());
}

// Untouched points between touched ones are interpolated from the unscaled
// outline, with one 16.16 scale per span: at 13 ppem points at 92, 98 and
// 104 font units land on 76, 81 and 86, where their scaled positions are
// 77, 82 and 87.
TEST(FontMachineGlyph, InterpolationUsesTheUnscaledOutline) {
    FontPlan plan;
    GlyphPlan g;
    g.contours = {{{0, 0}, {92, 10}, {98, 20}, {104, 30}, {350, 40}, {700, 50}, {700, 600}, {0, 600}}};
    g.program = Bytes{SVTCA_x} + pushB({0}) + MDAP_ + pushB({5}) + MDAP_ + Bytes{0x31};  // IUP[x]
    plan.glyphs = {g};
    FontMachine m(readFont(plan, "interpolation"), {});
    m.setSize(13);
    HintedGlyph h = m.hint(0);
    ASSERT_EQ(h.points.size(), 12u);
    EXPECT_EQ(h.points[1].x, 76);
    EXPECT_EQ(h.points[2].x, 81);
    EXPECT_EQ(h.points[3].x, 86);
}

// Writes of a glyph program to storage and the control values (WCVTP) are
// its own; a WCVTF before any such write, and twilight points, outlive it.
TEST(FontMachineGlyph, WhatAGlyphProgramLeavesForTheNext) {
    FontPlan plan;
    plan.cvt = {0, 0, 300};
    GlyphPlan writer = squareGlyph(pushB({1, 100}) + WS + pushW({1, 1000}) + WCVTF + pushB({2, 50}) + WCVTP + SVTCA_x +
                                   pushB({0}) + SZP2 + pushW({0, 999}) + SCFS);
    // Reader: point 0 x = storage[1], point 1 x = cvt[1], point 2 x =
    // cvt[2], point 3 x = twilight point 0's x.
    GlyphPlan reader = squareGlyph(Bytes{SVTCA_x} + pushB({0, 1}) + RS + SCFS + pushB({1, 1}) + RCVT + SCFS +
                                   pushB({2, 2}) + RCVT + SCFS + pushB({3, 0, 0}) + SZP2 + GC_ + pushB({1}) + SZP2 + SCFS);
    plan.glyphs = {writer, reader};
    FontMachine m(readFont(plan, "writes"), {});
    m.setSize(16);
    EXPECT_TRUE(m.hint(0).loaded);
    HintedGlyph h = m.hint(1);
    ASSERT_EQ(h.points.size(), 8u);
    // x is relative to pp1, here at 0.
    EXPECT_EQ(h.points[0].x, 0) << "storage written by a glyph program is its own";
    EXPECT_EQ(h.points[1].x, 1024) << "WCVTF before any other write goes into the size's table";
    EXPECT_EQ(h.points[2].x, 307) << "WCVTP writes a copy";
    EXPECT_EQ(h.points[3].x, 999) << "twilight points carry over";
    m.setSize(16);
    EXPECT_EQ(m.hint(1).points[1].x, 0) << "a new size scales the table again";
}

// Outside pedantic mode a failing glyph program leaves the points where it
// stopped and the glyph loads, with a warning saying where; in pedantic
// mode the glyph fails.
TEST(FontMachineGlyph, AFailingProgramStopsWhereItFails) {
    FontPlan plan;
    // Point 0 is rounded (x 102 -> 128 at 16 ppem), then a call fails
    // before point 1 would be.
    plan.glyphs = {squareGlyph(Bytes{SVTCA_x} + pushB({0}) + MDAP_round + pushB({9}) + CALL + pushB({1}) + MDAP_round)};
    auto font = readFont(plan, "failing");
    FontMachine m(font, {});
    m.setSize(16);
    HintedGlyph h = m.hint(0);
    ASSERT_TRUE(h.loaded);
    EXPECT_EQ(h.points[0].x, 128);
    EXPECT_EQ(h.points[1].x, 102);
    ASSERT_EQ(h.warnings.size(), 1u);
    EXPECT_EQ(h.warnings[0].toStd(), "glyph 0, glyph program, offset 6: Undefined function 9 (the program stopped there)");

    hinting::HintOptions pedantic;
    pedantic.pedantic = true;
    FontMachine strict(font, pedantic);
    strict.setSize(16);
    h = strict.hint(0);
    EXPECT_FALSE(h.loaded);
    EXPECT_TRUE(h.points.empty());
    EXPECT_TRUE(hasWarning(h, "Undefined function 9"));
}

// A push that runs past the end of its program fails the program only when
// execution reaches it; a jump past the end before it ends the program.
TEST(FontMachineGlyph, ADamagedPushFailsOnlyWhenReached) {
    FontPlan plan;
    Bytes damaged{0xB2, 0x01};  // PUSHB of 3 values with 1 left
    plan.glyphs = {squareGlyph(Bytes{SVTCA_x} + pushB({0}) + MDAP_round + damaged),
                   squareGlyph(Bytes{SVTCA_x} + pushB({0}) + MDAP_round + pushB({10}) + JMPR + damaged)};
    FontMachine m(readFont(plan, "damaged"), {});
    m.setSize(16);
    HintedGlyph reached = m.hint(0);
    EXPECT_TRUE(reached.loaded);
    EXPECT_EQ(reached.points[0].x, 128) << "the instructions before the damage ran";
    ASSERT_EQ(reached.warnings.size(), 1u);
    EXPECT_EQ(reached.warnings[0].toStd(),
              "glyph 0, glyph program, offset 4: Push at offset 4 of glyph 0 runs past the end of the program: 4 bytes "
              "needed, 2 left (the program stopped there)");
    HintedGlyph jumped = m.hint(1);
    EXPECT_EQ(jumped.points[0].x, 128);
    for (const util::String& w : jumped.warnings) EXPECT_EQ(w.toStd().find("runs past"), std::string::npos) << w;
}

// What the rasteriser forgives is done its way and reported; in pedantic
// mode it fails the glyph.
TEST(FontMachineGlyph, ForgivenFaultsAreReported) {
    FontPlan plan;
    plan.glyphs = {squareGlyph(Bytes{SVTCA_x} + pushB({77}) + MDAP_round + pushB({0}) + MDAP_round + ADD)};
    auto font = readFont(plan, "forgiven");
    FontMachine m(font, {});
    m.setSize(16);
    HintedGlyph h = m.hint(0);
    EXPECT_EQ(h.points[0].x, 128);
    EXPECT_TRUE(hasWarning(h, "glyph 0, glyph program, offset 3: Invalid contour point index 77"));
    EXPECT_TRUE(hasWarning(h, "offset 7: Stack empty"));
    hinting::HintOptions pedantic;
    pedantic.pedantic = true;
    FontMachine strict(font, pedantic);
    strict.setSize(16);
    EXPECT_FALSE(strict.hint(0).loaded);
}

// A backward jump repeated past the loop limit ends the program; so does a
// control value program past the instruction limit.
TEST(FontMachineGlyph, BudgetsEndEndlessPrograms) {
    FontPlan plan;
    // 0: PUSHW -3, 3: JMPR back to 0, for ever.
    plan.glyphs = {squareGlyph(pushW({-3}) + JMPR), squareGlyph()};
    FontMachine m(readFont(plan, "endless"), {});
    m.setSize(12);
    HintedGlyph h = m.hint(0);
    EXPECT_TRUE(h.loaded);
    // 8 points and no control values: max(50, 80) + 50, below the cap of
    // 100 per glyph of the font.
    EXPECT_TRUE(hasWarning(h, "Loop limit of 130 reached")) << h.warnings.front();

    // LOOPCALL repetitions and backward jumps are counted apart, each
    // against the limit: 100 calls and 99 jumps pass.
    FontPlan both;
    both.fpgm = pushB({0}) + FDEF + ENDF;
    // 2: counter - 1, 5: DUP, 6: PUSHW -8, 9: SWAP, 10: JROT back to 2.
    both.glyphs = {squareGlyph(pushB({100}) + pushB({1}) + SUB + DUP + pushW({-8}) + SWAP + JROT + POP +
                               pushB({100, 0}) + LOOPCALL),
                   squareGlyph()};
    FontMachine counted(readFont(both, "loops-and-jumps"), {});
    counted.setSize(12);
    h = counted.hint(0);
    EXPECT_TRUE(h.loaded);
    EXPECT_TRUE(h.warnings.empty()) << h.warnings.front();

    // Function 0 runs 10001 instructions; LOOPCALL runs it 150 times,
    // within the loop limit (300 for a control value program without a
    // table, capped at 100 per glyph: 200).
    FontPlan heavy;
    Bytes body;
    for (int i = 0; i < 5000; ++i) body = body + pushB({1}) + POP;
    heavy.fpgm = pushB({0}) + FDEF + body + ENDF;
    heavy.prep = pushW({150, 0}) + LOOPCALL;
    heavy.glyphs = {squareGlyph(), squareGlyph()};
    FontMachine slow(readFont(heavy, "heavy"), {});
    slow.setSize(12);
    h = slow.hint(0);
    EXPECT_FALSE(h.loaded);
    EXPECT_TRUE(hasWarning(h, "control value program")) << h.warnings.front();
    EXPECT_TRUE(hasWarning(h, "Instruction limit of 1000000 reached"));
}

// Components are hinted on their own, then placed: offsets scaled and, when
// asked, rounded; matched points made to coincide; the metrics of the
// composite unless a component lends its own.
TEST(FontMachineComposite, ComponentsArePlacedAfterTheirOwnPrograms) {
    FontPlan plan;
    // Glyph 0 rounds its point 0 in x; glyph 1 is a plain square.
    plan.glyphs = {squareGlyph(Bytes{SVTCA_x} + pushB({0}) + MDAP_round), squareGlyph()};
    GlyphPlan composite;
    composite.box[2] = 900;
    composite.advance = 900;
    composite.components = {
        {0, 0, 0, 0},
        // ROUND_XY_TO_GRID: MulFix(33, 67109) = 34 -> 64, 17 -> 0.
        {1, 0x0004, 33, 17},
        // Unrounded, and lending its metrics (USE_MY_METRICS).
        {1, 0x0200, 33, 17},
        // Its point 2 on the composite's point 4.
        {1, 0, 4, 2, true},
    };
    plan.glyphs.push_back(composite);
    FontMachine m(readFont(plan, "composite"), {});
    m.setSize(16);
    HintedGlyph h = m.hint(2);
    ASSERT_EQ(h.points.size(), 20u);
    EXPECT_EQ(h.points[0].x, 128) << "the component's own program ran";
    EXPECT_EQ(h.points[4].x, 102 + 64);
    EXPECT_EQ(h.points[4].y, 0);
    EXPECT_EQ(h.points[8].x, 102 + 34);
    EXPECT_EQ(h.points[8].y, 17);
    EXPECT_EQ(h.points[14].x, h.points[4].x);
    EXPECT_EQ(h.points[14].y, h.points[4].y);
    // The last component with USE_MY_METRICS is the third: its hinted
    // phantom points, 0 and 512.
    EXPECT_EQ(h.advance, 512);
}

// A composite's own program measures the hinted, placed components: its
// unscaled coordinates are their 26.6 positions.
TEST(FontMachineComposite, TheCompositeProgramSeesItsHintedComponents) {
    FontPlan plan;
    plan.glyphs = {squareGlyph()};
    GlyphPlan composite;
    composite.components = {{0, 0, 0, 0}, {0, 0, 220, 0}};
    // MDAP point 0 (rp0), then MDRP[round] point 4: 225 (the offset 220
    // scaled) rounds to 256.
    composite.program = Bytes{SVTCA_x} + pushB({0}) + MDAP_ + pushB({4}) + MDRP_round;
    composite.advance = 800;
    plan.glyphs.push_back(composite);
    FontMachine m(readFont(plan, "composite-program"), {});
    m.setSize(16);
    HintedGlyph h = m.hint(1);
    ASSERT_EQ(h.points.size(), 12u);
    EXPECT_EQ(h.points[4].x - h.points[0].x, 256);
    // The composite's phantom points are rounded before its program: the
    // advance is MulFix(800) = 819, rounded to 832.
    EXPECT_EQ(h.advance, 832);
}

TEST(FontMachineComposite, BrokenCompositesFailTheirGlyph) {
    FontPlan plan;
    plan.glyphs = {squareGlyph()};
    GlyphPlan looped;
    looped.components = {{0, 0, 0, 0}, {1, 0, 0, 0}};
    GlyphPlan badMatch;
    badMatch.components = {{0, 0, 0, 0}, {0, 0, 9, 0, true}};
    GlyphPlan missing;
    missing.components = {{7, 0, 0, 0}};
    plan.glyphs.push_back(looped);
    plan.glyphs.push_back(badMatch);
    plan.glyphs.push_back(missing);
    FontMachine m(readFont(plan, "broken-composites"), {});
    m.setSize(12);
    for (std::uint16_t glyph : {1, 2, 3}) {
        HintedGlyph h = m.hint(glyph);
        EXPECT_FALSE(h.loaded) << glyph;
        EXPECT_FALSE(h.warnings.empty()) << glyph;
    }
    EXPECT_TRUE(hasWarning(m.hint(1), "refers to itself through its components"));
    EXPECT_TRUE(m.hint(0).loaded) << "the simple glyph still loads";
}

// Random bytes as glyph programs, and as control value programs, on the
// default machine: every glyph loads (or its size fails), nothing crashes
// or hangs.
TEST(FontMachineRobustness, RandomProgramsEndCleanly) {
    std::mt19937 random(1414);
    auto bytes = [&random](std::size_t most) {
        Bytes code(random() % most);
        // Small values often, so that points, zones and functions exist.
        for (std::uint8_t& b : code) b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 8 : random());
        return code;
    };
    for (int font = 0; font < 4; ++font) {
        FontPlan plan;
        plan.cvt = {100, -40, 600, 12};
        plan.fpgm = pushB({0}) + FDEF + pushB({1}) + Bytes{0x20, 0x60, ENDF};  // function 0: DUP ADD
        plan.prep = font == 0 ? Bytes{} : bytes(48);
        for (int g = 0; g < 60; ++g) plan.glyphs.push_back(squareGlyph(bytes(64)));
        GlyphPlan composite;
        composite.components = {{1, 0x0004, 10, 20}, {2, 0x0200, 0, 0}};
        composite.program = bytes(64);
        plan.glyphs.push_back(composite);
        FontMachine m(readFont(plan, "random" + std::to_string(font)), {});
        for (std::int32_t size : {7, 12, 31}) {
            m.setSize(size);
            for (std::uint16_t g = 0; g < plan.glyphs.size(); ++g) {
                HintedGlyph h = m.hint(g);
                if (font == 0) {
                    EXPECT_TRUE(h.loaded) << g;
                }
                if (h.loaded) {
                    EXPECT_EQ(h.points.size(), g + 1u == plan.glyphs.size() ? 12u : 8u);
                }
            }
        }
    }
}

}  // namespace
