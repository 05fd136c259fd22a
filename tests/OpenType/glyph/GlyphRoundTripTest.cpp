/*
 * Tests that whole fonts survive having their glyphs extracted and written anew. A real font and a
 * small sample are written, read again or handed to outside checkers, and compared. Damaged copies
 * are then run through the same steps, where an exception naming the font is acceptable but a
 * crash is not. Two tests also limit the time taken. Asking for one glyph extracts the font's
 * glyphs, so the tests do that before writing; otherwise glyf would not be rebuilt.
 */
#include "OpenType/TrueTypeFont.h"

#include "OpenType/Exception.h"
#include "OpenType/Glyph.h"
#include "OpenType/LocaTable.h"
#include "GlyphFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

using namespace OpenType;
using namespace OpenType::testing;

namespace {

const std::string realFont = ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf";
const std::string checker = ORVANE_SOURCE_DIR "/tests/OpenType/glyph/check_glyph_roundtrip.py";
const char* const python = "/usr/bin/python3";
const char* const sanitizer = "/usr/bin/ots-sanitize";

// Discards the command's output and looks just at its exit status, so a missing program counts as
// a failure too.
bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

Ref<TestFont> extracted(const std::string& path) {
    Ref<TestFont> font = makeRef<TestFont>();
    font->read(util::String(path));
    font->glyph(0);
    return font;
}

// A font and a copy whose glyf table is cut to the given length.
Bytes withGlyfCut(const Bytes& font, std::size_t length) {
    Bytes cut = font;
    // The table count is a big-endian word at byte 4. The directory starts at byte 12 with 16
    // bytes a record: tag, checksum, offset and length.
    const std::size_t tables = std::size_t(font[4]) << 8 | font[5];
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string(font.begin() + std::ptrdiff_t(record), font.begin() + std::ptrdiff_t(record + 4)) != "glyf")
            continue;
        // Stores the length big-endian in the record's last four bytes, so 300 becomes 0, 0, 1,
        // 44. The file keeps its size and glyf its bytes; what changes is how much of them the
        // font may use.
        for (int b = 0; b < 4; ++b) cut[record + 12 + std::size_t(b)] = std::uint8_t(length >> (24 - 8 * b));
    }
    return cut;
}

// Extracts the glyphs, assembles every outline and writes the font: either
// all of it works or an OpenType::Exception says why.
std::string extractAndWrite(const Bytes& bytes) {
    return errorText([&] {
        auto font = readFont(bytes, "damaged.ttf");
        // Assembling the outlines follows component references and anchors, so damage there can
        // come to light before the font is written.
        for (std::uint16_t i = 0; i < font->glyphCount(); ++i) font->glyph(i)->outline();
        font->write(util::String(tempPath("damaged-out.ttf")));
    });
}

// Covers the forms in one small font: an empty glyph, one with two contours and a program, one
// with off-curve points alone, a composite with a scale, an anchor and a program, and a composite
// of that composite with a full matrix.
Bytes sampleFont() {
    const Bytes program = {0xB0, 0x01};
    return glyphFont({
        {},
        simpleGlyphData({{{0, 0}, {50, 100, false}, {100, 0}}, {{10, 10}, {20, 10}, {20, 20, false}}}, {0x4B}),
        simpleGlyphData({{{-5, -5, false}, {5, -5, false}, {5, 5, false}, {-5, 5, false}}}),
        compositeGlyphData({{1, -20, 30, true, {0x2000}}, {2, 3, 1, false}}, &program),
        compositeGlyphData({{3}, {1, 0, 0, true, {0x4000, 0x1000, -0x1000, 0x4000}}}),
    });
}

}  // namespace

