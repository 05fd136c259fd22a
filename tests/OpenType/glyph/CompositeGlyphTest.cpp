/*
 * Tests how composite glyphs are parsed, written and assembled from their components. The first
 * tests feed raw records to a glyph that has no font and compare fields or rewritten bytes. The
 * assembly tests build small fonts in memory and read them through a temporary file, because
 * components are looked up by glyph index in the font. They check transformed points, anchor
 * matching, point and depth counts, bounding boxes, and the errors for cycles, bad indexes and
 * excessive nesting or size.
 */
#include "OpenType/Component.h"
#include "OpenType/Glyph.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/MaxpTable.h"
#include "GlyphFixtures.h"

#include <gtest/gtest.h>

using namespace OpenType;
using namespace OpenType::testing;

namespace {

// The glyph's constructor takes the reader just after the contour count, so the count is consumed
// here first; -1 marks a composite. No font is passed, which is enough for parsing and writing but
// not for assembly. The end position is stored on request, to show how much was consumed.
Ref<CompositeGlyph> parseComposite(const Bytes& data, std::uint32_t* endPosition = nullptr) {
    ByteReader reader(bufferOf(data));
    EXPECT_EQ(reader.readS16(), -1);
    auto glyph = makeRef<CompositeGlyph>(nullptr, util::String("c"), HorizontalMetric{500, 5}, reader);
    if (endPosition) *endPosition = reader.position();
    return glyph;
}

Bytes written(const Glyph& glyph) {
    ByteWriter writer;
    glyph.write(writer);
    return bytesOf(writer.buffer());
}

const Component& component(const CompositeGlyph& glyph, std::size_t i) { return *glyph.components()->at(i); }

// A square of 4 on-curve points with its corner at (x, y).
Bytes square(int x, int y, int size = 10) {
    // The corners run from (x, y) along x, then up, then back, so point 2 lies diagonally opposite
    // point 0. The anchor tests depend on this numbering.
    return simpleGlyphData({{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}});
}

}  // namespace

TEST(CompositeGlyph, ParsesArgumentAndMatrixForms) {
    // Bit 0x0001 makes the arguments words, 0x0002 makes them offsets instead of point numbers,
    // and 0x0020 announces another record. Bits 0x0008, 0x0040 and 0x0080 announce one, two or
    // four matrix values. The fourth record lacks 0x0020 and so ends the list.
    const Bytes data = Data()
                           .s16(-1).zeros(8)
                           // words, offsets, a scale
                           .u16(0x0001 | 0x0002 | 0x0008 | 0x0020).u16(3).s16(-300).s16(400).s16(0x2000)
                           // bytes, offsets (signed), x and y scale
                           .u16(0x0002 | 0x0040 | 0x0020).u16(4).u8(0xFF).u8(0x80).s16(0x4000).s16(-0x4000)
                           // bytes, anchors (unsigned), two by two, kept and dropped flags
                           .u16(0x0080 | 0x0020 | 0x0204 | 0x4000).u16(5).u8(200).u8(7)
                           .s16(1).s16(2).s16(3).s16(4)
                           // words, anchors
                           .u16(0x0001).u16(6).u16(40000).u16(2);
    std::uint32_t end = 0;
    auto glyph = parseComposite(data, &end);
    // The parser has to stop exactly behind the last record: stopping short or reading on would
    // both show here.
    EXPECT_EQ(end, data.size());
    ASSERT_EQ(glyph->components()->size(), 4u);
    // No record sets 0x0100, so there is no program, and that is a null reference and not an empty
    // buffer.
    EXPECT_EQ(glyph->instructions(), Ref<ByteBuffer>());

    EXPECT_EQ(component(*glyph, 0).glyphIndex(), 3);
    EXPECT_EQ(component(*glyph, 0).offsetArguments(), (ComponentOffset{-300, 400}));
    // A component placed by offset has no anchor points and reports -1.
    EXPECT_EQ(component(*glyph, 0).parentPoint(), -1);
    // Matrix values are fixed-point numbers with 14 fraction bits, so 0x2000 is 0.5. A single
    // scale fills both diagonal entries.
    EXPECT_EQ(component(*glyph, 0).matrix(), (ComponentMatrix{0x2000, 0, 0, 0x2000}));
    // Offset bytes are signed: 0xFF is -1 and 0x80 is -128. The anchor byte 200 of the next record
    // is unsigned and must not turn into -56.
    EXPECT_EQ(component(*glyph, 1).offsetArguments(), (ComponentOffset{-1, -128}));
    EXPECT_EQ(component(*glyph, 1).matrix(), (ComponentMatrix{0x4000, 0, 0, -0x4000}));
    EXPECT_EQ(component(*glyph, 2).parentPoint(), 200);
    EXPECT_EQ(component(*glyph, 2).childPoint(), 7);
    EXPECT_EQ(component(*glyph, 2).offsetArguments(), ComponentOffset{});
    EXPECT_EQ(component(*glyph, 2).matrix(), (ComponentMatrix{1, 2, 3, 4}));
    // Of the flags 0x42A4, only 0x0204 survives: the bits that describe the record's form are left
    // out, and 0x4000 is dropped.
    EXPECT_EQ(component(*glyph, 2).keptFlags(), 0x0204);
    // As a signed word, 40000 would be negative; point numbers are read as unsigned.
    EXPECT_EQ(component(*glyph, 3).parentPoint(), 40000);
    EXPECT_EQ(component(*glyph, 3).matrix(), ComponentMatrix{});
}

