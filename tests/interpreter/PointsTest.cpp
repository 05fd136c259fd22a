// Moving, shifting, interpolating, touching and flipping points, and the
// delta exceptions.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpreter/TestMachine.h"
#include "util/OverflowException.h"

namespace {

using namespace interpreter_testing;
using Stack = std::vector<std::int32_t>;
using Point = Machine::Point;

// Two contours (points 0-2 and 3-4), then the four phantom points.
std::vector<Point> glyph() {
    // The third argument of at marks the last point of a contour, which divides points 0-2 from
    // 3-4. The four points after the last mark belong to no contour, so contour and zone shifts
    // can be seen to pass them by.
    return {at(0, 0), at(64, 0), at(64, 64, true), at(128, 0), at(192, 0, true),
            at(0, 0), at(500, 0), at(0, 0), at(0, 0)};
}

TEST(MachineMoves, MovePointAlongTheFreedomVector) {
    TestMachine m;
    m.glyphZone() = {at(70, 5)};
    m.execute({op<SVTCA>(true)});
    moveTo(m, 0, 128);
    EXPECT_EQ(m.glyphZone()[0].x, 128);
    EXPECT_EQ(m.glyphZone()[0].y, 5);
    EXPECT_TRUE(m.glyphZone()[0].touchedX);
    EXPECT_FALSE(m.glyphZone()[0].touchedY);

    m.pushAll({1, 1});
    m.execute({op<SFVFS>()});
    // The position is measured along x while the point moves on the diagonal, so 64 more in x
    // brings 64 more in y: 5 becomes 69.
    moveTo(m, 0, 192);
    EXPECT_EQ(m.glyphZone()[0].x, 192);
    EXPECT_EQ(m.glyphZone()[0].y, 69);
    EXPECT_TRUE(m.glyphZone()[0].touchedY);

    // Perpendicular vectors are reported; the move divides by 1.0.
    m.execute({op<SFVTCA>(false)});
    // The arguments are the zone, the point and the distance. The dot product is 0 here; with 1.0
    // in its place the full 16 goes into y, 69 to 85.
    m.moveBy(1, 0, 16);
    EXPECT_EQ(m.glyphZone()[0].y, 85);
    EXPECT_EQ(m.reports.back(), "Projection and freedom vectors may not be orthogonal while moving points");
    m.execute({op<SVTCA>(true)});
    // The distance is a 64-bit number, so a target outside the 32-bit coordinates reaches the
    // range check and throws instead of wrapping.
    EXPECT_THROW(m.moveBy(1, 0, std::int64_t{INT32_MIN} - 1000), util::overflow_exception);
}

// A freedom vector off the axis: each component is the distance times the
// component over the 2.14 dot product, divided once; a dot product below
// 1/16 counts as 1.0, so perpendicular vectors still move (forgiven).
TEST(MachineMoves, OffAxisFreedomVectorDividesOnceByTheDotProduct) {
    struct Case {
        std::int32_t fx, fy, px, py;  // stack values for SFVFS, SPVFS
        std::int64_t distance;
        std::int32_t dx, dy;
    };
    // In the fourth row the dot product is -11585. The limit of 1/16 concerns its size and not its
    // sign, so it is used as it is: 33 * -11585 / -11585 is 33 in x and the opposite in y.
    std::vector<Case> cases = {
        // fv (9830, 13107), pv x: dot 9830; 100 * 16384 / 9830 = 166.67.
        {3, 4, 1, 0, 100, 100, 133},
        // fv and pv (11585, 11585): dot (2 * 11585^2) >> 14 = 16383.
        {1, 1, 1, 1, 64, 45, 45},
        // fv y, pv (16383, 0): dot 0, below 0x400, taken as 1.0.
        {0, 1, 32767, 1, 50, 0, 50},
        {-1, 1, 1, 0, 33, 33, -33},
        // fv (16384, 16) with pv x: a dot product of exactly 1.0 and an x
        // of exactly 1.0 move along x alone.
        {1000, 1, 1, 0, 40, 40, 0},
    };
    for (auto& c : cases) {
        TestMachine m;
        m.setPedantic(false);
        m.glyphZone() = {at(1000, 1000)};
        // SPVFS runs first and pops the upper pair, so the projection vector is pushed last.
        m.pushAll({c.fx, c.fy, c.px, c.py});
        m.execute({op<SPVFS>(), op<SFVFS>()});
        m.moveBy(1, 0, c.distance);
        EXPECT_EQ(m.glyphZone()[0].x - 1000, c.dx) << c.fx << "," << c.fy << " on " << c.px << "," << c.py;
        EXPECT_EQ(m.glyphZone()[0].y - 1000, c.dy) << c.fx << "," << c.fy << " on " << c.px << "," << c.py;
    }
}

TEST(MachineMoves, DirectAbsoluteAndIndirectAbsolute) {
    TestMachine m;
    m.glyphZone() = {at(130, 0), at(200, 0), at(33, 0)};
    m.cvt[1] = 100;
    m.execute({op<SVTCA>(true), op<RTG>()});
    m.pushAll({2});
    // Without rounding MDAP moves nothing, but it still touches the point and sets rp0 and rp1.
    // IUP later takes a touched point as fixed.
    m.execute({op<MDAP>(false)});
    EXPECT_EQ(m.glyphZone()[2].x, 33);
    EXPECT_TRUE(m.glyphZone()[2].touchedX);
    EXPECT_EQ(m.referencePoint(0), 2);
    EXPECT_EQ(m.referencePoint(1), 2);
    m.pushAll({2});
    m.execute({op<MDAP>(true)});
    EXPECT_EQ(m.glyphZone()[2].x, 64);

    // Each MIAP pops a control value index and then a point, so point 1 comes first. It lies 100
    // from the control value, and point 0 lies 30 from it: on either side of the default cut-in of
    // 68 (17/16 pixel). 200 rounds to 192, and 100 to 128.
    m.pushAll({0, 1, 1, 1});
    m.execute({op<MIAP>(true), op<MIAP>(true)});
    EXPECT_EQ(m.glyphZone()[1].x, 192) << "far from the control value: its own position rounded";
    EXPECT_EQ(m.glyphZone()[0].x, 128) << "within the cut-in: the control value rounded";
    EXPECT_EQ(m.referencePoint(0), 0);

    m.twilightZone() = {at(0, 0)};
    // A twilight point has no outline position of its own, so MIAP writes the control value to its
    // original as well as its current coordinate. The first pop, 0, is the zone for SZP.
    m.pushAll({0, 1, 0});
    m.execute({op<SZP>(0), op<MIAP>(false)});
    EXPECT_EQ(m.twilightZone()[0].x, 100);
    EXPECT_EQ(m.twilightZone()[0].originalX, 100);
}

TEST(MachineMoves, DirectRelativeDistances) {
    struct Case {
        std::int32_t original;
        std::uint8_t flags;  // MDRP's low five bits
        std::int32_t expected;
    };
    // Single width 64 with cut-in 80, minimum distance 64, RTG.
    std::vector<Case> cases = {
        {-10, 0x00, -64}, {10, 0x00, 64}, {200, 0x00, 200}, {200, 0x04, 192},
        {20, 0x08, 64},   {-200, 0x0C, -192},
    };
    for (auto& c : cases) {
        TestMachine m;
        m.glyphZone() = {at(1000, 0), at(1000 + c.original, 0)};
        m.execute({op<SVTCA>(true), op<RTG>()});
        // With a width of 64 the row for 20 would come to 64 even if the minimum distance were
        // ignored; with 0 the minimum alone can give it.
        m.setSingleWidth(c.flags & 0x0C ? 0 : 64);
        m.setSingleWidthCutIn(80);
        // The reference moves after the originals are set, so the result tells two things apart:
        // the distance comes from the original outline and is laid off from the current position
        // of rp0.
        m.glyphZone()[0].x = 2000;
        m.push(1);
        m.execute({makeRef<MDRP>(true, c.flags & 0x08, c.flags & 0x04, 0)});
        EXPECT_EQ(m.glyphZone()[1].x, 2000 + c.expected) << c.original << " flags " << int(c.flags);
        // The first argument makes the moved point the new rp0; rp1 takes the rp0 that was used,
        // and rp2 the moved point.
        EXPECT_EQ(m.referencePoint(0), 1);
        EXPECT_EQ(m.referencePoint(1), 0);
        EXPECT_EQ(m.referencePoint(2), 1);
    }
    // Distance type 3 has no compensation, like the others.
    TestMachine m;
    m.glyphZone() = {at(0, 0), at(100, 0)};
    m.push(1);
    m.execute({makeRef<MDRP>(false, false, true, 3)});
    EXPECT_EQ(m.glyphZone()[1].x, 128);
}

// The original distance of two glyph-zone points is measured on their
// unscaled coordinates and scaled once; twilight points use their originals.
TEST(MachineMoves, DirectRelativeMeasuresTheUnscaledOutline) {
    TestMachine m;
    // 1000 font units apart at a scale of 0.3 (19661/65536): 299.99 -> 300,
    // where the scaled originals (0 and 299) would give 299.
    Point a = at(0, 0);
    Point b = at(299, 0);
    // The unscaled and the scaled coordinate are set apart here, so that the result reveals which
    // of them was measured.
    b.unscaledX = 1000;
    m.glyphZone() = {a, b};
    m.setUnscaledScale(19661, 19661);
    m.execute({op<SVTCA>(true)});
    m.push(1);
    m.execute({makeRef<MDRP>(false, false, false, 0)});
    EXPECT_EQ(m.glyphZone()[1].x, 300);
    m.twilightZone() = {at(0, 0)};
    // SZP(0) takes the upper 0 and turns zp0 alone to the twilight zone. rp0 is then twilight
    // point 0, while point 1 is still found in the glyph zone through zp1.
    m.pushAll({1, 0});
    m.execute({op<SZP>(0), makeRef<MDRP>(false, false, false, 0)});
    EXPECT_EQ(m.glyphZone()[1].x, 299) << "against a twilight reference the originals count";
}

TEST(MachineMoves, IndirectRelativeDistances) {
    struct Case {
        bool autoFlip;
        std::int32_t original, cvt;
        bool minimum, round;
        std::int32_t expected;
    };
    // Auto-flip gives the control value the sign of the original distance. The cut-in is compared
    // only when rounding is asked for: in the third row 100 turns to -100, 70 from the original
    // and beyond the default cut-in of 68, yet it is used. In the fifth row the gap of 200 does
    // count, so the original 300 is rounded to 320. In the sixth the control value 0 rounds to 0,
    // and the minimum distance lifts it to 64.
    std::vector<Case> cases = {
        {false, 30, -100, true, false, 64},
        {true, -30, -100, true, false, -100},
        {true, -30, 100, false, false, -100},
        {true, 90, 100, false, true, 128},
        {true, 300, 100, false, true, 320},
        {true, 20, 0, true, true, 64},
        // The minimum distance takes its side from the original distance,
        // with auto-flip off too.
        {false, -30, -100, true, false, -100},
        {false, -30, 20, true, false, -64},
    };
    for (auto& c : cases) {
        TestMachine m;
        m.glyphZone() = {at(1000, 0), at(1000 + c.original, 0)};
        m.cvt[3] = c.cvt;
        m.execute({op<SVTCA>(true), op<RTG>(), op<FLIPON>(c.autoFlip)});
        m.pushAll({1, 3});
        m.execute({makeRef<MIRP>(false, c.minimum, c.round, 0)});
        EXPECT_EQ(m.glyphZone()[1].x, 1000 + c.expected) << c.original << " " << c.cvt;
        // The first argument is false, so rp0 stays at the reference, while rp2 is set to the
        // moved point in either case.
        EXPECT_EQ(m.referencePoint(0), 0);
        EXPECT_EQ(m.referencePoint(2), 1);
    }
}

TEST(MachineMoves, TwilightPointsArePlacedFromRp0) {
    TestMachine m;
    m.glyphZone() = {at(100, 40)};
    m.twilightZone() = {at(0, 0), at(0, 0)};
    m.execute({op<SVTCA>(true)});
    // From the top: zone 0 for SZP(1), the distance 50, and point 1. The reference stays in the
    // glyph zone at (100, 40). The twilight point takes its place from there and moves 50 along x,
    // so both its current and its original position are (150, 40), whatever it held before.
    m.pushAll({1, 50, 0});
    m.execute({op<SZP>(1), makeRef<MSIRP>(true)});
    const Point& p = m.twilightZone()[1];
    EXPECT_EQ(p.x, 150);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.originalX, 150);
    EXPECT_EQ(p.originalY, 40);
    EXPECT_EQ(m.referencePoint(0), 1);
    m.cvt[2] = -70;
    // zp1 is still on the twilight zone from the step before, and SZP(0) now turns zp0 there too.
    // rp0 = 1 therefore names the twilight point at 150, and 150 - 70 is 80.
    m.pushAll({0, 2, 0});
    m.execute({op<SZP>(0), makeRef<MIRP>(false, false, false, 0)});
    EXPECT_EQ(m.twilightZone()[0].x, 80) << "from rp0, the twilight point 1 at 150";
    EXPECT_EQ(m.twilightZone()[0].originalX, 80);
}

