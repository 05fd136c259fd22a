#include "preview/Rasteriser.h"

#include <algorithm>
#include <array>
#include <cstddef>

// How FreeType's monochrome renderer decides, and so how this one does:
//
// - Coordinates are moved to the bitmap's corner and scaled to the working
//   precision, less half a pixel, so that pixel centres lie on multiples of
//   one pixel. Rows are scanned at their centres.
// - Each contour is cut into profiles, runs of pieces that go up or go down
//   in y. A profile holds one x per scanline it meets, both ends included;
//   where two pieces of one profile meet on a scanline the crossing is kept
//   once. Lines are stepped with an integer error term; curves are split in
//   halves (integer midpoints) until a piece is less than 1/16 pixel high
//   (1/2 pixel at the coarse precision) and then crossed as a chord.
// - On each scanline the rising crossings and the falling ones are each
//   sorted, and the k-th of one is paired with the k-th of the other; the
//   pixel centres between a pair, ends included, are lit. This is the
//   non-zero winding rule with the crossings themselves counted as inside.
// - The columns are then scanned the same way, and a crossing that falls
//   exactly on a pixel centre lights that pixel. The rows alone miss the
//   centres on an edge that runs along a row where the ink lies on both
//   sides of it (the bottom of a notch, the edge of a counter). With both
//   scans, every centre on the outline counts as inside.
// - All of it happens in a fixed pool; when a glyph does not fit, the rows
//   are split into bands that are converted again one by one, and a line
//   that enters a band from below is computed afresh at the band's edge.
//   The pool is modelled here only to split where FreeType splits.

namespace preview {

struct Rasteriser::Profile {
    bool up = false;
    std::int64_t start = 0;  // first scanline: the lowest going up, the highest going down
    std::size_t offset = 0;  // first crossing in the value list
    std::size_t count = 0;
};

struct Rasteriser::ArcPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

void Bitmap::reset(const PixelBox& box) {
    box_ = box;
    const std::size_t width = box.width > 0 ? std::size_t(box.width) : 0;
    const std::size_t rows = box.rows > 0 ? std::size_t(box.rows) : 0;
    pixels_.assign(width * rows, 0);
}

bool Bitmap::isLit(std::int32_t column, std::int32_t row) const {
    const std::int64_t c = std::int64_t(column) - box_.left;
    const std::int64_t r = std::int64_t(row) - box_.bottom;
    if (c < 0 || r < 0 || c >= box_.width || r >= box_.rows) return false;
    return pixels_[std::size_t(r) * std::size_t(box_.width) + std::size_t(c)] != 0;
}

std::size_t Bitmap::litCount() const { return std::size_t(std::count(pixels_.begin(), pixels_.end(), 1)); }

void Bitmap::light(std::int32_t row, std::int32_t first, std::int32_t last) {
    std::uint8_t* line = pixels_.data() + std::size_t(row) * std::size_t(box_.width);
    std::fill(line + first, line + last + 1, std::uint8_t(1));
}

namespace {

// The pool FreeType renders in (16 kB of 8-byte cells), and what one
// profile's record takes of it; crossings take one cell each.
constexpr std::int64_t poolCells = 2048;
constexpr std::int64_t profileCells = 8;
// The deepest band splitting FreeType allows before it gives up.
constexpr int maxBandDepth = 7;
// Room for halving a curve down from any 32-bit height.
constexpr std::size_t arcCapacity = 3 * 64 + 1;
constexpr std::int64_t maxPixels = std::int64_t(1) << 26;

using Wide = unsigned __int128;

Wide magnitude(std::int64_t v) { return v < 0 ? Wide(0) - Wide(v) : Wide(v); }

// a * b / c rounded half away from zero, and truncated; c > 0. The product
// is wide because points moved far off by a program still get drawn.
std::int64_t mulDivRounded(std::int64_t a, std::int64_t b, std::int64_t c) {
    const auto d = static_cast<std::int64_t>((magnitude(a) * magnitude(b) + Wide(c / 2)) / Wide(c));
    return (a < 0) != (b < 0) ? -d : d;
}

std::int64_t mulDivTruncated(std::int64_t a, std::int64_t b, std::int64_t c) {
    const auto d = static_cast<std::int64_t>(magnitude(a) * magnitude(b) / Wide(c));
    return (a < 0) != (b < 0) ? -d : d;
}

enum class State { Unknown, Ascending, Descending };
enum class Outcome { Done, Overflow, Failed };

// One conversion of the outline for one band, FreeType's way; see the notes
// at the top of the file.
class Converter {
public:
    using Profile = Rasteriser::Profile;
    using ArcPoint = Rasteriser::ArcPoint;

