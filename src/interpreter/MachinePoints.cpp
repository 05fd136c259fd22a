// The zones and the moving, shifting, interpolating and flipping of points.

#include "interpreter/Machine.h"

#include <utility>

#include "interpreter/Fixed.h"
#include "interpreter/MachineErrors.h"

using fixedpoint::narrow32;
using machine::raise;
using machine::unsignedText;

namespace {

// A coordinate moved by amount times a 2.14 component of the freedom vector,
// rounded half up to 26.6.
std::int32_t stepAlong(std::int32_t coordinate, std::int64_t amount, std::int16_t component) {
    return narrow32(coordinate + ((amount * component + 8192) >> 14));
}

}  // namespace

const std::vector<Machine::Point>& Machine::zone(std::uint32_t zoneNumber) const {
    return zoneNumber == 0 ? twilightZone_ : glyphZone_;
}

const Machine::Point& Machine::point(std::uint32_t zoneNumber, std::uint32_t index) const {
    const std::vector<Point>& points = zone(zoneNumber);
    if (index >= points.size()) {
        if (zoneNumber == 0) raise("Invalid twilight zone point index " + unsignedText(index));
        raise("Invalid contour point index " + unsignedText(index));
    }
    return points[index];
}

Machine::Point& Machine::modifiablePoint(std::uint32_t zoneNumber, std::uint32_t index) {
    return const_cast<Point&>(point(zoneNumber, index));
}

void Machine::touch(Point& p) const {
    if (freedomVector_.x != 0) p.touchedX = true;
    if (freedomVector_.y != 0) p.touchedY = true;
}

Machine::Point& Machine::moveAlongFreedomVector(std::uint32_t zoneNumber, std::uint32_t index, std::int32_t target,
                                                bool original) {
    std::int32_t dot = freedomVector_.x * projectionVector_.x + freedomVector_.y * projectionVector_.y;
    if (dot == 0) raise("Projection and freedom vectors may not be orthogonal while moving points");
    Point& p = modifiablePoint(zoneNumber, index);
    std::int32_t projected = original ? projectOriginal(zoneNumber, index, false) : projectCurrent(zoneNumber, index);
    std::int32_t distance = narrow32(std::int64_t{target} - projected);
    // The distance along the freedom vector is distance / dot, kept with
    // four more fraction bits for the rounding.
    std::int64_t scaled = fixedpoint::div64(fixedpoint::add64(std::int64_t{distance} * (std::int64_t{1} << 32), dot / 2), dot);
    std::int64_t travel = narrow32(fixedpoint::add64(scaled, 8) >> 4);
    std::int32_t& pointX = original ? p.originalX : p.x;
    std::int32_t& pointY = original ? p.originalY : p.y;
    // Both coordinates are checked before either changes.
    std::int32_t x = stepAlong(pointX, travel, freedomVector_.x);
    std::int32_t y = stepAlong(pointY, travel, freedomVector_.y);
    pointX = x;
    pointY = y;
    return p;
}

void Machine::movePoint(std::uint32_t zoneNumber, std::uint32_t index, std::int32_t target) {
    touch(moveAlongFreedomVector(zoneNumber, index, target, false));
}

void Machine::moveOriginal(std::uint32_t index, std::int32_t target) {
    moveAlongFreedomVector(0, index, target, true);
}

void Machine::shiftPoint(std::uint32_t zoneNumber, std::uint32_t index, std::int32_t distance, bool touchIt) {
    Point& p = modifiablePoint(zoneNumber, index);
    std::int32_t x = stepAlong(p.x, distance, freedomVector_.x);
    std::int32_t y = stepAlong(p.y, distance, freedomVector_.y);
    p.x = x;
    p.y = y;
    if (touchIt) touch(p);
}

void Machine::setCurrent(std::uint32_t zoneNumber, std::uint32_t index, std::int32_t x, std::int32_t y) {
    Point& p = modifiablePoint(zoneNumber, index);
    p.x = x;
    p.y = y;
    p.touchedX = true;
    p.touchedY = true;
}

void Machine::setOriginal(std::uint32_t index, std::int32_t x, std::int32_t y) {
    Point& p = modifiablePoint(0, index);
    p.originalX = x;
    p.originalY = y;
}

void Machine::untouch(std::uint32_t index) {
    if (kind_ != GlyphProgram) raise("Points may only be untouched in the glyph program");
    Point& p = modifiablePoint(1, index);
    if (freedomVector_.x != 0) p.touchedX = false;
    if (freedomVector_.y != 0) p.touchedY = false;
}

bool Machine::onCurve(std::uint32_t index) const {
    if (kind_ != GlyphProgram) raise("Querying the on curve state of points is possible only in the glyph program");
    if (index >= glyphZone_.size())
        raise("Point index " + unsignedText(index) + " too high when looking at on curve state");
    return glyphZone_[index].onCurve;
}

void Machine::setOnCurve(std::uint32_t index, bool on) {
    if (kind_ != GlyphProgram) raise("Flipping the on curve state of points is possible only in the glyph program");
    if (index >= glyphZone_.size())
        raise("Point index " + unsignedText(index) + " too high when flipping on curve state");
    glyphZone_[index].onCurve = on;
}

