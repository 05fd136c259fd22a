#include "preview/SvgWriter.h"

#include "preview/GlyphAtSize.h"
#include "preview/TextBuffer.h"
#include "util/Parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace preview {

// The window of whole pixels a picture shows. Rows count upwards from the baseline as in PixelBox,
// while SVG's y grows downwards, so whatever turns a row into a y starts from top().
struct SvgWriter::Frame {
    std::int32_t left = 0;    // first column
    std::int32_t bottom = 0;  // lowest row
    std::int32_t columns = 0;
    std::int32_t rows = 0;

    // One past the highest row: with bottom -3 and 12 rows it is 9, and the highest row is 8.
    std::int32_t top() const { return bottom + rows; }
    int gridWidth() const { return columns * pixelUnits; }
    int gridHeight() const { return rows * pixelUnits; }
};

namespace {

using Frame = SvgWriter::Frame;

// Where a label goes, in the grid's units.
struct LabelBox {
    // y grows downwards, so top is the smaller value. Coordinates may be negative, since a label
    // can lie outside the grid.
    double left, top, right, bottom;
};

constexpr int titleHeight = 52;
constexpr int margin = SvgWriter::sheetMargin;
constexpr int cellGap = SvgWriter::sheetGap;
constexpr int legendRowHeight = 24;
constexpr int legendMinWidth = 560;
// Estimates for the 13px font of the .label class, since the text is never measured here. They
// have to follow that font size, or labels that placeLabel finds free would overlap on screen.
constexpr double labelHeight = 13;
constexpr double labelDigitWidth = 7.5;

// One style sheet per document keeps the elements short.
const char* const styleSheet =
    "<style>"
    ".bg{fill:#fff}"
    ".lit{fill:#c7d2fe;shape-rendering:crispEdges}"
    ".gridlines{fill:none;stroke:#d4d4d8;stroke-width:1}"
    ".axis{stroke:#0e7490;stroke-width:3}"
    ".advance{stroke:#0e7490;stroke-width:3;stroke-dasharray:12 6}"
    ".unhinted{fill:none;stroke:#8b8b8b;stroke-width:1.5}"
    ".hinted{fill:none;stroke:#111;stroke-width:3.5;stroke-linejoin:round}"
    ".was{fill:#9ca3af}"
    ".on{fill:#111}"
    ".off{fill:#fff;stroke:#111;stroke-width:1.5}"
    ".ring{fill:none;stroke-width:2.5}"
    ".tx{stroke:#1d4ed8}.ty{stroke:#d97706}.txy{stroke:#dc2626}"
    ".ignored{fill:none;stroke:#7c3aed;stroke-width:2;stroke-dasharray:3 3}"
    ".phantom{fill:#0e7490}"
    ".height{fill:none;stroke:#059669;stroke-width:2;stroke-dasharray:10 5}"
    ".height.relative{stroke:#be185d;stroke-dasharray:4 4}"
    ".leader{fill:none;stroke:#6b7280;stroke-width:1}"
    "text{font-family:sans-serif}"
    ".label{font-size:13px;fill:#111;text-anchor:middle;paint-order:stroke;stroke:#fff;stroke-width:3px;"
    "stroke-linejoin:round}"
    ".hlabel{font-size:12px;fill:#047857;paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}"
    ".hlabel.relative{fill:#be185d}"
    ".cvt{font-size:12px;fill:#111}.cvt .num{text-anchor:end}.cvthead{font-size:12px;font-weight:bold;fill:#333}"
    ".title{font-size:18px;font-weight:bold;fill:#111}"
    ".subtitle{font-size:13px;fill:#333}"
    ".legend{font-size:13px;fill:#333}"
    ".wlabel{font-size:14px;fill:#333}"
    ".wpix{fill:#111;shape-rendering:crispEdges}"
    "</style>\n";

// The shift rounds towards minus infinity, where a division would round towards zero: -1 gives -1
// and -65 gives -2, so a point just left of the origin falls in column -1.
std::int32_t floorDiv64(std::int64_t v) { return static_cast<std::int32_t>(v >> 6); }
// Adding 63 before the shift rounds up: 64 gives 1, 65 gives 2 and -63 gives 0.
std::int32_t ceilDiv64(std::int64_t v) { return static_cast<std::int32_t>((v + 63) >> 6); }

// The view box and the outer size are the same, so one unit is one CSS pixel at natural size. The
// background comes first because SVG paints in document order.
void openDocument(TextBuffer& out, int width, int height) {
    out.text("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ").number(width).character(' ').number(height);
    out.text("\" width=\"").number(width).text("\" height=\"").number(height).text("\">\n").text(styleSheet);
    out.text("<rect class=\"bg\" width=\"").number(width).text("\" height=\"").number(height).text("\"/>\n");
}

void closeDocument(TextBuffer& out) { out.text("</svg>\n"); }

// SVG collapses runs of blanks, so the parts of a title are set apart by
// middle dots.
const char* const separator = " \u00b7 ";

// The name comes from outside this code and may hold characters that mean something in markup, so
// it is escaped; the rest is numbers and fixed text.
void glyphTitle(TextBuffer& out, const GlyphAtSize& glyph) {
    if (!glyph.name.isAbsent()) out.escaped(glyph.name.view()).text(separator);
    out.text("glyph ").number(glyph.index).text(separator).number(glyph.ppem).text(" ppem");
}

void glyphSubtitle(TextBuffer& out, const GlyphAtSize& glyph) {
    out.text("advance ").fixed(glyph.hintedAdvance, 64, 2).text(" px (unhinted ").fixed(glyph.unhintedAdvance(), 64, 2);
    out.text(")");
    if (!glyph.warnings.empty()) {
        out.text(separator).number(std::int64_t(glyph.warnings.size()));
        out.text(glyph.warnings.size() == 1 ? " warning" : " warnings");
    }
}

// Characters needed to print the number, a minus sign included: -42 starts at 2 and one division
// makes it 3. The value is negated as unsigned, so that the most negative number does not
// overflow.
int digitCount(std::int64_t n) {
    int digits = n < 0 ? 2 : 1;
    for (std::uint64_t m = n < 0 ? 0 - std::uint64_t(n) : std::uint64_t(n); m >= 10; m /= 10) ++digits;
    return digits;
}

// Wide enough for the title and the grid, by a generous estimate of the
// text's width, so that titles never run into the next picture of a sheet.
int cellWidth(const GlyphAtSize& glyph, const Frame& frame);
int cellHeight(const GlyphAtSize& glyph, const Frame& frame);

int cellWidthOf(const GlyphAtSize& glyph, const Frame& frame) {
    const int title = int(glyph.name.length()) + 3 + 6 + digitCount(glyph.index) + 3 + digitCount(glyph.ppem) + 5;
    const int subtitle = 8 + digitCount(glyph.hintedAdvance / 64) + 3 + 17 + digitCount(glyph.unhintedAdvance() / 64) +
                         4 + (glyph.warnings.empty() ? 0 : 15);
    return std::max({frame.gridWidth(), title * 11, subtitle * 8});
}

// The grid covers the outline before and after hinting, the origin, both
// advances and the font's ascender and descender, with a pixel to spare
// around; a point a program threw far away does not stretch it beyond a
// few em.
Frame frameOf(const GlyphAtSize& glyph) {
    std::int64_t minX = 0, maxX = 0, minY = glyph.descender, maxY = glyph.ascender;
    auto include = [&](std::int64_t x, std::int64_t y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    };
    for (const PreviewPoint& p : glyph.points) {
        include(std::int64_t(p.hinted.x) - glyph.hintedOriginX(), p.hinted.y);
        include(std::int64_t(p.unhinted.x) - glyph.unhintedOriginX(), p.unhinted.y);
    }
    include(glyph.hintedAdvance, 0);
    include(glyph.unhintedAdvance(), 0);
    const std::int32_t reach = 2 * std::int32_t(glyph.ppem) + 8;
    // The lines the programs aligned to, those within that reach.
    const std::int64_t lowest = -std::int64_t(reach) * 64, highest = (std::int64_t(glyph.ppem) + reach) * 64;
    for (const HeightLine& line : glyph.heightLines) {
        const std::int64_t at = line.vertical ? line.at - glyph.hintedOriginX() : line.at;
        if (at < lowest || at > highest) continue;
        if (line.vertical) include(at, 0);
        else include(0, at);
    }
    Frame frame;
    frame.left = std::max(floorDiv64(minX) - 1, -reach);
    const std::int32_t right = std::min(ceilDiv64(maxX) + 1, std::int32_t(glyph.ppem) + reach);
    frame.bottom = std::max(floorDiv64(minY) - 1, -reach);
    const std::int32_t top = std::min(ceilDiv64(maxY) + 1, std::int32_t(glyph.ppem) + reach);
    frame.columns = std::max(right - frame.left, 1);
    frame.rows = std::max(top - frame.bottom, 1);
    return frame;
}

// The lines the glyph's programs aligned to, each once, that fall inside
// the grid: where they are drawn (in grid units) and their labels, a
// horizontal line's to the right of the grid at its height, a vertical
// line's below the grid under it, moved apart where they would overlap.
}  // namespace