    // Flipped, x and y trade places, so that the scanlines are the
    // columns.
    Converter(std::vector<Profile>& profiles, std::vector<std::int64_t>& values, std::vector<ArcPoint>& arcs,
              std::vector<std::int64_t>& turns, RasterPrecision precision, const PixelBox& box, bool flipped)
        : profiles_(profiles), values_(values), arcs_(arcs), turns_(turns), flipped_(flipped) {
        if (precision == RasterPrecision::Coarse) {
            bits_ = 6;
            step_ = 32;
        }
        one_ = std::int64_t(1) << bits_;
        pixelScale_ = one_ >> 6;
        originX_ = std::int64_t(box.left) * 64;
        originY_ = std::int64_t(box.bottom) * 64;
        arcs_.resize(arcCapacity);
    }

    // Makes the profiles of every contour for the rows firstRow to lastRow.
    Outcome convert(std::span<const RasterPoint> points, std::span<const std::uint16_t> ends, std::int32_t firstRow,
                    std::int32_t lastRow) {
        minY_ = std::int64_t(firstRow) * one_;
        maxY_ = std::int64_t(lastRow) * one_;
        profiles_.assign(1, Profile{});
        values_.clear();
        finished_ = 0;
        poolUsed_ = 0;
        poolLimit_ = poolCells - profileCells;
        firstAllocated_ = false;
        joint_ = false;
        fresh_ = false;
        std::size_t first = 0;
        for (std::uint16_t end : ends) {
            state_ = State::Unknown;
            contourHasProfile_ = false;
            if (!convertContour(points, first, end)) return outcome_;
            first = std::size_t(end) + 1;
            // A contour that closes on a scanline in the direction it
            // started has the crossing there twice.
            if (fraction(lastY_) == 0 && lastY_ >= minY_ && lastY_ <= maxY_ && contourHasProfile_ &&
                profiles_[contourFirstProfile_].up == profiles_.back().up && !dropLast())
                return outcome_;
            if (!endProfile()) return outcome_;
        }
        return finishProfiles();
    }

    // The profiles finished by convert, when there are any to draw.
    std::size_t drawable() const { return finished_ > 1 ? finished_ : 0; }
    std::int64_t one() const { return one_; }
    int bits() const { return bits_; }

private:
    std::int64_t fraction(std::int64_t v) const { return v & (one_ - 1); }
    std::int64_t truncated(std::int64_t v) const { return v >> bits_; }
    std::int64_t floorToPixel(std::int64_t v) const { return v & -one_; }
    std::int64_t ceilingToPixel(std::int64_t v) const { return (v + one_ - 1) & -one_; }

    ArcPoint scaled(const RasterPoint& p) const {
        const std::int64_t x = (p.x - originX_) * pixelScale_ - one_ / 2;
        const std::int64_t y = (p.y - originY_) * pixelScale_ - one_ / 2;
        return flipped_ ? ArcPoint{y, x} : ArcPoint{x, y};
    }

    bool fail(Outcome outcome) {
        outcome_ = outcome;
        return false;
    }

    void push(std::int64_t x) {
        values_.push_back(x);
        ++poolUsed_;
    }

