/*
 * Measures glyph outlines, walks their contours piece by piece and converts between the nested and
 * the flat form. Both box functions hand their contours to boxOfContours, which gathers a
 * PointExtent first and returns its box when that settles the matter. Otherwise a second pass runs
 * SegmentWalk over the contours that may reach further and merges what Segment::box gives for each
 * piece. Midpoints wrap in 16 bits, so the shortcut holds only within PointExtent::safeLimit.
 * Points of a shared outline are changed through modifiablePoint, which copies the outline first.
 */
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
    // With toControl 0 the extreme falls on the start point, which the range already holds. With d
    // 0 the coordinate runs evenly from a to c, and the division below would be by zero.
    if (toControl == 0 || d == 0) return range;
    // Tests 0 < t < 1 without dividing, so the comparisons turn round with the sign of d.
    const bool inside = d > 0 ? (toControl > 0 && toControl < d) : (toControl < 0 && toControl > d);
    if (!inside) return range;
    // For 0, 100, 0 toControl is -100 and d is -200, so t is 0.5 and e is -10000 / -200 = 50, half
    // the control point's 100.
    const std::int64_t e = (std::int64_t(a) * c - std::int64_t(b) * b) / d;
    if (e > range.min)
        range.max = std::int16_t(e);
    else
        range.min = std::int16_t(e);
    return range;
}

std::int16_t halve(std::int16_t a, std::int16_t b) {
    // The narrowing makes the sum wrap: 30000 + 30000 = 60000 is read as -5536 and halves to
    // -2768.
    const auto sum = std::int16_t(std::uint16_t(std::uint16_t(a) + std::uint16_t(b)));
    return std::int16_t(sum / 2);
}

// The union of the pieces' tight boxes, over contours that eachContour hands
// to its visitor one span at a time; the extent first decides whether the
// walk is needed at all.
template <class EachContour>
std::optional<BoundingBox> boxOfContours(EachContour eachContour) {
    PointExtent extent;
    // eachContour may be called again below, so it must deliver the same contours each time.
    eachContour([&extent](std::span<const Point> points) { extent.add(points); });
    if (extent.isEmpty()) return std::nullopt;
    if (std::optional<BoundingBox> box = extent.tightBox()) return box;

    // A contour inside the box of the on-curve points adds nothing to it, by
    // the same reasoning, so only the contours that reach out are walked.
    const BoundingBox& on = extent.onCurve;
    // Every on-curve point belongs to the tight box, so their box can be the starting value if it
    // is not empty and no midpoint sum within it wraps: 2 * 16383 = 32766 still fits. Otherwise
    // box starts empty and every contour is walked.
    const bool onSafe = on.xMin <= on.xMax && on.xMin >= -PointExtent::safeLimit &&
                        on.yMin >= -PointExtent::safeLimit && on.xMax <= PointExtent::safeLimit &&
                        on.yMax <= PointExtent::safeLimit;
    BoundingBox box = onSafe ? on : BoundingBox{32767, 32767, -32768, -32768};
    eachContour([&box, &on, onSafe](std::span<const Point> points) {
        const auto inside = [&on](const Point& p) {
            return p.x >= on.xMin && p.x <= on.xMax && p.y >= on.yMin && p.y <= on.yMax;
        };
        // Compares with the fixed on-curve box, not the growing one, which may pass safeLimit and
        // then no longer rules out wrapped midpoints.
        if (onSafe && std::all_of(points.begin(), points.end(), inside)) return;
        SegmentWalk walk(points);
        Segment segment;
        while (walk.next(segment)) {
            const BoundingBox piece = segment.box();
            box.xMin = std::min(box.xMin, piece.xMin);
            box.yMin = std::min(box.yMin, piece.yMin);
            box.xMax = std::max(box.xMax, piece.xMax);
            box.yMax = std::max(box.yMax, piece.yMax);
        }
    });
    return box;
}