TEST(MachineMoves, AlignInterpolateAndIntersect) {
    TestMachine m;
    m.glyphZone() = {at(0, 0), at(100, 0), at(50, 0), at(30, 0), at(0, 0)};
    m.execute({op<SVTCA>(true)});
    // The distance between the two references grows from 100 to 200, so IP doubles the original
    // offsets from rp1: 50 becomes 100 and 30 becomes 60. The loop count covers both points and
    // falls back to 1.
    m.glyphZone()[1].x = 200;
    m.setReferencePoint(1, 0);
    m.setReferencePoint(2, 1);
    m.pushAll({2, 3});
    m.setLoop(2);
    m.execute({op<IP>()});
    EXPECT_EQ(m.glyphZone()[2].x, 100);
    EXPECT_EQ(m.glyphZone()[3].x, 60);
    EXPECT_EQ(m.loop(), 1);

    m.glyphZone()[4] = at(0, 0);
    // Point 4 now shares the original position 0 with rp1 but has moved to 30. A ratio would
    // divide by an original distance of 0, so IP has to take another path.
    m.glyphZone()[4].x = 30;
    m.setReferencePoint(2, 4);
    m.push(2);
    m.execute({op<IP>()});
    EXPECT_EQ(m.glyphZone()[2].x, 50) << "rp1 and rp2 share an original position: the original offset from rp1";

    m.setReferencePoint(0, 1);
    m.pushAll({3, 2});
    m.setLoop(2);
    m.execute({op<ALIGNRP>()});
    EXPECT_EQ(m.glyphZone()[2].x, 200);
    EXPECT_EQ(m.glyphZone()[3].x, 200);

    // Both points go to the middle of their positions along the projection vector: (0 + 30) / 2 is
    // 15.
    m.pushAll({0, 4});
    m.execute({op<ALIGNPTS>()});
    EXPECT_EQ(m.glyphZone()[0].x, 15);
    EXPECT_EQ(m.glyphZone()[4].x, 15);

    // Lines y = x through (0,0),(64,64) and y = 128 - x through (0,128),(128,0).
    m.glyphZone() = {at(0, 0), at(64, 64), at(0, 128), at(128, 0), at(7, 7)};
    // The point to be moved lies deepest, under the two ends of the first line and the two ends of
    // the second.
    m.pushAll({4, 0, 1, 2, 3});
    m.execute({op<ISECT>()});
    EXPECT_EQ(m.glyphZone()[4].x, 64);
    EXPECT_EQ(m.glyphZone()[4].y, 64);
    // ISECT sets both coordinates and touches both axes, although the freedom vector is still x.
    EXPECT_TRUE(m.glyphZone()[4].touchedX && m.glyphZone()[4].touchedY);
    // Both lines now rise at 45 degrees, 64 apart in y, and never meet.
    m.glyphZone()[2] = at(0, 64);
    m.glyphZone()[3] = at(64, 128);
    m.pushAll({4, 0, 1, 2, 3});
    m.execute({op<ISECT>()});
    EXPECT_EQ(m.glyphZone()[4].x, 32) << "parallel lines: the mean of the ends";
    EXPECT_EQ(m.glyphZone()[4].y, 64);
    // Lines less than about 3 degrees apart (tan below 1/19) count as
    // parallel: (0,0)-(640,0) and (0,10)-(640,40) give the mean, truncated.
    m.glyphZone() = {at(0, 0), at(640, 0), at(0, 10), at(640, 41), at(7, 7)};
    m.pushAll({4, 0, 1, 2, 3});
    m.execute({op<ISECT>()});
    EXPECT_EQ(m.glyphZone()[4].x, 320);
    // The second line rises 31 over 640, a slope of 0.048 and below 1/19. The four ends have a y
    // sum of 51, and 51 / 4 is 12.75, cut to 12.
    EXPECT_EQ(m.glyphZone()[4].y, 12);
}