    bool dropLast() {
        if (values_.empty()) return fail(Outcome::Failed);
        values_.pop_back();
        --poolUsed_;
        return true;
    }

    // Walks a contour as FreeType does: from its first point, or from the
    // last when the first is off the curve, or from their midpoint (halved
    // toward zero) when both are; implied on-curve points are halved the
    // same way.
    bool convertContour(std::span<const RasterPoint> points, std::size_t first, std::size_t last) {
        ArcPoint start = scaled(points[first]);
        const ArcPoint lastPoint = scaled(points[last]);
        std::ptrdiff_t i = std::ptrdiff_t(first);
        std::ptrdiff_t limit = std::ptrdiff_t(last);
        if (!points[first].onCurve) {
            if (points[last].onCurve) {
                start = lastPoint;
                --limit;
            } else {
                start = {(start.x + lastPoint.x) / 2, (start.y + lastPoint.y) / 2};
            }
            --i;
        }
        lastX_ = start.x;
        lastY_ = start.y;
        while (i < limit) {
            ++i;
            if (points[std::size_t(i)].onCurve) {
                const ArcPoint p = scaled(points[std::size_t(i)]);
                if (!lineTo(p.x, p.y)) return false;
                continue;
            }
            ArcPoint control = scaled(points[std::size_t(i)]);
            for (;;) {
                if (i >= limit) return conicTo(control.x, control.y, start.x, start.y);
                ++i;
                const ArcPoint p = scaled(points[std::size_t(i)]);
                if (points[std::size_t(i)].onCurve) {
                    if (!conicTo(control.x, control.y, p.x, p.y)) return false;
                    break;
                }
                if (!conicTo(control.x, control.y, (control.x + p.x) / 2, (control.y + p.y) / 2)) return false;
                control = p;
            }
        }
        return lineTo(start.x, start.y);
    }

    bool newProfile(State state) {
        if (!firstAllocated_) {
            poolUsed_ += profileCells;
            firstAllocated_ = true;
        }
        if (poolUsed_ >= poolLimit_) return fail(Outcome::Overflow);
        Profile& profile = profiles_.back();
        profile = Profile{};
        profile.up = state == State::Ascending;
        profile.offset = values_.size();
        if (!contourHasProfile_) {
            contourFirstProfile_ = profiles_.size() - 1;
            contourHasProfile_ = true;
        }
        state_ = state;
        fresh_ = true;
        joint_ = false;
        return true;
    }

    // A profile that met no scanline leaves no trace; its record is reused.
    bool endProfile() {
        Profile& profile = profiles_.back();
        if (values_.size() < profile.offset) return fail(Outcome::Failed);
        const std::size_t height = values_.size() - profile.offset;
        if (height > 0) {
            profile.count = height;
            ++finished_;
            Profile next;
            next.offset = values_.size();
            profiles_.push_back(next);
            poolUsed_ += profileCells;
        }
        if (poolUsed_ >= poolLimit_) return fail(Outcome::Overflow);
        joint_ = false;
        return true;
    }

    bool lineTo(std::int64_t x, std::int64_t y) {
        switch (state_) {
        case State::Unknown:
            if (y > lastY_ && !newProfile(State::Ascending)) return false;
            if (y < lastY_ && !newProfile(State::Descending)) return false;
            break;
        case State::Ascending:
            if (y < lastY_ && (!endProfile() || !newProfile(State::Descending))) return false;
            break;
        case State::Descending:
            if (y > lastY_ && (!endProfile() || !newProfile(State::Ascending))) return false;
            break;
        }
        if (state_ == State::Ascending && !lineUp(lastX_, lastY_, x, y, minY_, maxY_)) return false;
        if (state_ == State::Descending && !lineDown(lastX_, lastY_, x, y)) return false;
        lastX_ = x;
        lastY_ = y;
        return true;
    }

