// The zones and the moving, shifting and interpolating of points, as the
// rasteriser does them.

#include "interpreter/Machine.h"

#include <algorithm>
#include <utility>

#include "interpreter/Fixed.h"
#include "interpreter/MachineErrors.h"

using fixedpoint::narrow32;
using machine::raise;
using machine::unsignedText;

void Machine::raiseNoPoint(std::uint32_t zoneNumber, std::uint32_t index) {
    if (zoneNumber == 0) raise("Invalid twilight zone point index " + unsignedText(index));
    raise("Invalid contour point index " + unsignedText(index));
}

std::pair<std::int64_t, std::int64_t> Machine::displacement(std::int64_t distance) const {
    // Each component is divided by the dot product on its own, and rounded
    // once.
    std::int64_t dx = state_.freedomVector.x == 0 ? 0 : fixedpoint::mulDiv(distance, state_.freedomVector.x, freedomDotProjection_);
    std::int64_t dy = state_.freedomVector.y == 0 ? 0 : fixedpoint::mulDiv(distance, state_.freedomVector.y, freedomDotProjection_);
    return {dx, dy};
}

namespace {

// Perpendicular vectors cannot move a point along one to a projection on
// the other; the rasteriser divides by 1.0 instead (as for any dot product
// below 1/16) and moves the point all the same.
void checkNotPerpendicular(Machine& m) {
    Machine::Vector f = m.freedomVector();
    Machine::Vector p = m.projectionVector();
    if (std::int32_t{f.x} * p.x + std::int32_t{f.y} * p.y == 0)
        m.note("Projection and freedom vectors may not be orthogonal while moving points");
}

}  // namespace

void Machine::moveBy(std::uint32_t zoneNumber, std::uint32_t index, std::int64_t distance) {
    checkNotPerpendicular(*this);
    if (singleAxisMove_ != 0) {
        // Along one axis alone, touching only that one, whatever the other
        // component of the freedom vector.
        Point& p = modifiablePoint(zoneNumber, index);
        if (singleAxisMove_ == 1) {
            if (!compatibleMoves()) p.x = narrow32(p.x + distance);
            else if (distance != 0) p.xMoveIgnored = true;
            p.touchedX = true;
        } else {
            if (!movesFrozen()) p.y = narrow32(p.y + distance);
            else if (distance != 0) p.yMoveIgnored = true;
            p.touchedY = true;
        }
        return;
    }
    auto [dx, dy] = displacement(distance);
    shiftBy(zoneNumber, index, dx, dy, true);
}

void Machine::moveOriginalBy(std::uint32_t zoneNumber, std::uint32_t index, std::int64_t distance) {
    checkNotPerpendicular(*this);
    Point& p = modifiablePoint(zoneNumber, index);
    if (singleAxisMove_ != 0) {
        (singleAxisMove_ == 1 ? p.originalX : p.originalY) =
            narrow32((singleAxisMove_ == 1 ? p.originalX : p.originalY) + distance);
        return;
    }
    auto [dx, dy] = displacement(distance);
    // Both coordinates are checked before either changes.
    std::int32_t x = narrow32(p.originalX + dx);
    std::int32_t y = narrow32(p.originalY + dy);
    p.originalX = x;
    p.originalY = y;
}

// Version 40's compatibility keeps x (and after both IUPs y) where it is
// but touches the point as if it had moved.
void Machine::shiftBy(std::uint32_t zoneNumber, std::uint32_t index, std::int64_t dx, std::int64_t dy, bool touch) {
    Point& p = modifiablePoint(zoneNumber, index);
    bool moveX = state_.freedomVector.x != 0;
    bool moveY = state_.freedomVector.y != 0;
    if (moveX && compatibleMoves()) {
        if (dx != 0) p.xMoveIgnored = true;
        moveX = false;
    }
    if (moveY && movesFrozen()) {
        if (dy != 0) p.yMoveIgnored = true;
        moveY = false;
    }
    std::int32_t x = moveX ? narrow32(p.x + dx) : p.x;
    std::int32_t y = moveY ? narrow32(p.y + dy) : p.y;
    p.x = x;
    p.y = y;
    if (touch) {
        if (state_.freedomVector.x != 0) p.touchedX = true;
        if (state_.freedomVector.y != 0) p.touchedY = true;
    }
}

void Machine::ignoreMove(std::uint32_t zoneNumber, std::uint32_t index, std::int64_t dx, std::int64_t dy) {
    Point& p = modifiablePoint(zoneNumber, index);
    if (state_.freedomVector.x != 0 && dx != 0) p.xMoveIgnored = true;
    if (state_.freedomVector.y != 0 && dy != 0) p.yMoveIgnored = true;
}

void Machine::setCurrent(std::uint32_t zoneNumber, std::uint32_t index, std::int32_t x, std::int32_t y) {
    Point& p = modifiablePoint(zoneNumber, index);
    p.x = x;
    p.y = y;
    p.touchedX = true;
    p.touchedY = true;
}

void Machine::setOriginal(std::uint32_t zoneNumber, std::uint32_t index, std::int32_t x, std::int32_t y) {
    Point& p = modifiablePoint(zoneNumber, index);
    p.originalX = x;
    p.originalY = y;
}

std::uint32_t Machine::contourCount() const {
    std::uint32_t count = 0;
    for (const Point& p : glyphZone_)
        if (p.endOfContour) ++count;
    return count;
}