TEST(MachineMoves, LoopStopsAtTheFailingPointAndKeepsTheCounter) {
    TestMachine m;
    m.glyphZone() = {at(0, 0), at(0, 0)};
    m.execute({op<SVTCA>(true)});
    // Three points under the distance, so that the stack holds what the loop
    // pops; the second point is the one that fails.
    m.pushAll({0, 9, 1, 0});
    m.setLoop(3);
    EXPECT_EQ(m.failure({op<SHPIX>()}), "Invalid contour point index 9");
    EXPECT_EQ(m.glyphZone()[1].x, 0);
    m.glyphZone() = {at(0, 0), at(0, 0)};
    // SHPIX pops the amount 64 first, then points 1, 9 and 0. Point 1 has moved by the time 9
    // fails, and that move is not undone. The count returns to 1 only when a loop is completed, so
    // it is still 3.
    m.pushAll({0, 9, 1, 64});
    m.setLoop(3);
    EXPECT_EQ(m.failure({op<SHPIX>()}), "Invalid contour point index 9");
    EXPECT_EQ(m.glyphZone()[1].x, 64);
    EXPECT_EQ(m.loop(), 3);
}

TEST(MachineShifts, PointsContoursAndZonesFollowTheReference) {
    TestMachine m;
    m.glyphZone() = glyph();
    m.twilightZone() = {at(0, 0), at(10, 10)};
    m.execute({op<SVTCA>(true)});
    m.glyphZone()[0].x = 16;  // rp2 = rp1 = 0 moved by 16
    m.pushAll({4, 3});
    m.setLoop(2);
    m.execute({makeRef<SHP>(false)});
    EXPECT_EQ(m.glyphZone()[3].x, 144);
    EXPECT_EQ(m.glyphZone()[4].x, 208);
    EXPECT_TRUE(m.glyphZone()[4].touchedX);

    // SHC pops contour 0, which holds the reference itself. Shifting that point as well would
    // count its move of 16 twice, so points 1 and 2 follow and point 0 is left out.
    m.push(0);
    m.execute({makeRef<SHC>(true)});
    EXPECT_EQ(m.glyphZone()[0].x, 16) << "the reference stays";
    EXPECT_EQ(m.glyphZone()[1].x, 80);
    EXPECT_EQ(m.glyphZone()[2].x, 80);
    EXPECT_EQ(m.glyphZone()[3].x, 144);

    // SHZ checks the zone it pops but shifts zone zp2, here the glyph zone,
    // without touching.
    m.glyphZone()[3].touchedX = false;
    m.push(0);
    m.execute({makeRef<SHZ>(false)});
    EXPECT_EQ(m.twilightZone()[1].x, 10);
    EXPECT_EQ(m.glyphZone()[0].x, 16) << "the reference stays";
    EXPECT_EQ(m.glyphZone()[1].x, 96);
    EXPECT_EQ(m.glyphZone()[3].x, 160);
    EXPECT_FALSE(m.glyphZone()[3].touchedX);
    EXPECT_EQ(m.glyphZone()[5].x, 0) << "phantom points stay";
    m.pushAll({0, 0});
    m.execute({op<SZP>(2), makeRef<SHZ>(false)});
    // The reference is point 0 of the glyph zone. Twilight point 0 has the same number but is
    // another point, so it is shifted like the rest of its zone.
    EXPECT_EQ(m.twilightZone()[0].x, 16);
    EXPECT_EQ(m.twilightZone()[1].x, 26);
    EXPECT_EQ(m.glyphZone()[1].x, 96);

    // The upper 1 turns zp2 back to the glyph zone, whose contours are 0 and 1, so 2 is the first
    // index out of range.
    m.pushAll({2, 1});
    EXPECT_EQ(m.failure({op<SZP>(2), makeRef<SHC>(false)}), "Illegal contour index 2");
    // Reported, and in the twilight zone contour 0 is all of it.
    m.pushAll({0, 0});
    EXPECT_EQ(m.outcome({op<SZP>(2), makeRef<SHC>(false)}), "Contour shifting can only be done in zone 1");
    // The report does not stop the shift: 26 from the step before, plus 16.
    EXPECT_EQ(m.twilightZone()[1].x, 42);
    m.pushAll({1, 1});
    EXPECT_EQ(m.outcome({op<SZP>(2), makeRef<SHZ>(false)}, Machine::CvtProgram),
              "Contour points are valid in the glyph program only");
    m.push(2);
    EXPECT_EQ(m.failure({makeRef<SHZ>(false)}), "Invalid zone index 2");
}