// An empty box, with minima 32767 and maxima -32768, is neutral here: as other it changes nothing,
// as box it takes over other's values.
void widen(BoundingBox& box, const BoundingBox& other) {
    box.xMin = std::min(box.xMin, other.xMin);
    box.yMin = std::min(box.yMin, other.yMin);
    box.xMax = std::max(box.xMax, other.xMax);
    box.yMax = std::max(box.yMax, other.yMax);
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
        // Each axis is measured on its own, since a curve may turn in x and in y at different t.
        x = curveRange(p0.x, p1.x, p2.x);
        y = curveRange(p0.y, p1.y, p2.y);
        break;
    }
    return BoundingBox{x.min, y.min, x.max, y.max};
}

SegmentWalk::SegmentWalk(std::span<const Point> points) : points_(points) {
    const std::size_t n = points_.size();
    done_ = n == 0;
    // The contour off, on, on starts at index 1, because point 0 is the control point of the piece
    // that starts at point 2. The n > 1 test also keeps an empty contour from being indexed.
    if (n > 1 && !points_[0].onCurve && points_[n - 1].onCurve) start_ = 1;
    position_ = start_;
}

bool SegmentWalk::next(Segment& segment) {
    if (done_) return false;
    segment = segmentAt(position_);
    position_ = advance(position_);
    // The end is the return to start_, not the end of the array, since the walk may begin at index
    // 1 and wrap.
    done_ = position_ == start_;
    return true;
}

namespace {

// position + step for a step below n, around the contour without a division.
std::size_t around(std::size_t position, std::size_t step, std::size_t n) {
    position += step;
    // The position is below n too, so the sum is below 2n and one subtraction is enough: 4 + 3
    // among 5 points gives 2.
    return position >= n ? position - n : position;
}

}  // namespace

Segment SegmentWalk::segmentAt(std::size_t position) const {
    const std::size_t n = points_.size();
    const Point& p = points_[position];
    if (n == 1) return Segment{Segment::Kind::SinglePoint, p, {}, {}};
    const Point& next = points_[around(position, 1, n)];
    if (p.onCurve) {
        if (next.onCurve) return Segment{Segment::Kind::Line, p, next, {}};
        // With two points the one after next is p itself, so the curve closes on its own start;
        // step 0 says so while staying below n.
        const Point& afterNext = points_[around(position, n == 2 ? 0 : 2, n)];
        return Segment{Segment::Kind::Curve, p, next, afterNext.onCurve ? afterNext : midpoint(next, afterNext)};
    }
    // The previous point is off-curve here too, because the walk passes over an off-curve point
    // that follows an on-curve one. For on (0, 0), off (10, 20), off (30, 20), on (40, 0), the
    // first curve ends at (20, 20) and the second starts there.
    const Point& previous = points_[around(position, n - 1, n)];
    return Segment{Segment::Kind::Curve, midpoint(previous, p), p, next.onCurve ? next : midpoint(p, next)};
}

std::size_t SegmentWalk::advance(std::size_t position) const {
    const std::size_t n = points_.size();
    const bool fromOnCurve = points_[position].onCurve;
    position = around(position, 1, n);
    // The off-curve point after an on-curve one was the control point of the
    // piece just made.
    if (fromOnCurve && !points_[position].onCurve && position != start_) position = around(position, 1, n);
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
        // The index becomes relative to the next contour: with contours of 3 and 4 points, index 5
        // becomes 2 in the second.
        index -= unsigned(contour.points.size());
    }
    throw Exception("Invalid contour point index");
}

Point& Outline::point(unsigned index) {
    // The cast is valid because this object is not const here.
    return const_cast<Point&>(static_cast<const Outline&>(*this).point(index));
}

void Outline::append(const Outline& other) {
    // The other outline must not be this one, since a vector cannot insert a range of its own
    // elements.
    contours_.insert(contours_.end(), other.contours_.begin(), other.contours_.end());
}

Ref<Outline> Outline::copy() const {
    Ref<Outline> result = makeRef<Outline>();
    result->contours_ = contours_;
    return result;
}

