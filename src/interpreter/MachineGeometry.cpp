// Vectors, projections, rounding and the size of the em: the machine's
// fixed-point geometry.

#include "interpreter/Machine.h"

#include <cmath>

#include "interpreter/Fixed.h"
#include "interpreter/MachineErrors.h"

using machine::raise;

void Machine::setVector(Vector& target, std::int32_t x, std::int32_t y) {
    std::uint64_t squareX = static_cast<std::uint64_t>(std::int64_t{x} * x);
    std::uint64_t squareY = static_cast<std::uint64_t>(std::int64_t{y} * y);
    // Both squares are below 2^62 + 1, so their sum fits unsigned.
    std::uint64_t sum = squareX + squareY;
    Vector result;
    if (sum == std::uint64_t{1} << 28) {
        // A unit vector stays exact rather than passing through a root.
        result.x = fixedpoint::narrow16(x);
        result.y = fixedpoint::narrow16(y);
    } else {
        double length = std::sqrt(static_cast<double>(sum) * std::ldexp(1.0, -28));
        if (length == 0) raise("Cannot set vector to (0,0)");
        result.x = fixedpoint::realToF2Dot14(std::ldexp(static_cast<double>(x), -14) / length);
        result.y = fixedpoint::realToF2Dot14(std::ldexp(static_cast<double>(y), -14) / length);
    }
    target = result;
}

void Machine::setProjectionVector(std::int32_t x, std::int32_t y) {
    setVector(projectionVector_, x, y);
    dualProjectionVector_ = projectionVector_;
}

void Machine::setFreedomVector(std::int32_t x, std::int32_t y) { setVector(freedomVector_, x, y); }

void Machine::setDualProjectionVector(std::int32_t x, std::int32_t y) { setVector(dualProjectionVector_, x, y); }

std::int32_t Machine::dotProduct(std::int64_t x, std::int64_t y, Vector vector) const {
    std::int64_t sum = x * vector.x + y * vector.y + 8192;
    return fixedpoint::narrow32(sum >> 14);
}

std::int32_t Machine::projectCurrent(std::uint32_t zoneNumber, std::uint32_t index) const {
    const Point& p = point(zoneNumber, index);
    return dotProduct(p.x, p.y, projectionVector_);
}

std::int32_t Machine::projectOriginal(std::uint32_t zoneNumber, std::uint32_t index, bool dual) const {
    const Point& p = point(zoneNumber, index);
    return dotProduct(p.originalX, p.originalY, dual ? dualProjectionVector_ : projectionVector_);
}

std::int32_t Machine::applyRounding(std::int32_t value) const {
    std::int64_t period = roundPeriod_;
    // No instruction sets such a period; a concrete machine could.
    if (period <= 0) raise("Invalid rounding period " + util::String::fromInt(period));
    std::int64_t magnitude = value < 0 ? -std::int64_t{value} : std::int64_t{value};
    std::int64_t dividend = magnitude - roundPhase_ + roundThreshold_;
    std::int64_t k = dividend / period;
    if (dividend % period != 0 && dividend < 0) --k;
    std::int64_t rounded = k * period + roundPhase_;
    fixedpoint::narrow32(rounded);
    if (magnitude != 0 && rounded < 0) rounded += ((-rounded + period - 1) / period) * period;
    return fixedpoint::narrow32(value < 0 ? -rounded : rounded);
}

std::int32_t Machine::pixelsPerEm() const {
    if (kind_ != CvtProgram && kind_ != GlyphProgram)
        raise("Point size only known in cvt program and glyph program");
    std::int64_t alongX = std::int64_t{projectionVector_.x} * fixedpoint::toF18Dot14(pixelsPerEmX_);
    std::int64_t alongY = std::int64_t{projectionVector_.y} * fixedpoint::toF18Dot14(pixelsPerEmY_);
    double length = std::hypot(static_cast<double>(alongX), static_cast<double>(alongY));
    std::int32_t ppem = fixedpoint::realToF18Dot14(std::ldexp(length, -28));
    return (ppem >> 14) + ((ppem >> 13) & 1);
}

void Machine::superRoundWith(std::int32_t selector, const std::int32_t (&periods)[3], const char* error, bool precise) {
    auto periodBits = static_cast<unsigned>(selector >> 6) & 3;
    if (periodBits == 3) raise(error);
    std::int64_t period = periods[periodBits];
    std::int64_t phaseBits = (selector >> 4) & 3;
    std::int64_t thresholdBits = selector & 15;
    auto scaled = [precise](std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
        if (!precise) return value * numerator / denominator;
        return ((value << 19) * numerator / denominator + (std::int64_t{1} << 18)) >> 19;
    };
    std::int64_t phase = scaled(period, phaseBits, 4);
    std::int64_t threshold = thresholdBits == 0 ? period - 1 : scaled(period, thresholdBits - 4, 8);
    setRoundState(static_cast<std::int32_t>(period), static_cast<std::int32_t>(phase),
                  static_cast<std::int32_t>(threshold));
}

void Machine::superRound(std::int32_t selector) {
    static const std::int32_t periods[3] = {32, 64, 128};
    superRoundWith(selector, periods, "Invalid SROUND period value 3", false);
}

void Machine::superRound45(std::int32_t selector) {
    static const std::int32_t periods[3] = {
        fixedpoint::realToF26Dot6(std::sqrt(2.0) * 0.25),
        fixedpoint::realToF26Dot6(std::sqrt(2.0) * 0.5),
        fixedpoint::realToF26Dot6(std::sqrt(2.0)),
    };
    superRoundWith(selector, periods, "Invalid S45ROUND period value 3", true);
}