    // The crossings of a rising line with the scanlines from its start to
    // its end, both included, clipped to the band: the first exactly
    // rounded, then stepped with an error term.
    bool lineUp(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t minY,
                std::int64_t maxY) {
        std::int64_t dx = x2 - x1;
        const std::int64_t dy = y2 - y1;
        if (dy <= 0 || y2 < minY || y1 > maxY) return true;
        std::int64_t e1, f1, e2, f2;
        if (y1 < minY) {
            x1 += mulDivRounded(dx, minY - y1, dy);
            e1 = truncated(minY);
            f1 = 0;
        } else {
            e1 = truncated(y1);
            f1 = fraction(y1);
        }
        if (y2 > maxY) {
            e2 = truncated(maxY);
            f2 = 0;
        } else {
            e2 = truncated(y2);
            f2 = fraction(y2);
        }
        if (f1 > 0) {
            if (e1 == e2) return true;
            x1 += mulDivRounded(dx, one_ - f1, dy);
            e1 += 1;
        } else if (joint_) {
            if (!dropLast()) return false;
            joint_ = false;
        }
        joint_ = f2 == 0;
        if (fresh_) {
            profiles_.back().start = e1;
            fresh_ = false;
        }
        std::int64_t size = e2 - e1 + 1;
        if (poolUsed_ + size >= poolLimit_) return fail(Outcome::Overflow);
        std::int64_t step, remainder;
        if (dx > 0) {
            step = mulDivTruncated(one_, dx, dy);
            remainder = (one_ * dx) % dy;
            dx = 1;
        } else {
            step = -mulDivTruncated(one_, -dx, dy);
            remainder = (one_ * -dx) % dy;
            dx = -1;
        }
        std::int64_t error = -dy;
        for (; size > 0; --size) {
            push(x1);
            x1 += step;
            error += remainder;
            if (error >= 0) {
                error -= dy;
                x1 += dx;
            }
        }
        return true;
    }

    // A falling line is a rising one with y negated, so its crossings are
    // stepped from its upper end.
    bool lineDown(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        const bool wasFresh = fresh_;
        const bool ok = lineUp(x1, -y1, x2, -y2, -maxY_, -minY_);
        if (wasFresh && !fresh_) profiles_.back().start = -profiles_.back().start;
        return ok;
    }

    // Halves the arc at base (end, control, start upwards) into the arc at
    // base + 2 (its first half) and the one at base (its second half).
    void splitConic(std::ptrdiff_t base) {
        ArcPoint* p = arcs_.data() + base;
        p[4] = p[2];
        std::int64_t a = p[0].x + p[1].x;
        std::int64_t b = p[1].x + p[2].x;
        p[3].x = b >> 1;
        p[2].x = (a + b) >> 2;
        p[1].x = a >> 1;
        a = p[0].y + p[1].y;
        b = p[1].y + p[2].y;
        p[3].y = b >> 1;
        p[2].y = (a + b) >> 2;
        p[1].y = a >> 1;
    }

    bool canSplit(std::ptrdiff_t base) const { return std::size_t(base) + 4 < arcs_.size(); }

    // Cuts the curve from the last point into arcs that go one way in y.
    bool conicTo(std::int64_t cx, std::int64_t cy, std::int64_t x, std::int64_t y) {
        arc_ = 0;
        arcs_[2] = {lastX_, lastY_};
        arcs_[1] = {cx, cy};
        arcs_[0] = {x, y};
        std::int64_t x3 = x;
        std::int64_t y3 = y;
        do {
            const std::int64_t y1 = arcs_[std::size_t(arc_) + 2].y;
            const std::int64_t y2 = arcs_[std::size_t(arc_) + 1].y;
            y3 = arcs_[std::size_t(arc_)].y;
            x3 = arcs_[std::size_t(arc_)].x;
            const std::int64_t yMin = std::min(y1, y3);
            const std::int64_t yMax = std::max(y1, y3);
            if ((y2 < yMin || y2 > yMax) && canSplit(arc_)) {
                splitConic(arc_);
                arc_ += 2;
            } else if (y1 == y3) {
                arc_ -= 2;
            } else {
                const State direction = y1 < y3 ? State::Ascending : State::Descending;
                if (state_ != direction) {
                    if (state_ != State::Unknown && !endProfile()) return false;
                    if (!newProfile(direction)) return false;
                }
                if (direction == State::Ascending ? !bezierUp(minY_, maxY_) : !bezierDown()) return false;
            }
        } while (arc_ >= 0);
        lastX_ = x3;
        lastY_ = y3;
        return true;
    }

