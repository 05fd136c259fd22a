#include "preview/TextBuffer.h"

#include <charconv>

namespace preview {

namespace {

// Room for any 64-bit value with its sign.
constexpr std::size_t digitRoom = 24;

std::uint64_t magnitude(std::int64_t v) { return v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v); }

}  // namespace

TextBuffer& TextBuffer::number(std::int64_t value) {
    char digits[digitRoom];
    const auto result = std::to_chars(digits, digits + digitRoom, value);
    text_.append(digits, result.ptr);
    return *this;
}

TextBuffer& TextBuffer::padded(std::int64_t value, int width) {
    char digits[digitRoom];
    const auto result = std::to_chars(digits, digits + digitRoom, value);
    return padded(std::string_view(digits, std::size_t(result.ptr - digits)), width);
}

TextBuffer& TextBuffer::padded(std::string_view text, int width) {
    const std::size_t room = std::size_t(width < 0 ? -width : width);
    const std::size_t fill = text.size() < room ? room - text.size() : 0;
    if (width > 0) text_.append(fill, ' ');
    text_.append(text);
    if (width < 0) text_.append(fill, ' ');
    return *this;
}

TextBuffer& TextBuffer::fixed(std::int64_t numerator, std::int64_t denominator, int decimals) {
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const std::uint64_t d = std::uint64_t(denominator);
    const std::uint64_t scaled = (magnitude(numerator) * scale + d / 2) / d;
    if (numerator < 0 && scaled != 0) text_.push_back('-');
    number(std::int64_t(scaled / scale));
    if (decimals > 0) {
        text_.push_back('.');
        char digits[digitRoom];
        const auto result = std::to_chars(digits, digits + digitRoom, scaled % scale);
        text_.append(std::size_t(decimals) - std::size_t(result.ptr - digits), '0');
        text_.append(digits, result.ptr);
    }
    return *this;
}

TextBuffer& TextBuffer::fixedPadded(std::int64_t numerator, std::int64_t denominator, int decimals, int width) {
    TextBuffer piece;
    piece.fixed(numerator, denominator, decimals);
    return padded(piece.str(), width);
}

TextBuffer& TextBuffer::eighths(std::int64_t numerator) {
    const std::uint64_t m = magnitude(numerator);
    if (numerator < 0) text_.push_back('-');
    char digits[digitRoom];
    auto result = std::to_chars(digits, digits + digitRoom, m / 8);
    text_.append(digits, result.ptr);
    std::uint64_t fraction = m % 8;
    if (fraction == 0) return *this;
    // 1/8 = 0.125: three decimals always suffice.
    std::uint64_t thousandths = fraction * 125;
    int decimals = 3;
    while (thousandths % 10 == 0) {
        thousandths /= 10;
        --decimals;
    }
    text_.push_back('.');
    result = std::to_chars(digits, digits + digitRoom, thousandths);
    text_.append(std::size_t(decimals) - std::size_t(result.ptr - digits), '0');
    text_.append(digits, result.ptr);
    return *this;
}

}  // namespace preview
