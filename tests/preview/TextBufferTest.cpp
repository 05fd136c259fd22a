// The numbers of the reports and documents: decimals written by digit pairs,
// pixels of 26.6 values, columns padded by whole stores, and pixel lists by
// table, each against the plain way of writing the same value.

#include "preview/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string printed(const char* format, long long value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// numerator / 64 with two decimals, rounded half away from zero, by
// exact integers.
std::string pixels(std::int64_t numerator) {
    const long long hundredths = (std::llabs(numerator) * 100 + 32) / 64;
    std::string text = (numerator < 0 && hundredths != 0 ? "-" : "") + std::to_string(hundredths / 100) + ".";
    text += char('0' + hundredths % 100 / 10);
    return text + char('0' + hundredths % 10);
}

const std::int64_t values[] = {0,          1,          -1,         9,         10,       -10,      99,
                               100,        -100,       999,        1000,      9999,     10000,    -10000,
                               32,         -32,        31,         -31,       63,       -63,      12345678,
                               -987654321, 4294967295, 1LL << 40,  -(1LL << 40), std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min()};

}  // namespace

TEST(TextBuffer, NumbersReadAsThePlainWayWritesThem) {
    for (const std::int64_t value : values) {
        preview::TextBuffer out;
        out.number(value);
        EXPECT_EQ(std::string(out.str()), std::to_string(value));
        out.clear();
        out.padded(value, 8).character('|').padded(value, -6).character('|').padded(value, 3);
        EXPECT_EQ(std::string(out.str()), printed("%8lld", value) + "|" + printed("%-6lld", value) + "|" +
                                              printed("%3lld", value));
    }
}

TEST(TextBuffer, PixelsOf26Dot6ValuesRoundHalfAwayFromZero) {
    for (const std::int64_t value : values) {
        // Past this the hundredths leave 64 bits, for the reference too.
        if (value > (1LL << 50) || value < -(1LL << 50)) continue;
        preview::TextBuffer out;
        out.fixed(value, 64, 2).character('|').fixedPadded(value, 64, 2, 8);
        const std::string expected = pixels(value);
        EXPECT_EQ(std::string(out.str()), expected + "|" + std::string(expected.size() < 8 ? 8 - expected.size() : 0, ' ') + expected)
            << value;
    }
    // Other denominators and decimals keep to the same rounding.
    preview::TextBuffer out;
    out.fixed(5, 2, 0).character(' ').fixed(-5, 2, 0).character(' ').fixed(1, 3, 3).character(' ').fixed(-2, 3, 1);
    EXPECT_EQ(std::string(out.str()), "3 -3 0.333 -0.7");
}

// A pixel list across the buffer's growth: every value of a byte, many
// times over, with one separator between each.
TEST(TextBuffer, ByteListsSeparateEveryValue) {
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 40; ++round)
        for (int v = 0; v < 256; ++v) bytes.push_back(std::uint8_t(v));
    preview::TextBuffer out;
    out.text("[").byteList(bytes.data(), bytes.size()).text("]").byteList(bytes.data(), 0).byteList(bytes.data() + 7, 1);
    std::string expected = "[";
    for (std::size_t k = 0; k < bytes.size(); ++k) expected += (k ? ", " : "") + std::to_string(bytes[k]);
    EXPECT_EQ(std::string(out.str()), expected + "]7");
}
