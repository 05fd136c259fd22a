// Fixed-point numbers, vectors, rounding and measuring.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "interpreter/Fixed.h"
#include "interpreter/TestMachine.h"
#include "util/OverflowException.h"

namespace {

using namespace interpreter_testing;
using Stack = std::vector<std::int32_t>;

// A new machine for each value, so a mode set for one case can't reach the next.
std::int32_t rounded(Ref<Instruction> mode, std::int32_t value) {
    TestMachine m;
    m.execute({mode});
    return m.applyRounding(value);
}

TEST(MachineRounding, ModesRoundAsTheirTriples) {
    struct Case {
        Ref<Instruction> mode;
        std::int32_t value;
        std::int32_t expected;
    };
    // A distance is rounded by its size and gets its sign back afterwards: under RTG 32 + 32
    // reaches 64, so -32 gives -64 and not 0. RTHG takes its phase of 32 off first and adds it
    // again: 70 - 32 + 32 floors to 64, and 64 + 32 is 96.
    std::vector<Case> cases = {
        {op<RTG>(), 31, 0},     {op<RTG>(), 32, 64},   {op<RTG>(), -32, -64}, {op<RTG>(), 0, 0},
        {op<RDTG>(), 127, 64},  {op<RUTG>(), 1, 64},   {op<RTHG>(), 0, 32},   {op<RTHG>(), 70, 96},
        {op<RTDG>(), 40, 32},   {op<RTDG>(), -50, -64}, {op<ROFF>(), -77, -77},
    };
    for (auto& c : cases) EXPECT_EQ(rounded(c.mode, c.value), c.expected) << c.mode->describe() << " " << c.value;
}

// A result that crosses zero becomes the phase, with the distance's sign;
// zero rounds as a positive distance.
TEST(MachineRounding, ResultsCrossingZeroBecomeThePhase) {
    TestMachine m;
    m.setRoundState(64, 48, 0);
    // 10 less the phase of 48 is -38, which floors to -64 on the grid; with the phase back it is
    // -16, below zero, so the phase itself is the result.
    EXPECT_EQ(m.applyRounding(10), 48);
    EXPECT_EQ(m.applyRounding(0), 48);
    EXPECT_EQ(m.applyRounding(-10), -48);
    // Threshold -24 (selector 0x41): 10 gives (10 - 24) on the grid, below 0.
    m.setRoundState(64, 16, -24);
    EXPECT_EQ(m.applyRounding(10), 16);
    // Here the result stays on its side of zero: 100 - 16 - 24 is 60, which floors to 0, and the
    // phase makes it 16 before the sign returns.
    EXPECT_EQ(m.applyRounding(-100), -16);
}

TEST(MachineRounding, SuperRoundSelectors) {
    struct Case {
        bool degrees45;
        std::int32_t selector;
        std::int32_t period, phase, threshold;
    };
    // The top two bits of a selector choose a period of half, one or two grids, the next two a
    // phase in quarters of the period, and the low four a threshold of (n - 4) eighths, where n =
    // 0 means the period less 1. 0xB9 is 10 11 1001: period 128, phase 3/4 of it = 96, threshold
    // 5/8 of it = 80.
    std::vector<Case> cases = {
        {false, 0x44, 64, 0, 0}, {false, 0x48, 64, 0, 32}, {false, 0x4F, 64, 0, 88},
        {false, 0x00, 32, 0, 31}, {false, 0xB9, 128, 96, 80}, {false, 0x41, 64, 0, -24},
        // The 45-degree grid is 0x2D41 in 2.14, each part floored to 26.6:
        // threshold "0" is (0x2D41 - 1) >> 8 = 45, the period itself.
        {true, 0x40, 45, 0, 45},  {true, 0x1C, 22, 5, 22},   {true, 0xA8, 90, 45, 45},
        {true, 0x00, 22, 0, 22},  {true, 0x41, 45, 0, -17},
        // Period bits 3 mean one grid, as 1.
        {false, 0xC8, 64, 0, 32}, {true, 0xC0, 45, 0, 45},
    };
    for (auto& c : cases) {
        TestMachine m;
        // Outside pedantic mode the rows with period bits 3 can be run like the others and checked
        // for the state they leave.
        m.setPedantic(false);
        m.push(c.selector);
        if (c.degrees45) m.execute({op<S45ROUND>()});
        else m.execute({op<SROUND>()});
        EXPECT_EQ(m.roundPeriod(), c.period) << c.selector;
        EXPECT_EQ(m.roundPhase(), c.phase) << c.selector;
        EXPECT_EQ(m.roundThreshold(), c.threshold) << c.selector;
    }
    // Period bits 3 are reported, and mean one grid.
    TestMachine m;
    m.push(0xC0);
    EXPECT_EQ(m.outcome({op<SROUND>()}), "Invalid SROUND period value 3");
    EXPECT_EQ(m.roundPeriod(), 64);
    m.push(0xC8);
    EXPECT_EQ(m.outcome({op<S45ROUND>()}), "Invalid S45ROUND period value 3");
    // Low bits 8 mean 4/8 of the period: half of 0x2D41 is 5792, and 5792 >> 8 is 22.
    EXPECT_EQ(m.roundThreshold(), 22);
}

TEST(MachineRounding, RoundingInstructions) {
    struct Case {
        Ref<Instruction> instruction;
        std::int32_t value, expected;
    };
    // ODD and EVEN round the value before they look at it: 96 becomes 128 under RTG, two pixels,
    // and so counts as even. NROUND leaves 100 alone although RTG is set.
    std::vector<Case> cases = {
        {op<ODD>(), 64, 1}, {op<EVEN>(), 64, 0}, {op<ODD>(), 96, 0}, {op<EVEN>(), 96, 1},
        {op<ROUND>(0), 100, 128}, {op<ROUND>(2), -100, -128}, {op<NROUND>(1), 100, 100},
        // Distance type 3 is no compensation, as the others.
        {op<ROUND>(3), 100, 128}, {op<NROUND>(3), 5, 5},
    };
    for (auto& c : cases) {
        TestMachine m;
        m.push(c.value);
        m.execute({op<RTG>(), c.instruction});
        EXPECT_EQ(m.stack(), (Stack{c.expected})) << c.instruction->describe() << " " << c.value;
    }
    // Odd and even only count values on a whole pixel: 96 under RTHG is
    // neither.
    TestMachine m;
    m.pushAll({96, 96});
    // 96 already lies on the half grid and rounds to itself. The SWAP brings the second 96 above
    // the answer of ODD, so that EVEN tests a value and not that answer.
    m.execute({op<RTHG>(), op<ODD>(), op<SWAP>(), op<EVEN>()});
    EXPECT_EQ(m.stack(), (Stack{0, 0}));
}

TEST(MachineArithmetic, MultiplyAndDivideIn26Dot6) {
    struct Case {
        Ref<Instruction> instruction;
        std::int32_t a, b, expected;
    };
    // MUL is a * b / 64 and DIV is a * 64 / b, with products wider than 32 bits; the result keeps
    // its low 32 bits. INT32_MIN squared over 64 is 2^56 and INT32_MIN * 64 / -1 is 2^37, so both
    // rows leave 0. 1000 * 64 / 7 is 9142.86, cut to 9142.
    std::vector<Case> cases = {
        {op<MUL>(), 128, 96, 192},
        {op<MUL>(), -64, 1, -1},
        // Halves round away from zero.
        {op<MUL>(), -1, 32, -1},
        {op<MUL>(), 1, 32, 1},
        {op<MUL>(), INT32_MIN, INT32_MIN, 0},
        {op<DIV>(), 64, 128, 32},
        // Quotients are truncated toward zero.
        {op<DIV>(), -1, 3, -21},
        {op<DIV>(), 1, -3, -21},
        {op<DIV>(), INT32_MIN, -1, 0},
        {op<DIV>(), 1000, 7, 9142},
    };
    for (auto& c : cases) {
        TestMachine m;
        m.pushAll({c.a, c.b});
        m.execute({c.instruction});
        EXPECT_EQ(m.stack(), (Stack{c.expected})) << c.instruction->describe() << " " << c.a << " " << c.b;
    }
    TestMachine m;
    m.pushAll({5, 0});
    EXPECT_EQ(m.failure({op<DIV>()}), "Division by zero");
}

TEST(MachineVectors, VectorsFromTheStackAreNormalised) {
    struct Case {
        std::int32_t x, y;
        std::int16_t storedX, storedY;
    };
    // The results are 2.14 numbers, with 16384 for 1.0: (3, 4) has length 5 and gives 0.6 and 0.8.
    // For (5, 12) the exact parts are 6301.54 and 15123.69, and the expected ones lie below both,
    // so a plain rounded division would not match.
    std::vector<Case> cases = {
        {0x4000, 0, 16384, 0}, {3, 4, 9830, 13107}, {300, 400, 9830, 13107}, {-1, 0, -16384, 0}, {0, 0x4000, 0, 16384},
        // The rasteriser's normalisation, not the correctly rounded one.
        {5, 12, 6301, 15123}, {32767, 1, 16383, 0}, {1000, 1, 16384, 16}, {1, 2, 7327, 14654},
        // Only the low 16 bits of each value count.
        {0x10003, 0x10004, 9830, 13107},
    };
    for (auto& c : cases) {
        TestMachine m;
        // The pair is pushed twice because each of the two instructions pops its own x and y.
        m.pushAll({c.x, c.y, c.x, c.y});
        m.execute({op<SPVFS>(), op<SFVFS>()});
        EXPECT_EQ(m.projectionVector().x, c.storedX) << c.x << "," << c.y;
        EXPECT_EQ(m.projectionVector().y, c.storedY) << c.x << "," << c.y;
        // SPVFS sets the dual projection vector along with the projection vector.
        EXPECT_EQ(m.dualProjectionVector().x, c.storedX);
        EXPECT_EQ(m.freedomVector().y, c.storedY);
    }
    TestMachine m;
    m.pushAll({0, 0});
    EXPECT_EQ(m.failure({op<SPVFS>()}), "Cannot set vector to (0,0)");
    // The failed instruction left the vector on the x axis.
    EXPECT_EQ(m.projectionVector().x, 16384);
    m.setPedantic(false);
    m.pushAll({3, 4, 0x10000, 0});
    m.execute({op<SFVFS>(), op<SFVFS>()});
    EXPECT_EQ(m.freedomVector(), (Machine::Vector{9830, 13107})) << "a vector of length 0 leaves the old one";
    // A projection vector whose x is exactly 1.0 projects on x alone.
    m.glyphZone() = {at(10, 640)};
    // The 0 at the bottom is the point that GC reads. The full dot product would be 10 + 640 * 16
    // / 16384 = 10.6 and round to 11; 10 shows that y was left out.
    m.pushAll({0, 1000, 1});
    m.execute({op<SPVFS>(), op<GC>(false)});
    EXPECT_EQ(m.projectionVector(), (Machine::Vector{16384, 16}));
    EXPECT_EQ(m.stack(), (Stack{10}));
}

TEST(MachineVectors, AxesAndLines) {
    TestMachine m;
    // The current positions differ by (300, 400), the original ones by (0, 64). The 9830 and 13107
    // below are 0.6 and 0.8, so the line is taken from the current outline.
    m.glyphZone() = {{0, 0, 0, 0}, {300, 400, 0, 64}};
    m.execute({op<SVTCA>(false)});
    EXPECT_EQ(m.projectionVector().y, 16384);
    EXPECT_EQ(m.freedomVector().y, 16384);
    m.execute({op<SFVTCA>(true)});
    EXPECT_EQ(m.freedomVector().x, 16384);
    EXPECT_EQ(m.projectionVector().y, 16384);
    // p1 = 1, p2 = 0: the line points from point 0 to point 1.
    m.pushAll({1, 0});
    m.execute({op<SPVTL>(false)});
    EXPECT_EQ(m.projectionVector().x, 9830);
    EXPECT_EQ(m.projectionVector().y, 13107);
    // With the points swapped the line runs from point 1 to point 0, (-300, -400). A quarter turn
    // anticlockwise makes that (400, -300), hence 13107 and -9830.
    m.pushAll({0, 1});
    m.execute({op<SFVTL>(true)});
    EXPECT_EQ(m.freedomVector().x, 13107);
    EXPECT_EQ(m.freedomVector().y, -9830);
    m.execute({op<SFVTPV>()});
    EXPECT_EQ(m.freedomVector().x, 9830);
    EXPECT_EQ(m.freedomVector().y, 13107);
    m.pushAll({0, 0});
    EXPECT_EQ(m.failure({op<SPVTL>(false)}), "Cannot set vector to (0,0)");
    m.pushAll({0, 2});
    EXPECT_EQ(m.failure({op<SPVTL>(false)}), "Invalid contour point index 2");
    // Coincident points give the x axis, perpendicular or not.
    m.setPedantic(false);
    m.pushAll({0, 0});
    m.execute({op<SFVTL>(true)});
    EXPECT_EQ(m.freedomVector(), (Machine::Vector{16384, 0}));
}

TEST(MachineMeasuring, DualProjectionMeasuresTheOriginalOutline) {
    TestMachine m;
    // Point 1 moved from (0, 64) to (128, 64): the original line is vertical,
    // the current one slanted.
    m.glyphZone() = {at(0, 0), at(0, 64)};
    m.glyphZone()[1].x = 128;
    m.pushAll({1, 0});
    m.execute({op<SDPVTL>(false)});
    EXPECT_EQ(m.dualProjectionVector().y, 16384);
    // The projection vector runs along the current, slanted line.
    std::int32_t slanted = m.projectCurrent(1, 1);
    EXPECT_EQ(slanted, 143);
    m.pushAll({1});
    m.execute({op<GC>(true)});
    m.pushAll({1});
    m.execute({op<GC>(false)});
    m.pushAll({1, 0});
    m.execute({op<MD>(true)});
    // MD measures from the point on top of the stack to the one below it. With 1 under 0 the
    // distance was positive; the reversed pair turns the sign.
    m.pushAll({0, 1});
    m.execute({op<MD>(false)});
    EXPECT_EQ(m.stack(), (Stack{64, slanted, 64, -slanted}));
}

TEST(MachineMeasuring, SetCoordinateMovesTwilightOriginalsToo) {
    TestMachine m;
    m.glyphZone() = {{10, 0, 10, 0}};
    m.twilightZone() = {{0, 0, 0, 0}};
    m.execute({op<SVTCA>(true)});
    m.pushAll({0, 100});
    m.execute({op<SCFS>()});
    EXPECT_EQ(m.glyphZone()[0].x, 100);
    EXPECT_EQ(m.glyphZone()[0].originalX, 10);
    // The topmost 0 goes to SZP, which turns zp2 to the twilight zone; SCFS then takes 70 as the
    // coordinate and the last 0 as the point. The glyph point above kept its original of 10, while
    // here the original follows. zp2 stays on twilight, so the failing GC below names that zone.
    m.pushAll({0, 70, 0});
    m.execute({op<SZP>(2), op<SCFS>()});
    EXPECT_EQ(m.twilightZone()[0].x, 70);
    EXPECT_EQ(m.twilightZone()[0].originalX, 70);
    m.push(3);
    EXPECT_EQ(m.failure({op<GC>(false)}), "Invalid twilight zone point index 3");
}

TEST(MachineMeasuring, PixelsPerEmAlongTheProjectionVector) {
    TestMachine m;
    m.setPixelsPerEm(12, 20);
    m.execute({op<MPPEM>(), op<SVTCA>(false), op<MPPEM>()});
    EXPECT_EQ(m.stack(), (Stack{12, 20}));
    // Equal parts give a diagonal projection vector, for which neither size can be used alone: the
    // two are combined by their squares.
    m.pushAll({0x2D41, 0x2D41});
    m.execute({op<SPVFS>(), op<MPPEM>()}, Machine::CvtProgram);
    // sqrt((12² + 20²) / 2) = 16.49
    EXPECT_EQ(m.stack().back(), 16);
    EXPECT_EQ(m.outcome({op<MPPEM>()}, Machine::FontProgram), "Point size only known in cvt program and glyph program");
    m.setPixelsPerEm(1 << 17, 1);
    EXPECT_THROW(m.execute({op<MPPEM>()}), util::overflow_exception);
}

TEST(FixedPoint, RasteriserHelpersRoundHalfAwayFromZero) {
    using namespace fixedpoint;
    // 3 * 0.5 is 1.5 and goes to 2, and its negative to -2: the helpers round the size and put the
    // sign back.
    EXPECT_EQ(mulFix(3, 0x8000), 2);
    EXPECT_EQ(mulFix(-3, 0x8000), -2);
    EXPECT_EQ(mulFix(1000, 24576), 375);
    EXPECT_EQ(divFix(1, 3), 21845);
    EXPECT_EQ(divFix(-1, 2), -32768);
    // Division by zero saturates rather than fails, at 0x7FFFFFFF with the sign of the result; the
    // negative side stops at -0x7FFFFFFF, not at INT32_MIN.
    EXPECT_EQ(divFix(5, 0), 0x7FFFFFFF);
    EXPECT_EQ(mulDiv(-5, 1, 2), -3);
    EXPECT_EQ(mulDiv(5, -1, -2), 3);
    EXPECT_EQ(mulDiv(-7, 1, 0), -0x7FFFFFFF);
    EXPECT_EQ(mulDivTruncated(-5, 1, 2), -2);
    EXPECT_EQ(mulFix14(-0x2000, 1), -1);
    EXPECT_EQ(mulFix14(0x1FFF, 1), 0);
    EXPECT_EQ(dotFix14(-0x2000, 0x1000, 1, -1), -1) << "one rounding of the sum";
    // Each product is a quarter. Rounded one by one they would add up to 0; their sum is a half,
    // which rounds to 1.
    EXPECT_EQ(dotFix14(0x1000, 0x1000, 1, 1), 1);
    EXPECT_EQ(vectorLength(0x10000, 0x10000), 92682);
    EXPECT_EQ(vectorLength(-0x4000, 0), 0x4000);
}

TEST(FixedPoint, ConversionsRefuseWhatDoesNotFit) {
    using namespace fixedpoint;
    // The range is not symmetric: (1 << 25) * 64 is 2^31 and does not fit in 32 bits, while its
    // negative is exactly INT32_MIN.
    EXPECT_EQ(toF26Dot6((1 << 25) - 1), ((1 << 25) - 1) * 64);
    EXPECT_EQ(toF26Dot6(-(1 << 25)), INT32_MIN);
    EXPECT_THROW(toF26Dot6(1 << 25), util::overflow_exception);
    EXPECT_THROW(toF18Dot14(-(1 << 17) - 1), util::overflow_exception);
    EXPECT_THROW(toVectorInput(1 << 23), util::overflow_exception);
    EXPECT_EQ(realToF26Dot6(-0.5 / 64), -1);
    // 1.99993 * 16384 is 32766.9, which rounds to the largest 2.14 value; 2.0 would need 32768.
    EXPECT_EQ(realToF2Dot14(1.99993), 32767);
    EXPECT_THROW(realToF2Dot14(2.0), util::overflow_exception);
    EXPECT_THROW(realToF26Dot6(1e300), util::overflow_exception);
    EXPECT_THROW(mul64(INT64_MAX / 2 + 1, 2), util::overflow_exception);
    EXPECT_EQ(mul64(INT64_MIN / 2, 2), INT64_MIN);
    // The one quotient of two 64-bit numbers that overflows, as 2^63 is one above INT64_MAX.
    EXPECT_THROW(div64(INT64_MIN, -1), util::overflow_exception);
    // Halves go up here, not away from zero as in the helpers above: 0.5 gives 1, but -1.5 gives
    // -1.
    EXPECT_EQ(divideRounded(1, 2), 1);
    EXPECT_EQ(divideRounded(-3, 2), -1);
}

}  // namespace