TEST(MachineInterpolation, UntouchedPointsFollowTheirTouchedNeighbours) {
    TestMachine m;
    // One contour along x: 0, 100 touched; 50 between, 150 beyond, -20 below.
    m.glyphZone() = {at(0, 0), at(50, 0), at(100, 0), at(150, 0), at(-20, 0, true), at(7, 7)};
    // Between the touched points the stretch from 0-100 to 10-140 is applied in proportion: 10 +
    // 50 * 130 / 100 is 75. Outside them a point takes the shift of the nearer end: 150 goes with
    // +40 to 190, and -20 with +10 to -10.
    m.execute({op<SVTCA>(true)});
    moveTo(m, 0, 10);
    moveTo(m, 2, 140);
    m.glyphZone()[5].x = 9;
    m.execute({makeRef<IUP>(true)});
    EXPECT_EQ(m.glyphZone()[1].x, 75);
    EXPECT_EQ(m.glyphZone()[3].x, 190);
    EXPECT_EQ(m.glyphZone()[4].x, -10);
    // Interpolated points are left untouched.
    EXPECT_FALSE(m.glyphZone()[1].touchedX);
    EXPECT_EQ(m.glyphZone()[5].x, 9) << "points outside every contour stay";

    TestMachine single;
    single.glyphZone() = {at(0, 0), at(50, 50, true)};
    single.execute({op<SVTCA>(false)});
    // Point 1 moves by 20 in y, and with no second touched point there is nothing to interpolate
    // between. IUP for y leaves the x coordinates alone.
    moveTo(single, 1, 70);
    single.execute({makeRef<IUP>(false)});
    EXPECT_EQ(single.glyphZone()[0].y, 20) << "one touched point shifts the whole contour";
    EXPECT_EQ(single.glyphZone()[0].x, 0);

    EXPECT_EQ(single.outcome({makeRef<IUP>(true)}, Machine::CvtProgram),
              "Points can only be interpolated within the glyph program");
    single.push(0);
    EXPECT_EQ(single.outcome({op<SZP>(2), makeRef<IUP>(true)}), "IUP instruction only works with zone 1");
}