TEST(CompositeGlyph, WritesTheShortestArgumentAndMatrixForms) {
    // The fixture encodes arguments as words, so a byte form in the expected data is the writer's
    // own choice. Offsets fit a byte from -128 to 127 and anchors from 0 to 255, hence 128 needs
    // words as an offset while 255 does not as an anchor. Equal scales shrink to one value, a
    // matrix with zeros off the diagonal to two, and the identity to none.
    struct Case {
        const char* what;
        RawComponent in;
        Bytes out;  // flags and everything after them
    } cases[] = {
        {"byte offsets", {1, -128, 127}, Data().u16(0x0002).u16(1).u8(0x80).u8(0x7F)},
        {"word offsets", {1, 128, 0}, Data().u16(0x0003).u16(1).s16(128).s16(0)},
        {"byte anchors", {1, 255, 0, false}, Data().u16(0x0000).u16(1).u8(255).u8(0)},
        {"word anchors", {1, 0, 256, false}, Data().u16(0x0001).u16(1).u16(0).u16(256)},
        {"identity scale", {1, 0, 0, true, {0x4000}}, Data().u16(0x0002).u16(1).u8(0).u8(0)},
        {"uniform scale", {1, 0, 0, true, {0x2000, 0x2000}}, Data().u16(0x000A).u16(1).u8(0).u8(0).s16(0x2000)},
        {"diagonal two by two", {1, 0, 0, true, {0x4000, 0, 0, 0x2000}},
         Data().u16(0x0042).u16(1).u8(0).u8(0).s16(0x4000).s16(0x2000)},
        {"rotation", {1, 0, 0, true, {0, 0x4000, -0x4000, 0}},
         Data().u16(0x0082).u16(1).u8(0).u8(0).s16(0).s16(0x4000).s16(-0x4000).s16(0)},
        {"kept flags", {1, 0, 0, true, {}, 0x1E04 | 0x0010}, Data().u16(0x1E06).u16(1).u8(0).u8(0)},
    };
    for (const Case& c : cases) {
        const Bytes data = written(*parseComposite(compositeGlyphData({c.in})));
        // The contour count and the zero box are the same in each case, so the table lists just
        // what follows them.
        const Bytes expected = Data().s16(-1).zeros(8).raw(c.out);
        EXPECT_EQ(data, expected) << c.what;
    }
}