void PointExtent::add(std::span<const Point> points) {
    for (const Point& point : points) {
        all.xMin = std::min(all.xMin, point.x);
        all.yMin = std::min(all.yMin, point.y);
        all.xMax = std::max(all.xMax, point.x);
        all.yMax = std::max(all.yMax, point.y);
        if (!point.onCurve) continue;
        onCurve.xMin = std::min(onCurve.xMin, point.x);
        onCurve.yMin = std::min(onCurve.yMin, point.y);
        onCurve.xMax = std::max(onCurve.xMax, point.x);
        onCurve.yMax = std::max(onCurve.yMax, point.y);
    }
}

void PointExtent::add(const PointExtent& other) {
    widen(all, other.all);
    widen(onCurve, other.onCurve);
}

std::optional<PointExtent> PointExtent::moved(Shift shift) const {
    if (isEmpty()) return *this;
    const auto fits = [](std::int32_t low, std::int32_t high) { return low >= -safeLimit && high <= safeLimit; };
    // Checking all is enough, as the on-curve box lies within it. An xMax of 16000 moved by 400
    // gives 16400, above 16383, so there is no result.
    if (!fits(all.xMin + shift.dx, all.xMax + shift.dx) || !fits(all.yMin + shift.dy, all.yMax + shift.dy))
        return std::nullopt;
    const auto move = [shift](BoundingBox box) {
        // Moving an empty box would wrap it into a full one: by 1, 32767 becomes -32768 and -32768
        // becomes -32767.
        if (box.xMin > box.xMax || box.yMin > box.yMax) return box;  // no on-curve point
        return BoundingBox{std::int16_t(box.xMin + shift.dx), std::int16_t(box.yMin + shift.dy),
                           std::int16_t(box.xMax + shift.dx), std::int16_t(box.yMax + shift.dy)};
    };
    return PointExtent{move(onCurve), move(all)};
}

std::optional<BoundingBox> PointExtent::tightBox() const {
    const bool anyOnCurve = onCurve.xMin <= onCurve.xMax;
    // No result can also mean that there are no points at all, so boxOfContours tests isEmpty
    // before it asks.
    if (anyOnCurve && all == onCurve && all.xMin >= -safeLimit && all.yMin >= -safeLimit && all.xMax <= safeLimit &&
        all.yMax <= safeLimit)
        return onCurve;
    return std::nullopt;
}

std::optional<BoundingBox> Outline::box() const {
    return boxOfContours([this](auto visit) {
        for (const Contour& contour : contours_) visit(std::span<const Point>(contour.points));
    });
}

void FlatOutline::append(const Outline& outline) {
    for (const Contour& contour : outline.contours()) {
        points.insert(points.end(), contour.points.begin(), contour.points.end());
        // Ends count from the start of points, not of this outline: contours of 3 and 4 points
        // added after 5 points end at 8 and 12.
        ends.push_back(std::uint32_t(points.size()));
    }
}

Ref<Outline> FlatOutline::toOutline(std::size_t firstContour) const {
    Ref<Outline> outline = makeRef<Outline>();
    std::vector<Contour>& contours = outline->contours();
    // The min keeps the unsigned difference from wrapping when firstContour is past the last
    // contour; the result is then an outline without contours.
    contours.reserve(ends.size() - std::min(firstContour, ends.size()));
    for (std::size_t i = firstContour; i < ends.size(); ++i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        contours.push_back(Contour{std::vector<Point>(points.begin() + begin, points.begin() + ends[i])});
    }
    return outline;
}

std::optional<BoundingBox> tightBox(const FlatOutline& outline) {
    return boxOfContours([&outline](auto visit) {
        // Set inside the visitor loop's function, so that a second pass starts from the first
        // contour again.
        std::size_t begin = 0;
        for (std::uint32_t end : outline.ends) {
            visit(std::span<const Point>(outline.points.data() + begin, end - begin));
            begin = end;
        }
    });
}

void makeUnshared(Ref<Outline>& outline) {
    if (outline.useCount() > 1) outline = outline->copy();
}

Point& modifiablePoint(Ref<Outline>& outline, unsigned index) {
    // Must come before the point is looked up, or the reference would lead into the outline that
    // others still share.
    makeUnshared(outline);
    return outline->point(index);
}

}  // namespace OpenType
