// Orvane --points: the numbered points of glyphs in font units, and what a
// bad argument gets.

#include "driver/FixtureFont.h"
#include "driver/ScratchRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using OpenType::testing::Bytes;
using OpenType::testing::Data;
using OpenType::testing::RawComponent;
using OpenType::testing::RawPoint;

// The glyph header's box, which the phantom points are measured from.
Bytes withBox(Bytes glyph, int xMin, int yMin, int xMax, int yMax) {
    // These land in the four fields after the contour count, bytes 2 to 9, so the glyph must
    // already hold its ten-byte header. An empty glyph can't be passed here.
    const int values[] = {xMin, yMin, xMax, yMax};
    for (int i = 0; i < 4; ++i) {
        // Big-endian, high byte first. The cast to 16 unsigned bits comes before the shift so that
        // a negative value keeps its two's complement bytes: -200 becomes 0xFF38, written as FF
        // 38.
        glyph[2 + 2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(values[i]) >> 8);
        glyph[3 + 2 * i] = static_cast<std::uint8_t>(values[i]);
    }
    return glyph;
}

// Version 0, whose typographic ascender and descender (800, -200) place
// the vertical phantom points of glyphs without vertical metrics.
Bytes os2Table() {
    // The fields are appended in table order with nothing naming their offsets, so adding or
    // dropping one shifts all that follow. The whole comes to 78 bytes, the length of a version 0
    // table.
    Data os2;
    os2.u16(0).s16(500).u16(400).u16(5).u16(0);
    for (int i = 0; i < 11; ++i) os2.s16(50);  // sub- and superscripts, strikeout, family class
    os2.zeros(10).zeros(16).text("NONE");      // panose, unicode ranges, vendor
    os2.u16(0x40).u16(0x20).u16(0xFFFF);       // fsSelection, first and last character
    // The 68 bytes before this put the typographic ascender at offset 68 and the descender at 70,
    // where a reader looks for them. The listings below show the pair as pp3 at 800 and pp4 at
    // -200, an advance height of 1000.
    os2.s16(800).s16(-200).s16(0).u16(900).u16(300);
    return os2;
}

// .notdef (empty); square, five points with one off the curve; pair, the
// square moved by an offset and a half-size square hung on its point 2; a
// glyph named "2", which is glyph 3.
Bytes pointsFont() {
    // A third value of false marks the point off the curve. It still counts for the box: yMax is
    // 500 because of the control point at (300, 500), though the on-curve points stop at 400.
    const std::vector<RawPoint> square = {{100, 0}, {100, 400}, {300, 500, false}, {500, 400}, {500, 0}};
    // The order gives the glyph indices, which hmtx, the names in post and the components'
    // references to glyph 1 depend on. In pair, 0x2000 is 0.5 in 2.14 format. Halved, the square's
    // point 0 is (50, 0), and it has to meet point 2 of the pair, (300, 500) moved by (10, 20) to
    // (310, 520). The second square therefore shifts by (260, 520) and its top reaches 250 + 520 =
    // 770, the yMax given here.
    const std::vector<Bytes> glyphs = {
        {},
        withBox(OpenType::testing::simpleGlyphData({square}), 100, 0, 500, 500),
        withBox(OpenType::testing::compositeGlyphData({{1, 10, 20, true, {}, 0x0004}, {1, 2, 0, false, {0x2000}, 0}}),
                110, 20, 510, 770),
        {},
    };
    Bytes glyf;
    Data loca;
    // loca has one entry more than there are glyphs: each glyph runs from its own offset to the
    // next one. The offsets are 32-bit, which the format in head has to agree with.
    loca.u32(0);
    for (const Bytes& glyph : glyphs) {
        glyf.insert(glyf.end(), glyph.begin(), glyph.end());
        while (glyf.size() % 4) glyf.push_back(0);
        // Taken after the padding, so the next glyph starts on a four-byte boundary. An empty
        // glyph adds no bytes and repeats the offset before it, which is how .notdef and "2" come
        // to have no outline.
        loca.u32(static_cast<std::uint32_t>(glyf.size()));
    }
    // An advance and a left side bearing for each glyph, in glyph order. For pair, 700 and 10 with
    // an xMin of 110 put pp1 at 110 - 10 = 100 and pp2 at 100 + 700 = 800.
    const Bytes hmtx = Data().u16(600).s16(0).u16(600).s16(100).u16(700).s16(10).u16(300).s16(0);
    return OpenType::testing::buildSfnt({
        {"OS/2", os2Table()},
        {"glyf", glyf},
        {"head", OpenType::testing::headTable(1)},
        {"hhea", OpenType::testing::hheaTable(4)},
        {"hmtx", hmtx},
        {"loca", loca},
        {"maxp", fixture::maxp(4)},
        {"post", fixture::postNames({".notdef", "square", "pair", "2"})},
    });
}