TEST(CompositeGlyph, WritesMoreComponentsAndTheProgramOnlyWhenPresent) {
    const Bytes emptyProgram;
    // A program of length zero differs from no program: passing a pointer to empty bytes sets
    // 0x0100 and adds a zero length word, and both must survive the round trip.
    const Bytes withEmpty = written(*parseComposite(compositeGlyphData({{1}, {2}}, &emptyProgram)));
    // The flags are 0x0020 + 0x0002 for the first record and 0x0100 + 0x0002 for the last one,
    // since the program flag belongs on the final record.
    const Bytes expected = Data()
                               .s16(-1).zeros(8)
                               .u16(0x0022).u16(1).u8(0).u8(0)
                               .u16(0x0102).u16(2).u8(0).u8(0)
                               .u16(0);
    EXPECT_EQ(withEmpty, expected);

    const Bytes without = written(*parseComposite(compositeGlyphData({{1}})));
    EXPECT_EQ(without, (Data().s16(-1).zeros(8).u16(0x0002).u16(1).u8(0).u8(0).bytes));

    const Bytes program = {0xB0, 0x05};
    auto glyph = parseComposite(compositeGlyphData({{1}}, &program));
    EXPECT_EQ(bytesOf(glyph->instructions()), program);
    EXPECT_EQ(written(*glyph), (Data().s16(-1).zeros(8).u16(0x0102).u16(1).u8(0).u8(0).u16(2).raw(program).bytes));
}

TEST(CompositeGlyph, EndsEarlyWithTheBoundsError) {
    const Bytes program = {1, 2, 3};
    const Bytes data = compositeGlyphData({{1, 0, 0, true, {0x2000}}, {2, 1, 2, false}}, &program);
    // Starting at 2 leaves the contour count whole, so the error comes from the glyph's
    // constructor. The data has 33 bytes, and the cuts fall in the box, both records, the
    // program's length and the program itself.
    for (std::size_t cut = 2; cut < data.size(); ++cut) {
        const Bytes part(data.begin(), data.begin() + std::ptrdiff_t(cut));
        EXPECT_NE(errorText([&] { parseComposite(part); }).find("Bounds checking error"), std::string::npos) << cut;
    }
}

TEST(ComponentMatrix, RoundsHalvesUpward) {
    const ComponentMatrix half{0x2000, 0, 0, 0x2000};
    // Half of 3 is 1.5 and becomes 2, while half of -3 is -1.5 and becomes -1: halves go towards
    // positive infinity, not away from zero.
    EXPECT_EQ(half.apply(Point{3, 3, true}), (Point{2, 2, true}));
    EXPECT_EQ(half.apply(Point{-3, -3, false}), (Point{-1, -1, false}));
    const ComponentMatrix swap{0, 0x4000, 0x4000, 0};
    EXPECT_EQ(swap.apply(Point{5, -7, true}), (Point{-7, 5, true}));
    // Out of 16 bits the result wraps.
    const ComponentMatrix twice{0x7FFF, 0, 0, 0x7FFF};
    // 0x7FFF is just under 2, so 20000 becomes 39998.78 and rounds to 39999. That exceeds 32767
    // and wraps to -25537.
    EXPECT_EQ(twice.apply(Point{20000, 0, true}).x, std::int16_t(std::uint16_t(39999)));
}

// Assembly needs a font to look the component glyphs up in.