TEST(GlyphRoundTrip, RealFontKeepsItsGlyphsAndPassesIndependentChecks) {
    const auto start = std::chrono::steady_clock::now();
    auto font = extracted(realFont);
    EXPECT_TRUE(font->warnings.empty());
    const std::uint16_t count = font->glyphCount();
    ASSERT_GT(count, 5000);
    unsigned composites = 0;
    // Adds 1 for each composite. The bounds on both counts make sure that the comparison below
    // covers many glyphs of either kind.
    for (std::uint16_t i = 0; i < count; ++i) composites += font->glyph(i)->isComposite();
    EXPECT_GT(composites, 100u);

    const std::string out = tempPath("dejavu-glyphs.ttf");
    font->write(util::String(out));
    auto again = extracted(out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0) << "reading and writing should take time linear in the glyphs";

    ASSERT_EQ(again->glyphCount(), count);
    for (std::uint16_t i = 0; i < count; ++i) {
        auto a = font->glyph(i), b = again->glyph(i);
        // ASSERT ends the test at the first glyph that differs, so one fault does not produce
        // thousands of messages.
        ASSERT_EQ(pointsOf(*a->outline()), pointsOf(*b->outline())) << i;
        ASSERT_EQ(a->name(), b->name()) << i;
        ASSERT_EQ(a->metric(), b->metric()) << i;
        ASSERT_EQ(a->box(), b->box()) << i;
    }
    // Writing what was written changes nothing.
    const std::string twice = tempPath("dejavu-glyphs-2.ttf");
    // The second write starts from the font's own output, so any difference means that the writer
    // has no stable form.
    again->write(util::String(twice));
    EXPECT_EQ(readBytes(twice), readBytes(out));

    if (!std::ifstream(sanitizer)) GTEST_SKIP() << sanitizer << " is not installed";
    EXPECT_TRUE(runs(std::string(sanitizer) + " '" + out + "' '" + tempPath("dejavu-sanitized.ttf") + "'"));
    if (!runs(std::string(python) + " -c 'import fontTools'")) GTEST_SKIP() << "fontTools is not installed";
    const std::string command = std::string(python) + " '" + checker + "' '" + realFont + "' '" + out + "'";
    // Called directly and not through runs(), so that the checker's output reaches the test log.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(GlyphRoundTrip, SampleFontPassesIndependentChecks) {
    auto font = readFont(sampleFont(), "sample.ttf");
    font->glyph(0);
    const std::string out = tempPath("sample-out.ttf");
    font->write(util::String(out));
    // Glyph 4 contains glyph 3, which contains the simple glyphs 1 and 2, hence three levels.
    EXPECT_EQ(extracted(out)->glyph(4)->componentDepth(), 3);
    // The sanitizer wants tables this fixture lacks (cmap, name, OS/2).
    if (!runs(std::string(python) + " -c 'import fontTools'")) GTEST_SKIP() << "fontTools is not installed";
    // The checker compares two files on disk, so the untouched sample is written out as its input.
    const std::string input = writeTempFile("sample-in.ttf", sampleFont());
    const std::string command = std::string(python) + " '" + checker + "' '" + input + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(GlyphRoundTrip, DamagedGlyphDataEndInCleanErrors) {
    // Every cut of the whole file, and of glyf alone.
    const Bytes sample = sampleFont();
    // The undamaged sample has to pass first; otherwise the errors below would prove nothing about
    // the damage.
    EXPECT_EQ(extractAndWrite(sample), "no exception");
    for (std::size_t length = 0; length < sample.size(); ++length) {
        const std::string text = extractAndWrite(Bytes(sample.begin(), sample.begin() + std::ptrdiff_t(length)));
        EXPECT_NE(text, "no exception") << length;
    }
    // The sample's glyf has 152 bytes, so each of these lengths cuts into its glyphs. The text
    // must begin with the font's name, which rfind from position 0 tests.
    for (std::size_t length = 0; length < 120; ++length) {
        const std::string text = extractAndWrite(withGlyfCut(sample, length));
        EXPECT_EQ(text.rfind("Font \"", 0), 0u) << length << ": " << text;
    }
    // Every byte of glyf overwritten with a few telling values.
    const Bytes glyf = bytesOf(readFont(sample)->table("glyf", true)->fileData());
    // Finds glyf in the file by its contents, so the bytes can be overwritten in place with the
    // directory left as it is.
    const std::size_t glyfStart = std::search(sample.begin(), sample.end(), glyf.begin(), glyf.end()) - sample.begin();
    for (std::size_t i = 0; i < glyf.size(); ++i)
        for (std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            Bytes damaged = sample;
            damaged[glyfStart + i] = value;
            const std::string text = extractAndWrite(damaged);
            // A changed byte can still give a valid glyph, for example when it moves a point or
            // equals the old value, so success is allowed here.
            EXPECT_TRUE(text == "no exception" || text.rfind("Font \"", 0) == 0) << i << ": " << text;
        }
}

TEST(GlyphRoundTrip, RealFontWithCutGlyphDataEndsInCleanErrors) {
    const Bytes file = readBytes(realFont);
    auto font = readFont(file, "dejavu-cut.ttf");
    const std::size_t glyfLength = font->table("glyf", true)->fileData()->size();
    for (std::size_t i = 0; i <= 60; ++i) {
        // Steps through the table in 61 parts. Adding i % 7 varies the lengths, so that they do
        // not follow the even steps alone; the largest still stays below the full length.
        const std::size_t length = glyfLength * i / 61 + i % 7;
        // Asking for glyph 0 is enough to meet damage anywhere, because the first request extracts
        // the whole table.
        const std::string text = errorText([&] { readFont(withGlyfCut(file, length), "dejavu-cut.ttf")->glyph(0); });
        EXPECT_NE(text.find("extracting glyph data: "), std::string::npos) << length << ": " << text;
    }
}

TEST(GlyphRoundTrip, ThousandsOfGlyphsTakeLinearTime) {
    // 20000 composites, each of the one before and a square: a long chain
    // broken every 50 glyphs so that the nesting stays legal.
    std::vector<Bytes> glyphs = {simpleGlyphData({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}})};
    for (std::uint16_t i = 1; i < 20000; ++i) {
        // Each multiple of 50 starts again from the square. Glyph 49 has depth 50, glyph 50 has
        // depth 2, and glyph 99 reaches 51, the deepest, which stays under the limit of 64.
        const std::uint16_t previous = i % 50 == 0 ? 0 : std::uint16_t(i - 1);
        glyphs.push_back(compositeGlyphData({{previous, 1, 1}, {0, 2, 2}}));
    }
    const auto start = std::chrono::steady_clock::now();
    auto font = readFont(glyphFont(glyphs), "many.ttf");
    font->glyph(0);
    font->write(util::String(tempPath("many-out.ttf")));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Checked after the clock has been read. It confirms that the chain really nests, since flat
    // glyphs would make the time limit meaningless.
    EXPECT_EQ(font->glyph(49)->componentDepth(), 50);
    EXPECT_LT(seconds, 30.0);
}