std::uint32_t Machine::contourEnd(std::uint32_t n) const {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < glyphZone_.size(); ++i) {
        if (glyphZone_[i].endOfContour && seen++ == n) return static_cast<std::uint32_t>(i);
    }
    raise("Illegal contour index " + unsignedText(n));
}

std::uint32_t Machine::shiftablePoints(std::uint32_t zoneNumber) const {
    if (zoneNumber == 0) return static_cast<std::uint32_t>(twilightZone_.size());
    if (kind_ != GlyphProgram) raise("Contour points are valid in the glyph program only");
    return glyphZone_.size() < 4 ? 0 : static_cast<std::uint32_t>(glyphZone_.size() - 4);
}

namespace {

// Keeps a distance at least the minimum distance away from zero, on the
// side the original distance lies.
std::int64_t keepMinimum(std::int64_t distance, std::int64_t minimum, std::int64_t original) {
    if ((minimum >= 0) == (original < 0)) return -minimum < distance ? -minimum : distance;
    return distance < minimum ? minimum : distance;
}

bool differInSign(std::int64_t a, std::int64_t b) { return (a < 0) != (b < 0); }

}  // namespace

std::int32_t Machine::directDistance(std::uint32_t index, std::uint8_t flags) {
    std::uint32_t reference = static_cast<std::uint32_t>(rp_[0]);
    std::int64_t original = narrow32(std::int64_t{projectOriginal(zp_[1], index, true)} -
                                     projectOriginal(zp_[0], reference, true));
    std::int64_t width = singleWidth_;
    if (differInSign(original, width)) width = -width;
    std::int64_t distance = original;
    if (original - width < singleWidthCutIn_ && width - original < singleWidthCutIn_) distance = width;
    if (flags & 0x04) distance = applyRounding(narrow32(distance));
    if (flags & 0x08) distance = keepMinimum(distance, minimumDistance_, original);
    if ((flags & 3) == 3) raise("Invalid colour index 3");
    return narrow32(distance);
}

std::int32_t Machine::indirectDistance(std::uint32_t index, std::int32_t cvtValue, std::uint8_t flags) {
    std::uint32_t reference = static_cast<std::uint32_t>(rp_[0]);
    std::int64_t original = narrow32(std::int64_t{projectOriginal(zp_[1], index, true)} -
                                     projectOriginal(zp_[0], reference, true));
    std::int64_t cvt = cvtValue;
    if (autoFlip_ && differInSign(cvt, original)) cvt = -cvt;
    std::int64_t distance = cvt;
    if (flags & 0x04) {
        bool near = cvt - original < controlValueCutIn_ && original - cvt < controlValueCutIn_;
        distance = applyRounding(narrow32(near ? cvt : original));
    }
    if (flags & 0x08) {
        if (autoFlip_) distance = keepMinimum(distance, minimumDistance_, original);
        else if (distance < minimumDistance_) distance = minimumDistance_;
    }
    if ((flags & 3) == 3) raise("Invalid colour index 3");
    return narrow32(distance);
}

void Machine::prepareTwilightPoint(std::uint32_t index, std::int32_t distance) {
    if (zp_[1] != 0) return;
    std::uint32_t reference = static_cast<std::uint32_t>(rp_[0]);
    const Point& origin = point(zp_[0], reference);
    std::int32_t x = origin.x;
    std::int32_t y = origin.y;
    setCurrent(0, index, x, y);
    setOriginal(index, x, y);
    moveOriginal(index, narrow32(std::int64_t{projectCurrent(zp_[0], reference)} + distance));
}

std::int32_t Machine::interpolationTarget(std::uint32_t index) const {
    auto rp1 = static_cast<std::uint32_t>(rp_[1]);
    auto rp2 = static_cast<std::uint32_t>(rp_[2]);
    std::int64_t o1 = projectOriginal(zp_[0], rp1, true);
    std::int64_t o2 = projectOriginal(zp_[1], rp2, true);
    std::int64_t op = projectOriginal(zp_[2], index, true);
    std::int64_t c1 = projectCurrent(zp_[0], rp1);
    std::int64_t c2 = projectCurrent(zp_[1], rp2);
    // Half up: a sum of 3 gives 2 and a sum of -3 gives -1.
    if (o1 == o2) return narrow32((c1 + c2 + 1) >> 1);
    std::int64_t product = fixedpoint::mul64(op - o1, c2 - c1);
    return narrow32(c1 + fixedpoint::divideRounded(product, o2 - o1));
}