// Shared by two tests: it opens the listing of several glyphs and is the whole output when square
// is asked for alone, so it must not end with the blank line that separates glyphs.
const std::string squareListing =
    "square (glyph 1): 5 points in 1 contour, advance width 600, left side bearing 100\n"
    " point  curve  end        x      y\n"
    "     0  on              100      0\n"
    "     1  on              100    400\n"
    "     2  off             300    500\n"
    "     3  on              500    400\n"
    "     4  on     end      500      0\n"
    "     5  pp1               0      0  origin: xMin - left side bearing\n"
    "     6  pp2             600      0  advance: pp1 + advance width\n"
    "     7  pp3               0    800  top: yMax + top side bearing\n"
    "     8  pp4               0   -200  bottom: pp3 - advance height\n";

}  // namespace

TEST_F(DriverCommandLine, PointsListsSimpleAndCompositeGlyphsWithTheirPhantomPoints) {
    write("points.ttf", pointsFont());
    // The glyphs are listed in the order of the arguments. The three cover a simple outline, a
    // composite and a glyph with no outline, whose phantom points are then numbered from 0.
    const Outcome run = orvane({"--points", "points.ttf", "square", "pair", "2"});
    EXPECT_EQ(run.output,
              squareListing +
                  "\n"
                  "pair (glyph 2): composite of 2 components, 10 points in 2 contours, advance width 700, left side "
                  "bearing 10\n"
                  "  component 0: square (glyph 1), points 0 to 4, offset (10, 20), offset rounded to the grid\n"
                  "  component 1: square (glyph 1), points 5 to 9, its point 0 on point 2, scale 0.5\n"
                  " point  curve  end  from      x      y\n"
                  "     0  on             0    110     20\n"
                  "     1  on             0    110    420\n"
                  "     2  off            0    310    520\n"
                  "     3  on             0    510    420\n"
                  "     4  on     end     0    510     20\n"
                  "     5  on             1    310    520\n"
                  "     6  on             1    310    720\n"
                  "     7  off            1    410    770\n"
                  "     8  on             1    510    720\n"
                  "     9  on     end     1    510    520\n"
                  "    10  pp1                 100      0  origin: xMin - left side bearing\n"
                  "    11  pp2                 800      0  advance: pp1 + advance width\n"
                  "    12  pp3                   0    800  top: yMax + top side bearing\n"
                  "    13  pp4                   0   -200  bottom: pp3 - advance height\n"
                  "\n"
                  "2 (glyph 3): no outline, advance width 300, left side bearing 0\n"
                  " point  curve  end        x      y\n"
                  "     0  pp1               0      0  origin: xMin - left side bearing\n"
                  "     1  pp2             300      0  advance: pp1 + advance width\n"
                  "     2  pp3               0    800  top: yMax + top side bearing\n"
                  "     3  pp4               0   -200  bottom: pp3 - advance height\n");
    EXPECT_EQ(run.status, 0);
}