TEST(CompositeAssembly, TransformsWithRoundingAndOffsetsUnscaled) {
    auto font = readFont(glyphFont({
        simpleGlyphData({{{3, 3}, {-3, -3}, {0, 1}}}),
        compositeGlyphData({{0, 100, -50, true, {0x2000}}}),
    }));
    // Halving gives (2, 2), (-1, -1) and (0, 1), and then the offset (100, -50) is added whole.
    // Were the offset halved as well, the first point would be (52, -23).
    const std::vector<Point> expected = {{102, -48, true}, {99, -51, true}, {100, -49, true}};
    EXPECT_EQ(pointsOf(*font->glyph(1)->outline()), expected);
    // The component glyph's own outline is untouched.
    EXPECT_EQ(font->glyph(0)->outline()->point(0), (Point{3, 3, true}));
}

TEST(CompositeAssembly, MatchesAnchorPointsAcrossComponents) {
    // The first anchor number counts through the points assembled so far, the second through the
    // new component's own points. After two squares the parent has points 0 to 7, so 6 is point 2
    // of the second square.
    auto font = readFont(glyphFont({
        square(0, 0),                                                   // points 0-3
        square(100, 100),                                               // points 0-3
        compositeGlyphData({{0, 5, 5}, {1, 2, 0, false}, {1, 6, 3, false}}),
    }));
    auto outline = font->glyph(2)->outline();
    ASSERT_EQ(outline->pointCount(), 12u);
    // Point 2 of the first square is (15, 15); the second square's point 0 goes there.
    EXPECT_EQ(outline->point(4), (Point{15, 15, true}));
    // Point 6 is (25, 25); the third square's point 3 goes there.
    EXPECT_EQ(outline->point(11), (Point{25, 25, true}));
    // The third square moves by (-75, -85), which takes its point 0 from (100, 100) to here.
    EXPECT_EQ(outline->point(8), (Point{25, 15, true}));
    const auto* components = font->glyph(2)->components();
    // Called directly with the unmoved first square as parent, whose point 2 is (10, 10). Bringing
    // the child's (100, 100) there takes a shift of -90 in both directions.
    EXPECT_EQ((*components)[1]->placedOutline(*font->glyph(0)->outline()).first, (ComponentOffset{-90, -90}));
}

TEST(CompositeAssembly, AnchorErrorsNameThePointAndTheActivity) {
    // The first component has nothing placed before it, so even parent point 0 does not exist.
    auto onlyAnchor = readFont(glyphFont({square(0, 0), compositeGlyphData({{0, 0, 0, false}})}), "anchor.ttf");
    const std::string context = "Font \"" + onlyAnchor->name().toStd() + "\", calculating points positions: ";
    EXPECT_EQ(errorText([&] { onlyAnchor->glyph(1)->outline(); }),
              context + "Matched glyph attachment point 0 too large in composite glyph.");

    // Parent point 3 exists, but the child square ends at point 3, so 4 is one too many. The file
    // name is the same as above, which lets both messages share one prefix.
    auto badChild = readFont(glyphFont({square(0, 0), compositeGlyphData({{0}, {0, 3, 4, false}})}), "anchor.ttf");
    EXPECT_EQ(errorText([&] { badChild->glyph(1)->outline(); }),
              context + "New glyph attachment point 4 too large in composite glyph.");
}

TEST(CompositeAssembly, CountsDepthAndMaxpContributions) {
    auto font = readFont(glyphFont({
        {},
        square(0, 0),
        simpleGlyphData({{{0, 0}, {1, 1}}, {{2, 2}}}),
        compositeGlyphData({{1}, {2}}),
        compositeGlyphData({{3}, {1}, {0}}),
    }));
    auto composite = font->glyph(3);
    // The square gives 4 points in 1 contour and glyph 2 gives 3 points in 2. A simple glyph has
    // depth 1, so glyph 3 has depth 2 and glyph 4, which contains it, depth 3.
    EXPECT_EQ(composite->pointCount(), 7);
    EXPECT_EQ(composite->contourCount(), 3);
    EXPECT_EQ(composite->componentDepth(), 2);
    EXPECT_EQ(font->glyph(4)->pointCount(), 11);
    EXPECT_EQ(font->glyph(4)->componentDepth(), 3);

    Ref<MaxpTable> maxp = font->maxp();
    maxp->startRefresh(3);
    // Glyph 4 is left out, so its 11 points and depth 3 must not show in the maximums.
    for (int i = 0; i < 4; ++i) font->glyph(std::uint16_t(i))->addToMaxp(*maxp);
    EXPECT_EQ(maxp->maxComponentDepth(), 2);
    EXPECT_EQ(maxp->maxComponentElements(), 2);
    // Simple and composite glyphs have separate maximums: 4 points come from the square and 2
    // contours from glyph 2, while the 7 points of glyph 3 count as composite points.
    EXPECT_EQ(maxp->maxPoints(), 4);
    EXPECT_EQ(maxp->maxContours(), 2);
    EXPECT_EQ(maxp->maxCompositePoints(), 7);
    EXPECT_EQ(maxp->maxCompositeContours(), 3);
}