TEST(MachineTouch, UntouchAndFlip) {
    TestMachine m;
    m.glyphZone() = glyph();
    m.glyphZone()[1].onCurve = false;
    m.execute({op<SVTCA>(true)});
    moveTo(m, 1, 0);
    // Set by hand so that both flags are up. UTP clears the flags of the axes the freedom vector
    // runs along, here x, and must leave y.
    m.glyphZone()[1].touchedY = true;
    m.push(1);
    m.execute({op<UTP>()});
    EXPECT_FALSE(m.glyphZone()[1].touchedX);
    EXPECT_TRUE(m.glyphZone()[1].touchedY);

    m.pushAll({1, 0});
    m.setLoop(2);
    m.execute({op<FLIPPT>()});
    EXPECT_FALSE(m.glyphZone()[0].onCurve);
    EXPECT_TRUE(m.glyphZone()[1].onCurve);

    // FLIPRGOFF takes the high end from the top and the low end below it, both included, so 5, 5
    // changes exactly one point.
    m.pushAll({5, 5});
    m.execute({op<FLIPRGOFF>()});
    EXPECT_FALSE(m.glyphZone()[5].onCurve);
    EXPECT_TRUE(m.glyphZone()[4].onCurve);
    m.pushAll({0, 2});
    m.execute({op<FLIPRGON>()});
    EXPECT_TRUE(m.glyphZone()[0].onCurve);
    m.pushAll({5, 3});
    EXPECT_EQ(m.outcome({op<FLIPRGON>()}), "Range defined in the wrong direction (high<low)");
    // The glyph has nine points, 0 to 8, so the low end is the last one allowed and the high end
    // the first one that is not.
    m.pushAll({8, 9});
    EXPECT_EQ(m.failure({op<FLIPRGON>()}), "Point index 9 too high when flipping on curve state");
    m.push(9);
    EXPECT_EQ(m.failure({op<FLIPPT>()}), "Point index 9 too high when looking at on curve state");

    struct Case {
        std::vector<Ref<Instruction>> program;
        Machine::ProgramKind kind;
        std::string message;
    };
    // On a stack of 1, 1, 0: zone 0 for SZP, point 0, or the range 1 to 1.
    std::vector<Case> cases = {
        {{op<UTP>()}, Machine::CvtProgram, "Points may only be untouched in the glyph program"},
        {{op<FLIPPT>()}, Machine::CvtProgram, "Querying the on curve state of points is possible only in the glyph program"},
        {{op<POP>(), op<FLIPRGON>()}, Machine::FontProgram,
         "Flipping the on curve state of points is possible only in the glyph program"},
        {{op<SZP>(0), op<UTP>()}, Machine::GlyphProgram, "Untouching points is only possible in zone 1"},
        {{op<SZP>(0), op<FLIPPT>()}, Machine::GlyphProgram, "Points to be flipped may only be in zone 1"},
    };
    // Reported; the instruction goes on as the rasteriser does.
    for (auto& c : cases) {
        TestMachine t;
        t.glyphZone() = glyph();
        // After SZP(0) has popped its 0, the next index is 1. Two twilight points make that index
        // valid, so the zone is the one fault to be reported.
        t.twilightZone() = {at(0, 0), at(0, 0)};
        t.pushAll({1, 1, 0});
        EXPECT_EQ(t.outcome(c.program, c.kind), c.message);
    }
}