struct SvgWriter::PlacedHeight {
    const HeightLine* line;
    double at;  // the line's y (horizontal) or x (vertical) in grid units
    std::string text;
    LabelBox box;
};

namespace {

using PlacedHeight = SvgWriter::PlacedHeight;

constexpr double heightLabelHeight = 13;
constexpr double heightCharacterWidth = 7;
constexpr int heightLabelGap = 6;

std::string heightText(const GlyphAtSize& glyph, const HeightLine& line) {
    std::string text = "cvt " + std::to_string(line.controlValue);
    for (const ControlValueRow& row : glyph.controlValues)
        if (row.index == line.controlValue && !row.name.empty()) text += " " + row.name;
    if (line.fromPoint) text += " from " + std::to_string(*line.fromPoint);
    return text;
}

std::vector<PlacedHeight> placedHeights(const GlyphAtSize& glyph, const Frame& frame) {
    std::vector<PlacedHeight> placed;
    const double pixel = SvgWriter::pixelUnits;
    for (const HeightLine& line : glyph.heightLines) {
        const double at = line.vertical ? (double(line.at - glyph.hintedOriginX()) / 64 - frame.left) * pixel
                                        : (frame.top() - double(line.at) / 64) * pixel;
        const double end = line.vertical ? frame.gridWidth() : frame.gridHeight();
        if (at < 0 || at > end) continue;
        bool again = false;
        for (const PlacedHeight& p : placed)
            again = again || (p.line->vertical == line.vertical && p.at == at && p.line->controlValue == line.controlValue &&
                              p.line->relative == line.relative);
        if (again) continue;
        std::string text = heightText(glyph, line);
        const double width = double(text.size()) * heightCharacterWidth;
        LabelBox box;
        if (line.vertical) box = {at - width / 2, frame.gridHeight() + 4.0, at + width / 2, frame.gridHeight() + 4 + heightLabelHeight};
        else box = {frame.gridWidth() + double(heightLabelGap), at - heightLabelHeight / 2, frame.gridWidth() + heightLabelGap + width,
                    at + heightLabelHeight / 2};
        placed.push_back({&line, at, std::move(text), box});
    }
    // Horizontal ones from the top down, each below the one above it;
    // vertical ones left to right, each in the first row where it fits.
    std::vector<PlacedHeight*> across, down;
    for (PlacedHeight& p : placed) (p.line->vertical ? down : across).push_back(&p);
    std::stable_sort(across.begin(), across.end(), [](const PlacedHeight* a, const PlacedHeight* b) { return a->at < b->at; });
    for (std::size_t i = 1; i < across.size(); ++i) {
        const double lowest = across[i - 1]->box.bottom + 1;
        if (across[i]->box.top < lowest) {
            across[i]->box.bottom += lowest - across[i]->box.top;
            across[i]->box.top = lowest;
        }
    }
    std::stable_sort(down.begin(), down.end(), [](const PlacedHeight* a, const PlacedHeight* b) { return a->at < b->at; });
    std::vector<double> rowEnds;
    for (PlacedHeight* p : down) {
        std::size_t row = 0;
        while (row < rowEnds.size() && rowEnds[row] + 4 > p->box.left) ++row;
        if (row == rowEnds.size()) rowEnds.push_back(0);
        rowEnds[row] = p->box.right;
        p->box.top += double(row) * (heightLabelHeight + 2);
        p->box.bottom += double(row) * (heightLabelHeight + 2);
    }
    return placed;
}

// What the labels of the lines and the table of control values add to the
// grid: on the right, and below.
struct Additions {
    int right = 0;
    int below = 0;
    int tableTop = 0;  // from the grid's top
};

constexpr int tableRowHeight = 16;
constexpr int tableIndexWidth = 48;
constexpr int tableNumberWidth = 64;

int tableNameWidth(const GlyphAtSize& glyph) {
    std::size_t longest = 4;
    for (const ControlValueRow& row : glyph.controlValues) longest = std::max(longest, row.name.size());
    return int(longest) * 7 + 16;
}

int tableWidth(const GlyphAtSize& glyph) { return tableIndexWidth + tableNameWidth(glyph) + 2 * tableNumberWidth; }

Additions additionsOf(const GlyphAtSize& glyph, const Frame& frame, const std::vector<PlacedHeight>& heights) {
    Additions a;
    double right = 0, bottom = frame.gridHeight();
    for (const PlacedHeight& p : heights) {
        right = std::max(right, p.box.right - frame.gridWidth());
        bottom = std::max(bottom, p.box.bottom);
    }
    a.right = int(std::ceil(right));
    // Below the point labels that may reach past the grid.
    a.tableTop = int(std::ceil(bottom)) + 24;
    a.below = int(std::ceil(bottom)) - frame.gridHeight();
    if (!glyph.controlValues.empty()) a.below = a.tableTop - frame.gridHeight() + tableRowHeight * int(glyph.controlValues.size() + 2);
    return a;
}

// Grid coordinates of a position given in half 26.6 units (so that the
// implied midpoints stay exact), as sixteenths of an SVG unit.
struct Mapper {
    // Held by reference, so the frame must outlive the mapper.
    const Frame& frame;
    std::int64_t originX2;  // the origin, doubled

