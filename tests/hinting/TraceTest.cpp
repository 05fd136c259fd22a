// The trace collector on a font written here: which function and depth each
// step is in, what it took and left on the stack, the state, points,
// control values and storage it changed, the warnings and the failure that
// stopped the program, and the control value program's runs when asked.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hinting/FontMachineFixture.h"
#include "hinting/Trace.h"

namespace {

using namespace font_machine_testing;
using hinting::FontMachine;
using hinting::GlyphTrace;
using hinting::StateField;
using hinting::TraceCollector;
using hinting::TraceStep;

// Function 0 rounds the point on the stack in place (MDAP[1]); function 1
// calls function 0, so that its steps run two calls deep.
FontPlan tracedFont() {
    FontPlan plan;
    plan.cvt = {100};
    plan.fpgm = pushB({0}) + FDEF + MDAP_round + ENDF + pushB({1}) + FDEF + pushB({0}) + CALL + ENDF;
    plan.prep = pushB({96}) + 0x1A;  // SMD 1.5 px
    GlyphPlan glyph;
    // At 10 ppem, 750 units are 7.5 px (480), which MDAP[1] rounds to 8 px.
    glyph.contours = {square(100, 0, 400, 750)};
    glyph.program = Bytes{SVTCA_y} + pushB({1, 1}) + CALL + pushB({3, 77}) + WS + pushB({0, 128}) + WCVTP +
                    pushB({20}) + RS + pushB({7}) + CALL;
    plan.glyphs = {glyph};
    return plan;
}

const TraceStep& stepAt(const GlyphTrace& trace, std::uint8_t opcode, std::uint32_t depth = 0) {
    auto found = std::find_if(trace.steps.begin(), trace.steps.end(),
                              [&](const TraceStep& s) { return s.opcode == opcode && s.depth == depth; });
    if (found == trace.steps.end()) throw std::string("no such step");
    return *found;
}

TEST(Trace, StepsShowCallsStackStatePointsWritesAndWarnings) {
    FontMachine machine(readFont(tracedFont(), "trace"), {});
    TraceCollector collector(machine, false);
    machine.setSize(10);
    const hinting::HintedGlyph glyph = machine.hint(0);
    const GlyphTrace trace = collector.take();

    ASSERT_EQ(trace.runs.size(), 1u);
    EXPECT_EQ(trace.runs[0].program, Machine::GlyphProgram);
    EXPECT_EQ(trace.runs[0].label, util::String("glyph 0"));
    EXPECT_EQ(trace.runs[0].glyph, 0);
    // SVTCA, PUSHB, CALL, [PUSHB, CALL, [MDAP, ENDF], ENDF], PUSHB, WS, PUSHB,
    // WCVTP, PUSHB, RS, PUSHB, CALL (fails).
    ASSERT_EQ(trace.steps.size(), 16u);

    const TraceStep& vectors = trace.steps[0];
    EXPECT_EQ(vectors.program, Machine::GlyphProgram);
    ASSERT_EQ(vectors.state.size(), 3u);
    for (const hinting::StateChange& change : vectors.state) {
        EXPECT_EQ(change.values[0], 0);
        EXPECT_EQ(change.values[1], 0x4000);
    }
    EXPECT_EQ(vectors.state[0].field, StateField::ProjectionVector);

    const TraceStep& outerCall = trace.steps[2];
    EXPECT_EQ(outerCall.popped, (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(outerCall.function);
    const TraceStep& innerCall = stepAt(trace, CALL, 1);
    EXPECT_EQ(innerCall.program, Machine::FontProgram);
    EXPECT_EQ(innerCall.function, 1u);
    EXPECT_EQ(innerCall.offset, 10);

    const TraceStep& round = stepAt(trace, MDAP_round, 2);
    EXPECT_EQ(round.function, 0u);
    EXPECT_EQ(round.offset, 3);
    EXPECT_EQ(round.popped, (std::vector<std::int32_t>{1}));
    ASSERT_EQ(round.moved.size(), 1u);
    const hinting::TraceMove& move = round.moved[0];
    EXPECT_EQ(move.zone, 1);
    EXPECT_EQ(move.point, 1u);
    EXPECT_EQ(std::vector<std::int32_t>({move.fromX, move.fromY, move.toX, move.toY}),
              std::vector<std::int32_t>({64, 480, 64, 512}));
    EXPECT_FALSE(move.x);
    EXPECT_TRUE(move.y);
    // The steps after the calls return to the glyph program.
    const TraceStep& store = stepAt(trace, WS);
    EXPECT_FALSE(store.function);
    EXPECT_EQ(store.popped, (std::vector<std::int32_t>{3, 77}));
    EXPECT_EQ(store.storage, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{3, 77}}));
    EXPECT_EQ(stepAt(trace, WCVTP).cvt, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0, 128}}));

    const TraceStep& read = stepAt(trace, RS);
    EXPECT_EQ(read.popped, (std::vector<std::int32_t>{20}));
    EXPECT_EQ(read.pushed, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(read.warning, util::String("Storage index 20 out of range"));

    EXPECT_EQ(trace.steps.back().warning, util::String("Undefined function 7"));
    EXPECT_EQ(trace.runs[0].failure, util::String("Undefined function 7"));
    EXPECT_TRUE(glyph.loaded);
}

// The trace watches; the points are those of an untraced machine.
TEST(Trace, TracingLeavesThePointsAsTheyAre) {
    FontMachine plain(readFont(tracedFont(), "trace"), {});
    plain.setSize(10);
    const hinting::HintedGlyph expected = plain.hint(0);
    FontMachine traced(readFont(tracedFont(), "trace"), {});
    TraceCollector collector(traced, true);
    traced.setSize(10);
    const hinting::HintedGlyph glyph = traced.hint(0);
    ASSERT_EQ(glyph.points.size(), expected.points.size());
    for (std::size_t i = 0; i < glyph.points.size(); ++i) {
        EXPECT_EQ(glyph.points[i].x, expected.points[i].x) << i;
        EXPECT_EQ(glyph.points[i].y, expected.points[i].y) << i;
    }
    EXPECT_EQ(glyph.warnings, expected.warnings);
}

// The control value program runs twice per size, and is recorded only when
// asked; the font program never is.
TEST(Trace, TheControlValueProgramIsRecordedWhenAsked) {
    for (bool asked : {false, true}) {
        FontMachine machine(readFont(tracedFont(), "trace"), {});
        TraceCollector collector(machine, asked);
        machine.setSize(10);
        machine.hint(0);
        const GlyphTrace trace = collector.take();
        ASSERT_EQ(trace.runs.size(), asked ? 3u : 1u);
        if (!asked) continue;
        // The second run starts from the state the first left.
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(trace.runs[run].program, Machine::CvtProgram);
            const TraceStep& smd = trace.steps[trace.runs[run].firstStep + 1];
            EXPECT_EQ(smd.program, Machine::CvtProgram);
            ASSERT_EQ(smd.state.size(), run == 0 ? 1u : 0u);
            if (run > 0) continue;
            EXPECT_EQ(smd.state[0].field, StateField::MinimumDistance);
            EXPECT_EQ(smd.state[0].values[0], 96);
        }
        EXPECT_EQ(trace.runs[2].program, Machine::GlyphProgram);
        EXPECT_EQ(trace.runs[2].firstStep, 4u);
    }
}

}  // namespace
