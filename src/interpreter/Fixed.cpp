/*
 * Converts integers and doubles to scaled integers, and provides checked 64-bit arithmetic, scaled
 * products and quotients, and vector normalising and length. Failure is handled in two ways: the
 * conversions and the add64 to divideRounded group throw util::overflow_exception, while divFix,
 * mulDiv and mulDivTruncated return a fixed large value for a zero divisor. Those three and
 * dotFix14 compute on unsigned 128-bit magnitudes and put the sign back last, so positive and
 * negative inputs round symmetrically. The two vector routines work by iteration on integers,
 * after scaling their input to a known size.
 */
#include "interpreter/Fixed.h"

#include <cmath>
#include <limits>

#include "util/OverflowException.h"

namespace fixedpoint {

namespace {

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Callers pass limit as 2^(31 - bits), so a value in [-limit, limit) still fits 32 bits after
// scaling. With 6 bits, 2^25 - 1 becomes 2^31 - 64, while 2^25 throws. Multiplying instead of
// shifting keeps negative values well defined.
std::int32_t checkedShift(std::int64_t value, int bits, std::int64_t limit) {
    if (value < -limit || value >= limit) throw util::overflow_exception();
    return static_cast<std::int32_t>(value * (std::int64_t{1} << bits));
}

// Rounds half away from zero; NaN and values beyond the range throw.
std::int64_t roundReal(double scaled, double low, double high) {
    double rounded = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    // The test is negated so that NaN, which fails every comparison, throws. The bounds are one
    // unit wider because truncation follows: with high 32767, an input of 32767.4 becomes 32767.9
    // and passes, but 32767.5 becomes 32768.0 and throws.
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

// The range is uneven: -2.0 scales to -32768 and is accepted, while 2.0 scales to 32768 and
// throws.
std::int16_t realToF2Dot14(double value) {
    return static_cast<std::int16_t>(roundReal(value * 16384.0, -32768.0, 32767.0));
}

std::int32_t realToF18Dot14(double value) {
    return static_cast<std::int32_t>(roundReal(value * 16384.0, -2147483648.0, 2147483647.0));
}

void overflowed() { throw util::overflow_exception(); }

std::int16_t narrow16(std::int64_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw util::overflow_exception();
    return static_cast<std::int16_t>(value);
}

std::int64_t add64(std::int64_t a, std::int64_t b) {
    // Tested before adding, since signed overflow is undefined. The sign of b picks the bound, so
    // the test itself cannot overflow.
    if ((b > 0 && a > int64Max - b) || (b < 0 && a < int64Min - b)) throw util::overflow_exception();
    return a + b;
}

std::int64_t sub64(std::int64_t a, std::int64_t b) {
    if ((b < 0 && a > int64Max + b) || (b > 0 && a < int64Min + b)) throw util::overflow_exception();
    return a - b;
}

// Works on unsigned magnitudes because that of int64Min, 2^63, has no signed form. The early
// return for zero also protects the division by magnitudeB below.
std::int64_t mul64(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    std::uint64_t magnitudeA = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
    std::uint64_t magnitudeB = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
    bool negative = (a < 0) != (b < 0);
    // A negative product may reach 2^63, one more than a positive one.
    std::uint64_t limit = negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(int64Max);
    if (magnitudeA > limit / magnitudeB) throw util::overflow_exception();
    std::uint64_t magnitude = magnitudeA * magnitudeB;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t div64(std::int64_t a, std::int64_t b) {
    if (b == 0 || (a == int64Min && b == -1)) throw util::overflow_exception();
    return a / b;
}

// Needs bits from 0 to 62, so that the multiplier stays a positive 64-bit value.
std::int64_t shiftLeft64(std::int64_t value, int bits) { return mul64(value, std::int64_t{1} << bits); }

// Divides with 19 extra fraction bits, then adds half and shifts down, so halves go upward: 7 / 2
// gives 4 and -7 / 2 gives -3. A zero denominator throws in div64, and a numerator of 2^44 or more
// throws in the shift.
std::int64_t divideRounded(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = div64(shiftLeft64(numerator, 19), denominator);
    return add64(quotient, std::int64_t{1} << 18) >> 19;
}

std::int32_t wrap32(std::uint64_t bits) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); }

}  // namespace fixedpoint

namespace fixedpoint {

namespace {

using detail::magnitude;
using detail::signed64;
using detail::Wide;

constexpr std::int64_t zeroDivisorMagnitude = 0x7FFFFFFF;

// The quotient in 64 bits where the dividend fits them, as it nearly always
// does: the 128-bit division is a call of its own.
Wide quotient(Wide dividend, Wide divisor) {
    if ((dividend >> 64) == 0 && (divisor >> 64) == 0)
        return Wide(static_cast<std::uint64_t>(dividend) / static_cast<std::uint64_t>(divisor));
    return dividend / divisor;
}

}  // namespace

// Computes a * 65536 / b to the nearest integer by adding half the divisor first: 1 and 3 give
// 65537 / 3 = 21845, and -1 and 3 give -21845.
std::int64_t divFix(std::int64_t a, std::int64_t b) {
    bool negative = (a < 0) != (b < 0);
    if (b == 0) return negative ? -zeroDivisorMagnitude : zeroDivisorMagnitude;
    Wide divisor = magnitude(b);
    return signed64(quotient((magnitude(a) << 16) + (divisor >> 1), divisor), negative);
}

// The product is held in 128 bits before dividing. Halves go away from zero: 5 * 3 / 2 gives 8,
// and -5 * 3 / 2 gives -8; mulDivTruncated gives 7 and -7.
std::int64_t mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    if (c == 0) return negative ? -zeroDivisorMagnitude : zeroDivisorMagnitude;
    Wide divisor = magnitude(c);
    return signed64(quotient(magnitude(a) * magnitude(b) + (divisor >> 1), divisor), negative);
}

std::int64_t mulDivTruncated(std::int64_t a, std::int64_t b, std::int64_t c) {
    bool negative = ((a < 0) != (b < 0)) != (c < 0);
    if (c == 0) return negative ? -zeroDivisorMagnitude : zeroDivisorMagnitude;
    return signed64(quotient(magnitude(a) * magnitude(b), magnitude(c)), negative);
}

std::int64_t dotFix14(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
    // The sum of two products of 32-bit values fits 64 bits with room.
    __int128 sum = static_cast<__int128>(ax) * bx + static_cast<__int128>(ay) * by;
    bool negative = sum < 0;
    Wide size = negative ? Wide(0) - static_cast<Wide>(sum) : static_cast<Wide>(sum);
    // Adding half of 2^14 to the magnitude rounds halves away from zero; shifting the signed sum
    // would favour one direction.
    return signed64((size + 0x2000) >> 14, negative);
}

namespace {

int highestBit(std::uint32_t value) {
    int bit = 0;
    while (value >>= 1) ++bit;
    return bit;
}

}  // namespace

// Scales the vector in place to a length of about 0x10000. A zero vector is left unchanged, and
// one on an axis gets exactly 0x10000 with its sign kept.
void normaliseLength(std::int32_t& vx, std::int32_t& vy) {
    std::uint32_t x = static_cast<std::uint32_t>(vx);
    std::uint32_t y = static_cast<std::uint32_t>(vy);
    int sx = 1;
    int sy = 1;
    if (vx < 0) {
        x = 0 - x;
        sx = -1;
    }
    if (vy < 0) {
        y = 0 - y;
        sy = -1;
    }
    if (x == 0) {
        if (y > 0) vy = sy * 0x10000;
        return;
    }
    if (y == 0) {
        vx = sx * 0x10000;
        return;
    }
    // Shifted so that the estimated length lies between 2/3 and 4/3 of 2^16.
    std::uint32_t length = x > y ? x + (y >> 1) : y + (x >> 1);
    int shift = 31 - highestBit(length);
    // For (3, 4) the estimate is 4 + 1 = 5 and the first shift 29; 0xAAAAAAAA >> 29 is also 5, so
    // 16 is taken off and 13 remains.
    shift -= 15 + (length >= (0xAAAAAAAAu >> shift) ? 1 : 0);
    if (shift > 0) {
        x <<= shift;
        y <<= shift;
        // Estimated afresh because the halving dropped a bit before the shift: (3, 4) now gives
        // 45056, not 5 << 13 = 40960.
        length = x > y ? x + (y >> 1) : y + (x >> 1);
    } else {
        x >>= -shift;
        y >>= -shift;
        length >>= -shift;
    }
    // Newton's iterations on the reciprocal length minus one, in the
    // rasteriser's 32-bit arithmetic (the squared length wraps around 2^32
    // on purpose: as a signed value it is the difference from 2^32).
    std::int64_t b = 0x10000 - static_cast<std::int64_t>(length);
    auto xs = static_cast<std::int64_t>(x);
    auto ys = static_cast<std::int64_t>(y);
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    std::int64_t z = 0;
    do {
        u = static_cast<std::uint32_t>(xs + ((xs * b) >> 16));
        v = static_cast<std::uint32_t>(ys + ((ys * b) >> 16));
        z = -static_cast<std::int64_t>(static_cast<std::int32_t>(u * u + v * v)) / 0x200;
        // The divisors 2^9, 2^8 and 2^16 make 2^33 together, so z is half the relative error of
        // the squared length times the current scale 0x10000 + b. The loop ends once this
        // correction is no longer positive, and u and v keep the values of the last pass.
        z = z * ((0x10000 + b) >> 8) / 0x10000;
        b += z;
    } while (z > 0);
    vx = sx < 0 ? -static_cast<std::int32_t>(u) : static_cast<std::int32_t>(u);
    vy = sy < 0 ? -static_cast<std::int32_t>(v) : static_cast<std::int32_t>(v);
}

// Turns the vector onto the x axis by shifts and additions, then reads its length from x. The
// magnitudes must fit 32 bits, as size is cut to that width. Vectors on an axis return exactly.
std::int64_t vectorLength(std::int64_t x, std::int64_t y) {
    if (x == 0) return y < 0 ? -y : y;
    if (y == 0) return x < 0 ? -x : x;
    // Prenormalised so that the larger magnitude has its top bit at 29.
    auto size = static_cast<std::uint32_t>((x < 0 ? -x : x) | (y < 0 ? -y : y));
    int shift = highestBit(size);
    if (shift <= 29) {
        shift = 29 - shift;
        // Shifted as unsigned because x and y may be negative here.
        x = static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << shift);
        y = static_cast<std::int64_t>(static_cast<std::uint64_t>(y) << shift);
    } else {
        shift -= 29;
        x >>= shift;
        y >>= shift;
        shift = -shift;
    }
    // Into the sector from -45 to 45 degrees, then pseudo-rotations.
    if (y > x) {
        // Quarter or half turns keep the length and leave x at least as large as the magnitude of
        // y: (-3, 4) becomes (4, 3).
        if (y > -x) {
            std::int64_t t = y;
            y = -x;
            x = t;
        } else {
            x = -x;
            y = -y;
        }
    } else if (y < -x) {
        std::int64_t t = -y;
        y = x;
        x = t;
    }
    std::int64_t b = 1;
    // Each step turns y towards zero, with b as half of 2^i for rounding. Both updates need the
    // old x, so the new one waits in next.
    for (int i = 1; i < 23; ++i, b <<= 1) {
        std::int64_t next;
        if (y > 0) {
            next = x + ((y + b) >> i);
            y = y - ((x + b) >> i);
        } else {
            next = x - ((y + b) >> i);
            y = y + ((x + b) >> i);
        }
        x = next;
    }
    // The gain of the rotations taken out.
    bool negative = x < 0;
    // Each step lengthens the vector by sqrt(1 + 4^-i), about 1.1644 in total; the factor is the
    // reciprocal, about 0.8588, scaled by 2^32.
    Wide scaled = (magnitude(x) * 0xDBD95B16u + 0x40000000u) >> 32;
    std::int64_t length = signed64(scaled, negative);
    // Undoes the prenormalising: a positive shift had enlarged the input, so it is rounded back
    // down; otherwise the length is shifted up again.
    if (shift > 0) return (length + (std::int64_t{1} << (shift - 1))) >> shift;
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(length) << -shift);
}

}  // namespace fixedpoint
