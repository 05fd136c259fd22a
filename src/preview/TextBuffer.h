#pragma once
// Text built in memory and written in one piece: listing thousands of
// glyphs stays cheap, and a run that fails half way has printed nothing.

#include "util/String.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace preview {

class TextBuffer {
public:
    TextBuffer& text(std::string_view text) {
        text_.append(text);
        return *this;
    }
    TextBuffer& text(const char* text) { return this->text(std::string_view(text)); }
    TextBuffer& text(const util::String& text) { return this->text(text.view()); }
    TextBuffer& character(char c) {
        text_.push_back(c);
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
    // numerator / 8 exactly, with no more decimals than it needs: SVG
    // coordinates, which are all in eighths of a unit.
    TextBuffer& eighths(std::int64_t numerator);

    const std::string& str() const { return text_; }
    std::size_t size() const { return text_.size(); }
    void clear() { text_.clear(); }
    void reserve(std::size_t n) { text_.reserve(n); }

private:
    std::string text_;
};

}  // namespace preview