TEST(CompositeAssembly, CyclesAreReportedNotFollowed) {
    struct Case {
        std::vector<Bytes> glyphs;
        std::uint16_t start;
        std::string message;
    } cases[] = {
        {{square(0, 0), compositeGlyphData({{0}, {1}})}, 1,
         "Composite glyph 1 refers to itself through its components (1 -> 1)"},
        {{square(0, 0), compositeGlyphData({{2}}), compositeGlyphData({{0}, {3}}), compositeGlyphData({{1}})}, 1,
         "Composite glyph 1 refers to itself through its components (1 -> 2 -> 3 -> 1)"},
        // Starting outside the cycle names only the glyphs on it.
        {{square(0, 0), compositeGlyphData({{2}}), compositeGlyphData({{3}}), compositeGlyphData({{2}})}, 1,
         "Composite glyph 2 refers to itself through its components (2 -> 3 -> 2)"},
    };
    for (const Case& c : cases) {
        auto font = readFont(glyphFont(c.glyphs), "cycle.ttf");
        const std::string expected = "Font \"" + font->name().toStd() + "\": " + c.message + ".";
        // Fetching the glyph lies outside the error check: a cycle must not fail before the
        // components are walked.
        auto glyph = font->glyph(c.start);
        EXPECT_EQ(errorText([&] { glyph->pointCount(); }), expected);
        // A failed walk leaves nothing half-marked: asking again says the same.
        EXPECT_EQ(errorText([&] { glyph->componentDepth(); }), expected);
        EXPECT_EQ(errorText([&] { glyph->outline(); }), expected);
    }
}

TEST(CompositeAssembly, ComponentIndexOutOfRangeFailsWithTheGlyphIndexMessage) {
    auto font = readFont(glyphFont({square(0, 0), compositeGlyphData({{0}, {9}})}), "range.ttf");
    // The font has two glyphs, so the message gives the glyph count after "max", and the valid
    // indexes are 0 and 1. Reading the font succeeds; the error comes on use.
    const std::string expected = "Font \"" + font->name().toStd() + "\": Glyph index 9 out of bounds ( max 2).";
    EXPECT_EQ(errorText([&] { font->glyph(1)->outline(); }), expected);
    EXPECT_EQ(errorText([&] { font->glyph(1)->pointCount(); }), expected);
}

