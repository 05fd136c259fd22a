// The machine outside pedantic mode: faults the rasteriser forgives are
// reported and passed over the way it passes over them, so that a font's
// points come out as it draws them.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpreter/TestMachine.h"

namespace {

using namespace interpreter_testing;
using Stack = std::vector<std::int32_t>;

struct Forgiving : TestMachine {
    Forgiving() {
        setPedantic(false);
        glyphZone() = {at(0, 0), at(64, 0), at(128, 0, true), at(0, 0), at(640, 0), at(0, 0), at(0, 0)};
        twilightZone() = {at(0, 0), at(0, 0)};
    }
};

// The bottom slots the instruction pops are zeros and what the stack held
// is consumed.
TEST(MachineLeniency, AShortStackGivesZeroOperands) {
    struct Case {
        Stack before;
        Ref<Instruction> instruction;
        Stack after;
    };
    std::vector<Case> cases = {
        {{5}, op<ADD>(), {0}},
        {{}, op<DUP>(), {0, 0}},
        {{9}, op<SWAP>(), {0, 0}},
        {{1, 2, 3, 4}, op<ISECT>(), {}},
    };
    for (auto& c : cases) {
        Forgiving m;
        for (std::int32_t v : c.before) m.push(v);
        m.execute({c.instruction});
        EXPECT_EQ(m.stack(), c.after) << c.instruction->describe();
        ASSERT_EQ(m.reports.size(), 1u);
        EXPECT_EQ(m.reports[0].rfind("Stack empty: ", 0), 0u) << m.reports[0];
    }
}

TEST(MachineLeniency, ShortLoopsTakeNothingAndResetTheCount) {
    Forgiving m;
    m.glyphZone()[0].x = 16;
    m.pushAll({1, 2});
    m.setLoop(3);
    m.execute({makeRef<SHP>(false)});
    EXPECT_EQ(m.stack(), (Stack{1, 2}));
    EXPECT_EQ(m.loop(), 1);
    EXPECT_EQ(m.glyphZone()[1].x, 64);
    // SHPIX still takes its amount.
    m.setLoop(3);
    m.pushAll({64});
    m.execute({op<SHPIX>()});
    EXPECT_EQ(m.stack(), (Stack{1, 2}));
    EXPECT_EQ(m.loop(), 1);
    // A point out of range is skipped and the loop goes on: points 9, 1 and
    // the 2 left below.
    m.pushAll({1, 9, 64});
    m.setLoop(3);
    m.execute({op<SHPIX>()});
    EXPECT_EQ(m.glyphZone()[1].x, 128);
    EXPECT_EQ(m.glyphZone()[2].x, 192);
    EXPECT_EQ(m.stack(), (Stack{1}));
    EXPECT_EQ(m.reports.back(), "Invalid contour point index 9");
}

TEST(MachineLeniency, OutOfRangeIndicesAreSkippedOrReadAsZero) {
    struct Case {
        Stack before;
        Ref<Instruction> instruction;
        Stack after;
        std::string report;
    };
    std::vector<Case> cases = {
        {{20}, op<GC>(false), {0}, "Invalid contour point index 20"},
        {{8}, op<RCVT>(), {0}, "Invalid control value index 8"},
        {{7}, op<RS>(), {0}, "Storage index 7 out of range"},
        {{0}, op<RS>(), {0}, "Storage entry 0 not initialised"},
        {{9, 1}, op<MD>(true), {0}, "Invalid contour point index 9"},
        {{3, 50}, op<WCVTP>(), {}, "Invalid control value index 3"},
        {{1, 5}, op<SZP>(1), {1}, "Invalid zone index 1"},
    };
    for (auto& c : cases) {
        Forgiving m;
        m.cvt = {100, 200};
        m.storage().resize(2);
        for (std::int32_t v : c.before) m.push(v);
        m.execute({c.instruction});
        EXPECT_EQ(m.stack(), c.after) << c.instruction->describe();
        EXPECT_EQ(m.reports, (std::vector<std::string>{c.report})) << c.instruction->describe();
        EXPECT_EQ(m.cvt, (std::vector<std::int32_t>{100, 200}));
        EXPECT_EQ(m.zonePointer(1), 1);
    }
    // MIRP with a bad control value still sets the reference points.
    Forgiving m;
    m.cvt = {100, 200};
    m.setReferencePoint(0, 1);
    m.pushAll({2, 6});
    m.execute({makeRef<MIRP>(true, false, false, 0)});
    EXPECT_EQ(m.referencePoint(0), 2);
    EXPECT_EQ(m.referencePoint(1), 1);
    EXPECT_EQ(m.referencePoint(2), 2);
    EXPECT_EQ(m.glyphZone()[2].x, 128);
    // Point numbers are read in 16 bits.
    m.push(65536 + 1);
    m.execute({op<MDAP>(true)});
    EXPECT_EQ(m.referencePoint(0), 1);
}

TEST(MachineLeniency, DeltaPairsBeyondTheStackEmptyIt) {
    Forgiving m;
    m.setDeltaBase(9);
    // Three pairs announced, one and a half there: the first applies, the
    // rest of the stack goes.
    m.pushAll({7, 0x38, 1, 3});
    m.execute({makeRef<DELTAP>(1)});
    EXPECT_EQ(m.glyphZone()[1].x, 64 + 8);
    EXPECT_TRUE(m.stack().empty());
    // A negative count is read unsigned.
    m.pushAll({0x38, 1, -1});
    m.execute({makeRef<DELTAP>(1)});
    EXPECT_EQ(m.glyphZone()[1].x, 64 + 16);
    EXPECT_TRUE(m.stack().empty());
}

TEST(MachineLeniency, FlipsAndRestrictionsOfProgramKinds) {
    Forgiving m;
    m.pushAll({5, 3});
    m.execute({op<FLIPRGOFF>()});
    EXPECT_TRUE(m.glyphZone()[3].onCurve) << "a range the wrong way round is empty";
    EXPECT_EQ(m.reports.back(), "Range defined in the wrong direction (high<low)");
    // The font program may measure: sizes it has not got are 0 there.
    m.setPixelsPerEm(0, 0);
    m.setPointSize(0);
    m.execute({op<MPPEM>(), op<MPS>(), op<FLIPON>(false)}, Machine::FontProgram);
    EXPECT_EQ(m.stack(), (Stack{0, 0}));
    EXPECT_FALSE(m.autoFlip());
    // IUP works on the glyph zone whatever zp2 says.
    m.glyphZone()[0].x = 10;
    m.glyphZone()[0].touchedX = true;
    m.pushAll({0});
    m.execute({op<SZP>(2), makeRef<IUP>(true)});
    EXPECT_EQ(m.glyphZone()[2].x, 138);
}

// Jumping past the end ends the program, as the rasteriser does; a jump by
// 0 that took the last value of the stack fails at once.
TEST(MachineLeniency, JumpsPastTheEnd) {
    Forgiving m;
    m.pushAll({5, 40});
    m.execute({op<JMPR>(), op<DUP>()});
    EXPECT_EQ(m.stack(), (Stack{5}));
    Forgiving stuck;
    stuck.push(0);
    EXPECT_EQ(stuck.failure({op<JMPR>()}), "Jump of 0 with the stack empty repeats for ever");
}

}  // namespace
