// The SVG pictures, read back by their structure: the grid's size, the
// lit pixels, the numbered points with their kinds and touches, sheets and
// waterfalls, and documents a browser accepts.

#include "preview/GlyphAtSize.h"
#include "preview/SvgWriter.h"
#include "preview/TextBuffer.h"
#include "util/Parallel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using preview::GlyphAtSize;
using preview::PreviewPoint;

// A square of 2 by 2 pixels whose edges run through pixel centres
// (0.5 to 2.5 px) after hinting, slightly off them before, with one point
// off the curve in its top edge; point 1 touched in x, 2 in y, 4 in both.
GlyphAtSize squareGlyph(const char* name = "square", unsigned ppem = 4) {
    GlyphAtSize glyph;
    glyph.name = name;
    glyph.index = 7;
    glyph.ppem = ppem;
    glyph.unitsPerEm = 2048;
    const std::pair<std::int32_t, std::int32_t> hinted[] = {{32, 32}, {32, 160}, {96, 160}, {160, 160}, {160, 32}};
    for (std::size_t i = 0; i < 5; ++i) {
        PreviewPoint p;
        p.hinted = {hinted[i].first, hinted[i].second};
        p.unhinted = {hinted[i].first + 5, hinted[i].second - 3};
        p.onCurve = i != 2;
        glyph.points.push_back(p);
    }
    glyph.points[1].touchedX = true;
    glyph.points[2].touchedY = true;
    glyph.points[4].touchedX = glyph.points[4].touchedY = true;
    glyph.contourEnds = {4};
    glyph.phantoms[preview::AdvancePoint].hinted = {192, 0};
    glyph.phantoms[preview::AdvancePoint].unhinted = {180, 0};
    glyph.phantoms[preview::TopPoint].hinted = glyph.phantoms[preview::TopPoint].unhinted = {0, 192};
    glyph.phantoms[preview::BottomPoint].hinted = glyph.phantoms[preview::BottomPoint].unhinted = {0, -64};
    glyph.hintedAdvance = 192;
    glyph.ascender = 192;
    glyph.descender = -64;
    return glyph;
}

std::string svgOf(const GlyphAtSize& glyph) {
    preview::SvgWriter writer;
    preview::TextBuffer out;
    writer.writeGlyph(out, glyph);
    return std::string(out.str());
}

// Elements nest and close, attributes are quoted, and the entities are the
// ones XML knows: what a browser needs to open the file at all.
::testing::AssertionResult isWellFormed(const std::string& text) {
    std::vector<std::string> open;
    const std::regex tag(R"re(<(/?)([a-zA-Z]+)((?:\s+[a-zA-Z:-]+="[^"<]*")*)\s*(/?)>)re");
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string between = text.substr(at, std::size_t(m.position()) - at);
        if (between.find('<') != std::string::npos)
            return ::testing::AssertionFailure() << "a tag that does not parse near: " << between.substr(0, 80);
        if (std::regex_search(between, std::regex(R"re(&(?!amp;|lt;|gt;|quot;|#[0-9]+;))re")))
            return ::testing::AssertionFailure() << "a bare & in: " << between;
        at = std::size_t(m.position() + m.length());
        if (m[1] == "/") {
            if (open.empty() || open.back() != m[2]) return ::testing::AssertionFailure() << "</" << m[2] << "> closes nothing";
            open.pop_back();
        } else if (m[4] != "/") {
            open.push_back(m[2]);
        }
    }
    if (!open.empty()) return ::testing::AssertionFailure() << "<" << open.back() << "> is never closed";
    if (text.find_first_not_of(" \n", at) != std::string::npos) return ::testing::AssertionFailure() << "text after the end";
    return ::testing::AssertionSuccess();
}

