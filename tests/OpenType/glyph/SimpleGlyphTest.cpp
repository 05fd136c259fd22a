/*
 * Checks glyph data in both directions: bytes parsed into contours, points and a program, and
 * glyphs written back in one canonical encoding. The helpers parse from raw bytes or build a glyph
 * straight from points, so a test can compare the two routes byte by byte. Glyphs are made without
 * a font, with a fixed name and metric. Several tests turn on when the stored box gives way to the
 * one computed from the outline, and on whether data that were read may be copied or must be
 * encoded again.
 */
#include "OpenType/Glyph.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/MaxpTable.h"
#include "GlyphFixtures.h"

#include <gtest/gtest.h>

using namespace OpenType;
using namespace OpenType::testing;

namespace {

// Parses glyph data that start with numberOfContours, as the font does.
Ref<SimpleGlyph> parseSimple(const Bytes& data, std::uint32_t* endPosition = nullptr) {
    ByteReader reader(bufferOf(data));
    // The contour count is read here and passed on, so the glyph's constructor starts at byte 2,
    // where the stored box begins.
    const std::int16_t contours = reader.readS16();
    auto glyph = makeRef<SimpleGlyph>(nullptr, util::String("g"), HorizontalMetric{500, 5}, contours, reader);
    if (endPosition) *endPosition = reader.position();
    return glyph;
}

Bytes written(const Glyph& glyph) {
    ByteWriter writer;
    glyph.write(writer);
    return bytesOf(writer.buffer());
}

// As the font writes a glyph that it read: box recomputed.
Bytes rebuilt(Glyph& glyph) {
    ByteWriter writer;
    glyph.writeUpdated(writer, false);
    return bytesOf(writer.buffer());
}

Ref<SimpleGlyph> glyphOf(const std::vector<std::vector<Point>>& contours, Ref<ByteBuffer> program = {}) {
    Ref<Outline> outline = makeRef<Outline>();
    for (const auto& points : contours) outline->contours().push_back(Contour{points});
    return makeRef<SimpleGlyph>(nullptr, util::String("g"), HorizontalMetric{500, 5}, outline, program);
}

// Header, end points and an empty program of a one-contour glyph of n points.
Data headerOf(std::uint16_t n) {
    // An end point is the index of a contour's last point, hence n - 1. n must be at least 1,
    // since 0 would wrap to 65535.
    return std::move(Data().s16(1).zeros(8).u16(std::uint16_t(n - 1)).u16(0));
}

}  // namespace

TEST(SimpleGlyph, ParsesContoursPointsAndProgram) {
    const Bytes data = simpleGlyphData({{{0, 0}, {100, 0, false}, {100, -300}}, {{-5, 7}}}, {0xB0, 0x01});
    std::uint32_t end = 0;
    auto glyph = parseSimple(data, &end);
    // Parsing has to stop exactly behind the last coordinate, which shows that no byte was skipped
    // or left over.
    EXPECT_EQ(end, data.size());
    EXPECT_EQ(glyph->contourCount(), 2);
    EXPECT_EQ(glyph->pointCount(), 4);
    ASSERT_EQ(glyph->outline()->contours().size(), 2u);
    EXPECT_EQ(glyph->outline()->contours()[0].points.size(), 3u);
    EXPECT_EQ(glyph->outline()->point(1), (Point{100, 0, false}));
    EXPECT_EQ(glyph->outline()->point(2), (Point{100, -300, true}));
    EXPECT_EQ(glyph->outline()->point(3), (Point{-5, 7, true}));
    EXPECT_EQ(bytesOf(glyph->instructions()), (Bytes{0xB0, 0x01}));
    // The box still comes from the stored header at this point and has not been checked against
    // the points.
    EXPECT_TRUE(glyph->isBoxStale());
    EXPECT_FALSE(glyph->isEmpty());
    EXPECT_FALSE(glyph->isComposite());
    EXPECT_EQ(glyph->components(), nullptr);
    EXPECT_EQ(glyph->componentDepth(), 1);
}

TEST(SimpleGlyph, DecodesShortSameAndWordDeltas) {
    // x: +255 short, same, word -256, short -1; y: same, +1 short, -2 short, word 1000.
    const Bytes data = Data(headerOf(4))
                           .u8(0x01 | 0x02 | 0x10 | 0x20)
                           .u8(0x10 | 0x04 | 0x20)
                           .u8(0x04)
                           .u8(0x02)
                           .u8(255).s16(-256).u8(1)
                           .u8(1).u8(2).s16(1000);
    auto glyph = parseSimple(data);
    // Flags come first, then the x deltas, then the y deltas. With 0x02 or 0x04 a delta is one
    // byte whose sign is in 0x10 or 0x20; without them the same bits mean "unchanged", or else a
    // word follows. So x runs 255, 255, 255 - 256 = -1, -1 - 1 = -2, and y runs 0, 1, 1 - 2 = -1,
    // -1 + 1000 = 999.
    const std::vector<Point> expected = {{255, 0, true}, {255, 1, false}, {-1, -1, false}, {-2, 999, false}};
    EXPECT_EQ(pointsOf(*glyph->outline()), expected);
}

