// What the font machine tells of the control values a glyph's MIAPs and
// MIRPs read: the axis, where each asks its point to go, the reference
// point of a MIRP, the values as prep left them with their names, and
// components moved into place; the points stay those of a machine that was
// not asked.

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "hinting/FontMachineFixture.h"
#include "hinting/Trace.h"

namespace {

using namespace font_machine_testing;
using hinting::ControlValueAlignment;
using hinting::FontMachine;
using Axis = hinting::ControlValueAlignment::Axis;

constexpr std::uint8_t MIAP_round = 0x3F, MIAP_ = 0x3E, MIRP_ = 0xE0;

// At 10 ppem and 1000 units to the em, control value 3 (700) is 7 px and
// 4 (400) 4 px; prep makes 5 two pixels. Glyph 0 puts point 1 on cvt 3,
// point 0 two pixels below it by cvt 5 (turned to the side where it lies),
// point 2 on cvt 4 in x, cvt 3 again, and asks for cvt 40, which does not
// exist. Glyph 1 is glyph 0 a pixel higher, glyph 2 glyph 0 at half size.
FontPlan alignedFont() {
    FontPlan plan;
    plan.cvt = {0, 0, 0, 700, 400, 0};
    plan.prep = pushB({5, 128}) + WCVTP;
    GlyphPlan glyph;
    glyph.contours = {square(100, 0, 400, 690)};
    glyph.program = Bytes{SVTCA_y} + pushB({1, 3}) + MIAP_round + pushB({0, 5}) + MIRP_ + Bytes{SVTCA_x} +
                    pushB({2, 4}) + MIAP_ + Bytes{SVTCA_y} + pushB({1, 3}) + MIAP_round + pushB({1, 40}) + MIAP_round;
    GlyphPlan higher;
    higher.components = {ComponentPlan(0, 0, 0, 100)};
    higher.box[2] = 400;
    higher.box[3] = 790;
    GlyphPlan smaller;
    smaller.components = {ComponentPlan(0, 0, 0, 0, false, {0x2000})};
    smaller.box[2] = 200;
    smaller.box[3] = 345;
    plan.glyphs = {glyph, higher, smaller};
    return plan;
}

ControlValueAlignment alignment(std::uint32_t index, Axis axis, std::int64_t position,
                                std::optional<std::uint32_t> fromPoint = std::nullopt) {
    ControlValueAlignment a;
    a.index = index;
    a.axis = axis;
    a.position = position;
    a.relative = fromPoint.has_value();
    a.fromPoint = fromPoint;
    return a;
}

TEST(Alignments, EachControlValueAMoveReadIsToldWithWhereItPutsThePoint) {
    FontMachine machine(readFont(alignedFont(), "aligned"), {});
    machine.recordAlignments({{3, "capHeight"}, {9, "unused"}});
    machine.setSize(10);
    const hinting::HintedGlyph glyph = machine.hint(0);
    ASSERT_TRUE(glyph.loaded);
    EXPECT_EQ(glyph.alignments, (std::vector<ControlValueAlignment>{alignment(3, Axis::Y, 448),
                                                                    alignment(5, Axis::Y, 448 - 128, 1u),
                                                                    alignment(4, Axis::X, 256)}));
    ASSERT_EQ(glyph.controlValues.size(), 3u);
    EXPECT_EQ(glyph.controlValues[0].index, 3u);
    EXPECT_EQ(glyph.controlValues[0].value, 448);
    EXPECT_EQ(glyph.controlValues[0].name, "capHeight");
    EXPECT_EQ(glyph.controlValues[1].index, 4u);
    EXPECT_EQ(glyph.controlValues[1].value, 256);
    EXPECT_EQ(glyph.controlValues[1].name, "");
    // As prep left it, not as the font has it.
    EXPECT_EQ(glyph.controlValues[2].index, 5u);
    EXPECT_EQ(glyph.controlValues[2].value, 128);

    // Watching changes nothing the glyph ends with, with a trace or without.
    FontMachine plain(readFont(alignedFont(), "aligned"), {});
    plain.setSize(10);
    const hinting::HintedGlyph expected = plain.hint(0);
    EXPECT_TRUE(expected.alignments.empty());
    FontMachine traced(readFont(alignedFont(), "aligned"), {});
    hinting::TraceCollector collector(traced, false);
    traced.recordAlignments({});
    traced.setSize(10);
    const hinting::HintedGlyph both = traced.hint(0);
    EXPECT_FALSE(collector.take().steps.empty());
    EXPECT_EQ(both.alignments, glyph.alignments);
    for (const hinting::HintedGlyph* g : {&glyph, &both}) {
        ASSERT_EQ(g->points.size(), expected.points.size());
        for (std::size_t i = 0; i < expected.points.size(); ++i) {
            EXPECT_EQ(g->points[i].x, expected.points[i].x) << i;
            EXPECT_EQ(g->points[i].y, expected.points[i].y) << i;
        }
        EXPECT_EQ(g->warnings, expected.warnings);
    }
}

// A component's lines move with it; a transformed one's are no lines.
TEST(Alignments, ComponentsTakeTheirLinesIntoPlace) {
    FontMachine machine(readFont(alignedFont(), "aligned"), {});
    machine.recordAlignments({});
    machine.setSize(10);
    EXPECT_EQ(machine.hint(1).alignments, (std::vector<ControlValueAlignment>{alignment(3, Axis::Y, 448 + 64),
                                                                              alignment(5, Axis::Y, 448 - 128 + 64, 1u),
                                                                              alignment(4, Axis::X, 256)}));
    const hinting::HintedGlyph smaller = machine.hint(2);
    ASSERT_EQ(smaller.alignments.size(), 3u);
    for (const ControlValueAlignment& a : smaller.alignments) EXPECT_EQ(a.axis, Axis::Other);
    EXPECT_EQ(smaller.controlValues.size(), 3u);
}

}  // namespace