    // A pixel is 128 half units, and 128 times pixelUnits / 8 is 16 times pixelUnits, one pixel in
    // sixteenths. With left -2 and the origin at 0, x = 32 comes in as 64, and (64 + 256) / 128
    // puts it 2.5 pixels from the grid's left edge.
    std::int64_t x(std::int64_t x2) const { return (x2 - originX2 - std::int64_t(frame.left) * 128) * (pixelUnitsOver8); }
    // Flips the axis: the frame's top edge maps to 0 and lower positions to larger values.
    std::int64_t y(std::int64_t y2) const { return (std::int64_t(frame.top()) * 128 - y2) * (pixelUnitsOver8); }
    double unitsX(std::int64_t x2) const { return double(x(x2)) / 16; }
    double unitsY(std::int64_t y2) const { return double(y(y2)) / 16; }

    // An integer division, so pixelUnits has to be a multiple of 8; a remainder would be dropped
    // and the outlines would shrink against the grid lines, which use pixelUnits itself.
    static constexpr std::int64_t pixelUnitsOver8 = SvgWriter::pixelUnits / 8;
};

// A position in half 26.6 units. Real points have even values here, so halving the sum of two
// leaves nothing over: 3 and 4 are held as 6 and 8, and their midpoint 7 stands for 3.5.
struct Doubled {
    std::int64_t x, y;
};

// One contour as SVG path data: lines and quadratic pieces, the implied
// on-curve points halfway between off-curve ones.
template <class PositionOf>
void contourPath(TextBuffer& out, const Mapper& map, std::size_t first, std::size_t last, PositionOf position,
                 const GlyphAtSize& glyph) {
    // The accessors below take k modulo the count, so a walk may start anywhere and run past the
    // contour's end. The caller must ensure that first <= last and that last is a valid point.
    const std::size_t count = last - first + 1;
    auto at = [&](std::size_t k) { return position(glyph.points[first + k % count]); };
    auto on = [&](std::size_t k) { return glyph.points[first + k % count].onCurve; };
    auto point = [&](char command, Doubled p) {
        out.character(command).sixteenths(map.x(p.x)).character(' ').sixteenths(map.y(p.y));
    };
    auto mid = [](Doubled a, Doubled b) { return Doubled{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    // Path data has to begin at a point on the curve, but a TrueType contour may begin with an
    // off-curve one, so the walk starts at the first on-curve point.
    std::size_t start = 0;
    while (start < count && !on(start)) ++start;
    // True while an off-curve point waits in control for the end of its piece, which is known only
    // once the next point has been seen.
    bool pending = false;
    Doubled control{};
    if (start == count) {
        // No point on the curve: every piece runs between implied points.
        const Doubled startPoint = mid(at(count - 1), at(0));
        // For off-curve points A, B, C the path starts between C and A, then runs through A to the
        // middle of A and B, through B to the middle of B and C, and through C back to the start.
        point('M', startPoint);
        for (std::size_t k = 0; k < count; ++k) {
            const Doubled p = at(k);
            if (pending) {
                point('Q', control);
                // The blank in place of a command letter makes this pair the end point of the Q
                // just written.
                point(' ', mid(control, p));
            }
            control = p;
            pending = true;
        }
        // The last off-curve point is still pending here, since the loop writes a piece only when
        // the following point arrives.
        point('Q', control);
        point(' ', startPoint);
        out.character('Z');
        return;
    }
    point('M', at(start));
    // The last step comes back to the starting point.
    for (std::size_t k = 1; k <= count; ++k) {
        const Doubled p = at(start + k);
        // An on-curve point ends whatever is open: a curve if a control point is waiting, a line
        // otherwise. At k == count this is the starting point again, so no control point is left
        // pending after the loop.
        if (on(start + k)) {
            if (pending) {
                point('Q', control);
                point(' ', p);
            } else {
                point('L', p);
            }
            pending = false;
            continue;
        }
        // Two off-curve points in a row: the curve ends halfway between them, and the newer one
        // becomes the control point of the next piece.
        if (pending) {
            point('Q', control);
            point(' ', mid(control, p));
        }
        control = p;
        pending = true;
    }
    out.character('Z');
}

// Writes all contours into one path element, with position choosing the hinted or unhinted
// coordinates. The first contour end that does not increase or lies beyond the points stops the
// walk, and the contours before it are kept.
template <class PositionOf>
void outlinePath(TextBuffer& out, const char* cssClass, const Mapper& map, const GlyphAtSize& glyph,
                 PositionOf position) {
    if (glyph.contourEnds.empty()) return;
    out.text("<path class=\"").text(cssClass).text("\" d=\"");
    std::size_t first = 0;
    for (std::uint16_t end : glyph.contourEnds) {
        if (end < first || end >= glyph.points.size()) break;
        contourPath(out, map, first, end, position, glyph);
        first = std::size_t(end) + 1;
    }
    out.text("\"/>\n");
}

// The direction away from the ink at a point: TrueType contours keep the
// ink on their right, so the left of the way through the point, in SVG's
// downward y.
void outwards(const GlyphAtSize& glyph, std::size_t first, std::size_t last, std::size_t i, double& dx, double& dy) {
    // The neighbours wrap round within the contour, and the chord between them serves as the
    // direction of travel through the point.
    const std::size_t previous = i == first ? last : i - 1;
    const std::size_t next = i == last ? first : i + 1;
    // Converted to double before subtracting, so that far-apart coordinates cannot overflow.
    double tx = double(glyph.points[next].hinted.x) - glyph.points[previous].hinted.x;
    double ty = double(glyph.points[next].hinted.y) - glyph.points[previous].hinted.y;
    const double length = std::sqrt(tx * tx + ty * ty);
    // A contour of one point, or neighbours on the same spot, has no direction; the label then
    // goes straight up.
    if (length == 0) {
        dx = 0;
        dy = -1;
        return;
    }
    tx /= length;
    ty /= length;
    // Left of (tx, ty) is (-ty, tx) with y upwards, and flipping y gives (-ty, -tx). Going up the
    // left side of a stem, (0, 1) becomes (-1, 0), which points left and away from the ink.
    dx = -ty;
    dy = -tx;
}

// What labels must keep clear of, as a mask of small squares over the
// grid and a margin around it: a box counts as taken when it touches a
// taken square, which errs on the side of a label further out. A square is
// taken when it holds the current stamp, so that a new picture starts with
// a free mask without clearing it.
class LabelSpace {
public:
    static constexpr int square = 8;
    // Squares added on each side of the grid: two glyph pixels' worth, so that labels around edge
    // points can still be told apart.
    static constexpr int marginSquares = 2 * SvgWriter::pixelUnits / square;

    // The mask and the stamp belong to the caller and must be kept together from picture to
    // picture. The mask only grows, and the row length changes with the frame; old entries carry
    // older stamps and so count as free wherever they end up.
    LabelSpace(std::vector<std::uint32_t>& mask, std::uint32_t& stamp, const Frame& frame)
        : mask_(mask), columns_(frame.gridWidth() / square + 2 * marginSquares),
          rows_(frame.gridHeight() / square + 2 * marginSquares) {
        const std::size_t size = std::size_t(columns_) * std::size_t(rows_);
        if (mask_.size() < size) mask_.resize(size, 0);
        // After the counter wraps, old entries could equal a new stamp, so this is the one time
        // the mask is cleared. Zero is never a current stamp, which keeps squares added by resize
        // free too.
        if (++stamp == 0) {
            std::fill(mask_.begin(), mask_.end(), 0);
            stamp = 1;
        }
        stamp_ = stamp;
    }

    // The square ranges include both ends and are already clamped to the mask, so no index check
    // is needed here or in add.
    bool isFree(const LabelBox& box) const {
        int c0, c1, r0, r1;
        squares(box, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r) {
            const std::uint32_t* row = mask_.data() + std::size_t(r) * std::size_t(columns_);
            for (int c = c0; c <= c1; ++c)
                if (row[c] == stamp_) return false;
        }
        return true;
    }

    // No free place was found anywhere.
    bool full() const { return full_; }

    // A free box of the size whose centre lies on a square's corner, the
    // nearest to (x, y) by rings of squares around it; none when the whole
    // space is taken, which it then remembers. So does a picture whose
    // searches have looked at more places than a picture of text sizes
    // ever needs (thousands of points on one spot), so that drawing it
    // stays quick.
    std::optional<LabelBox> nearestFree(double x, double y, double halfWidth, double halfHeight) {
        const int cx = int(std::lround(x / square)), cy = int(std::lround(y / square));
        const int reach = std::max(columns_, rows_) + 1;
        for (int ring = 0; ring <= reach; ++ring) {
            std::optional<LabelBox> best;
            double bestDistance = 0;
            auto consider = [&](int i, int j) {
                ++searched_;
                const double px = double(i) * square, py = double(j) * square;
                if (px < -marginSquares * square || py < -marginSquares * square ||
                    px > (columns_ - marginSquares) * square || py > (rows_ - marginSquares) * square)
                    return;
                const LabelBox box{px - halfWidth, py - halfHeight, px + halfWidth, py + halfHeight};
                const double distance = (px - x) * (px - x) + (py - y) * (py - y);
                if ((!best || distance < bestDistance) && isFree(box)) {
                    best = box;
                    bestDistance = distance;
                }
            };
            for (int k = -ring; k <= ring; ++k) {
                consider(cx + k, cy - ring);
                if (ring) consider(cx + k, cy + ring);
            }
            for (int k = -ring + 1; k <= ring - 1; ++k) {
                consider(cx - ring, cy + k);
                consider(cx + ring, cy + k);
            }
            if (best) return best;
            if (searched_ > searchBudget) break;
        }
        full_ = true;
        return std::nullopt;
    }

    void add(const LabelBox& box) {
        int c0, c1, r0, r1;
        squares(box, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            std::fill_n(mask_.data() + std::size_t(r) * std::size_t(columns_) + std::size_t(c0), c1 - c0 + 1, stamp_);
    }

private:
    void squares(const LabelBox& box, int& c0, int& c1, int& r0, int& r1) const {
        c0 = clamp(box.left, columns_);
        c1 = clamp(box.right, columns_);
        r0 = clamp(box.top, rows_);
        r1 = clamp(box.bottom, rows_);
    }
    // Positions beyond the mask fall on its border squares, so labels far outside compete for
    // those instead of writing out of bounds. A position of 20 gives 2.5 plus the margin and lands
    // two squares past it; negative results have returned by then, so the cast rounds down.
    static int clamp(double at, int count) {
        const double i = at / square + marginSquares;
        if (i <= 0) return 0;
        return i >= count - 1 ? count - 1 : int(i);
    }

    std::vector<std::uint32_t>& mask_;
    int columns_;
    int rows_;
    std::uint32_t stamp_ = 0;
    bool full_ = false;
    static constexpr std::uint64_t searchBudget = 20000000;
    std::uint64_t searched_ = 0;
};

// A label placed: its box, and whether it sits far enough from its point
// to need a line back to it.
struct PlacedLabel {
    LabelBox box;
    bool leader = false;
};

// The first place around the point where the label covers no label or
// point placed so far: close by, turning away from the preferred direction
// in sixteenths of a turn and moving further out ring by ring; past the
// rings, the free place on the whole space nearest the point, searched in
// growing squares. Only a space with no room left anywhere gives a label
// over another (straight out), and then it says so in full, so that the
// labels after it go there at once.
PlacedLabel placeLabel(double x, double y, double dx, double dy, std::size_t number, LabelSpace& space) {
    const double halfWidth = digitCount(std::int64_t(number)) * labelDigitWidth / 2 + 1;
    const double halfHeight = labelHeight / 2;
    auto boxAt = [&](double cx, double cy) { return LabelBox{cx - halfWidth, cy - halfHeight, cx + halfWidth, cy + halfHeight}; };
    static const double rings[] = {8, 18, 30, 44, 60, 80};
    static const int turns[] = {0, 2, -2, 4, -4, 1, -1, 3, -3, 6, -6, 5, -5, 7, -7, 8};
    constexpr double pi = 3.14159265358979323846;
    if (!space.full()) {
        for (std::size_t r = 0; r < std::size(rings); ++r)
            for (int turn : turns) {
                const double angle = turn * pi / 8, c = std::cos(angle), si = std::sin(angle);
                const double ux = dx * c - dy * si, uy = dx * si + dy * c;
                const double reach = rings[r] + halfWidth * std::abs(ux) + halfHeight * std::abs(uy);
                const LabelBox box = boxAt(x + ux * reach, y + uy * reach);
                if (space.isFree(box)) {
                    space.add(box);
                    return {box, r > 0};
                }
            }
        if (std::optional<LabelBox> box = space.nearestFree(x, y, halfWidth, halfHeight)) {
            space.add(*box);
            return {*box, true};
        }
    }
    const double reach = 8 + halfWidth * std::abs(dx) + halfHeight * std::abs(dy);
    return {boxAt(x + dx * reach, y + dy * reach), false};
}

// From the point to the nearest place on the label's box.
void leader(TextBuffer& out, double x, double y, const LabelBox& box) {
    const double toX = std::clamp(x, box.left, box.right), toY = std::clamp(y, box.top, box.bottom);
    out.text("<path d=\"M").sixteenths(std::llround(x * 16)).character(' ').sixteenths(std::llround(y * 16));
    out.character('L').sixteenths(std::llround(toX * 16)).character(' ').sixteenths(std::llround(toY * 16));
    out.text("\"/>\n");
}

// Labels sit on whole units: a fraction of a unit shows nowhere.
void label(TextBuffer& out, const LabelBox& box, std::size_t number) {
    // The middle of the box is given because the .label class anchors text at its middle; y is the
    // text's baseline, two units above the bottom of the box.
    out.text("<text x=\"").number(std::llround((box.left + box.right) / 2)).text("\" y=\"");
    out.number(std::llround(box.bottom - 2)).text("\">").number(std::int64_t(number)).text("</text>\n");
}

struct LegendItem {
    const char* sample;  // markup centred on (0, 0)
    const char* text;
};

const LegendItem legendItems[] = {
    {"<circle class=\"on\" r=\"4.5\"/>", "on curve"},
    {"<circle class=\"off\" r=\"4.5\"/>", "off curve"},
    {"<circle class=\"ring tx\" r=\"8\"/>", "touched in x"},
    {"<circle class=\"ring ty\" r=\"8\"/>", "touched in y"},
    {"<circle class=\"ring txy\" r=\"8\"/>", "touched in x and y"},
    {"<rect class=\"ignored\" x=\"-9\" y=\"-9\" width=\"18\" height=\"18\"/>", "move ignored (version 40)"},
    {"<circle class=\"was\" r=\"2.5\"/>", "before hinting"},
    {"<path class=\"hinted\" d=\"M-10 0H10\"/>", "hinted outline"},
    {"<path class=\"unhinted\" d=\"M-10 0H10\"/>", "unhinted outline"},
    {"<rect class=\"lit\" x=\"-8\" y=\"-8\" width=\"16\" height=\"16\"/>", "lit pixel"},
    {"<path class=\"axis\" d=\"M-10 0H10\"/>", "baseline, origin"},
    {"<path class=\"advance\" d=\"M-10 0H10\"/>", "advance"},
    {"<path class=\"phantom\" d=\"M0 -6L6 0L0 6L-6 0Z\"/>", "phantom point"},
    {"<path class=\"height\" d=\"M-10 0H10\"/>", "control value (MIAP)"},
    {"<path class=\"height relative\" d=\"M-10 0H10\"/>", "control value from a point (MIRP)"},
};

int legendItemWidth(const LegendItem& item) {
    // An estimate of 7 units per character plus room for the sample and a gap: "on curve" takes 30
    // + 56 + 16 = 102.
    return 30 + int(std::char_traits<char>::length(item.text)) * 7 + 16;
}

// Lays the items out in rows no wider than the width; returns the height.
int legendHeight(int width) {
    // Must break rows exactly as writeLegend does, as the document's height is fixed from this
    // result before the legend is written.
    int rows = 1, x = 0;
    for (const LegendItem& item : legendItems) {
        const int w = legendItemWidth(item);
        // An item too wide for any row still gets one, since a row is broken only when it holds
        // something. At a width of 560 the first four items take 471, and the fifth, 172 wide,
        // starts the second row.
        if (x > 0 && x + w > width) {
            ++rows;
            x = 0;
        }
        x += w;
    }
    return rows * legendRowHeight;
}

void writeLegend(TextBuffer& out, int left, int top, int width) {
    out.text("<g class=\"legend\" transform=\"translate(").number(left).character(' ').number(top).text(")\">\n");
    // y is the middle of the row, because the samples are drawn around their own centre.
    int x = 0, y = legendRowHeight / 2;
    for (const LegendItem& item : legendItems) {
        const int w = legendItemWidth(item);
        if (x > 0 && x + w > width) {
            x = 0;
            y += legendRowHeight;
        }
        out.text("<g transform=\"translate(").number(x + 12).character(' ').number(y).text(")\">").text(item.sample);
        out.text("<text x=\"20\" y=\"4.5\">").text(item.text).text("</text></g>\n");
        x += w;
    }
    out.text("</g>\n");
}

int cellWidth(const GlyphAtSize& glyph, const Frame& frame) {
    const Additions a = additionsOf(glyph, frame, placedHeights(glyph, frame));
    return std::max({cellWidthOf(glyph, frame), frame.gridWidth() + a.right, glyph.controlValues.empty() ? 0 : tableWidth(glyph)});
}

int cellHeight(const GlyphAtSize& glyph, const Frame& frame) {
    return titleHeight + frame.gridHeight() + additionsOf(glyph, frame, placedHeights(glyph, frame)).below;
}

}  // namespace

SvgWriter::SvgWriter() = default;
SvgWriter::~SvgWriter() = default;

void SvgWriter::renderGlyph(const GlyphAtSize& glyph, bool hinted, std::int32_t penX) {
    points_.clear();
    const std::int32_t shift = penX - (hinted ? glyph.hintedOriginX() : glyph.unhintedOriginX());
    for (const PreviewPoint& p : glyph.points) {
        const Position& at = hinted ? p.hinted : p.unhinted;
        points_.push_back({at.x + shift, at.y, p.onCurve});
    }
    ScanConversion scan = hinted ? glyph.scan : ScanConversion{};
    scan.highPrecision = glyph.ppem < 24;
    renderer_.render(points_, glyph.contourEnds, scan, glyph.render, bitmap_);
}

namespace {

// Runs of equal pixels along each row of the bitmap, clipped to the
// columns first to end - 1 and the rows from bottom below top (pixels from
// the origin, y up); what is not covered at all is left out. The colour
// is the pixel's on white: black where mono pixels are lit, a grey of the
// coverage, or each subpixel's own coverage taken from its channel.
template <typename Visit>
void eachCoveredRun(const GlyphBitmap& bitmap, std::int32_t first, std::int32_t end, std::int32_t bottom,
                    std::int32_t top, Visit visit) {
    const unsigned channels = bitmap.channels();
    auto colourOf = [&](std::uint32_t c, std::uint32_t r, std::uint8_t (&colour)[3]) {
        bool covered = false;
        for (unsigned k = 0; k < 3; ++k) {
            std::uint8_t v = bitmap.value(c, r, channels == 3 ? k : 0);
            if (bitmap.mode == RenderMode::Mono && v) v = 255;
            colour[k] = std::uint8_t(255 - v);
            covered = covered || v != 0;
        }
        return covered;
    };
    for (std::uint32_t r = 0; r < bitmap.rows; ++r) {
        const std::int32_t row = bitmap.top - 1 - std::int32_t(r);
        if (row < bottom || row >= top) continue;
        for (std::uint32_t c = 0; c < bitmap.width;) {
            const std::int32_t column = bitmap.left + std::int32_t(c);
            std::uint8_t colour[3];
            if (column < first || column >= end || !colourOf(c, r, colour)) {
                ++c;
                continue;
            }
            std::uint32_t next = c + 1;
            std::uint8_t same[3];
            while (next < bitmap.width && bitmap.left + std::int32_t(next) < end && colourOf(next, r, same) &&
                   std::equal(same, same + 3, colour))
                ++next;
            visit(column, row, std::int32_t(next - c), colour);
            c = next;
        }
    }
}

void colourText(TextBuffer& out, const std::uint8_t (&colour)[3]) {
    static const char hex[] = "0123456789abcdef";
    out.character('#');
    for (std::uint8_t v : colour) out.character(hex[v >> 4]).character(hex[v & 15]);
}

}  // namespace

void SvgWriter::writePixels(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame) {
    renderGlyph(glyph, true, 0);
    // Mono pixels in the picture's tint; the coverage of the other
    // renderings in its colours on white, lightened.
    eachCoveredRun(bitmap_, frame.left, frame.left + frame.columns, frame.bottom, frame.top(),
                   [&](std::int32_t column, std::int32_t row, std::int32_t width, const std::uint8_t (&colour)[3]) {
                       out.text("<rect class=\"lit\" x=\"").number(std::int64_t(column - frame.left) * pixelUnits);
                       out.text("\" y=\"").number(std::int64_t(frame.top() - 1 - row) * pixelUnits);
                       out.text("\" width=\"").number(std::int64_t(width) * pixelUnits).text("\" height=\"");
                       out.number(pixelUnits);
                       if (glyph.render != RenderMode::Mono) {
                           // Lighter than on screen, so that the outlines
                           // and points drawn over it stay clear.
                           std::uint8_t light[3];
                           for (int k = 0; k < 3; ++k) light[k] = std::uint8_t(255 - (255 - colour[k]) * 5 / 8);
                           out.text("\" fill=\"");
                           colourText(out, light);
                       }
                       out.text("\"/>\n");
                   });
}

namespace {

void writeHeightLines(TextBuffer& out, const std::vector<PlacedHeight>& heights, const Frame& frame) {
    if (heights.empty()) return;
    out.text("<g class=\"heights\">\n");
    for (const PlacedHeight& p : heights) {
        out.text("<path class=\"height").text(p.line->relative ? " relative" : "").text("\" data-cvt=\"");
        out.number(p.line->controlValue).text("\" d=\"M");
        const std::int64_t at16 = std::llround(p.at * 16);
        if (p.line->vertical) out.sixteenths(at16).text(" 0v").number(frame.gridHeight());
        else out.text("0 ").sixteenths(at16).character('h').number(frame.gridWidth());
        out.text("\"/>\n");
    }
    out.text("</g>\n");
}

void writeHeightLabels(TextBuffer& out, const std::vector<PlacedHeight>& heights) {
    if (heights.empty()) return;
    out.text("<g class=\"height-labels\">\n");
    for (const PlacedHeight& p : heights) {
        out.text("<text class=\"hlabel").text(p.line->relative ? " relative" : "").text("\" x=\"");
        out.number(std::llround(p.box.left)).text("\" y=\"").number(std::llround(p.box.bottom - 3)).text("\">");
        out.escaped(p.text).text("</text>\n");
    }
    out.text("</g>\n");
}

// The values the lines came from, as the control value program left them
// at the size: index, name, 26.6 and pixels.
void writeControlValueTable(TextBuffer& out, const GlyphAtSize& glyph, int top) {
    if (glyph.controlValues.empty()) return;
    const int name = tableIndexWidth, units = name + tableNameWidth(glyph) + tableNumberWidth - 8;
    const int pixels = units + tableNumberWidth;
    out.text("<g class=\"cvt-table\" transform=\"translate(0 ").number(top).text(")\">\n");
    out.text("<text class=\"cvthead\" y=\"12\">control values after prep at ").number(glyph.ppem);
    out.text(" ppem</text>\n<text class=\"cvthead\" y=\"").number(12 + tableRowHeight);
    out.text("\"><tspan x=\"0\">cvt</tspan><tspan x=\"").number(name).text("\">name</tspan><tspan class=\"num\" x=\"");
    out.number(units).text("\">26.6</tspan><tspan class=\"num\" x=\"").number(pixels).text("\">px</tspan></text>\n");
    int y = 12 + 2 * tableRowHeight;
    for (const ControlValueRow& row : glyph.controlValues) {
        out.text("<text class=\"cvt\" data-index=\"").number(row.index).text("\" y=\"").number(y).text("\">");
        out.text("<tspan x=\"0\">").number(row.index).text("</tspan><tspan x=\"").number(name).text("\">");
        out.escaped(row.name).text("</tspan><tspan class=\"num\" x=\"").number(units).text("\">").number(row.value);
        out.text("</tspan><tspan class=\"num\" x=\"").number(pixels).text("\">").fixed(row.value, 64, 2);
        out.text("</tspan></text>\n");
        y += tableRowHeight;
    }
    out.text("</g>\n");
}

}  // namespace

void SvgWriter::writePoints(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame,
                            const std::vector<PlacedHeight>& heights) {
    const Mapper hinted{frame, 2 * std::int64_t(glyph.hintedOriginX())};
    const Mapper unhinted{frame, 2 * std::int64_t(glyph.unhintedOriginX())};
    auto hintedX = [&](const PreviewPoint& p) { return hinted.x(2 * std::int64_t(p.hinted.x)); };
    auto hintedY = [&](const PreviewPoint& p) { return hinted.y(2 * std::int64_t(p.hinted.y)); };
    // Elements of a kind share a group that carries their class.
    auto group = [&](const char* cssClass, const char* radius, auto chosen, auto x, auto y) {
        bool open = false;
        for (const PreviewPoint& p : glyph.points) {
            if (!chosen(p)) continue;
            if (!open) out.text("<g class=\"").text(cssClass).text("\">\n");
            open = true;
            out.text("<circle cx=\"").sixteenths(x(p)).text("\" cy=\"").sixteenths(y(p)).text("\" r=\"").text(radius);
            out.text("\"/>\n");
        }
        if (open) out.text("</g>\n");
    };
    // Where a point moved, a grey dot keeps its place before hinting.
    group(
        "was", "2.5",
        [&](const PreviewPoint& p) {
            return p.hinted.x - glyph.hintedOriginX() != p.unhinted.x - glyph.unhintedOriginX() ||
                   p.hinted.y != p.unhinted.y;
        },
        [&](const PreviewPoint& p) { return unhinted.x(2 * std::int64_t(p.unhinted.x)); },
        [&](const PreviewPoint& p) { return unhinted.y(2 * std::int64_t(p.unhinted.y)); });
    group("ring tx", "8", [](const PreviewPoint& p) { return p.touchedX && !p.touchedY; }, hintedX, hintedY);
    group("ring ty", "8", [](const PreviewPoint& p) { return !p.touchedX && p.touchedY; }, hintedX, hintedY);
    group("ring txy", "8", [](const PreviewPoint& p) { return p.touchedX && p.touchedY; }, hintedX, hintedY);
    // Version 40's backward compatibility left a move of these points out.
    {
        bool open = false;
        for (const PreviewPoint& p : glyph.points) {
            if (!p.ignoredX && !p.ignoredY) continue;
            if (!open) out.text("<g class=\"ignored\">\n");
            open = true;
            out.text("<rect x=\"").sixteenths(hintedX(p) - 9 * 16).text("\" y=\"").sixteenths(hintedY(p) - 9 * 16);
            out.text("\" width=\"18\" height=\"18\"/>\n");
        }
        if (open) out.text("</g>\n");
    }
    group("on", "4.5", [](const PreviewPoint& p) { return p.onCurve; }, hintedX, hintedY);
    group("off", "4.5", [](const PreviewPoint& p) { return !p.onCurve; }, hintedX, hintedY);

    LabelSpace space(taken_, stamp_, frame);
    for (const PreviewPoint& p : glyph.points) {
        const double x = double(hintedX(p)) / 16, y = double(hintedY(p)) / 16;
        space.add({x - 5, y - 5, x + 5, y + 5});
    }
    // The labels of the lines keep their places; the table below the grid
    // is no place for a point's.
    for (const PlacedHeight& p : heights) space.add(p.box);
    if (!glyph.controlValues.empty()) {
        const double top = additionsOf(glyph, frame, heights).tableTop;
        space.add({0, top, double(tableWidth(glyph)), top + tableRowHeight * double(glyph.controlValues.size() + 2)});
    }
    // The origin and advance phantom points sit on the baseline; the other
    // two only matter to programs that measure heights from them.
    out.text("<g class=\"phantom\">\n");
    for (unsigned i = 0; i < 2; ++i) {
        const PreviewPoint& p = glyph.phantoms[i];
        out.text("<path d=\"M").sixteenths(hintedX(p)).character(' ').sixteenths(hintedY(p) - 6 * 16);
        out.text("l6 6l-6 6l-6 -6Z\"/>\n");
    }
    out.text("</g>\n");
    struct Numbered {
        double x, y;
        PlacedLabel label;
        std::size_t number;
    };
    std::vector<Numbered> placed;
    for (unsigned i = 0; i < 2; ++i) {
        const PreviewPoint& p = glyph.phantoms[i];
        const std::size_t number = glyph.points.size() + i;
        const double x = double(hintedX(p)) / 16, y = double(hintedY(p)) / 16;
        placed.push_back({x, y, placeLabel(x, y, 0, 1, number, space), number});
    }
    std::size_t first = 0;
    for (std::uint16_t end : glyph.contourEnds) {
        if (end < first || end >= glyph.points.size()) break;
        for (std::size_t i = first; i <= end; ++i) {
            const PreviewPoint& p = glyph.points[i];
            double dx, dy;
            outwards(glyph, first, end, i, dx, dy);
            const double x = double(hintedX(p)) / 16, y = double(hintedY(p)) / 16;
            placed.push_back({x, y, placeLabel(x, y, dx, dy, i, space), i});
        }
        first = std::size_t(end) + 1;
    }
    // A label that had to go further out than the first ring gets a line
    // back to its point, under the labels.
    bool leaders = false;
    for (const Numbered& n : placed) {
        if (!n.label.leader) continue;
        if (!leaders) out.text("<g class=\"leader\">\n");
        leaders = true;
        leader(out, n.x, n.y, n.label.box);
    }
    if (leaders) out.text("</g>\n");
    writeHeightLabels(out, heights);
    out.text("<g class=\"label\">\n");
    for (const Numbered& n : placed) label(out, n.label.box, n.number);
    out.text("</g>\n");
}


void SvgWriter::writeCellOpening(TextBuffer& out, const GlyphAtSize& glyph) {
    out.text("<g class=\"glyph\" data-name=\"").escaped(glyph.name.view()).text("\" data-index=\"").number(glyph.index);
    out.text("\" data-ppem=\"").number(glyph.ppem).text("\" transform=\"translate(");
}

void SvgWriter::writeCellPlace(TextBuffer& out, int x, int y) {
    out.number(x).character(' ').number(y).text(")\">\n");
}

SvgWriter::CellSize SvgWriter::cellSize(const GlyphAtSize& glyph) {
    const Frame frame = frameOf(glyph);
    return {cellWidth(glyph, frame), cellHeight(glyph, frame)};
}

void SvgWriter::writeCellBody(TextBuffer& out, const GlyphAtSize& glyph) { writeCellBody(out, glyph, frameOf(glyph)); }

void SvgWriter::writeCell(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame, int x, int y) {
    writeCellOpening(out, glyph);
    writeCellPlace(out, x, y);
    writeCellBody(out, glyph, frame);
}

void SvgWriter::writeCellBody(TextBuffer& out, const GlyphAtSize& glyph, const Frame& frame) {
    out.text("<text class=\"title\" x=\"0\" y=\"20\">");
    glyphTitle(out, glyph);
    out.text("</text>\n<text class=\"subtitle\" x=\"0\" y=\"40\">");
    glyphSubtitle(out, glyph);
    out.text("</text>\n");
    const int width = frame.gridWidth(), height = frame.gridHeight();
    out.text("<g class=\"grid\" transform=\"translate(0 ").number(titleHeight).text(")\" data-left=\"").number(frame.left);
    out.text("\" data-bottom=\"").number(frame.bottom).text("\" data-columns=\"").number(frame.columns);
    out.text("\" data-rows=\"").number(frame.rows).text("\" data-pixel=\"").number(pixelUnits).text("\">\n");
    writePixels(out, glyph, frame);
    out.text("<path class=\"gridlines\" d=\"");
    for (std::int32_t c = 0; c <= frame.columns; ++c)
        out.character('M').number(std::int64_t(c) * pixelUnits).text(" 0v").number(height);
    for (std::int32_t r = 0; r <= frame.rows; ++r)
        out.text("M0 ").number(std::int64_t(r) * pixelUnits).character('h').number(width);
    out.text("\"/>\n");
    const std::int64_t originX = std::int64_t(-frame.left) * pixelUnits;
    const std::int64_t baselineY = std::int64_t(frame.top()) * pixelUnits;
    out.text("<path class=\"axis\" d=\"M0 ").number(baselineY).character('h').number(width).character('M');
    out.number(originX).text(" 0v").number(height).text("\"/>\n");
    const Mapper hinted{frame, 2 * std::int64_t(glyph.hintedOriginX())};
    out.text("<path class=\"advance\" d=\"M").sixteenths(hinted.x(2 * (std::int64_t(glyph.hintedOriginX()) + glyph.hintedAdvance)));
    out.text(" 0v").number(height).text("\"/>\n");
    const std::vector<PlacedHeight> heights = placedHeights(glyph, frame);
    writeHeightLines(out, heights, frame);
    const Mapper unhinted{frame, 2 * std::int64_t(glyph.unhintedOriginX())};
    outlinePath(out, "unhinted", unhinted, glyph,
                [](const PreviewPoint& p) { return Doubled{2 * std::int64_t(p.unhinted.x), 2 * std::int64_t(p.unhinted.y)}; });
    outlinePath(out, "hinted", hinted, glyph,
                [](const PreviewPoint& p) { return Doubled{2 * std::int64_t(p.hinted.x), 2 * std::int64_t(p.hinted.y)}; });
    writePoints(out, glyph, frame, heights);
    writeControlValueTable(out, glyph, additionsOf(glyph, frame, heights).tableTop);
    out.text("</g>\n</g>\n");
}

void SvgWriter::writeGlyph(TextBuffer& out, const GlyphAtSize& glyph) {
    const Frame frame = frameOf(glyph);
    const int contentWidth = std::max(cellWidth(glyph, frame), legendMinWidth);
    const int legend = legendHeight(contentWidth);
    const int width = contentWidth + 2 * margin;
    const int height = margin + cellHeight(glyph, frame) + 16 + legend + margin;
    openDocument(out, width, height);
    writeCell(out, glyph, frame, margin, margin);
    writeLegend(out, margin, margin + cellHeight(glyph, frame) + 16, contentWidth);
    closeDocument(out);
}

void SvgWriter::writeSheet(TextBuffer& out, std::span<const GlyphAtSize* const> runs) {
    // Rows by glyph, columns by size, both in order of first appearance.
    std::unordered_map<std::uint16_t, std::size_t> rowOf;
    std::unordered_map<unsigned, std::size_t> columnOf;
    for (const GlyphAtSize* run : runs) {
        rowOf.emplace(run->index, rowOf.size());
        columnOf.emplace(run->ppem, columnOf.size());
    }
    const std::size_t rowCount = rowOf.size(), columnCount = columnOf.size();
    std::vector<const GlyphAtSize*> cells(rowCount * columnCount, nullptr);
    std::vector<Frame> frames(cells.size());
    for (const GlyphAtSize* run : runs) {
        const std::size_t cell = rowOf[run->index] * columnCount + columnOf[run->ppem];
        cells[cell] = run;
        frames[cell] = frameOf(*run);
    }
    std::vector<int> columnWidths(columnCount, 0), rowHeights(rowCount, 0);
    for (std::size_t r = 0; r < rowCount; ++r)
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (!cells[r * columnCount + c]) continue;
            const Frame& frame = frames[r * columnCount + c];
            columnWidths[c] = std::max(columnWidths[c], cellWidth(*cells[r * columnCount + c], frame));
            rowHeights[r] = std::max(rowHeights[r], cellHeight(*cells[r * columnCount + c], frame));
        }
    int contentWidth = 0, contentHeight = 0;
    for (int w : columnWidths) contentWidth += w + cellGap;
    for (int h : rowHeights) contentHeight += h + cellGap;
    const SheetSize size = sheetSize(contentWidth, contentHeight);
    openSheet(out, size);
    struct Placed {
        std::size_t cell;
        int x, y;
    };
    std::vector<Placed> placed;
    int y = sheetMargin;
    for (std::size_t r = 0; r < rowCount; ++r) {
        int x = sheetMargin;
        for (std::size_t c = 0; c < columnCount; ++c) {
            if (cells[r * columnCount + c]) placed.push_back({r * columnCount + c, x, y});
            x += columnWidths[c] + cellGap;
        }
        y += rowHeights[r] + cellGap;
    }
    // The pictures of a sheet are independent, so they are drawn side by
    // side on several threads, each with a writer of its own, and joined in
    // order.
    std::vector<TextBuffer> pieces(placed.size());
    util::forEachInParallel(placed.size(), [&](std::size_t i) {
        thread_local SvgWriter writer;
        const Placed& p = placed[i];
        writer.writeCell(pieces[i], *cells[p.cell], frames[p.cell], p.x, p.y);
    });
    for (const TextBuffer& piece : pieces) out.text(piece.str());
    closeSheet(out, size);
}

SvgWriter::SheetSize SvgWriter::sheetSize(int columnsWidth, int rowsHeight) {
    return {std::max(columnsWidth - cellGap, legendMinWidth), std::max(rowsHeight - cellGap, 0)};
}

void SvgWriter::openSheet(TextBuffer& out, const SheetSize& size) {
    openDocument(out, size.width + 2 * margin, margin + size.height + 16 + legendHeight(size.width) + margin);
}

void SvgWriter::closeSheet(TextBuffer& out, const SheetSize& size) {
    writeLegend(out, margin, margin + size.height + 16, size.width);
    closeDocument(out);
}

void SvgWriter::textRuns(const GlyphAtSize& glyph, bool hinted, std::int32_t pen, std::vector<TextRun>& runs) {
    renderGlyph(glyph, hinted, pen);
    constexpr std::int32_t all = std::numeric_limits<std::int32_t>::max();
    eachCoveredRun(bitmap_, -all, all, -all, all,
                   [&](std::int32_t column, std::int32_t row, std::int32_t width, const std::uint8_t (&colour)[3]) {
                       TextRun run{column, row, width, {colour[0], colour[1], colour[2]}};
                       runs.push_back(run);
                   });
}

void SvgWriter::writeTextRuns(TextBuffer& out, std::span<const TextRun> runs, int x, int baseline) {
    for (const TextRun& run : runs) {
        out.text("<rect class=\"wpix\" x=\"").number(x + std::int64_t(run.column) * waterfallPixelUnits);
        out.text("\" y=\"").number(baseline - std::int64_t(run.row + 1) * waterfallPixelUnits);
        out.text("\" width=\"").number(std::int64_t(run.width) * waterfallPixelUnits);
        out.text("\" height=\"").number(waterfallPixelUnits);
        if (run.colour[0] || run.colour[1] || run.colour[2]) {
            out.text("\" fill=\"");
            colourText(out, run.colour);
        }
        out.text("\"/>\n");
    }
}

void SvgWriter::writeTextBitmap(TextBuffer& out, std::span<const GlyphAtSize* const> text, bool hinted, int x,
                                int baseline) {
    std::int32_t pen = 0;
    std::vector<TextRun> runs;
    for (const GlyphAtSize* glyph : text) {
        runs.clear();
        textRuns(*glyph, hinted, pen, runs);
        writeTextRuns(out, runs, x, baseline);
        pen += hinted ? glyph->hintedAdvance : glyph->unhintedAdvance();
    }
}

void SvgWriter::WaterfallRow::add(const GlyphAtSize& glyph) {
    if (ppem == 0) ppem = glyph.ppem;
    hintedPen += glyph.hintedAdvance;
    unhintedPen += glyph.unhintedAdvance();
    ascender = std::max(ascender, glyph.ascender);
    descender = std::min(descender, glyph.descender);
}

namespace {

constexpr int waterfallLabelWidth = 80;
constexpr int waterfallHeadingHeight = 30;
constexpr int waterfallRowGap = 12;

int rowHeight(const SvgWriter::WaterfallRow& row) {
    return (ceilDiv64(row.ascender) - floorDiv64(row.descender)) * SvgWriter::waterfallPixelUnits + waterfallRowGap;
}

}  // namespace

// Every row's text is as wide as its advances, or as its ink where that
// reaches further; the two columns line up over all rows.
SvgWriter::WaterfallLayout SvgWriter::waterfallLayout(std::span<const WaterfallRow> rows) {
    std::int64_t textWidth = 0;
    int height = margin + waterfallHeadingHeight;
    for (const WaterfallRow& row : rows) {
        textWidth = std::max({textWidth, (row.hintedPen + 63) / 64 + 2, (row.unhintedPen + 63) / 64 + 2});
        height += rowHeight(row);
    }
    WaterfallLayout layout;
    const int columnWidth = int(std::min<std::int64_t>(textWidth, 4000)) * waterfallPixelUnits;
    layout.width = margin + waterfallLabelWidth + 2 * columnWidth + cellGap + margin;
    layout.height = height + margin;
    layout.hintedX = margin + waterfallLabelWidth + waterfallPixelUnits;
    layout.unhintedX = layout.hintedX + columnWidth + cellGap;
    return layout;
}

void SvgWriter::openWaterfall(TextBuffer& out, const WaterfallLayout& layout) {
    openDocument(out, layout.width, layout.height);
    out.text("<text class=\"title\" x=\"").number(layout.hintedX).text("\" y=\"").number(margin + 18).text("\">hinted</text>\n");
    out.text("<text class=\"title\" x=\"").number(layout.unhintedX).text("\" y=\"").number(margin + 18).text("\">unhinted</text>\n");
}

int SvgWriter::waterfallTop() { return margin + waterfallHeadingHeight; }

int SvgWriter::openWaterfallRow(TextBuffer& out, const WaterfallRow& row, int& y) {
    const int baseline = y + ceilDiv64(row.ascender) * waterfallPixelUnits;
    out.text("<g class=\"waterfall-row\" data-ppem=\"").number(row.ppem).text("\">\n");
    out.text("<text class=\"wlabel\" x=\"").number(margin).text("\" y=\"").number(baseline).text("\">");
    out.number(row.ppem).text(" ppem</text>\n");
    out.text("<g class=\"text-hinted\">\n");
    y += rowHeight(row);
    return baseline;
}

void SvgWriter::betweenWaterfallColumns(TextBuffer& out) { out.text("</g>\n<g class=\"text-unhinted\">\n"); }

void SvgWriter::closeWaterfallRow(TextBuffer& out) { out.text("</g>\n</g>\n"); }

void SvgWriter::closeWaterfall(TextBuffer& out) { closeDocument(out); }

void SvgWriter::writeWaterfall(TextBuffer& out, std::span<const std::vector<const GlyphAtSize*>> rows) {
    std::vector<WaterfallRow> measured(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const GlyphAtSize* glyph : rows[r]) measured[r].add(*glyph);
    const WaterfallLayout layout = waterfallLayout(measured);
    openWaterfall(out, layout);
    int y = waterfallTop();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const int baseline = openWaterfallRow(out, measured[r], y);
        writeTextBitmap(out, rows[r], true, layout.hintedX, baseline);
        betweenWaterfallColumns(out);
        writeTextBitmap(out, rows[r], false, layout.unhintedX, baseline);
        closeWaterfallRow(out);
    }
    closeWaterfall(out);
}

}  // namespace preview
