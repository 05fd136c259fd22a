/*
 * Checks how outlines turn into curve pieces and bounding boxes, how points are numbered across
 * contours and how a shared outline is copied before a change. The helpers build points, outlines
 * and segment lists from literals, so a test states its input as coordinates and compares exact
 * integers. The box and the walk are two paths over the same contours: they are first tested apart
 * with hand-worked numbers, and at the end against each other on generated outlines.
 */
#include "OpenType/Outline.h"

#include "OpenType/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using OpenType::BoundingBox;
using OpenType::Contour;
using OpenType::Outline;
using OpenType::Point;
using OpenType::Segment;
using OpenType::SegmentWalk;

namespace {

Point on(int x, int y) { return Point{std::int16_t(x), std::int16_t(y), true}; }
Point off(int x, int y) { return Point{std::int16_t(x), std::int16_t(y), false}; }

Ref<Outline> outlineOf(std::vector<std::vector<Point>> contours) {
    Ref<Outline> outline = makeRef<Outline>();
    for (auto& points : contours) outline->contours().push_back(Contour{points});
    return outline;
}

std::vector<Segment> walk(const std::vector<Point>& points) {
    Contour contour{points};
    SegmentWalk walker(contour);
    std::vector<Segment> segments;
    Segment segment;
    while (walker.next(segment)) {
        segments.push_back(segment);
        // The loop gives up at points.size() + 2 segments, so a walker that does not end yields a
        // wrong count instead of hanging the test.
        if (segments.size() > points.size() + 1) break;  // a runaway walk fails below
    }
    return segments;
}

}  // namespace

TEST(OutlineBox, OfContourShapes) {
    // A curve's extreme follows from its three points. In the two bulges the first curve has y
    // values 0, 100, 0 and peaks halfway at 50; the closing curve mirrors it to -50. In the
    // asymmetric case y is 0, 100, -50, so at t = 0.4 it is 2 * 0.4 * 0.6 * 100 - 0.16 * 50 = 48 -
    // 8 = 40.
    struct Case {
        const char* what;
        std::vector<Point> points;
        BoundingBox box;
    } cases[] = {
        {"single on-curve point", {on(10, 20)}, {10, 20, 10, 20}},
        {"single off-curve point", {off(10, 20)}, {10, 20, 10, 20}},
        {"curve bulging up to half its control point", {on(0, 0), off(50, 100), on(100, 0)}, {0, 0, 100, 50}},
        {"two bulges", {on(0, 0), off(100, 100), on(200, 0), off(100, -100)}, {0, -50, 200, 50}},
        {"four off-curve points", {off(0, 0), off(100, 0), off(100, 100), off(0, 100)}, {0, 0, 100, 100}},
        {"straight lines only", {on(-5, 3), on(7, -9), on(2, 40)}, {-5, -9, 7, 40}},
        // The extreme is at t = 0.4 here, not at the middle, and reaches 40.
        {"asymmetric curve", {on(0, 0), off(0, 100), on(0, -50)}, {0, -50, 0, 40}},
        // Control point level with an end: the extreme is that end, no bulge.
        {"control level with the start", {on(0, 0), off(50, 0), on(100, 100)}, {0, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        auto box = outlineOf({c.points})->box();
        ASSERT_TRUE(box.has_value()) << c.what;
        EXPECT_EQ(*box, c.box) << c.what;
    }
}

TEST(OutlineBox, UnitesContoursAndIsAbsentWithoutPoints) {
    EXPECT_FALSE(outlineOf({})->box().has_value());
    auto box = outlineOf({{on(0, 0), on(10, 10)}, {on(-20, 5), off(-30, 50), on(-40, 5)}})->box();
    ASSERT_TRUE(box.has_value());
    // The second contour peaks at (5 + 2 * 50 + 5) / 4 = 27.5 and the box holds 27, with the
    // fraction cut off.
    EXPECT_EQ(*box, (BoundingBox{-40, 0, 10, 27}));
}

TEST(SegmentWalk, FourOffCurvePointsGiveCurvesBetweenImpliedPoints) {
    auto segments = walk({off(0, 0), off(100, 0), off(100, 100), off(0, 100)});
    ASSERT_EQ(segments.size(), 4u);
    // With no on-curve point to start from, the walk begins between the last and the first
    // control: (0, 100) and (0, 0) give (0, 50).
    const Point implied[] = {on(0, 50), on(50, 0), on(100, 50), on(50, 100)};
    const Point controls[] = {off(0, 0), off(100, 0), off(100, 100), off(0, 100)};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(segments[i].kind, Segment::Kind::Curve);
        EXPECT_EQ(segments[i].p0, implied[i]) << i;
        EXPECT_EQ(segments[i].p1, controls[i]) << i;
        // The remainder makes the fourth curve end at implied[0], where the first one began, so
        // the contour is closed.
        EXPECT_EQ(segments[i].p2, implied[(i + 1) % 4]) << i;
    }
}

TEST(SegmentWalk, FirstOffLastOnStartsAtSecondPointAndCoversAllOnce) {
    // Point 0 is the control of the curve starting at the last point.
    auto segments = walk({off(50, 100), on(100, 0), on(0, 0)});
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].kind, Segment::Kind::Line);
    EXPECT_EQ(segments[0].p0, on(100, 0));
    EXPECT_EQ(segments[0].p1, on(0, 0));
    EXPECT_EQ(segments[1].kind, Segment::Kind::Curve);
    EXPECT_EQ(segments[1].p0, on(0, 0));
    EXPECT_EQ(segments[1].p1, off(50, 100));
    EXPECT_EQ(segments[1].p2, on(100, 0));
    EXPECT_EQ(*outlineOf({{off(50, 100), on(100, 0), on(0, 0)}})->box(), (BoundingBox{0, 0, 100, 50}));
}

