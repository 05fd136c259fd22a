// The monochrome rasteriser on outlines whose pixels are known: centres on
// the outline count as inside wherever the edge runs, windings add up, and
// a glyph too large for one pass still renders whole. FreeType agrees with
// every picture here; freetype/FreeTypeComparisonTest.cpp holds the real
// font to that.

#include "preview/Rasteriser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using preview::Bitmap;
using preview::PixelBox;
using preview::RasterPoint;
using preview::RasterPrecision;
using preview::Rasteriser;

using Contours = std::vector<std::vector<RasterPoint>>;

// The lit pixels of the box as rows of '#' and '.', the top row first.
std::string picture(const Contours& contours, const PixelBox& box, RasterPrecision precision = RasterPrecision::Fine) {
    std::vector<RasterPoint> points;
    std::vector<std::uint16_t> ends;
    for (const auto& contour : contours) {
        points.insert(points.end(), contour.begin(), contour.end());
        ends.push_back(static_cast<std::uint16_t>(points.size() - 1));
    }
    Rasteriser rasteriser;
    Bitmap bitmap;
    rasteriser.render(points, ends, precision, box, bitmap);
    std::string rows;
    for (std::int32_t r = box.bottom + box.rows - 1; r >= box.bottom; --r) {
        for (std::int32_t c = box.left; c < box.left + box.width; ++c) rows += bitmap.isLit(c, r) ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

// Clockwise, as TrueType draws ink; all in 26.6.
std::vector<RasterPoint> square(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top) {
    return {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
}

std::vector<RasterPoint> reversed(std::vector<RasterPoint> contour) { return {contour.rbegin(), contour.rend()}; }

const PixelBox sixBySix{0, 0, 6, 6};

}  // namespace

TEST(Rasteriser, CentresOnTheOutlineAreInside) {
    // Edges exactly on the centres 0.5 and 2.5: three pixels each way,
    // whichever way the contour runs.
    const std::string threeByThree = "......\n......\n......\n###...\n###...\n###...\n";
    EXPECT_EQ(picture({square(32, 32, 160, 160)}, sixBySix), threeByThree);
    EXPECT_EQ(picture({reversed(square(32, 32, 160, 160))}, sixBySix), threeByThree);
    // Edges a quarter pixel outside the same centres: the same pixels.
    EXPECT_EQ(picture({square(16, 16, 176, 176)}, sixBySix), threeByThree);
    // A quarter pixel inside: only the middle one.
    EXPECT_EQ(picture({square(48, 48, 144, 144)}, sixBySix), "......\n......\n......\n......\n.#....\n......\n");
}

TEST(Rasteriser, EdgesAlongARowWithInkOnBothSidesAreInside) {
    // A counter and a notch whose bottom and top edges run along rows of
    // centres: the pixels on those edges are lit, as they are on the edges
    // of the ink itself.
    const auto outer = square(0, 0, 384, 384);
    EXPECT_EQ(picture({outer, reversed(square(64, 96, 320, 224))}, sixBySix),
              "######\n######\n######\n#....#\n######\n######\n");
    EXPECT_EQ(picture({{{0, 0}, {0, 384}, {128, 384}, {128, 96}, {256, 96}, {256, 384}, {384, 384}, {384, 0}}},
                      sixBySix),
              "##..##\n##..##\n##..##\n##..##\n######\n######\n");
}

TEST(Rasteriser, WindingsAddUpAndCancel) {
    const auto low = square(16, 16, 176, 176);
    const auto high = square(112, 112, 304, 304);
    const std::string both = "......\n..###.\n..###.\n#####.\n###...\n###...\n";
    // Overlapping ink is one shape, whichever contour comes first.
    EXPECT_EQ(picture({low, high}, sixBySix), both);
    EXPECT_EQ(picture({high, low}, sixBySix), both);
    // The same contour twice, once each way, leaves nothing.
    EXPECT_EQ(picture({low, reversed(low)}, sixBySix), std::string(6, '.') + "\n" + std::string(6, '.') + "\n" +
                                                              std::string(6, '.') + "\n" + std::string(6, '.') + "\n" +
                                                              std::string(6, '.') + "\n" + std::string(6, '.') + "\n");
}

TEST(Rasteriser, CurvesThroughImpliedPointsInBothPrecisions) {
    // Four off-curve points around (3.5, 3.5) px: a round shape reaching
    // 1.5 px out along the axes, through the implied points between them.
    const std::vector<RasterPoint> round = {{224, 352, false}, {352, 224, false}, {224, 96, false}, {96, 224, false}};
    const std::string ring = "......\n..###.\n..###.\n..###.\n......\n......\n";
    EXPECT_EQ(picture({round}, sixBySix), ring);
    EXPECT_EQ(picture({round}, sixBySix, RasterPrecision::Coarse), ring);
}

TEST(Rasteriser, GlyphTooLargeForOnePassRendersInBands) {
    // 400 separate squares, one per pixel of a 20 by 20 chequer: far more
    // profiles than fit at once, so the rows are split into bands.
    Contours contours;
    std::string expected;
    for (int row = 19; row >= 0; --row) {
        for (int column = 0; column < 20; ++column) {
            const bool lit = (row + column) % 2 == 0;
            expected += lit ? '#' : '.';
            if (lit) contours.push_back(square(column * 64 + 16, row * 64 + 16, column * 64 + 48, row * 64 + 48));
        }
        expected += '\n';
    }
    EXPECT_EQ(picture(contours, {0, 0, 20, 20}), expected);
}

TEST(Rasteriser, PixelsOutsideTheBoxAreNotDrawnAndBadContoursDrawNothing) {
    EXPECT_EQ(picture({square(-128, -128, 512, 512)}, {1, 1, 2, 2}), "##\n##\n");
    Rasteriser rasteriser;
    Bitmap bitmap;
    const std::vector<RasterPoint> points = square(0, 0, 128, 128);
    const std::vector<std::vector<std::uint16_t>> badEnds = {{}, {2}, {4}, {1, 1, 3}};
    for (const auto& ends : badEnds) {
        rasteriser.render(points, ends, RasterPrecision::Fine, {0, 0, 2, 2}, bitmap);
        EXPECT_EQ(bitmap.litCount(), 0u);
        EXPECT_EQ(bitmap.box(), (PixelBox{0, 0, 2, 2}));
    }
}

TEST(Rasteriser, GlyphBoxHoldsTheCentresWithinTheControlBox) {
    struct Case {
        std::vector<RasterPoint> points;
        PixelBox box;
    } cases[] = {
        // Centres on the box's edges count: 0.5 to 2.5 covers three.
        {square(32, 32, 160, 160), {0, 0, 3, 3}},
        // Just inside those edges they do not.
        {square(33, 33, 159, 159), {1, 1, 1, 1}},
        // No centre at all: one pixel, on the side the rounding lost more.
        {square(70, 70, 80, 80), {1, 1, 1, 1}},
        {square(40, 40, 50, 50), {0, 0, 1, 1}},
        // Off-curve points count; below the origin, centres on the edges
        // count the same way.
        {{{-160, -96, false}, {-32, 32}}, {-3, -2, 3, 3}},
        {{}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Rasteriser::glyphBox(c.points), c.box);
    EXPECT_EQ(Rasteriser::precisionFor(23), RasterPrecision::Fine);
    EXPECT_EQ(Rasteriser::precisionFor(24), RasterPrecision::Coarse);
}
