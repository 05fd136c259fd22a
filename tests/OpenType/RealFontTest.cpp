/*
 * Checks the font reader and writer against a real font and against synthetic large and damaged
 * ones. The real font is read, written and read again, and its tables are compared byte by byte;
 * single tables are also parsed and serialised on their own. Truncated files and tables must end
 * in a particular error text. Temporary files carry data between writer and reader, so a test
 * reads a file's bytes before it reuses the name. The thread test changes a process-wide limit and
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "OpenType/ByteStream.h"
#include "OpenType/FileIO.h"
#include "OpenType/FontBuilder.h"
#include "OpenType/HeadTable.h"
#include "OpenType/HheaTable.h"
#include "OpenType/HmtxTable.h"
#include "OpenType/LocaTable.h"
#include "OpenType/MaxpTable.h"
#include "OpenType/PostTable.h"
#include "OpenType/TrueTypeFont.h"
#include "util/Parallel.h"

using namespace OpenType;
using namespace OpenType::testing;

namespace {

const std::string realFont = ORVANE_SOURCE_DIR "/examples/DejaVuSans.ttf";
const char* const sanitizer = "/usr/bin/ots-sanitize";

// Copies the tables' bytes, so two fonts can be compared after either has been written. The key is
// the tag's text.
std::map<std::string, Bytes> tablesOf(Font& font) {
    std::map<std::string, Bytes> tables;
    for (const Ref<Table>& table : font.tables()) tables[table->tag().text().toStd()] = bytesOf(table->fileData());
    return tables;
}

// Adds the file up as big-endian 32-bit words, wrapping modulo 2^32. One to three bytes left over
// at the end are ignored.
std::uint32_t wordSum(const Bytes& file) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= file.size(); i += 4)
        sum += std::uint32_t(file[i]) << 24 | std::uint32_t(file[i + 1]) << 16 | std::uint32_t(file[i + 2]) << 8 |
               file[i + 3];
    return sum;
}

// Cut lengths: every one near the start, then a spread over the rest.
std::vector<std::size_t> cutLengths(std::size_t size, std::size_t dense, std::size_t spread) {
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < size && n < dense; ++n) cuts.push_back(n);
    if (size <= dense) return cuts;
    // The spread divides the rest evenly without reaching its ends: for size 1000, dense 400 and
    // spread 2 it adds 600 and 800. The last four lengths follow, up to size - 1, so the uncut
    // length does not occur. A length can appear twice, which merely repeats a check.
    for (std::size_t i = 1; i <= spread; ++i) cuts.push_back(dense + (size - dense) * i / (spread + 1));
    for (std::size_t n = size - 4; n < size; ++n) cuts.push_back(n);
    return cuts;
}

}  // namespace

TEST(RealFont, RoundTripKeepsEveryTableAndPassesTheSanitizer) {
    Recording<> font;
    font.read(realFont.c_str());
    EXPECT_TRUE(font.warnings.empty());
    std::map<std::string, Bytes> before = tablesOf(font);
    ASSERT_EQ(before.size(), 20u);

    std::string out = tempPath("roundtrip.ttf");
    font.write(out.c_str());
    Bytes written = readBytes(out);
    EXPECT_EQ(written.size(), readBytes(realFont).size());
    // In OpenType, the adjustment stored in head is chosen so that the whole file sums to this
    // constant. A wrong adjustment, or bytes changed after it was computed, shows up here.
    EXPECT_EQ(wordSum(written), 0xB1B0AFBAu);

    Recording<> again;
    again.read(out.c_str());
    EXPECT_TRUE(again.warnings.empty());
    std::map<std::string, Bytes> after = tablesOf(again);
    for (auto& [tag, bytes] : before) {
        Bytes expected = bytes;
        // Bytes 8 to 11 of head hold the checksum adjustment, which depends on the whole file.
        // They are taken from the new file so that the other bytes can still be compared exactly.
        if (tag == "head") std::copy_n(after[tag].begin() + 8, 4, expected.begin() + 8);
        EXPECT_EQ(after[tag], expected) << tag;
    }
    // Looking up a missing tag with after[tag] inserts an empty entry, so a lost table fails the
    // comparison above. This count catches tables that were added.
    EXPECT_EQ(after.size(), before.size());

    // Skipping returns from the test at once, so this stands after the checks that need no outside
    // tool.
    if (!std::ifstream(sanitizer)) GTEST_SKIP() << sanitizer << " is not installed";
    std::string command = std::string(sanitizer) + " '" + out + "' '" + tempPath("sanitized.ttf") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// The glyphs are written on several threads, the composites after the simple
// glyphs: the font must come out as written on one, boxes recomputed or kept
// as stored. The font has 2607 composites, 659 of them with composite parts.
TEST(RealFont, GlyphsWrittenOnSeveralThreadsAsOnOne) {
    for (bool keepStored : {false, true}) {
        std::vector<Bytes> written;
        // A limit of 1 gives the single-threaded reference. The limit 0 is also the value restored
        // below.
        for (unsigned threads : {1u, 0u}) {
            util::workThreadLimit = threads;
            Recording<TrueTypeFont> font;
            font.read(realFont.c_str());
            font.setKeepStoredBoxes(keepStored);
            // Extracted, so that glyf is written anew; nothing here ends
            // the test before the limit is restored.
            EXPECT_TRUE(font.glyph(0));
            const std::string out = tempPath("threads.ttf");
            font.write(out.c_str());
            // Both runs write to the same path, so the bytes are kept in memory before the second
            // run overwrites them.
            written.push_back(readBytes(out));
        }
        util::workThreadLimit = 0;
        EXPECT_EQ(written[0], written[1]) << "keeping stored boxes: " << keepStored;
    }
}

TEST(RealFont, ParsedTablesReadBackAsTheyWereWritten) {
    Recording<> font;
    font.read(realFont.c_str());
    auto data = [&](const char (&tag)[5]) { return font.table(tag, true)->fileData(); };
    HeadTable head(&font, data("head"));
    HheaTable hhea(&font, data("hhea"));
    MaxpTable maxp(&font, data("maxp"));
    // The tables hmtx and loca are parsed with the help of others, so maxp, hhea and head have to
    // exist before them.
    HmtxTable hmtx(&font, maxp, hhea, data("hmtx"));
    LocaTable loca(&font, head, maxp, data("loca"));
    PostTable post(&font, data("post"));
    EXPECT_TRUE(font.warnings.empty());

    EXPECT_EQ(bytesOf(hhea.fileData()), bytesOf(data("hhea")));
    EXPECT_EQ(bytesOf(maxp.fileData()), bytesOf(data("maxp")));
    EXPECT_EQ(bytesOf(loca.fileData()), bytesOf(data("loca")));
    Bytes headBytes = bytesOf(data("head"));
    // A parsed head table serialises with a zero checksum adjustment, so bytes 8 to 11 are cleared
    // in the expected data too.
    std::fill_n(headBytes.begin() + 8, 4, 0);
    EXPECT_EQ(bytesOf(head.fileData()), headBytes);

    ASSERT_EQ(hmtx.metrics().size(), maxp.numGlyphs());
    ASSERT_EQ(post.names().size(), maxp.numGlyphs());
    // A glyph's data lies between two neighbouring offsets, so loca has one entry more than there
    // are glyphs.
    EXPECT_EQ(loca.offsets().size(), maxp.numGlyphs() + 1u);
    EXPECT_EQ(post.name(36), "A");

    // Here metrics and names are compared after a second parse, not the bytes, so another encoding
    // of the same contents would pass.
    HmtxTable rebuilt(&font, hmtx.metrics(), hhea);
    EXPECT_EQ(HmtxTable(&font, maxp, hhea, rebuilt.fileData()).metrics(), hmtx.metrics());
    EXPECT_EQ(PostTable(&font, post.fileData()).names(), post.names());
}

TEST(RealFont, TruncatedFileAlwaysFailsCleanly) {
    Bytes file = readBytes(realFont);
    std::string path = tempPath("truncated.ttf");
    for (std::size_t length : cutLengths(file.size(), 400, 300)) {
        // This overwrites the file that path names. The font is created anew in each round, so
        // nothing read from a longer or shorter cut carries over.
        writeTempFile("truncated.ttf", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)));
        Recording<> font;
        std::string text = errorText([&] { font.read(path.c_str()); });
        EXPECT_EQ(text, "Font \"" + path + "\", reading from file: Could not read file.") << length;
    }
}

TEST(RealFont, TruncatedTablesAlwaysFailCleanly) {
    Recording<> font;
    font.read(realFont.c_str());
    auto data = [&](Tag tag) { return font.table(tag, true)->fileData(); };
    // These three are parsed from whole tables, so that a failure in hmtx or loca comes from the
    // cut data and not from the tables they depend on.
    HeadTable head(&font, data("head"));
    HheaTable hhea(&font, data("hhea"));
    MaxpTable maxp(&font, data("maxp"));
    // Pairs a tag with a call that constructs the matching table and drops it. An exception from
    // the constructor is the result of interest.
    struct Parser {
        Tag tag;
        std::function<void(const Ref<ByteBuffer>&)> parse;
    };
    const std::vector<Parser> parsers = {
        {"head", [&](const Ref<ByteBuffer>& b) { HeadTable(&font, b); }},
        {"hhea", [&](const Ref<ByteBuffer>& b) { HheaTable(&font, b); }},
        {"maxp", [&](const Ref<ByteBuffer>& b) { MaxpTable(&font, b); }},
        {"hmtx", [&](const Ref<ByteBuffer>& b) { HmtxTable(&font, maxp, hhea, b); }},
        {"loca", [&](const Ref<ByteBuffer>& b) { LocaTable(&font, head, maxp, b); }},
        {"post", [&](const Ref<ByteBuffer>& b) { PostTable(&font, b); }},
    };
    for (const Parser& parser : parsers) {
        Bytes bytes = bytesOf(data(parser.tag));
        for (std::size_t length : cutLengths(bytes.size(), 80, 120)) {
            // An exact-size copy, so a read past the end is a real overrun.
            Ref<ByteBuffer> cut = bufferOf(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
            std::string text = errorText([&] { parser.parse(cut); });
            EXPECT_NE(text.find("Bounds checking error while reading"), std::string::npos)
                << parser.tag.text() << " cut at " << length << ": " << text;
        }
    }
}

TEST(LargeFont, ManyTablesAndNamesLoadAndWriteInReasonableTime) {
    // 65535 tables listed in reverse tag order, and a post table with as many
    // distinct custom names: both must not take quadratic time.
    std::vector<TableSpec> tables;
    // The body sees i from 0xFFFE down to 1, which makes 65534 tables; post brings them to 65535.
    // The tag holds i as three base-52 digits, so no two are alike: 65534 gives 24, 12 and 14,
    // hence "tymo".
    for (std::uint32_t i = 0xFFFF; i-- > 1;) {
        std::string tag = {'t', static_cast<char>('a' + i / 2704), static_cast<char>('a' + i / 52 % 52),
                           static_cast<char>('a' + i % 52)};
        tables.push_back({tag, {static_cast<std::uint8_t>(i)}});
    }
    Data post = std::move(Data().u32(0x00020000).zeros(28).u16(0xFFFF));
    // Name indexes below 258 mean the standard Macintosh names, so custom names start there. The
    // index is a 16-bit word, so from glyph 65277 on it stays at 0xFFFF.
    for (std::uint32_t i = 0; i < 0xFFFF; ++i) post.u16(std::min<std::uint32_t>(258 + i, 0xFFFF));
    // Writes 65278 length-prefixed names, one for each index from 258 to 0xFFFF. Starting at
    // 100000 keeps the digits at six, so the length byte is 7 throughout.
    for (std::uint32_t i = 0; i <= 0xFFFF - 258; ++i) post.u8(7).text("n" + std::to_string(100000 + i));
    tables.push_back({"post", post});
    std::string path = writeTempFile("large.ttf", buildSfnt(tables));

    Recording<> font;
    font.read(path.c_str());
    EXPECT_EQ(font.warnings.size(), 0xFFFEu);  // every record after the first
    ASSERT_EQ(font.tables().size(), 0xFFFFu);
    PostTable parsed(&font, font.table("post", true)->fileData());
    // The last glyph has the capped index 0xFFFF, which is custom name 65535 - 258 = 65277,
    // written as 100000 + 65277.
    EXPECT_EQ(parsed.name(0xFFFE), "n165277");
    EXPECT_EQ(bytesOf(parsed.fileData()), post.bytes);
    font.write(tempPath("large-out.ttf").c_str());
}