// The document holds what the listing does: the points in font units with
// the phantom points last, the contours' ends, a composite's components
// with the points each gave and how it is placed (2.14 matrix).
TEST_F(DriverCommandLine, PointsAsADocument) {
    write("points.ttf", pointsFont());
    const Outcome run = orvane({"--points", "--json", "points.ttf", "pair", "2"});
    // The third number of a point is 1 on the curve and 0 off it, and the phantom points carry 0
    // as well. In the matrices 16384 is 1.0 and 8192 is 0.5. "matched" gives the composite's point
    // first, then the component's own, so [2, 0] is the listing's "its point 0 on point 2". The
    // glyph without an outline has empty "contourEnds" and no "components".
    EXPECT_EQ(run.output,
              "[\n{\"glyph\": \"pair\", \"index\": 2, \"advanceWidth\": 700, \"leftSideBearing\": 10, \"points\": "
              "[[110, 20, 1], [110, 420, 1], [310, 520, 0], [510, 420, 1], [510, 20, 1], [310, 520, 1], [310, 720, 1], "
              "[410, 770, 0], [510, 720, 1], [510, 520, 1], [100, 0, 0], [800, 0, 0], [0, 800, 0], [0, -200, 0]], "
              "\"contourEnds\": [4, 9], \"components\": [{\"glyph\": \"square\", \"index\": 1, \"first\": 0, "
              "\"count\": 5, \"offset\": [10, 20], \"matrix\": [16384, 0, 0, 16384]}, {\"glyph\": \"square\", "
              "\"index\": 1, \"first\": 5, \"count\": 5, \"matched\": [2, 0], \"matrix\": [8192, 0, 0, 8192]}], "
              "\"warnings\": []},\n"
              "{\"glyph\": \"2\", \"index\": 3, \"advanceWidth\": 300, \"leftSideBearing\": 0, \"points\": "
              "[[0, 0, 0], [300, 0, 0], [0, 800, 0], [0, -200, 0]], \"contourEnds\": [], \"warnings\": []}\n]\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(DriverCommandLine, PointsTakesANameBeforeAnIndexAndEveryGlyphWithoutArguments) {
    write("points.ttf", pointsFont());
    // "2" is a glyph's name; "1" names none, so it is an index.
    Outcome run = orvane({"--points", "points.ttf", "1"});
    EXPECT_EQ(run.output, squareListing);
    run = orvane({"--points", "points.ttf", "2"});
    // The first line is enough to tell which glyph was chosen: read as an index, "2" would have
    // given pair.
    EXPECT_EQ(run.output.substr(0, run.output.find('\n')), "2 (glyph 3): no outline, advance width 300, left side bearing 0");

    run = orvane({"--points", "points.ttf"});
    std::vector<std::string> headers;
    // Collects the heading of each glyph, cut at its colon. Component and phantom point rows
    // contain ": " too, as in "origin: xMin", but start with a space; the column titles do as
    // well, and the blank lines between glyphs have no colon.
    for (std::size_t at = 0; at < run.output.size();) {
        const std::size_t end = run.output.find('\n', at);
        const std::string line = run.output.substr(at, end - at);
        if (line.find(": ") != std::string::npos && line[0] != ' ') headers.push_back(line.substr(0, line.find(':')));
        at = end + 1;
    }
    // Glyph order, with the empty .notdef included.
    EXPECT_EQ(headers, (std::vector<std::string>{".notdef (glyph 0)", "square (glyph 1)", "pair (glyph 2)", "2 (glyph 3)"}));
    EXPECT_EQ(run.status, 0);
}

TEST_F(DriverCommandLine, PointsRefusesBadArgumentsWithOneLine) {
    write("points.ttf", pointsFont());
    Bytes cut = pointsFont();
    // Eight tables need a directory of 12 + 8 * 16 = 140 bytes, so 60 bytes end after the third
    // record and the file can't be read as a font.
    cut.resize(60);
    write("cut.ttf", cut);
    // In the third group of cases, square exists but is not listed before triangle is refused: one
    // unknown glyph fails the whole run. "4" is the first index past the four glyphs, and "-o"
    // after the font is looked up as a glyph like any other argument.
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"--points"}, "Error: --points needs the name of a font file.\n"},
        {{"--points", "missing.ttf", "square"},
         "Error: Font \"missing.ttf\", reading from file: Could not open file.\n"},
        {{"--points", "cut.ttf"}, "Error: Font \"cut.ttf\", reading from file: Could not read file.\n"},
        {{"--points", "points.ttf", "square", "triangle"},
         "Error: The font has no glyph named \"triangle\" nor one of that index.\n"},
        {{"--points", "points.ttf", "4"},
         "Error: The font has no glyph named \"4\" nor one of that index.\n"},
        {{"--points", "points.ttf", "-o"},
         "Error: The font has no glyph named \"-o\" nor one of that index.\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = orvane(c.arguments);
        // The last argument labels a failure, since it differs from case to case. Comparing the
        // whole output also proves that no part of a listing comes before the error.
        EXPECT_EQ(run.output, c.output) << c.arguments.back();
        EXPECT_EQ(run.status, 255) << c.arguments.back();
    }
    // Checked once after all the runs: the folder holds just the two fonts written above, so no
    // refused run left a file behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"cut.ttf", "points.ttf"}));
}
