/*
 * Tests the serialised form of the gasp table and the checks made when one is built from ranges.
 * The tables have no font behind them, since the ranges alone decide the result. Invalid ranges
 * must make the constructor throw, and the order of the checks decides which message comes out.
 */
#include "OpenType/GaspTable.h"

#include "OpenType/ByteBuffer.h"
#include "OpenType/Exception.h"

#include <gtest/gtest.h>

#include <vector>

using OpenType::GaspRange;
using OpenType::GaspTable;

TEST(GaspTable, WritesVersionCountAndRanges) {
    GaspTable table(nullptr, {{8, 2}, {16, 1}, {0xFFFF, 3}});
    Ref<OpenType::ByteBuffer> data = table.fileData();
    // Big-endian words: version 0, a count of 3, then a limit and a behaviour for each range. That
    // makes 4 + 3 * 4 = 16 bytes, and 8 for the single range below.
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x02,
                                                0x00, 0x10, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x03};
    ASSERT_EQ(data->size(), expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(data->data(), data->data() + data->size()), expected);
    EXPECT_EQ(table.tag(), OpenType::Tag("gasp"));
    EXPECT_EQ(GaspTable(nullptr, {{0xFFFF, 0}}).fileData()->size(), 8u);
}

TEST(GaspTable, ValidationMessagesInCheckOrder) {
    struct Case {
        std::vector<GaspRange> ranges;
        // Flags appear in hexadecimal, so 10 reads A and -1 reads FFFFFFFF.
        const char* message;
    } cases[] = {
        {{}, "Ranges should not be empty"},
        // The last entry is checked before any range.
        {{{8, 1}, {100, 1}}, "Last entry should be 0xFFFF"},
        {{{8, 9}, {100, 1}}, "Last entry should be 0xFFFF"},
        {{{8, 1}, {8, 3}, {0xFFFF, 3}}, "Entries are not in increasing maxPPEM order"},
        {{{16, 1}, {8, 3}, {0xFFFF, 3}}, "Entries are not in increasing maxPPEM order"},
        {{{8, 4}, {0xFFFF, 3}}, "Invalid behaviour flag 4"},
        {{{8, 10}, {0xFFFF, 3}}, "Invalid behaviour flag A"},
        // Order and flag wrong in the same range: the order is checked first.
        {{{8, 1}, {8, 7}, {0xFFFF, 3}}, "Entries are not in increasing maxPPEM order"},
        // A flag problem in an earlier range wins over an order problem later.
        {{{8, 5}, {4, 1}, {0xFFFF, 3}}, "Invalid behaviour flag 5"},
        {{{0xFFFF, -1}}, "Invalid behaviour flag FFFFFFFF"},
    };
    for (const Case& c : cases) {
        try {
            GaspTable table(nullptr, c.ranges);
            // Reached when the constructor did not throw, which would otherwise let a missing
            // check pass unnoticed.
            ADD_FAILURE() << "accepted, expected " << c.message;
        } catch (const OpenType::Exception& e) {
            EXPECT_EQ(e.messages().at(0), util::String(c.message));
        }
    }
}
