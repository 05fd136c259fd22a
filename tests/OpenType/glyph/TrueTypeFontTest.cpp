/*
 * Checks a font as a whole: reading it, extracting its glyphs on demand, changing it, writing it
 * to a file and reading that file back. Asking for a glyph turns the glyph tables into objects and
 * drops them, and a later write builds new ones from the objects. Without that step the write
 * passes the old tables through unchanged, so tests that need a rebuild call glyph() first. Error
 * texts are compared in full, including the chain of activities in front of the message.
 */
#include "OpenType/TrueTypeFont.h"

#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/HmtxTable.h"
#include "OpenType/LocaTable.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/PostTable.h"
#include "GlyphFixtures.h"

#include <gtest/gtest.h>

using namespace OpenType;
using namespace OpenType::testing;

namespace {

std::string quoted(const TrueTypeFont& font) { return "Font \"" + font.name().toStd() + "\""; }

// Writes the font and reads the result back.
Ref<TestFont> rewritten(TrueTypeFont& font, const std::string& name = "out.ttf") {
    // Calls without a name share one path within a test, so a later call overwrites the earlier
    // file.
    const std::string path = tempPath(name);
    font.write(util::String(path));
    Ref<TestFont> again = makeRef<TestFont>();
    again->read(util::String(path));
    return again;
}

Bytes tableBytes(TrueTypeFont& font, Tag tag) { return bytesOf(font.table(tag, true)->fileData()); }

// 15 bytes: one contour of one point at (0, 0), no program.
const Bytes onePoint = Data().s16(1).zeros(8).u16(0).u16(0).u8(0x31);

// Puts the glyph behind start zero bytes and fills up with zeros to total. The final resize also
// cuts, so total must be at least start plus the glyph's size to keep the glyph whole.
Bytes at(std::size_t start, const Bytes& glyph, std::size_t total) {
    Bytes glyf(start, 0);
    glyf.insert(glyf.end(), glyph.begin(), glyph.end());
    glyf.resize(total, 0);
    return glyf;
}

}  // namespace

TEST(TrueTypeFont, GlyphCountComesFromMaxpUntilTheGlyphsAreExtracted) {
    // The loca points past the end of glyf: only glyph extraction notices.
    auto broken = readFont(glyfFont(Bytes(1, 0), {0, 40, 80}));
    EXPECT_EQ(broken->glyphCount(), 2);
    EXPECT_FALSE(broken->glyphsExtracted());
    EXPECT_EQ(errorText([&] { broken->glyph(0); }),
              quoted(*broken) + ", extracting glyph data: Bounds checking error while reading 2 bytes from position 0.");

    auto font = readFont(glyphFont({onePoint, {}, onePoint}));
    EXPECT_EQ(font->glyphCount(), 3);
    font->glyph(0);
    EXPECT_TRUE(font->glyphsExtracted());
    EXPECT_EQ(font->glyphCount(), 3);
    // The number in the message is the glyph count, so the last valid index is 2.
    EXPECT_EQ(errorText([&] { font->glyph(3); }), quoted(*font) + ": Glyph index 3 out of bounds ( max 3).");
}

TEST(TrueTypeFont, ExtractionBuildsGlyphsAndDropsTheGlyphTables) {
    auto font = readFont(glyphFont({onePoint, {}, compositeGlyphData({{0, 5, 5}})}));
    auto simple = font->glyph(0);
    EXPECT_FALSE(simple->isEmpty());
    EXPECT_TRUE(font->glyph(1)->isEmpty());
    EXPECT_TRUE(font->glyph(2)->isComposite());
    EXPECT_EQ(simple->metric(), (HorizontalMetric{600, 0}));
    EXPECT_EQ(font->glyph(2)->metric(), (HorizontalMetric{600, 2}));
    EXPECT_EQ(simple->font(), font.get());
    // These tables are now held as glyph objects, and keeping them as well would leave two sources
    // for the same data. The next loop lists tables that stay, because they describe more than
    // single glyphs.
    for (Tag tag : {Tag("loca"), Tag("hmtx"), Tag("glyf")}) EXPECT_FALSE(font->table(tag, false)) << tag.text();
    for (Tag tag : {Tag("head"), Tag("hhea"), Tag("maxp"), Tag("post")}) EXPECT_TRUE(font->table(tag, false)) << tag.text();
    EXPECT_TRUE(font->post()->names().empty());
    EXPECT_TRUE(font->warnings.empty());
}

