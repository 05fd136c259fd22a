#pragma once
// Range-checked conversions and 64-bit helpers of the interpreter's
// fixed-point arithmetic (26.6 coordinates, 2.14 vector components, 18.14
// unnormalised vectors). Every narrowing that does not fit throws
// util::overflow_exception instead of wrapping.

#include <cstdint>

namespace fixedpoint {

// Integer to 26.6: accepts -2^25 .. 2^25 - 1.
std::int32_t toF26Dot6(std::int64_t integer);
// Integer to 18.14: accepts -2^17 .. 2^17 - 1.
std::int32_t toF18Dot14(std::int64_t integer);
// A 26.6 coordinate difference or a 2.14 stack value as an 18.14 vector
// input: accepts -2^23 .. 2^23 - 1.
std::int32_t toVectorInput(std::int64_t value);
// Real to 26.6 and to 2.14, rounded half away from zero.
std::int32_t realToF26Dot6(double value);
std::int16_t realToF2Dot14(double value);
// Real to 18.14, rounded half away from zero, result within 32 bits.
std::int32_t realToF18Dot14(double value);

// Throws util::overflow_exception; out of line, as it is the cold end of the
// checks the instructions inline.
[[noreturn]] void overflowed();

inline std::int32_t narrow32(std::int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) overflowed();
    return static_cast<std::int32_t>(value);
}
std::int16_t narrow16(std::int64_t value);

// Checked 64-bit operations, for intermediates that only pathological
// coordinates could push out of range.
std::int64_t add64(std::int64_t a, std::int64_t b);
std::int64_t sub64(std::int64_t a, std::int64_t b);
std::int64_t mul64(std::int64_t a, std::int64_t b);
// Truncating division; the one overflowing quotient (minimum by -1) throws.
std::int64_t div64(std::int64_t a, std::int64_t b);
// value * 2^bits, checked.
std::int64_t shiftLeft64(std::int64_t value, int bits);

// numerator / denominator with 19 extra fraction bits, rounded half up: the
// quotient the interpolating instructions use.
std::int64_t divideRounded(std::int64_t numerator, std::int64_t denominator);

// The sum of two 32-bit values wrapped to 32 bits, as the unchecked stack
// arithmetic wants it.
std::int32_t wrap32(std::uint64_t bits);

// The rasteriser's fixed-point helpers, whose roundings decide hinted
// points. Each works on magnitudes and rounds half away from zero unless its
// name says otherwise; a zero divisor gives the largest 32-bit magnitude
// with the sign of the rest, as the rasteriser's do.
// round(a * b / 2^16): a 26.6 value times a 16.16 scale.
inline std::int64_t mulFix(std::int64_t a, std::int64_t b);
// round(a * 2^16 / b)
std::int64_t divFix(std::int64_t a, std::int64_t b);
// round(a * b / c)
std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c);
// a * b / c truncated toward zero.
std::int64_t mulDivTruncated(std::int64_t a, std::int64_t b, std::int64_t c);
// round(a * b / 2^14): a distance times a 2.14 vector component.
inline std::int64_t mulFix14(std::int64_t a, std::int64_t b);
// round((ax * bx + ay * by) / 2^14), rounded once after the sum.
std::int64_t dotFix14(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by);
// The direction of (x, y) at length 2^16 as the rasteriser's Newton
// iteration leaves it, which is not always the correctly rounded one; the
// inputs are taken as 32-bit values, (0, 0) stays as it is.
void normaliseLength(std::int32_t& x, std::int32_t& y);
// The length of (x, y) by the rasteriser's pseudo-rotations (its hypot of
// 16.16 values).
std::int64_t vectorLength(std::int64_t x, std::int64_t y);

namespace detail {

using Wide = unsigned __int128;

inline Wide magnitude(std::int64_t value) {
    auto bitsValue = static_cast<std::uint64_t>(value);
    return Wide(value < 0 ? 0 - bitsValue : bitsValue);
}

// The magnitude with the sign of the product of the inputs, wrapped to 64
// bits as the rasteriser's long arithmetic would.
inline std::int64_t signed64(Wide magnitudeValue, bool negative) {
    auto bitsValue = static_cast<std::uint64_t>(magnitudeValue);
    return static_cast<std::int64_t>(negative ? 0 - bitsValue : bitsValue);
}

}  // namespace detail

inline std::int64_t mulFix(std::int64_t a, std::int64_t b) {
    const detail::Wide ua = detail::magnitude(a);
    const detail::Wide ub = detail::magnitude(b);
    // Magnitudes below 2^32 keep the product and the rounding within 64 bits.
    if (((ua | ub) >> 32) == 0) {
        const std::uint64_t product = static_cast<std::uint64_t>(ua) * static_cast<std::uint64_t>(ub);
        return detail::signed64((product + 0x8000) >> 16, (a < 0) != (b < 0));
    }
    return detail::signed64((ua * ub + 0x8000) >> 16, (a < 0) != (b < 0));
}

inline std::int64_t mulFix14(std::int64_t a, std::int64_t b) {
    return detail::signed64((detail::magnitude(a) * detail::magnitude(b) + 0x2000) >> 14, (a < 0) != (b < 0));
}

}  // namespace fixedpoint
