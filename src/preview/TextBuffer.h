#pragma once
// Text built in memory and written in one piece: listing thousands of
// glyphs stays cheap, and a run that fails half way has printed nothing.
// Pieces are written straight into the buffer, which only grows.

#include "util/String.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace preview {

class TextBuffer {
public:
    TextBuffer& text(std::string_view text) {
        // An empty buffer may have no room at all, which memcpy must not see.
        if (text.empty()) return *this;
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
        return *this;
    }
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
    TextBuffer& number(std::int64_t value);
    // Right-aligned in the width, or left-aligned when the width is negative;
    // never cut.
    TextBuffer& padded(std::int64_t value, int width);
    TextBuffer& padded(std::string_view text, int width);
    // numerator / denominator with the given number of decimals, rounded half
    // away from zero: pixels of a 26.6 value are fixed(v, 64, 2). denominator > 0.
    TextBuffer& fixed(std::int64_t numerator, std::int64_t denominator, int decimals);
    // The same, right-aligned in the width.
    TextBuffer& fixedPadded(std::int64_t numerator, std::int64_t denominator, int decimals, int width);
    // numerator / 16 exactly, with no more decimals than it needs: SVG
    // coordinates, which all fall on sixteenths of a unit.
    TextBuffer& sixteenths(std::int64_t numerator);
    // The text with the characters markup gives a meaning (& < > ") and
    // anything outside printable ASCII written as character references.
    TextBuffer& escaped(std::string_view text);

    std::string_view str() const { return {bytes_.data(), size_}; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

private:
    // Where n more characters go; the size is the caller's to advance.
    char* room(std::size_t n) {
        if (bytes_.size() - size_ < n) grow(n);
        return bytes_.data() + size_;
    }
    void grow(std::size_t n);

    std::vector<char> bytes_;
    std::size_t size_ = 0;
};

}  // namespace preview