TEST(TrueTypeFont, ExtractionErrorsCarryTheirActivities) {
    // Each nested step adds its activity before the colon, so a missing or bad table names the
    // path that led to it. In the overlap case the 15 bytes of glyph data start at 1 and end at
    // 16, beyond the next offset of 15.
    struct Case {
        Bytes font;
        std::string text;
    } cases[] = {
        {glyphFont({onePoint, Data().s16(0).zeros(12)}),
         ", extracting glyph data: Invalid number of contours in glyph 1: 0."},
        {glyphFont({Data().s16(-2).zeros(12)}), ", extracting glyph data: Invalid number of contours in glyph 0: -2."},
        {glyfFont(at(1, onePoint, 16), {1, 15}), ", extracting glyph data: Overlapping glyph data in glyph 0."},
        {glyphFont({Data().s16(2).zeros(8).u16(3).u16(3)}),
         ", extracting glyph data: Error in contour endpoints: 3 follows 3."},
        {buildSfnt({{"head", headTable(1)}, {"maxp", maxpTable(1)}, {"loca", Bytes(8, 0)}, {"post", post3()}}),
         ", extracting glyph data, extracting 'hmtx' table: No 'hmtx' table was found."},
        {buildSfnt({{"head", headTable(1)}, {"maxp", maxpTable(1)}, {"loca", Bytes(8, 0)}, {"post", post3()},
                    {"hmtx", Bytes(4, 0)}, {"hhea", Bytes(8, 0)}}),
         ", extracting glyph data, extracting 'hmtx' table, extracting 'hhea' table: Unknown table version number 0."},
        {buildSfnt({{"head", headTable(1)}, {"maxp", maxpTable(1)}, {"loca", Bytes(8, 0)}, {"post", post3()},
                    {"hmtx", Bytes(4, 0)}, {"hhea", hheaTable(1)}}),
         ", extracting glyph data: No 'glyf' table was found."},
    };
    for (const Case& c : cases) {
        auto font = readFont(c.font);
        EXPECT_EQ(errorText([&] { font->glyph(0); }), quoted(*font) + c.text);
        // Nothing was extracted, so asking again fails the same way.
        EXPECT_FALSE(font->glyphsExtracted());
    }
    // The 'head' table is needed as soon as the font is read, so readFont itself throws and there
    // is no font object to take the quoted name from. Hence the checks on parts of the text.
    EXPECT_EQ(errorText([] { readFont(buildSfnt({{"maxp", maxpTable(1)}})); }).substr(0, 5), "Font ");
    EXPECT_NE(errorText([] { readFont(buildSfnt({{"maxp", maxpTable(1)}})); }).find(": No 'head' table was found."),
              std::string::npos);
}

TEST(TrueTypeFont, GapsBetweenGlyphDataWarnBeyondPadding) {
    // The glyph's data end at 16 (or 17); the next glyph starts at the second offset.
    struct Case {
        std::size_t start;
        std::uint32_t next;
        bool warns;
    } cases[] = {{1, 20, true}, {1, 16, false}, {2, 20, false}, {2, 21, true}};
    for (const Case& c : cases) {
        auto font = readFont(glyfFont(at(c.start, onePoint, c.next), {std::uint32_t(c.start), c.next}));
        font->glyph(0);
        const std::vector<std::string> expected = {quoted(*font) + ", extracting glyph data: Gap between glyph data positions in glyph 0."};
        EXPECT_EQ(font->warnings, c.warns ? expected : std::vector<std::string>{}) << c.start << " " << c.next;
    }
}