TEST(SimpleGlyph, RejectsEndPointsThatDoNotIncrease) {
    const Bytes data = Data().s16(2).zeros(8).u16(3).u16(3).u16(0).zeros(20);
    EXPECT_EQ(errorText([&] { parseSimple(data); }), ": Error in contour endpoints: 3 follows 3.");
    // An end point of 65535 would mean 65536 points, one more than a 16-bit count can hold.
    const Bytes tooMany = Data().s16(1).zeros(8).u16(0xFFFF).u16(0);
    EXPECT_EQ(errorText([&] { parseSimple(tooMany); }), ": Error in contour endpoints: 65535 is too large.");
}

TEST(SimpleGlyph, RepeatCountsMustLandOnThePointCount) {
    // Five points: 01 then 09 03 gives 1 + 1 + 3 = 5 flags, every delta a word.
    const Bytes accepted = Data(headerOf(5)).u8(0x01).u8(0x09).u8(3).zeros(20);
    EXPECT_EQ(parseSimple(accepted)->pointCount(), 5);
    // A repeat count of 4 gives 1 + 1 + 4 = 6 flags for five points. The run crosses the end, so
    // the data are refused instead of the run being cut short.
    const Bytes overshoot = Data(headerOf(5)).u8(0x01).u8(0x09).u8(4).zeros(22);
    EXPECT_EQ(errorText([&] { parseSimple(overshoot); }), ": Number of point flags is invalid.");
}

TEST(SimpleGlyph, EndsEarlyWithTheBoundsError) {
    const Bytes data = simpleGlyphData({{{0, 0}, {10, 10}}});
    // The cuts start at 2 so that the contour count can still be read and the failure comes from
    // within the glyph's own data.
    for (std::size_t cut = 2; cut < data.size(); ++cut) {
        const Bytes part(data.begin(), data.begin() + std::ptrdiff_t(cut));
        EXPECT_NE(errorText([&] { parseSimple(part); }).find("Bounds checking error"), std::string::npos) << cut;
    }
}

TEST(SimpleGlyph, WritesRunsOfAtMost256Flags) {
    auto glyph = glyphOf({std::vector<Point>(300, Point{0, 0, true})});
    const Bytes data = written(*glyph);
    // 10 bytes of header, end point 299, program length 0, then the flags.
    const Bytes expected = Data().s16(1).zeros(8).u16(299).u16(0).u8(0x39).u8(255).u8(0x39).u8(43);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(parseSimple(data)->pointCount(), 300);
}

TEST(SimpleGlyph, WritesShortFormsUpTo255) {
    // The x deltas are 255, 256, -255 and 0: the largest that fits a byte, the first that needs a
    // word, the lowest that fits a byte, and one that takes no bytes.
    auto glyph = glyphOf({{{255, 0, true}, {511, 0, true}, {256, 0, false}, {256, 0, false}}});
    const Bytes data = written(*glyph);
    const Bytes expected = Data()
                               .s16(1).s16(255).s16(0).s16(511).s16(0)  // the box of the outline
                               .u16(3).u16(0)
                               .u8(0x01 | 0x02 | 0x10 | 0x20)  // +255 short
                               .u8(0x01 | 0x20)                // +256 word
                               .u8(0x02 | 0x20)                // -255 short, no sign bit
                               .u8(0x10 | 0x20)                // same
                               .u8(255).s16(256).u8(255);
    EXPECT_EQ(data, expected);
}

TEST(SimpleGlyph, RoundTripsPointsThroughTheCanonicalEncoding) {
    // The step in x from -32768 to 32767 is 65535, too much for a signed word. The points survive
    // since deltas wrap in 16 bits when written and again when added up.
    const Bytes data = simpleGlyphData(
        {{{0, 0}, {-32768, 32767, false}, {32767, -32768}, {32767, -32768}, {100, 100, false}}, {{1, 1}}}, {0x4B});
    auto original = parseSimple(data);
    const Bytes canonical = written(*original);
    auto again = parseSimple(canonical);
    EXPECT_EQ(pointsOf(*again->outline()), pointsOf(*original->outline()));
    EXPECT_EQ(again->outline()->contours().size(), 2u);
    EXPECT_EQ(bytesOf(again->instructions()), (Bytes{0x4B}));
    // Writing is a fixed point.
    EXPECT_EQ(written(*again), canonical);
}