std::uint32_t Machine::contourEnd(std::uint32_t n) const {
    std::uint32_t seen = 0;
    for (std::size_t i = 0; i < glyphZone_.size(); ++i) {
        if (glyphZone_[i].endOfContour && seen++ == n) return static_cast<std::uint32_t>(i);
    }
    raise("Illegal contour index " + unsignedText(n));
}

namespace {

// One axis of the points, chosen when compiled: the interpolation reads
// each point several times.
template <bool X>
struct AxisAccess {
    static std::int64_t current(const Machine::Point& p) { return X ? p.x : p.y; }
    static std::int64_t original(const Machine::Point& p) { return X ? p.originalX : p.originalY; }
    static std::int64_t unscaled(const Machine::Point& p) { return X ? p.unscaledX : p.unscaledY; }
    static bool touched(const Machine::Point& p) { return X ? p.touchedX : p.touchedY; }
    static void set(Machine::Point& p, std::int64_t value) { (X ? p.x : p.y) = narrow32(value); }
};

// The points first..last (no wrap) between the touched ref1 and ref2: the
// ones outside the two originals move as the nearer of them did, the ones
// between are placed by the unscaled coordinates, with one scale per span.
template <class Axis>
void interpolateSpan(std::vector<Machine::Point>& points, std::size_t first, std::size_t last, std::size_t ref1,
                     std::size_t ref2) {
    if (first > last) return;
    if (Axis::unscaled(points[ref1]) > Axis::unscaled(points[ref2])) std::swap(ref1, ref2);
    const Machine::Point& a = points[ref1];
    const Machine::Point& b = points[ref2];
    std::int64_t unscaled1 = Axis::unscaled(a);
    std::int64_t unscaled2 = Axis::unscaled(b);
    std::int64_t original1 = Axis::original(a);
    std::int64_t original2 = Axis::original(b);
    std::int64_t current1 = Axis::current(a);
    std::int64_t current2 = Axis::current(b);
    std::int64_t delta1 = current1 - original1;
    std::int64_t delta2 = current2 - original2;
    bool snap = current1 == current2 || unscaled1 == unscaled2;
    bool scaleKnown = false;
    std::int64_t scale = 0;
    for (std::size_t i = first; i <= last; ++i) {
        Machine::Point& p = points[i];
        std::int64_t original = Axis::original(p);
        std::int64_t value;
        if (original <= original1) value = original + delta1;
        else if (original >= original2) value = original + delta2;
        else if (snap) value = current1;
        else {
            if (!scaleKnown) {
                scale = fixedpoint::divFix(current2 - current1, unscaled2 - unscaled1);
                scaleKnown = true;
            }
            value = current1 + fixedpoint::mulFix(Axis::unscaled(p) - unscaled1, scale);
        }
        Axis::set(p, value);
    }
}

// A contour with a single touched point moves as that point did; the
// others keep their own current positions plus its shift.
template <class Axis>
void shiftContour(std::vector<Machine::Point>& points, std::size_t first, std::size_t last, std::size_t touched) {
    std::int64_t delta = Axis::current(points[touched]) - Axis::original(points[touched]);
    if (delta == 0) return;
    for (std::size_t i = first; i <= last; ++i)
        if (i != touched) Axis::set(points[i], Axis::current(points[i]) + delta);
}

template <class Axis>
void interpolateContours(std::vector<Machine::Point>& points) {
    std::size_t point = 0;
    while (point < points.size()) {
        std::size_t first = point;
        std::size_t last = first;
        while (last < points.size() && !points[last].endOfContour) ++last;
        // Points after the last contour end (the phantom points) belong to
        // no contour.
        if (last == points.size()) break;
        while (point <= last && !Axis::touched(points[point])) ++point;
        if (point <= last) {
            std::size_t firstTouched = point;
            std::size_t lastTouched = point;
            for (++point; point <= last; ++point) {
                if (!Axis::touched(points[point])) continue;
                if (point > lastTouched + 1) interpolateSpan<Axis>(points, lastTouched + 1, point - 1, lastTouched, point);
                lastTouched = point;
            }
            if (lastTouched == firstTouched) {
                shiftContour<Axis>(points, first, last, lastTouched);
            } else {
                if (lastTouched < last) interpolateSpan<Axis>(points, lastTouched + 1, last, lastTouched, firstTouched);
                if (firstTouched > first) interpolateSpan<Axis>(points, first, firstTouched - 1, lastTouched, firstTouched);
            }
        }
        point = last + 1;
    }
}

}  // namespace

void Machine::interpolateUntouched(bool xAxis) {
    if (xAxis) interpolateContours<AxisAccess<true>>(glyphZone_);
    else interpolateContours<AxisAccess<false>>(glyphZone_);
}

void Machine::interpolateUntouchedOnce(bool xAxis) {
    if (compatibleMoves()) {
        if (iupXDone_ && iupYDone_) {
            // What the interpolation would have moved is marked, and left.
            std::vector<Point> before = glyphZone_;
            interpolateUntouched(xAxis);
            for (std::size_t i = 0; i < before.size(); ++i) {
                Point& p = glyphZone_[i];
                if ((xAxis ? p.x != before[i].x : p.y != before[i].y)) (xAxis ? before[i].xMoveIgnored : before[i].yMoveIgnored) = true;
            }
            glyphZone_ = std::move(before);
            return;
        }
        (xAxis ? iupXDone_ : iupYDone_) = true;
    }
    interpolateUntouched(xAxis);
}
