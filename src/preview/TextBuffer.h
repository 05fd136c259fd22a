#pragma once
// Text built in memory and written in one piece: listing thousands of
// glyphs stays cheap, and a run that fails half way has printed nothing.
// Pieces are written straight into the buffer, which only grows.

#include "util/String.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace preview {

class TextBuffer {
public:
    TextBuffer() = default;
    // A buffer moved from is empty, with no room.
    TextBuffer(TextBuffer&& other) noexcept { swap(other); }
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        TextBuffer taken(std::move(other));
        swap(taken);
        return *this;
    }
    void swap(TextBuffer& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(capacity_, other.capacity_);
        std::swap(size_, other.size_);
    }

    TextBuffer& text(std::string_view text) {
        // An empty buffer may have no room at all, which memcpy must not see.
        if (text.empty()) return *this;
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
        return *this;
    }
    // A piece of at most eight characters chosen from a table, held in eight
    // bytes and copied whole, without a call.
    struct Short {
        char text[8];
        std::size_t length;
    };
    TextBuffer& text(const Short& piece) {
        std::memcpy(room(8), piece.text, 8);
        size_ += piece.length;
        return *this;
    }
    // Room for n characters written straight from the pointer returned, for
    // a list of many items with no call per item; commit then takes what was
    // written up to its end. Nothing else may be written in between.
    char* reserve(std::size_t n) { return room(n); }
    void commit(const char* end) { size_ = std::size_t(end - bytes_.get()); }
    // Literals need no length count.
    template <std::size_t N>
    TextBuffer& text(const char (&literal)[N]) {
        return text(std::string_view(literal, N - 1));
    }
    TextBuffer& text(const char* text) { return this->text(std::string_view(text)); }
    TextBuffer& text(const util::String& text) { return this->text(text.view()); }
    TextBuffer& character(char c) {
        *room(1) = c;
        ++size_;
        return *this;
    }
    TextBuffer& number(std::int64_t value) {
        size_ += writeDecimal(room(digitRoom), value);
        return *this;
    }
    // The values separated by ", ", as a JSON list's items: the pixels of a
    // bitmap.
    TextBuffer& byteList(const std::uint8_t* values, std::size_t count) {
        commit(writeByteList(room(8 * count + 8), values, count));
        return *this;
    }
    // The same at out, which has room for 8 * count + 8 characters; returns
    // the end of what it wrote.
    static char* writeByteList(char* out, const std::uint8_t* values, std::size_t count);
    // Right-aligned in the width, or left-aligned when the width is negative;
    // never cut.
    TextBuffer& padded(std::int64_t value, int width) {
        char digits[digitRoom] = {};
        return rightAligned(digits, writeDecimal(digits, value), width);
    }
    TextBuffer& padded(std::string_view text, int width);
    // numerator / denominator with the given number of decimals, rounded half
    // away from zero: pixels of a 26.6 value are fixed(v, 64, 2). denominator > 0.
    TextBuffer& fixed(std::int64_t numerator, std::int64_t denominator, int decimals);
    // The same, right-aligned in the width.
    TextBuffer& fixedPadded(std::int64_t numerator, std::int64_t denominator, int decimals, int width) {
        char digits[2 * digitRoom] = {};
        return rightAligned(digits, fixedText(digits, numerator, denominator, decimals), width);
    }
    // Writes numerator / denominator as fixed does into out, which has
    // 2 * digitRoom characters; returns how many it wrote. Pixels of 26.6
    // values, most of what is written, go the short way.
    static std::size_t fixedText(char* out, std::int64_t numerator, std::int64_t denominator, int decimals) {
        if (denominator != 64 || decimals != 2) return anyFixedText(out, numerator, denominator, decimals);
        const bool negative = numerator < 0;
        const std::uint64_t m = negative ? 0 - std::uint64_t(numerator) : std::uint64_t(numerator);
        const std::uint64_t hundredths = (m * 100 + 32) >> 6;
        const bool sign = negative && hundredths != 0;
        *out = '-';
        char* at = out + sign;
        at += writeUnsigned(at, hundredths / 100);
        *at = '.';
        std::memcpy(at + 1, digitPairs + 2 * (hundredths % 100), 2);
        return std::size_t(at + 3 - out);
    }
    // numerator / 16 exactly, with no more decimals than it needs: SVG
    // coordinates, which all fall on sixteenths of a unit.
    TextBuffer& sixteenths(std::int64_t numerator);
    // The text with the characters markup gives a meaning (& < > ") and
    // anything outside printable ASCII written as character references.
    TextBuffer& escaped(std::string_view text);

    std::string_view str() const { return {bytes_.get(), size_}; }
    std::size_t size() const { return size_; }
    // Empties the text and keeps the room, for the next piece.
    void clear() { size_ = 0; }

    // Room for any 64-bit value with its sign.
    static constexpr std::size_t digitRoom = 24;
    // Write the value in decimal at out, which has digitRoom characters, and
    // return how many characters it took.
    static std::size_t writeDecimal(char* out, std::int64_t value) {
        const bool negative = value < 0;
        *out = '-';
        return writeUnsigned(out + negative, negative ? 0 - std::uint64_t(value) : std::uint64_t(value)) + negative;
    }
    static std::size_t writeUnsigned(char* out, std::uint64_t m) {
        // Most numbers written are pixels and coordinates of a few digits.
        if (m < 100) {
            if (m < 10) {
                *out = char('0' + m);
                return 1;
            }
            std::memcpy(out, digitPairs + 2 * m, 2);
            return 2;
        }
        if (m < 10000) {
            if (m < 1000) {
                *out = char('0' + m / 100);
                std::memcpy(out + 1, digitPairs + 2 * (m % 100), 2);
                return 3;
            }
            std::memcpy(out, digitPairs + 2 * (m / 100), 2);
            std::memcpy(out + 2, digitPairs + 2 * (m % 100), 2);
            return 4;
        }
        return writeLong(out, m);
    }

    // "00" to "99", each number's two digits.
    static const char digitPairs[201];

private:
    // The length characters at text (which has at least eight) aligned in
    // the width as padded does. The columns of the reports are at most
    // eight wide: their blanks and their digits go as two stores of eight.
    TextBuffer& rightAligned(const char* text, std::size_t length, int width) {
        if (width > 0 && width <= 8 && length <= std::size_t(width)) {
            char* at = room(16);
            std::memcpy(at, "        ", 8);
            std::memcpy(at + (std::size_t(width) - length), text, 8);
            size_ += std::size_t(width);
            return *this;
        }
        return padded(std::string_view(text, length), width);
    }
    static std::size_t writeLong(char* out, std::uint64_t m);
    static std::size_t anyFixedText(char* out, std::int64_t numerator, std::int64_t denominator, int decimals);

    // Where n more characters go; the size is the caller's to advance.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return bytes_.get() + size_;
    }
    void grow(std::size_t n);

    // Left uninitialised: every byte below size_ was written.
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

}  // namespace preview
