// The reading modes on fonts of large glyphs and of glyphs that cannot be
// assembled: what they hold at once follows the largest glyph, not the
// font, and the report and the document give one outcome.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using OpenType::testing::Bytes;
using OpenType::testing::Data;
using OpenType::testing::RawPoint;

// A font of the given glyph data after an empty .notdef, named g1, g2...
Bytes fontOf(const std::vector<Bytes>& data) {
    std::vector<Bytes> glyphs = {{}};
    glyphs.insert(glyphs.end(), data.begin(), data.end());
    Bytes glyf;
    Data loca;
    loca.u32(0);
    for (const Bytes& glyph : glyphs) {
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        loca.u32(static_cast<std::uint32_t>(glyf.size()));
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < glyphs.size(); ++i) names.push_back(i ? "g" + std::to_string(i) : ".notdef");
    return fixture::font(names, {{"glyf", glyf}, {"loca", loca}});
}

// One contour of `points` points on a wavy ring.
Bytes ringGlyph(int points) {
    std::vector<RawPoint> ring;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * M_PI * i / points;
        const double radius = 300 + (i % 2 ? 20 : 0);
        ring.push_back({int(350 + radius * std::cos(angle)), int(350 + radius * std::sin(angle)), i % 2 == 0});
    }
    return OpenType::testing::simpleGlyphData({ring});
}

// Glyph 1 is a ring of `points` points; every later glyph is a composite of
// it, a few bytes each in the file but as large as glyph 1 wherever it is
// drawn or listed.
Bytes largeGlyphsFont(int points, int composites) {
    std::vector<Bytes> glyphs = {ringGlyph(points)};
    for (int i = 0; i < composites; ++i) glyphs.push_back(OpenType::testing::compositeGlyphData({{1}}));
    return fontOf(glyphs);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

#ifdef ORVANE_SANITIZE
// The sanitizer's own bookkeeping and shadow memory come on top.
constexpr long allowance = 3;
#else
constexpr long allowance = 1;
#endif

}  // namespace

// Holding every run would take hundreds of megabytes: 200 glyphs of 4,000
// points at 20 sizes for the waterfall, 300 listings of 20,000 points.
TEST_F(DriverCommandLine, ReadingModesHoldAFewGlyphsAtATime) {
    write("large.ttf", largeGlyphsFont(4000, 200));
    const Footprint waterfall = footprint({"--hint", "large.ttf", "--size", "10", "--svg", "out", "--waterfall", "10-29"});
    EXPECT_EQ(waterfall.status, 0);
    EXPECT_LT(waterfall.peakKilobytes, allowance * 120 * 1024);
    EXPECT_TRUE(std::filesystem::exists(folder / "out" / "waterfall.svg"));

    write("larger.ttf", largeGlyphsFont(20000, 300));
    const Footprint points = footprint({"--points", "larger.ttf"});
    EXPECT_EQ(points.status, 0);
    EXPECT_LT(points.peakKilobytes, allowance * 120 * 1024);
}

// Glyph 1 is simple; glyphs 2 to 101 each a composite of the one before, so
// that those past 64 levels cannot be assembled; glyph 102 fans out to four
// composites of 20,000 points, past 16 bits. Both forms report each such
// glyph, with the same short reason, and end as the other glyphs let them.
TEST_F(DriverCommandLine, GlyphsThatCannotBeAssembledAreReportedAlikeInTextAndDocument) {
    std::vector<Bytes> glyphs = {ringGlyph(20000)};
    for (std::uint16_t i = 1; i <= 100; ++i) glyphs.push_back(OpenType::testing::compositeGlyphData({{i}}));
    glyphs.push_back(OpenType::testing::compositeGlyphData({{2}, {2}, {2}, {2}}));
    write("broken.ttf", fontOf(glyphs));
    const std::vector<std::string> asked = {"--hint", "broken.ttf", "--size", "9", "g1", "g70", "g100", "g102"};
    const Outcome text = orvane(asked);
    std::vector<std::string> withJson = asked;
    withJson.push_back("--json");
    const Outcome json = orvane(withJson);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(json.status, 0);

    const std::string deep = "Composite glyph components are nested more than 64 levels deep";
    const std::string wide = "Composite glyph has more than 65535 points";
    const std::vector<std::string> reasons = {"glyph 70 \"g70\": " + deep,
                                              "glyph 100 \"g100\": " + deep,
                                              "glyph 102 \"g102\": " + wide};
    std::vector<std::string> notHinted, textWarnings;
    for (const std::string& line : linesOf(text.output)) {
        if (line.find(": not hinted") != std::string::npos) notHinted.push_back(line);
        if (line.rfind("warning: ", 0) == 0) textWarnings.push_back(line.substr(9));
        EXPECT_LT(line.size(), 200u);
    }
    EXPECT_EQ(notHinted, (std::vector<std::string>{"g70 (glyph 70) at 9 ppem: not hinted",
                                                   "g100 (glyph 100) at 9 ppem: not hinted",
                                                   "g102 (glyph 102) at 9 ppem: not hinted"}));
    EXPECT_EQ(textWarnings, reasons);
    EXPECT_NE(text.output.find("g1 (glyph 1) at 9 ppem: advance"), std::string::npos);

    // The document: the same glyphs without points, each with its reason.
    for (const std::string& reason : reasons) {
        std::string quoted;
        for (char c : reason) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
        EXPECT_NE(json.output.find("\"points\": [], \"warnings\": [\"" + quoted + "\"]"), std::string::npos) << reason;
    }
    EXPECT_LT(json.output.size(), 2'000'000u);
}