std::string attribute(const std::string& element, const std::string& name) {
    std::smatch m;
    if (std::regex_search(element, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return m[1];
    return "";
}

// The first element of the class, with its attributes.
std::string element(const std::string& svg, const std::string& cssClass) {
    std::smatch m;
    if (std::regex_search(svg, m, std::regex("<[a-z]+ class=\"" + cssClass + "\"[^>]*>"))) return m[0];
    return "";
}

// The content of the first group of the class, up to its closing tag.
std::string group(const std::string& svg, const std::string& cssClass) {
    const std::size_t start = svg.find("<g class=\"" + cssClass + "\">");
    if (start == std::string::npos) return "";
    return svg.substr(start, svg.find("</g>", start) - start);
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using Pixels = std::set<std::pair<int, int>>;  // (column, row) from the origin

// The lit pixels, from the rectangles and the grid's own placement.
Pixels litPixels(const std::string& svg) {
    const std::string grid = element(svg, "grid");
    const int left = std::stoi(attribute(grid, "data-left"));
    const int top = std::stoi(attribute(grid, "data-bottom")) + std::stoi(attribute(grid, "data-rows"));
    const int unit = std::stoi(attribute(grid, "data-pixel"));
    Pixels pixels;
    const std::regex rect(R"re(<rect class="lit" x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)"/>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[4]), unit);
        const int row = top - 1 - std::stoi((*it)[2]) / unit;
        for (int c = 0; c < std::stoi((*it)[3]) / unit; ++c) pixels.insert({left + std::stoi((*it)[1]) / unit + c, row});
    }
    return pixels;
}

std::vector<int> labels(const std::string& svg) {
    std::vector<int> numbers;
    const std::string texts = group(svg, "label");
    const std::regex text(R"re(<text x="-?\d+" y="-?\d+">(\d+)</text>)re");
    for (auto it = std::sregex_iterator(texts.begin(), texts.end(), text); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace

TEST(SvgPicture, ShowsTheGridThePixelsAndEveryNumberedPoint) {
    const std::string svg = svgOf(squareGlyph());
    EXPECT_TRUE(isWellFormed(svg));
    EXPECT_FALSE(isWellFormed("<svg><g></svg>"));
    EXPECT_FALSE(isWellFormed("<svg><text>a & b</text></svg>"));
    const std::string root = svg.substr(0, svg.find('>') + 1);
    EXPECT_EQ(attribute(root, "xmlns"), "http://www.w3.org/2000/svg");
    EXPECT_FALSE(attribute(root, "viewBox").empty());

    // The grid reaches a pixel past the outline, the origin, the advance
    // and the font's ascender and descender: columns -1 to 3, rows -2 to 3.
    const std::string grid = element(svg, "grid");
    EXPECT_EQ(attribute(grid, "data-left"), "-1");
    EXPECT_EQ(attribute(grid, "data-bottom"), "-2");
    EXPECT_EQ(attribute(grid, "data-columns"), "5");
    EXPECT_EQ(attribute(grid, "data-rows"), "6");
    // Centres on the hinted edges count: three by three pixels.
    Pixels square;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) square.insert({c, r});
    EXPECT_EQ(litPixels(svg), square);

    // Points 0 to 4 and the phantom points 5 and 6, each numbered once.
    EXPECT_EQ(labels(svg), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(count(group(svg, "on"), "<circle"), 4u);
    EXPECT_EQ(count(group(svg, "off"), "<circle"), 1u);
    EXPECT_EQ(count(group(svg, "ring tx"), "<circle"), 1u);
    EXPECT_EQ(count(group(svg, "ring ty"), "<circle"), 1u);
    EXPECT_EQ(count(group(svg, "ring txy"), "<circle"), 1u);
    // Every point moved, so each has its dot before hinting.
    EXPECT_EQ(count(group(svg, "was"), "<circle"), 5u);
    // At 40 units a pixel, with the grid's top left corner 4 rows above
    // the baseline and a column left of the origin, point 0 (0.5, 0.5) px
    // is drawn at (60, 140); the off-curve point 2 is the control point of
    // the top edge.
    const std::string hinted = attribute(element(svg, "hinted"), "d");
    EXPECT_EQ(hinted.substr(0, hinted.find('L')), "M60 140");
    EXPECT_NE(hinted.find("Q100 60 140 60"), std::string::npos) << hinted;
    EXPECT_NE(attribute(element(svg, "unhinted"), "d"), hinted);
}

TEST(SvgPicture, NamesAreEscapedAndTheTitleSaysWhatIsDrawn) {
    const std::string svg = svgOf(squareGlyph("a<b&\"c\""));
    EXPECT_TRUE(isWellFormed(svg));
    EXPECT_NE(svg.find("data-name=\"a&lt;b&amp;&quot;c&quot;\""), std::string::npos);
    EXPECT_NE(svg.find(">a&lt;b&amp;&quot;c&quot; \u00b7 glyph 7 \u00b7 4 ppem</text>"), std::string::npos);
    EXPECT_NE(svg.find(">advance 3.00 px (unhinted 2.81)</text>"), std::string::npos);
}

TEST(SvgPicture, APointThrownFarOffDoesNotStretchTheGrid) {
    GlyphAtSize glyph = squareGlyph();
    glyph.points[3].hinted = {1 << 28, -(1 << 28)};
    const std::string svg = svgOf(glyph);
    EXPECT_TRUE(isWellFormed(svg));
    const std::string grid = element(svg, "grid");
    // A few em around the origin at most: 2 * 4 + 8 pixels either way.
    EXPECT_LE(std::stoi(attribute(grid, "data-columns")), 1 + 2 * 16 + 4);
    EXPECT_LE(std::stoi(attribute(grid, "data-rows")), 1 + 2 * 16 + 4);
}

// The lines of the control values the programs aligned to: a height at its
// row, a value along x as a vertical line, one measured from a point told
// apart, labelled with the index and the name; one beyond the grid only in
// the table, which gives each value in 26.6 and in pixels.
TEST(SvgPicture, DrawsTheControlValuesTheProgramsAlignedToAndTheirTable) {
    GlyphAtSize glyph = squareGlyph();
    glyph.heightLines = {{3, false, 160, false, std::nullopt},
                         {4, true, 96, false, std::nullopt},
                         {5, false, 32, true, 1u},
                         {6, false, 64 * 90, false, std::nullopt}};
    glyph.controlValues = {{3, 160, "cap<Height"}, {4, 96, ""}, {5, -128, ""}, {6, 5760, ""}};
    const std::string svg = svgOf(glyph);
    EXPECT_TRUE(isWellFormed(svg));
    // The grid's top is 4 rows above the baseline, its left a column left
    // of the origin: 2.5 px up is 60 units down, 1.5 px right 100 across.
    const std::string lines = group(svg, "heights");
    EXPECT_NE(lines.find("<path class=\"height\" data-cvt=\"3\" d=\"M0 60h200\"/>"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<path class=\"height\" data-cvt=\"4\" d=\"M100 0v240\"/>"), std::string::npos) << lines;
    EXPECT_NE(lines.find("<path class=\"height relative\" data-cvt=\"5\" d=\"M0 140h200\"/>"), std::string::npos);
    EXPECT_EQ(lines.find("data-cvt=\"6\""), std::string::npos);
    const std::string labels = group(svg, "height-labels");
    EXPECT_NE(labels.find(">cvt 3 cap&lt;Height</text>"), std::string::npos) << labels;
    EXPECT_NE(labels.find(">cvt 4</text>"), std::string::npos);
    EXPECT_NE(labels.find(">cvt 5 from 1</text>"), std::string::npos);
    const std::string table = svg.substr(svg.find("<g class=\"cvt-table\""));
    EXPECT_NE(table.find(">control values after prep at 4 ppem</text>"), std::string::npos) << table;
    const std::regex row(R"re(<text class="cvt" data-index="(\d+)" y="\d+"><tspan x="0">\d+</tspan><tspan x="\d+">([^<]*)</tspan><tspan class="num" x="\d+">(-?\d+)</tspan><tspan class="num" x="\d+">(-?[\d.]+)</tspan></text>)re");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str() + " " + (*it)[4].str());
    EXPECT_EQ(rows, (std::vector<std::string>{"3 cap&lt;Height 160 2.50", "4  96 1.50", "5  -128 -2.00", "6  5760 90.00"}));
    // The labels beside and below the grid and the table fit the picture.
    const std::string root = svg.substr(0, svg.find('>') + 1);
    EXPECT_GE(std::stoi(attribute(root, "width")), 20 + 200 + 6 + 15 * 7);
    // Nothing of this without lines.
    const std::string plain = svgOf(squareGlyph());
    EXPECT_EQ(plain.find("class=\"heights\""), std::string::npos);
    EXPECT_EQ(plain.find("class=\"cvt-table\""), std::string::npos);
}

// Forty points within half a pixel at 9 ppem: every label finds a place of
// its own, the far ones with a line back to their point. The boxes are the
// digits as a sans-serif face draws them at 13 px, which the placement's
// own boxes hold with room to spare.
TEST(SvgPicture, LabelsOfCrowdedPointsDoNotOverlap) {
    GlyphAtSize glyph = squareGlyph("crowd", 9);
    glyph.points.clear();
    for (int i = 0; i < 40; ++i) {
        PreviewPoint p;
        const double angle = i * 2 * 3.14159265358979 / 40;
        p.hinted = p.unhinted = {std::int32_t(200 + 20 * std::cos(angle)), std::int32_t(200 + 20 * std::sin(angle))};
        p.onCurve = i % 2 == 0;
        glyph.points.push_back(p);
    }
    glyph.contourEnds = {39};
    glyph.ascender = 9 * 64;
    glyph.heightLines = {{1, false, 200, false, std::nullopt}};
    glyph.controlValues = {{1, 200, "middle"}};
    const std::string svg = svgOf(glyph);
    EXPECT_TRUE(isWellFormed(svg));
    struct Box {
        double left, top, right, bottom;
    };
    std::vector<Box> boxes;
    const std::string texts = group(svg, "label");
    const std::regex text(R"re(<text x="(-?\d+)" y="(-?\d+)">(\d+)</text>)re");
    for (auto it = std::sregex_iterator(texts.begin(), texts.end(), text); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), half = (*it)[3].length() * 7.2 / 2;
        boxes.push_back({x - half, y - 9.5, x + half, y});
    }
    const std::regex heightLabel(R"re(<text class="hlabel" x="(-?\d+)" y="(-?\d+)">([^<]*)</text>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), heightLabel); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        boxes.push_back({x, y - 9, x + (*it)[3].length() * 6.6, y});
    }
    ASSERT_EQ(boxes.size(), 43u);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << "labels " << i << " and " << j;
        }
    EXPECT_GT(count(group(svg, "leader"), "<path"), 0u);
}