TEST(TrueTypeFont, WriteRebuildsGlyfLocaAndMetrics) {
    // Glyph 1 has equal offsets but bytes in between: it is empty and its bytes go.
    Bytes glyf = at(0, onePoint, 16);
    Bytes square = simpleGlyphData({{{10, -20}, {110, -20}, {110, 80, false}, {10, 80}}}, {0xB0, 0x01, 0x2B});
    glyf.insert(glyf.end(), square.begin(), square.end());
    glyf.resize(glyf.size() + 3, 0);  // a gap after the second glyph is dropped too
    std::vector<std::uint32_t> offsets = {0, 16, 16, std::uint32_t(16 + square.size() + 3)};
    // These bytes lie behind the last offset and belong to no glyph, so the rebuilt table must not
    // carry them along.
    glyf.resize(glyf.size() + 12, 0xEE);
    auto font = readFont(glyfFont(glyf, offsets));
    // The program shrinks from three bytes to two, so the new tables can be right only if they are
    // built from the changed glyph and not from the old data.
    font->glyph(2)->setInstructions(makeRef<ByteBuffer>(Bytes{0xB0, 0x07}.data(), 2));
    auto again = rewritten(*font);

    const Bytes newGlyf = tableBytes(*again, "glyf");
    EXPECT_EQ(newGlyf.size() % 4, 0u);
    ASSERT_EQ(again->glyphCount(), 3);
    auto loca = again->loca();
    EXPECT_EQ(loca->format(), 0);
    // Glyph 0 takes 15 bytes and is padded to 16. Glyph 1 is empty and repeats that offset, and
    // the last offset equals the table size, so nothing trails behind.
    EXPECT_EQ(loca->offsets(), (std::vector<std::uint32_t>{0, 16, 16, std::uint32_t(newGlyf.size())}));
    auto glyph = again->glyph(2);
    EXPECT_EQ(glyph->box(), (BoundingBox{10, -20, 110, 80}));
    EXPECT_EQ(bytesOf(glyph->instructions()), (Bytes{0xB0, 0x07}));
    EXPECT_EQ(glyph->metric(), (HorizontalMetric{600, 2}));
    // The font box unites the glyph boxes: xMin 0 comes from the point of glyph 0, while yMin -20
    // and xMax 110 come from glyph 2.
    EXPECT_EQ(again->head()->xMin(), 0);
    EXPECT_EQ(again->head()->yMin(), -20);
    EXPECT_EQ(again->head()->xMax(), 110);
    EXPECT_EQ(again->head()->indexToLocFormat(), 0);
    // All glyphs have the advance 600, so one full entry is enough and the others store just their
    // side bearing.
    EXPECT_EQ(again->hhea()->numberOfHMetrics(), 1);
    EXPECT_EQ(again->hhea()->advanceWidthMax(), 600);
    // Glyph 2: 600 - 2 - 100.
    EXPECT_EQ(again->hhea()->minRightSideBearing(), 498);
    // The extent is the left side bearing plus the box width: 2 + (110 - 10) = 102.
    EXPECT_EQ(again->hhea()->xMaxExtent(), 102);
    EXPECT_EQ(again->maxp()->maxSizeOfInstructions(), 2);
    EXPECT_EQ(again->maxp()->maxPoints(), 4);
    // The first write added the rebuilt tables to the font, so a second one finds them in place
    // and fails. After extraction a font object can be written once.
    EXPECT_EQ(errorText([&] { font->write(util::String(tempPath("second.ttf"))); }),
              quoted(*font) + ", preparing file data for \"" + tempPath("second.ttf") +
                  "\": There is already a 'glyf' table.");
}

TEST(TrueTypeFont, StoredBoxesStayWhenAsked) {
    // The curve bulges to y 50 only, while its off-curve point is at 100,
    // and the stored box is the fixture's zeros.
    const Bytes curve = simpleGlyphData({{{0, 0}, {50, 100, false}, {100, 0}}});
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "recomputed");
        auto font = readFont(glyphFont({onePoint, curve}));
        font->setKeepStoredBoxes(keep);
        // Extraction is needed here, because a font whose glyphs were not extracted is written
        // with its old tables and the setting would have nothing to act on.
        font->glyph(0);
        auto again = rewritten(*font);
        const BoundingBox box = keep ? BoundingBox{0, 0, 0, 0} : BoundingBox{0, 0, 100, 50};
        EXPECT_EQ(again->glyph(1)->box(), box);
        EXPECT_EQ(again->head()->xMax(), box.xMax);
        // Both boxes have xMin 0, so the extent is the bearing plus xMax. The kept box must
        // therefore reach 'head' and 'hhea' too, not just the glyph's own header.
        EXPECT_EQ(again->hhea()->xMaxExtent(), font->glyph(1)->metric().leftSideBearing + box.xMax);
    }
}

TEST(TrueTypeFont, LocaTurnsLongWhenGlyphDataPass65535Bytes) {
    // Alternating x needs a word per point: about 32 KB per glyph.
    std::vector<RawPoint> points;
    for (int i = 0; i < 16000; ++i) points.push_back({i % 2 ? 1000 : 0, 0});
    const Bytes big = simpleGlyphData({points});
    // Extracts before returning, since a write rebuilds the loca, and so chooses its format anew,
    // just for extracted glyphs.
    auto extracted = [](const Bytes& bytes) {
        auto font = readFont(bytes);
        font->glyph(0);
        return font;
    };
    // The input has long offsets; the rebuild chooses again.
    auto small = rewritten(*extracted(glyphFont({big, big})));
    EXPECT_EQ(small->head()->indexToLocFormat(), 0);
    // A glyph takes 14 bytes up to the flags, 1 + 63 * 2 = 127 bytes of flags and 15999 * 2 =
    // 31998 bytes of x deltas. That makes 32139, padded to 32140. Two glyphs give 64280 and keep
    // the short format, while three give 96420 and need the long one.
    EXPECT_EQ(small->loca()->offsets().back(), 64280u);
    auto large = rewritten(*extracted(glyphFont({big, big, big})));
    EXPECT_EQ(large->head()->indexToLocFormat(), 1);
    EXPECT_EQ(large->loca()->offsets().back(), 3 * 32140u);
    EXPECT_EQ(large->glyph(2)->pointCount(), 16000);
}