    // The crossings of the rising arc at arc_ with the scanlines from its
    // start to its end, both included; pops the arc.
    bool bezierUp(std::int64_t minY, std::int64_t maxY) {
        std::ptrdiff_t arc = arc_;
        std::int64_t y1 = arcs_[std::size_t(arc) + 2].y;
        std::int64_t y2 = arcs_[std::size_t(arc)].y;
        if (!(y2 < minY || y1 > maxY)) {
            std::int64_t e2 = floorToPixel(y2);
            if (e2 > maxY) e2 = maxY;
            std::int64_t e0 = minY;
            std::int64_t e;
            if (y1 < minY) {
                e = minY;
            } else {
                e = ceilingToPixel(y1);
                e0 = e;
                if (fraction(y1) == 0) {
                    if (joint_) {
                        if (!dropLast()) return false;
                        joint_ = false;
                    }
                    push(arcs_[std::size_t(arc) + 2].x);
                    e += one_;
                }
            }
            if (fresh_) {
                profiles_.back().start = truncated(e0);
                fresh_ = false;
            }
            if (e2 >= e) {
                if (poolUsed_ + truncated(e2 - e) + 1 >= poolLimit_) return fail(Outcome::Overflow);
                const std::ptrdiff_t startArc = arc;
                do {
                    joint_ = false;
                    y2 = arcs_[std::size_t(arc)].y;
                    if (y2 > e) {
                        y1 = arcs_[std::size_t(arc) + 2].y;
                        if (y2 - y1 >= step_ && canSplit(arc)) {
                            splitConic(arc);
                            arc += 2;
                        } else {
                            const ArcPoint& end = arcs_[std::size_t(arc)];
                            const ArcPoint& begin = arcs_[std::size_t(arc) + 2];
                            // Truncated toward zero, as C divides.
                            push(begin.x + (end.x - begin.x) * (e - y1) / (y2 - y1));
                            arc -= 2;
                            e += one_;
                        }
                    } else {
                        if (y2 == e) {
                            joint_ = true;
                            push(arcs_[std::size_t(arc)].x);
                            e += one_;
                        }
                        arc -= 2;
                    }
                } while (arc >= startArc && e <= e2);
            }
        }
        arc_ -= 2;
        return true;
    }

    bool bezierDown() {
        const std::size_t arc = std::size_t(arc_);
        for (std::size_t k = 0; k < 3; ++k) arcs_[arc + k].y = -arcs_[arc + k].y;
        const bool wasFresh = fresh_;
        const bool ok = bezierUp(-maxY_, -minY_);
        if (wasFresh && !fresh_) profiles_.back().start = -profiles_.back().start;
        arcs_[arc].y = -arcs_[arc].y;
        return ok;
    }

    // Each distinct first scanline and scanline after the last takes a
    // cell of the pool.
    Outcome finishProfiles() {
        if (finished_ <= 1) return Outcome::Done;
        turns_.clear();
        for (std::size_t i = 0; i < finished_; ++i) {
            Profile& profile = profiles_[i];
            if (!profile.up) profile.start -= std::int64_t(profile.count) - 1;
            turns_.push_back(profile.start);
            turns_.push_back(profile.start + std::int64_t(profile.count));
        }
        std::sort(turns_.begin(), turns_.end());
        const auto distinct = std::unique(turns_.begin(), turns_.end()) - turns_.begin();
        poolLimit_ -= distinct;
        if (poolLimit_ <= poolUsed_) return Outcome::Overflow;
        return Outcome::Done;
    }

