/*
 * Checks the head, hhea, maxp, hmtx and loca tables on the way from raw bytes to objects and back.
 * Tests start from a small table image, often with a few bytes changed, then compare parsed
 * fields, rewritten bytes, or the text of warnings and exceptions. The refresh tests hand over
 * FakeGlyph objects, which call back into the table being rebuilt. The tables lean on each other:
 * hmtx takes its counts from maxp and hhea, loca its format from head and its glyph count from
 * maxp, so those must be built first. Building hmtx from glyphs also writes its count back into
 * hhea.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OpenType/FontBuilder.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/HmtxTable.h"
#include "OpenType/LocaTable.h"
#include "OpenType/MaxpTable.h"

using namespace OpenType;
using namespace OpenType::testing;

namespace {

// Stands in for a glyph: reports fixed values to the tables' running updates.
struct FakeGlyph {
    bool empty = false;
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    HorizontalMetric metric_{};
    std::uint16_t points = 0, programSize = 0, depth = 1;

    bool isEmpty() const { return empty; }
    HorizontalMetric metric() const { return metric_; }
    // Passes the box on even when the glyph is marked empty, so leaving empty glyphs out of the
    // union is up to HeadTable::refresh.
    void addToHead(HeadTable& head) const { head.updateBox(xMin, yMin, xMax, yMax); }
    void addToHhea(HheaTable& hhea) const {
        // An empty glyph has no outline to measure, so it reports its advance alone and cannot
        // affect the bearings or the extent.
        if (empty) return hhea.updateAdvance(metric_.advanceWidth);
        // The difference of two signed 16-bit coordinates can exceed the signed range but fits
        // unsigned: at most 32767 - (-32768) = 65535.
        auto width = static_cast<std::uint16_t>(xMax - xMin);
        hhea.update(metric_.advanceWidth, metric_.leftSideBearing,
                    static_cast<std::int16_t>(metric_.advanceWidth - metric_.leftSideBearing - width),
                    static_cast<std::int16_t>(metric_.leftSideBearing + width));
    }
    void addToMaxp(MaxpTable& maxp) const {
        maxp.update({.points = points, .contours = 1, .instructionSize = programSize, .componentDepth = depth});
    }
};

using Glyphs = std::vector<std::shared_ptr<FakeGlyph>>;

// Works on its own copy, so the caller's bytes stay as they were. It overwrites without growing:
// at + with.size() must not pass the end of bytes.
Bytes patched(Bytes bytes, std::size_t at, const Bytes& with) {
    std::copy(with.begin(), with.end(), bytes.begin() + at);
    return bytes;
}

}  // namespace

TEST(HeadTable, ParsesAndWritesBackWithProperMagicAndZeroAdjustment) {
    Recording<> font;
    // Bytes 8 to 11 hold the checksum adjustment, set here to a nonzero value so that zeroing it
    // on output can be seen. The magic number is one too high, which must warn and not throw.
    Bytes input = patched(headTable(1, 0x5F0F3CF6, -2, 0xD2A3F1B0), 8, {0xAB, 0xCD, 0xEF, 0x01});
    HeadTable head(&font, bufferOf(input));
    EXPECT_EQ(font.warnings, std::vector<std::string>{": Invalid magic number: 5F0F3CF6."});
    EXPECT_EQ(head.magicNumber(), 0x5F0F3CF6u);
    EXPECT_EQ(head.created(), 0xD2A3F1B0);
    EXPECT_EQ(head.indexToLocFormat(), 1);
    EXPECT_EQ(head.fontDirectionHint(), -2);
    EXPECT_EQ(head.xMin(), -10);
    EXPECT_EQ(head.unitsPerEm(), 2048);

    // The getter still returns the magic number as read, but the written bytes carry the proper
    // one at 12 and a zero adjustment at 8. The other fields must come through unchanged.
    Bytes expected = patched(patched(input, 8, {0, 0, 0, 0}), 12, {0x5F, 0x0F, 0x3C, 0xF5});
    EXPECT_EQ(bytesOf(head.fileData()), expected);
    EXPECT_EQ(expected.size(), HeadTable::tableSize);
    // Trailing bytes are ignored.
    Bytes longer = headTable();
    longer.push_back(9);
    EXPECT_EQ(bytesOf(HeadTable(&font, bufferOf(longer)).fileData()), headTable());
}

TEST(HeadTable, RefusesBadFields) {
    Recording<> font;
    auto error = [&](const Bytes& bytes) { return errorText([&] { HeadTable(&font, bufferOf(bytes)); }); };
    // The accepted hints run from -2 to 2, so 2 passes here and 3 and -3 are the nearest values
    // refused.
    EXPECT_EQ(error(headTable(0, 0x5F0F3CF5, 2)), "no exception");
    EXPECT_EQ(error(headTable(0, 0x5F0F3CF5, 3)), ": Undefined font direction hint value: 3.");
    EXPECT_EQ(error(headTable(0, 0x5F0F3CF5, -3)), ": Undefined font direction hint value: -3.");
    EXPECT_EQ(error(headTable(2)), ": Unknown index to location format: 2.");
    EXPECT_EQ(error(headTable(-1)), ": Unknown index to location format: -1.");
    EXPECT_EQ(error(patched(headTable(), 52, {0, 1})), ": Unknown glyph data format: 1.");
    EXPECT_EQ(error(patched(headTable(), 0, {0, 2, 0, 0})), ": Unknown table version 20000.");
    Bytes head = headTable();
    // With 53 of the 54 bytes left, the last 16-bit field, which starts at 52, cannot be read
    // whole.
    EXPECT_EQ(error(Bytes(head.begin(), head.end() - 1)),
              ": Bounds checking error while reading 2 bytes from position 52.");
}

TEST(HeadTable, RefreshTakesUnionOfNonEmptyBoxesAndLocaFormat) {
    Recording<> font;
    HeadTable head(&font, bufferOf(headTable(1)));
    // The first and third boxes unite to xMin -5, yMin -200, xMax 100 and yMax 700. The second,
    // marked empty, is larger on each side, so counting it by mistake would change all four
    // values.
    Glyphs glyphs = {std::make_shared<FakeGlyph>(FakeGlyph{false, -5, 0, 100, 700}),
                     std::make_shared<FakeGlyph>(FakeGlyph{true, -900, -900, 900, 900}),
                     std::make_shared<FakeGlyph>(FakeGlyph{false, 10, -200, 50, 20})};
    // Without offsets a new loca is in format 0, while head was parsed with 1, so the check below
    // shows that refresh copies the format over.
    LocaTable loca(&font);
    head.refresh(glyphs, loca);
    EXPECT_EQ((std::vector<int>{head.xMin(), head.yMin(), head.xMax(), head.yMax()}),
              (std::vector<int>{-5, -200, 100, 700}));
    EXPECT_EQ(head.indexToLocFormat(), 0);

    // With no outline left to measure, the box becomes zero: neither the previous union nor the 1,
    // 2, 3, 4 of the empty glyph may remain.
    Glyphs allEmpty = {std::make_shared<FakeGlyph>(FakeGlyph{true, 1, 2, 3, 4})};
    head.refresh(allEmpty, loca);
    EXPECT_EQ((std::vector<int>{head.xMin(), head.yMin(), head.xMax(), head.yMax()}), (std::vector<int>{0, 0, 0, 0}));
}

TEST(HheaTable, ParsesChecksAndWritesWithReservedZeroed) {
    Recording<> font;
    Bytes input = patched(hheaTable(3), 24, {0, 5});  // a reserved word
    HheaTable hhea(&font, bufferOf(input));
    EXPECT_EQ(hhea.numberOfHMetrics(), 3);
    EXPECT_EQ(hhea.ascender(), 800);
    EXPECT_EQ(hhea.minRightSideBearing(), -5);
    // The expected bytes come from hheaTable(7), whose reserved words are zero, so one comparison
    // covers both the new count and the clearing of the 5 patched in at byte 24.
    hhea.setNumberOfHMetrics(7);
    EXPECT_EQ(bytesOf(hhea.fileData()), hheaTable(7));
    EXPECT_EQ(hheaTable(7).size(), HheaTable::tableSize);

    auto error = [&](const Bytes& bytes) { return errorText([&] { HheaTable(&font, bufferOf(bytes)); }); };
    EXPECT_EQ(error(patched(hheaTable(1), 0, {0, 0, 0x50, 0})), ": Unknown table version number 5000.");
    EXPECT_EQ(error(patched(hheaTable(1), 32, {0xFF, 0xFF})), ": Unknown metric data format: -1.");
    // Two bytes short of a full table, yet the version is what gets reported: it is checked before
    // the missing last field is read.
    EXPECT_EQ(error(Bytes(34, 0)), ": Unknown table version number 0.");
}

TEST(HheaTable, RefreshFromGlyphs) {
    Recording<> font;
    HheaTable hhea(&font, bufferOf(hheaTable(1)));
    // The empty first glyph supplies the largest advance. The second has width 500, right bearing
    // 600 - 20 - 500 = 80 and extent 520; the third has width 730 and extent -30 + 730 = 700, and
    // sets the other three values.
    Glyphs glyphs = {std::make_shared<FakeGlyph>(FakeGlyph{true, 0, 0, 0, 0, {1200, 0}}),
                     std::make_shared<FakeGlyph>(FakeGlyph{false, 20, 0, 520, 0, {600, 20}}),
                     std::make_shared<FakeGlyph>(FakeGlyph{false, -30, 0, 700, 0, {650, -30}})};
    hhea.refresh(glyphs);
    EXPECT_EQ(hhea.advanceWidthMax(), 1200);
    EXPECT_EQ(hhea.minLeftSideBearing(), -30);
    EXPECT_EQ(hhea.minRightSideBearing(), -50);  // 650 + 30 - 730
    EXPECT_EQ(hhea.xMaxExtent(), 700);

    // Taken as a signed 16-bit number, 40000 would be -25536 and lose to 500. The bearings of 9
    // must not show up, since without outlines the minima and the extent are 0.
    Glyphs allEmpty = {std::make_shared<FakeGlyph>(FakeGlyph{true, 0, 0, 0, 0, {500, 9}}),
                       std::make_shared<FakeGlyph>(FakeGlyph{true, 0, 0, 0, 0, {40000, 9}})};
    hhea.refresh(allEmpty);
    EXPECT_EQ(hhea.advanceWidthMax(), 40000);  // compared unsigned
    EXPECT_EQ(hhea.minLeftSideBearing(), 0);
    EXPECT_EQ(hhea.minRightSideBearing(), 0);
    EXPECT_EQ(hhea.xMaxExtent(), 0);
}

TEST(MaxpTable, ParsesWritesAndRefreshKeepsInterpreterLimits) {
    Recording<> font;
    MaxpTable maxp(&font, bufferOf(maxpTable(5)));
    EXPECT_EQ(maxp.numGlyphs(), 5);
    EXPECT_EQ(maxp.maxPoints(), 10);
    EXPECT_EQ(bytesOf(maxp.fileData()), maxpTable(5));
    EXPECT_EQ(maxpTable(5).size(), MaxpTable::tableSize);

    // These limits describe the font's programs and cannot be worked out from glyph outlines, so
    // refresh must keep them while it replaces the glyph maxima.
    maxp.setMaxStackElements(256);
    maxp.setMaxTwilightPoints(10);
    maxp.setMaxZones(1);
    maxp.setMaxStorage(4);
    maxp.setMaxFunctionDefs(3);
    maxp.setMaxInstructionDefs(0);
    maxp.setMaxSizeOfInstructions(10);
    // The fields after the metric are points, program size and depth. The maxima come from
    // different glyphs: 60000 points, which needs unsigned comparison, and depth 2 from the
    // second, program size 37 from the first, above the 10 set earlier. The glyph count drops from
    // 5 to 2.
    Glyphs glyphs = {std::make_shared<FakeGlyph>(FakeGlyph{false, 0, 0, 0, 0, {}, 4, 37, 1}),
                     std::make_shared<FakeGlyph>(FakeGlyph{false, 0, 0, 0, 0, {}, 60000, 5, 2})};
    maxp.refresh(glyphs);
    Bytes written = bytesOf(maxp.fileData());
    // Ten twilight points need the twilight zone, whatever maxZones said.
    EXPECT_EQ(written, Data().u32(0x00010000).u16(2).u16(60000).u16(1).u16(0).u16(0).u16(2).u16(10).u16(4).u16(3)
                           .u16(0).u16(256).u16(37).u16(0).u16(2).bytes);

    EXPECT_EQ(errorText([&] { MaxpTable(&font, bufferOf(patched(maxpTable(1), 0, {0, 0, 0x50, 0}))); }),
              ": Unknown maxp table version number: 5000.");
    // Leaves 31 bytes, so the last 16-bit field at 30 is cut in half.
    Bytes cut = maxpTable(1);
    cut.pop_back();
    EXPECT_EQ(errorText([&] { MaxpTable(&font, bufferOf(cut)); }),
              ": Bounds checking error while reading 2 bytes from position 30.");
}

// Sanitisers refuse a font of no zones, or of more than the two there are;
// a dehinted font declares 0.
TEST(MaxpTable, ZonesAreWrittenAsOneOrTwo) {
    // Twilight points force two zones whatever was set: {1, 4} gives 2. Without them the number is
    // brought into the range 1 to 2, so 0 gives 1 and 3 gives 2.
    struct Case {
        std::uint16_t zones, twilightPoints, written;
    } cases[] = {{0, 0, 1}, {0, 4, 2}, {1, 0, 1}, {1, 4, 2}, {2, 0, 2}, {3, 0, 2}};
    for (const Case& c : cases) {
        Recording<> font;
        MaxpTable maxp(&font, bufferOf(maxpTable(1)));
        maxp.setMaxZones(c.zones);
        maxp.setMaxTwilightPoints(c.twilightPoints);
        maxp.refresh(Glyphs{});
        Bytes written = bytesOf(maxp.fileData());
        // Bytes 14 and 15 hold maxZones, high byte first.
        EXPECT_EQ(written[14] * 256 + written[15], c.written) << c.zones << " zones, " << c.twilightPoints << " points";
    }
}

TEST(HmtxTable, ExpandsShortFormAndChecksCounts) {
    Recording<> font;
    MaxpTable maxp(&font, bufferOf(maxpTable(5)));
    HheaTable hhea(&font, bufferOf(hheaTable(3)));
    // Three full metrics of 4 bytes and two lone bearings of 2 make 16 bytes. Glyphs 3 and 4 have
    // no advance of their own and repeat the last full one, 700.
    Bytes data = Data().u16(500).s16(1).u16(600).s16(-2).u16(700).s16(3).s16(4).s16(-5);
    HmtxTable hmtx(&font, maxp, hhea, bufferOf(data));
    EXPECT_EQ(hmtx.metrics(), (std::vector<HorizontalMetric>{{500, 1}, {600, -2}, {700, 3}, {700, 4}, {700, -5}}));
    // An index past the last glyph gives the last metric instead of failing.
    EXPECT_EQ(hmtx.metric(9), (HorizontalMetric{700, -5}));
    EXPECT_TRUE(font.warnings.empty());

    Bytes longer = data;
    longer.push_back(0);
    HmtxTable(&font, maxp, hhea, bufferOf(longer));
    EXPECT_EQ(font.warnings, std::vector<std::string>{": Table extends beyond data."});

    auto error = [&](std::uint16_t full, std::uint16_t glyphs, const Bytes& bytes) {
        // Both tables are built outside errorText, so an exception from either one cannot pass for
        // an error of hmtx.
        MaxpTable m(&font, bufferOf(maxpTable(glyphs)));
        HheaTable h(&font, bufferOf(hheaTable(full)));
        return errorText([&] { HmtxTable(&font, m, h, bufferOf(bytes)); });
    };
    EXPECT_EQ(error(0, 5, data), ": Invalid number of full horizontal metrics: 0.");
    EXPECT_EQ(error(6, 5, data), ": More horizontal metrics than glyphs.");
    // Six glyphs need 12 + 3 * 2 = 18 bytes; the third lone bearing would start at 16, where the
    // data end.
    EXPECT_EQ(error(3, 6, data), ": Bounds checking error while reading 2 bytes from position 16.");
}

TEST(HmtxTable, RebuildSplitsAtTrailingRunOfEqualAdvances) {
    // One advance of the trailing equal run is kept and the rest are dropped. For 500, 600, 600,
    // 600 that is 2 full metrics and 2 lone bearings, 2 * 4 + 2 * 2 = 12 bytes. In 500, 600, 500
    // the equal values are not adjacent, so all three stay full.
    struct Case {
        std::vector<std::uint16_t> advances;
        std::uint16_t full;
        std::size_t bytes;
    };
    const std::vector<Case> cases = {
        {{500, 600, 600, 600}, 2, 12}, {{500, 600, 500}, 3, 12}, {{500}, 1, 4}, {{600, 600, 600}, 1, 8}};
    Recording<> font;
    for (const Case& c : cases) {
        // The count of 99 fits none of the cases, so the check below passes only if building hmtx
        // stores the new count in hhea.
        HheaTable hhea(&font, bufferOf(hheaTable(99)));
        Glyphs glyphs;
        // Bearings rise by one per glyph, so a bearing given to the wrong glyph shows up when the
        // metrics are read back.
        std::int16_t bearing = 10;
        for (std::uint16_t advance : c.advances)
            glyphs.push_back(std::make_shared<FakeGlyph>(FakeGlyph{false, 0, 0, 0, 0, {advance, bearing++}}));
        HmtxTable hmtx(&font, glyphs, hhea);
        EXPECT_EQ(hhea.numberOfHMetrics(), c.full);
        Bytes written = bytesOf(hmtx.fileData());
        EXPECT_EQ(written.size(), c.bytes);
        // What was written reads back as the same metrics.
        MaxpTable maxp(&font, bufferOf(maxpTable(static_cast<std::uint16_t>(glyphs.size()))));
        // Reading back relies on the count that the rebuild left in hhea; it tells the reader
        // where lone bearings begin.
        EXPECT_EQ(HmtxTable(&font, maxp, hhea, hmtx.fileData()).metrics(), hmtx.metrics());
    }
    EXPECT_TRUE(font.warnings.empty());
}

TEST(LocaTable, ReadsBothFormatsAndSwitchesToLongPast65535) {
    Recording<> font;
    MaxpTable maxp(&font, bufferOf(maxpTable(2)));
    HeadTable shortHead(&font, bufferOf(headTable(0)));
    HeadTable longHead(&font, bufferOf(headTable(1)));
    // The short format stores half of each offset, so 10 means 20 and 0xFFFF means 131070. Two
    // glyphs need three offsets, the last marking the end, and the fourth word, 77, is ignored.
    LocaTable shortLoca(&font, shortHead, maxp, bufferOf(Data().u16(0).u16(10).u16(0xFFFF).u16(77)));
    EXPECT_EQ(shortLoca.offsets(), (std::vector<std::uint32_t>{0, 20, 131070}));
    EXPECT_EQ(bytesOf(shortLoca.fileData()), (Data().u16(0).u16(10).u16(0xFFFF).bytes));
    LocaTable longLoca(&font, longHead, maxp, bufferOf(Data().u32(0).u32(3).u32(70000)));
    EXPECT_EQ(longLoca.offsets(), (std::vector<std::uint32_t>{0, 3, 70000}));
    EXPECT_EQ(bytesOf(longLoca.fileData()), (Data().u32(0).u32(3).u32(70000).bytes));
    // The third offset has 2 of its 4 bytes, so the read at position 8 fails.
    EXPECT_EQ(errorText([&] { LocaTable(&font, longHead, maxp, bufferOf(Data().u32(0).u32(4).u16(0))); }),
              ": Bounds checking error while reading 4 bytes from position 8.");

    // A loca built up by addOffset starts short and turns long at the first offset above 65535,
    // although the reader above accepts 131070 in the short form.
    LocaTable rebuilt(&font);
    EXPECT_EQ(rebuilt.format(), 0);
    rebuilt.addOffset(0);
    rebuilt.addOffset(65532);
    rebuilt.addOffset(65535);
    EXPECT_EQ(rebuilt.format(), 0);
    rebuilt.addOffset(65536);
    EXPECT_EQ(rebuilt.format(), 1);
    rebuilt.addOffset(4);
    EXPECT_EQ(rebuilt.format(), 1);  // never switches back
    // Five offsets at 4 bytes each: those added before the switch are written long as well.
    EXPECT_EQ(rebuilt.fileData()->size(), 20u);
}
