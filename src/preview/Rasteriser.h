#pragma once
// Monochrome rendering of TrueType outlines: which pixels a black-and-white
// renderer lights for a glyph, drop-out control off. A pixel is lit when
// its centre lies inside the outline by the non-zero winding rule, a centre
// on the outline counting as inside, with exactly the arithmetic of
// FreeType's monochrome rasteriser, so that the pictures show the pixels a
// FreeType-based desktop draws and not a close neighbour of them.

#include <cstdint>
#include <span>
#include <vector>

namespace preview {

// 26.6, relative to the glyph's origin.
struct RasterPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool onCurve = true;
};

// Whole pixels: columns left to left + width - 1 and rows bottom to
// bottom + rows - 1, where pixel (c, r) covers c..c+1 by r..r+1 pixels
// from the origin, so row 0 stands on the baseline.
struct PixelBox {
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;

    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

class Bitmap {
public:
    // Clears the bitmap to the box, keeping the storage for reuse.
    void reset(const PixelBox& box);

    const PixelBox& box() const { return box_; }
    // False outside the box.
    bool isLit(std::int32_t column, std::int32_t row) const;
    std::size_t litCount() const;

    // Columns first to last of a row, both counted from the box's corner
    // and already clipped to it.
    void light(std::int32_t row, std::int32_t first, std::int32_t last);

private:
    PixelBox box_;
    std::vector<std::uint8_t> pixels_;
};

// FreeType keeps coordinates in 1/4096 pixel for TrueType glyphs below 24
// ppem and in 1/64 pixel from there on; curves are cut into finer pieces in
// the first case. Both change which pixel centres count as inside.
enum class RasterPrecision { Fine, Coarse };

class Rasteriser {
public:
    Rasteriser();
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    static RasterPrecision precisionFor(unsigned ppem);

    // The box a monochrome glyph bitmap gets: the pixels whose centres lie
    // within the control box of the points (or on its edges), at least one
    // pixel wide and high when there are points; empty without points.
    static PixelBox glyphBox(std::span<const RasterPoint> points);

    // Lights the pixels of the closed contours (contourEnds holds the
    // number of the last point of each, increasing, the last being
    // points.size() - 1) within the box, as FreeType renders the outline
    // moved to the box's corner into a bitmap of the box's size. Malformed
    // contour ends leave the bitmap empty.
    void render(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                RasterPrecision precision, const PixelBox& box, Bitmap& bitmap);
    // The same in the glyph's own box.
    void render(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                RasterPrecision precision, Bitmap& bitmap) {
        render(points, contourEnds, precision, glyphBox(points), bitmap);
    }

    // The work areas, kept from one glyph to the next so that rendering
    // many glyphs allocates nothing once they have grown.
    struct Profile;
    struct ArcPoint;

private:
    // One scan of the outline, by rows or by columns; false when FreeType
    // would have stopped rendering.
    bool renderPass(std::span<const RasterPoint> points, std::span<const std::uint16_t> contourEnds,
                    RasterPrecision precision, Bitmap& bitmap, bool columns);
    void sweep(std::size_t count, std::int64_t one, int bits, bool columns, Bitmap& bitmap);

    std::vector<Profile> profiles_;
    std::vector<std::int64_t> values_;
    std::vector<ArcPoint> arcs_;
    std::vector<std::int64_t> turns_;
    std::vector<std::int64_t> left_;
    std::vector<std::int64_t> right_;
};

}  // namespace preview