TEST(CompositeAssembly, DeepAndExplodingNestingEndsInErrors) {
    // Glyph k uses glyph k - 1: depth k + 1.
    std::vector<Bytes> chain = {square(0, 0)};
    for (std::uint16_t k = 1; k < 200; ++k) chain.push_back(compositeGlyphData({{std::uint16_t(k - 1)}}));
    auto font = readFont(glyphFont(chain), "chain.ttf");
    EXPECT_EQ(font->glyph(63)->componentDepth(), 64);
    EXPECT_EQ(font->glyph(63)->outline()->pointCount(), 4u);
    // Glyph 63 reaches exactly 64 levels, so 64 is the first index over the limit and 199 lies far
    // beyond it.
    for (std::uint16_t start : {64, 199})
        EXPECT_NE(errorText([&] { font->glyph(start)->outline(); }).find("nested more than 64 levels deep"),
                  std::string::npos);

    // Glyph k uses glyph k - 1 twice: 4 * 2^k points.
    std::vector<Bytes> doubling = {square(0, 0)};
    for (std::uint16_t k = 1; k < 40; ++k)
        doubling.push_back(compositeGlyphData({{std::uint16_t(k - 1)}, {std::uint16_t(k - 1)}}));
    auto exploding = readFont(glyphFont(doubling), "doubling.ttf");
    // 4 * 2^13 = 32768 still fits, while glyph 14 would have 65536 points. Glyph 39 is 40 levels
    // deep, within the nesting limit, so the point limit has to stop it.
    EXPECT_EQ(exploding->glyph(13)->pointCount(), 32768);
    EXPECT_NE(errorText([&] { exploding->glyph(39)->outline(); }).find("more than 65535 points"), std::string::npos);

    // Many legal composites of 49152 points each: the outlines kept for them
    // stop at 2^24 points together.
    std::vector<Bytes> wide(doubling.begin(), doubling.begin() + 14);
    // Each has 32768 + 16384 = 49152 points. 2^24 divided by that is about 341, so 400 glyphs are
    // enough to cross the limit.
    for (int i = 0; i < 400; ++i) wide.push_back(compositeGlyphData({{13}, {12}}));
    auto many = readFont(glyphFont(wide), "wide.ttf");
    std::string text = "no exception";
    // Stops at the first error. The outlines before it stay with the font, and their sum is what
    // reaches the limit.
    for (std::uint16_t i = 14; i < many->glyphCount() && text == "no exception"; ++i)
        text = errorText([&] { many->glyph(i)->outline(); });
    EXPECT_EQ(text, "Font \"" + many->name().toStd() +
                        "\": Composite glyph outlines hold more than 16777216 points together.");
}

TEST(CompositeAssembly, WrittenBoxesAreThoseOfTheAssembledOutlines) {
    // Composites whose parts are only moved take their boxes from the parts'
    // points; the others, and those near the 16-bit edge, are assembled.
    const Bytes bulge = simpleGlyphData({{{0, 0}, {50, 100, false}, {100, 0}}});
    // Glyphs 2 and 3 just move their parts, 4 scales one, 5 places one by anchors, and 7 nests 2
    // and 3. Glyph 6 reaches from x = -16380 to 16390.
    auto font = readFont(glyphFont({
        square(0, 0),
        bulge,
        compositeGlyphData({{0, 5, -5}, {0, 100, 100}}),
        compositeGlyphData({{1, 5, 5}, {0, -20, 0}}),
        compositeGlyphData({{0, 0, 0, true, {0x2000}}, {1}}),
        compositeGlyphData({{0}, {1, 1, 2, false}}),
        compositeGlyphData({{0, 16380, 0}, {1, -16380, -16380}}),
        compositeGlyphData({{2, 3, 3}, {3}}),
    }), "boxes.ttf");
    // Extracts the glyphs so that writing builds glyf anew; the boxes in the fixture data are
    // zero.
    font->glyph(0);
    const std::string path = tempPath("boxes-out.ttf");
    font->write(util::String(path));
    Ref<TestFont> again = makeRef<TestFont>();
    again->read(util::String(path));
    for (std::uint16_t i = 2; i < again->glyphCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::optional<BoundingBox>(again->glyph(i)->box()), again->glyph(i)->outline()->box());
    }
    // The moved curve runs from (5, 5) to (105, 5) with its control point at (55, 105), but peaks
    // at y = 55. The box follows the curve and not the control point; the square adds x = -20 and
    // y = 0.
    EXPECT_EQ(again->glyph(3)->box(), (BoundingBox{-20, 0, 105, 55}));
}
