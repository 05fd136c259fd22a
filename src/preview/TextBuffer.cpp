/*
 * Formats numbers and text into the growing character buffer, covering the cases the inline code
 * in the header leaves out. The static writers fill memory the caller provides and return a length
 * or an end pointer. The members ask for room first, write at the pointer they get and then
 * advance the size. Growing moves the bytes, so a pointer from an earlier request is stale after
 * the next one.
 */
#include "preview/TextBuffer.h"

#include <algorithm>
#include <array>

namespace preview {

namespace {

// Negating after the conversion to unsigned gives the lowest 64-bit value a magnitude too, where
// negating the signed value would overflow.
std::uint64_t magnitude(std::int64_t v) { return v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v); }

}  // namespace

// Adding half the denominator before dividing rounds halves up in magnitude: -5/8 with 2 decimals
// gives (500 + 4) / 8 = 63, written -0.63. The scaled magnitude plus that half must fit in 64
// bits.
std::size_t TextBuffer::anyFixedText(char* out, std::int64_t numerator, std::int64_t denominator, int decimals) {
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const std::uint64_t d = std::uint64_t(denominator);
    const std::uint64_t scaled = (magnitude(numerator) * scale + d / 2) / d;
    char* at = out;
    // A negative value that rounds to zero loses its sign: -1/1000 with 2 decimals is 0.00.
    if (numerator < 0 && scaled != 0) *at++ = '-';
    at += TextBuffer::writeUnsigned(at, scaled / scale);
    if (decimals > 0) {
        *at++ = '.';
        std::uint64_t fraction = scaled % scale;
        // Going down from the highest place keeps leading zeros: 5 of 100 comes out as 05.
        for (std::uint64_t unit = scale / 10; unit > 0; unit /= 10) {
            *at++ = char('0' + fraction / unit);
            fraction %= unit;
        }
    }
    return std::size_t(at - out);
}

const char TextBuffer::digitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Counts the digits first, then fills them in pairs from the end: 12345 puts down 45, 23 and then
// the lone 1.
std::size_t TextBuffer::writeLong(char* out, std::uint64_t m) {
    std::size_t length = 1;
    for (std::uint64_t rest = m; rest >= 10; rest /= 10) ++length;
    char* at = out + length;
    while (m >= 100) {
        at -= 2;
        std::memcpy(at, digitPairs + 2 * (m % 100), 2);
        m /= 100;
    }
    if (m >= 10) std::memcpy(at - 2, digitPairs + 2 * m, 2);
    else at[-1] = char('0' + m);
    return length;
}

// Doubling keeps repeated appends cheap, and the other bound ensures that n fits even when the
// capacity is still zero.
void TextBuffer::grow(std::size_t n) {
    const std::size_t capacity = std::max(2 * capacity_, size_ + n + 4096);
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (size_) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
}

char* TextBuffer::writeByteList(char* out, const std::uint8_t* values, std::size_t count) {
    // Each value with the separator before it, ", 255".
    static const auto items = [] {
        // The longest item, ", 255", takes five characters, so each fits the eight bytes copied
        // whole below.
        std::array<Short, 256> made{};
        for (unsigned v = 0; v < 256; ++v) {
            Short& item = made[v];
            item.text[0] = ',';
            item.text[1] = ' ';
            item.length = 2 + writeUnsigned(item.text + 2, v);
        }
        return made;
    }();
    if (count == 0) return out;
    // The first value has no separator before it.
    char* at = out + writeUnsigned(out, values[0]);
    for (std::size_t k = 1; k < count; ++k) {
        const Short& item = items[values[k]];
        // Copies eight bytes but advances by the item's length, so the next item overwrites the
        // excess. The last one's excess needs the spare room the caller provides.
        std::memcpy(at, item.text, 8);
        at += item.length;
    }
    return at;
}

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


TextBuffer& TextBuffer::sixteenths(std::int64_t numerator) {
    static constexpr std::string_view fractions[16] = {"",      ".0625", ".125", ".1875", ".25", ".3125",
                                                       ".375",  ".4375", ".5",   ".5625", ".625", ".6875",
                                                       ".75",   ".8125", ".875", ".9375"};
    // For -20 this is 20, giving 1 and fraction 4, so -1.25.
    const std::uint64_t m = magnitude(numerator);
    char* const start = room(digitRoom + 8);
    char* at = start;
    if (numerator < 0) *at++ = '-';
    at += writeUnsigned(at, m / 16);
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
            // Where char is signed, bytes from 0x80 up would compare as negative and land here
            // without the cast. Tabs and newlines become question marks too.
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
