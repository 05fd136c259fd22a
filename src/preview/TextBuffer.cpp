/*
 * Appends text and numbers to a growing byte buffer, formatting fractions with integer arithmetic
 * alone. Methods that write in place ask room for an upper bound, fill it, then advance size_ by
 * what they really wrote; the others go through text, padded or character. Each appender returns
 * the buffer, so calls can be chained.
 */
#include "preview/TextBuffer.h"

#include <algorithm>
#include <charconv>

namespace preview {

namespace {

// Room for any 64-bit value with its sign.
constexpr std::size_t digitRoom = 24;

// Negates after the conversion to unsigned, because -v would overflow for the lowest 64-bit value.
std::uint64_t magnitude(std::int64_t v) { return v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v); }

// Writes numerator / denominator with the decimals, rounded half away from
// zero, into the characters; returns how many it wrote.
std::size_t fixedText(char* out, std::int64_t numerator, std::int64_t denominator, int decimals) {
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const std::uint64_t d = std::uint64_t(denominator);
    // Half the divisor is added before the truncating division: 5/8 with two decimals gives (500 +
    // 4) / 8 = 63, so 0.63. The denominator must be positive and the scaled numerator must fit 64
    // bits.
    const std::uint64_t scaled = (magnitude(numerator) * scale + d / 2) / d;
    char* at = out;
    // Tested after rounding, so -1/1000 with two decimals gives 0.00 and not -0.00.
    if (numerator < 0 && scaled != 0) *at++ = '-';
    at = std::to_chars(at, at + digitRoom, scaled / scale).ptr;
    if (decimals > 0) {
        *at++ = '.';
        std::uint64_t fraction = scaled % scale;
        // Going down from the highest place keeps leading zeros: a fraction of 5 at scale 100
        // gives 05.
        for (std::uint64_t unit = scale / 10; unit > 0; unit /= 10) {
            *at++ = char('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return std::size_t(at - out);
}

}  // namespace

// Doubling keeps repeated appends cheap; the second term covers an empty buffer and requests
// larger than the doubling.
void TextBuffer::grow(std::size_t n) { bytes_.resize(std::max(2 * bytes_.size(), size_ + n + 4096)); }

TextBuffer& TextBuffer::number(std::int64_t value) {
    char* at = room(digitRoom);
    size_ += std::size_t(std::to_chars(at, at + digitRoom, value).ptr - at);
    return *this;
}

TextBuffer& TextBuffer::padded(std::int64_t value, int width) {
    char digits[digitRoom];
    const auto result = std::to_chars(digits, digits + digitRoom, value);
    return padded(std::string_view(digits, std::size_t(result.ptr - digits)), width);
}

// A positive width aligns right, a negative one left. Text longer than the width is written whole.
TextBuffer& TextBuffer::padded(std::string_view text, int width) {
    const std::size_t span = std::size_t(width < 0 ? -width : width);
    const std::size_t fill = text.size() < span ? span - text.size() : 0;
    char* at = room(fill + text.size());
    if (width > 0) {
        std::memset(at, ' ', fill);
        at += fill;
    }
    std::memcpy(at, text.data(), text.size());
    if (width < 0) std::memset(at + text.size(), ' ', fill);
    size_ += fill + text.size();
    return *this;
}

TextBuffer& TextBuffer::fixed(std::int64_t numerator, std::int64_t denominator, int decimals) {
    char digits[2 * digitRoom];
    return text(std::string_view(digits, fixedText(digits, numerator, denominator, decimals)));
}

TextBuffer& TextBuffer::fixedPadded(std::int64_t numerator, std::int64_t denominator, int decimals, int width) {
    char digits[2 * digitRoom];
    return padded(std::string_view(digits, fixedText(digits, numerator, denominator, decimals)), width);
}

TextBuffer& TextBuffer::sixteenths(std::int64_t numerator) {
    // Sixteenths need at most four decimals, so nothing is rounded: -24 gives 24 / 16 = 1 and
    // remainder 8, hence -1.5.
    static constexpr std::string_view fractions[16] = {"",      ".0625", ".125", ".1875", ".25", ".3125",
                                                       ".375",  ".4375", ".5",   ".5625", ".625", ".6875",
                                                       ".75",   ".8125", ".875", ".9375"};
    const std::uint64_t m = magnitude(numerator);
    char* const start = room(digitRoom + 8);
    char* at = start;
    if (numerator < 0) *at++ = '-';
    at = std::to_chars(at, at + digitRoom, m / 16).ptr;
    const std::string_view fraction = fractions[m % 16];
    std::memcpy(at, fraction.data(), fraction.size());
    size_ += std::size_t(at - start) + fraction.size();
    return *this;
}

TextBuffer& TextBuffer::escaped(std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': this->text("&amp;"); break;
        case '<': this->text("&lt;"); break;
        case '>': this->text("&gt;"); break;
        case '"': this->text("&quot;"); break;
        default:
            // Where char is signed, bytes from 0x80 up are negative and without the cast would
            // count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                // XML has no way to write control characters at all.
                character('?');
            } else if (static_cast<unsigned char>(c) >= 0x7F) {
                // Names are ASCII in practice; other bytes stay visible
                // one by one rather than guessed at as UTF-8.
                this->text("&#").number(static_cast<unsigned char>(c)).character(';');
            } else {
                character(c);
            }
        }
    }
    return *this;
}

}  // namespace preview
