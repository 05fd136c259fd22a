/*
 * Tests reading, editing and writing whole fonts, down to single bytes of the file. Damaged or odd
 * files are made with buildSfnt, written to a temporary path and read through a Recording font,
 * which collects warnings while exceptions are turned into text. For output, the tests decode the
 * directory with their own small big-endian readers and compute checksums again, so the writer is
 * not checked by its own code. Several tests then read or write the result once more to show that
 * the round trip holds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OpenType/ByteStream.h"
#include "OpenType/FontBuilder.h"

using namespace OpenType;
using namespace OpenType::testing;

namespace {

struct Entry {
    std::string tag;
    std::uint32_t checksum, offset, length;
};

std::uint32_t u32At(const Bytes& b, std::size_t i) {
    // Each high byte is widened to unsigned before the shift; as a plain int, a byte of 0x80 or
    // more shifted by 24 would not fit. The caller must make sure that four bytes exist from i on.
    return std::uint32_t(b[i]) << 24 | std::uint32_t(b[i + 1]) << 16 | std::uint32_t(b[i + 2]) << 8 | b[i + 3];
}
std::uint32_t u16At(const Bytes& b, std::size_t i) { return std::uint32_t(b[i]) << 8 | b[i + 1]; }

// Lists the directory in file order, which need not be the order of the data. The table count is
// at byte 4, and the 16-byte records start at 12: tag, checksum, offset, length.
std::vector<Entry> directoryOf(const Bytes& file) {
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < u16At(file, 4); ++i) {
        std::size_t at = 12 + 16 * i;
        entries.push_back({std::string(file.begin() + at, file.begin() + at + 4), u32At(file, at + 4),
                           u32At(file, at + 8), u32At(file, at + 12)});
    }
    return entries;
}

// Adds big-endian 32-bit words, wrapping modulo 2^32 as sfnt checksums do. One to three bytes left
// at the end are ignored, so callers pass data padded to a multiple of 4.
std::uint32_t wordSum(const Bytes& file) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= file.size(); i += 4) sum += u32At(file, i);
    return sum;
}

// Gives the error text without the part that names the temporary path, so expectations do not
// depend on the process. Text without that prefix, such as "no exception", comes back unchanged.
std::string readError(const Bytes& file) {
    std::string path = writeTempFile("bad.ttf", file);
    Recording<> font;
    std::string text = errorText([&] { font.read(path.c_str()); });
    std::string prefix = "Font \"" + path + "\", reading from file: ";
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// Nothing is caught here, so this suits files that read without error; an exception would end the
// test that called it.
std::vector<std::string> readWarnings(const Bytes& file) {
    std::string path = writeTempFile("warn.ttf", file);
    Recording<> font;
    font.read(path.c_str());
    std::string prefix = "Font \"" + path + "\", reading from file: ";
    for (std::string& w : font.warnings)
        if (w.rfind(prefix, 0) == 0) w = w.substr(prefix.size());
    return font.warnings;
}

const Bytes four = {1, 2, 3, 4};

}  // namespace

TEST(TagText, DropsTrailingBlanksButKeepsOneCharacter) {
    EXPECT_EQ(Tag("cvt ").text(), "cvt");
    EXPECT_EQ(Tag("OS/2").text(), "OS/2");
    EXPECT_EQ(Tag("a  b").text(), "a  b");
    EXPECT_EQ(Tag("ab  ").text(), "ab");
    // A tag of nothing but blanks keeps one of them, so the text is not empty.
    EXPECT_EQ(Tag("    ").text(), " ");
    // The length is given because a plain C string would end at the first zero byte. Zero bytes
    // are not blanks and are not trimmed.
    EXPECT_EQ(Tag().text(), util::String("\0\0\0\0", 4));
    EXPECT_LT(Tag("OS/2"), Tag("cmap"));  // upper case sorts first
    // A blank, 0x20, sorts before any letter.
    EXPECT_LT(Tag("cvt "), Tag("cvtA"));
    // The first bytes are 0x7A and 0xE0. As a signed char the second would be -32 and the order
    // would turn round.
    EXPECT_LT(Tag("zzzz"), Tag::fromValue(0xE0000000));  // bytes compare unsigned
    EXPECT_EQ(Tag("head").value(), 0x68656164u);
}

TEST(FontRead, UnsortedDirectoryWarnsAndLoadsSorted) {
    // Only cmap comes after a tag that sorts higher, hence a single warning. The font is still
    // loaded, and its tables are held in tag order from then on, which the written directory
    // shows.
    Bytes file = buildSfnt({{"glyf", four}, {"cmap", {9}}, {"head", headTable()}});
    EXPECT_EQ(readWarnings(file), std::vector<std::string>{"Tag cmap not in alphabetical order."});

    Recording<> font;
    font.read(writeTempFile("unsorted.ttf", file).c_str());
    ASSERT_EQ(font.tables().size(), 3u);
    EXPECT_EQ(font.tables()[0]->tag(), Tag("cmap"));
    EXPECT_EQ(bytesOf(font.table("glyf", true)->fileData()), four);
    std::string out = tempPath("unsorted-out.ttf");
    font.write(out.c_str());
    std::vector<Entry> dir = directoryOf(readBytes(out));
    EXPECT_EQ(dir[0].tag, "cmap");
    EXPECT_EQ(dir[1].tag, "glyf");
}

TEST(FontRead, OverlapRules) {
    // Data at 44 to 47 and data from 47 on share one byte, which is enough to overlap. Data at 40
    // run into the directory, which is reported under a name of four zero bytes. In that case the
    // bytes of aaaa also land on the length field of bbbb, making it 0x01020304, so the overlap
    // has to be reported before that length leads to a failed read. The last case sets no offsets
    // and fails on the repeated tag.
    struct Case {
        std::vector<TableSpec> tables;
        std::string error;
    };
    // Two tables: data start at 44.
    const std::vector<Case> cases = {
        {{{"aaaa", {}, 44}, {"bbbb", {}, 44}}, "no exception"},
        {{{"aaaa", four, 44}, {"bbbb", four, 44}}, "OpenType tables 'aaaa' and 'bbbb' overlap."},
        {{{"aaaa", four, 44}, {"bbbb", four, 47}}, "OpenType tables 'aaaa' and 'bbbb' overlap."},
        {{{"aaaa", four, 40}, {"bbbb", four, 48}}, "OpenType tables '" + std::string(4, '\0') + "' and 'aaaa' overlap."},
        {{{"aaaa", four}, {"aaaa", four}}, "There is already a 'aaaa' table."},
    };
    for (const Case& c : cases) EXPECT_EQ(readError(buildSfnt(c.tables)), c.error);
}

// A table of no bytes overlaps nothing, wherever it is listed; the tables
// around one listed inside another are still checked against each other.
TEST(FontRead, EmptyTablesOverlapNothing) {
    // The empty bbbb is placed at a border, inside aaaa, inside the header and far past the end of
    // the file. The last place gives a gap warning but no read error, as there are no bytes to
    // fetch. In the final case aaaa covers 60 to 63 and cccc starts at 62, so the empty table
    // listed at 62 between them must not hide their overlap.
    struct Case {
        std::vector<TableSpec> tables;
        std::string error;
        std::vector<std::string> warnings = {};
    };
    // Three tables: data start at 60.
    const std::vector<Case> cases = {
        {{{"aaaa", four, 60}, {"bbbb", {}, 60}, {"cccc", four, 64}}, "no exception"},
        {{{"aaaa", four, 60}, {"bbbb", {}, 62}, {"cccc", four, 64}}, "no exception"},
        {{{"aaaa", four, 60}, {"bbbb", {}, 0}, {"cccc", four, 64}}, "no exception"},
        {{{"aaaa", four, 60}, {"bbbb", {}, 64}, {"cccc", four, 64}}, "no exception"},
        {{{"aaaa", four, 60}, {"bbbb", {}, 0xFFFFFF00u}, {"cccc", four, 64}}, "no exception",
         {"Gap between OpenType tables 'cccc' and 'bbbb'."}},
        {{{"aaaa", four, 60}, {"bbbb", {}, 62}, {"cccc", four, 62}}, "OpenType tables 'aaaa' and 'cccc' overlap."},
    };
    for (const Case& c : cases) {
        const Bytes file = buildSfnt(c.tables);
        EXPECT_EQ(readError(file), c.error);
        // readWarnings would throw for a file that is refused, so those cases end here.
        if (c.error != "no exception") continue;
        EXPECT_EQ(readWarnings(file), c.warnings);
        Recording<> font;
        font.read(writeTempFile("empty-at.ttf", file).c_str());
        ASSERT_EQ(font.tables().size(), 3u);
        EXPECT_EQ(font.table("bbbb", true)->fileData()->size(), 0u);
        EXPECT_EQ(bytesOf(font.table("cccc", true)->fileData()), four);
    }
}

TEST(FontRead, GapsBeyondPaddingWarn) {
    // Space up to the next multiple of 4 counts as padding. A table ending at 45 may be followed
    // at 45, 46 or 48, but 49 warns; one ending at 44 or 48 is already aligned, so a single extra
    // byte warns. In the check after the loop, one table makes the directory end at 28, and data
    // at 32 leave a gap.
    struct Case {
        std::uint32_t firstLength, secondOffset;
        bool warns;
    };
    // The first table starts at 44, so a length of 1 ends it at 45.
    const std::vector<Case> cases = {{1, 45, false}, {1, 46, false}, {1, 48, false}, {1, 49, true},
                                     {0, 44, false}, {0, 45, true},  {4, 48, false}, {4, 49, true}};
    for (const Case& c : cases) {
        Bytes first(c.firstLength, 7);
        Bytes file = buildSfnt({{"aaaa", first, 44}, {"bbbb", four, c.secondOffset}});
        std::vector<std::string> expected;
        if (c.warns) expected.push_back("Gap between OpenType tables 'aaaa' and 'bbbb'.");
        EXPECT_EQ(readWarnings(file), expected) << c.firstLength << " " << c.secondOffset;
    }
    // A gap after the directory names four zero bytes as the first table.
    EXPECT_EQ(readWarnings(buildSfnt({{"aaaa", four, 32}})),
              std::vector<std::string>{"Gap between OpenType tables '" + std::string(4, '\0') + "' and 'aaaa'."});
}

TEST(FontRead, DamagedFilesFailCleanly) {
    // The whole file is 12 + 16 + 4 = 32 bytes. The cuts below fall in the header at 11, in the
    // directory at 20 and in the table data at 31.
    Bytes good = buildSfnt({{"aaaa", four}});
    EXPECT_EQ(readError(Bytes(good.begin(), good.begin() + 11)), "Could not read file.");
    EXPECT_EQ(readError(Bytes(good.begin(), good.begin() + 20)), "Could not read file.");
    EXPECT_EQ(readError(Bytes(good.begin(), good.end() - 1)), "Could not read file.");
    EXPECT_EQ(readError(buildSfnt({{"aaaa", four}}, 0x4F54544F)),
              "The font has CFF outlines (sfnt version OTTO), which carry no TrueType instructions: only fonts of "
              "TrueType outlines can be read.");
    EXPECT_EQ(readError(buildSfnt({{"aaaa", four}}, 0x74727565)), "Unknown sfnt version: 74727565.");
    // The spec has no data, so buildSfnt does not extend the file to the huge offset; the
    // directory simply points past the end.
    EXPECT_EQ(readError(buildSfnt({{"aaaa", {}, 0xFFFFFF00u, 4}})), "Could not read file.");
    // Offset plus length is 28 + 0xFFFFFFF0, which wraps to 12 in 32 bits and would seem to lie
    // inside the file. It must still be refused.
    EXPECT_EQ(readError(buildSfnt({{"aaaa", four, 28, 0xFFFFFFF0u}})), "Could not read file.");

    Recording<> font;
    EXPECT_EQ(errorText([&] { font.read("/nonexistent/in.ttf"); }),
              "Font \"/nonexistent/in.ttf\", reading from file: Could not open file.");
    // The failed reads must leave no font or activity on the context lists, even though they ended
    // in exceptions.
    EXPECT_TRUE(ErrorContext::fonts().empty());
    EXPECT_TRUE(ErrorContext::activities().empty());
}

TEST(FontTables, LookupAddRemoveReplace) {
    // The last argument decides how a problem is reported: with true it throws, with false the
    // caller learns of it from the result. Tables are added out of order to show that the list
    // stays sorted by tag.
    Recording<> font;
    // The array reference of size 5 accepts just four-character literals, counting the closing
    // zero, so a tag such as "cvt" without its blank does not compile.
    auto raw = [&](const char (&tag)[5], Bytes data) { return makeRef<RawTable>(&font, Tag(tag), bufferOf(data)); };
    EXPECT_TRUE(font.addTable(raw("post", {1}), true));
    EXPECT_TRUE(font.addTable(raw("cmap", {2}), true));
    EXPECT_TRUE(font.addTable(raw("glyf", {3}), true));
    EXPECT_EQ(font.tables()[0]->tag(), Tag("cmap"));
    EXPECT_EQ(font.tables()[2]->tag(), Tag("post"));

    // A refused duplicate leaves the stored table alone, which is why the data are still 3 and not
    // 4.
    EXPECT_FALSE(font.addTable(raw("glyf", {4}), false));
    EXPECT_EQ(bytesOf(font.table("glyf", true)->fileData()), Bytes{3});
    EXPECT_EQ(errorText([&] { font.addTable(raw("glyf", {4}), true); }), "Font \"\": There is already a 'glyf' table.");

    EXPECT_TRUE(font.table("cvt ", false).isEmpty());
    EXPECT_EQ(errorText([&] { font.table("cvt ", true); }), "Font \"\": No 'cvt' table was found.");
    EXPECT_EQ(errorText([&] { font.removeTable("cvt ", true); }), "Font \"\": No 'cvt' table was found.");
    EXPECT_FALSE(font.removeTable("cvt ", false));
    EXPECT_EQ(errorText([&] { font.replaceTable(raw("cvt ", {}), true); }), "Font \"\": No 'cvt' table was found.");
    // False here means that there was nothing to replace, not that the call failed: the table is
    // now in the list, sorted between cmap and glyf.
    EXPECT_FALSE(font.replaceTable(raw("cvt ", {5}), false));  // inserted
    EXPECT_EQ(font.tables()[1]->tag(), Tag("cvt "));

    Ref<Table> replacement = raw("glyf", {6});
    EXPECT_TRUE(font.replaceTable(replacement, true));
    EXPECT_TRUE(font.table("glyf", true) == replacement);
    EXPECT_TRUE(font.removeTable("cmap", true));
    // The insertion made four tables, the replacement kept that number and the removal took one
    // away.
    EXPECT_EQ(font.tables().size(), 3u);
    EXPECT_TRUE(font.table("cmap", false).isEmpty());
}

TEST(FontWrite, PhysicalOrderPaddingChecksumsAndAdjustment) {
    Recording<> font;
    const char* tags[] = {"OS/2", "cmap", "cvt ", "glyf", "head", "hhea", "hmtx",
                          "loca", "maxp", "name", "post", "prep", "zzzz"};
    std::uint8_t fill = 1;
    for (const char* tag : tags) {
        // The fill value is both the length and the content, and it also advances for head, so
        // hhea gets 6 bytes. The lengths cover all four remainders modulo 4, and with them each
        // amount of padding.
        Bytes data = std::string(tag) == "head" ? headTable() : Bytes(fill, fill);  // lengths 1, 2, 3...
        ++fill;
        font.addTable(makeRef<RawTable>(&font, Tag::fromBytes(reinterpret_cast<const std::uint8_t*>(tag)),
                                        bufferOf(data)), true);
    }
    std::string path = tempPath("order.ttf");
    font.write(path.c_str());
    Bytes file = readBytes(path);

    EXPECT_EQ(u16At(file, 4), 13u);
    // The largest power of two not above 13 is 8, so searchRange is 8 * 16 = 128, entrySelector is
    // log2(8) = 3 and rangeShift is 13 * 16 - 128 = 80.
    EXPECT_EQ(u16At(file, 6), 128u);  // searchRange
    EXPECT_EQ(u16At(file, 8), 3u);    // entrySelector
    EXPECT_EQ(u16At(file, 10), 80u);  // rangeShift
    std::vector<Entry> dir = directoryOf(file);
    std::vector<std::string> listed, physical;
    for (const Entry& e : dir) listed.push_back(e.tag);
    EXPECT_EQ(listed, std::vector<std::string>(std::begin(tags), std::end(tags)));

    std::vector<Entry> byOffset = dir;
    // No table is empty here, so the offsets differ and the sort has no ties to settle.
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
    for (const Entry& e : byOffset) physical.push_back(e.tag);
    // The data follow a fixed order of their own, unlike the directory; zzzz goes last.
    EXPECT_EQ(physical, (std::vector<std::string>{"head", "hhea", "maxp", "OS/2", "hmtx", "cmap", "prep", "cvt ",
                                                  "loca", "glyf", "name", "post", "zzzz"}));
    // Data start right after the directory, at 220, and each table begins where the padded one
    // before it ends, with no other gaps.
    std::uint32_t expectedOffset = 12 + 16 * 13;
    for (const Entry& e : byOffset) {
        EXPECT_EQ(e.offset, expectedOffset) << e.tag;
        expectedOffset += (e.length + 3) / 4 * 4;
        Bytes padded(file.begin() + e.offset, file.begin() + e.offset + (e.length + 3) / 4 * 4);
        if (e.tag == "head") {
            // The checksum of head is taken with its adjustment, bytes 8 to 11, as zero, since the
            // adjustment is known only after the whole file has been summed.
            for (int i = 8; i < 12; ++i) padded[i] = 0;
        } else {
            EXPECT_EQ(padded.size() - e.length, (4 - e.length % 4) % 4);
            for (std::size_t i = e.length; i < padded.size(); ++i) EXPECT_EQ(padded[i], 0) << e.tag;
        }
        EXPECT_EQ(e.checksum, wordSum(padded)) << e.tag;
    }
    EXPECT_EQ(file.size(), expectedOffset);
    EXPECT_EQ(dir[0].length, 1u);  // OS/2 keeps its unpadded length
    // The adjustment is this constant minus the sum of the file with a zero adjustment, so adding
    // up the finished file must give the constant itself.
    EXPECT_EQ(wordSum(file), 0xB1B0AFBAu);

    // Writing again must not let the first adjustment leak into the head
    // checksum: the whole-file sum still comes out right.
    font.write(path.c_str());
    EXPECT_EQ(wordSum(readBytes(path)), 0xB1B0AFBAu);
}

// Empty tables keep their place in the physical order, each listed at the
// offset of the table after it, and such a font reads back: a reader that
// took them by offset and then in directory order met the empty prep inside
// the cvt that sorts before it.
TEST(FontWrite, EmptyTablesKeepThePhysicalOrderAndReadBack) {
    Recording<> font;
    // Added out of tag order; just cvt and zzzz hold data, so the other three must borrow an
    // offset from what follows them.
    for (const char* tag : {"cvt ", "prep", "fpgm", "glyf", "zzzz"}) {
        const Bytes data = std::string(tag) == "cvt " || std::string(tag) == "zzzz" ? four : Bytes();
        font.addTable(makeRef<RawTable>(&font, Tag::fromBytes(reinterpret_cast<const std::uint8_t*>(tag)),
                                        bufferOf(data)), true);
    }
    const Bytes file = bytesOf(font.fileData("empty.ttf"));
    // Five tables end the directory at 92. By physical order fpgm and prep stand before cvt and
    // share its 92, while glyf comes after cvt and shares 96 with zzzz.
    const std::uint32_t data = 12 + 16 * 5;
    struct Place {
        std::string tag;
        std::uint32_t offset, length;
    };
    std::vector<Place> places;
    for (const Entry& e : directoryOf(file)) places.push_back({e.tag, e.offset, e.length});
    const std::vector<Place> expected = {
        {"cvt ", data, 4}, {"fpgm", data, 0}, {"glyf", data + 4, 0}, {"prep", data, 0}, {"zzzz", data + 4, 4}};
    // Stops the test on a wrong count, as the loop below indexes both lists together.
    ASSERT_EQ(places.size(), expected.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].tag, expected[i].tag);
        EXPECT_EQ(places[i].offset, expected[i].offset) << places[i].tag;
        EXPECT_EQ(places[i].length, expected[i].length) << places[i].tag;
    }
    EXPECT_EQ(file.size(), data + 8);

    const std::string path = tempPath("empty.ttf");
    font.write(path.c_str());
    // Writing to disk must give the same bytes as building the file in memory.
    EXPECT_EQ(readBytes(path), file);
    Recording<> again;
    again.read(path.c_str());
    EXPECT_EQ(again.warnings, std::vector<std::string>{});
    EXPECT_EQ(again.tables().size(), 5u);
}

TEST(FontWrite, WithoutHeadNoAdjustmentAndSmallDirectories) {
    Recording<> font;
    // Padded, the five bytes form the words 1 and 0x02000000, whose sum is the 33554433 expected
    // below. The directory keeps the real length, 5. One table gives searchRange 16 and zero for
    // the other two fields, and without head there is no adjustment to fill in.
    font.addTable(makeRef<RawTable>(&font, Tag("abcd"), bufferOf({0, 0, 0, 1, 2})), true);
    std::string path = tempPath("nohead.ttf");
    font.write(path.c_str());
    Bytes file = readBytes(path);
    EXPECT_EQ(file, (Data().u32(0x00010000).u16(1).u16(16).u16(0).u16(0)
                         .text("abcd").u32(33554433).u32(28).u32(5).u32(1).u32(0x02000000).bytes));

    for (const char* tag : {"ab01", "ab02", "ab03", "ab04", "ab05"})
        font.addTable(makeRef<RawTable>(&font, Tag::fromBytes(reinterpret_cast<const std::uint8_t*>(tag)),
                                        makeRef<ByteBuffer>()), true);
    font.write(path.c_str());
    file = readBytes(path);
    // Six tables: the power of two is 4, so 4 * 16 = 64, log2(4) = 2 and 6 * 16 - 64 = 32.
    EXPECT_EQ(u16At(file, 6), 64u);
    EXPECT_EQ(u16At(file, 8), 2u);
    EXPECT_EQ(u16At(file, 10), 32u);

    EXPECT_EQ(errorText([&] { font.write("/nonexistent/out.ttf"); }),
              "Font \"\", writing tables to file \"/nonexistent/out.ttf\": Could not open file.");
    // On Linux this device opens normally but fails writes for lack of space, so it reaches the
    // write error where the path above stops at opening.
    EXPECT_EQ(errorText([&] { font.write("/dev/full"); }),
              "Font \"\", writing tables to file \"/dev/full\": Could not write file.");
}