TEST(TrueTypeFont, UnextractedFontKeepsItsGlyphTablesByteForByte) {
    // The second glyph stores 5 and -5 as words, which a rebuild would shorten to single bytes.
    // Equal tables therefore show that the data were passed through.
    const Bytes input = glyphFont({onePoint, Data().s16(1).zeros(8).u16(0).u16(0).u8(0x01).s16(5).s16(-5)});
    auto font = readFont(input);
    const Bytes glyf = tableBytes(*font, "glyf"), loca = tableBytes(*font, "loca"), hmtx = tableBytes(*font, "hmtx");
    auto again = rewritten(*font);
    EXPECT_EQ(tableBytes(*again, "glyf"), glyf);
    EXPECT_EQ(tableBytes(*again, "loca"), loca);
    EXPECT_EQ(tableBytes(*again, "hmtx"), hmtx);
}

TEST(TrueTypeFont, ProgramTablesAreAddedOrReplaced) {
    auto font = readFont(glyphFont({onePoint}, {{"prep", Bytes{1, 2, 3}}}));
    font->setControlValueProgram(bufferOf({0xB0, 0x01}));
    // The font already has a 'prep' table and it is now set twice, so the last program must win
    // without an error about a duplicate.
    font->setControlValueProgram(bufferOf({0xB0, 0x02}));
    font->setFontProgram(bufferOf({0x2C}));
    // An empty buffer still creates the table, with no bytes in it.
    font->setControlValues(bufferOf({}));
    font->setGasp({{8, 2}, {0xFFFF, 3}});
    auto again = rewritten(*font);
    EXPECT_EQ(tableBytes(*again, "prep"), (Bytes{0xB0, 0x02}));
    EXPECT_EQ(tableBytes(*again, "fpgm"), (Bytes{0x2C}));
    EXPECT_EQ(tableBytes(*again, "cvt "), Bytes{});
    // Version 0 and the count 2 come first, then one pair of words per range: 8 with 2, and 0xFFFF
    // with 3.
    EXPECT_EQ(tableBytes(*again, "gasp"), (Bytes{0, 0, 0, 2, 0, 8, 0, 2, 0xFF, 0xFF, 0, 3}));

    EXPECT_EQ(errorText([&] { font->setGasp({}); }),
              quoted(*font) + ", creating 'gasp' table: Ranges should not be empty.");
}

TEST(TrueTypeFont, MaxpValuesAreSetAndSurviveTheRefresh) {
    auto font = readFont(glyphFont({onePoint}));
    font->glyph(0)->setInstructions(makeRef<ByteBuffer>(37));
    font->setMaxStorage(4);
    font->setMaxFunctionDefs(5);
    font->setMaxInstructionDefs(0);
    // The value is set below the 37 bytes that glyph 0 needs. The write refreshes this field from
    // the glyphs, so 37 comes back, while the other checked limits return as they were set.
    font->setMaxSizeOfInstructions(10);
    font->setMaxStackElements(256);
    font->setMaxZones(2);
    font->setMaxTwilightPoints(10);
    EXPECT_EQ(font->maxStackElements(), 256);
    EXPECT_EQ(font->maxFunctionDefs(), 5);
    auto maxp = rewritten(*font)->maxp();
    EXPECT_EQ(maxp->maxStorage(), 4);
    EXPECT_EQ(maxp->maxFunctionDefs(), 5);
    EXPECT_EQ(maxp->maxSizeOfInstructions(), 37);
    EXPECT_EQ(maxp->maxStackElements(), 256);
    EXPECT_EQ(maxp->maxZones(), 2);
    EXPECT_EQ(maxp->maxTwilightPoints(), 10);
    EXPECT_EQ(maxp->numGlyphs(), 1);
}

TEST(TrueTypeFont, CompositeCycleFailsTheWriteCleanly) {
    // Glyph 1 uses glyphs 0 and 2, and glyph 2 uses glyph 1 again. Extraction accepts this, and
    // the loop is found when the write follows the components.
    auto font = readFont(glyphFont({onePoint, compositeGlyphData({{0}, {2}}), compositeGlyphData({{1}})}));
    font->glyph(0);
    const std::string path = tempPath("cycle-out.ttf");
    EXPECT_EQ(errorText([&] { font->write(util::String(path)); }),
              quoted(*font) + ", preparing file data for \"" + path +
                  "\": Composite glyph 1 refers to itself through its components (1 -> 2 -> 1).");
    // The lists of fonts and activities are shared state that error texts are built from. They
    // must be empty again after the exception, or the next error would carry the prefix of this
    // one.
    EXPECT_TRUE(ErrorContext::fonts().empty());
    EXPECT_TRUE(ErrorContext::activities().empty());
}