TEST(SegmentWalk, MixedRunsVisitEveryPieceOnce) {
    // on, off, off, on, off: curves p0-q1-m, m-q2-p3, p3-q4-p0.
    auto segments = walk({on(0, 0), off(10, 10), off(20, 10), on(30, 0), off(15, -10)});
    ASSERT_EQ(segments.size(), 3u);
    // This is the midpoint of (10, 10) and (20, 10), which ends one curve and starts the next.
    EXPECT_EQ(segments[0].p2, on(15, 10));
    EXPECT_EQ(segments[1].p0, on(15, 10));
    EXPECT_EQ(segments[1].p2, on(30, 0));
    EXPECT_EQ(segments[2].p1, off(15, -10));
    EXPECT_EQ(segments[2].p2, on(0, 0));
}

TEST(Midpoint, WrapsIn16BitsAndTruncatesTowardZero) {
    // The sums are 3 and -3. Halved toward zero they give 1 and -1, while rounding down would give
    // -2 for y.
    EXPECT_EQ(OpenType::midpoint(on(1, -1), on(2, -2)), on(1, -1));
    EXPECT_EQ(OpenType::midpoint(on(-3, 3), on(0, 0)), on(-1, 1));
    // 30000 + 30000 wraps to -5536.
    EXPECT_EQ(OpenType::midpoint(on(30000, 0), on(30000, 0)).x, -2768);
}

TEST(Outline, PointsAreNumberedAcrossContours) {
    auto outline = outlineOf({{on(1, 1), on(2, 2)}, {on(3, 3)}, {on(4, 4), off(5, 5)}});
    EXPECT_EQ(outline->pointCount(), 5u);
    EXPECT_EQ(outline->point(2), on(3, 3));
    EXPECT_EQ(outline->point(4), off(5, 5));
    try {
        outline->point(5);
        FAIL() << "no exception";
    } catch (const OpenType::Exception& e) {
        EXPECT_EQ(e.text(), util::String(": Invalid contour point index."));
    }
}

TEST(Outline, ModifyingASharedOutlineLeavesOtherHoldersUnchanged) {
    Ref<Outline> original = outlineOf({{on(1, 1), on(2, 2)}});
    Ref<Outline> mine = original;
    // Two references hold the outline here, so mine gets a copy of its own before the point is
    // handed out, and original keeps x = 2.
    OpenType::modifiablePoint(mine, 1).x = 99;
    EXPECT_EQ(original->point(1), on(2, 2));
    EXPECT_EQ(mine->point(1), on(99, 2));
    EXPECT_NE(original.get(), mine.get());

    // An unshared outline is changed in place.
    Outline* before = mine.get();
    OpenType::modifiablePoint(mine, 0).y = 7;
    EXPECT_EQ(mine.get(), before);
}

TEST(Outline, AppendCopiesContours) {
    auto a = outlineOf({{on(1, 1)}});
    auto b = outlineOf({{on(2, 2)}, {on(3, 3)}});
    a->append(*b);
    // Changing b after the append tells a copy from a shared contour: shared points would make a's
    // point 1 read (50, 2).
    b->point(0).x = 50;
    EXPECT_EQ(a->contours().size(), 3u);
    EXPECT_EQ(a->point(1), on(2, 2));
}

TEST(OutlineBox, AgreesWithWalkingEveryPiece) {
    // The box is taken from the on-curve points wherever that is exact;
    // this holds it against the walk over every piece, for outlines whose
    // curves reach out or stay in, near the ends of the 16-bit range too.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        // The fixed seed and the 32-bit wrap make each run test the same outlines. The low eight
        // bits are dropped because they repeat after short periods in a generator of this kind.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (int round = 0; round < 2000; ++round) {
        // The rounds take turns between the full range of -32768 to 32767, small values of -200 to
        // 199, and -20000 to 19999.
        const int spread = round % 3 == 0 ? 65536 : round % 3 == 1 ? 400 : 40000;
        std::vector<std::vector<Point>> contours(1 + next(3));
        for (auto& points : contours) {
            const std::uint32_t n = 1 + next(7);
            for (std::uint32_t i = 0; i < n; ++i)
                points.push_back(Point{std::int16_t(int(next(std::uint32_t(spread))) - spread / 2),
                                       std::int16_t(int(next(std::uint32_t(spread))) - spread / 2), next(3) != 0});
        }
        // The bounds start inverted, so the first piece replaces all four of them.
        BoundingBox expected{32767, 32767, -32768, -32768};
        for (const auto& points : contours) {
            Contour contour{points};
            SegmentWalk walker(contour);
            Segment segment;
            while (walker.next(segment)) {
                const BoundingBox piece = segment.box();
                expected = {std::min(expected.xMin, piece.xMin), std::min(expected.yMin, piece.yMin),
                            std::max(expected.xMax, piece.xMax), std::max(expected.yMax, piece.yMax)};
            }
        }
        ASSERT_EQ(outlineOf(contours)->box(), std::optional<BoundingBox>(expected)) << "round " << round;
    }
}
