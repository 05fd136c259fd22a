/*
 * Checks how a push instruction turns its list of values into TrueType push opcodes. Values go
 * into a PushInstruction by index and are encoded through a ByteWriter; the bytes are then
 * compared with ones written out by hand, or run in StackModel to see which values land on the
 * stack. The written bytes pin the choice of opcode, while the model shows that a push split over
 * several opcodes still delivers its values in order. The last test also checks the source line
 * credited to each opcode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "OpenType/ByteStream.h"
#include "StackModel.h"
#include "codegen/CodeBlock.h"
#include "codegen/PushInstruction.h"
#include "codegen/PushValue.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const PushInstruction& push) {
    OpenType::ByteWriter writer;
    push.encode(writer);
    return bytesOf(writer.buffer());
}

// Inserting at count() appends, so the push holds the values in the order given.
Ref<PushInstruction> pushOf(const std::vector<std::int32_t>& values) {
    auto push = makeRef<PushInstruction>();
    for (std::int32_t v : values) push->insert(push->count(), makeRef<ConstantPushValue>(v));
    return push;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes repeated(const Bytes& unit, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), unit.begin(), unit.end());
    return all;
}

// The cases sit on both sides of the byte limit: 255 fits, 256 does not. The question is asked of
// the value after the cut to sixteen bits, so 0x10005 becomes 5 and fits, while 0x18000 becomes
// -32768 and, being negative, does not.
TEST(ConstantPushValue, KeepsTheLowSixteenBitsAndFitsFromZeroTo255) {
    struct {
        std::int32_t value;
        std::int16_t pushed;
        bool byte;
    } cases[] = {
        {0, 0, true},          {255, 255, true},   {256, 256, false},        {-1, -1, false},
        {32767, 32767, false}, {0x10005, 5, true}, {0x18000, -32768, false},
    };
    for (auto c : cases) {
        ConstantPushValue v(c.value);
        EXPECT_EQ(v.value(), c.pushed) << c.value;
        EXPECT_EQ(v.fitsInByte(), c.byte) << c.value;
    }
}

// Up to eight values of one kind have their count, less one, in the low three bits of the opcode:
// 0xB0 to 0xB7 for bytes, 0xB8 to 0xBF for words. Nine or more take 0x40 or 0x41 and a count byte.
// Words are stored high byte first, 300 as 0x01 0x2C, and a lone byte between two words still gets
// a push of its own.
TEST(PushInstruction, CutsValuesIntoByteAndWordRuns) {
    std::vector<std::int32_t> nineOnes(9, 1), eightOnes(8, 1), nineWords(9, 0x1234), eightWords(8, 0x1234);
    struct {
        const char* name;
        std::vector<std::int32_t> values;
        Bytes bytes;
    } cases[] = {
        {"empty", {}, {}},
        {"one byte", {1}, {0xB0, 0x01}},
        {"byte run, then word", {1, 2, 300}, {0xB1, 0x01, 0x02, 0xB8, 0x01, 0x2C}},
        {"word between bytes", {300, 1, 300}, {0xB8, 0x01, 0x2C, 0xB0, 0x01, 0xB8, 0x01, 0x2C}},
        {"255 is a byte", {255}, {0xB0, 0xFF}},
        {"256 is a word", {256}, {0xB8, 0x01, 0x00}},
        {"negative is a word", {-1}, {0xB8, 0xFF, 0xFF}},
        {"eight bytes", eightOnes, concat({{0xB7}, Bytes(8, 1)})},
        {"nine bytes", nineOnes, concat({{0x40, 0x09}, Bytes(9, 1)})},
        {"eight words", eightWords, concat({{0xBF}, repeated({0x12, 0x34}, 8)})},
        {"nine words", nineWords, concat({{0x41, 0x09}, repeated({0x12, 0x34}, 9)})},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto push = pushOf(c.values);
        EXPECT_EQ(encode(*push), c.bytes);
        EXPECT_EQ(push->size(), static_cast<int>(c.bytes.size()));
    }
}

TEST(PushInstruction, SplitsRunsLongerThan255) {
    std::vector<std::int32_t> bytes(300);
    for (int i = 0; i < 300; ++i) bytes[i] = i % 256;
    auto push = pushOf(bytes);
    Bytes encoded = encode(*push);
    // A count byte reaches 255 at most, so 300 values become runs of 255 and 45 (0x2D), each
    // behind an opcode and a count: 304 bytes.
    ASSERT_EQ(encoded.size(), 2u + 255 + 2 + 45);
    EXPECT_EQ(encoded[0], 0x40);
    EXPECT_EQ(encoded[1], 0xFF);
    EXPECT_EQ(encoded[2 + 255], 0x40);
    EXPECT_EQ(encoded[2 + 255 + 1], 0x2D);
    EXPECT_EQ(push->size(), static_cast<int>(encoded.size()));

    StackModel model;
    EXPECT_EQ(model.run(encoded), "");
    EXPECT_EQ(model.stack, bytes);

    // 256 words: 255 in NPUSHW, the last one in PUSHW[1].
    std::vector<std::int32_t> words(256, -2);
    push = pushOf(words);
    encoded = encode(*push);
    // The first run takes 2 + 510 bytes, which puts the second opcode at offset 512; its single
    // word needs no count byte, so the whole is 515 bytes.
    ASSERT_EQ(encoded.size(), 2u + 510 + 1 + 2);
    EXPECT_EQ(encoded[1], 0xFF);
    EXPECT_EQ(encoded[512], 0xB8);
    model = StackModel();
    EXPECT_EQ(model.run(encoded), "");
    EXPECT_EQ(model.stack, words);
}

TEST(PushInstruction, ListsItself) {
    EXPECT_EQ(PushInstruction().describe().toStd(), "<Push instruction>");
}

TEST(PushInstruction, InsertsAtAnIndex) {
    auto push = pushOf({1, 3});
    push->insert(1, makeRef<ConstantPushValue>(2));
    push->insert(3, makeRef<ConstantPushValue>(4));
    EXPECT_EQ(encode(*push), (Bytes{0xB3, 1, 2, 3, 4}));
}

// The font program's function numbers each go in front of the last; glyph
// code appends its arguments. Long enough for several runs and for the room
// at both ends to grow more than once.
TEST(PushInstruction, InsertsAtEitherEndAndBetweenLikeAList) {
    auto push = makeRef<PushInstruction>();
    auto placed = makeRef<PushInstruction>();
    std::vector<std::int32_t> expected;
    std::vector<std::uint32_t> madeLine;
    for (std::int32_t i = 1; i <= 700; ++i) {
        const std::int32_t v = i % 7 == 0 ? 1000 + i : i % 256;
        // Divisibility by 3 is tested first, so 15 goes to the end; 10 goes into the middle, at
        // index 4 of 9 values, and 7 to the front.
        std::size_t at = i % 3 == 0 ? expected.size() : i % 5 == 0 ? expected.size() / 2 : 0;
        push->insert(at, makeRef<ConstantPushValue>(v));
        placed->insert(at, makeRef<ConstantPushValue>(v), CodePosition{static_cast<std::uint32_t>(i), 1});
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), v);
        madeLine.insert(madeLine.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint32_t>(i));
    }
    ASSERT_EQ(push->count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(push->values()[i]->value(), static_cast<std::int16_t>(expected[i])) << i;
    const Bytes encoded = encode(*push);
    // pushOf only appends, so equal bytes mean that the order of insertion leaves no trace in the
    // code.
    EXPECT_EQ(encoded, encode(*pushOf(expected)));
    StackModel model;
    EXPECT_EQ(model.run(encoded), "");
    std::vector<std::int32_t> low16;
    for (std::int32_t v : expected) low16.push_back(static_cast<std::int16_t>(v));
    EXPECT_EQ(model.stack, low16);

    // Each PUSH is credited to the earliest made of its values.
    OpenType::ByteWriter writer;
    PositionTable table;
    placed->encode(writer, table, CodePosition{});
    EXPECT_EQ(bytesOf(writer.buffer()), encoded);
    std::size_t value = 0;
    for (const PositionEntry& entry : table.entries()) {
        const std::uint8_t opcode = encoded[entry.offset];
        const bool counted = opcode == 0x40 || opcode == 0x41;
        // For example, 0xB1 has 1 in its low three bits and pushes two values.
        const std::size_t count = counted ? encoded[entry.offset + 1] : (opcode & 7u) + 1;
        std::uint32_t earliest = UINT32_MAX;
        for (std::size_t i = value; i < value + count; ++i) earliest = std::min(earliest, madeLine[i]);
        EXPECT_EQ(entry.position.line, earliest) << entry.offset;
        value += count;
    }
    // Without this total, a table that lacks its last entries, or has none, would pass the loop.
    EXPECT_EQ(value, expected.size());
}

}  // namespace
