#pragma once
// Glyph outlines: closed contours of on- and off-curve TrueType points, joined
// by lines and quadratic Bezier pieces (two consecutive off-curve points imply
// an on-curve point halfway between them).
//
// An Outline is shared through Ref and handed out by glyphs; whoever changes
// points first calls makeUnshared on its reference, so other holders keep
// seeing the old points (copy-on-write).

#include "util/Ref.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace OpenType {

// Coordinates in font units.
struct Point {
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool onCurve = true;

    friend bool operator==(const Point&, const Point&) = default;
};

struct BoundingBox {
    std::int16_t xMin = 0;
    std::int16_t yMin = 0;
    std::int16_t xMax = 0;
    std::int16_t yMax = 0;

    friend bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

// A closed contour: the first point follows the last.
struct Contour {
    std::vector<Point> points;
};

// One piece of a contour, made transiently while walking it.
struct Segment {
    enum class Kind { SinglePoint, Line, Curve };
    Kind kind = Kind::SinglePoint;
    Point p0;  // the single point, or the start
    Point p1;  // the line's end, or the curve's control point
    Point p2;  // the curve's end

    // Tight box: a curve's extreme inside the piece counts, not its control point.
    BoundingBox box() const;
};

// Walks a contour piece by piece, visiting every part exactly once. The walk
// never starts at an off-curve point that follows an on-curve one, because
// that point is the control point of the piece starting at its predecessor.
class SegmentWalk {
public:
    explicit SegmentWalk(const Contour& contour) : SegmentWalk(std::span<const Point>(contour.points)) {}
    explicit SegmentWalk(std::span<const Point> points);

    // Stores the next piece and returns true, or returns false at the end.
    bool next(Segment& segment);

private:
    Segment segmentAt(std::size_t position) const;
    std::size_t advance(std::size_t position) const;

    std::span<const Point> points_;
    std::size_t start_ = 0;
    std::size_t position_ = 0;
    bool done_ = false;
};

// The point halfway between a and b: each coordinate is the 16-bit wrapped
// sum halved, truncating toward zero.
Point midpoint(const Point& a, const Point& b);

class Outline : public util::Object {
public:
    Outline() = default;

    const std::vector<Contour>& contours() const { return contours_; }
    std::vector<Contour>& contours() { return contours_; }

    // Points of all contours together.
    unsigned pointCount() const;

    // Points are numbered across contours in order, from 0. An index at or
    // beyond pointCount throws OpenType::Exception. The modifiable variant
    // does not unshare: callers holding a shared Ref use modifiablePoint.
    const Point& point(unsigned index) const;
    Point& point(unsigned index);

    // Appends copies of the other outline's contours.
    void append(const Outline& other);

    // A new, unshared outline with the same contours.
    Ref<Outline> copy() const;

    // Union of the tight boxes of every piece; none for an outline without
    // points.
    std::optional<BoundingBox> box() const;

private:
    std::vector<Contour> contours_;
};

// The contours of an outline side by side, as glyph data store them: ends
// holds one past the last point of each contour. Glyph data are decoded into
// this form to be measured or written without a vector per contour.
struct FlatOutline {
    std::vector<Point> points;
    std::vector<std::uint32_t> ends;

    void clear() {
        points.clear();
        ends.clear();
    }
    // Appends the outline's contours.
    void append(const Outline& outline);
    // The contours from firstContour on as an outline of their own.
    Ref<Outline> toOutline(std::size_t firstContour = 0) const;
};

// What Outline::box gives for the same contours.
std::optional<BoundingBox> tightBox(const FlatOutline& outline);

// The box of the on-curve points and the box of all points. Every on-curve
// point starts a piece of a contour, and a piece stays inside the box of its
// end and control points, midpoints included; so when no off-curve point
// lies outside the box of the on-curve points, that box is the tight box,
// and only outlines whose curves reach beyond it need their pieces walked.
// Near the ends of the 16-bit range a midpoint's sum wraps, so such
// outlines are walked too.
struct PointExtent {
    static constexpr std::int32_t safeLimit = 16383;

    // Empty boxes: minima above maxima.
    BoundingBox onCurve{32767, 32767, -32768, -32768};
    BoundingBox all{32767, 32767, -32768, -32768};

    bool isEmpty() const { return all.xMin > all.xMax; }
    void add(std::span<const Point> points);
    void add(const PointExtent& other);
    struct Shift {
        std::int32_t dx, dy;
    };
    // The extent of the points moved by the shift, when none of them leaves
    // the safe range (and so none wraps).
    std::optional<PointExtent> moved(Shift shift) const;
    // The tight box, when the extent alone decides it.
    std::optional<BoundingBox> tightBox() const;
};

// Replaces a shared reference by a reference to a private copy.
void makeUnshared(Ref<Outline>& outline);

// Unshares the outline first, so the change is seen through this Ref only.
Point& modifiablePoint(Ref<Outline>& outline, unsigned index);

}  // namespace OpenType
