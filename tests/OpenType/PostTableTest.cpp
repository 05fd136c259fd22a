/*
 * Checks how glyph names are read from and written to the post table: indices below 258 select a
 * standard name, higher ones a string stored in the table itself. The helpers assemble the bytes
 * directly, so that indices without a string and truncated strings can be built too, and turn the
 * parsed names into plain strings for comparison.
 */
#include <gtest/gtest.h>

#include <utility>
#include <string>
#include <vector>

#include "OpenType/FontBuilder.h"
#include "OpenType/PostTable.h"

using namespace OpenType;
using namespace OpenType::testing;

namespace {

Data postHeader(std::uint32_t version) {
    // The chained calls return a reference to the temporary, so std::move hands its bytes to the
    // result instead of copying them.
    return std::move(Data().u32(version).u32(0xFFF48000).s16(-100).s16(50).u32(0).u32(0).u32(0).u32(0).u32(0));
}

Bytes post2(const std::vector<std::uint16_t>& indices, const std::vector<std::string>& strings) {
    Data data = postHeader(0x00020000);
    data.u16(static_cast<std::uint32_t>(indices.size()));
    for (std::uint16_t index : indices) data.u16(index);
    // The length is stored in one byte, so a test string may have at most 255 characters.
    for (const std::string& s : strings) data.u8(static_cast<std::uint32_t>(s.size())).text(s);
    return data;
}

std::vector<std::string> namesOf(const PostTable& post) {
    std::vector<std::string> names;
    for (const util::String& name : post.names()) names.push_back(name.isAbsent() ? "<absent>" : name.toStd());
    return names;
}

struct Glyph {
    util::String name_;
    util::String name() const { return name_; }
};

}  // namespace

TEST(PostTable, StandardNamesKeepTheirIndices) {
    const std::vector<std::pair<std::uint32_t, std::string>> samples = {
        {0, ".notdef"}, {1, ".null"}, {2, "nonmarkingreturn"}, {3, "space"}, {36, "A"}, {257, "dcroat"}};
    for (const auto& [index, name] : samples) EXPECT_EQ(standardGlyphName(index), name);
    EXPECT_EQ(standardGlyphName(258), nullptr);
}

TEST(PostTable, Version2NamesStandardAndCustomOnDemand) {
    Recording<> font;
    // Glyph 5 refers to the third custom name; custom names are shared.
    PostTable post(&font, bufferOf(post2({0, 3, 258, 258, 36, 260, 259}, {"alpha", "", "gamma", "unused"})));
    // Index 260 means custom name 260 - 258 = 2, gamma. Index 259 selects the empty string, which
    // counts as having no name.
    EXPECT_EQ(namesOf(post), (std::vector<std::string>{".notdef", "space", "alpha", "alpha", "A", "gamma", "<absent>"}));
    EXPECT_EQ(post.name(5), "gamma");
    EXPECT_TRUE(font.warnings.empty());
    EXPECT_TRUE(post.name(7).isAbsent());
    EXPECT_EQ(font.warnings, std::vector<std::string>{": No postscript name found for glyph 7."});

    // Index 300 asks for custom string 42, but only three are stored. They end at 32 + 2 + 2 + 6 =
    // 42, where the next length byte is missing.
    Bytes pastStrings = post2({300}, {"a", "b", "c"});
    EXPECT_EQ(errorText([&] { PostTable(&font, bufferOf(pastStrings)); }),
              ": Bounds checking error while reading 1 byte from position 42.");
    // The length byte at 36 promises 3 bytes, but the cut leaves only 2.
    Bytes cut = post2({258}, {"abc"});
    cut.pop_back();
    EXPECT_EQ(errorText([&] { PostTable(&font, bufferOf(cut)); }),
              ": Bounds checking error while reading 3 bytes from position 37.");
}

TEST(PostTable, WritingNamesUsesStandardIndicesAndStoresEachCustomNameOnce) {
    Recording<> font;
    PostTable post(&font, bufferOf(post2({0}, {})));
    post.clearNames();
    EXPECT_TRUE(post.names().empty());
    std::vector<Glyph> glyphs = {{"A"}, {"foo"}, {"foo"}, {util::String()}, {".notdef"}, {"baz"}};
    std::vector<const Glyph*> handles;
    for (const Glyph& g : glyphs) handles.push_back(&g);
    post.setNames(handles);
    // Both foo glyphs share index 258. The absent name takes a slot of its own as an empty string,
    // 259, which moves baz to 260.
    Bytes expected = post2({36, 258, 258, 259, 0, 260}, {"foo", "", "baz"});
    EXPECT_EQ(bytesOf(post.fileData()), expected);
    // Reading the written table gives the names back.
    EXPECT_EQ(namesOf(PostTable(&font, bufferOf(expected))),
              (std::vector<std::string>{"A", "foo", "foo", "<absent>", ".notdef", "baz"}));
}

TEST(PostTable, Version3HasNoNamesAndOtherVersionsAreRefused) {
    Recording<> font;
    Bytes header = postHeader(0x00030000);
    Bytes withTrailer = header;
    withTrailer.push_back(1);
    PostTable post(&font, bufferOf(withTrailer));
    EXPECT_TRUE(post.name(0).isAbsent());
    // Version 3 has no place for names, so setting them has no effect, and asking for one gives no
    // warning, unlike in version 2.
    post.setNames(std::vector<util::String>{"A"});
    EXPECT_TRUE(post.names().empty());
    EXPECT_TRUE(font.warnings.empty());
    EXPECT_EQ(bytesOf(post.fileData()), header);
    EXPECT_EQ(header.size(), 32u);

    for (std::uint32_t version : {0x00010000u, 0x00025000u, 0x00040000u}) {
        EXPECT_EQ(errorText([&] { PostTable(&font, bufferOf(postHeader(version))); }),
                  ": Unsupported table version: " + util::String::fromUnsigned(version, 16).toStd() + ".");
    }
}