TEST(SimpleGlyph, AlwaysWritesTheProgramLength) {
    // A missing program and an empty one must give the same bytes, a length of 0.
    for (Ref<ByteBuffer> program : {Ref<ByteBuffer>(), makeRef<ByteBuffer>()}) {
        auto glyph = glyphOf({{{1, 2, true}}}, program);
        EXPECT_EQ(written(*glyph), (Data().s16(1).s16(1).s16(2).s16(1).s16(2).u16(0).u16(0).u8(0x37).u8(1).u8(2).bytes));
    }
    // The length field has 16 bits, so a program of more than 65535 bytes cannot be described and
    // the write throws.
    auto glyph = glyphOf({{{0, 0, true}}}, makeRef<ByteBuffer>(70000));
    EXPECT_EQ(errorText([&] { written(*glyph); }), ": Glyph program of 70000 bytes is too long.");
}

TEST(SimpleGlyph, BoxComesFromTheOutlineNotTheStoredHeader) {
    Bytes data = simpleGlyphData({{{0, 0}, {50, 100, false}, {100, 0}}});
    // Byte 2 is the high byte of xMin, right after the contour count. The low byte stays 0, so the
    // stored value reads 0x7F00.
    data[2] = 0x7F;  // a stored xMin far off
    auto glyph = parseSimple(data);
    EXPECT_EQ(glyph->box().xMin, 0x7F00);
    glyph->updateBoundingBox();
    EXPECT_EQ(glyph->box(), (BoundingBox{0, 0, 100, 50}));
    EXPECT_FALSE(glyph->isBoxStale());
}

TEST(Glyph, EmptyGlyphHasNoOutlineAndWritesNothing) {
    Glyph glyph(nullptr, util::String("space"), HorizontalMetric{300, 0});
    EXPECT_TRUE(glyph.isEmpty());
    EXPECT_FALSE(glyph.isBoxStale());
    EXPECT_EQ(glyph.box(), BoundingBox{});
    EXPECT_TRUE(glyph.outline()->contours().empty());
    EXPECT_EQ(glyph.componentDepth(), 1);
    EXPECT_TRUE(written(glyph).empty());
    // A program alone does not make the glyph count as having data, so it still writes no bytes.
    glyph.setInstructions(makeRef<ByteBuffer>(3));
    EXPECT_TRUE(written(glyph).empty());
}

TEST(SimpleGlyph, DataAsReadAreWrittenAsTheirPointsWouldBe) {
    // Each glyph's data are copied when they are in the writer's encoding
    // and re-encoded otherwise; either way they must come out as the same
    // points handed over as an outline.
    const Data header = Data().s16(1).zeros(8);
    // Apart from the first, each case decodes to valid points but uses bytes the writer would not
    // choose. In the wrapping ones 32767 + 1 becomes -32768 and 30000 + 10000 becomes -25536, so
    // the re-encoded deltas must lead to those wrapped points.
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"canonical", written(*glyphOf({{{0, 0}, {300, 0, false}, {300, 5}, {300, 5}}}))},
        {"words for small deltas", simpleGlyphData({{{0, 0}, {10, -10}, {10, -10, false}}})},
        {"short delta of 0", Data(header).u16(1).u16(0).u8(0x01 | 0x02 | 0x20).u8(0x01 | 0x02 | 0x20).u8(0).u8(5)},
        {"repeat of no copies", Data(header).u16(0).u16(0).u8(0x01 | 0x08 | 0x10 | 0x20).u8(0)},
        {"equal flags apart", Data(header).u16(1).u16(0).u8(0x31).u8(0x31)},
        {"overlap bit", Data(header).u16(0).u16(0).u8(0x40 | 0x31)},
        {"short delta that wraps", Data(header).u16(1).u16(0).u8(0x01 | 0x20).u8(0x01 | 0x02 | 0x10 | 0x20).s16(32767).u8(1)},
        {"word that wraps", Data(header).u16(1).u16(0).u8(0x21).u8(0x21).s16(30000).s16(10000)},
    };
    // The first point has an x delta of 7 and a flag of its own, which leaves 256 equal flags,
    // exactly one full run. After the off-curve point the 300 equal flags split into 256 and 44.
    std::vector<Point> many(257, Point{7, 0, true});
    many.push_back(Point{7, 0, false});
    for (const Point& point : std::vector<Point>(300, Point{7, 0, true})) many.push_back(point);
    const Bytes runs = written(*glyphOf({many}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = parseSimple(c.data);
        std::vector<std::vector<Point>> contours;
        for (const Contour& contour : read->outline()->contours()) contours.push_back(contour.points);
        // A fresh parse, so that nothing was decoded before the write.
        EXPECT_EQ(rebuilt(*parseSimple(c.data)), written(*glyphOf(contours)));
    }
    // Runs longer than 256 flags, around a flag that differs.
    EXPECT_EQ(rebuilt(*parseSimple(runs)), runs);
}
