// Vectors, projections, rounding and the size of the em: the machine's
// fixed-point geometry, as the rasteriser computes it.

#include "interpreter/Machine.h"

#include <cmath>

#include "interpreter/Fixed.h"
#include "interpreter/MachineErrors.h"

using machine::raise;

std::optional<Machine::Vector> Machine::normalise(std::int64_t x, std::int64_t y) {
    auto vx = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(x)));
    auto vy = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(y)));
    if (vx == 0 && vy == 0) return std::nullopt;
    fixedpoint::normaliseLength(vx, vy);
    // From 16.16 to 2.14, truncating toward zero.
    return Vector{static_cast<std::int16_t>(vx / 4), static_cast<std::int16_t>(vy / 4)};
}

void Machine::vectorsChanged() {
    // A freedom vector on an axis takes the projection vector's component
    // on that axis as is; the shift of the general case floors.
    std::int32_t dot;
    if (state_.freedomVector.x == 0x4000) dot = state_.projectionVector.x;
    else if (state_.freedomVector.y == 0x4000) dot = state_.projectionVector.y;
    else
        dot = (std::int32_t{state_.projectionVector.x} * state_.freedomVector.x + std::int32_t{state_.projectionVector.y} * state_.freedomVector.y) >>
              14;
    // With a dot product of exactly 1.0 a freedom vector whose x (or y) is
    // 1.0 moves along that axis alone, even when its other component is not
    // quite 0, as in the rasteriser.
    singleAxisMove_ = 0;
    if (dot == 0x4000) {
        if (state_.freedomVector.x == 0x4000) singleAxisMove_ = 1;
        else if (state_.freedomVector.y == 0x4000) singleAxisMove_ = 2;
    }
    // Nearly perpendicular vectors would make moves explode; the rasteriser
    // then divides by 1.0 instead.
    if (dot > -0x400 && dot < 0x400) dot = 0x4000;
    freedomDotProjection_ = dot;
}

void Machine::setProjectionVector(Vector v) {
    state_.projectionVector = v;
    state_.dualProjectionVector = v;
    vectorsChanged();
}

void Machine::setFreedomVector(Vector v) {
    state_.freedomVector = v;
    vectorsChanged();
}

void Machine::setDualProjectionVector(Vector v) {
    state_.dualProjectionVector = v;
    vectorsChanged();
}

namespace {

// A vector whose x is exactly 1.0 projects on x alone, whatever its y, as
// in the rasteriser (which picks the projection once per vector).
std::int32_t projectOn(Machine::Vector v, std::int64_t dx, std::int64_t dy) {
    if (v.x == 0x4000) return fixedpoint::narrow32(dx);
    if (v.y == 0x4000) return fixedpoint::narrow32(dy);
    auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(dx)));
    auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(dy)));
    return fixedpoint::narrow32(fixedpoint::dotFix14(x, y, v.x, v.y));
}

}  // namespace

std::int32_t Machine::project(std::int64_t dx, std::int64_t dy) const { return projectOn(state_.projectionVector, dx, dy); }

std::int32_t Machine::dualProject(std::int64_t dx, std::int64_t dy) const {
    return projectOn(state_.dualProjectionVector, dx, dy);
}

std::int32_t Machine::projectCurrent(std::uint32_t zoneNumber, std::uint32_t index) const {
    const Point& p = point(zoneNumber, index);
    return project(p.x, p.y);
}

std::int32_t Machine::projectOriginal(std::uint32_t zoneNumber, std::uint32_t index, bool dual) const {
    const Point& p = point(zoneNumber, index);
    return dual ? dualProject(p.originalX, p.originalY) : project(p.originalX, p.originalY);
}

