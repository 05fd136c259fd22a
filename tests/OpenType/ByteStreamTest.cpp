/*
 * Checks the byte buffer, the big-endian reader and writer that move over it, and the file
 * functions that store it. Buffers are built from literal bytes, passed through the operation
 * under test and compared byte for byte. Failures are checked by their full message text, which
 * starts with a colon because no font or activity scope is open here. Several readers or writers
 * may share a buffer while each keeps its own position, and a number of cases depend on that.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OpenType/ByteBuffer.h"
#include "OpenType/ByteStream.h"
#include "OpenType/Exception.h"
#include "OpenType/FileIO.h"

using namespace OpenType;

namespace {

Ref<ByteBuffer> bufferOf(std::vector<std::uint8_t> bytes) {
    return makeRef<ByteBuffer>(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Copies size() bytes, so spare capacity never enters a comparison. The braces choose the vector's
// iterator-range constructor, as pointers do not convert to bytes.
std::vector<std::uint8_t> bytesOf(const Ref<ByteBuffer>& buffer) {
    return {buffer->data(), buffer->data() + buffer->size()};
}

// Catches only Exception; anything else escapes and fails the test. The fallback text matches none
// of the expected messages, so a missing throw shows up as a mismatch.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.text().toStd();
    }
    return "no exception";
}

}  // namespace

TEST(ByteBuffer, CapacityRoundsToEightOnCreationAndDoublesOnGrowth) {
    EXPECT_EQ(ByteBuffer(0).capacity(), 0u);
    EXPECT_EQ(ByteBuffer(0).data(), nullptr);
    EXPECT_EQ(ByteBuffer(1).capacity(), 8u);
    EXPECT_EQ(ByteBuffer(17).capacity(), 24u);

    // Three bytes start with a capacity of 8. The byte stored before resize must survive the
    // growth.
    ByteBuffer buffer(3);
    buffer.data()[0] = 7;
    buffer.resize(20);  // 8 -> 16 -> 32
    EXPECT_EQ(buffer.capacity(), 32u);
    EXPECT_EQ(buffer.size(), 20u);
    EXPECT_EQ(buffer.data()[0], 7);

    // reserve changes the capacity alone; the size stays 0.
    ByteBuffer empty;
    empty.reserve(3);
    EXPECT_EQ(empty.capacity(), 8u);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(ByteBuffer, PadZeroesWithoutChangingSize) {
    Ref<ByteBuffer> buffer = bufferOf({1, 2, 3, 4, 5});
    buffer->data()[5] = 0xFF;  // stale storage past the end
    // The result is the size rounded up to the alignment, 5 to 8, while size() stays 5. Sizes 4
    // and 0 are already aligned and come back unchanged.
    EXPECT_EQ(buffer->pad(4), 8u);
    EXPECT_EQ(buffer->size(), 5u);
    EXPECT_EQ(buffer->data()[5], 0);
    EXPECT_EQ(buffer->data()[7], 0);
    EXPECT_EQ(bufferOf({1, 2, 3, 4})->pad(4), 4u);
    EXPECT_EQ(ByteBuffer().pad(4), 0u);
}

TEST(ByteBuffer, ChecksumCountsPaddingAsZeros) {
    // The bytes are summed as big-endian 32-bit words. The lone 2 is padded to 0x02000000, which
    // is 33554432, and the first word adds 1.
    EXPECT_EQ(bufferOf({0, 0, 0, 1, 2})->checksum(), 33554433u);
    EXPECT_EQ(bufferOf({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2})->checksum(), 1u);  // modulo 2^32
    EXPECT_EQ(ByteBuffer().checksum(), 0u);
}

TEST(ByteBuffer, WriteToPadsAndReadingFromStreamIsExact) {
    std::ostringstream out;
    bufferOf({'a', '\r', '\n'})->writeTo(out, 4);
    EXPECT_EQ(out.str(), std::string("a\r\n\0", 4));

    // Reading begins at the stream's current position, here 1, so the x is left out and the four
    // bytes after it, line ending included, arrive unchanged.
    std::istringstream in(std::string("xyz\r\n", 5));
    in.seekg(1);
    ByteBuffer read(in, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), read.size()), "yz\r\n");

    std::istringstream shortInput("ab");
    EXPECT_EQ(errorText([&] { ByteBuffer(shortInput, 3); }), ": Could not read file.");
    // A length near 4 GiB must end in the same message as a short file. A failed allocation
    // reported as std::bad_alloc would pass through errorText and fail the test.
    std::istringstream hugeRequest("ab");
    EXPECT_EQ(errorText([&] { ByteBuffer(hugeRequest, 0xFFFFFFF0u); }), ": Could not read file.");
}

TEST(ByteReader, ReadsBigEndianValues) {
    ByteReader reader(bufferOf({0x12, 0x34, 0xFF, 0xFE, 0xDE, 0xAD, 0xBE, 0xEF, 0x80}));
    EXPECT_EQ(reader.readU16(), 0x1234u);
    EXPECT_EQ(reader.readS16(), -2);
    EXPECT_EQ(reader.readU32(), 0xDEADBEEFu);
    EXPECT_EQ(reader.readU8(), 0x80u);
    EXPECT_TRUE(reader.atEnd());

    // The first value is 0xB3A1F012 in the low half. Its top bit is set, so it would turn negative
    // if that half were sign-extended by itself.
    ByteReader dates(bufferOf({0, 0, 0, 0, 0xB3, 0xA1, 0xF0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(dates.readS64(), 3013734418);
    EXPECT_EQ(dates.readS64(), -2);
}

TEST(ByteReader, StringsBuffersSkipAndCopies) {
    ByteReader reader(bufferOf({'a', 'b', 'c', 'd', 'e'}));
    EXPECT_TRUE(reader.readString(0).isAbsent());
    EXPECT_EQ(reader.readString(2), "ab");
    // The second argument is an offset from the other reader's position: 2 - 1 gives 1. distance
    // is the reader's own position minus that of its argument, hence 1 one way and -1 the other.
    ByteReader copy(reader, -1);
    EXPECT_EQ(copy.position(), 1u);
    EXPECT_EQ(reader.distance(copy), 1);
    EXPECT_EQ(copy.distance(reader), -1);
    reader.skip(1);
    Ref<ByteBuffer> rest = reader.readBuffer(2);
    EXPECT_EQ(bytesOf(rest), (std::vector<std::uint8_t>{'d', 'e'}));
    EXPECT_EQ(reader.readBuffer(0)->size(), 0u);
    EXPECT_EQ(copy.readU8(), 'b');  // copies share the buffer, not the position
}

TEST(ByteReader, BoundsErrorNamesSizeAndPositionAndLeavesPositionAlone) {
    struct Case {
        std::function<void(ByteReader&)> read;
        std::uint32_t start;
        const char* text;
    };
    // The buffer has 11 bytes, so each read ends past it. The skip from position 1 would wrap to 0
    // in 32-bit addition and look valid if the check added the two. The message uses the singular
    // for one byte.
    const std::vector<Case> cases = {
        {[](ByteReader& r) { r.readU16(); }, 10, ": Bounds checking error while reading 2 bytes from position 10."},
        {[](ByteReader& r) { r.readU8(); }, 11, ": Bounds checking error while reading 1 byte from position 11."},
        {[](ByteReader& r) { r.readU32(); }, 8, ": Bounds checking error while reading 4 bytes from position 8."},
        {[](ByteReader& r) { r.readS64(); }, 4, ": Bounds checking error while reading 8 bytes from position 4."},
        {[](ByteReader& r) { r.skip(0xFFFFFFFFu); }, 1,
         ": Bounds checking error while reading 4294967295 bytes from position 1."},
        {[](ByteReader& r) { r.readString(12); }, 0, ": Bounds checking error while reading 12 bytes from position 0."},
        {[](ByteReader& r) { r.readBuffer(2); }, 10, ": Bounds checking error while reading 2 bytes from position 10."},
    };
    for (const Case& c : cases) {
        ByteReader start(makeRef<ByteBuffer>(11));
        // The offset constructor places the reader; position 11, just past the last byte, is
        // accepted and only the read from it fails.
        ByteReader reader(start, static_cast<std::int32_t>(c.start));
        EXPECT_EQ(errorText([&] { c.read(reader); }), c.text);
        EXPECT_EQ(reader.position(), c.start);
    }
}

TEST(ByteWriter, WritesBigEndianAndGrows) {
    ByteWriter writer;
    writer.writeU8(0x01);
    writer.writeU16(0x0203);
    writer.writeS16(-1);
    // The call returns 9 because 1 + 2 + 2 + 4 bytes have been written by then.
    EXPECT_EQ(writer.writeU32(0x04050607), 9u);
    writer.writeS64(3013734418);
    writer.writeString("hi");
    // The absent string and the empty buffer below add no bytes, so 0xAA directly follows "hi" in
    // the result.
    writer.writeString(util::String());
    writer.writeBuffer(bufferOf({0xAA}));
    writer.writeBuffer(makeRef<ByteBuffer>());
    EXPECT_EQ(bytesOf(writer.buffer()), (std::vector<std::uint8_t>{1, 2, 3, 0xFF, 0xFF, 4, 5, 6, 7, 0, 0, 0, 0, 0xB3,
                                                                   0xA1, 0xF0, 0x12, 'h', 'i', 0xAA}));
}

TEST(ByteWriter, OverwritesInsideAndGrowsOnlyPastTheEnd) {
    Ref<ByteBuffer> buffer = bufferOf({1, 2, 3, 4, 5, 6});
    ByteWriter writer(buffer);
    writer.advance(2);
    writer.writeU16(0xAABB);
    EXPECT_EQ(buffer->size(), 6u);
    // The first writer stands at 4 after its two bytes, so this one starts at 5. It replaces the 6
    // and adds one byte, making the size 7.
    ByteWriter later(writer, 1);
    later.writeU16(0xCCDD);  // crosses the end by one byte
    EXPECT_EQ(bytesOf(buffer), (std::vector<std::uint8_t>{1, 2, 0xAA, 0xBB, 5, 0xCC, 0xDD}));
    // Writing a buffer into itself duplicates its bytes even though the
    // storage moves while growing.
    ByteWriter tail(later, 0);
    // The tail starts at 7 and appends the seven bytes present at the call, giving 14; the last is
    // the 0xDD from index 6.
    tail.writeBuffer(buffer);
    EXPECT_EQ(buffer->size(), 14u);
    EXPECT_EQ(buffer->data()[13], 0xDD);
}

TEST(ByteWriter, PadToWritesZerosUpToAlignment) {
    Ref<ByteBuffer> buffer = bufferOf({9, 9, 9, 9, 9, 9});
    ByteWriter writer(buffer);
    writer.advance(6);
    writer.padTo(4);
    EXPECT_EQ(bytesOf(buffer), (std::vector<std::uint8_t>{9, 9, 9, 9, 9, 9, 0, 0}));
    // Position 8 is already aligned, so nothing is added.
    writer.padTo(4);
    EXPECT_EQ(buffer->size(), 8u);
    // Inside the buffer the skipped bytes are overwritten with zeros.
    ByteWriter inside(buffer);
    inside.advance(1);
    inside.padTo(4);
    EXPECT_EQ(bytesOf(buffer), (std::vector<std::uint8_t>{9, 0, 0, 0, 9, 9, 0, 0}));
}

TEST(FileIO, RoundTripsBytesExactly) {
    std::string path = ::testing::TempDir() + "fileio_roundtrip.bin";
    // Line endings, a zero and 0x1A are bytes that a text-mode file could alter or stop at on some
    // platforms.
    std::vector<std::uint8_t> bytes = {'\r', '\n', 0, 0x1A, 0xFF, '\n'};
    writeFile(path.c_str(), bufferOf(bytes));
    EXPECT_EQ(bytesOf(readFile(path.c_str())), bytes);
    writeFile(path.c_str(), makeRef<ByteBuffer>());
    EXPECT_EQ(readFile(path.c_str())->size(), 0u);
    std::remove(path.c_str());

    EXPECT_EQ(errorText([] { readFile("/nonexistent/dir/x.ttf"); }), ": Could not open file.");
    EXPECT_EQ(errorText([&] { writeFile("/nonexistent/dir/x.ttf", bufferOf(bytes)); }), ": Could not open file.");
    // On Linux this device opens normally and refuses the data as if the disk were full, which
    // separates the write error from the open error.
    EXPECT_EQ(errorText([&] { writeFile("/dev/full", bufferOf(bytes)); }), ": Could not write file.");
}