TEST(SvgSheet, HasAPictureForEachGlyphAndSizeSideBySide) {
    GlyphAtSize a4 = squareGlyph("a", 4), a6 = squareGlyph("a", 6), b4 = squareGlyph("b", 4), b6 = squareGlyph("b", 6);
    b4.index = b6.index = 8;
    const std::vector<const GlyphAtSize*> runs = {&a4, &b4, &a6, &b6};
    preview::SvgWriter writer;
    preview::TextBuffer out;
    writer.writeSheet(out, runs);
    const std::string svg(out.str());
    EXPECT_TRUE(isWellFormed(svg));
    EXPECT_EQ(count(svg, "<svg "), 1u);
    // Rows by glyph, columns by size: a at 4 and 6 ppem share a row, and
    // no two pictures start at the same place.
    std::map<std::string, std::pair<int, int>> at;
    const std::regex cell(R"re(<g class="glyph" data-name="(\w)" data-index="\d+" data-ppem="(\d+)" transform="translate\((\d+) (\d+)\)">)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell); it != std::sregex_iterator(); ++it)
        at[(*it)[1].str() + (*it)[2].str()] = {std::stoi((*it)[3]), std::stoi((*it)[4])};
    ASSERT_EQ(at.size(), 4u);
    EXPECT_EQ(at["a4"].second, at["a6"].second);
    EXPECT_EQ(at["a4"].first, at["b4"].first);
    EXPECT_LT(at["a4"].first, at["a6"].first);
    EXPECT_LT(at["a4"].second, at["b4"].second);
}

TEST(SvgSheet, IsTheSameOnOneThreadAsOnSeveral) {
    // Enough pictures for the work to be shared out.
    std::vector<GlyphAtSize> glyphs;
    for (std::uint16_t i = 0; i < 150; ++i)
        for (unsigned ppem : {4u, 7u}) {
            glyphs.push_back(squareGlyph(ppem == 4 ? "a" : "b", ppem));
            glyphs.back().index = i;
            glyphs.back().points[1].hinted.x += i;
        }
    std::vector<const GlyphAtSize*> runs;
    for (const GlyphAtSize& glyph : glyphs) runs.push_back(&glyph);
    auto sheet = [&](unsigned threads) {
        util::workThreadLimit = threads;
        preview::SvgWriter writer;
        preview::TextBuffer out;
        writer.writeSheet(out, runs);
        util::workThreadLimit = 0;
        return std::string(out.str());
    };
    const std::string one = sheet(1);
    EXPECT_EQ(count(one, "<g class=\"glyph\""), 300u);
    EXPECT_EQ(sheet(4), one);
}

TEST(SvgWaterfall, SetsTheTextByItsAdvancesHintedBesideUnhinted) {
    GlyphAtSize a = squareGlyph("a", 4), b = squareGlyph("a", 5);
    const std::vector<std::vector<const GlyphAtSize*>> rows = {{&a, &a}, {&b}};
    preview::SvgWriter writer;
    preview::TextBuffer out;
    writer.writeWaterfall(out, rows);
    const std::string svg(out.str());
    EXPECT_TRUE(isWellFormed(svg));
    EXPECT_EQ(count(svg, "<g class=\"waterfall-row\" data-ppem=\"4\">"), 1u);
    EXPECT_EQ(count(svg, "<g class=\"waterfall-row\" data-ppem=\"5\">"), 1u);
    // At 4 ppem the hinted text is the square twice, the second 3 px (the
    // hinted advance) to the right: two runs of three pixels on each of
    // three rows.
    const std::string row = svg.substr(svg.find("data-ppem=\"4\""));
    const std::string hinted = group(row, "text-hinted");
    const std::regex rect(R"re(<rect class="wpix" x="(\d+)" y="(\d+)" width="(\d+)" height="8"/>)re");
    std::map<int, std::vector<std::pair<int, int>>> runs;
    for (auto it = std::sregex_iterator(hinted.begin(), hinted.end(), rect); it != std::sregex_iterator(); ++it)
        runs[std::stoi((*it)[2])].push_back({std::stoi((*it)[1]), std::stoi((*it)[3])});
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& [y, pieces] : runs) {
        ASSERT_EQ(pieces.size(), 2u) << y;
        EXPECT_EQ(pieces[0].second, 3 * 8);
        EXPECT_EQ(pieces[1].first - pieces[0].first, 3 * 8);
    }
    EXPECT_FALSE(group(row, "text-unhinted").empty());
    // Pixels in groups classed like the outlines took the outlines'
    // strokes, which drew every pixel of the text with a frame.
    EXPECT_EQ(count(svg, "class=\"hinted\""), 0u);
    EXPECT_EQ(count(svg, "class=\"unhinted\""), 0u);
}
