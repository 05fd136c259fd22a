#include "OpenType/Outline.h"

#include "OpenType/Exception.h"

#include <algorithm>

namespace OpenType {

namespace {

struct AxisRange {
    std::int16_t min;
    std::int16_t max;
};

AxisRange lineRange(std::int16_t a, std::int16_t b) {
    return {std::min(a, b), std::max(a, b)};
}

// The piece's extreme lies at t = (a - b) / d with d = a - 2b + c; its value
// is (ac - b^2) / d. It counts only strictly inside the piece, and it is
// always beyond the end points, so it replaces the max when it is above the
// min and the min otherwise.
AxisRange curveRange(std::int16_t a, std::int16_t b, std::int16_t c) {
    AxisRange range = lineRange(a, c);
    const std::int64_t toControl = std::int64_t(a) - b;
    const std::int64_t d = std::int64_t(a) - 2 * std::int64_t(b) + c;
    if (toControl == 0 || d == 0) return range;
    const bool inside = d > 0 ? (toControl > 0 && toControl < d) : (toControl < 0 && toControl > d);
    if (!inside) return range;
    const std::int64_t e = (std::int64_t(a) * c - std::int64_t(b) * b) / d;
    if (e > range.min)
        range.max = std::int16_t(e);
    else
        range.min = std::int16_t(e);
    return range;
}

std::int16_t halve(std::int16_t a, std::int16_t b) {
    const auto sum = std::int16_t(std::uint16_t(std::uint16_t(a) + std::uint16_t(b)));
    return std::int16_t(sum / 2);
}

}  // namespace

Point midpoint(const Point& a, const Point& b) {
    return Point{halve(a.x, b.x), halve(a.y, b.y), true};
}

BoundingBox Segment::box() const {
    AxisRange x{p0.x, p0.x};
    AxisRange y{p0.y, p0.y};
    switch (kind) {
    case Kind::SinglePoint:
        break;
    case Kind::Line:
        x = lineRange(p0.x, p1.x);
        y = lineRange(p0.y, p1.y);
        break;
    case Kind::Curve:
        x = curveRange(p0.x, p1.x, p2.x);
        y = curveRange(p0.y, p1.y, p2.y);
        break;
    }
    return BoundingBox{x.min, y.min, x.max, y.max};
}

SegmentWalk::SegmentWalk(const Contour& contour) : points_(contour.points) {
    const std::size_t n = points_.size();
    done_ = n == 0;
    if (n > 1 && !points_[0].onCurve && points_[n - 1].onCurve) start_ = 1;
    position_ = start_;
}

bool SegmentWalk::next(Segment& segment) {
    if (done_) return false;
    segment = segmentAt(position_);
    position_ = advance(position_);
    done_ = position_ == start_;
    return true;
}

Segment SegmentWalk::segmentAt(std::size_t position) const {
    const std::size_t n = points_.size();
    const Point& p = points_[position];
    if (n == 1) return Segment{Segment::Kind::SinglePoint, p, {}, {}};
    const Point& next = points_[(position + 1) % n];
    if (p.onCurve) {
        if (next.onCurve) return Segment{Segment::Kind::Line, p, next, {}};
        const Point& afterNext = points_[(position + 2) % n];
        return Segment{Segment::Kind::Curve, p, next, afterNext.onCurve ? afterNext : midpoint(next, afterNext)};
    }
    const Point& previous = points_[(position + n - 1) % n];
    return Segment{Segment::Kind::Curve, midpoint(previous, p), p, next.onCurve ? next : midpoint(p, next)};
}

std::size_t SegmentWalk::advance(std::size_t position) const {
    const std::size_t n = points_.size();
    const bool fromOnCurve = points_[position].onCurve;
    position = (position + 1) % n;
    // The off-curve point after an on-curve one was the control point of the
    // piece just made.
    if (fromOnCurve && !points_[position].onCurve && position != start_) position = (position + 1) % n;
    return position;
}

unsigned Outline::pointCount() const {
    unsigned count = 0;
    for (const Contour& contour : contours_) count += unsigned(contour.points.size());
    return count;
}

const Point& Outline::point(unsigned index) const {
    for (const Contour& contour : contours_) {
        if (index < contour.points.size()) return contour.points[index];
        index -= unsigned(contour.points.size());
    }
    throw Exception("Invalid contour point index");
}

Point& Outline::point(unsigned index) {
    return const_cast<Point&>(static_cast<const Outline&>(*this).point(index));
}

void Outline::append(const Outline& other) {
    contours_.insert(contours_.end(), other.contours_.begin(), other.contours_.end());
}

Ref<Outline> Outline::copy() const {
    Ref<Outline> result = makeRef<Outline>();
    result->contours_ = contours_;
    return result;
}

std::optional<BoundingBox> Outline::box() const {
    BoundingBox box{32767, 32767, -32768, -32768};
    bool any = false;
    for (const Contour& contour : contours_) {
        SegmentWalk walk(contour);
        Segment segment;
        while (walk.next(segment)) {
            const BoundingBox piece = segment.box();
            box.xMin = std::min(box.xMin, piece.xMin);
            box.yMin = std::min(box.yMin, piece.yMin);
            box.xMax = std::max(box.xMax, piece.xMax);
            box.yMax = std::max(box.yMax, piece.yMax);
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return box;
}

void makeUnshared(Ref<Outline>& outline) {
    if (outline.useCount() > 1) outline = outline->copy();
}

Point& modifiablePoint(Ref<Outline>& outline, unsigned index) {
    makeUnshared(outline);
    return outline->point(index);
}

}  // namespace OpenType