namespace {

struct AxisAccess {
    bool xAxis;
    std::int64_t current(const Machine::Point& p) const { return xAxis ? p.x : p.y; }
    std::int64_t original(const Machine::Point& p) const { return xAxis ? p.originalX : p.originalY; }
    bool touched(const Machine::Point& p) const { return xAxis ? p.touchedX : p.touchedY; }
    void set(Machine::Point& p, std::int32_t value) const { (xAxis ? p.x : p.y) = value; }
};

// Moves the untouched points strictly between two touched ones (cyclically
// within the contour first..last) as the two moved.
void interpolateRun(std::vector<Machine::Point>& points, const AxisAccess& axis, std::size_t first, std::size_t last,
                    std::size_t from, std::size_t to) {
    const Machine::Point* lo = &points[from];
    const Machine::Point* hi = &points[to];
    if (axis.original(*lo) > axis.original(*hi)) std::swap(lo, hi);
    std::int64_t originalLo = axis.original(*lo);
    std::int64_t originalHi = axis.original(*hi);
    std::int64_t shiftLo = axis.current(*lo) - originalLo;
    std::int64_t shiftHi = axis.current(*hi) - originalHi;
    for (std::size_t i = from == last ? first : from + 1; i != to; i = i == last ? first : i + 1) {
        Machine::Point& p = points[i];
        std::int64_t original = axis.original(p);
        std::int64_t shift;
        if (original <= originalLo) shift = shiftLo;
        else if (original >= originalHi) shift = shiftHi;
        else
            shift = fixedpoint::divideRounded(
                fixedpoint::add64(fixedpoint::mul64(shiftLo, originalHi - original),
                                  fixedpoint::mul64(shiftHi, original - originalLo)),
                originalHi - originalLo);
        axis.set(p, narrow32(original + shift));
    }
}

}  // namespace

void Machine::interpolateUntouched(bool xAxis) {
    if (zp_[2] != 1) raise("IUP instruction only works with zone 1");
    if (kind_ != GlyphProgram) raise("Points can only be interpolated within the glyph program");
    AxisAccess axis{xAxis};
    std::size_t first = 0;
    while (first < glyphZone_.size()) {
        std::size_t last = first;
        while (last < glyphZone_.size() && !glyphZone_[last].endOfContour) ++last;
        // Points after the last contour end (the phantom points) belong to
        // no contour.
        if (last == glyphZone_.size()) break;
        std::vector<std::size_t> touched;
        for (std::size_t i = first; i <= last; ++i)
            if (axis.touched(glyphZone_[i])) touched.push_back(i);
        for (std::size_t k = 0; k < touched.size(); ++k)
            interpolateRun(glyphZone_, axis, first, last, touched[k], touched[(k + 1) % touched.size()]);
        first = last + 1;
    }
}

void Machine::intersect(std::uint32_t index, std::uint32_t a0, std::uint32_t a1, std::uint32_t b0, std::uint32_t b1) {
    const Point& pa0 = point(zp_[1], a0);
    const Point& pa1 = point(zp_[1], a1);
    const Point& pb0 = point(zp_[0], b0);
    const Point& pb1 = point(zp_[0], b1);
    std::int64_t dxA = std::int64_t{pa1.x} - pa0.x;
    std::int64_t dyA = std::int64_t{pa1.y} - pa0.y;
    std::int64_t dxB = std::int64_t{pb1.x} - pb0.x;
    std::int64_t dyB = std::int64_t{pb1.y} - pb0.y;
    std::int64_t crossA = fixedpoint::mul64(dxA, dyB);
    std::int64_t crossB = fixedpoint::mul64(dxB, dyA);
    std::int32_t x;
    std::int32_t y;
    if (crossA == crossB) {
        std::int64_t sumX = std::int64_t{pa0.x} + pa1.x + pb0.x + pb1.x;
        std::int64_t sumY = std::int64_t{pa0.y} + pa1.y + pb0.y + pb1.y;
        x = narrow32((sumX + 2) >> 2);
        y = narrow32((sumY + 2) >> 2);
    } else {
        // A's parameter at the crossing is t = ((b0 - a0) x dB) / (dA x dB).
        std::int64_t denominator = fixedpoint::sub64(crossA, crossB);
        std::int64_t numerator = fixedpoint::sub64(fixedpoint::mul64(std::int64_t{pb0.x} - pa0.x, dyB),
                                                   fixedpoint::mul64(std::int64_t{pb0.y} - pa0.y, dxB));
        x = narrow32(pa0.x + fixedpoint::divideRounded(fixedpoint::mul64(dxA, numerator), denominator));
        y = narrow32(pa0.y + fixedpoint::divideRounded(fixedpoint::mul64(dyA, numerator), denominator));
    }
    setCurrent(zp_[2], index, x, y);
}

std::optional<std::int32_t> Machine::deltaAmount(std::int64_t base, std::int32_t ppem, std::int32_t argument) const {
    if (base + ((argument >> 4) & 15) != ppem) return std::nullopt;
    std::int64_t step = argument & 15;
    std::int64_t pixels = step < 8 ? step - 8 : step - 7;
    unsigned shift = static_cast<unsigned>(deltaShift_) & 31;
    // The amount in 32.32, divided by 2^shift, rounded half up to 26.6.
    std::int64_t exact = (pixels * 64) * (std::int64_t{1} << (32 - shift));
    return static_cast<std::int32_t>((exact + (std::int64_t{1} << 31)) >> 32);
}