TEST(MachineDeltas, ExceptionsApplyAtTheirSize) {
    struct Case {
        std::int32_t argument, shift, expected;
    };
    // Delta base 9, 12 pixels per em.
    std::vector<Case> cases = {{0x37, 0, -64}, {0x38, 0, 64}, {0x38, 1, 32}, {0x30, 3, -64}, {0x3F, 3, 64}, {0x48, 0, 0}};
    for (auto& c : cases) {
        TestMachine m;
        m.glyphZone() = {at(0, 0), at(0, 0)};
        m.execute({op<SVTCA>(true)});
        m.setDeltaBase(9);
        m.setDeltaShift(c.shift);
        m.pushAll({c.argument, 1, 1});
        m.execute({makeRef<DELTAP>(1)});
        EXPECT_EQ(m.glyphZone()[1].x, c.expected) << c.argument << " " << c.shift;
        // An exception for another size must leave the point untouched, or IUP would treat it as
        // fixed.
        EXPECT_EQ(m.glyphZone()[1].touchedX, c.expected != 0);
    }
    TestMachine m;
    m.glyphZone() = {at(0, 0)};
    m.setDeltaBase(9);
    m.setDeltaShift(0);
    m.setPixelsPerEm(28, 28);
    m.cvt[2] = 100;
    // From the top: two pairs, then control value 2 with 0x37, then control value 0 with 0x38.
    // DELTAC2 starts 16 sizes above the base, so both mean 9 + 16 + 3 = 28, and control value 2
    // falls by one step from 100 to 36. The 0 is an index into the control values, so glyph point
    // 0 stays where it is.
    m.pushAll({0x38, 0, 0x37, 2, 2});
    m.execute({makeRef<DELTAC>(2)});
    EXPECT_EQ(m.cvt[2], 36);
    EXPECT_EQ(m.glyphZone()[0].x, 0);
    // One count, point and argument for each of the three instructions, which read the same 0x38
    // as sizes 12, 28 and 44. Those that do not apply must still pop their pair, as the empty
    // stack confirms.
    m.pushAll({0x38, 0, 1, 0x38, 0, 1, 0x38, 0, 1});
    m.execute({makeRef<DELTAP>(1), makeRef<DELTAP>(2), makeRef<DELTAP>(3)});
    EXPECT_EQ(m.glyphZone()[0].x, 64) << "only DELTAP2, for sizes 25 to 40, applies at 28";
    EXPECT_TRUE(m.stack().empty());
    // With a count of 0 there is no exception to apply, and the kind of program is reported all
    // the same.
    m.push(0);
    EXPECT_EQ(m.outcome({makeRef<DELTAP>(1)}, Machine::FontProgram),
              "Point size only known in cvt program and glyph program");
}

}  // namespace