std::int32_t Machine::originalDistance(std::uint32_t zoneA, std::uint32_t a, std::uint32_t zoneB,
                                       std::uint32_t b) const {
    const Point& pa = point(zoneA, a);
    const Point& pb = point(zoneB, b);
    if (zoneA == 0 || zoneB == 0)
        return dualProject(std::int64_t{pa.originalX} - pb.originalX, std::int64_t{pa.originalY} - pb.originalY);
    std::int64_t dx = std::int64_t{pa.unscaledX} - pb.unscaledX;
    std::int64_t dy = std::int64_t{pa.unscaledY} - pb.unscaledY;
    // With one scale the projection is scaled once; otherwise each
    // component is scaled first.
    if (unscaledScaleX_ == unscaledScaleY_) return fixedpoint::narrow32(fixedpoint::mulFix(dualProject(dx, dy), unscaledScaleX_));
    return dualProject(fixedpoint::mulFix(dx, unscaledScaleX_), fixedpoint::mulFix(dy, unscaledScaleY_));
}

// Each rounding mode is a period, a phase and a threshold; the rasteriser's
// own functions for the usual modes give the same values as this one. A
// distance of either sign is rounded as its magnitude, and a result that
// crosses zero becomes the phase (with the distance's sign), zero counting
// as positive.
std::int32_t Machine::applyRounding(std::int32_t value) const {
    std::int64_t period = state_.roundPeriod;
    // No instruction sets such a period; a concrete machine could.
    if (period <= 0) raise("Invalid rounding period " + util::String::fromInt(period));
    std::int64_t phase = state_.roundPhase;
    std::int64_t offset = std::int64_t{state_.roundThreshold} - phase;
    auto grid = [period](std::int64_t v) {
        std::int64_t k = v / period;
        if (v % period != 0 && v < 0) --k;
        return k * period;
    };
    if (value >= 0) {
        std::int64_t rounded = grid(std::int64_t{value} + offset) + phase;
        if (rounded < 0) rounded = phase;
        return fixedpoint::narrow32(rounded);
    }
    std::int64_t rounded = -grid(offset - std::int64_t{value}) - phase;
    if (rounded > 0) rounded = -phase;
    return fixedpoint::narrow32(rounded);
}

std::int32_t Machine::pixelsPerEm() {
    if (kind_ != CvtProgram && kind_ != GlyphProgram)
        note("Point size only known in cvt program and glyph program");
    // Square pixels, the rasteriser's case, need no projection.
    if (pixelsPerEmX_ == pixelsPerEmY_) return pixelsPerEmX_;
    std::int64_t alongX = std::int64_t{state_.projectionVector.x} * fixedpoint::toF18Dot14(pixelsPerEmX_);
    std::int64_t alongY = std::int64_t{state_.projectionVector.y} * fixedpoint::toF18Dot14(pixelsPerEmY_);
    double length = std::hypot(static_cast<double>(alongX), static_cast<double>(alongY));
    std::int32_t ppem = fixedpoint::realToF18Dot14(std::ldexp(length, -28));
    return (ppem >> 14) + ((ppem >> 13) & 1);
}

namespace {

// The rasteriser decodes the selector on a grid given in 2.14 and keeps the
// results in 26.6 by an arithmetic shift, which floors; the reserved period
// value 3 means one grid.
void decodeSuperRound(Machine& m, std::int32_t selector, std::int64_t grid) {
    std::int64_t period = grid;
    switch (selector & 0xC0) {
        case 0x00: period = grid / 2; break;
        case 0x80: period = grid * 2; break;
        default: break;
    }
    std::int64_t phase = 0;
    switch (selector & 0x30) {
        case 0x10: phase = period >> 2; break;
        case 0x20: phase = period >> 1; break;
        case 0x30: phase = (period * 3) >> 2; break;
        default: break;
    }
    std::int64_t threshold = (selector & 0x0F) == 0 ? period - 1 : ((selector & 0x0F) - 4) * period / 8;
    m.setRoundState(static_cast<std::int32_t>(period >> 8), static_cast<std::int32_t>(phase >> 8),
                    static_cast<std::int32_t>(threshold >> 8));
}

}  // namespace

void Machine::superRound(std::int32_t selector) {
    if ((selector & 0xC0) == 0xC0) note("Invalid SROUND period value 3");
    decodeSuperRound(*this, selector, 0x4000);
}

void Machine::superRound45(std::int32_t selector) {
    if ((selector & 0xC0) == 0xC0) note("Invalid S45ROUND period value 3");
    // sqrt(2)/2 in 2.14.
    decodeSuperRound(*this, selector, 0x2D41);
}