    std::vector<Profile>& profiles_;
    std::vector<std::int64_t>& values_;
    std::vector<ArcPoint>& arcs_;
    std::vector<std::int64_t>& turns_;
    bool flipped_;

    int bits_ = 12;
    std::int64_t step_ = 256;
    std::int64_t one_ = 4096;
    std::int64_t pixelScale_ = 64;
    std::int64_t originX_ = 0;
    std::int64_t originY_ = 0;
    std::int64_t minY_ = 0;
    std::int64_t maxY_ = 0;

    State state_ = State::Unknown;
    bool fresh_ = false;
    bool joint_ = false;
    std::int64_t lastX_ = 0;
    std::int64_t lastY_ = 0;
    std::ptrdiff_t arc_ = 0;
    std::size_t finished_ = 0;
    std::size_t contourFirstProfile_ = 0;
    bool contourHasProfile_ = false;
    bool firstAllocated_ = false;
    std::int64_t poolUsed_ = 0;
    std::int64_t poolLimit_ = 0;
    Outcome outcome_ = Outcome::Done;
};

bool wellFormed(std::span<const RasterPoint> points, std::span<const std::uint16_t> ends) {
    if (ends.empty() || std::size_t(ends.back()) + 1 != points.size()) return false;
    for (std::size_t i = 1; i < ends.size(); ++i)
        if (ends[i] <= ends[i - 1]) return false;
    return true;
}

// A crossing on a pixel centre, in the column scan: the pixel it hits.
void lightExactEnd(std::int64_t x, std::int64_t one, int bits, std::int32_t rows, std::int32_t column,
                   Bitmap& bitmap) {
    if ((x & (one - 1)) != 0) return;
    const std::int64_t row = x >> bits;
    if (row < 0 || row >= rows) return;
    bitmap.light(std::int32_t(row), column, column);
}

}  // namespace

Rasteriser::Rasteriser() = default;
Rasteriser::~Rasteriser() = default;

RasterPrecision Rasteriser::precisionFor(unsigned ppem) {
    return ppem < 24 ? RasterPrecision::Fine : RasterPrecision::Coarse;
}

// FreeType rounds the lower edges with halves down and the upper ones with
// halves up, so that a centre on the control box stays inside; a box that
// collapses grows by a pixel on the side its rounding lost more.
PixelBox Rasteriser::glyphBox(std::span<const RasterPoint> points) {
    if (points.empty()) return {};
    std::int64_t xMin = points[0].x, xMax = points[0].x, yMin = points[0].y, yMax = points[0].y;
    for (const RasterPoint& p : points) {
        xMin = std::min<std::int64_t>(xMin, p.x);
        xMax = std::max<std::int64_t>(xMax, p.x);
        yMin = std::min<std::int64_t>(yMin, p.y);
        yMax = std::max<std::int64_t>(yMax, p.y);
    }
    auto edges = [](std::int64_t low, std::int64_t high, std::int64_t& first, std::int64_t& end) {
        first = (low >> 6) + (((low & 63) + 31) >> 6);
        end = (high >> 6) + (((high & 63) + 32) >> 6);
        if (first == end) {
            if (((((low & 63) + 31) & 63) - 31) + ((((high & 63) + 32) & 63) - 32) < 0)
                --first;
            else
                ++end;
        }
    };
    std::int64_t left, right, bottom, top;
    edges(xMin, xMax, left, right);
    edges(yMin, yMax, bottom, top);
    return {std::int32_t(left), std::int32_t(bottom), std::int32_t(right - left), std::int32_t(top - bottom)};
}

void Rasteriser::render(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                        RasterPrecision precision, const PixelBox& box, Bitmap& bitmap) {
    // FreeType refuses bitmaps over 32767 pixels either way; the product
    // bound keeps a point thrown far off from taking all memory.
    if (box.width <= 0 || box.rows <= 0 || box.width > 0x7FFF || box.rows > 0x7FFF ||
        std::int64_t(box.width) * box.rows > maxPixels) {
        bitmap.reset({box.left, box.bottom, 0, 0});
        return;
    }
    bitmap.reset(box);
    if (!wellFormed(points, contourEnds)) return;
    // The rows light what lies between the outline's crossings; the
    // columns, scanned the same way, then light the centres the outline
    // passes exactly, which the rows miss where an edge runs along a row.
    if (renderPass(points, contourEnds, precision, bitmap, false))
        renderPass(points, contourEnds, precision, bitmap, true);
}

bool Rasteriser::renderPass(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                            RasterPrecision precision, Bitmap& bitmap, bool columns) {
    const PixelBox& box = bitmap.box();
    Converter converter(profiles_, values_, arcs_, turns_, precision, box, columns);
    struct Band {
        std::int32_t first, last;
    };
    std::array<Band, maxBandDepth + 2> bands;
    int band = 0;
    bands[0] = {0, (columns ? box.width : box.rows) - 1};
    while (band >= 0) {
        const Outcome outcome = converter.convert(points, contourEnds, bands[band].first, bands[band].last);
        if (outcome == Outcome::Failed) return false;
        if (outcome == Outcome::Overflow) {
            // The upper half goes first, as FreeType stacks it; the middle
            // row stays with the lower half.
            const std::int32_t first = bands[band].first;
            const std::int32_t last = bands[band].last;
            const std::int32_t middle = (first + last) / 2;
            if (band >= maxBandDepth || middle < first || first == last) return false;
            bands[band + 1] = {middle + 1, last};
            bands[band].last = middle;
            ++band;
            continue;
        }
        if (std::size_t count = converter.drawable()) sweep(count, converter.one(), converter.bits(), columns, bitmap);
        --band;
    }
    return true;
}

void Rasteriser::sweep(std::size_t count, std::int64_t one, int bits, bool columns, Bitmap& bitmap) {
    std::int64_t low = profiles_[0].start;
    std::int64_t high = low;
    for (std::size_t i = 0; i < count; ++i) {
        low = std::min(low, profiles_[i].start);
        high = std::max(high, profiles_[i].start + std::int64_t(profiles_[i].count) - 1);
    }
    const std::int32_t width = columns ? bitmap.box().rows : bitmap.box().width;
    for (std::int64_t y = low; y <= high; ++y) {
        left_.clear();
        right_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const Profile& p = profiles_[i];
            if (y < p.start || y >= p.start + std::int64_t(p.count)) continue;
            // A falling profile's crossings were stored from its top.
            const std::size_t k = p.up ? std::size_t(y - p.start) : p.count - 1 - std::size_t(y - p.start);
            (p.up ? left_ : right_).push_back(values_[p.offset + k]);
        }
        std::sort(left_.begin(), left_.end());
        std::sort(right_.begin(), right_.end());
        const std::size_t pairs = std::min(left_.size(), right_.size());
        for (std::size_t i = 0; i < pairs; ++i) {
            const std::int64_t x1 = std::min(left_[i], right_[i]);
            const std::int64_t x2 = std::max(left_[i], right_[i]);
            if (columns) {
                lightExactEnd(x1, one, bits, width, std::int32_t(y), bitmap);
                if (x2 != x1) lightExactEnd(x2, one, bits, width, std::int32_t(y), bitmap);
                continue;
            }
            std::int64_t first = ((x1 + one - 1) & -one) >> bits;
            std::int64_t last = (x2 & -one) >> bits;
            if (first > last || last < 0 || first >= width) continue;
            first = std::max<std::int64_t>(first, 0);
            last = std::min<std::int64_t>(last, width - 1);
            bitmap.light(std::int32_t(y), std::int32_t(first), std::int32_t(last));
        }
    }
}

}  // namespace preview
