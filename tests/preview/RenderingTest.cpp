// The renderings of an outline: a stem thinner than a pixel that misses
// every pixel centre, which only drop-out control lights in mono, and
// which the anti-aliased renderings cover in part; and outlines the
// renderer refuses. That the pixels are FreeType's for whole fonts is the
// comparison under tests/preview/freetype.

#include "preview/Rendering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using preview::GlyphBitmap;
using preview::RasterPoint;
using preview::RenderMode;
using preview::ScanConversion;

// From 0.6 to 0.9 px wide and 3 px high: no pixel centre inside.
const std::vector<RasterPoint> thinStem = {{38, 0}, {38, 192}, {58, 192}, {58, 0}};
const std::vector<std::uint16_t> oneContour = {3};

ScanConversion hintedWith(bool dropoutControl, std::int32_t scanType) {
    ScanConversion scan;
    scan.hinted = true;
    scan.dropoutControl = dropoutControl;
    scan.scanType = scanType;
    scan.highPrecision = true;
    return scan;
}

std::size_t litCount(const GlyphBitmap& bitmap) {
    std::size_t lit = 0;
    for (std::uint8_t v : bitmap.values) lit += v != 0;
    return lit;
}

TEST(Rendering, MonoLightsAThinStemOnlyWithDropOutControl) {
    preview::Renderer renderer;
    GlyphBitmap bitmap;
    const struct {
        ScanConversion scan;
        std::size_t lit;
    } cases[] = {
        {hintedWith(false, 5), 0},  // the programs turned it off
        {hintedWith(true, 2), 0},   // a scan type that means none
        {hintedWith(true, 0), 3},   // simple, stubs included
        {hintedWith(true, 1), 1},   // simple, the stubs at the ends left out
        {hintedWith(true, 4), 3},   // smart, stubs included
        {hintedWith(true, 5), 1},
        {ScanConversion{}, 1},      // not hinted: FreeType's default, 1
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(renderer.render(thinStem, oneContour, c.scan, RenderMode::Mono, bitmap));
        EXPECT_EQ(litCount(bitmap), c.lit) << c.scan.dropoutControl << " " << c.scan.scanType;
        for (std::uint8_t v : bitmap.values) EXPECT_LE(v, 1);
    }
    EXPECT_EQ(bitmap.left, 0);
    EXPECT_EQ(bitmap.top, 3);
    EXPECT_EQ(bitmap.width, 1u);
    EXPECT_EQ(bitmap.rows, 3u);
}

// Grey covers the stem's third of a pixel whatever drop-out control says;
// lcd gives three values per pixel, the box widened for the filter.
TEST(Rendering, AntiAliasedRenderingsCoverWhatTheOutlineCovers) {
    preview::Renderer renderer;
    GlyphBitmap grey;
    ASSERT_TRUE(renderer.render(thinStem, oneContour, hintedWith(false, 0), RenderMode::Gray, grey));
    ASSERT_EQ(grey.width, 1u);
    ASSERT_EQ(grey.rows, 3u);
    for (std::uint32_t r = 0; r < 3; ++r) {
        EXPECT_GE(grey.value(0, r), 70);
        EXPECT_LE(grey.value(0, r), 85);
    }
    GlyphBitmap lcd;
    ASSERT_TRUE(renderer.render(thinStem, oneContour, hintedWith(false, 0), RenderMode::Lcd, lcd));
    EXPECT_EQ(lcd.channels(), 3u);
    EXPECT_EQ(lcd.values.size(), std::size_t(lcd.width) * lcd.rows * 3);
    EXPECT_GT(lcd.width, 1u);
    EXPECT_LT(lcd.left, 0);
    EXPECT_FALSE(lcd.isEmpty());
}

TEST(Rendering, MalformedContoursAndEmptyOutlines) {
    preview::Renderer renderer;
    GlyphBitmap bitmap;
    const std::vector<std::uint16_t> pastTheEnd = {4}, backwards = {2, 1, 3}, short_ = {1};
    for (const auto* ends : {&pastTheEnd, &backwards, &short_}) {
        EXPECT_FALSE(renderer.render(thinStem, *ends, ScanConversion{}, RenderMode::Gray, bitmap));
        EXPECT_EQ(bitmap.rows, 0u);
        EXPECT_TRUE(bitmap.values.empty());
    }
    EXPECT_TRUE(renderer.render({}, {}, ScanConversion{}, RenderMode::Mono, bitmap));
    EXPECT_TRUE(bitmap.isEmpty());
    EXPECT_EQ(bitmap.values.size(), std::size_t(bitmap.width) * bitmap.rows);
}

TEST(Rendering, ModesByName) {
    for (RenderMode mode : {RenderMode::Mono, RenderMode::Gray, RenderMode::Lcd})
        EXPECT_EQ(preview::renderModeNamed(preview::renderModeName(mode)), mode);
    EXPECT_EQ(preview::renderModeNamed("grey"), std::nullopt);
}

}  // namespace
