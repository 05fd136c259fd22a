#include "interpreter/Fixed.h"

#include <cmath>
#include <limits>

#include "util/OverflowException.h"

namespace fixedpoint {

namespace {

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

std::int32_t checkedShift(std::int64_t value, int bits, std::int64_t limit) {
    if (value < -limit || value >= limit) throw util::overflow_exception();
    return static_cast<std::int32_t>(value * (std::int64_t{1} << bits));
}

// Rounds half away from zero; NaN and values beyond the range throw.
std::int64_t roundReal(double scaled, double low, double high) {
    double rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    if (!(rounded > low - 1.0 && rounded < high + 1.0)) throw util::overflow_exception();
    double truncated = std::trunc(rounded);
    if (truncated < low || truncated > high) throw util::overflow_exception();
    return static_cast<std::int64_t>(truncated);
}

}  // namespace

std::int32_t toF26Dot6(std::int64_t integer) { return checkedShift(integer, 6, std::int64_t{1} << 25); }
std::int32_t toF18Dot14(std::int64_t integer) { return checkedShift(integer, 14, std::int64_t{1} << 17); }
std::int32_t toVectorInput(std::int64_t value) { return checkedShift(value, 8, std::int64_t{1} << 23); }

std::int32_t realToF26Dot6(double value) {
    return static_cast<std::int32_t>(roundReal(value * 64.0, -2147483648.0, 2147483647.0));
}

std::int16_t realToF2Dot14(double value) {
    return static_cast<std::int16_t>(roundReal(value * 16384.0, -32768.0, 32767.0));
}

std::int32_t realToF18Dot14(double value) {
    return static_cast<std::int32_t>(roundReal(value * 16384.0, -2147483648.0, 2147483647.0));
}

std::int32_t narrow32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw util::overflow_exception();
    return static_cast<std::int32_t>(value);
}

std::int16_t narrow16(std::int64_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw util::overflow_exception();
    return static_cast<std::int16_t>(value);
}

std::int64_t add64(std::int64_t a, std::int64_t b) {
    if ((b > 0 && a > int64Max - b) || (b < 0 && a < int64Min - b)) throw util::overflow_exception();
    return a + b;
}

std::int64_t sub64(std::int64_t a, std::int64_t b) {
    if ((b < 0 && a > int64Max + b) || (b > 0 && a < int64Min + b)) throw util::overflow_exception();
    return a - b;
}

std::int64_t mul64(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    std::uint64_t magnitudeA = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
    std::uint64_t magnitudeB = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    bool negative = (a < 0) != (b < 0);
    std::uint64_t limit = negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(int64Max);
    if (magnitudeA > limit / magnitudeB) throw util::overflow_exception();
    std::uint64_t magnitude = magnitudeA * magnitudeB;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t div64(std::int64_t a, std::int64_t b) {
    if (b == 0 || (a == int64Min && b == -1)) throw util::overflow_exception();
    return a / b;
}

std::int64_t shiftLeft64(std::int64_t value, int bits) { return mul64(value, std::int64_t{1} << bits); }

std::int64_t divideRounded(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = div64(shiftLeft64(numerator, 19), denominator);
    return add64(quotient, std::int64_t{1} << 18) >> 19;
}

std::int32_t wrap32(std::uint64_t bits) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); }

}  // namespace fixedpoint
